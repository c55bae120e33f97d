#include "ondrel-studio/voice_take_pool.hpp"

#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace ondrel::engine {

TakeAnalysisPool::TakeAnalysisPool(std::shared_ptr<const TakeAnalyser> analyser, std::size_t workers,
                                   std::size_t capacity)
    : analyser_(std::move(analyser)), capacity_(capacity == 0 ? 1 : capacity) {
    workers_.reserve(workers);
    for (std::size_t i = 0; i < workers; ++i) {
        try {
            workers_.emplace_back([this](std::stop_token stop) { work(stop); });
        } catch (const std::system_error& e) {
            std::fprintf(stderr, "ondrel-studio-host: cannot start a voice analysis thread: %s\n", e.what());
            std::abort();
        }
    }
}

TakeAnalysisPool::~TakeAnalysisPool() {
    for (auto& w : workers_) w.request_stop();
    {
        std::lock_guard lock(queue_lock_);
        queue_.clear();
    }
    queue_ready_.notify_all();
    workers_.clear();  // joins
}

std::optional<std::uint32_t> TakeAnalysisPool::submit(TakeAnalysisInput input) {
    std::optional<std::uint32_t> dropped;
    std::optional<TakeAnalysisInput> released;  // freed outside the lock
    {
        std::lock_guard lock(queue_lock_);
        if (queue_.size() >= capacity_) {
            dropped = queue_.front().take;
            released = std::move(queue_.front());
            queue_.pop_front();
        }
        queue_.push_back(std::move(input));
    }
    queue_ready_.notify_one();
    return dropped;
}

std::vector<TakeResult> TakeAnalysisPool::collect() {
    std::vector<TakeResult> out;
    std::unique_lock lock(results_lock_, std::try_to_lock);
    if (lock.owns_lock()) out.swap(results_);
    return out;
}

void TakeAnalysisPool::work(std::stop_token stop) {
    for (;;) {
        std::optional<TakeAnalysisInput> job;
        {
            std::unique_lock lock(queue_lock_);
            if (!queue_ready_.wait(lock, stop, [&] { return !queue_.empty(); })) return;
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        auto result = analyser_ ? take_analysis(*job, *analyser_, stop) : std::nullopt;
        if (stop.stop_requested()) return;
        if (result) {
            std::lock_guard lock(results_lock_);
            results_.push_back(std::move(*result));
        }
    }
}

}  // namespace ondrel::engine

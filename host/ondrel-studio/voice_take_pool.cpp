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

void TakeAnalysisPool::drain() {
    {
        std::unique_lock lock(queue_lock_);
        queue_.clear();
        for (std::stop_source* analysis : running_) analysis->request_stop();
        idle_.wait(lock, [&] { return running_.empty(); });
    }
    std::lock_guard lock(results_lock_);
    results_.clear();
}

void TakeAnalysisPool::work(std::stop_token stop) {
    for (;;) {
        std::optional<TakeAnalysisInput> job;
        std::stop_source job_stop;
        {
            std::unique_lock lock(queue_lock_);
            if (!queue_ready_.wait(lock, stop, [&] { return !queue_.empty(); })) return;
            job = std::move(queue_.front());
            queue_.pop_front();
            running_.push_back(&job_stop);
        }
        {
            const std::stop_callback ending(stop, [&] { job_stop.request_stop(); });
            auto result = analyser_ ? take_analysis(*job, *analyser_, job_stop.get_token()) : std::nullopt;
            if (!job_stop.stop_requested() && result) {
                std::lock_guard lock(results_lock_);
                results_.push_back(std::move(*result));
            }
        }
        {
            std::lock_guard lock(queue_lock_);
            std::erase(running_, &job_stop);
        }
        idle_.notify_all();
        if (stop.stop_requested()) return;
    }
}

}  // namespace ondrel::engine

#pragma once
// TakeAnalysisPool: a few worker threads that analyse finished voice takes.
//
// A burst of takes must not cost a thread each, so the workers are fixed when the pool is made and
// take their work from a bounded queue. When the queue is full, the analysis that has waited
// longest is dropped (no report ever comes for that take): the newest take is the one the singer is
// looking at. Results come back on a list that the main thread empties without waiting. The pool's
// end stops every worker, drops what still waits and joins them all.
//
// submit() and collect() are for the one owning thread (the engine's main thread).
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

#include "ondrel-studio/voice_take.hpp"

namespace ondrel::engine {

class TakeAnalysisPool {
  public:
    static constexpr std::size_t default_workers = 2;
    static constexpr std::size_t default_capacity = 8;

    // Starts the workers at once. A worker that the system will not start ends the program with a
    // line on standard error, as running out of memory does.
    explicit TakeAnalysisPool(std::shared_ptr<const TakeAnalyser> analyser,
                              std::size_t workers = default_workers, std::size_t capacity = default_capacity);
    ~TakeAnalysisPool();
    TakeAnalysisPool(const TakeAnalysisPool&) = delete;
    TakeAnalysisPool& operator=(const TakeAnalysisPool&) = delete;

    // Queues one analysis; the take number of a waiting analysis dropped to make room, if any.
    std::optional<std::uint32_t> submit(TakeAnalysisInput input);
    // Every result that has come in, in the order the analyses finished. Never waits: when a worker
    // holds the list at that moment, the results come on a later call.
    std::vector<TakeResult> collect();
    // Drops what waits, stops the analyses under way, waits for them and drops every result: the
    // pool is as it was made, for the next engine to share. Owning thread, between two engines.
    void drain();

    std::size_t workers() const { return workers_.size(); }

  private:
    void work(std::stop_token stop);

    std::shared_ptr<const TakeAnalyser> analyser_;
    std::size_t capacity_;
    std::mutex queue_lock_;
    std::condition_variable_any queue_ready_;
    std::deque<TakeAnalysisInput> queue_;
    std::vector<std::stop_source*> running_;  // of the analyses taken from the queue, not ended yet
    std::condition_variable_any idle_;
    std::mutex results_lock_;
    std::vector<TakeResult> results_;
    // Last, so that the workers end before what they use goes.
    std::vector<std::jthread> workers_;
};

}  // namespace ondrel::engine

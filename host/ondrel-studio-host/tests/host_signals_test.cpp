// The real host program under pressure from outside: a client that floods it with lines without
// reading its replies, and the signals that end it.
#include <signal.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "host_process.hpp"

namespace ondrel::host::testing {
namespace {

using namespace std::chrono_literals;

// Resident memory of a process in bytes.
std::size_t resident(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            std::size_t kb = 0;
            status >> kb;
            return kb * 1024;
        }
        status.ignore(4096, '\n');
    }
    return 0;
}

TEST(HostSignals, TermAndIntCloseTheSessionAndExitZero) {
    for (const int signal : {SIGTERM, SIGINT}) {
        HostProcess host;
        host.write_line(R"({"id":1,"type":"get_state"})");
        ASSERT_TRUE(host.read_line());  // running: the state
        ASSERT_TRUE(host.read_line());  // done
        ASSERT_EQ(::kill(host.pid(), signal), 0);
        EXPECT_EQ(host.wait(), 0) << "signal " << signal;
        EXPECT_EQ(host.error_text(), "");
    }
}

TEST(HostFlood, LinesWrittenWithoutReadingTheRepliesHoldTheWriterBackAndTicksGoOn) {
    HostProcess host;
    host.write_line(
        R"({"id":1,"type":"watch","meters":true,"tuner":false,"mute":false,"voice":false,"midi":false})");
    ASSERT_TRUE(host.read_line());  // done
    const std::size_t before = resident(host.pid());

    // Requests padded to 4 KiB, in chunks of 1 MiB.
    std::string chunk;
    for (int i = 0; chunk.size() < (1u << 20); ++i) {
        std::string line = R"({"id":2,"type":"get_state"})";
        line.resize(4095, ' ');
        chunk += line + "\n";
    }
    std::atomic<std::size_t> written{0};
    std::atomic<bool> stop{false}, finished{false};
    std::thread writer([&] {
        while (!stop && written < (std::size_t(512) << 20)) {
            host.write_raw(chunk);
            written += chunk.size();
        }
        finished = true;
    });

    // Not reading: the host's output fills, then its queue, then the pipe; the writer stalls.
    std::size_t seen = 0;
    for (auto still = 0ms; still < 1500ms && !finished;) {
        std::this_thread::sleep_for(100ms);  // watching a real process: no clock of ours to move
        still = written == seen ? still + 100ms : 0ms;
        seen = written;
    }
    const std::size_t grown = resident(host.pid()) - std::min(before, resident(host.pid()));
    EXPECT_FALSE(finished) << "the writer was never held back";
    EXPECT_LT(seen, std::size_t(96) << 20) << "written before the writer stalled";
    EXPECT_LT(grown, std::size_t(160) << 20) << "the host grew by this much";

    // Reading again: the flood goes on, and so do the ticks, between its replies rather than after it.
    int meters = 0, between = 0, replies = 0;
    const auto started = std::chrono::steady_clock::now();
    while (meters < 30) {
        const auto line = host.read_line(10000ms);
        ASSERT_TRUE(line) << host.error_text();
        if (line->find(R"("type":"meters")") == std::string::npos) {
            ++replies;
        } else {
            if (meters > 0) between += replies;
            replies = 0;
            ++meters;
        }
    }
    EXPECT_GE(between, 30) << "replies of the flood between the first and the 30th meter";
    std::printf("flood: %zu MiB written before the writer stalled, host grew %zu MiB, 30 meters in %.1f s "
                "with %d replies between them\n",
                seen >> 20, grown >> 20,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(), between);
    stop = true;
    while (!finished) ASSERT_TRUE(host.read_line(10000ms));
    writer.join();
    host.close_input();
    while (host.read_line(10000ms)) {
    }
    EXPECT_EQ(host.wait(), 0);
}

}  // namespace
}  // namespace ondrel::host::testing

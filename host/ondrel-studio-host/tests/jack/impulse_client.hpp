#pragma once
// A JACK client with one port each way, for tests and benchmarks that time what a client does to
// sound: it sends single-sample impulses at frames it notes, and notes the frames at which a
// sample above half scale arrives.
#include <jack/jack.h>

#include "cmake/jack_test_client.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ondrel::host::testing {

class ImpulseClient {
public:
    static constexpr std::size_t most = 128;
    static constexpr jack_nframes_t spacing = 2400;

    explicit ImpulseClient(const char* name = "ondrel-impulse", const char* server = nullptr) {
        client_ = ondrel::testing::openTestClient(name, server);
        if (!client_) return;
        out_ = jack_port_register(client_, "send", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        in_ = jack_port_register(client_, "hear", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(client_, &ImpulseClient::process, this);
        jack_set_xrun_callback(
            client_,
            [](void* arg) {
                static_cast<ImpulseClient*>(arg)->xruns_.fetch_add(1);
                return 0;
            },
            this);
        if (!out_ || !in_ || jack_activate(client_) != 0) {
            jack_client_close(client_);
            client_ = nullptr;
        }
    }
    ~ImpulseClient() {
        if (client_) jack_client_close(client_);
    }
    ImpulseClient(const ImpulseClient&) = delete;
    ImpulseClient& operator=(const ImpulseClient&) = delete;

    bool ok() const { return client_ != nullptr; }
    // Lets go of a client whose server went away without closing it: libjack reads freed state
    // when such a client is closed once a new server runs.
    void forget() { client_ = nullptr; }
    std::string send_port() const { return jack_port_name(out_); }
    std::string hear_port() const { return jack_port_name(in_); }
    bool connect(const std::string& from, const std::string& to) {
        const int code = jack_connect(client_, from.c_str(), to.c_str());
        return code == 0 || code == EEXIST;
    }

    // Sends `count` impulses, `spacing` frames apart.
    void send(std::size_t count) { wanted_.store(std::min(count, most)); }
    std::size_t sent() const { return sent_count_.load(); }
    std::size_t heard() const { return heard_count_.load(); }
    // Frames from each impulse heard to the last one sent before it, for the impulses whose way
    // saw no xrun of the server (a busy machine's missed cycle loses or delays whatever is on its
    // way then, whatever the path). The server tells of an xrun on another thread, which a busy
    // machine runs late: an impulse counts as clean only once the impulses sent `told` later saw
    // no xrun told since it was sent.
    std::vector<long> clean_delays() const {
        constexpr std::size_t told = 3;  // 150 ms of impulses
        std::vector<long> found;
        const std::size_t sent = sent_count_.load(), heard = heard_count_.load();
        for (std::size_t j = 0; j < heard; ++j) {
            for (std::size_t i = sent; i-- > 0;) {
                if (sent_at_[i] > heard_at_[j]) continue;
                if (heard_at_[j] - sent_at_[i] < spacing && i + told < sent && sent_xruns_[i] == sent_xruns_[i + told])
                    found.push_back(long(heard_at_[j]) - long(sent_at_[i]));
                break;
            }
        }
        return found;
    }
    // Frames from each impulse sent to the one heard after it.
    std::vector<long> delays() const {
        std::vector<long> found;
        const std::size_t n = std::min(sent(), heard());
        for (std::size_t i = 0; i < n; ++i) found.push_back(long(heard_at_[i]) - long(sent_at_[i]));
        return found;
    }

private:
    static int process(jack_nframes_t frames, void* arg) {
        auto& self = *static_cast<ImpulseClient*>(arg);
        const jack_nframes_t first = jack_last_frame_time(self.client_);
        auto* out = static_cast<float*>(jack_port_get_buffer(self.out_, frames));
        const auto* in = static_cast<const float*>(jack_port_get_buffer(self.in_, frames));
        std::fill(out, out + frames, 0.0f);
        std::size_t sent = self.sent_count_.load(std::memory_order_relaxed);
        if (sent < self.wanted_.load(std::memory_order_relaxed)) {
            if (self.next_ == 0) self.next_ = first + 4 * frames + 17;  // not on a period's edge
            // The server's frame time counts the cycles a late wake-up missed: an impulse due in
            // one of them goes out at its place in the next period that runs.
            while (self.next_ < first) self.next_ += spacing;
            if (self.next_ >= first && self.next_ < first + frames) {
                out[self.next_ - first] = 1.0f;
                self.sent_at_[sent] = self.next_;
                self.sent_xruns_[sent] = self.xruns_.load(std::memory_order_relaxed);
                self.next_ += spacing;
                self.sent_count_.store(sent + 1, std::memory_order_release);
            }
        }
        for (jack_nframes_t i = 0; i < frames; ++i) {
            const std::size_t heard = self.heard_count_.load(std::memory_order_relaxed);
            if (in[i] > 0.5f && heard < most && !self.high_) {
                self.heard_at_[heard] = first + i;
                self.heard_count_.store(heard + 1, std::memory_order_release);
            }
            self.high_ = in[i] > 0.5f;
        }
        return 0;
    }

    jack_client_t* client_ = nullptr;
    jack_port_t* out_ = nullptr;
    jack_port_t* in_ = nullptr;
    std::atomic<std::size_t> wanted_{0};
    std::atomic<std::size_t> sent_count_{0};
    std::atomic<std::size_t> heard_count_{0};
    std::array<jack_nframes_t, most> sent_at_{};
    std::array<jack_nframes_t, most> heard_at_{};
    std::array<std::uint64_t, most> sent_xruns_{};
    std::atomic<std::uint64_t> xruns_{0};
    jack_nframes_t next_ = 0;
    bool high_ = false;
};

}  // namespace ondrel::host::testing

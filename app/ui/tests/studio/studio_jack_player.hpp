#pragma once
// A guitar (or a voice) of the test's own on the JACK server that JACK_DEFAULT_SERVER names: a
// client with one output port, wired to every audio input of the engine host, that plays a mono
// signal once from its start when asked and silence otherwise. Its input port, wired from the
// engine host's outputs, lets it start on the first click it hears, in the very frame, as a player
// on the click would. It keeps the server's time as a player keeps real time: a cycle the server
// ran without it (a late graph on a busy machine) moves its play head on as if it had played
// through, and its frame count is the server's audio clock, which the engine host, in the same
// graph, runs on too.
#include <jack/jack.h>

#include "cmake/jack_test_client.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace ondrel::studio_testing {

class JackGuitar {
  public:
    JackGuitar() {
        client_ = ondrel::testing::openTestClient("studio-test-guitar");
        if (client_ == nullptr) return;
        rate_ = jack_get_sample_rate(client_);
        port_ = jack_port_register(client_, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        ear_ = jack_port_register(client_, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(client_, &JackGuitar::process, this);
        if (port_ == nullptr || ear_ == nullptr || jack_activate(client_) != 0) {
            jack_client_close(client_);
            client_ = nullptr;
        }
    }
    ~JackGuitar() {
        if (client_ != nullptr) jack_client_close(client_);
    }
    JackGuitar(const JackGuitar&) = delete;
    JackGuitar& operator=(const JackGuitar&) = delete;

    bool ready() const { return client_ != nullptr; }
    int rate() const { return client_ != nullptr ? static_cast<int>(jack_get_sample_rate(client_)) : 48000; }

    // The engine host's audio clients are "Ondrel Studio" and, on the portable path, "Ondrel
    // Studio-NN"; the other clients on the server (the test's own, another test's) are never wired,
    // so that no sound but the engine's starts a take.
    static bool ofTheEngine(const std::string& port) { return port.rfind("Ondrel Studio", 0) == 0; }

    // Wires the output to the engine's audio inputs; how many.
    int plugIn() {
        if (client_ == nullptr) return 0;
        int wired = 0;
        const char** ports = jack_get_ports(client_, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput);
        for (const char** p = ports; p != nullptr && *p != nullptr; ++p) {
            const std::string name(*p);
            if (!ofTheEngine(name)) continue;
            if (jack_connect(client_, jack_port_name(port_), *p) == 0) ++wired;
        }
        if (ports != nullptr) jack_free(ports);
        return wired;
    }

    // Wires the engine's audio outputs to the input; how many.
    int listen() {
        if (client_ == nullptr) return 0;
        int wired = 0;
        const char** ports = jack_get_ports(client_, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
        for (const char** p = ports; p != nullptr && *p != nullptr; ++p) {
            const std::string name(*p);
            if (!ofTheEngine(name)) continue;
            if (jack_connect(client_, *p, jack_port_name(ear_)) == 0) ++wired;
        }
        if (ports != nullptr) jack_free(ports);
        return wired;
    }

    // Plays the samples from their start; an earlier signal stops. Not while the process callback
    // reads: the signal is swapped in with the play head stopped.
    void play(std::vector<float> samples) {
        cue(std::move(samples));
        playing_.store(true);
    }
    // Plays the samples from the frame in which the input first rises to `threshold` (the engine's
    // next click, once wired with listen()).
    // The input must have been quiet for half a second first (for at most ten seconds of waiting):
    // the tail of what the engine played before (a preview through the rig's reverb, the last run's
    // notes) is no click.
    void playOnClick(std::vector<float> samples, float threshold = 0.05f) {
        cue(std::move(samples));
        threshold_ = threshold;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        loudest_.store(0.0f);
        while (quietFrames_.load() < std::uint64_t(rate() / 2) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (quietFrames_.load() < std::uint64_t(rate() / 2))
            std::fprintf(stderr, "the engine's output never fell quiet before the click: peak %.4f\n", double(loudest_.load()));
        armed_.store(true);
    }
    bool waitingForClick() const { return armed_.load(); }
    void quiet() { playing_.store(false); }
    bool done() const { return !armed_.load() && (!playing_.load() || head_.load() >= samples_.size()); }
    // The frames of every cycle the server has run so far, those it ran without the guitar among them.
    std::uint64_t frames() const { return frames_.load(); }
    // The frames of the cycles the server ran without the guitar.
    std::uint64_t missed() const { return missed_.load(); }

  private:
    void cue(std::vector<float> samples) {
        playing_.store(false);
        armed_.store(false);
        while (inCallback_.load()) {
        }
        samples_ = std::move(samples);
        head_.store(0);
    }

    static int process(jack_nframes_t frames, void* self) {
        auto& guitar = *static_cast<JackGuitar*>(self);
        guitar.inCallback_.store(true);
        // The frames between the end of the last cycle it ran and the start of this one. A jump of
        // more than a minute is no gap but a clock begun again (a restarted server).
        const jack_nframes_t start = jack_last_frame_time(guitar.client_);
        jack_nframes_t gap = guitar.ran_ ? start - guitar.next_ : 0;
        if (gap > jack_nframes_t(60 * guitar.rate_)) gap = 0;
        guitar.ran_ = true;
        guitar.next_ = start + frames;
        if (gap > 0) {
            guitar.missed_.fetch_add(gap);
            if (guitar.playing_.load()) guitar.head_.store(std::min(guitar.head_.load() + gap, guitar.samples_.size()));
        }
        auto* out = static_cast<float*>(jack_port_get_buffer(guitar.port_, frames));
        std::memset(out, 0, sizeof(float) * frames);
        jack_nframes_t from = 0;
        const auto* in = static_cast<const float*>(jack_port_get_buffer(guitar.ear_, frames));
        bool heard = false;
        float loudest = guitar.loudest_.load();
        for (jack_nframes_t i = 0; i < frames; ++i) {
            heard = heard || in[i] >= guitar.threshold_ || in[i] <= -guitar.threshold_;
            loudest = std::max(loudest, std::abs(in[i]));
        }
        guitar.loudest_.store(loudest);
        if (heard) {
            guitar.quietFrames_.store(0);
        } else {
            guitar.quietFrames_.fetch_add(frames);
        }
        if (guitar.armed_.load()) {
            from = frames;
            for (jack_nframes_t i = 0; i < frames; ++i) {
                if (in[i] >= guitar.threshold_ || in[i] <= -guitar.threshold_) {
                    from = i;
                    break;
                }
            }
            if (from < frames) {
                guitar.armed_.store(false);
                guitar.playing_.store(true);
            }
        }
        if (guitar.playing_.load()) {
            std::size_t head = guitar.head_.load();
            for (jack_nframes_t i = from; i < frames && head < guitar.samples_.size(); ++i) out[i] = guitar.samples_[head++];
            guitar.head_.store(head);
        }
        guitar.frames_.fetch_add(std::uint64_t(frames) + gap);
        guitar.inCallback_.store(false);
        return 0;
    }

    jack_client_t* client_ = nullptr;
    jack_port_t* port_ = nullptr;
    jack_port_t* ear_ = nullptr;
    float threshold_ = 0.05f;
    std::atomic<bool> armed_{false};
    std::vector<float> samples_;
    std::atomic<std::size_t> head_{0};
    std::atomic<bool> playing_{false};
    std::atomic<bool> inCallback_{false};
    std::atomic<std::uint64_t> frames_{0};
    std::atomic<std::uint64_t> missed_{0};
    jack_nframes_t rate_ = 48000;
    bool ran_ = false;         // the process callback has run once
    jack_nframes_t next_ = 0;  // the frame at which the callback's next cycle starts, if none is missed
    std::atomic<std::uint64_t> quietFrames_{0};  // since the input last rose to the threshold
    std::atomic<float> loudest_{0.0f};
};

}  // namespace ondrel::studio_testing

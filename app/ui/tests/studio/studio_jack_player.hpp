#pragma once
// A guitar (or a voice) of the test's own on the JACK server that JACK_DEFAULT_SERVER names: a
// client with one output port, wired to every audio input of the engine host, that plays a mono
// signal once from its start when asked and silence otherwise.
#include <jack/jack.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

namespace ondrel::studio_testing {

class JackGuitar {
  public:
    JackGuitar() {
        client_ = jack_client_open("studio-test-guitar", JackNoStartServer, nullptr);
        if (client_ == nullptr) return;
        port_ = jack_port_register(client_, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        jack_set_process_callback(client_, &JackGuitar::process, this);
        if (port_ == nullptr || jack_activate(client_) != 0) {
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

    // Wires the output to the audio inputs of every other client but the server's own playback
    // (the engine's inputs); how many.
    int plugIn() {
        if (client_ == nullptr) return 0;
        int wired = 0;
        const char** ports = jack_get_ports(client_, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput);
        for (const char** p = ports; p != nullptr && *p != nullptr; ++p)
            if (std::string(*p).rfind("system:", 0) != 0 && jack_connect(client_, jack_port_name(port_), *p) == 0) ++wired;
        if (ports != nullptr) jack_free(ports);
        return wired;
    }

    // Plays the samples from their start; an earlier signal stops. Not while the process callback
    // reads: the signal is swapped in with the play head stopped.
    void play(std::vector<float> samples) {
        playing_.store(false);
        while (inCallback_.load()) {
        }
        samples_ = std::move(samples);
        head_.store(0);
        playing_.store(true);
    }
    void quiet() { playing_.store(false); }
    bool done() const { return !playing_.load() || head_.load() >= samples_.size(); }

  private:
    static int process(jack_nframes_t frames, void* self) {
        auto& guitar = *static_cast<JackGuitar*>(self);
        guitar.inCallback_.store(true);
        auto* out = static_cast<float*>(jack_port_get_buffer(guitar.port_, frames));
        std::memset(out, 0, sizeof(float) * frames);
        if (guitar.playing_.load()) {
            std::size_t head = guitar.head_.load();
            for (jack_nframes_t i = 0; i < frames && head < guitar.samples_.size(); ++i) out[i] = guitar.samples_[head++];
            guitar.head_.store(head);
        }
        guitar.inCallback_.store(false);
        return 0;
    }

    jack_client_t* client_ = nullptr;
    jack_port_t* port_ = nullptr;
    std::vector<float> samples_;
    std::atomic<std::size_t> head_{0};
    std::atomic<bool> playing_{false};
    std::atomic<bool> inCallback_{false};
};

}  // namespace ondrel::studio_testing

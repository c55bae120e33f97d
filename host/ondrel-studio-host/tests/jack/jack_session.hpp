#pragma once
// Helpers of the tests that run the host program against a JACK server: environment for the
// programs a test starts, reading the host's lines up to a type, and a JACK client of the test's own
// that rewires the server's ports and reads their latencies.
#include <jack/jack.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "cmake/jack_test_client.hpp"
#include "ondrel-studio-host/tests/host_process.hpp"

namespace ondrel::host::testing {

// Sets an environment variable for the programs a test starts, and puts it back afterwards.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// Reads lines until one of `type` comes (the lines before it are dropped); none when `limit` lines
// or the output ran out first.
inline std::optional<nlohmann::json> read_until(HostProcess& host, std::string_view type, int limit = 200) {
    for (int i = 0; i < limit; ++i) {
        auto line = host.read_line(std::chrono::milliseconds(20000));
        if (!line) return std::nullopt;
        nlohmann::json j = nlohmann::json::parse(*line);
        if (j["type"] == type) return j;
    }
    return std::nullopt;
}

// Reads lines until one of `type` for which `wanted` holds comes; none when `within` passed first (a
// limit against a hang, not a measure of how soon the host answers) or the output ended.
template <typename Wanted>
std::optional<nlohmann::json> read_until_one(HostProcess& host, std::string_view type, Wanted wanted,
                                             std::chrono::milliseconds within = std::chrono::milliseconds(60000)) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        auto line = host.read_line(left);
        if (!line) return std::nullopt;
        nlohmann::json j = nlohmann::json::parse(*line);
        if (j["type"] == type && wanted(j)) return j;
    }
}

// The first state whose rig has a block. A state the host sends of its own (a port sync that found
// a device, a stream made again) can come before the one that a rig request brings.
inline std::optional<nlohmann::json> read_until_rig(HostProcess& host) {
    return read_until_one(host, "state", [](const nlohmann::json& j) {
        return j.contains("state") && j["state"].contains("rig") && j["state"]["rig"].contains("blocks") &&
               !j["state"]["rig"]["blocks"].empty();
    });
}

// Waits for the condition, looking every few milliseconds, for at most `limit` (a limit against a
// hang, not a measure of how soon it holds).
template <typename F>
bool eventually(F condition, std::chrono::milliseconds limit = std::chrono::milliseconds(20000)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

inline std::string set_audio(int id, const std::string& in, const std::string& out, int rate, int frames) {
    return nlohmann::json{{"id", id},          {"type", "set_audio"},   {"input_device", in},
                          {"output_device", out}, {"sample_rate", rate}, {"buffer_size", frames}}
        .dump();
}

// A client of the test's own on the server that JACK_DEFAULT_SERVER names.
class Patchbay {
public:
    Patchbay() {
        client_ = ondrel::testing::openTestClient("ondrel-patchbay");
    }
    ~Patchbay() {
        if (client_) jack_client_close(client_);
    }
    Patchbay(const Patchbay&) = delete;
    Patchbay& operator=(const Patchbay&) = delete;

    bool ok() const { return client_ != nullptr; }
    jack_nframes_t period() const { return jack_get_buffer_size(client_); }

    // Full names of the ports that match the pattern (a regular expression) with the flags.
    std::vector<std::string> ports(const char* pattern, unsigned long flags) const {
        std::vector<std::string> names;
        if (const char** found = jack_get_ports(client_, pattern, JACK_DEFAULT_AUDIO_TYPE, flags)) {
            for (const char** p = found; *p; ++p) names.emplace_back(*p);
            jack_free(found);
        }
        return names;
    }

    bool connect(const std::string& from, const std::string& to) {
        return jack_connect(client_, from.c_str(), to.c_str()) == 0;
    }
    bool disconnect(const std::string& from, const std::string& to) {
        return jack_disconnect(client_, from.c_str(), to.c_str()) == 0;
    }

    // The largest latency of a port in frames: its capture latency for an output port of the
    // server (audio that comes in), its playback latency for an input port (audio that goes out).
    jack_nframes_t latency(const std::string& name, jack_latency_callback_mode_t mode) const {
        jack_port_t* port = jack_port_by_name(client_, name.c_str());
        if (!port) return 0;
        jack_latency_range_t range{};
        jack_port_get_latency_range(port, mode, &range);
        return range.max;
    }

private:
    jack_client_t* client_ = nullptr;
};

}  // namespace ondrel::host::testing

// The real host program playing through a JACK server (dummy driver, 48000 Hz, 128 frames).
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ondrel-studio-host/tests/jack/jack_session.hpp"
#include "ondrel-studio/asset_id.hpp"
#include "ondrel-studio/base64.hpp"
#include "ondrel-studio/engine_wav.hpp"
#include "test_build.hpp"

namespace ondrel::host::testing {
namespace {

using nlohmann::json;

TEST(HostOnJack, ThePortablePathListsTheServersDevicesAndRunsAtTheAskedSettings) {
    ScopedEnv driver("ONDREL_DRIVER", "portaudio");
    HostProcess host({"--deferred-audio"});
    host.write_line(R"({"id":1,"type":"hello","protocol":1,"client":"test"})");
    auto welcome = read_until(host, "welcome");
    ASSERT_TRUE(welcome);
    const json& io = (*welcome)["state"]["io"];
    const std::string device = "JACK Audio Connection Kit:system";
    ASSERT_FALSE(io["output_devices"].empty()) << io.dump();
    ASSERT_FALSE(io["input_devices"].empty()) << io.dump();
    EXPECT_EQ(io["output_devices"][0]["id"], device) << io.dump();
    EXPECT_EQ(io["input_devices"][0]["id"], device);
    EXPECT_EQ(io["sample_rates"], json::array({48000}));

    host.write_line(set_audio(2, device, device, 48000, 128));
    auto state = read_until(host, "state");
    ASSERT_TRUE(state);
    EXPECT_EQ((*state)["state"]["io"]["sample_rate"], 48000);
    EXPECT_EQ((*state)["state"]["io"]["output_device"], device);
    // The server's period is the one buffer size there is.
    EXPECT_EQ((*state)["state"]["io"]["buffer_size"], 128);
    EXPECT_EQ((*state)["state"]["io"]["buffer_sizes"], json::array({128}));
    auto done = read_until(host, "done");
    ASSERT_TRUE(done);
    EXPECT_EQ((*done)["request"], 2);

    // A looping clip of a half-scale tone in place of the input.
    std::vector<float> tone(4800);
    for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = 0.5f * float(std::sin(2 * 3.141592653589793 * 440 * i / 48000.0));
    const std::string wav = engine::base64_encode(engine::wav_bytes(tone, tone, 48000));
    const std::string id = protocol::asset_id(wav);
    host.write_line(json{{"id", 5}, {"type", "put_asset"}, {"asset", id}, {"format", "wav"}, {"text", wav}}.dump());
    ASSERT_TRUE(read_until(host, "done"));
    host.write_line(json{{"id", 6}, {"type", "set_source"}, {"source", {{"kind", "clip"}, {"asset", id}}}}.dump());
    ASSERT_TRUE(read_until(host, "done"));
    host.write_line(R"({"id":7,"type":"set_player","playing":true,"looping":true})");
    ASSERT_TRUE(read_until(host, "done"));

    host.write_line(R"({"id":3,"type":"watch","meters":true})");
    json meters;
    bool heard = false;
    for (int i = 0; i < 100 && !heard; ++i) {  // about three seconds of meters
        auto m = read_until(host, "meters");
        ASSERT_TRUE(m);
        meters = *m;
        heard = meters["input_peak"].get<double>() > 0.4 && meters["load"].get<double>() > 0;
    }
    EXPECT_TRUE(heard) << meters.dump();
    EXPECT_NEAR(meters["input_peak"].get<double>(), 0.5, 0.01);
    ASSERT_TRUE(meters.contains("latency")) << meters.dump();
    EXPECT_GT(meters["latency"]["output"].get<double>() + meters["latency"]["waiting"].get<double>(), 0.0);

    host.write_line(set_audio(4, device, device, 44100, 128));
    auto refused = read_until(host, "refused");
    ASSERT_TRUE(refused);
    host.close_input();
    EXPECT_EQ(host.wait(), 0);
    EXPECT_EQ(host.error_text(), "");
}

// A looping clip of a half-scale 440 Hz tone, put and chosen as the source in place of the input.
void play_tone(HostProcess& host, int first_id) {
    std::vector<float> tone(4800);
    for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = 0.5f * float(std::sin(2 * 3.141592653589793 * 440 * i / 48000.0));
    const std::string wav = engine::base64_encode(engine::wav_bytes(tone, tone, 48000));
    const std::string id = protocol::asset_id(wav);
    host.write_line(json{{"id", first_id}, {"type", "put_asset"}, {"asset", id}, {"format", "wav"}, {"text", wav}}.dump());
    ASSERT_TRUE(read_until(host, "done"));
    host.write_line(json{{"id", first_id + 1}, {"type", "set_source"}, {"source", {{"kind", "clip"}, {"asset", id}}}}.dump());
    ASSERT_TRUE(read_until(host, "done"));
    host.write_line(json{{"id", first_id + 2}, {"type", "set_player"}, {"playing", true}, {"looping", true}}.dump());
    ASSERT_TRUE(read_until(host, "done"));
}

TEST(HostOnJack, TheNativePathTakesTheServerForTheDefaultDevices) {
    ScopedEnv driver("ONDREL_DRIVER", nullptr);
    HostProcess host({"--deferred-audio"});
    host.write_line(set_audio(1, "", "", 48000, 128));
    auto state = read_until(host, "state");
    ASSERT_TRUE(state);
    EXPECT_EQ((*state)["state"]["io"]["sample_rate"], 48000);
    EXPECT_EQ((*state)["state"]["io"]["output_device"], "jack:" + std::string(std::getenv("JACK_DEFAULT_SERVER")));
    ASSERT_TRUE(read_until(host, "done"));
    EXPECT_EQ(host.error_text().rfind("ondrel-studio-host: the driver: 48000 Hz, 128 frames, 1 in, 2 out, ", 0), 0u)
        << host.error_text();

    // Sound comes through the server's one client: the engine renders, and the tone reaches the meters.
    play_tone(host, 2);
    host.write_line(R"({"id":5,"type":"watch","meters":true})");
    json meters;
    bool heard = false;
    for (int i = 0; i < 100 && !heard; ++i) {  // about three seconds of meters
        auto m = read_until(host, "meters");
        ASSERT_TRUE(m);
        meters = *m;
        heard = meters["input_peak"].get<double>() > 0.4 && meters["load"].get<double>() > 0;
    }
    EXPECT_TRUE(heard) << meters.dump();
    ASSERT_TRUE(meters.contains("latency")) << meters.dump();
    host.close_input();
    EXPECT_EQ(host.wait(), 0);
}

TEST(HostOnJack, SigtermWithAStreamRunningClosesItAndExitsZero) {
    ScopedEnv driver("ONDREL_DRIVER", "portaudio");
    HostProcess host({"--deferred-audio"});
    host.write_line(set_audio(1, "", "", 48000, 128));
    ASSERT_TRUE(read_until(host, "done"));
    ASSERT_EQ(::kill(host.pid(), SIGTERM), 0);
    EXPECT_EQ(host.wait(), 0);
    EXPECT_EQ(host.error_text(), "");
}

TEST(HostOnJack, AServerThatStopsIsADeviceThatWentAwayAndSoundComesBackWithIt) {
    const std::string fixture = std::string(ONDREL_SOURCE_DIR) + "/scripts/jack-fixture";
    const std::string name = "ondrel-gone-" + std::to_string(getpid());
    const std::string dir = std::string(ONDREL_BIN_DIR) + "/../jack";
    ASSERT_EQ(std::system((fixture + " start " + name + " " + dir).c_str()), 0);
    ScopedEnv server("JACK_DEFAULT_SERVER", name.c_str());
    ScopedEnv driver("ONDREL_DRIVER", "portaudio");
    HostProcess host({"--deferred-audio"});
    host.write_line(set_audio(1, "", "", 48000, 128));
    ASSERT_TRUE(read_until(host, "done"));
    play_tone(host, 2);
    ASSERT_EQ(std::system((fixture + " stop " + name + " " + dir).c_str()), 0);

    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (host.error_text().find("a device went away") == std::string::npos &&
           std::chrono::steady_clock::now() < until) {
        host.write_line(R"({"id":5,"type":"get_state"})");
        ASSERT_TRUE(read_until(host, "done"));
    }
    EXPECT_NE(host.error_text().find("ondrel-studio-host: a device went away\n"), std::string::npos)
        << host.error_text();
    host.write_line(R"({"id":6,"type":"get_state"})");
    EXPECT_TRUE(read_until(host, "state")) << host.error_text();

    // The server comes back: within a few seconds the audio opens again (a fresh stream, whose
    // "state" has the player stopped) and the clip, played again, is heard.
    ASSERT_EQ(std::system((fixture + " start " + name + " " + dir).c_str()), 0);
    auto reopened = read_until(host, "state");
    ASSERT_TRUE(reopened) << host.error_text();
    EXPECT_EQ((*reopened)["state"]["io"]["buffer_size"], 128);
    host.write_line(json{{"id", 7}, {"type", "set_player"}, {"playing", true}, {"looping", true}}.dump());
    ASSERT_TRUE(read_until(host, "done"));
    host.write_line(R"({"id":8,"type":"watch","meters":true})");
    json meters;
    bool heard = false;
    for (int i = 0; i < 300 && !heard; ++i) {  // about ten seconds of meters
        auto m = read_until(host, "meters");
        ASSERT_TRUE(m) << host.error_text();
        meters = *m;
        heard = meters["input_peak"].get<double>() > 0.4 && meters["load"].get<double>() > 0;
    }
    EXPECT_TRUE(heard) << meters.dump() << host.error_text();
    host.close_input();
    EXPECT_EQ(host.wait(), 0) << host.error_text();
    ASSERT_EQ(std::system((fixture + " stop " + name + " " + dir).c_str()), 0);
    // A server that stays away fails its reopening every second, with one line for all of them.
    const std::string errors = host.error_text();
    const auto first = errors.find("no sound: ");
    EXPECT_EQ(errors.find("no sound: ", first == std::string::npos ? 0 : first + 1), std::string::npos) << errors;
}

// The pid of the fixture's server of that name.
pid_t fixture_server(const std::string& dir, const std::string& name) {
    std::ifstream file(dir + "/jackd-" + name + ".pid");
    pid_t pid = 0;
    file >> pid;
    return pid;
}

TEST(HostOnJack, AServerThatHangsIsADeviceThatWentAwayAndSoundComesBackWhenItGoesOn) {
    const std::string fixture = std::string(ONDREL_SOURCE_DIR) + "/scripts/jack-fixture";
    const std::string name = "ondrel-hung-" + std::to_string(getpid());
    const std::string dir = std::string(ONDREL_BIN_DIR) + "/../jack";
    ASSERT_EQ(std::system((fixture + " start " + name + " " + dir).c_str()), 0);
    ScopedEnv server("JACK_DEFAULT_SERVER", name.c_str());
    ScopedEnv driver("ONDREL_DRIVER", "portaudio");
    const pid_t jackd = fixture_server(dir, name);
    ASSERT_GT(jackd, 0);
    {
        HostProcess host({"--deferred-audio"});
        host.write_line(set_audio(1, "", "", 48000, 128));
        ASSERT_TRUE(read_until(host, "done"));
        play_tone(host, 2);

        // A stopped server calls nobody and tells nobody: two seconds of silence are a device gone.
        // (Nothing is asked meanwhile here; the next test asks.)
        ASSERT_EQ(::kill(jackd, SIGSTOP), 0);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (host.error_text().find("a device went away") == std::string::npos &&
               std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_EQ(::kill(jackd, SIGCONT), 0);
        EXPECT_NE(host.error_text().find("ondrel-studio-host: a device went away\n"), std::string::npos)
            << host.error_text();

        // Going on, the same server gets a fresh stream, and the clip played again is heard.
        auto reopened = read_until(host, "state");
        ASSERT_TRUE(reopened) << host.error_text();
        host.write_line(json{{"id", 7}, {"type", "set_player"}, {"playing", true}, {"looping", true}}.dump());
        ASSERT_TRUE(read_until(host, "done"));
        host.write_line(R"({"id":8,"type":"watch","meters":true})");
        json meters;
        bool heard = false;
        for (int i = 0; i < 300 && !heard; ++i) {
            auto m = read_until(host, "meters");
            ASSERT_TRUE(m) << host.error_text();
            meters = *m;
            heard = meters["input_peak"].get<double>() > 0.4 && meters["load"].get<double>() > 0;
        }
        EXPECT_TRUE(heard) << meters.dump() << host.error_text();
        // The clients left on the server are let go with the process.
        host.close_input();
        EXPECT_EQ(host.wait(), 0) << host.error_text();
    }
    ::kill(jackd, SIGCONT);
    ASSERT_EQ(std::system((fixture + " stop " + name + " " + dir).c_str()), 0);
}

// One request and the lines up to its answer ("done" or "refused" naming it): the answer, how
// long it took from the write, and how many "meters" lines came before it.
struct Answer {
    std::optional<json> reply;
    std::chrono::milliseconds took{};
    int meters = 0;
};

Answer ask(HostProcess& host, const json& request) {
    Answer answer;
    const auto sent = std::chrono::steady_clock::now();
    host.write_line(request.dump());
    for (int i = 0; i < 1000 && !answer.reply; ++i) {
        auto line = host.read_line(std::chrono::milliseconds(20000));
        if (!line) break;
        json j = json::parse(*line);
        if (j["type"] == "meters") ++answer.meters;
        if ((j["type"] == "done" || j["type"] == "refused") && j["request"] == request["id"]) answer.reply = j;
    }
    answer.took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent);
    return answer;
}

TEST(HostOnJack, WhileTheServerHangsTheHostAnswersAndTicksRefusesTheDeviceAndPlaysAgainWhenItGoesOn) {
    const std::string fixture = std::string(ONDREL_SOURCE_DIR) + "/scripts/jack-fixture";
    const std::string name = "ondrel-hang-" + std::to_string(getpid());
    const std::string dir = std::string(ONDREL_BIN_DIR) + "/../jack";
    ASSERT_EQ(std::system((fixture + " start " + name + " " + dir).c_str()), 0);
    ScopedEnv server("JACK_DEFAULT_SERVER", name.c_str());
    ScopedEnv driver("ONDREL_DRIVER", "portaudio");
    ScopedEnv midi("ONDREL_MIDI", nullptr);  // the MIDI port sync meets the stopped server too
    const pid_t jackd = fixture_server(dir, name);
    ASSERT_GT(jackd, 0);
    {
        HostProcess host({"--deferred-audio"});
        host.write_line(set_audio(1, "", "", 48000, 128));
        ASSERT_TRUE(read_until(host, "done"));
        play_tone(host, 2);
        const std::string oct = protocol::asset_id("oct");
        host.write_line(json{{"id", 5}, {"type", "put_asset"}, {"asset", oct}, {"format", "octaver"}, {"text", "oct"}}.dump());
        host.write_line(json{{"id", 6}, {"type", "add_block"}, {"at", 0}, {"asset", oct}}.dump());
        const auto added = read_until_rig(host);
        ASSERT_TRUE(added);
        const auto block = (*added)["state"]["rig"]["blocks"][0]["id"];
        ASSERT_TRUE(ask(host, json{{"id", 7}, {"type", "watch"}, {"meters", true}}).reply);

        ASSERT_EQ(::kill(jackd, SIGSTOP), 0);
        struct Resume {
            pid_t pid;
            ~Resume() { ::kill(pid, SIGCONT); }
        } resume{jackd};

        // Requests that need no device, asked while the server stays stopped: through the two
        // seconds after which the silent stream counts as gone, and on until the host has told that
        // the device went away and has ticked a few times meanwhile. A host held by the server
        // answers none of them until it goes on, which comes only after all of them: every answer
        // that comes at all shows that the host is not held. The reads' own limit is against a hang.
        std::uint32_t id = 10;
        const std::string text = "a text the engine keeps";
        const std::vector<json> requests = {
            json{{"type", "get_state"}},
            json{{"type", "set_control"}, {"block", block}, {"control", 0}, {"value", 0.25}},
            json{{"type", "put_asset"}, {"asset", protocol::asset_id(text)}, {"format", "looper"}, {"text", text}},
            json{{"type", "watch"}, {"meters", true}},
        };
        std::vector<std::chrono::milliseconds> took;
        int meters = 0;
        const auto told_gone = [&] {
            return host.error_text().find("ondrel-studio-host: a device went away\n") != std::string::npos;
        };
        const auto stopped_at = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - stopped_at < std::chrono::seconds(4) || meters <= 8 || !told_gone()) {
            ASSERT_LT(took.size(), 4000u) << "the host never told that the device went away" << host.error_text();
            for (json request : requests) {
                request["id"] = id++;
                const Answer answer = ask(host, request);
                ASSERT_TRUE(answer.reply) << request.dump() << host.error_text();
                EXPECT_EQ((*answer.reply)["type"], "done") << answer.reply->dump();
                took.push_back(answer.took);
                meters += answer.meters;
                std::this_thread::sleep_for(std::chrono::milliseconds(40));
            }
        }
        std::sort(took.begin(), took.end());
        std::cout << "answers while the server was stopped: median " << took[took.size() / 2].count()
                  << " ms, slowest " << took.back().count() << " ms, " << meters << " meters\n";

        // A request that needs the device is refused, naming the server, after the host's two
        // seconds of waiting for it, while the server is still stopped: not held.
        const Answer refused = ask(host, json::parse(set_audio(int(id++), "", "", 48000, 128)));
        ASSERT_TRUE(refused.reply) << host.error_text();
        EXPECT_EQ((*refused.reply)["type"], "refused");
        EXPECT_EQ((*refused.reply)["reason"], "unsupported");
        EXPECT_EQ((*refused.reply)["detail"], "the sound server (JACK Audio Connection Kit) does not answer");
        std::cout << "the device refused after " << refused.took.count() << " ms\n";

        // Going on, the same server gets a fresh stream without a restart, and the clip played
        // again is heard.
        ASSERT_EQ(::kill(jackd, SIGCONT), 0);
        auto reopened = read_until(host, "state", 2000);
        ASSERT_TRUE(reopened) << host.error_text();
        host.write_line(json{{"id", id++}, {"type", "set_player"}, {"playing", true}, {"looping", true}}.dump());
        ASSERT_TRUE(read_until(host, "done", 2000));
        json last;
        bool heard = false;
        for (int i = 0; i < 300 && !heard; ++i) {
            auto m = read_until(host, "meters");
            ASSERT_TRUE(m) << host.error_text();
            last = *m;
            heard = last["input_peak"].get<double>() > 0.4 && last["load"].get<double>() > 0;
        }
        EXPECT_TRUE(heard) << last.dump() << host.error_text();

        // Its input ending while the server hangs again, the host leaves the devices as they are
        // and ends as it always does.
        ASSERT_EQ(::kill(jackd, SIGSTOP), 0);
        for (int i = 0; i < 100; ++i) ASSERT_TRUE(read_until(host, "meters"));  // past the silent stream's two seconds
        host.close_input();
        EXPECT_EQ(host.wait(), 0) << host.error_text();
    }
    ASSERT_EQ(std::system((fixture + " stop " + name + " " + dir).c_str()), 0);
}

}  // namespace
}  // namespace ondrel::host::testing

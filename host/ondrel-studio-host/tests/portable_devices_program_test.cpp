// The real host program without a sound server, on ALSA devices as PortAudio lists them: here the
// build's stand-in for PortAudio over a device file of the test's own (the machine may have no
// sound card). The devices are offered, the chosen ones open, and one that is unplugged and plugged
// in again is heard again without a restart of the host.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ondrel-studio-host/tests/host_process.hpp"
#include "ondrel-studio-host/tests/jack/jack_session.hpp"

namespace ondrel::host::testing {
namespace {

using nlohmann::json;

// A device file of the stand-in, rewritten whole at each change (as the stand-in asks).
class DeviceFile {
public:
    DeviceFile() : path_(std::filesystem::temp_directory_path() / ("ondrel-devices-" + std::to_string(::getpid()))) {}
    ~DeviceFile() {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    void write(const std::vector<std::string>& lines) {
        const auto next = path_.string() + ".next";
        {
            std::ofstream file(next);
            for (const std::string& line : lines) file << line << '\n';
        }
        std::filesystem::rename(next, path_);
    }
    std::string path() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

const std::string speakers = "HDA Intel PCH: ALC257 Analog (hw:0,0);0;2;44100,48000";
const std::string interface = "Scarlett 2i2 USB: Audio (hw:1,0);2;2;44100,48000,96000";

std::vector<std::string> ids_of(const json& ports) {
    std::vector<std::string> ids;
    for (const json& port : ports) ids.push_back(port["id"]);
    return ids;
}

// The "done" of that request.
bool answered(HostProcess& host, int request) {
    return read_until_one(host, "done", [request](const json& j) { return j["request"] == request; }).has_value();
}

// The meters of the next tick whose input peak is (or is not) loud: the stand-in's input is a sine
// at half scale.
std::optional<json> meters_where(HostProcess& host, bool loud) {
    return read_until_one(host, "meters", [loud](const json& m) {
        return (m["input_peak"].get<double>() > 0.3) == loud && !m.value("sound_lost", false) == loud;
    });
}

TEST(PortableDevicesProgram, TheDevicesAreOfferedTheChosenOnesOpenAndAReturningOneIsHeardAgain) {
    DeviceFile devices;
    devices.write({speakers, interface});
    ScopedEnv server("JACK_DEFAULT_SERVER", ("ondrel-none-" + std::to_string(::getpid())).c_str());
    ScopedEnv no_start("JACK_NO_START_SERVER", "1");
    ScopedEnv driver("ONDREL_DRIVER", nullptr);
    ScopedEnv midi("ONDREL_MIDI", "off");
    ScopedEnv stand_in("ONDREL_TEST_PORTAUDIO", devices.path().c_str());
    HostProcess host({"--deferred-audio"});

    host.write_line(R"({"id":1,"type":"hello","protocol":1,"client":"test"})");
    const auto welcome = read_until(host, "welcome");
    ASSERT_TRUE(welcome) << host.error_text();
    const json& io = (*welcome)["state"]["io"];
    const std::string usb = "ALSA:Scarlett 2i2 USB: Audio (hw:1,0)";
    const std::string pch = "ALSA:HDA Intel PCH: ALC257 Analog (hw:0,0)";
    EXPECT_EQ(ids_of(io["input_devices"]), std::vector<std::string>{usb}) << io.dump();
    EXPECT_EQ(ids_of(io["output_devices"]), (std::vector<std::string>{pch, usb})) << io.dump();
    EXPECT_EQ(io["output_device"], pch);  // the system's default, until one is chosen
    EXPECT_EQ(io["sample_rates"], json::array({44100, 48000}));
    EXPECT_EQ(io["buffer_sizes"], json::array({16, 32, 64, 128, 256, 512, 1024, 2048}));
    EXPECT_EQ(io["buffer_size"], 128);

    // The interface both ways, then at a rate of its own (as the dialogs ask: one change at a time).
    host.write_line(json{{"id", 2}, {"type", "set_audio"}, {"input_device", usb}, {"output_device", usb},
                         {"sample_rate", 48000}, {"buffer_size", 0}}
                        .dump());
    ASSERT_TRUE(answered(host, 2)) << host.error_text();
    host.write_line(json{{"id", 3}, {"type", "set_audio"}, {"input_device", usb}, {"output_device", usb},
                         {"sample_rate", 96000}, {"buffer_size", 0}}
                        .dump());
    const auto opened = read_until(host, "state");
    ASSERT_TRUE(opened) << host.error_text();
    ASSERT_TRUE(answered(host, 3)) << host.error_text();
    EXPECT_EQ((*opened)["state"]["io"]["input_device"], usb);
    EXPECT_EQ((*opened)["state"]["io"]["output_device"], usb);
    EXPECT_EQ((*opened)["state"]["io"]["sample_rate"], 96000);
    EXPECT_EQ((*opened)["state"]["io"]["sample_rates"], json::array({44100, 48000, 96000}));
    EXPECT_EQ((*opened)["state"]["io"]["buffer_size"], 128);
    host.write_line(R"({"id":4,"type":"watch","meters":true})");
    ASSERT_TRUE(meters_where(host, true)) << host.error_text();

    // Unplugged: the sound is lost, and the speakers are not opened in its place.
    devices.write({speakers});
    ASSERT_TRUE(meters_where(host, false)) << host.error_text();
    // Plugged in again: the same interface opens and is heard.
    devices.write({speakers, interface});
    const auto reopened = read_until_one(host, "state", [](const json&) { return true; });
    ASSERT_TRUE(reopened) << host.error_text();
    EXPECT_EQ((*reopened)["state"]["io"]["input_device"], usb);
    EXPECT_EQ((*reopened)["state"]["io"]["output_device"], usb);
    EXPECT_EQ((*reopened)["state"]["io"]["sample_rate"], 96000);
    ASSERT_TRUE(meters_where(host, true)) << host.error_text();

    host.close_input();
    EXPECT_EQ(host.wait(), 0);
    const std::string errors = host.error_text();
    EXPECT_NE(errors.find("ondrel-studio-host: a device went away\n"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("the driver:"), std::string::npos) << errors;  // no driver to try
}

}  // namespace
}  // namespace ondrel::host::testing

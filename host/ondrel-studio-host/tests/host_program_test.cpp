// The real program, driven through its standard streams.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "host_process.hpp"
#include "ondrel-studio/asset_id.hpp"

namespace ondrel::host::testing {
namespace {

using namespace std::chrono_literals;

const std::string io_of_silence =
    R"("io":{"input_devices":[],"input_device":"","output_devices":[],"output_device":"","sample_rates":[48000],)"
    R"("sample_rate":48000,"buffer_sizes":[],"buffer_size":0,"inputs":[],"source":{"kind":"port","port":""},)"
    R"("clip_seconds":0.0,"playing":false,"looping":false,"recording":false,"takes":[]})";

std::string state_of_silence(int revision) {
    return R"({"revision":)" + std::to_string(revision) +
           R"(,"rig":{"input_db":0.0,"output_db":0.0,"blocks":[]},)" + io_of_silence + "}";
}

TEST(HostProgram, HelloIsWelcomedWithCapabilitiesAndState) {
    HostProcess host;
    host.write_line(R"({"id":1,"type":"hello","protocol":1,"client":"test"})");
    EXPECT_EQ(host.read_line(),
              R"({"type":"welcome","protocol":1,"engine":"ondrel-studio 0.1.0","capabilities":{"formats":["netlist",)"
              R"("schematic","nam","wav","looper","octaver","harmonizer","humbucker","p90"],"oversampling":[1,2,4,8],)"
              R"("max_blocks":128,"tuner":true,"voice":true,"clips":true,"metronome":true,"input_mute":true,)"
              R"("calibration":true,"guitar":true,"guitar_transport":true,"rig_presets":true,"snapshots":true,)"
              R"("recording_seconds":300,"voice_takes":300,"backing":true,"strikes":true},"state":)" +
                  state_of_silence(1) + "}");
    EXPECT_EQ(host.read_line(), R"({"type":"done","request":1})");

    host.write_line(R"({"id":2,"type":"get_state"})");
    host.write_line(R"({"id":3,"type":"get_state"})");
    const std::string state = R"({"type":"state","state":)" + state_of_silence(1) + "}";
    EXPECT_EQ(host.read_line(), state);
    EXPECT_EQ(host.read_line(), R"({"type":"done","request":2})");
    EXPECT_EQ(host.read_line(), state);
    EXPECT_EQ(host.read_line(), R"({"type":"done","request":3})");

    host.write_line(R"({"id":4,"type":"hello","protocol":2,"client":"test"})");
    EXPECT_EQ(host.read_line(),
              R"({"type":"refused","request":4,"reason":"protocol","detail":"this engine speaks protocol 1, not 2"})");
    host.close_input();
    EXPECT_EQ(host.wait(), 0);
}

TEST(HostProgram, SetAudioInTheSilentSession) {
    HostProcess host;
    host.write_line(R"({"id":1,"type":"set_audio","input_device":"","output_device":"","sample_rate":48000,"buffer_size":0})");
    EXPECT_EQ(host.read_line(), R"({"type":"state","state":)" + state_of_silence(2) + "}");
    EXPECT_EQ(host.read_line(), R"({"type":"done","request":1})");
    host.write_line(R"({"id":2,"type":"set_audio","input_device":"","output_device":"","sample_rate":44100,"buffer_size":0})");
    EXPECT_EQ(host.read_line(),
              R"({"type":"refused","request":2,"reason":"unsupported","detail":"not among what this engine offers: 48000 Hz, not 44100 Hz"})");
}

TEST(HostProgram, AnAssetWhoseIdDoesNotMatchItsTextIsRefused) {
    HostProcess host;
    const std::string id = protocol::asset_id("R1 in out 1k");
    host.write_line(R"({"id":5,"type":"put_asset","asset":"0123456789abcdef","format":"netlist","text":"R1 in out 1k"})");
    EXPECT_EQ(host.read_line(), R"({"type":"refused","request":5,"reason":"bad_asset","detail":"this content is asset )" +
                                    id + R"(, not 0123456789abcdef"})");
    host.write_line(R"({"id":6,"type":"put_asset","asset":")" + id + R"(","format":"netlist","text":"R1 in out 1k"})");
    EXPECT_EQ(host.read_line(), R"({"type":"done","request":6})");
}

// Meters arrive once a tick while watched; the tick keeps a 33 ms schedule of its own.
TEST(HostProgram, MetersComeAbout30TimesASecondOnTheTickSchedule) {
    HostProcess host;
    host.write_line(R"({"id":1,"type":"watch","meters":true})");
    ASSERT_EQ(host.read_line(), R"({"type":"done","request":1})");
    std::vector<std::chrono::steady_clock::time_point> arrivals;
    std::string first;
    while (arrivals.size() < 46) {
        auto line = host.read_line(1000ms);
        ASSERT_TRUE(line) << "meters stopped after " << arrivals.size();
        ASSERT_EQ(line->rfind(R"({"type":"meters",)", 0), 0u) << *line;
        if (first.empty()) first = *line;
        arrivals.push_back(std::chrono::steady_clock::now());
    }
    EXPECT_EQ(first, R"({"type":"meters","input_peak":0.0,"output_peak":0.0,"output_peak_right":0.0,"load":0.0,)"
                     R"("position":0.0,"recorded":0.0})");
    // The tick keeps its own schedule: a tick that a busy machine wakes late is followed by one on
    // time, so the median of the 45 gaps from arrival to arrival is no shorter than the tick's
    // period, where the mean over the span would carry the last arrival's lateness. A tick woken
    // more than a whole period late starts the schedule afresh rather than sending a burst: on a
    // machine with more work than cores that lifts the median well above the period (52 ms seen),
    // but the quarter of the gaps that came on time still tell it.
    std::vector<double> gaps;
    for (std::size_t i = 1; i < arrivals.size(); ++i)
        gaps.push_back(std::chrono::duration<double, std::milli>(arrivals[i] - arrivals[i - 1]).count());
    std::sort(gaps.begin(), gaps.end());
    const double median = gaps[gaps.size() / 2];
    const double lower_quarter = gaps[gaps.size() / 4];
    EXPECT_GT(median, 31.0);
    EXPECT_LT(lower_quarter, 40.0);

    host.write_line(R"({"id":2,"type":"watch","meters":false})");
    // Meters written before the command was read may still be in the pipe; the reply ends them.
    for (;;) {
        auto line = host.read_line();
        ASSERT_TRUE(line);
        if (*line == R"({"type":"done","request":2})") break;
        ASSERT_EQ(line->rfind(R"({"type":"meters",)", 0), 0u) << *line;
    }
    EXPECT_FALSE(host.read_line(300ms)) << "meters after they were switched off";
}

TEST(HostProgram, BadLinesGetNoReplyAndBlankLinesNothing) {
    HostProcess host;
    host.write_line("not json");
    host.write_line(" \t\r");
    host.write_line("\t {\"id\":9,\"type\":\"get_state\"}\r");
    auto line = host.read_line();
    ASSERT_TRUE(line);
    EXPECT_EQ(line->rfind(R"({"type":"state",)", 0), 0u);
    EXPECT_EQ(host.read_line(), R"({"type":"done","request":9})");
    host.close_input();
    EXPECT_EQ(host.wait(), 0);
    EXPECT_NE(host.error_text().find("ondrel-studio-host: not a message of protocol 1: "), std::string::npos)
        << host.error_text();
}

TEST(HostProgram, InvalidUtf8EndsTheHostAfterTheLinesBeforeIt) {
    HostProcess host;
    host.write_raw("{\"id\":1,\"type\":\"get_state\"}\n{\"id\":2,\"type\":\"get_state\",\"x\":\"\xC3\x28\"}\n");
    ASSERT_TRUE(host.read_line());
    EXPECT_EQ(host.read_line(), R"({"type":"done","request":1})");
    EXPECT_EQ(host.wait(), 0);  // input still open: the bad line alone ended it
    EXPECT_FALSE(host.read_line(100ms));
    EXPECT_NE(host.error_text().find("ondrel-studio-host: a line that is not valid UTF-8 ends the input\n"),
              std::string::npos)
        << host.error_text();
}

TEST(HostProgram, ANumberedRequestThatDoesNotReadIsAnsweredAndTheNextOnesToo) {
    HostProcess host;
    host.write_line(R"({"id":1,"type":"set_snapshot","snapshot":{"blocks":[{"position":-5,"asset":"a"}]}})");
    host.write_line(R"({"id":2,"type":"get_state"})");
    EXPECT_EQ(host.read_line(),
              R"({"type":"refused","request":1,"reason":"unsupported","detail":"field `snapshot.blocks.0.position` does not read: invalid value: integer `-5`, expected u32"})");
    ASSERT_TRUE(host.read_line());
    EXPECT_EQ(host.read_line(), R"({"type":"done","request":2})");
    host.close_input();
    EXPECT_EQ(host.wait(), 0);
    // The reading error is still logged in full.
    EXPECT_NE(host.error_text().find("ondrel-studio-host: not a message of protocol 1: invalid value: integer `-5`, "
                                     "expected u32 at line 1 column "),
              std::string::npos)
        << host.error_text();
}

TEST(HostProgram, AVeryLongLineIsReadWhole) {
    HostProcess host;
    const std::string text(8 << 20, 'a');  // 8 MiB in one line
    const std::string id = protocol::asset_id(text);
    std::thread writer([&] {
        host.write_line(R"({"id":1,"type":"put_asset","asset":")" + id + R"(","format":"netlist","text":")" + text + "\"}");
        host.write_line(std::string(1 << 20, '{'));  // nested far too deep: refused by the reader
        host.write_line(R"({"id":2,"type":"get_state"})");
    });
    EXPECT_EQ(host.read_line(10000ms), R"({"type":"done","request":1})");
    ASSERT_TRUE(host.read_line(10000ms));
    EXPECT_EQ(host.read_line(), R"({"type":"done","request":2})");
    writer.join();
}

TEST(HostProgram, TheEndOfInputEndsTheHostWithExitCode0) {
    for (const char* argument : {"--silent", "--deferred-audio"}) {
        HostProcess host({argument});
        host.write_line(R"({"id":1,"type":"get_state"})");
        ASSERT_TRUE(host.read_line());
        host.close_input();
        EXPECT_EQ(host.wait(), 0) << argument;
    }
}

TEST(HostProgram, AClosedOutputEndsTheHostAtItsNextWrite) {
    HostProcess host;
    host.close_output();
    host.write_line(R"({"id":1,"type":"get_state"})");
    EXPECT_EQ(host.wait(), 0);
}

TEST(HostProgram, TheDeferredNativeSessionOffersTheDriverChoicesAndOpensNothing) {
    unsetenv("ONDREL_DRIVER");
    // No device of the system's either, whatever the machine has: PortAudio's stand-in lists none.
    setenv("ONDREL_TEST_PORTAUDIO", "/dev/null", 1);
    HostProcess host({"--deferred-audio", "--unknown"});
    unsetenv("ONDREL_TEST_PORTAUDIO");
    host.write_line(R"({"id":1,"type":"get_state"})");
    const auto line = host.read_line();
    ASSERT_TRUE(line);
    EXPECT_NE(line->find(R"("sample_rates":[44100,48000,88200,96000,176400,192000])"), std::string::npos) << *line;
    EXPECT_NE(line->find(R"("buffer_sizes":[16,32,64,128,256,512,1024,2048])"), std::string::npos) << *line;
    EXPECT_EQ(host.error_text(), "");
}

}  // namespace
}  // namespace ondrel::host::testing

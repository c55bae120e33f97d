// Voice takes through the real program in a silent session: the lines the app sees.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "host_process.hpp"
#include "ondrel-studio/asset_id.hpp"
#include "ondrel-studio/base64.hpp"
#include "ondrel-studio/engine_wav.hpp"
#include "ondrel-studio/tests/wav_fixture.hpp"

namespace ondrel::host::testing {
namespace {

using namespace std::chrono_literals;

// The id is taken over the base64 text of the WAV, not its raw bytes, so it matches only when the
// program encodes the same samples at the same rate to identical bytes.
std::string take_asset(const std::vector<float>& samples, std::uint32_t rate) {
    return protocol::asset_id(engine::base64_encode(engine::mono_wav_bytes(samples, rate)));
}

// The next line that is not a "voice_report"; the reports come whenever their analysis ends and
// are kept in `reports`.
std::optional<std::string> next_line(HostProcess& host, std::vector<std::string>& reports,
                                     std::chrono::milliseconds timeout = 3000ms) {
    // Each pass waits the full timeout again, so a run of reports can stretch the total wait
    // beyond `timeout`.
    while (true) {
        auto line = host.read_line(timeout);
        // An empty result means no line was read; the callers compare it with an expected text, so
        // a missing answer fails there instead of hanging.
        if (!line || !line->starts_with(R"({"type":"voice_report")")) return line;
        reports.push_back(std::move(*line));
    }
}

// The order of the styles is checked too, as the tests match this as one piece of text at the end
// of a report. Only "neutral" has a profile.
const std::string seven_standings =
    R"("styles":[{"style":"classical","profile":false},{"style":"pop","profile":false},)"
    R"({"style":"rock","profile":false},{"style":"soul-blues","profile":false},)"
    R"({"style":"jazz","profile":false},{"style":"musical-theatre","profile":false},)"
    R"({"style":"neutral","profile":true}])";

// Runs one session from an empty recording to a clean exit. The steps depend on each other: take
// numbers count up from 1 across recorded and loaded takes, and the later requests name take 2.
TEST(VoiceTakeProgram, TakesAreRecordedLoadedPlayedAndRefusedOnTheWire) {
    HostProcess host;
    std::vector<std::string> reports;
    // Nothing sounds in a silent session: the take has no input.
    host.write_line(R"({"id":1,"type":"record_voice","recording":true})");
    EXPECT_EQ(next_line(host, reports), R"({"type":"done","request":1})");
    host.write_line(R"({"id":2,"type":"record_voice","recording":false})");
    // A take without samples still has an asset: the WAV of no samples at 48000 Hz, fetched by
    // this id below.
    const std::string empty = take_asset({}, 48000);
    EXPECT_EQ(next_line(host, reports),
              R"({"type":"voice_take","take":1,"seconds":0.0,"peaks":[],"asset":")" + empty + R"("})");
    // The take is announced before its request is reported done.
    EXPECT_EQ(next_line(host, reports), R"({"type":"done","request":2})");
    host.write_line(R"({"id":3,"type":"get_asset","asset":")" + empty + R"("})");
    auto asset = next_line(host, reports);
    ASSERT_TRUE(asset);
    EXPECT_NE(asset->find(R"("name":"Voice take 1")"), std::string::npos) << *asset;
    EXPECT_NE(asset->find(R"("format":"wav")"), std::string::npos) << *asset;
    EXPECT_EQ(next_line(host, reports), R"({"type":"done","request":3})");

    // 80 samples at 8000 Hz last 0.01 s, and a constant 0.25 gives the single peak 0.25. The
    // expected asset is built at 8000 Hz, so the take must keep the rate it was loaded with.
    const std::vector<float> hum(80, 0.25f);
    host.write_line(R"({"id":4,"type":"load_voice","name":"hum","wav":")" +
                    engine::testing::make_wav_base64(hum, 1, 8000) + R"("})");
    EXPECT_EQ(next_line(host, reports),
              R"({"type":"voice_take","take":2,"seconds":0.01,"peaks":[0.25],"name":"hum","asset":")" +
                  take_asset(hum, 8000) + R"("})");
    EXPECT_EQ(next_line(host, reports), R"({"type":"done","request":4})");

    // The end of 1 s lies far beyond the 0.01 s take, and the request is still accepted.
    host.write_line(R"({"id":5,"type":"play_voice","take":2,"from":0,"to":1,"looping":false})");
    EXPECT_EQ(next_line(host, reports), R"({"type":"done","request":5})");
    host.write_line(R"({"id":6,"type":"stop_voice"})");
    EXPECT_EQ(next_line(host, reports), R"({"type":"done","request":6})");

    // Each pair is a request and its exact refusal: a take number never given out, a span that
    // ends before it starts, text outside the base64 alphabet, a note that ends before it starts,
    // and a subdivision of 5.
    const std::vector<std::pair<std::string, std::string>> refused = {
        {R"({"id":7,"type":"play_voice","take":9,"from":0,"to":1,"looping":false})",
         R"({"type":"refused","request":7,"reason":"unsupported","detail":"no take 9 of the voice is kept"})"},
        {R"({"id":8,"type":"play_voice","take":2,"from":2,"to":1,"looping":false})",
         R"({"type":"refused","request":8,"reason":"unsupported","detail":"nothing of take 2 between those times"})"},
        {R"({"id":9,"type":"load_voice","name":"x","wav":"%%%"})",
         R"({"type":"refused","request":9,"reason":"bad_asset","detail":"not base64"})"},
        {R"({"id":10,"type":"record_voice","recording":true,"target":{"notes":[{"start":2,"end":1,"midi":60}]}})",
         R"({"type":"refused","request":10,"reason":"unsupported",)"
         R"("detail":"a target note from 2 s to 1 s at MIDI 60 is not a note"})"},
        {R"({"id":11,"type":"record_voice","recording":true,"target":{"beat":{"first":0,"period":0.5,"subdivision":5}}})",
         R"({"type":"refused","request":11,"reason":"unsupported","detail":"a beat divides into 1 to 4 parts"})"},
    };
    for (const auto& [line, answer] : refused) {
        host.write_line(line);
        EXPECT_EQ(next_line(host, reports), answer);
    }
    // A refused target started nothing, and no voice take comes unasked.
    host.write_line(R"({"id":12,"type":"record_voice","recording":false})");
    EXPECT_EQ(next_line(host, reports), R"({"type":"done","request":12})");
    // Both takes were analysed: one report each, with the seven standings.
    while (reports.size() < 2) {
        // Read directly, because only reports are still due: any other line fails the check
        // instead of being returned as an answer.
        auto line = host.read_line(10000ms);
        // Leaving the loop on a missing line lets the count below report the failure.
        if (!line) break;
        EXPECT_TRUE(line->starts_with(R"({"type":"voice_report")")) << *line;
        reports.push_back(std::move(*line));
    }
    ASSERT_EQ(reports.size(), 2u);
    for (const std::string& report : reports) {
        EXPECT_NE(report.find(R"("version":1,"vibrato")"), std::string::npos) << report;
        EXPECT_TRUE(report.ends_with("," + seven_standings + "}")) << report;
    }
    // Nothing but reports may follow within the short wait.
    EXPECT_FALSE(next_line(host, reports, 200ms));
    // Closing the input ends the program, which must then exit with 0 and have written nothing to
    // its error output.
    host.close_input();
    EXPECT_EQ(host.wait(), 0);
    EXPECT_EQ(host.error_text(), "");
}

// Follows one loaded take into its analysis, with tones whose pitches and count are known, so the
// report can be checked for the notes it found.
TEST(VoiceTakeProgram, ALoadedTakeOfThreeSungNotesGetsItsReport) {
    // Three notes of 0.6 s (A3, C#4, E4) with two harmonics, 0.1 s apart.
    const std::uint32_t rate = 48000;
    std::vector<float> sung;
    for (const double hertz : {220.0, 277.18, 329.63}) {
        // 48000 * 6 / 10 is 28800 samples in whole numbers, with no rounding.
        for (std::size_t i = 0; i < rate * 6 / 10; ++i) {
            // Time restarts with each note, so both sines begin at zero and the note starts
            // without a jump.
            const double t = static_cast<double>(i) / rate;
            sung.push_back(static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * hertz * t) +
                                              0.1 * std::sin(4 * std::numbers::pi * hertz * t)));
        }
        // The 4800 zeros separate the notes and also follow the last one: three times 33600
        // samples make 2.1 s.
        sung.insert(sung.end(), rate / 10, 0.0f);
    }
    HostProcess host;
    host.write_line(R"({"id":1,"type":"load_voice","name":"sung","wav":")" +
                    engine::testing::make_wav_base64(sung, 1, rate) + R"("})");
    std::vector<std::string> reports;
    auto take = next_line(host, reports);
    ASSERT_TRUE(take);
    EXPECT_TRUE(take->starts_with(R"({"type":"voice_take","take":1,)")) << *take;
    EXPECT_EQ(next_line(host, reports), R"({"type":"done","request":1})");
    // The analysis may end before or after the "done" line. If it ended before, next_line has
    // already stored the report, and waiting for another would time out.
    if (reports.empty()) {
        auto line = host.read_line(20000ms);
        ASSERT_TRUE(line);
        reports.push_back(*line);
    }
    const std::string& report = reports[0];
    EXPECT_TRUE(report.starts_with(R"({"type":"voice_report","take":1,"report":{)")) << report;
    EXPECT_NE(report.find(R"("version":1,"vibrato")"), std::string::npos);
    // One attack is counted for each of the three notes.
    EXPECT_NE(report.find(R"("intonation":{"attack":{"count":3,)"), std::string::npos) << report;
    EXPECT_NE(report.find(R"("notes":3,)"), std::string::npos) << report;
    for (const char* name : {R"("name":"A3")", R"("name":"C#4")", R"("name":"E4")"})
        EXPECT_NE(report.find(name), std::string::npos) << name;
    EXPECT_TRUE(report.ends_with("," + seven_standings + "}"));
    host.close_input();
    EXPECT_EQ(host.wait(), 0);
    EXPECT_EQ(host.error_text(), "");
}

}  // namespace
}  // namespace ondrel::host::testing

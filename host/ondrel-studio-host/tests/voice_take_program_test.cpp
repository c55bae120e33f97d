// Voice takes through the real program in a silent session: the lines the app sees.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "host_process.hpp"
#include "ondrel-studio/asset_id.hpp"
#include "ondrel-studio/base64.hpp"
#include "ondrel-studio/engine_wav.hpp"
#include "ondrel-studio/tests/wav_fixture.hpp"

namespace ondrel::host::testing {
namespace {

using namespace std::chrono_literals;

std::string take_asset(const std::vector<float>& samples, std::uint32_t rate) {
    return protocol::asset_id(engine::base64_encode(engine::mono_wav_bytes(samples, rate)));
}

TEST(VoiceTakeProgram, TakesAreRecordedLoadedPlayedAndRefusedOnTheWire) {
    HostProcess host;
    // Nothing sounds in a silent session: the take has no input.
    host.write_line(R"({"id":1,"type":"record_voice","recording":true})");
    EXPECT_EQ(host.read_line(), R"({"type":"done","request":1})");
    host.write_line(R"({"id":2,"type":"record_voice","recording":false})");
    const std::string empty = take_asset({}, 48000);
    EXPECT_EQ(host.read_line(),
              R"({"type":"voice_take","take":1,"seconds":0.0,"peaks":[],"asset":")" + empty + R"("})");
    EXPECT_EQ(host.read_line(), R"({"type":"done","request":2})");
    host.write_line(R"({"id":3,"type":"get_asset","asset":")" + empty + R"("})");
    auto asset = host.read_line();
    ASSERT_TRUE(asset);
    EXPECT_NE(asset->find(R"("name":"Voice take 1")"), std::string::npos) << *asset;
    EXPECT_NE(asset->find(R"("format":"wav")"), std::string::npos) << *asset;
    EXPECT_EQ(host.read_line(), R"({"type":"done","request":3})");

    const std::vector<float> hum(80, 0.25f);
    host.write_line(R"({"id":4,"type":"load_voice","name":"hum","wav":")" +
                    engine::testing::make_wav_base64(hum, 1, 8000) + R"("})");
    EXPECT_EQ(host.read_line(),
              R"({"type":"voice_take","take":2,"seconds":0.01,"peaks":[0.25],"name":"hum","asset":")" +
                  take_asset(hum, 8000) + R"("})");
    EXPECT_EQ(host.read_line(), R"({"type":"done","request":4})");

    host.write_line(R"({"id":5,"type":"play_voice","take":2,"from":0,"to":1,"looping":false})");
    EXPECT_EQ(host.read_line(), R"({"type":"done","request":5})");
    host.write_line(R"({"id":6,"type":"stop_voice"})");
    EXPECT_EQ(host.read_line(), R"({"type":"done","request":6})");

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
        EXPECT_EQ(host.read_line(), answer);
    }
    // A refused target started nothing, and no voice take comes unasked (no analysis runs here).
    host.write_line(R"({"id":12,"type":"record_voice","recording":false})");
    EXPECT_EQ(host.read_line(), R"({"type":"done","request":12})");
    EXPECT_FALSE(host.read_line(200ms));
    host.close_input();
    EXPECT_EQ(host.wait(), 0);
    EXPECT_EQ(host.error_text(), "");
}

}  // namespace
}  // namespace ondrel::host::testing

// The simulated engine's voice takes, loaded voices, rig recordings and their reports, over
// virtual time.
#include "app/engine/mock_engine.hpp"
#include "app/engine/mock_voice.hpp"
#include "app/engine/tests/mock_session.hpp"
#include "app/engine/wav.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace ondrel::app {
namespace {

using testing::MockSession;
using testing::only;

constexpr Watch metersAlone{true, false, false, false, false};

// The WAV file behind an asset the engine stores, read back through "get_asset".
MockSound soundOf(MockSession& s, const std::string& asset) {
    const std::vector<AssetMessage> fetched = only<AssetMessage>(s.ok(GetAsset{asset}));
    EXPECT_EQ(fetched.size(), 1u);
    EXPECT_EQ(fetched.at(0).format, Format::wav);
    const std::optional<std::vector<std::uint8_t>> bytes = bytesOfBase64(fetched.at(0).text);
    EXPECT_TRUE(bytes);
    const std::optional<MockSound> sound = readMockWav(bytes.value_or(std::vector<std::uint8_t>{}));
    EXPECT_TRUE(sound);
    return sound.value_or(MockSound{});
}

TEST(MockVoice, aVoiceTakeIsMeasuredInClockTicks) {
    MockSession s;
    s.ok(metersAlone);
    s.ok(RecordVoice{true, std::nullopt});
    const std::vector<Meters> during = only<Meters>(s.wait(Millis(87 * 40)));
    EXPECT_NEAR(during.back().recorded, 3.48, 1e-9);

    const std::vector<Message> answer = s.ask(RecordVoice{false, std::nullopt});
    ASSERT_EQ(answer.size(), 2u);
    const VoiceTake& take = std::get<VoiceTake>(answer[0]);
    EXPECT_EQ(take.take, 1);
    EXPECT_EQ(take.seconds, 3.48);
    EXPECT_EQ(take.peaks.size(), 348u);
    EXPECT_EQ(take.peaks, mockVoicePeaks(3.48));
    EXPECT_EQ(take.peaks[0], 0.0);     // every note rises from silence
    EXPECT_EQ(take.peaks[110], 0.01);  // 1.1 s: between two notes
    EXPECT_FALSE(take.name);
    EXPECT_TRUE(take.gaps.empty());
    const MockSound sound = soundOf(s, take.asset.value());
    EXPECT_EQ(sound.rate, 8000);
    EXPECT_EQ(sound.samples.size(), 27840u);

    // The report follows 400 ms later.
    EXPECT_TRUE(only<VoiceReport>(s.wait(Millis(399))).empty());
    const std::vector<VoiceReport> reports = only<VoiceReport>(s.wait(Millis(1)));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].take, 1);
    EXPECT_EQ(reports[0].report, mockVoiceReport(3.48));
    ASSERT_EQ(reports[0].styles.size(), 7u);
    EXPECT_EQ(reports[0].styles[6].style, "neutral");
    EXPECT_TRUE(reports[0].styles[6].profile);
    EXPECT_FALSE(reports[0].styles[0].profile);

    // The take can be played back, to its end at most.
    EXPECT_EQ(s.refusal(PlayVoice{1, 3.48, 9, false}), "unsupported: nothing of take 1 there");
    s.ok(PlayVoice{1, 3.0, 9, false});
    std::vector<Meters> playing = only<Meters>(s.wait(Millis(520)));
    EXPECT_NEAR(playing.front().voicePosition.value(), 3.04, 1e-9);
    EXPECT_FALSE(playing.back().voicePosition);
}

TEST(MockVoice, theSungSoundFollowsTheMelody) {
    // The first note, G3 off by 0 cents, is a 196 Hz sine of 0.3 until its vibrato starts at 0.5 s.
    const std::vector<std::uint8_t> wav = mockSungWav(0.5);
    const MockSound sound = readMockWav(wav).value();
    ASSERT_EQ(sound.samples.size(), 4000u);
    double peak = 0;
    std::size_t rising = 0;
    for (std::size_t i = 1; i < sound.samples.size(); ++i) {
        peak = std::max(peak, static_cast<double>(std::abs(sound.samples[i])));
        if (sound.samples[i - 1] < 0 && sound.samples[i] >= 0) ++rising;
    }
    EXPECT_NEAR(peak, 0.3, 0.001);
    EXPECT_NEAR(static_cast<double>(rising) / 0.5, 196.0, 4.0);
}

TEST(MockVoice, aTargetJudgesTheReport) {
    MockSession s;
    VoiceTarget target{{TargetNote{0, 1, 67}, TargetNote{1.2, 2.2, 69}}, std::nullopt, 0.5, std::nullopt};
    s.ok(metersAlone);
    s.ok(RecordVoice{true, target});
    s.ok(RecordVoice{true, std::nullopt});  // already singing: nothing changes
    s.wait(Millis(125 * 40));
    s.ok(RecordVoice{false, std::nullopt});
    const std::vector<VoiceReport> reports = only<VoiceReport>(s.wait(Millis(400)));
    ASSERT_EQ(reports.size(), 1u);
    const Json& report = reports[0].report;
    EXPECT_EQ(report, mockVoiceReport(5.0, target));
    EXPECT_NEAR(report["rhythm"]["ahead_behind_ms"].get<double>(), -12.5, 1e-9);
    EXPECT_NEAR(report["rhythm"]["beat_error_ms"].get<double>(), 87.5, 1e-9);
    EXPECT_EQ(report["target_notes"].size(), 2u);

    // The next take has no target any more.
    s.ok(RecordVoice{true, std::nullopt});
    s.wait(Millis(2000));
    s.ok(RecordVoice{false, std::nullopt});
    const std::vector<VoiceReport> next = only<VoiceReport>(s.wait(Millis(400)));
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0].take, 2);
    EXPECT_FALSE(next[0].report.contains("target_notes"));
}

TEST(MockVoice, loadedVoicesAreReportedWithoutATarget) {
    struct Case {
        double seconds;
        std::size_t notes;
        Json highest;
    };
    for (const Case& c : {Case{1.0, 0, nullptr}, Case{5.0, 4, 60.0}, Case{10.0, 8, 67.0}}) {
        MockSession s;
        const std::string wav = testing::silentWav(c.seconds);
        const std::vector<Message> answer = s.ok(LoadVoice{"Warm-up", wav});
        ASSERT_EQ(answer.size(), 2u);
        const VoiceTake& take = std::get<VoiceTake>(answer[0]);
        EXPECT_EQ(take.take, 1);
        EXPECT_DOUBLE_EQ(take.seconds, c.seconds);
        EXPECT_EQ(take.name, "Warm-up");
        EXPECT_EQ(take.asset, assetIdOf(wav));
        EXPECT_EQ(take.peaks.size(), static_cast<std::size_t>(c.seconds * 100));
        const std::vector<VoiceReport> reports = only<VoiceReport>(s.wait(Millis(400)));
        ASSERT_EQ(reports.size(), 1u);
        const Json& report = reports[0].report;
        EXPECT_EQ(report, mockVoiceReport(c.seconds));
        EXPECT_EQ(report["notes"].size(), c.notes);
        EXPECT_EQ(report["range"]["highest"], c.highest);
        EXPECT_FALSE(report.contains("target_notes"));
        EXPECT_FALSE(report["rhythm"].contains("score_ahead_behind_ms"));
        EXPECT_EQ(soundOf(s, *take.asset).samples.size(), static_cast<std::size_t>(c.seconds * 8000));
    }
}

TEST(MockVoice, aVoiceTakeEndedAtOnceHasNoSound) {
    MockSession s;
    s.ok(RecordVoice{true, std::nullopt});
    const VoiceTake take = only<VoiceTake>(s.ok(RecordVoice{false, std::nullopt})).at(0);
    EXPECT_EQ(take.seconds, 0.0);
    EXPECT_TRUE(take.peaks.empty());
    EXPECT_TRUE(soundOf(s, *take.asset).samples.empty());
    const std::vector<VoiceReport> reports = only<VoiceReport>(s.wait(Millis(400)));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].report["intonation"]["notes"], 0);
}

TEST(MockVoice, liveReadingsFollowTheSimulatedSinger) {
    MockSession s;
    s.ok(Watch{false, false, false, true, false});
    const std::vector<Voice> readings = only<Voice>(s.wait(Millis(2400)));
    ASSERT_EQ(readings.size(), 60u);
    double t = 0;
    for (const Voice& v : readings) {
        t += 0.04;
        const std::optional<double> sung = mockSung(t);
        ASSERT_EQ(v.hertz.has_value(), sung.has_value()) << t;
        if (sung) {
            EXPECT_NEAR(v.hertz.value(), 440 * std::pow(2.0, (*sung - 69) / 12), 1e-9);
            EXPECT_EQ(v.voicing, 0.95);
            EXPECT_EQ(v.level, 0.3);
        } else {
            EXPECT_EQ(v.voicing, 0.0);
            EXPECT_EQ(v.level, 0.01);
        }
    }
}

TEST(MockVoice, rigRecordingsBecomeNumberedTakes) {
    MockSession s;
    s.ok(Record{true});
    s.wait(Millis(2000));
    const std::vector<Message> stopped = s.ok(Record{false});
    const Io& io = std::get<StateMessage>(stopped.at(0)).state.io;
    ASSERT_EQ(io.takes.size(), 1u);
    EXPECT_EQ(io.takes[0].name, "Take 1");
    EXPECT_EQ(io.takes[0].seconds, 2.0);
    EXPECT_FALSE(io.recording);
    const MockSound sound = soundOf(s, io.takes[0].asset);
    EXPECT_EQ(sound.rate, 22050);
    EXPECT_EQ(sound.samples.size(), 44100u);

    s.ok(Record{true});
    s.ok(Record{false});
    const std::vector<Take> takes = s.engine.state().io.takes;
    ASSERT_EQ(takes.size(), 2u);
    EXPECT_EQ(takes[1].name, "Take 2");
    EXPECT_EQ(takes[1].seconds, 0.0);
    EXPECT_TRUE(soundOf(s, takes[1].asset).samples.empty());
}

TEST(MockVoice, aRigRecordingStopsAtThirtySeconds) {
    MockSession s;
    s.ok(Record{true});
    const std::vector<StateMessage> states = only<StateMessage>(s.wait(Millis(31000)));
    ASSERT_EQ(states.size(), 1u);
    EXPECT_FALSE(states[0].state.io.recording);
    ASSERT_EQ(states[0].state.io.takes.size(), 1u);
    EXPECT_NEAR(states[0].state.io.takes[0].seconds, 30.0, 0.05);
    EXPECT_FALSE(s.engine.clockRunning());
}

TEST(MockVoice, theWavReaderTakesEverySampleFormat) {
    // A stereo 24-bit file whose two channels average to a quarter, and 32-bit floats.
    const auto header = [](std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
                           std::uint32_t dataBytes) {
        std::vector<std::uint8_t> b;
        const auto put = [&](std::uint32_t v, int n) {
            for (int i = 0; i < n; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        };
        for (char c : std::string("RIFF")) b.push_back(static_cast<std::uint8_t>(c));
        put(36 + dataBytes, 4);
        for (char c : std::string("WAVEfmt ")) b.push_back(static_cast<std::uint8_t>(c));
        put(16, 4);
        put(tag, 2);
        put(channels, 2);
        put(rate, 4);
        put(rate * channels * bits / 8, 4);
        put(channels * bits / 8, 2);
        put(bits, 2);
        for (char c : std::string("data")) b.push_back(static_cast<std::uint8_t>(c));
        put(dataBytes, 4);
        return b;
    };
    std::vector<std::uint8_t> stereo = header(1, 2, 44100, 24, 6);
    for (std::uint8_t byte : {0x00, 0x00, 0x40, 0x00, 0x00, 0x00}) stereo.push_back(byte);  // 0.5 and 0
    const MockSound s24 = readMockWav(stereo).value();
    ASSERT_EQ(s24.samples.size(), 1u);
    EXPECT_EQ(s24.samples[0], 0.25f);

    std::vector<std::uint8_t> floats = header(3, 1, 8000, 32, 4);
    const float value = -0.75f;
    std::uint32_t raw = 0;
    std::memcpy(&raw, &value, 4);
    for (int i = 0; i < 4; ++i) floats.push_back(static_cast<std::uint8_t>(raw >> (8 * i)));
    EXPECT_EQ(readMockWav(floats).value().samples.at(0), -0.75f);

    EXPECT_FALSE(readMockWav(header(1, 1, 999, 16, 0)));   // rate below 1000 Hz
    EXPECT_FALSE(readMockWav(header(1, 0, 8000, 16, 0)));  // no channels
    EXPECT_FALSE(readMockWav(header(2, 1, 8000, 16, 0)));  // ADPCM
    EXPECT_FALSE(readMockWav(header(1, 1, 8000, 12, 0)));
    EXPECT_FALSE(readMockWav(std::vector<std::uint8_t>(23, 0)));
}

}  // namespace
}  // namespace ondrel::app

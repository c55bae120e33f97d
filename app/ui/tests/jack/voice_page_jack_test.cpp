// The voice page against the real engine host on a JACK server (dummy driver): a sung vowel played
// as the host's input clip is read by the page's live voice and drawn on its trace, and a drill's
// prompt is played by the host's guitar.
#include "app/engine/clock.hpp"
#include "app/engine/process_transport.hpp"
#include "app/engine/tests/qt_app.hpp"
#include "app/engine/wav.hpp"
#include "app/rig/rig_controller.hpp"
#include "app/rig/tests/fake_engine.hpp"
#include "app/rig/tests/host_on_jack.hpp"
#include "app/rig/tests/wait_until.hpp"
#include "app/ui/voice/voice_drill.hpp"
#include "app/ui/voice/voice_live.hpp"
#include "app/ui/voice/voice_page.hpp"
#include "app/ui/voice/voice_trace.hpp"

#include <QCoroTask>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

namespace ondrel::app {
namespace {

using testing::startTask;
using testing::waitUntil;

// An "ah" (220 Hz, A3, unless told): a glottal-like source of twenty harmonics falling 12 dB an
// octave, shaped by the vowel's first two formants (700 and 1200 Hz), with a 5.5 Hz vibrato of
// ±20 cents unless told.
std::vector<double> sungVowel(double seconds, std::uint32_t rate, double vibratoCents = 20) {
    std::vector<double> samples(static_cast<std::size_t>(seconds * rate));
    const auto formant = [](double hertz, double centre, double width) {
        const double d = (hertz - centre) / width;
        return 1.0 / (1.0 + d * d);
    };
    double phase = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        const double f0 = 220.0 * std::pow(2.0, vibratoCents / 1200.0 * std::sin(2 * std::numbers::pi * 5.5 * t));
        phase += 2 * std::numbers::pi * f0 / rate;
        double value = 0;
        for (int k = 1; k <= 20; ++k) {
            const double hertz = k * 220.0;
            const double gain = (1.0 / (k * k)) * (0.3 + formant(hertz, 700, 110) + 0.6 * formant(hertz, 1200, 120));
            value += gain * std::sin(k * phase);
        }
        const double fade = std::min({1.0, t / 0.05, (seconds - t) / 0.05});
        samples[i] = 0.35 * fade * value;
    }
    return samples;
}

class VoiceOnJack : public testing::HostOnJack {};

TEST_F(VoiceOnJack, aSungVowelOnA3IsReadAndDrawn) {
    constexpr std::uint32_t rate = 48000;
    const std::vector<double> vowel = sungVowel(3.0, rate);
    auto loaded = startTask(rig->loadClip("ah", wavOf(vowel, rate)));
    ASSERT_TRUE(waitUntil([&] { return *loaded; }));
    PendingReply playing = rig->setPlayer(true, true);
    ASSERT_TRUE(waitUntil([&] { return playing.isReady(); }));
    ASSERT_TRUE(isDone(*playing.reply()));

    VoicePage page;
    page.setRig(rig.get());
    page.setActive(true);
    const auto nearA3 = [&] {
        int pitched = 0;
        for (const PitchSample& reading : page.feed()->readings())
            if (reading.midi && std::abs(*reading.midi - 57) < 0.5) ++pitched;
        return pitched;
    };
    ASSERT_TRUE(waitUntil([&] { return page.readout().startsWith(QStringLiteral("A3")) && nearA3() >= 8; }))
        << page.readout().toStdString() << ", " << nearA3() << " readings near A3";

    // The trace: the readings around MIDI 57 are drawn in the accent ink (there is no target).
    const TraceFrame frame = page.traceFrame();
    QImage image(800, 400, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    const TraceInks inks;
    {
        QPainter painter(&image);
        paintTrace(painter, image.size(), frame, inks);
    }
    int drawn = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == inks.accentInk.rgba()) ++drawn;
    EXPECT_GT(drawn, 50);

    page.setActive(false);
    PendingReply stopped = rig->setPlayer(false, std::nullopt);
    EXPECT_TRUE(waitUntil([&] { return stopped.isReady(); }));
}

// The singer's input as the host's clip source, playing in a loop.
void playClip(RigController& rig, const std::vector<double>& samples, std::uint32_t rate) {
    auto loaded = startTask(rig.loadClip("ah", wavOf(samples, rate)));
    ASSERT_TRUE(waitUntil([&] { return *loaded; }));
    PendingReply playing = rig.setPlayer(true, true);
    ASSERT_TRUE(waitUntil([&] { return playing.isReady(); }));
    ASSERT_TRUE(isDone(*playing.reply()));
}

double medianOf(const Json& section, const char* key) {
    const Json* stats = section.contains(key) ? &section.at(key) : nullptr;
    return stats && stats->is_object() && stats->contains("median") ? stats->at("median").get<double>() : -1;
}

// A 5.5 Hz vibrato of ±50 cents reads alike in the live tool (rate, half the swing) and in the
// report of a take of it (rate, the swing peak to peak).
TEST_F(VoiceOnJack, aVibratoReadsAlikeLiveAndInTheTakesReport) {
    constexpr std::uint32_t rate = 48000;
    ASSERT_NO_FATAL_FAILURE(playClip(*rig, sungVowel(6.0, rate, 50), rate));
    VoicePage page;
    page.setRig(rig.get());
    page.setActive(true);
    LiveTool live;
    live.setFeed(page.feed());
    ASSERT_TRUE(rig->recordVoice(true).has_value());
    // Four seconds of the held note on the engine's audio clock, however late a loaded machine
    // lets the readings come: enough windows of 1.5 s for the live reading to settle.
    const std::optional<double> started = rig->meters().clock;
    ASSERT_TRUE(started) << "the engine tells no audio clock";
    ASSERT_TRUE(waitUntil([&] {
        const std::optional<double> now = rig->meters().clock;
        return now && *now > *started + 4.0 && live.voice().vibrato();
    })) << "no vibrato read";
    const LiveVibrato heard = *live.voice().vibrato();
    const std::size_t before = rig->sungTakes().size();
    rig->recordVoice(false);
    ASSERT_TRUE(waitUntil([&] { return rig->sungTakes().size() > before && rig->sungTakes().back()->report; }));
    const Json& vibrato = rig->sungTakes().back()->report->section("vibrato");
    const double reportRate = medianOf(vibrato, "rate");
    const double reportExtent = medianOf(vibrato, "extent");
    // Both read the voice's swing, not the narrower one of the tracker's pitches, each the mean
    // over 43 ms of sound at 48 kHz.
    EXPECT_NEAR(heard.rate, 5.5, 0.3);
    EXPECT_NEAR(heard.extent, 50, 5);
    EXPECT_NEAR(reportRate, 5.5, 0.3);
    EXPECT_NEAR(reportExtent, 100, 10);
    EXPECT_NEAR(heard.rate, reportRate, 0.3);
    EXPECT_NEAR(2 * heard.extent, reportExtent, 0.1 * reportExtent);
    std::printf("vibrato of 5.5 Hz, ±50 cents: live %.2f Hz ±%.1f cents, report %.2f Hz, %.1f cents peak to peak\n",
                heard.rate, heard.extent, reportRate, reportExtent);
    page.setActive(false);
}

// Takes recorded while following a melody with A3 held throughout (wrong notes, in tune): five
// notes from E3, below the voice, and the major scale from A3. Each report's melody is the one the
// Pitch tab draws, in its octave, and nothing is flat or sharp throughout.
TEST_F(VoiceOnJack, aFollowTakesMelodyIsThePitchTabsInItsOctave) {
    constexpr std::uint32_t rate = 48000;
    ASSERT_NO_FATAL_FAILURE(playClip(*rig, sungVowel(6.0, rate, 0), rate));
    VoicePage page;
    page.setRig(rig.get());
    page.setActive(true);
    const struct {
        Figure figure;
        int root;
    } melodies[] = {{Figure::fiveNotes, 52}, {Figure::majorScale, 57}};
    for (const auto& melody : melodies) {
        SCOPED_TRACE(::testing::Message() << "figure " << static_cast<int>(melody.figure) << " from " << melody.root);
        page.setFigureIndex(static_cast<int>(melody.figure));
        page.setTargetNote(melody.root);
        const std::optional<TimedMelody> tune = page.tune();
        ASSERT_TRUE(tune);
        ASSERT_EQ(tune->front().midi, melody.root);
        const std::size_t before = rig->sungTakes().size();
        page.followPressed();
        ASSERT_TRUE(waitUntil([&] { return page.recording(); }));
        // The melody ends some seconds after its count-in; the page then stops following and the take.
        const auto ended = [&] { return !page.following() && rig->sungTakes().size() > before; };
        for (int i = 0; i < 3 && !ended(); ++i) waitUntil(ended);
        ASSERT_TRUE(ended());
        ASSERT_TRUE(waitUntil([&] { return rig->sungTakes().back()->report != nullptr; }));
        const TakeReport& report = *rig->sungTakes().back()->report;
        ASSERT_EQ(report.targetNotes().size(), tune->size());
        for (std::size_t i = 0; i < tune->size(); ++i) EXPECT_EQ(report.targetNotes()[i].midi, (*tune)[i].midi) << i;
        const Json& intonation = report.section("intonation");
        ASSERT_TRUE(intonation.contains("tuning") && intonation.at("tuning").is_number());
        EXPECT_NEAR(intonation.at("tuning").get<double>(), 0, 5);
        EXPECT_EQ(page.followTakeNumber(), rig->sungTakes().back()->take);
    }
    page.setActive(false);
}

TEST_F(VoiceOnJack, aDrillsPromptIsPlayedByTheEnginesGuitar) {
    if (!rig->capabilities()->guitar) GTEST_SKIP() << "this engine has no guitar";
    VoicePage page;
    page.setRig(rig.get());
    page.setActive(true);
    DrillTool drill;
    drill.setRig(rig.get());
    drill.setFeed(page.feed());
    drill.setActive(true);
    const std::int64_t before = rig->meters().guitar ? rig->meters().guitar->tick : -1;
    drill.startPressed();
    ASSERT_TRUE(waitUntil([&] { return rig->meters().guitar && rig->meters().guitar->tick > before + 1; }))
        << drill.error().toStdString();
    EXPECT_TRUE(drill.error().isEmpty());
    page.setActive(false);
}

}  // namespace
}  // namespace ondrel::app

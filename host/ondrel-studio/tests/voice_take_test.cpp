// The pieces of a voice take: target checks, peaks, beats, gaps, the analysis body and its pool,
// and the WAV header's sizes.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <mutex>
#include <thread>

#include "ondrel-studio/base64.hpp"
#include "ondrel-studio/engine_wav.hpp"
#include "ondrel-studio/voice_take.hpp"
#include "ondrel-studio/voice_take_pool.hpp"
#include "voice_take_support.hpp"

namespace ondrel::engine {
namespace {

// Checks the parts of a voice take one by one without an engine, comparing their results with
// numbers worked out by hand. The analysis body runs against ScriptedAnalyser, whose answers the
// test sets. The pool runs against a gated analyser that holds its jobs until it is released or
// stopped, so the tests know which takes run and which wait. Jobs from job() carry a take number,
// and that number identifies them when they are dropped or reported. The WAV tests read header
// bytes at fixed offsets and pass whole files back through the decoder.
constexpr float take_nan = std::numeric_limits<float>::quiet_NaN();
constexpr float take_inf = std::numeric_limits<float>::infinity();

p::VoiceTarget note_target(float start, float end, float midi) {
    return p::VoiceTarget{{{start, end, midi}}, {}};
}

p::VoiceTarget beat_target(float period, std::optional<std::uint32_t> subdivision = std::nullopt) {
    return p::VoiceTarget{{}, p::BeatGrid{0.0f, period, subdivision}};
}

TEST(VoiceTake, TargetsAreCheckedNoteByNoteThenTheGrid) {
    const std::string accepted = "";
    struct Case {
        p::VoiceTarget target;
        std::string says;
    };
    // The cases sit on both sides of each bound: MIDI 0 and 127 pass while -1 and 127.5 fail, a
    // note must end later than it starts, and a period of exactly 0.1 s is refused. A grid with an
    // infinite start gets the same message as a bad period, which names only the period.
    const Case cases[] = {
        {p::VoiceTarget{}, accepted},
        {note_target(0, 1.5f, 60), accepted},
        {note_target(0, 1, 0), accepted},
        {note_target(0, 1, 127), accepted},
        {note_target(2, 1, 60), "a target note from 2 s to 1 s at MIDI 60 is not a note"},
        {note_target(1, 1, 60), "a target note from 1 s to 1 s at MIDI 60 is not a note"},
        {note_target(-0.5f, 1, 60), "a target note from -0.5 s to 1 s at MIDI 60 is not a note"},
        {note_target(take_nan, 1, 60), "a target note from NaN s to 1 s at MIDI 60 is not a note"},
        {note_target(0, take_inf, 60), "a target note from 0 s to inf s at MIDI 60 is not a note"},
        {note_target(0, 1, 127.5f), "a target note from 0 s to 1 s at MIDI 127.5 is not a note"},
        {note_target(0, 1, -1), "a target note from 0 s to 1 s at MIDI -1 is not a note"},
        {beat_target(0.1f), "a beat every 0.1 s is not a beat (more than 0.1 s)"},
        {beat_target(0.1001f), accepted},
        {beat_target(take_nan), "a beat every NaN s is not a beat (more than 0.1 s)"},
        {p::VoiceTarget{{}, p::BeatGrid{take_inf, 0.5f, {}}},
         "a beat every 0.5 s is not a beat (more than 0.1 s)"},
        {beat_target(0.5f, 0), "a beat divides into 1 to 4 parts"},
        {beat_target(0.5f, 1), accepted},
        {beat_target(0.5f, 4), accepted},
        {beat_target(0.5f, 5), "a beat divides into 1 to 4 parts"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(check_voice_target(c.target).value_or(""), c.says);
    }
    // The first failing note is the one named, and notes come before the grid.
    p::VoiceTarget two{{{0, 1, 60}, {3, 2, 61}, {5, 4, 62}}, p::BeatGrid{0, 0.05f, {}}};
    EXPECT_EQ(check_voice_target(two).value_or(""), "a target note from 3 s to 2 s at MIDI 61 is not a note");
}

TEST(VoiceTake, PeaksAreTheLargestMagnitudePerHopRoundedToThreeDecimals) {
    const std::vector<float> x = {0.1f,     -0.7f, 0.2f,     take_nan, take_nan,
                                  take_nan, 3.0f,  0.00049f, -0.0005f, 0.12345f};
    // Ten samples in hops of 3 give four peaks. The second hop is all NaN and counts as 0, the
    // third holds 3.0 and is capped at 1, and the last has the single sample 0.12345.
    EXPECT_EQ(take_peaks(x, 3), (std::vector<float>{0.7f, 0.0f, 1.0f, 0.123f}));
    EXPECT_EQ(take_peaks(std::vector<float>{-0.0005f}, 1), std::vector<float>{0.001f});
    // A hop of 0 acts as a hop of 1, giving one peak for each sample.
    EXPECT_EQ(take_peaks(std::vector<float>{-take_inf, 0.2f}, 0), (std::vector<float>{1.0f, 0.2f}));
    EXPECT_TRUE(take_peaks({}, 480).empty());
}

TEST(VoiceTake, BeatsRunFromTheFirstToOnePeriodPastTheEnd) {
    // The last beat allowed is at the take's end plus one period, here 3.0, so 2.5 is in and 3.5
    // is out. The next case shows that the bound itself is included: 1.0 + 0.5 gives a beat at
    // 1.5.
    EXPECT_EQ(beat_times(0.5, 1.0, 2.0), (std::vector<double>{0.5, 1.5, 2.5}));
    EXPECT_EQ(beat_times(0.0, 0.5, 1.0), (std::vector<double>{0.0, 0.5, 1.0, 1.5}));
    EXPECT_TRUE(beat_times(3.5, 1.0, 2.0).empty());
    EXPECT_EQ(beat_times(-0.25, 0.5, 0.5), (std::vector<double>{-0.25, 0.25, 0.75}));
    // A grid placed far before the take keeps its phase and gives a bounded list.
    const auto far = beat_times(-1e12 - 0.25, 0.5, 1.0);
    ASSERT_FALSE(far.empty());
    // Walking from the grid's own start would list about two million million beats; only those
    // near the take may come back, here -0.25, 0.25, 0.75 and 1.25.
    EXPECT_LT(far.size(), 6u);
    // Doubles near 1e12 are about 0.00012 apart, so the phase is checked to a thousandth and not
    // exactly.
    EXPECT_NEAR(far.front(), -0.25, 1e-3);
    EXPECT_NEAR(far.back(), 1.25, 1e-3);
}

TEST(VoiceTake, GapsAreWholeMillisecondsInsideTheTake) {
    // Each gap is a start frame and a length in frames. Times are cut, not rounded: 1328 / 48000
    // is 0.02767 s and gives 0.027, and frame 47999 gives 0.999. The gap at frame 48000 starts at
    // the take's end and is left out.
    const Gaps gaps = {{4800, 1328}, {47999, 1}, {48000, 10}};
    const auto s = gap_seconds(gaps, 48000, 1.0);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0], (std::pair<float, float>{0.1f, 0.027f}));
    EXPECT_EQ(s[1], (std::pair<float, float>{0.999f, 0.0f}));
}

TEST(VoiceTake, TheLimitIsThreeHundredTimesTheWholeRate) {
    EXPECT_EQ(take_limit(48000), 14'400'000u);
    // The fraction goes before the multiplication: 44100 * 300 is 13,230,000, where 44100.9 * 300
    // would be 13,230,270.
    EXPECT_EQ(take_limit(44100.9), 13'230'000u);
    EXPECT_EQ(take_limit(0.5), 0u);
    // A product too large for 64 bits becomes the largest value, as converting it directly would
    // be undefined.
    EXPECT_EQ(take_limit(1e300), std::numeric_limits<std::uint64_t>::max());
}

TEST(VoiceTake, TheAnalysisTargetIsWidenedAndGetsItsBeats) {
    EXPECT_FALSE(take_target(std::nullopt, 2).notes);
    // These values are exact in binary, so the widened doubles can be compared for equality. With
    // a period of 0.75 s and a take of 1.0 s, beats run up to 1.75 s, which makes 1.5 the last.
    p::VoiceTarget t{{{0.5f, 1.0f, 60.5f}}, p::BeatGrid{0.0f, 0.75f, {}}};
    const TakeTarget wide = take_target(t, 1.0);
    ASSERT_TRUE(wide.notes);
    EXPECT_EQ(*wide.notes, (std::vector<std::array<double, 3>>{{0.5, 1.0, 60.5}}));
    EXPECT_EQ(wide.beats, (std::vector<double>{0.0, 0.75, 1.5}));
    // A grid that names no subdivision gets 2.
    EXPECT_EQ(wide.subdivision, 2u);
    t.beat->subdivision = 3;
    EXPECT_EQ(take_target(t, 1.0).subdivision, 3u);
    EXPECT_FALSE(take_target(p::VoiceTarget{{{0, 1, 60}}, {}}, 1.0).beats);
}

// Says what it was given; its answers are set by the test.
class ScriptedAnalyser : public TakeAnalyser {
  public:
    std::optional<wire::Value> standings;
    bool writes_report = true;

    // Puts the rate and sample count it received into the report, so a test can see what
    // take_analysis passed on.
    Analysis analyse(std::span<const float> samples, std::uint32_t rate, const TakeTarget&,
                     std::stop_token) const override {
        Analysis a;
        if (writes_report) {
            a.report = wire::Value(wire::Object{{"rate", wire::Value(std::uint64_t(rate))},
                                                {"samples", wire::Value(std::uint64_t(samples.size()))}});
        }
        a.standings = standings;
        return a;
    }
};

// Only the profile varies: a boolean reads back, while text such as "yes" makes the standings
// unreadable.
wire::Value standing_value(wire::Value profile) {
    wire::Object placement{
        {"measure", "vibrato"}, {"value", 5.5}, {"percentile", 40}, {"verdict", "low"}, {"weight", 1}};
    return wire::Value(
        wire::Array{wire::Value(wire::Object{{"style", "opera"},
                                             {"profile", std::move(profile)},
                                             {"placements", wire::Array{wire::Value(placement)}}})});
}

TEST(VoiceTake, TheAnalysisSendsTheReportWithStandingsItCanRead) {
    auto samples = std::make_shared<const std::vector<float>>(1000, 0.25f);
    // The buffer holds 1000 samples but the take covers 800, and the analyser must be given just
    // those. The rate 8000.9 reaches it as 8000.
    const TakeAnalysisInput input{samples, 800, 0.1, 8000.9, 7, {}};
    ScriptedAnalyser a;
    a.standings = standing_value(true);
    auto r = take_analysis(input, a, {});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->take, 7u);
    EXPECT_EQ(r->report, wire::Value(wire::Object{{"rate", wire::Value(std::uint64_t(8000))},
                                                  {"samples", wire::Value(std::uint64_t(800))}}));
    ASSERT_EQ(r->styles.size(), 1u);
    EXPECT_EQ(r->styles[0].style, "opera");
    EXPECT_TRUE(r->styles[0].profile);
    ASSERT_EQ(r->styles[0].placements.size(), 1u);
    EXPECT_EQ(r->styles[0].placements[0].percentile, 40.0);
    EXPECT_EQ(r->styles[0].placements[0].verdict, "low");

    // Standings that do not read back leave the report without styles; a report that cannot be
    // written sends nothing.
    for (wire::Value broken : {standing_value("yes"), wire::Value(wire::Object{}), wire::Value(3)}) {
        a.standings = broken;
        auto without = take_analysis(input, a, {});
        ASSERT_TRUE(without);
        EXPECT_TRUE(without->styles.empty());
    }
    a.writes_report = false;
    EXPECT_FALSE(take_analysis(input, a, {}));
}

TakeAnalysisInput job(std::uint32_t take) {
    return TakeAnalysisInput{
        std::make_shared<const std::vector<float>>(10, 0.0f), 10, 0.001, 10000, take, {}};
}

// Workers finish in their own time, so this polls. After ten seconds it returns what has arrived,
// and the caller's comparison fails instead of the test hanging. One collect may bring several
// results, so the list can exceed count.
std::vector<std::uint32_t> pool_reports_until(TakeAnalysisPool& pool, std::size_t count) {
    std::vector<std::uint32_t> takes;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (takes.size() < count && std::chrono::steady_clock::now() < until) {
        for (const TakeResult& r : pool.collect()) takes.push_back(r.take);
        std::this_thread::yield();
    }
    return takes;
}

TEST(VoiceTakePool, ABurstOfTakesWaitsInABoundedQueueAndTheOldestWaitingGoes) {
    auto analyser = std::make_shared<test::GatedAnalyser>(1);
    TakeAnalysisPool pool(analyser, 1, 2);
    EXPECT_EQ(pool.submit(job(1)), std::nullopt);
    // Without this wait take 1 might still be queued, and take 3 would then push it out.
    analyser->started.wait();  // take 1 runs; the queue is empty
    EXPECT_EQ(pool.submit(job(2)), std::nullopt);
    EXPECT_EQ(pool.submit(job(3)), std::nullopt);
    // submit returns the take it dropped to make room. The queue goes from 2, 3 to 3, 4 and then
    // to 4, 5.
    EXPECT_EQ(pool.submit(job(4)), 2u);
    EXPECT_EQ(pool.submit(job(5)), 3u);
    EXPECT_TRUE(pool.collect().empty());
    analyser->release();
    // One worker handles the takes in turn, so the order of the reports is fixed.
    EXPECT_EQ(pool_reports_until(pool, 3), (std::vector<std::uint32_t>{1, 4, 5}));
    // The worker writes calls and threads under this mutex, so the test reads them under it too.
    std::lock_guard lock(analyser->m);
    EXPECT_EQ(analyser->calls, 3);
    EXPECT_EQ(analyser->threads.size(), 1u);
}

TEST(VoiceTakePool, ItsEndStopsTheRunningAnalysesAndDropsTheWaitingOnes) {
    auto analyser = std::make_shared<test::GatedAnalyser>(2);
    {
        TakeAnalysisPool pool(analyser, 2, 8);
        EXPECT_EQ(pool.workers(), 2u);
        // Two takes run and four wait. The queue has room for eight, so submit drops none of them.
        for (std::uint32_t take = 1; take <= 6; ++take) (void)pool.submit(job(take));
        // Both workers must be inside an analysis before the pool ends, or a take could be dropped
        // unstarted and the count of calls would fall short of 2.
        analyser->started.wait();
    }  // joins: the gate never opens
    std::lock_guard lock(analyser->m);
    EXPECT_EQ(analyser->calls, 2);
    EXPECT_TRUE(analyser->stopped);
    EXPECT_EQ(analyser->threads.size(), 2u);
}

TEST(VoiceTakeWav, HeaderSizesSaturateInsteadOfWrapping) {
    const auto u32 = [](const std::array<std::uint8_t, wav_header_size>& h, std::size_t at) {
        return std::uint32_t(h[at]) | std::uint32_t(h[at + 1]) << 8 | std::uint32_t(h[at + 2]) << 16 |
               std::uint32_t(h[at + 3]) << 24;
    };
    const auto small = wav_header(100, 2, 48000);
    // 100 stereo frames of 3-byte samples are 600 bytes. The RIFF size leaves out its own first 8
    // bytes, so the 68-byte header adds 60.
    EXPECT_EQ(u32(small, 4), 60u + 600u);
    EXPECT_EQ(u32(small, 28), 288000u);
    EXPECT_EQ(u32(small, 40), 3u);
    EXPECT_EQ(u32(small, 64), 600u);
    // 2^31 stereo frames are 12 GiB of samples, and a rate of 4294967295 Hz is 25 GiB a second.
    for (std::uint64_t frames : {std::uint64_t{1} << 31, std::numeric_limits<std::uint64_t>::max()}) {
        // The largest frame count times 6 bytes overflows even 64 bits, so the limit has to apply
        // before the product can wrap.
        const auto huge = wav_header(frames, 2, 4294967295u);
        EXPECT_EQ(u32(huge, 4), 0xFFFFFFFFu);
        EXPECT_EQ(u32(huge, 28), 0xFFFFFFFFu);
        EXPECT_EQ(u32(huge, 64), 0xFFFFFFFFu);
    }
    // At the edge: 1431655746 mono frames are 4294967238 bytes of samples, a file 60 bytes too long
    // for the RIFF size.
    const auto edge = wav_header(1'431'655'746, 1, 8000);
    EXPECT_EQ(u32(edge, 64), 4'294'967'238u);
    // 4294967238 + 60 is 4294967298, 3 more than the field holds. It would wrap to 2, so this size
    // saturates although the data size still fits.
    EXPECT_EQ(u32(edge, 4), 0xFFFFFFFFu);
    // A file whose header claims such sizes but holds no samples is refused, not read past its end.
    const auto claimed = wav_header(std::uint64_t{1} << 31, 1, 48000);
    auto read = decode_wav(base64_encode(claimed));
    ASSERT_FALSE(read);
    EXPECT_NE(read.error().find("samples are missing"), std::string::npos) << read.error();
}

TEST(VoiceTakeWav, AVoiceTakeIsOneChannelEvenWithNaNs) {
    const std::vector<float> x = {0.5f, take_nan, -1.0f};
    const auto bytes = mono_wav_bytes(x, 8000);
    ASSERT_EQ(bytes.size(), wav_header_size + 9);
    EXPECT_EQ(bytes[22], 1);
    EXPECT_EQ(bytes[40], 1);  // channel mask
    auto sound = decode_wav(base64_encode(bytes));
    ASSERT_TRUE(sound) << sound.error();
    // Writing scales by 8388607 and reading divides by 8388608, so -1.0 comes back slightly
    // smaller. 0.5 scales to 4194303.5, rounds to 4194304 and returns exactly.
    EXPECT_EQ(sound->samples, (std::vector<float>{0.5f, 0.0f, -8388607.0f / 8388608.0f}));
    EXPECT_EQ(wav_bytes(x, x, 8000)[22], 2);  // where the two sides are compared, a NaN makes them differ
}

}  // namespace
}  // namespace ondrel::engine

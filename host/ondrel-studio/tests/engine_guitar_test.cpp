// The guitar and backing commands: their checks, the messages they queue and what those play.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "ondrel-studio/base64.hpp"
#include "ondrel-studio/engine.hpp"
#include "ondrel-studio/engine_wav.hpp"
#include "render_support.hpp"

namespace ondrel::engine {
namespace {

using C = p::Command;

// Carries the command out and gives "reason: detail" or "done". The last reply holds the verdict,
// whatever answers come before it.
std::string guitar_outcome(Engine& e, p::Command c) {
    const Handled h = e.handle(p::Request{1, std::move(c)});
    const auto* r = std::get_if<p::Refused>(&h.replies.back());
    return r ? std::string(p::name_of(r->reason)) + ": " + r->detail : "done";
}

// Empties the shared queue in order. Messages still waiting in the engine's outbox are not
// included, which is why the tests call pump() first.
std::vector<AudioMessage> guitar_delivered(AudioShared& shared) {
    std::vector<AudioMessage> out;
    while (auto m = shared.messages.try_pop()) out.push_back(std::move(*m));
    return out;
}

// Makes a note that passes the checks unless the arguments break them. Its length of 480 ticks is
// one quarter note, and the default pitch 57 is A3.
p::GuitarNote engine_guitar_note(std::uint32_t start, std::uint8_t string, std::uint8_t pitch = 57) {
    p::GuitarNote n;
    n.start = start;
    n.duration = 480;
    n.pitch = pitch;
    n.velocity = 100;
    n.string = string;
    return n;
}

// Fills in the tempo and the notes and leaves the other fields at their defaults, which the checks
// accept.
C::PlayGuitar engine_performance(std::vector<p::GuitarNote> notes, std::uint16_t bpm = 120) {
    C::PlayGuitar c;
    c.bpm = bpm;
    c.notes = std::move(notes);
    return c;
}

// One text for the whole table below: the engine does not say which check failed, so the label of
// a case is what tells them apart.
constexpr const char* invalid = "unsupported: invalid guitar performance";

TEST(EngineGuitar, EveryCheckOfAPerformanceRefusesWithOneSentence) {
    using Edit = void (*)(C::PlayGuitar&);
    struct Case {
        const char* what;
        // Changes a valid performance of one note, so that a refusal can be put down to this edit.
        // A plain function pointer will do, as the lambdas capture nothing.
        Edit edit;
        bool accepted;
    };
    // Limits are mostly tested on the side where they break, and in several cases also on the last
    // value that is still accepted, such as pitch 88 against 89.
    const Case cases[] = {
        {"one note", [](C::PlayGuitar&) {}, true},
        {"bpm 19", [](C::PlayGuitar& c) { c.bpm = 19; }, false},
        {"bpm 20", [](C::PlayGuitar& c) { c.bpm = 20; }, true},
        {"bpm 401", [](C::PlayGuitar& c) { c.bpm = 401; }, false},
        {"no notes", [](C::PlayGuitar& c) { c.notes.clear(); }, false},
        {"4096 notes",
         [](C::PlayGuitar& c) {
             c.notes.clear();
             // The starts are 10 ticks apart and the notes 480 long, so they overlap on one
             // string. That is accepted; two notes of a string are refused when they start at the
             // same tick.
             for (std::uint32_t i = 0; i < 4096; ++i) c.notes.push_back(engine_guitar_note(i * 10, 0));
         },
         true},
        {"4097 notes",
         [](C::PlayGuitar& c) {
             c.notes.clear();
             // One note more than the case above and otherwise the same, so the count alone
             // decides.
             for (std::uint32_t i = 0; i < 4097; ++i) c.notes.push_back(engine_guitar_note(i * 10, 0));
         },
         false},
        {"from 2000000", [](C::PlayGuitar& c) { c.from = 2'000'000; }, true},
        {"from 2000001", [](C::PlayGuitar& c) { c.from = 2'000'001; }, false},
        {"start 2000001", [](C::PlayGuitar& c) { c.notes[0].start = 2'000'001; }, false},
        {"duration 0", [](C::PlayGuitar& c) { c.notes[0].duration = 0; }, false},
        {"duration 2000001", [](C::PlayGuitar& c) { c.notes[0].duration = 2'000'001; }, false},
        {"pitch 35", [](C::PlayGuitar& c) { c.notes[0].pitch = 35; }, false},
        {"pitch 88", [](C::PlayGuitar& c) { c.notes[0].pitch = 88; }, true},
        {"pitch 89", [](C::PlayGuitar& c) { c.notes[0].pitch = 89; }, false},
        {"velocity 0", [](C::PlayGuitar& c) { c.notes[0].velocity = 0; }, false},
        {"velocity 128", [](C::PlayGuitar& c) { c.notes[0].velocity = 128; }, false},
        {"string 5", [](C::PlayGuitar& c) { c.notes[0].string = 5; }, true},
        {"string 6", [](C::PlayGuitar& c) { c.notes[0].string = 6; }, false},
        {"vibrato 101", [](C::PlayGuitar& c) { c.notes[0].vibrato = 101; }, false},
        {"bend from -1200", [](C::PlayGuitar& c) { c.notes[0].bend_from = -1200; }, true},
        {"bend from -1201", [](C::PlayGuitar& c) { c.notes[0].bend_from = -1201; }, false},
        {"bend to 1201", [](C::PlayGuitar& c) { c.notes[0].bend_to = 1201; }, false},
        {"bend ticks 2000001", [](C::PlayGuitar& c) { c.notes[0].bend_ticks = 2'000'001; }, false},
        {"strings 2 and 3 together",
         [](C::PlayGuitar& c) {
             // Notes may share a start as long as their strings differ, which is how a chord is
             // written.
             c.notes = {engine_guitar_note(0, 1), engine_guitar_note(480, 2), engine_guitar_note(480, 3)};
         },
         true},
        {"string 2 twice at once",
         [](C::PlayGuitar& c) {
             // The two notes on string 2 have another one between them, so comparing neighbours
             // would not find the clash: the check has to cover the whole chord.
             c.notes = {engine_guitar_note(480, 2), engine_guitar_note(480, 3), engine_guitar_note(480, 2)};
         },
         false},
        {"out of order",
         [](C::PlayGuitar& c) {
             // The starts may repeat but must not fall, and here the second note goes back from
             // 480 to 0.
             c.notes = {engine_guitar_note(480, 0), engine_guitar_note(0, 1)};
         },
         false},
        {"tempo change at tick 0",
         [](C::PlayGuitar& c) {
             // The tempo at tick 0 is already given by bpm, so a change may come at tick 1 at the
             // earliest.
             c.tempos = {{0, 100}};
         },
         false},
        {"tempo changes rising",
         [](C::PlayGuitar& c) {
             // Both ends of the range are used here: the first and the last tick allowed, and the
             // highest tempo.
             c.tempos = {{1, 100}, {2'000'000, 400}};
         },
         true},
        {"tempo changes repeated",
         [](C::PlayGuitar& c) {
             // Changes have to rise strictly, since two at one tick would leave the tempo there
             // undecided.
             c.tempos = {{960, 100}, {960, 90}};
         },
         false},
        {"tempo change bpm 401",
         [](C::PlayGuitar& c) {
             c.tempos = {{960, 401}};
         },
         false},
        {"257 tempo changes",
         [](C::PlayGuitar& c) {
             // The ticks count up from 1, valid in themselves, so that the number of changes is
             // the one thing wrong.
             for (std::uint32_t i = 1; i <= 257; ++i) c.tempos.push_back({i, 100});
         },
         false},
        {"signature at 960",
         [](C::PlayGuitar& c) {
             // A first signature after tick 0 is accepted; what applies before it is checked in
             // the next test.
             c.signatures = {{960, 3, 4}};
         },
         true},
        {"signature 0 beats",
         [](C::PlayGuitar& c) {
             c.signatures = {{0, 0, 4}};
         },
         false},
        {"signature 17 beats",
         [](C::PlayGuitar& c) {
             c.signatures = {{0, 17, 4}};
         },
         false},
        {"signature unit 3",
         [](C::PlayGuitar& c) {
             c.signatures = {{0, 4, 3}};
         },
         false},
        {"signatures repeated",
         [](C::PlayGuitar& c) {
             c.signatures = {{0, 4, 4}, {0, 3, 4}};
         },
         false},
        {"signature past the bounds",
         [](C::PlayGuitar& c) {
             c.signatures = {{2'000'001, 4, 4}};
         },
         false},
        {"257 signatures",
         [](C::PlayGuitar& c) {
             // These start at tick 0, which a signature may do and a tempo change may not. Again
             // the count of 257 is the one fault.
             for (std::uint32_t i = 0; i < 257; ++i) c.signatures.push_back({i, 4, 4});
         },
         false},
    };
    for (const Case& k : cases) {
        // A fresh engine for each case, so that a performance accepted earlier cannot influence
        // the next verdict.
        Engine e(48000);
        C::PlayGuitar c = engine_performance({engine_guitar_note(0, 0)});
        k.edit(c);
        EXPECT_EQ(guitar_outcome(e, p::Command{c}), k.accepted ? "done" : invalid) << k.what;
    }
}

TEST(EngineGuitar, APerformanceReachesTheAudioThreadWithItsEndAndInput) {
    Engine e(48000);
    AudioState stream = e.take_audio_state();
    (void)guitar_delivered(*stream.shared);
    C::PlayGuitar c = engine_performance(
        {engine_guitar_note(0, 0), engine_guitar_note(480, 1), engine_guitar_note(480, 2)});
    // Makes the third note end last, at 480 + 1000 = 1480, while the second, which starts with it,
    // ends at 960. The end tick must be the latest end of a note.
    c.notes[2].duration = 1000;
    c.from = 240;
    c.through_rig = true;
    c.input = p::GuitarInput::muted;
    c.signatures = {{960, 3, 4}};
    // Accepted although it begins at tick 240, in the middle of the first note: from does not have
    // to fall on a start.
    ASSERT_EQ(guitar_outcome(e, p::Command{c}), "done");
    e.pump();
    auto messages = guitar_delivered(*stream.shared);
    ASSERT_EQ(messages.size(), 1u);
    const auto& start = std::get<GuitarStart>(messages[0]);
    EXPECT_EQ(start.from_tick, 240u);
    EXPECT_EQ(start.end_tick, 1480u);
    EXPECT_TRUE(start.through_rig);
    EXPECT_TRUE(start.input_muted);
    ASSERT_EQ(start.performance->notes.size(), 3u);
    ASSERT_EQ(start.performance->signatures.size(), 2u);  // 4/4 until tick 960, then 3/4
    EXPECT_EQ(start.performance->signatures[0].tick, 0u);
    EXPECT_EQ(start.performance->signatures[0].beats, 4);
    EXPECT_EQ(start.performance->signatures[1].beats, 3);

    // A refused performance leaves the one playing as it was.
    EXPECT_EQ(guitar_outcome(e, p::Command{engine_performance({})}), invalid);
    // The seek can be accepted because the earlier performance is still held. The single message
    // after it shows that the refused one sent nothing to the audio thread.
    EXPECT_EQ(guitar_outcome(e, p::Command{C::SeekGuitar{100}}), "done");
    e.pump();
    messages = guitar_delivered(*stream.shared);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(std::get<GuitarSeek>(messages[0]).tick, 100u);
}

TEST(EngineGuitar, SeekAndLoopNeedAPerformanceAndBounds) {
    // One sentence covers both causes, a missing performance and a tick past 2000000, so the cases
    // below have to differ in one of them at a time.
    constexpr const char* no_seek = "unsupported: no guitar performance to seek in, or past its bounds";
    constexpr const char* no_loop =
        "unsupported: no guitar performance to loop, or a loop shorter than a sixteenth note";
    Engine e(48000);
    AudioState stream = e.take_audio_state();
    // Builds a loop with a span, while a LoopGuitar without one asks for the loop to be cleared.
    const auto loop = [](std::uint32_t from, std::uint32_t to) {
        return p::Command{C::LoopGuitar{p::GuitarLoop{from, to}}};
    };
    EXPECT_EQ(guitar_outcome(e, p::Command{C::SeekGuitar{0}}), no_seek);
    EXPECT_EQ(guitar_outcome(e, p::Command{C::LoopGuitar{}}), no_loop);
    // This span is long enough and gets the same refusal, so it is the missing performance that
    // counts here.
    EXPECT_EQ(guitar_outcome(e, loop(0, 480)), no_loop);

    ASSERT_EQ(guitar_outcome(e, p::Command{engine_performance({engine_guitar_note(0, 0)})}), "done");
    struct Case {
        p::Command command;
        const char* expected;
    };
    // The cases run in order on the same performance. A quarter note is 480 ticks, so a sixteenth
    // is 120: a loop from 0 to 119 is refused and one to 120 is taken. The same length still fits
    // right at the upper bound, as 1999880 + 120 = 2000000.
    const Case cases[] = {
        {p::Command{C::SeekGuitar{2'000'000}}, "done"},
        {p::Command{C::SeekGuitar{2'000'001}}, no_seek},
        {p::Command{C::SeekGuitar{5000}}, "done"},  // past the end of the notes is still in bounds
        {loop(0, 119), no_loop},
        {loop(0, 120), "done"},
        {loop(480, 240), no_loop},
        {loop(0, 2'000'001), no_loop},
        {loop(1'999'880, 2'000'000), "done"},
        {loop(4'294'967'295u, 4'294'967'295u), no_loop},  // from + 120 does not wrap around
        {p::Command{C::LoopGuitar{}}, "done"},
    };
    for (const Case& k : cases) EXPECT_EQ(guitar_outcome(e, k.command), k.expected);
    e.pump();
    std::vector<std::optional<std::pair<std::uint32_t, std::uint32_t>>> spans;
    for (auto& m : guitar_delivered(*stream.shared)) {
        // The accepted seeks are in the queue too and are passed over here.
        if (auto* s = std::get_if<GuitarLoopSpan>(&m)) spans.push_back(s->span);
    }
    // Three of the loop commands were accepted, so three spans arrive: the refused ones must not
    // have reached the audio thread.
    ASSERT_EQ(spans.size(), 3u);
    EXPECT_EQ(spans[0], std::pair(0u, 120u));
    EXPECT_EQ(spans[1], std::pair(1'999'880u, 2'000'000u));
    EXPECT_FALSE(spans[2]);  // an absent loop clears it

    EXPECT_EQ(guitar_outcome(e, p::Command{C::StopGuitar{}}), "done");
    // Stopping gives up the performance, so seeking and looping are refused again as they were at
    // the start.
    EXPECT_EQ(guitar_outcome(e, p::Command{C::SeekGuitar{0}}), no_seek);
    EXPECT_EQ(guitar_outcome(e, loop(0, 480)), no_loop);
}

TEST(EngineGuitar, APlayedPerformanceSoundsAtItsPitch) {
    Engine e(48000);
    AudioState stream = e.take_audio_state();
    // A3 for a whole second at 60 bpm, then E4 on another string.
    C::PlayGuitar c = engine_performance({engine_guitar_note(0, 1, 57), engine_guitar_note(480, 3, 64)}, 60);
    ASSERT_EQ(guitar_outcome(e, p::Command{c}), "done");
    e.pump();
    // The messages are handed to a renderer of the test's own, which plays them in place of the
    // engine's stream.
    test::OfflineRender render;
    for (auto& m : guitar_delivered(*stream.shared)) render.send(std::move(m));
    std::vector<float> out;
    // 96 buffers of 1000 frames are 96000 samples, two seconds at 48000.
    for (int i = 0; i < 96; ++i) {  // two seconds in buffers of 1000 frames
        const test::Stereo s = render.run_constant(0.0f, 1000);
        out.insert(out.end(), s.left.begin(), s.left.end());
    }
    // Measures half a second, 24000 samples, and looks for the tone within 10 % of the expected
    // pitch.
    const auto tone = [&](std::size_t from, double hz) {
        return test::measure_tone(std::span<const float>(out).subspan(from, 24000), 48000, hz * 0.9,
                                  hz * 1.1);
    };
    // E4 lies seven semitones above A3: 220 * 2^(7/12) is about 329.6 Hz.
    const double a3 = 220, e4 = 220 * std::exp2(7 / 12.0);
    // The window runs from 0.3 to 0.8 s, past the attack and before the second note begins.
    EXPECT_NEAR(test::cents(tone(14400, a3).hz, a3), 0, 5);
    // At 60 bpm a quarter note lasts one second, so the note at tick 480 starts at sample 48000
    // and is measured 0.3 s into its sound.
    EXPECT_NEAR(test::cents(tone(48000 + 14400, e4).hz, e4), 0, 5);
    // Makes sure that there was a sound to measure, as a pitch read from near silence would mean
    // nothing.
    EXPECT_GT(tone(14400, a3).amplitude, 1e-3);
}

// Makes the same sine in both channels at half of full scale. The rate is a parameter so that a
// test can also make a file at an unusual one, such as 4000.
std::string sine_wav(double hz, double seconds, std::uint32_t rate = 48000) {
    std::vector<float> s(static_cast<std::size_t>(seconds * rate));
    for (std::size_t i = 0; i < s.size(); ++i) {
        s[i] = 0.5f * static_cast<float>(std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / rate));
    }
    return base64_encode(wav_bytes(s, s, rate));
}

// Stores an asset under the id of its text, expects that to be accepted and returns the id for the
// commands that follow.
std::string guitar_put(Engine& e, p::Format format, const std::string& text, const std::string& name) {
    C::PutAsset c;
    c.asset = p::asset_id(text);
    c.name = name;
    c.format = format;
    c.text = text;
    EXPECT_EQ(guitar_outcome(e, p::Command{c}), "done");
    return c.asset;
}

// Times are in seconds. Leaving out at lets a track that is already playing be adjusted, while
// giving it asks for a start at that place.
C::PlayBacking backing(std::string asset, float from, float to, float speed,
                       std::optional<float> at = std::nullopt) {
    C::PlayBacking c;
    c.asset = std::move(asset);
    c.from = from;
    c.to = to;
    c.speed = speed;
    c.at = at;
    return c;
}

TEST(EngineBacking, TheChecksOfABackingTrack) {
    Engine e(48000);
    const std::string track = guitar_put(e, p::Format::wav, sine_wav(440, 1), "song");
    const std::string capture = guitar_put(e, p::Format::nam, "{}", "capture");
    const std::string low = guitar_put(e, p::Format::wav, sine_wav(440, 0.1, 4000), "low");
    // Two bytes are valid base64 but far too short for a wav file. The put is still accepted,
    // because the sound is not decoded until it is to be played.
    const std::string broken =
        guitar_put(e, p::Format::wav, base64_encode(std::vector<std::uint8_t>{'R', 'I'}), "broken");
    struct Case {
        C::PlayBacking command;
        std::string expected;
    };
    // The track lasts 1 s, so a span from 2 to 3 has nothing in it, and neither has one that is
    // empty or reversed. A span that reaches over both ends, -5 to 9, is cut to the track and
    // plays.
    const Case cases[] = {
        {backing(track, 0, 1, 0.2f),
         "unsupported: a backing track plays at 0.25 to 2 times its speed, not 0.2"},
        {backing(track, 0, 1, 3), "unsupported: a backing track plays at 0.25 to 2 times its speed, not 3"},
        {backing(track, 0, 1, NAN),
         "unsupported: a backing track plays at 0.25 to 2 times its speed, not NaN"},
        {backing(capture, 0, 1, 1), "unsupported: capture is not sound"},
        {backing(low, 0, 1, 1), "unsupported: low: no sound in it"},
        {backing(track, 0.5f, 0.5f, 1), "unsupported: nothing of the backing track between those times"},
        {backing(track, 2, 3, 1), "unsupported: nothing of the backing track between those times"},
        {backing(track, 0, -1, 1), "unsupported: nothing of the backing track between those times"},
        {backing(track, 0, 1, 0.25f), "done"},
        {backing(track, -5, 9, 2), "done"},
    };
    for (const Case& k : cases) EXPECT_EQ(guitar_outcome(e, p::Command{k.command}), k.expected);
    // What follows the name is the decoder's own message, so just the beginning of the text is
    // compared.
    EXPECT_TRUE(guitar_outcome(e, p::Command{backing(broken, 0, 1, 1)}).starts_with("unsupported: broken: "));
    EXPECT_NE(guitar_outcome(e, p::Command{backing("nothing", 0, 1, 1)}), "done");
    EXPECT_EQ(guitar_outcome(e, p::Command{C::StopBacking{}}), "done");
}

TEST(EngineBacking, TheHeldTrackIsAdjustedOrRestarted) {
    Engine e(48000);
    AudioState stream = e.take_audio_state();
    const std::string track = guitar_put(e, p::Format::wav, sine_wav(440, 2), "song");
    const std::string other = guitar_put(e, p::Format::wav, sine_wav(220, 1), "other");
    (void)guitar_delivered(*stream.shared);
    // Pumps first and then drains, so a call returns what was sent since the call before it.
    const auto sent = [&] {
        e.pump();
        return guitar_delivered(*stream.shared);
    };

    // A span that turns out empty keeps the decoded track: the next play starts it, not adjusts it.
    EXPECT_NE(guitar_outcome(e, p::Command{backing(track, 1, 1, 1)}), "done");
    ASSERT_EQ(guitar_outcome(e, p::Command{backing(track, 0.5f, 5, 1)}), "done");
    auto m = sent();
    ASSERT_EQ(m.size(), 1u);
    const auto& first = std::get<BackingStart>(m[0]);
    EXPECT_EQ(first.rate, 48000);
    // Seconds become sample positions at the rate of the track: 0.5 s is 24000, and without an at
    // the play begins there. The end asked for, 5 s, would be 240000.
    EXPECT_EQ(first.from, 24000);
    EXPECT_EQ(first.to, 96000);  // limited to the length
    EXPECT_EQ(first.position, 24000);
    EXPECT_EQ(first.samples->size(), 96000u);

    // The same track is still playing and no place is given, so a change of span and speed goes
    // out as an adjustment, without the samples.
    ASSERT_EQ(guitar_outcome(e, p::Command{backing(track, 0, 1, 0.5f)}), "done");
    m = sent();
    ASSERT_EQ(m.size(), 1u);
    const auto& adjust = std::get<BackingAdjust>(m[0]);
    EXPECT_EQ(adjust.from, 0);
    EXPECT_EQ(adjust.to, 48000);
    EXPECT_EQ(adjust.speed, 0.5);

    // Giving a place forces a new start even though the track is the one being played.
    ASSERT_EQ(guitar_outcome(e, p::Command{backing(track, 0, 1, 1, 7.0f)}), "done");
    m = sent();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(std::get<BackingStart>(m[0]).position, 95999);  // "at" is limited to the last sample

    // Stopped, the held track starts again; another asset replaces it.
    EXPECT_EQ(guitar_outcome(e, p::Command{C::StopBacking{}}), "done");
    ASSERT_EQ(guitar_outcome(e, p::Command{backing(track, 0, 1, 1)}), "done");
    ASSERT_EQ(guitar_outcome(e, p::Command{backing(other, 0, 1, 1)}), "done");
    m = sent();
    // Stop, start, start: the held track cannot be adjusted after a stop, and a different asset
    // needs a start of its own without a stop before it.
    ASSERT_EQ(m.size(), 3u);
    EXPECT_TRUE(std::holds_alternative<BackingStop>(m[0]));
    EXPECT_TRUE(std::holds_alternative<BackingStart>(m[1]));
    // 48000 samples are one second, the length of the other track, which shows that the held one
    // was replaced.
    EXPECT_EQ(std::get<BackingStart>(m[2]).samples->size(), 48000u);
}

TEST(EngineBacking, AtHalfSpeedTheTrackKeepsItsPitchAndItsPositionMovesAtHalfRate) {
    Engine e(48000);
    AudioState stream = e.take_audio_state();
    const std::string track = guitar_put(e, p::Format::wav, sine_wav(440, 4), "song");
    ASSERT_EQ(guitar_outcome(e, p::Command{backing(track, 0, 4, 0.5f)}), "done");
    e.pump();
    std::vector<float> out;
    std::vector<float> positions;
    // Renders buffers of 20 ms, collects their sound and notes one position from the meters at the
    // end.
    const auto play = [&](std::size_t buffers) {
        for (std::size_t i = 0; i < buffers; ++i) {
            std::vector<float> left(960, 0.0f), right(960, 0.0f);
            render(stream, left, right);
            out.insert(out.end(), left.begin(), left.end());
        }
        const p::Meters m = e.meters();
        // This leaves the lambda and not the test, so the number of positions is checked again
        // before they are used.
        ASSERT_TRUE(m.backing_position);
        positions.push_back(*m.backing_position);
    };
    play(50);   // 1 s
    play(100);  // 3 s
    ASSERT_EQ(positions.size(), 2u);
    // One second of output at half speed moves the track on by 0.5 s, and three seconds by 1.5 s.
    EXPECT_NEAR(positions[0], 0.5, 0.01);
    EXPECT_NEAR(positions[1], 1.5, 0.01);
    // Measures two seconds of sound from 0.2 s on. Slowing down by plain resampling would lower
    // the tone to 220 Hz, outside the 300 to 600 Hz searched.
    const test::Tone tone =
        test::measure_tone(std::span<const float>(out).subspan(9600, 96000), 48000, 300, 600);
    EXPECT_NEAR(test::cents(tone.hz, 440), 0, 5);
}

// A run starts its backing track again and counts its count-in from where the meters say it
// stands: until the audio thread has the new start, they tell no position of the last run.
TEST(EngineBacking, ATrackStartedAgainTellsNoPositionOfItsLastRunUntilTheStartRuns) {
    Engine e(48000);
    AudioState stream = e.take_audio_state();
    const std::string track = guitar_put(e, p::Format::wav, sine_wav(440, 4), "song");
    // 75 buffers of 960 frames are 1.5 s, and a single one is 20 ms.
    const auto play = [&](std::size_t buffers) {
        for (std::size_t i = 0; i < buffers; ++i) {
            std::vector<float> left(960, 0.0f), right(960, 0.0f);
            render(stream, left, right);
        }
    };
    ASSERT_EQ(guitar_outcome(e, p::Command{backing(track, 0, 4, 1)}), "done");
    EXPECT_FALSE(e.meters().backing_position);  // sent, not yet run
    play(75);                                   // 1.5 s
    std::optional<float> at = e.meters().backing_position;
    ASSERT_TRUE(at);
    EXPECT_NEAR(*at, 1.5, 0.01);

    // Stopped and started again from the top, and started again at 3 s without a stop.
    ASSERT_EQ(guitar_outcome(e, p::Command{C::StopBacking{}}), "done");
    ASSERT_EQ(guitar_outcome(e, p::Command{backing(track, 0, 4, 1)}), "done");
    EXPECT_FALSE(e.meters().backing_position);  // the audio thread still plays 1.5 s of the last run
    play(1);
    at = e.meters().backing_position;
    ASSERT_TRUE(at);
    // One buffer after the start the track stands at 960 / 48000 = 0.02 s, so the position comes
    // from the new run and not from the 1.5 s of the last.
    EXPECT_NEAR(*at, 0.02, 0.001);
    ASSERT_EQ(guitar_outcome(e, p::Command{backing(track, 0, 4, 1, 3.0f)}), "done");
    EXPECT_FALSE(e.meters().backing_position);
    play(1);
    at = e.meters().backing_position;
    ASSERT_TRUE(at);
    EXPECT_NEAR(*at, 3.02, 0.001);

    // A change of speed keeps the run: its position is told on.
    ASSERT_EQ(guitar_outcome(e, p::Command{backing(track, 0, 4, 0.5f)}), "done");
    // No buffer is rendered before this reading: an adjustment does not begin a new run, so the
    // position known so far still counts.
    EXPECT_TRUE(e.meters().backing_position);
}

}  // namespace
}  // namespace ondrel::engine

// Judging played notes from tuner readings, bar by bar.
#include "app/lessons/listening.hpp"
#include "app/lessons/tests/run_support.hpp"
#include "app/rig/tests/fake_engine.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <sstream>
#include <vector>

namespace ondrel::app::testing {
namespace {

using V = std::optional<NoteHeard>;
constexpr auto R = NoteHeard::right;
constexpr auto W = NoteHeard::wrong;
constexpr auto O = NoteHeard::off;
constexpr auto M = NoteHeard::missed;

double hz(double midi) {
    return 440.0 * std::pow(2.0, (midi - 69.0) / 12.0);
}

struct Reading {
    double at;
    std::optional<double> hertz;
    double level = 0.5;
};

// Readings every `every` clicks from `from` up to (not including) `to`, at the pitch `pitchAt`
// gives for the position (none: no pitch).
std::vector<Reading> readings(double from, double to, const std::function<std::optional<double>(double)>& pitchAt,
                              double every = 0.1) {
    std::vector<Reading> out;
    for (int i = 0;; ++i) {
        const double at = from + i * every;
        if (at >= to - 1e-9) break;
        const std::optional<double> midi = pitchAt(at);
        out.push_back({at, midi ? std::optional<double>(hz(*midi)) : std::nullopt});
    }
    return out;
}

bool hearAll(TabListening& listening, const std::vector<Reading>& list, double rate = 1.0) {
    bool judged = false;
    for (const Reading& r : list) judged = listening.hear(r.hertz, r.at, rate, r.level) || judged;
    return judged;
}

std::string text(const BarHeard& bar) {
    std::ostringstream out;
    out << bar;
    return out.str();
}

// Four quarter notes on the G string: G3, A3, B3, C4.
const char* const scale = R"({"bars":["3.0 3.2 3.4 3.5"]})";
const double scalePitch[] = {55, 57, 59, 60};

TEST(TabListening, aBarPlayedInTuneAndInTimeIsClean) {
    TabListening listening(tabOf(scale), false);
    EXPECT_EQ(listening.expected(0, 0), 55.0);
    EXPECT_EQ(listening.expected(0, 3), 60.0);
    EXPECT_FALSE(listening.expected(0, 4));
    // Slightly flat but within 50 cents, and on past the end of the tab (no jump).
    EXPECT_FALSE(hearAll(listening, readings(0, 4, [](double at) { return scalePitch[int(at)] - 0.3; })));
    EXPECT_TRUE(hearAll(listening, readings(4, 4.5, [](double) { return 55.0; })));
    ASSERT_TRUE(listening.bars().contains(0));
    const BarHeard& bar = listening.bars().at(0);
    EXPECT_EQ(bar, (BarHeard{{R, R, R, R}}));
    EXPECT_TRUE(bar.clean());
    EXPECT_EQ(bar.notes(), 4);
    EXPECT_EQ(listening.lastBar(), 0);
    EXPECT_EQ(text(bar), "BarHeard(rightrightrightright)");
}

TEST(TabListening, halfTheReadingsInTuneIsWrongAndNoReadingIsMissed) {
    struct Case {
        int inTune;  // of four readings in the first step
        V verdict;
    };
    for (const Case c : {Case{2, W}, Case{3, R}, Case{4, R}, Case{1, W}, Case{0, M}}) {
        SCOPED_TRACE(c.inTune);
        TabListening listening(tabOf(scale), false);
        std::vector<Reading> list;
        for (int i = 0; i < 4; ++i) {
            const double at = i * 0.25;
            if (c.inTune == 0) {
                list.push_back({at, std::nullopt, i == 0 ? 0.5 : 0.2});  // an onset by level, no pitch
            } else {
                list.push_back({at, hz(i < c.inTune ? 55 : 62)});
            }
        }
        hearAll(listening, list);
        hearAll(listening, readings(1, 5, [](double at) { return scalePitch[int(at) % 4]; }));
        ASSERT_TRUE(listening.bars().contains(0));
        EXPECT_EQ(listening.bars().at(0).verdicts[0], c.verdict) << text(listening.bars().at(0));
    }
}

TEST(TabListening, chordsTiesAndBendsAreNotJudged) {
    TabListening listening(tabOf(R"({"bars":["3.0+2.1 3.2 3.2t 3.4b","3.0+2.1 - 2.1+1.0 -"]})"), false);
    hearAll(listening, readings(0, 9, [](double at) { return at < 1 ? 55 : 57; }));
    ASSERT_TRUE(listening.bars().contains(0));
    EXPECT_EQ(listening.bars().at(0), (BarHeard{{std::nullopt, R, std::nullopt, std::nullopt}}));
    EXPECT_EQ(listening.bars().at(0).notes(), 1);
    EXPECT_EQ(text(listening.bars().at(0)), "BarHeard(-right--)");
    EXPECT_FALSE(listening.bars().contains(1));  // only chords and rests
    EXPECT_FALSE(listening.expected(1, 0));
}

TEST(TabListening, aBarLeftBeforeItsLastStepIsNotJudged) {
    TabListening listening(tabOf(R"({"bars":["3.0 3.2 3.4 3.5","3.0 3.2 3.4 3.5"]})"), false);
    // Stopped early in bar 1, while bar 0 is still open for late onsets.
    EXPECT_FALSE(hearAll(listening, readings(0, 4.2, [](double at) { return scalePitch[int(at) % 4]; })));
    EXPECT_TRUE(listening.close());
    EXPECT_TRUE(listening.bars().contains(0));
    EXPECT_FALSE(listening.bars().contains(1));
    EXPECT_FALSE(listening.close());
}

TEST(TabListening, withStrikesAPickedNoteNeedsAStrikeAndALegatoNoteMayUseAPitchChange) {
    // A picked G3 then a hammered A3, each with its pitch from its start.
    const char* const hammer = R"({"bars":["3.0 3.2h - -"]})";
    struct Case {
        bool strikes;
        std::vector<double> struck;
        BarHeard heard;
    };
    const Case cases[] = {
        {false, {}, BarHeard{{R, R, std::nullopt, std::nullopt}}},
        {true, {}, BarHeard{{O, R, std::nullopt, std::nullopt}}},
        {true, {0.05}, BarHeard{{R, R, std::nullopt, std::nullopt}}},
        {true, {0.15}, BarHeard{{O, R, std::nullopt, std::nullopt}}},  // beyond the strike tolerance
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.struck) + (c.strikes ? " strikes" : ""));
        TabListening listening(tabOf(hammer), c.strikes);
        for (double at : c.struck) listening.struck(at);
        hearAll(listening, readings(0, 4.5, [](double at) -> std::optional<double> {
                    if (at < 1) return 55;
                    if (at < 2) return 57;
                    return std::nullopt;
                }));
        ASSERT_TRUE(listening.bars().contains(0));
        EXPECT_EQ(listening.bars().at(0), c.heard) << text(listening.bars().at(0));
    }
}

// A note struck a little early, still in time for its step, rings for a reading or two in the step
// before: those readings are its own. Two bars of the scale with B3 left out of the first and C4
// struck 0.03 click early in both bars, its readings starting at once (every 0.1 click, the first
// 0.02 click after the strike).
TEST(TabListening, aNoteStruckALittleEarlyLeavesTheStepBeforeItAsPlayed) {
    const char* const twoBars = R"({"bars":["3.0 3.2 3.4 3.5","3.0 3.2 3.4 3.5"]})";
    for (const bool strikes : {true, false}) {
        SCOPED_TRACE(strikes ? "strikes" : "onsets from the readings");
        TabListening listening(tabOf(twoBars), strikes);
        std::vector<Reading> played;
        const auto note = [&](double from, double to, double midi) {
            if (strikes) listening.struck(from);
            for (double at = from + 0.02; at < to - 1e-9; at += 0.1) played.push_back({at, hz(midi)});
        };
        const auto quiet = [&](double from, double to) {
            for (double at = from; at < to - 1e-9; at += 0.1) played.push_back({at, std::nullopt, 0.0});
        };
        note(0, 0.6, 55);
        quiet(0.6, 1);
        note(1, 1.6, 57);
        quiet(1.6, 2.97);   // B3 left out
        note(2.97, 3.6, 60);  // C4 early, within its tolerance
        quiet(3.6, 3.97);
        note(3.97, 4.6, 55);  // the next bar's G3 early too: the first bar's C4 stays as played
        quiet(4.6, 5);
        note(5, 5.6, 57);
        note(5.97, 6.6, 60);  // C4 where B3 belongs, early: B3 is wrong, not missed
        quiet(6.6, 7);
        note(7, 7.6, 60);
        quiet(7.6, 8.5);
        for (const Reading& r : played) {
            if (strikes) {
                listening.hear(r.hertz, r.at, 1.0, r.level);
            } else {
                listening.hear(r.hertz, r.at, 1.0, r.hertz ? 0.5 : 0.0);
            }
        }
        ASSERT_TRUE(listening.bars().contains(0));
        ASSERT_TRUE(listening.bars().contains(1));
        EXPECT_EQ(listening.bars().at(0), (BarHeard{{R, R, M, R}})) << text(listening.bars().at(0));
        EXPECT_EQ(listening.bars().at(1), (BarHeard{{R, R, W, R}})) << text(listening.bars().at(1));
    }
}

TEST(TabListening, anOnsetNearerAnotherStruckStepDoesNotCount) {
    // Sixteenths at 240 bpm: steps at 0, 0.25, 0.5 and 0.75, each in tune from its start; the
    // strikes alone say when a note was picked (tolerance 0.2 clicks).
    const char* const sixteenths = R"({"bars":["3.0/4 3.2/4 3.4/4 3.5/4 -*3","3.0 - - -"]})";
    struct Case {
        double strike;  // of the second note
        V second;
    };
    for (const Case c : {Case{0.25, R}, Case{0.35, R}, Case{0.40, O}, Case{0.375, R}, Case{0.15, R}, Case{0.05, O}}) {
        SCOPED_TRACE(c.strike);
        TabListening listening(tabOf(sixteenths), true);
        listening.mark(std::nullopt, -1.0, 4.0, 0.0);  // the rate the strike tolerance is taken at
        for (double struck : {0.0, 0.5, 0.75, c.strike}) listening.struck(struck);
        std::vector<Reading> list;
        for (int i = 0; i < 180; ++i) {
            const double at = i * 0.025;
            list.push_back({at, hz(at < 0.25 ? 55 : at < 0.5 ? 57 : at < 0.75 ? 59 : 60)});
        }
        hearAll(listening, list, 4.0);
        ASSERT_TRUE(listening.bars().contains(0));
        EXPECT_EQ(listening.bars().at(0).verdicts[1], c.second) << text(listening.bars().at(0));
    }
}

TEST(TabListening, aJumpBackJudgesWhatWasPlayedAndCarriesTheLastOnsets) {
    // Two bars of the same note: each note starts with a rise of the level.
    const char* const repeated = R"({"bars":["3.0 3.0 3.0 3.0","3.0 3.0 3.0 3.0"]})";
    const auto note = [](int tenth) { return Reading{tenth * 0.1, hz(55), tenth % 10 == 0 ? 0.5 : 0.1}; };
    for (const bool struckEarly : {true, false}) {
        SCOPED_TRACE(struckEarly);
        TabListening listening(tabOf(repeated), false);
        std::vector<Reading> list;
        for (int i = 0; i < 78; ++i) list.push_back(note(i));
        if (struckEarly) list.push_back({7.85, hz(55), 0.5});  // the loop's first note, picked early
        list.push_back({7.95, hz(55), 0.1});
        hearAll(listening, list);
        EXPECT_FALSE(listening.bars().contains(1));
        // Back to bar 1 (a loop): bar 1 was played to its last step, so it is judged now.
        EXPECT_TRUE(listening.hear(hz(55), 4.0, 1.0, 0.1));
        EXPECT_EQ(listening.bars().at(1), (BarHeard{{R, R, R, R}}));
        std::vector<Reading> again;
        for (int i = 41; i < 90; ++i) again.push_back(note(i));
        hearAll(listening, again);
        // The onset carried over from 7.85 to 3.90 puts the loop's first note in time.
        EXPECT_EQ(listening.bars().at(1).verdicts[0], struckEarly ? V(R) : V(O)) << text(listening.bars().at(1));
    }
}

TEST(TabListening, aTuningThatIsNoNoteLeavesTheStepsUnjudged) {
    TabListening listening(tabOf(R"({"tuning":["E2","A2","D3","H3","B3","E4"],"bars":["3.0 4.2 3.4 3.5"]})"), false);
    EXPECT_FALSE(listening.expected(0, 0));
    EXPECT_EQ(listening.expected(0, 1), 52.0);
    hearAll(listening, readings(0, 4.5, [](double at) { return at < 1 ? 45.0 : 52.0; }));
    ASSERT_TRUE(listening.bars().contains(0));
    EXPECT_EQ(listening.bars().at(0), (BarHeard{{std::nullopt, R, std::nullopt, std::nullopt}}));
}

TEST(TabListening, smallWaversAndCloseOnsetsMakeNoNewOnset) {
    // The second note wavers 40 cents above the first: in tune, but no onset of its own.
    TabListening listening(tabOf(R"({"bars":["3.0 3.0 3.4 -"]})"), false);
    hearAll(listening, readings(0, 4.5, [](double at) -> std::optional<double> {
                if (at < 1) return 55;
                if (at < 2) return 55.4;
                return 59;
            }));
    EXPECT_EQ(listening.bars().at(0), (BarHeard{{R, O, R, std::nullopt}}));
}

// ---- the bridge from a run on the engine's audio clock ----

// An engine whose metronome clicks once a second of its audio clock and whose guitar plays the
// notes given, told over a line that holds every message back by the delays given (a stalled tick,
// a busy event loop), in order. Its meters tell the audio clock; its tuner readings and strikes
// tell where on it they were heard.
class LateEngine {
  public:
    struct Note {
        double at;    // audio seconds
        double midi;
    };

    explicit LateEngine(VirtualClock& clock) : clock_(clock) {
        line.script = [this](const Json& request) {
            if (request.contains("metronome") && request["metronome"].value("on", false)) clickStart_ = audio();
            if (request.contains("metronome") && !request["metronome"].value("on", false)) clickStart_.reset();
            return std::vector<std::string>{doneLine(request["id"].get<std::int64_t>())};
        };
    }

    // Greets the rig controller as an engine with a tuner, a metronome and string strikes.
    void welcome() {
        Json caps = capabilitiesJson();
        caps["tuner"] = true;
        caps["metronome"] = true;
        caps["strikes"] = true;
        line.deliver(testing::line({{"type", "welcome"}, {"protocol", 1}, {"engine", "late engine"},
                                    {"capabilities", caps}, {"state", stateJson(0)}}));
    }

    // The audio clock runs a fixed stretch ahead of the app's, from no particular origin.
    double audio() const { return 1000.25 + std::chrono::duration<double>(clock_.now()).count(); }
    std::optional<double> click(int n) const {
        if (!clickStart_) return std::nullopt;
        return *clickStart_ + (n - 1);
    }

    // One engine tick: meters, then the tuner, both held back by `delay` seconds.
    void tick(double delay) {
        const double now = audio();
        Json meters{{"type", "meters"}, {"input_peak", 0.1}, {"output_peak", 0.1}, {"load", 0.1},
                    {"position", 0}, {"recorded", 0}, {"clock", now}};
        if (clickStart_ && now >= *clickStart_) {
            const int count = static_cast<int>(std::floor(now - *clickStart_)) + 1;
            meters["click"] = {{"count", count}, {"beat", (count - 1) % 4}, {"heard", true}, {"ago", now - *click(count)}};
        }
        Json tuner{{"type", "tuner"}, {"hertz", nullptr}, {"level", 0.01}, {"clock", now - 0.043}};
        const Note* sounding = nullptr;
        for (const Note& note : notes) {
            if (note.at <= now - 0.043 && now - 0.043 < note.at + 0.8) sounding = &note;
            if (note.at > lastTick_ && note.at <= now) {
                tuner["strike"] = now - note.at;
                tuner["strike_clock"] = note.at;
            }
        }
        if (sounding != nullptr) {
            tuner["hertz"] = 440.0 * std::pow(2.0, (sounding->midi - 69.0) / 12.0);
            tuner["level"] = 0.3;
        }
        lastTick_ = now;
        const double due = std::chrono::duration<double>(clock_.now()).count() + delay;
        const double after = held_.empty() ? due : std::max(due, held_.back().first);
        held_.emplace_back(after, meters.dump());
        held_.emplace_back(after, tuner.dump());
    }
    // Delivers what is due by now.
    void deliver() {
        const double now = std::chrono::duration<double>(clock_.now()).count();
        while (!held_.empty() && held_.front().first <= now + 1e-9) {
            std::string next = std::move(held_.front().second);
            held_.pop_front();
            line.deliver(next);
        }
        line.flush();
    }

    FakeTransport line;
    std::vector<Note> notes;

  private:
    VirtualClock& clock_;
    std::optional<double> clickStart_;
    double lastTick_ = 0;
    std::deque<std::pair<double, std::string>> held_;
};

TEST(RunListening, readingsAndStrikesArePlacedByTheEnginesAudioClockHoweverLateTheyArrive) {
    ensureQtApp();
    // Held back a little, or stalled for a third of a second every ten ticks and let go at once.
    for (const bool stalling : {false, true}) {
        SCOPED_TRACE(stalling ? "stalling" : "steady");
        VirtualClock clock;
        LateEngine engine(clock);
        RigController rig(engine.line, clock);
        engine.welcome();
        ASSERT_TRUE(rig.capabilities() && rig.capabilities()->strikes);

        // One bar of count-in, then a bar on the click and a bar of a note 150 ms late, one 150 ms
        // early, one a fret off and one on the click.
        WorkoutRun run(rig, {exerciseOf(R"({"tempo":60,"bars":["3.0 3.2 3.4 3.5","3.0 3.2 3.4 3.5"]})", {60}, 1)},
                       std::nullopt, RunClock::click, 1, 0.0, 1.0, 0.0);
        RunListening listening(run);
        auto started = startTask(run.start(0, 0));
        int ticks = 0;
        for (int ms = 0; ms < 20000 && run.phase() != RunPhase::done; ++ms) {
            clock.advance(Millis{1});
            if (engine.notes.empty() && engine.click(1)) {
                const double first = *engine.click(5);
                engine.notes = {{first, 55}, {first + 1, 57}, {first + 2, 59}, {first + 3, 60},
                                {first + 4.15, 55}, {first + 5 - 0.15, 57}, {first + 6, 60}, {first + 7, 60}};
            }
            if (ms % 33 == 0) {
                ++ticks;
                engine.tick(stalling ? 0.33 - 0.033 * (ticks % 10) : 0.12);
            }
            engine.deliver();
        }
        ASSERT_EQ(run.phase(), RunPhase::done);
        EXPECT_TRUE(*started);
        const TabListening& heard = listening.heard();
        ASSERT_TRUE(heard.bars().contains(0));
        ASSERT_TRUE(heard.bars().contains(1));
        EXPECT_EQ(heard.bars().at(0), (BarHeard{{R, R, R, R}})) << text(heard.bars().at(0));
        EXPECT_EQ(heard.bars().at(1), (BarHeard{{O, O, W, R}})) << text(heard.bars().at(1));
        listening.dispose();
    }
}


TEST(RunListening, aNotePluckedOnTheClickIsRightInEveryRoundOfAOneBarExercise) {
    ensureQtApp();
    // One whole note a bar, three rounds after a bar of count-in, the note plucked a hair before
    // each round's first click (the player anticipates, the click sounds at once after): every
    // round is right. The rounds end on a jump back from the bar's end to its start, and a strike
    // heard just before the click lies on the far side of that jump.
    for (const double early : {0.0003, 0.0, 0.02}) {
        for (const double delay : {0.0, 0.12}) {
            SCOPED_TRACE(::testing::Message() << "early " << early << " delay " << delay);
            VirtualClock clock;
            LateEngine engine(clock);
            RigController rig(engine.line, clock);
            engine.welcome();
            WorkoutRun run(rig, {exerciseOf(R"({"tempo":60,"bars":["1.5*4"]})", {60}, 3)}, std::nullopt,
                           RunClock::click, 1, 0.0, 1.0, 0.0);
            RunListening listening(run);
            auto started = startTask(run.start(0, 0));
            for (int ms = 0; ms < 20000 && run.phase() != RunPhase::done; ++ms) {
                clock.advance(Millis{1});
                if (engine.notes.empty() && engine.click(1)) {
                    const double first = *engine.click(5);
                    engine.notes = {{first - early, 69}, {first + 4 - early, 69}, {first + 8 - early, 69}};
                }
                if (ms % 33 == 0) engine.tick(delay);
                engine.deliver();
            }
            ASSERT_EQ(run.phase(), RunPhase::done);
            EXPECT_TRUE(*started);
            for (std::int64_t round = 0; round < 3; ++round) {
                SCOPED_TRACE(::testing::Message() << "round " << round + 1);
                ASSERT_TRUE(listening.rounds().contains({0, round}));
                const RoundHeard& heard = listening.rounds().at({0, round});
                EXPECT_EQ(heard.notes, 1);
                EXPECT_EQ(heard.right, 1);
            }
            listening.dispose();
        }
    }
}

}  // namespace
}  // namespace ondrel::app::testing

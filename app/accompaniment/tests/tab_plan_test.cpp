#include "app/accompaniment/tab_plan.hpp"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

namespace ondrel::app::accompaniment {
namespace {

using Notes = std::vector<GuitarNote>;

// The notes of the plan, or the message of its refusal.
std::variant<Notes, std::string> convert(const Tab& tab, std::int64_t bpm = 100) {
    try {
        const GuitarPlan plan = fromTab(tab, bpm);
        EXPECT_EQ(plan.bpm(), bpm);
        EXPECT_FALSE(plan.beats());
        EXPECT_TRUE(plan.tempos().empty() && plan.meters().empty());
        return plan.notes();
    } catch (const FormatError& e) {
        return std::string(e.what());
    }
}

Tab planTabOf(const std::string& json) { return Tab::fromJson(Json::parse(json)); }

// One bar of hand-placed steps, at the nominal tempo with quarter-note clicks.
Tab stepsOf(std::vector<TabStep> steps) {
    TabBar bar;
    bar.steps = std::move(steps);
    return Tab({"E2", "A2", "D3", "G3", "B3", "E4"}, 0, 4, 4, 80, {bar}, {}, {}, 0);
}

TabStep step(double at, double length, std::vector<TabNote> notes) { return TabStep{at, length, std::move(notes)}; }

// start, duration, pitch, string (velocity 100), then the technique fields.
GuitarNote plain(std::int64_t start, std::int64_t duration, std::int64_t pitch, std::int64_t string) {
    return GuitarNote{start, duration, pitch, 100, string};
}
GuitarNote noteWith(GuitarNote note, bool mute, bool legato, std::int64_t vibrato, std::int64_t from, std::int64_t to,
                std::int64_t ticks) {
    note.mute = mute;
    note.legato = legato;
    note.vibrato = vibrato;
    note.bendFrom = from;
    note.bendTo = to;
    note.bendTicks = ticks;
    return note;
}

std::string lines(int count, const std::string& line) {
    std::string out;
    for (int i = 0; i < count; ++i) out += (i ? ",\"" : "\"") + line + "\"";
    return out;
}

TEST(TabPlan, conversions) {
    const std::string sixteenths = "6.0/4 6.0/4 6.0/4 6.0/4 6.0/4 6.0/4 6.0/4 6.0/4 6.0/4 6.0/4 6.0/4 6.0/4 6.0/4 6.0/4 6.0/4 6.0/4";
    struct Case {
        const char* name;
        Tab tab;
        std::int64_t bpm;
        std::variant<Notes, std::string> expected;
    } cases[] = {
        {"click 1 of bar 2", planTabOf(R"({"bars":["6.0*4","- 6.3 - -"]})"), 100, Notes{plain(0, 1920, 40, 0), plain(2400, 480, 43, 0)}},
        {"half tempo doubles the ticks",
         planTabOf(R"({"tempo":80,"tempos":[{"bar":2,"tempo":40}],"bars":["6.0*4","6.0 6.1*2 6.2","6.3*4"]})"), 90,
         Notes{plain(0, 1920, 40, 0), plain(1920, 960, 40, 0), plain(2880, 1920, 41, 0), plain(4800, 960, 42, 0),
               plain(5760, 3840, 43, 0)}},
        {"eighth-note clicks", planTabOf(R"({"unit":8,"beats":6,"bars":["6.0*3 5.0*3"]})"), 100,
         Notes{plain(0, 720, 40, 0), plain(720, 720, 45, 1)}},
        {"a step of one tick", stepsOf({step(0, 1.0 / 480, {{6, 0, "", {}}})}), 100, Notes{plain(0, 1, 40, 0)}},
        {"a step of no tick", stepsOf({step(0, 1.0 / 1000, {{6, 0, "", {}}})}), 100,
         "A note is shorter than the MIDI resolution."},
        {"a tie extends the note it follows", planTabOf(R"({"bars":["6.5 6.5t 6.5t 6.5"]})"), 100,
         Notes{plain(0, 1440, 45, 0), plain(1440, 480, 45, 0)}},
        {"a tie one tick late still follows, at its pitch",
         stepsOf({step(0, 1, {{6, 5, "", {}}}), step(481.0 / 480, 1, {{6, 7, "t", {}}})}), 100,
         Notes{plain(0, 961, 45, 0)}},
        {"a tie two ticks late starts a note",
         stepsOf({step(0, 1, {{6, 5, "", {}}}), step(482.0 / 480, 1, {{6, 5, "t", {}}})}), 100,
         Notes{plain(0, 480, 45, 0), plain(482, 480, 45, 0)}},
        {"a tie after a rest starts a note",
         stepsOf({step(0, 1, {{6, 5, "", {}}}), step(1, 1, {}), step(2, 1, {{6, 5, "t", {}}}), step(3, 1, {{6, 5, "", {}}})}),
         100,
         Notes{plain(0, 480, 45, 0), plain(960, 480, 45, 0), plain(1440, 480, 45, 0)}},
        {"hammer-on, pull-off, and a hammer-on after a rest", planTabOf(R"({"bars":["6.5 6.7h 6.5p - ","6.7h*4"]})"), 100,
         Notes{plain(0, 480, 45, 0), noteWith(plain(480, 480, 47, 0), false, true, 0, 0, 0, 0),
               noteWith(plain(960, 480, 45, 0), false, true, 0, 0, 0, 0), plain(1920, 1920, 47, 0)}},
        {"slides from above, from nowhere, and short", planTabOf(R"({"bars":["6.7 6.5s - 6.5s","6.7/4 6.5s/4 6.0/2 6.0*3"]})"),
         100,
         Notes{plain(0, 480, 47, 0), noteWith(plain(480, 480, 45, 0), false, true, 0, 200, 0, 120),
               noteWith(plain(1440, 480, 45, 0), false, false, 0, -200, 0, 120), plain(1920, 120, 47, 0),
               noteWith(plain(2040, 120, 45, 0), false, true, 0, 200, 0, 60), plain(2160, 240, 40, 0), plain(2400, 1440, 40, 0)}},
        {"slides and bends over a long step",
         stepsOf({step(0, 1000.0 / 480, {{6, 5, "s", {}}, {5, 5, "b", {}}, {4, 5, "b", 1}})}), 100,
         Notes{noteWith(plain(0, 1000, 45, 0), false, false, 0, -200, 0, 120),
               noteWith(plain(0, 1000, 50, 1), false, false, 0, 0, 200, 180),
               noteWith(plain(0, 1000, 55, 2), false, false, 0, 0, 100, 180)}},
        {"harmonics keep their cents", planTabOf(R"({"bars":["6.7n 6.4n 6.12n 6.5m+5.5v"]})"), 100,
         Notes{noteWith(plain(0, 480, 59, 0), false, false, 0, 2, 2, 0), noteWith(plain(480, 480, 68, 0), false, false, 0, -14, -14, 0),
               plain(960, 480, 52, 0), noteWith(plain(1440, 480, 45, 0), true, false, 0, 0, 0, 0),
               noteWith(plain(1440, 480, 50, 1), false, false, 30, 0, 0, 0)}},
        {"let ring to the next note that is not a tie", planTabOf(R"({"bars":["6.5r 5.7r+6.5t 5.5 -","6.3 - 6.0r -"]})"), 100,
         Notes{plain(0, 1920, 45, 0), plain(480, 480, 52, 1), plain(960, 480, 50, 1), plain(1920, 480, 43, 0),
               plain(2880, 960, 40, 0)}},
        {"pitches 36 and 88", planTabOf(R"({"tuning":["C2","A2","D3","G3","B3","E4"],"bars":["6.0 1.24 - -"]})"), 100,
         Notes{plain(0, 480, 36, 0), plain(480, 480, 88, 5)}},
        {"pitch 35", planTabOf(R"({"tuning":["B1","A2","D3","G3","B3","E4"],"bars":["1.0 6.0 - -"]})"), 100,
         "Guitar note outside the supported range: 35."},
        {"pitch 89", planTabOf(R"({"bars":["6.0 1.25 - -"]})"), 100, "Guitar note outside the supported range: 89."},
        {"256 notes", planTabOf(R"({"bars":[)" + lines(16, sixteenths) + "]}"), 100, "256"},
        {"257 notes", planTabOf(R"({"bars":[)" + lines(16, sixteenths) + R"(,"6.0*4"]})"), 100,
         "A performance must contain 1 to 256 notes."},
        {"only rests", planTabOf(R"({"bars":["- - - -"]})"), 100, "A performance must contain 1 to 256 notes."},
        {"unknown letters", planTabOf(R"({"bars":["6.5 6.5xhq - -"]})"), 100, "Unsupported guitar technique: xq."},
        {"a string twice", planTabOf(R"({"bars":["6.5+6.7 - - -"]})"), 100, "Invalid or repeated guitar string in a chord."},
        {"string 7", stepsOf({step(0, 1, {{7, 0, "", {}}})}), 100, "Invalid or repeated guitar string in a chord."},
        {"fret -1", stepsOf({step(0, 1, {{6, -1, "", {}}})}), 100, "Invalid or repeated guitar string in a chord."},
        {"five strings", planTabOf(R"({"tuning":["A2","D3","G3","B3","E4"],"bars":["5.0 - - -"]})"), 100,
         "Only six-string guitar tablatures can be played."},
        {"a tuning name that is not a note", planTabOf(R"({"tuning":["H2","A2","D3","G3","B3","E4"],"bars":["5.0 6.0 - -"]})"),
         100, "`H2` is not a note like E2"},
        {"tempo 19", planTabOf(R"({"tuning":["A2"],"bars":["1.0 - - -"]})"), 19, "Tempo must be between 20 and 400 BPM."},
        {"tempo 401", planTabOf(R"({"bars":["6.0 - - -"]})"), 401, "Tempo must be between 20 and 400 BPM."},
        {"tempo 20", planTabOf(R"({"bars":["6.0 - - -"]})"), 20, Notes{plain(0, 480, 40, 0)}},
        {"tempo 400", planTabOf(R"({"bars":["6.0 - - -"]})"), 400, Notes{plain(0, 480, 40, 0)}},
    };
    for (const Case& c : cases) {
        const auto got = convert(c.tab, c.bpm);
        if (const auto* count = std::get_if<std::string>(&c.expected); count && *count == "256") {
            ASSERT_TRUE(std::holds_alternative<Notes>(got)) << c.name << ": " << std::get<std::string>(got);
            EXPECT_EQ(std::get<Notes>(got).size(), 256u);
            continue;
        }
        if (std::holds_alternative<std::string>(c.expected)) {
            ASSERT_TRUE(std::holds_alternative<std::string>(got)) << c.name;
            EXPECT_EQ(std::get<std::string>(got), std::get<std::string>(c.expected)) << c.name;
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<Notes>(got)) << c.name << ": " << std::get<std::string>(got);
        const Notes& notes = std::get<Notes>(got);
        const Notes& want = std::get<Notes>(c.expected);
        ASSERT_EQ(notes.size(), want.size()) << c.name;
        for (std::size_t i = 0; i < want.size(); ++i)
            EXPECT_EQ(writeCompact(notes[i].toJson()), writeCompact(want[i].toJson())) << c.name << ", note " << i;
    }
}


// A note's start tick reads back as the clicks where the tab placed it, across bars of other
// units and tempos; ticks before the start read 0 and ticks past the end the tab's length.
TEST(TabPlan, aTickReadsBackAsTheClicksOfTheTabAtIt) {
    const Tab tab = planTabOf(
        R"({"tempo":80,"tempos":[{"bar":2,"tempo":40}],"meters":[{"bar":3,"beats":6,"unit":8}],)"
        R"("bars":["6.0*4","6.0 6.1 6.2 6.3","6.0*3 5.0*3"]})");
    const GuitarPlan plan = fromTab(tab, 100);
    std::vector<double> starts;
    for (std::int64_t bar = 0; bar < 3; ++bar)
        for (const TabStep& step : tab.bars()[static_cast<std::size_t>(bar)].steps)
            if (!step.notes.empty()) starts.push_back(tab.barStart(bar) + step.at);
    ASSERT_EQ(plan.notes().size(), starts.size());
    for (std::size_t i = 0; i < starts.size(); ++i)
        EXPECT_NEAR(clicksAtTick(tab, plan.notes()[i].start), starts[i], 1e-6) << "note " << i;
    EXPECT_EQ(clicksAtTick(tab, -5), 0);
    EXPECT_EQ(clicksAtTick(tab, 1'000'000), tab.length());
}

}  // namespace
}  // namespace ondrel::app::accompaniment

// The fretboard tool's and the circle of fifths' rules: notes on the neck, spelling, the fret
// window, typed tunings, positions and their messages, modes, lesson control sets, and the
// circle's keys, texts and layout.
#include "app/l10n/strings.hpp"
#include "app/ui/music_tools_page/circle_of_fifths_tool.hpp"
#include "app/ui/music_tools_page/fretboard_tool.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>

namespace ondrel::app {
namespace {

// Checks music rules as plain calculations, without a window. A FretboardToolState takes its
// inputs at construction, the choose and write calls change it, and notes, positions and texts are
// worked out from the current state. The two models wrap such tools for QML: their properties must
// be set before componentComplete(), which reads them. The circle's layout is tested as free
// functions of form factor and size. Expected texts are the English ones, made through this shared
// object.
const S english(false);

// The position defaults to 0, the first one, while untouched inputs give −1, which means no
// highlight. Patterns are indexes into notePatterns(): the tests use 0 for all notes, 1 for major,
// 2 for natural minor and 12 for blues.
FretboardInputs withPattern(int pattern, FingeringSystem system = FingeringSystem::neck, int position = 0) {
    FretboardInputs inputs;
    inputs.pattern = pattern;
    inputs.system = system;
    inputs.position = position;
    return inputs;
}

// A missing note gives a visible marker instead of an empty string, so a failed comparison shows
// that the place carried no note.
QString nameAt(const std::vector<FretNote>& notes, int string, int fret) {
    for (const FretNote& n : notes)
        if (n.string == string && n.fret == fret) return n.name;
    return QStringLiteral("<none>");
}

TEST(FretboardTool, TheToolsPageDefaultHasANoteAtEveryFretOfEveryString) {
    const FretboardToolState tool;
    EXPECT_EQ(tool.system(), FingeringSystem::neck);
    EXPECT_EQ(tool.position(), -1);
    EXPECT_EQ(tool.strings(), (std::vector<std::string>{"E2", "A2", "D3", "G3", "B3", "E4"}));
    EXPECT_FALSE(tool.otherTuning());
    EXPECT_EQ(tool.tuningText(), QStringLiteral("E2 A2 D3 G3 B3 E4"));
    const std::vector<FretNote> notes = tool.notes();
    // Six strings with frets 0 to 17 make 108 notes. Together with the check that each of the 108
    // places occurs, this rules out duplicates.
    ASSERT_EQ(notes.size(), 6u * 18u);
    std::set<std::pair<int, int>> places;
    for (const FretNote& n : notes) places.insert({n.string, n.fret});
    for (int s = 0; s < 6; ++s)
        for (int f = 0; f <= 17; ++f) EXPECT_TRUE(places.contains({s, f})) << s << " " << f;
    // The low E string: E at the nut, the fret-1 F, the fifth fret A (degree 6 from C).
    EXPECT_EQ(nameAt(notes, 0, 0), QStringLiteral("E"));
    EXPECT_EQ(nameAt(notes, 0, 1), QStringLiteral("F"));
    // Index 5 is the low string's fifth fret because the notes run along one string from the nut
    // before the next begins. E plus five semitones is A, nine semitones above C.
    EXPECT_EQ(notes[5].degree, QStringLiteral("6"));
    EXPECT_EQ(notes[5].interval, 9);
    EXPECT_EQ(tool.tuningLine(english), QStringLiteral("Standard tuning · frets are relative to the capo"));
    EXPECT_EQ(tool.neckSettings(english), QStringLiteral("Capo 0 · Standard · frets 0–17"));
}

TEST(FretboardTool, NotesAreSpeltForTheKey) {
    FretboardToolState major(withPattern(1));
    // Root labels are indexed by semitones above C, so entry 10 is the B♭.
    EXPECT_EQ(major.rootLabels()[10], QStringLiteral("B♭"));
    const FretboardToolState all;
    for (const auto& [semitone, name] : std::vector<std::pair<int, const char*>>{
             {1, "D♭"}, {3, "E♭"}, {6, "G♭"}, {8, "A♭"}, {10, "B♭"}})
        EXPECT_EQ(all.name(semitone), QString::fromUtf8(name)) << semitone;
    // On the neck too: the A string's first fret is B♭.
    EXPECT_EQ(nameAt(all.notes(), 1, 1), QStringLiteral("B♭"));
    // The capo moves every pitch; frets count from it.
    FretboardToolState capo;
    // Fret 0 is now at the capo, so the open low string sounds two semitones above E, spelt G♭.
    // The window still reads 0–17.
    capo.chooseCapo(2);
    EXPECT_EQ(nameAt(capo.notes(), 0, 0), QStringLiteral("G♭"));
    EXPECT_EQ(capo.neckSettings(english), QStringLiteral("Capo 2 · Standard · frets 0–17"));
}

TEST(FretboardTool, TheFretWindowKeepsTheLastFretAboveTheFirst) {
    FretboardToolState tool;
    // The last fret stood at its default of 17, below the new first fret. 24 is the highest fret
    // on offer, so a first fret of 23 leaves a single choice and the last fret moves onto it.
    tool.chooseFirstFret(23);
    EXPECT_EQ(tool.lastFretValues(), std::vector<int>{24});
    EXPECT_EQ(tool.lastFret(), 24);

    struct Case {
        int last, first, expectedLast;
    };
    // A last fret at or below the first moves to one above it: 10 and 12 both become 13 when the
    // first is 12. A last fret already above the first is kept, as with 17 over 5, and 0 to 1 is
    // the narrowest window.
    for (const Case c : {Case{10, 12, 13}, Case{12, 12, 13}, Case{17, 5, 17}, Case{1, 0, 1}}) {
        FretboardToolState t;
        // The last fret is chosen while the first is still at its default of 0, so it is the
        // following call that has to resolve the clash.
        t.chooseLastFret(c.last);
        t.chooseFirstFret(c.first);
        EXPECT_EQ(t.lastFret(), c.expectedLast) << c.last << " " << c.first;
        EXPECT_EQ(t.lastFretValues().front(), c.first + 1);
        // Only frets inside the window carry notes.
        for (const FretNote& n : t.notes()) EXPECT_TRUE(n.fret >= c.first && n.fret <= t.lastFret());
    }
}

TEST(FretboardTool, TypedTuningsAreReadAndABadOneKeepsTheLast) {
    FretboardToolState tool;
    // Choosing the free tuning changes what the list shows but not the strings, so the user edits
    // from the tuning already there.
    tool.chooseTuning(otherTuningIndex);
    EXPECT_TRUE(tool.otherTuning());
    EXPECT_EQ(tool.tuningText(), QStringLiteral("E2 A2 D3 G3 B3 E4"));  // the box shows the current strings
    // Commas and spaces both separate notes, and letters may be lower case. The ♯ sign is read and
    // stored as a plain #, so the result compares equal to names in the tool's own form.
    tool.writeTuning(QStringLiteral("d2, a2 d3 f♯3 a3 d4"));
    EXPECT_FALSE(tool.invalidTuning());
    EXPECT_EQ(tool.strings(), (std::vector<std::string>{"D2", "A2", "D3", "F#3", "A3", "D4"}));
    EXPECT_EQ(tool.tuningLine(english), QStringLiteral("D2 A2 D3 F#3 A3 D4 tuning · frets are relative to the capo"));

    // Equal to a preset: the list stays on "Other tuning…", the lines name the preset.
    tool.writeTuning(QStringLiteral("D2 G2 D3 G3 B3 D4"));
    EXPECT_TRUE(tool.otherTuning());
    EXPECT_EQ(tool.tuningIndex(), otherTuningIndex);
    EXPECT_EQ(tool.preset(), QStringLiteral("Open G"));
    EXPECT_EQ(tool.tuningLine(english), QStringLiteral("Open G tuning · frets are relative to the capo"));
    EXPECT_EQ(tool.neckSettings(english), QStringLiteral("Capo 0 · Open G · frets 0–17"));

    // Each entry fails for its own reason: three notes are too few, nine are too many, H is no
    // note name, the fourth text has no octaves and the last has no notes at all.
    for (const char* bad : {"E2 A2 D3", "E2 A2 D3 G3 B3 E4 A4 D5 G5", "E2 A2 D3 H3", "E A D G B E", ""}) {
        tool.writeTuning(QString::fromUtf8(bad));
        EXPECT_TRUE(tool.invalidTuning()) << bad;
        // The strings are still those of the last good text, Open G, after each bad one in turn.
        EXPECT_EQ(tool.strings(), (std::vector<std::string>{"D2", "G2", "D3", "G3", "B3", "D4"})) << bad;
    }
    EXPECT_EQ(english.toolsTuningInvalid(), QStringLiteral("Write 4 to 8 notes with their octave, such as E2."));
    // A preset clears the error and rewrites the box.
    tool.chooseTuning(1);
    EXPECT_FALSE(tool.invalidTuning());
    EXPECT_FALSE(tool.otherTuning());
    EXPECT_EQ(tool.tuningText(), QStringLiteral("D2 A2 D3 G3 B3 E4"));
    EXPECT_EQ(tool.tuningIndex(), 1);
    // A tuning given by a lesson that is no preset opens on the user's own.
    FretboardInputs inputs;
    // Six well-formed strings that match no preset, given at construction and not typed.
    inputs.tuning = std::vector<std::string>{"C2", "G2", "C3", "G3", "C4", "E4"};
    EXPECT_TRUE(FretboardToolState(inputs).otherTuning());
}

TEST(FretboardTool, PositionsFollowTheSystemPatternAndTuning) {
    // Three notes per string: seven positions for a seven-note scale; a pentatonic clears the
    // highlighted position 6 and has none.
    FretboardToolState three(withPattern(1, FingeringSystem::threePerString, 6));
    // Positions are indexed from 0, so 6 is the last of the seven and is accepted as a highlight.
    EXPECT_EQ(three.positions(), 7);
    EXPECT_EQ(three.position(), 6);
    // The name counts from 1 and adds the scale degree the position starts from: the first
    // position of a major scale from 1, the seventh from 7.
    EXPECT_EQ(three.positionName(english, 0), QStringLiteral("Position 1 · from 1"));
    EXPECT_EQ(three.positionName(english, 6), QStringLiteral("Position 7 · from 7"));
    EXPECT_EQ(three.noPositionsMessage(english), QString());
    three.choosePattern(3);
    EXPECT_EQ(three.positions(), 0);
    EXPECT_EQ(three.position(), -1);
    EXPECT_EQ(three.noPositionsMessage(english), QStringLiteral("Three notes per string needs a seven-note scale."));

    // Chord shapes: five on six strings for a pattern with one third; none on seven strings or
    // with all notes.
    FretboardToolState chords(withPattern(5, FingeringSystem::chords, 2));
    EXPECT_EQ(chords.positions(), 5);
    EXPECT_EQ(chords.positionName(english, 0), QStringLiteral("C shape · x 3 2 0 1 0"));
    chords.chooseTuning(otherTuningIndex);
    // The system stays on chord shapes while the seventh string is added, so a change of tuning
    // alone must drop the positions and the highlight at 2.
    chords.writeTuning(QStringLiteral("B1 E2 A2 D3 G3 B3 E4"));
    EXPECT_EQ(chords.positions(), 0);
    EXPECT_EQ(chords.position(), -1);
    const QString needChord = QStringLiteral("Chord shapes need a pattern with a major or minor third and a fifth, on six strings.");
    EXPECT_EQ(chords.noPositionsMessage(english), needChord);
    // All twelve notes contain both the major and the minor third, so no single chord can be
    // picked from them. The message is the same as for the wrong number of strings.
    FretboardToolState allNotes(withPattern(0, FingeringSystem::chords));
    EXPECT_EQ(allNotes.noPositionsMessage(english), needChord);

    // CAGED: always five, named after the shapes; each position's notes lie in the window and
    // its span covers them.
    for (const int pattern : {0, 1, 4, 5, 12}) {
        // The list mixes scales with the all-notes pattern, which chord shapes refuse, to show
        // that the number of CAGED positions does not depend on the pattern.
        FretboardToolState caged(withPattern(pattern, FingeringSystem::caged));
        EXPECT_EQ(caged.positions(), 5) << pattern;
    }
    FretboardToolState caged(withPattern(1, FingeringSystem::caged, 3));
    // The shapes follow the letters of the word from index 0, so index 3 is E.
    EXPECT_EQ(caged.positionName(english, 3), QStringLiteral("E shape"));
    for (int k = 0; k < 5; ++k) {
        // With an index, notes() gives one position's notes instead of the whole neck's.
        const std::vector<FretNote> notes = caged.notes(k);
        ASSERT_FALSE(notes.empty()) << k;
        const auto span = caged.span(k);
        ASSERT_TRUE(span);
        for (const FretNote& n : notes) {
            EXPECT_GE(n.fret, span->first);
            EXPECT_LE(n.fret, span->second);
            // 17 is the default last fret: a position high on the neck is still kept inside the
            // window.
            EXPECT_LE(n.fret, 17);
        }
    }
    // A system choice clears the highlight.
    caged.chooseSystem(FingeringSystem::caged);
    EXPECT_EQ(caged.position(), -1);
}

TEST(FretboardTool, ModesNameTheirParentAndChangeRootAndPattern) {
    FretboardToolState major(withPattern(1));
    const auto modes = major.modes(english);
    ASSERT_TRUE(modes);
    EXPECT_EQ(modes->line, QStringLiteral("C Ionian: mode I of C major, the same notes from another root."));
    EXPECT_EQ(modes->characteristic, QStringLiteral("Characteristic note: 4"));
    ASSERT_EQ(modes->choices.size(), 7u);
    // Choices are indexed from 0, so 5 is the sixth mode, built on the sixth degree of C, which is
    // A.
    EXPECT_EQ(modes->choices[5].label, QStringLiteral("A Aeolian"));
    EXPECT_TRUE(modes->choices[0].selected);
    // Choosing a mode moves two things at once: the root from 0 to 9 and the pattern from 1 to 2,
    // so that the same seven notes are kept.
    major.chooseMode(5);
    EXPECT_EQ(major.root(), 9);
    EXPECT_EQ(major.pattern(), 2);
    EXPECT_EQ(notePatterns()[static_cast<std::size_t>(major.pattern())].name, "Natural minor");
    // The same notes: no sharp or flat from A natural minor.
    for (const FretNote& n : major.notes()) EXPECT_EQ(n.name.size(), 1) << n.name.toStdString();

    FretboardInputs dorian = withPattern(7);
    // Root 2 is D. Dorian starts on the second degree, a whole tone above the parent's root, which
    // gives C major.
    dorian.root = 2;
    EXPECT_EQ(FretboardToolState(dorian).modes(english)->line,
              QStringLiteral("D Dorian: mode II of C major, the same notes from another root."));

    FretboardToolState lydian(withPattern(9));
    EXPECT_EQ(lydian.modes(english)->characteristic, QStringLiteral("Characteristic note: ♯4"));
    // The comparisons in the loop would also hold if the tag for semitone 6 were absent. The flag
    // proves that it was met and had its border.
    bool bordered = false;
    for (const DegreeTag& tag : lydian.degreeTags()) {
        EXPECT_EQ(tag.border, tag.semitone == 6) << tag.semitone;
        EXPECT_EQ(tag.colour, fretboard::intervalColour(tag.semitone));
        if (tag.semitone == 6) {
            // Spelling follows the degree: semitone 6 is F♯ as a raised fourth in Lydian, and G♭
            // as a lowered fifth in Locrian below.
            EXPECT_EQ(tag.label, QStringLiteral("♯4  F♯"));
            bordered = tag.border;
        }
    }
    EXPECT_TRUE(bordered);
    FretboardToolState locrian(withPattern(11));
    // Tags are in scale order, so index 4 is the fifth degree.
    EXPECT_EQ(locrian.degreeTags()[4].label, QStringLiteral("♭5  G♭"));
    // Not a mode: no modes section and no border.
    FretboardToolState blues(withPattern(12));
    EXPECT_FALSE(blues.modes(english));
    for (const DegreeTag& tag : blues.degreeTags()) EXPECT_FALSE(tag.border);
}

TEST(FretboardTool, ALessonControlSetFixesTheRest) {
    FretboardInputs inputs;
    // A set of controls names what the learner may change. Without a set everything is free, so
    // one that holds just the root fixes the other six.
    inputs.controls = std::set<QString>{QStringLiteral("root")};
    const FretboardToolState tool(inputs);
    EXPECT_TRUE(tool.free(QStringLiteral("root")));
    for (const char* name : {"pattern", "system", "capo", "tuning", "frets", "modes"})
        EXPECT_FALSE(tool.free(QString::fromLatin1(name))) << name;
    EXPECT_EQ(tool.setByLesson(english),
              QStringLiteral("Set by the lesson: notes shown, positions, capo, tuning, frets shown, modes."));
    EXPECT_EQ(FretboardToolState().setByLesson(english), QString());
    FretboardInputs all;
    // Naming every control has the same effect as giving no set: the line about the lesson stays
    // empty.
    all.controls = std::set<QString>(fretboardControls().begin(), fretboardControls().end());
    EXPECT_EQ(FretboardToolState(all).setByLesson(english), QString());
}

TEST(FretboardToolModel, FixedControlsIgnoreChoicesAndEachChangeRemakesThePositionNecks) {
    FretboardToolModel model;
    // These properties have to be in place before componentComplete(), which turns them into the
    // tool's state.
    model.setProperty("controls", QStringList{QStringLiteral("root"), QStringLiteral("system")});
    model.setProperty("initialPattern", 1);
    model.componentComplete();
    model.choosePattern(4);
    model.chooseCapo(3);
    // A mode would change the root as well as the pattern. The root is free, but modes are not in
    // the set, so the whole choice is ignored and the root stays at 0.
    model.chooseMode(5);
    EXPECT_EQ(model.pattern(), 1);
    EXPECT_EQ(model.capo(), 0);
    EXPECT_EQ(model.root(), 0);
    model.chooseSystem(1);
    EXPECT_EQ(model.positionNecks().size(), 5);
    // The generation is compared with its earlier value and not with a fixed number, because what
    // counts is that it grows with a change.
    const int before = model.neckGeneration();
    model.chooseRoot(7);
    EXPECT_EQ(model.root(), 7);
    EXPECT_GT(model.neckGeneration(), before);
    // The inputs are read once: a later change leaves the tool as it is.
    model.setProperty("initialRoot", 3);
    EXPECT_EQ(model.root(), 7);
}

// ---- the circle ----

TEST(CircleOfFifths, TheSelectedKeyItsSignatureAndItsNeighbours) {
    CircleOfFifthsToolModel circle;
    circle.componentComplete();
    // Keys are numbered in steps of a fifth from C: 0 is C, 3 is A, 6 is F♯, 7 is D♭ and 11 is F.
    EXPECT_EQ(circle.selected(), 0);
    EXPECT_EQ(circle.centreText(), QStringLiteral("C major\nAm relative"));
    EXPECT_EQ(circle.signature(), QStringLiteral("No sharps or flats"));
    EXPECT_EQ(circle.neighbours(), QStringLiteral("Neighbors: F · G"));
    EXPECT_EQ(circle.setByLesson(), QString());
    struct Case {
        int key;
        const char* signature;
        const char* neighbours;
    };
    // Neighbours are one step to either side and wrap round, so key 11 has 0, C, as its second. Up
    // to 6 the number is the count of sharps. Past that the flats are 12 minus the number: 12 − 7
    // = 5 for D♭, 12 − 11 = 1 for F.
    for (const Case c : {Case{6, "6 sharps (enharmonic: G♭)", "Neighbors: B · D♭"},
                         Case{11, "1 flat", "Neighbors: B♭ · C"}, Case{7, "5 flats (enharmonic: C♯)", "Neighbors: F♯ · A♭"}}) {
        circle.choose(c.key);
        EXPECT_EQ(circle.signature(), QString::fromUtf8(c.signature));
        EXPECT_EQ(circle.neighbours(), QString::fromUtf8(c.neighbours));
    }
    // The loop ended on key 7, so the centre text is that of D♭ and its relative minor.
    EXPECT_EQ(circle.centreText(), QStringLiteral("D♭ major\nB♭m relative"));
}

TEST(CircleOfFifths, ASetWithoutKeyFixesTheKey) {
    CircleOfFifthsToolModel circle;
    circle.setProperty("initialKey", 3);
    // An empty list is a set that frees nothing, which differs from leaving the property unset as
    // in the test before.
    circle.setProperty("controls", QStringList{});
    circle.componentComplete();
    EXPECT_FALSE(circle.keyFree());
    circle.choose(5);
    EXPECT_EQ(circle.selected(), 3);
    EXPECT_EQ(circle.setByLesson(), QStringLiteral("Set by the lesson: key."));
    CircleOfFifthsToolModel free;
    free.setProperty("controls", QStringList{QStringLiteral("key")});
    free.componentComplete();
    EXPECT_TRUE(free.keyFree());
    EXPECT_EQ(free.setByLesson(), QString());
}

TEST(CircleOfFifths, TheSideRadiusAndButtonPlaces) {
    struct Case {
        bool phone;
        double width, height;
        bool wide;
        double side;
    };
    // The side keeps 32 off the room it has: 350 − 32 = 318 and 390 − 32 = 358. On a wide phone it
    // also has to fit half the width, so 560 gives 280. 200 − 32 = 168 and 420 / 2 = 210 are both
    // raised to the least side, 240, and the large window stops at 400.
    for (const Case c : {Case{false, 1000, 800, false, 400}, Case{false, 350, 900, false, 318},
                         Case{false, 200, 900, false, 240}, Case{true, 390, 800, false, 358},
                         Case{true, 800, 390, true, 358}, Case{true, 560, 500, true, 280},
                         Case{true, 420, 300, true, 240}}) {
        const CircleLayout l = circleLayout(c.phone, c.width, c.height);
        EXPECT_EQ(l.wide, c.wide) << c.width << "x" << c.height;
        EXPECT_DOUBLE_EQ(l.side, c.side) << c.width << "x" << c.height;
        EXPECT_DOUBLE_EQ(l.buttonWidth, c.phone ? 48 : 60);
        EXPECT_DOUBLE_EQ(l.buttonHeight, c.phone ? 44 : 48);
        // On a phone the radius leaves 24, half of a 48-wide button, so the buttons at the far
        // left and right just reach the edge: a side of 358 gives 179 − 24 = 155.
        EXPECT_DOUBLE_EQ(l.radius, c.phone ? l.side / 2 - 24 : 0.38 * l.side);
        for (int i = 0; i < 12; ++i) {
            // Twelve keys lie 30° apart, clockwise from the top. That is why x uses the sine and y
            // subtracts the cosine, as y grows downwards.
            const double a = i * std::numbers::pi / 6;
            const QPointF centre = keyCentre(l, i);
            EXPECT_NEAR(centre.x(), l.side / 2 + l.radius * std::sin(a), 1e-9);
            EXPECT_NEAR(centre.y(), l.side / 2 - l.radius * std::cos(a), 1e-9);
        }
    }
    // C at the top, F♯ at the bottom, A on the right.
    const CircleLayout l = circleLayout(false, 1000, 800);
    // Side 400 puts the middle at 200, and the radius is 0.38 × 400 = 152, so C lies at a height
    // of 48.
    EXPECT_NEAR(keyCentre(l, 0).y(), 200 - 152, 1e-9);
    EXPECT_NEAR(keyCentre(l, 6).y(), 200 + 152, 1e-9);
    EXPECT_NEAR(keyCentre(l, 3).x(), 200 + 152, 1e-9);
}

}  // namespace
}  // namespace ondrel::app

// The take report panel's rows, sections and cards, built from hand-written reports and a fake
// holder of the take tool's state.
#include "app/engine/tests/qt_app.hpp"
#include "app/l10n/strings.hpp"
#include "app/ui/tests/look_fixture.hpp"
#include "app/ui/tests/take_actions_fake.hpp"
#include "app/ui/voice/voice_report.hpp"
#include "app/ui/voice/voice_report_cards.hpp"

#include <QCoreApplication>
#include <QQuickItem>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ondrel::app {
namespace {

using testing::FakeTakeActions;
using testing::reportFixture;
using testing::takeWith;
using testing::voiceItem;

// The flag chooses the language: false gives English, true French.
const S english(false);
const S french(true);

// As a std::string, a value that differs is printed readably by gtest.
std::string str(const QString& text) { return text.toStdString(); }

// Keeps the order of the rows, so one comparison checks wording, order and number together.
std::vector<std::string> labels(const std::vector<ReportRow>& rows) {
    std::vector<std::string> out;
    for (const ReportRow& row : rows) out.push_back(str(row.label));
    return out;
}

std::vector<std::string> values(const std::vector<ReportRow>& rows) {
    std::vector<std::string> out;
    for (const ReportRow& row : rows) out.push_back(str(row.value));
    return out;
}

// Returns a reference into the caller's list, which therefore has to be a named variable that
// outlives it. A missing title is recorded as a failure and the test goes on with an empty
// section, so the later checks report instead of crashing.
const ReportSection& sectionTitled(const std::vector<ReportSection>& sections, const char* title) {
    for (const ReportSection& section : sections)
        if (section.title == QString::fromUtf8(title)) return section;
    // Static, because a reference to it is returned.
    static const ReportSection none;
    ADD_FAILURE() << "no section " << title;
    return none;
}

// Works like sectionTitled. The first match wins, so a label has to be unique within its section
// to be reached this way.
const ReportRow& rowLabelled(const std::vector<ReportRow>& rows, const char* label) {
    for (const ReportRow& row : rows)
        if (row.label == QString::fromUtf8(label)) return row;
    static const ReportRow none;
    ADD_FAILURE() << "no row " << label;
    return none;
}

std::vector<std::string> keysOf(const std::vector<ReportCard>& cards) {
    std::vector<std::string> out;
    for (const ReportCard& card : cards) out.push_back(card.key);
    return out;
}

// Null is an ordinary answer here: many tests check that a card is left out. The pointer leads
// into the given list, so a card taken from a temporary list has to be copied within the same
// expression.
const ReportCard* cardKeyed(const std::vector<ReportCard>& cards, const std::string& key) {
    for (const ReportCard& card : cards)
        if (card.key == key) return &card;
    return nullptr;
}

// ---- sections and rows ----

TEST(ReportSections, aFullReportReadsIntoTheTenSectionsInOrder) {
    const TakeReport report(reportFixture("take_report_full.json"));
    const std::vector<ReportSection> sections = reportSections(english, report);
    std::vector<std::string> titles;
    for (const ReportSection& section : sections) titles.push_back(str(section.title));
    // The title "Vowels" belongs to the section whose card key ends in "pronunciation".
    EXPECT_EQ(titles, (std::vector<std::string>{"Intonation", "Vibrato", "Legato", "Tone", "Resonance", "Vowels",
                                                "Dynamics and breath", "Rhythm", "Range", "Recording"}));
    struct Case {
        const char* section;
        const char* label;
        const char* value;
    };
    // Rows with a spread give one figure and then its two ends in brackets. The pulse is shown
    // twice over: 0.50 s between beats is 60 / 0.50 = 120 bpm.
    const Case cases[] = {
        {"Intonation", "Mean error", "18.3 cents"},
        {"Intonation", "Within 25 cents", "71 %"},
        {"Intonation", "Leaning (signed)", "-4.3 cents"},
        {"Intonation", "Tuning against A 440", "-6 cents"},
        {"Intonation", "up / down", "12.0 / 18.5 cents"},
        {"Intonation", "Drift", "-2.2 cents/min"},
        {"Intonation", "Attack", "-24 cents  (-61 \u2013 8)"},
        {"Vibrato", "Rate", "5.6 Hz  (5.1 \u2013 6.2)"},
        {"Vibrato", "Regularity", "0.71  (0.55 \u2013 0.86)"},
        {"Legato", "From note to note", "96 ms  (60 \u2013 180)"},
        {"Tone", "H1*\u2013H2*", "4.2 dB  (1.1 \u2013 7.9)"},
        {"Tone", "Register changes", "2"},
        {"Resonance", "F1 on f0 / on 2f0", "35 % / 12 %"},
        {"Vowels", "Main vowel", "/a/ 62 %"},
        {"Dynamics and breath", "Phrases", "7"},
        {"Dynamics and breath", "Longest phrase", "6.2 s"},
        {"Rhythm", "Pulse", "0.50 s  (120 bpm)"},
        {"Rhythm", "Against the beats", "22 ms"},
        {"Range", "Held notes", "A3 \u2013 A#4"},
        {"Range", "80 % of the time", "B3 \u2013 G#4"},
        {"Recording", "Peak", "-3.2 dBFS"},
        {"Recording", "Sung", "73 %"},
    };
    for (const Case& c : cases) {
        const ReportRow& row = rowLabelled(sectionTitled(sections, c.section).rows, c.label);
        EXPECT_EQ(str(row.value), c.value) << c.section << " / " << c.label;
    }
    // The meaning of the sign is kept in the hint, apart from the value text.
    EXPECT_EQ(rowLabelled(sectionTitled(sections, "Intonation").rows, "Attack").hint, u"negative: from below");
    // 18.3 cents lies above 15 and not above 30, which is the accent band of errorInk.
    EXPECT_EQ(rowLabelled(sectionTitled(sections, "Intonation").rows, "Mean error").ink, RowInk::accentInk);
}

TEST(ReportSections, aReportLackingASectionStillGivesItsCardWithDashes) {
    // An empty object has none of the sections, yet all ten cards with their rows are expected.
    const TakeReport report(Json::object());
    const std::vector<ReportSection> sections = reportSections(english, report);
    ASSERT_EQ(sections.size(), 10u);
    for (const ReportSection& section : sections) {
        for (const ReportRow& row : section.rows) {
            // This row counts the entries of a list, so a missing list reads as 0 and not as a
            // dash.
            if (row.label == u"Register changes") {
                EXPECT_EQ(str(row.value), "0");
            } else {
                // A dash somewhere in the text is enough, because a paired row keeps its separator
                // and unit, as in the "up / down" check below.
                EXPECT_TRUE(row.value.contains(QStringLiteral("\u2014"))) << str(section.title) << " " << str(row.label)
                                                                         << " " << str(row.value);
            }
            // Without a number there is nothing to judge, so no row is coloured.
            EXPECT_FALSE(row.ink.has_value());
        }
    }
    EXPECT_EQ(str(rowLabelled(sectionTitled(sections, "Intonation").rows, "up / down").value), "\u2014 / \u2014 cents");
    EXPECT_EQ(str(rowLabelled(sectionTitled(sections, "Intonation").rows, "Mean error").value), "\u2014");
    EXPECT_EQ(sectionTitled(sections, "Rhythm").rows.size(), 4u);
}

TEST(ReportSections, theRhythmSectionHasItsFifthRowOnlyAgainstTheClick) {
    struct Case {
        Json rhythm;
        std::size_t rows;
    };
    // A null counts as missing, as for a take sung without the click. Whole numbers are accepted
    // like decimal ones, and a negative value still gives the row.
    const Case cases[] = {
        {Json::object(), 4},
        {Json{{"ahead_behind_ms", nullptr}}, 4},
        {Json{{"ahead_behind_ms", 12.4}}, 5},
        {Json{{"ahead_behind_ms", -3}}, 5},
    };
    for (const Case& c : cases) {
        const TakeReport report(Json{{"rhythm", c.rhythm}});
        const std::vector<ReportSection> sections = reportSections(english, report);
        const ReportSection& rhythm = sectionTitled(sections, "Rhythm");
        // Stops the test on a wrong count, because the fifth row is read by its index next.
        ASSERT_EQ(rhythm.rows.size(), c.rows) << c.rhythm.dump();
        if (c.rows == 5) {
            EXPECT_EQ(rhythm.rows[4].label, u"Against the beats");
            EXPECT_EQ(rhythm.rows[4].hint, u"positive: late");
        }
    }
}

TEST(ReportSections, valuesAreWrittenAsTheRowsSay) {
    struct Case {
        Json report;
        const char* section;
        const char* label;
        const char* value;
    };
    // The table holds the edge cases. A bare number under cpps gives the same dash as a text. A
    // pulse of 0 or below gives a dash, so nothing is divided by zero, and 60 / 0.43 = 139.5 is
    // written 140 bpm. Range values are rounded to the nearest semitone number: 57.4 to 57, which
    // is A3, and 69.6 to 70, which is A#4. One missing end blanks the whole range, while "up /
    // down" puts a dash on the missing side. A share of 0.735 becomes 74 %.
    const Case cases[] = {
        {Json{{"tone", {{"cpps", 14.2}}}}, "Tone", "CPPS", "\u2014"},
        {Json{{"tone", {{"cpps", "x"}}}}, "Tone", "CPPS", "\u2014"},
        {Json{{"intonation", {{"interval_up", 12.04}}}}, "Intonation", "up / down", "12.0 / \u2014 cents"},
        {Json{{"rhythm", {{"pulse", 0.5}}}}, "Rhythm", "Pulse", "0.50 s  (120 bpm)"},
        {Json{{"rhythm", {{"pulse", 0.43}}}}, "Rhythm", "Pulse", "0.43 s  (140 bpm)"},
        {Json{{"rhythm", {{"pulse", 0}}}}, "Rhythm", "Pulse", "\u2014"},
        {Json{{"rhythm", {{"pulse", -0.5}}}}, "Rhythm", "Pulse", "\u2014"},
        {Json{{"pronunciation", {{"main_vowel", {"o", 0.62}}}}}, "Vowels", "Main vowel", "/o/ 62 %"},
        {Json{{"pronunciation", {{"main_vowel", nullptr}}}}, "Vowels", "Main vowel", "\u2014"},
        {Json{{"range", {{"lowest", 57.4}, {"highest", 69.6}}}}, "Range", "Held notes", "A3 \u2013 A#4"},
        {Json{{"range", {{"lowest", 57.4}}}}, "Range", "Held notes", "\u2014"},
        {Json{{"dynamics", {{"phrases", 7}}}}, "Dynamics and breath", "Phrases", "7"},
        {Json{{"dynamics", Json::object()}}, "Dynamics and breath", "Phrases", "\u2014"},
        {Json{{"intonation", {{"within_25", 0.735}}}}, "Intonation", "Within 25 cents", "74 %"},
        {Json{{"tone", {{"breaks", {{1.0, 0.0, 300.0, 2.0}}}}}}, "Tone", "Register changes", "1"},
    };
    for (const Case& c : cases) {
        // Each case has one section with one field, so the rest of the report is missing and must
        // not disturb the row under test.
        const TakeReport report(c.report);
        const std::vector<ReportSection> sections = reportSections(english, report);
        const ReportRow& row = rowLabelled(sectionTitled(sections, c.section).rows, c.label);
        EXPECT_EQ(str(row.value), c.value) << c.report.dump();
    }
}

TEST(ReportSections, frenchLabelsKeepTheNumbers) {
    const TakeReport report(Json{{"rhythm", {{"pulse", 0.5}, {"steadiness", 0.834}}}, {"quality", {{"peak_dbfs", -3.25}}}});
    const std::vector<ReportSection> sections = reportSections(french, report);
    // Taken by position, because the titles are translated: 7 is rhythm and 9 is recording in the
    // order of the ten sections.
    const ReportSection& rhythm = sections[7];
    EXPECT_EQ(rhythm.title, french.reportRhythm());
    // Makes sure that the French title is a translation and not the English text again.
    EXPECT_NE(rhythm.title, english.reportRhythm());
    EXPECT_EQ(rhythm.rows[1].label, french.reportPulse());
    // The decimal point and the units stay the same in French.
    EXPECT_EQ(str(rhythm.rows[1].value), "0.50 s  (120 bpm)");
    EXPECT_EQ(str(rhythm.rows[2].value), "0.83");
    EXPECT_EQ(str(sections[9].rows[0].value), "-3.2 dBFS");
}

TEST(ReportInk, pitchErrorsFallInTheirBands) {
    struct Case {
        double cents;
        RowInk ink;
    };
    // The sign is ignored and the upper ends belong to their band: up to 15 cents is signalText,
    // up to 30 accentInk, and anything above is danger. So 15.0 and 15.1 fall on different sides.
    const Case cases[] = {{15.0, RowInk::signalText}, {-15.0, RowInk::signalText}, {0, RowInk::signalText},
                          {15.1, RowInk::accentInk},  {30.0, RowInk::accentInk},   {-30.0, RowInk::accentInk},
                          {30.1, RowInk::danger},     {-42, RowInk::danger}};
    for (const Case& c : cases) EXPECT_EQ(errorInk(c.cents), c.ink) << c.cents;
    // The band is chosen without a palette; the colour is looked up afterwards, so the same ink
    // works in both themes.
    EXPECT_EQ(inkColour(errorInk(15), darkPalette), darkPalette.signalText);
    EXPECT_EQ(inkColour(errorInk(31), lightPalette), lightPalette.danger);
}

TEST(ReportInk, aCardOverDaylightTakesTheRolesFromItsOwnPalette) {
    testing::ensureQtApp();
    testing::DarkAgain dark;
    // The app has to be dark here, otherwise a light colour below would not show that the given
    // palette was used.
    ASSERT_TRUE(palette().dark());
    // Colours resolved against the palette the card is drawn with, whatever the app's.
    EXPECT_EQ(rowInk(RowInk::signalText, lightPalette), lightPalette.signalText);
    EXPECT_EQ(rowInk(RowInk::accentInk, lightPalette), lightPalette.accentInk);
    EXPECT_EQ(rowInk(RowInk::danger, lightPalette), lightPalette.danger);
    // A row without an ink takes the plain text colour of the palette.
    EXPECT_EQ(rowInk(std::nullopt, lightPalette), lightPalette.ink);
    EXPECT_EQ(rowInk(std::nullopt, darkPalette), darkPalette.ink);

    // And so through the model, for an item re-themed light under the dark app.
    QQuickItem card;
    QQuickItem value(&card);
    value.setParentItem(&card);
    // The theme is set on the card but asked for through its child, so the lookup has to go up
    // through the parents.
    Look::of(&card, true)->setDark(false);
    ReportPanelModel model;
    EXPECT_EQ(model.rowInk(&value, static_cast<int>(RowInk::accentInk)).rgba(), lightPalette.accentInk);
    EXPECT_EQ(model.rowInk(&value, static_cast<int>(RowInk::signalText)).rgba(), lightPalette.signalText);
    // -1 is how the model is told that a row has no ink.
    EXPECT_EQ(model.rowInk(&value, -1).rgba(), lightPalette.ink);
    QQuickItem elsewhere;
    // This item has no themed parent, so the app's dark palette applies.
    EXPECT_EQ(model.rowInk(&elsewhere, static_cast<int>(RowInk::danger)).rgba(), darkPalette.danger);
}

// ---- the panel ----

struct Panel : ::testing::Test {
    // The Qt application has to exist before any test body builds cards or the model.
    Panel() { testing::ensureQtApp(); }
    // Builds the cards afresh from the present state, so a test changes the actions and calls it
    // again. Assigning the result to the same list ends the life of the old cards, which is why
    // the tests look up their card pointers again afterwards.
    std::vector<ReportCard> build(const S& s = english) { return reportCards(s, actions); }
    FakeTakeActions actions;
};

TEST_F(Panel, aTakeBeingAnalysedShowsOnlyTheLineTheNoteTheAnnotationsAndTheHint) {
    // A take without a report, which is what the panel sees while the analysis runs.
    actions.state_.take = takeWith(std::nullopt);
    actions.state_.take->annotations = {Annotation{1.0, 2.0, "breath"}};
    // The selection is set to show that it gives no stretch card while there is no report to take
    // notes from.
    actions.state_.selection = std::pair{0.5, 1.5};
    TakeNote note;
    note.start = 0.5;
    note.end = 1.2;
    note.name = "A3";
    actions.state_.note = note;
    const std::vector<ReportCard> cards = build();
    EXPECT_EQ(keysOf(cards), (std::vector<std::string>{"take-analysing", "take-note", "take-annotations", "take-gestures"}));
    EXPECT_EQ(cards[0].text, u"Analysing the take…");
    // The remarks are not even asked for before there is a report.
    EXPECT_EQ(actions.remarkReads, 0);

    actions.state_.note.reset();
    actions.state_.take->annotations.clear();
    // With the note and the annotation gone, the line and the hint are what remains.
    EXPECT_EQ(keysOf(build()), (std::vector<std::string>{"take-analysing", "take-gestures"}));
}

TEST_F(Panel, aFullTakeGivesEveryCardInOrder) {
    Json report = reportFixture("take_report_full.json");
    actions.state_.take = takeWith(report);
    actions.state_.take->annotations = {Annotation{1.0, std::nullopt, "here"}};
    // The note, the selection, the annotation, the measure and the shelf voice each switch on an
    // optional card, so all of them are needed for the complete list.
    actions.state_.note = actions.state_.take->report->notes()[1];
    actions.state_.selection = std::pair{0.4, 2.3};
    // The numbers are the highest value, the lowest, the median and the count of voices, in this
    // order; the compare card writes {7.5, 6.5, 7.0, 2} as a median of 7.0 Hz with a range from
    // 6.5 to 7.5.
    actions.state_.measures[ProfileMeasure::vibratoRate] = MeasureRange{6.0, 5.0, 5.5, 2};
    // A voice with a report is needed for the reference card; one never analysed would not do.
    actions.shelf = {voiceItem("v1", "Ada", ReferenceStyle::pop, report)};
    const std::vector<ReportCard> cards = build();
    EXPECT_EQ(keysOf(cards),
              (std::vector<std::string>{"take-note", "take-summary", "take-target", "take-remarks", "take-compare",
                                        "take-reference", "take-annotations", "take-section-intonation",
                                        "take-section-vibrato", "take-section-legato", "take-section-tone",
                                        "take-section-resonance", "take-section-pronunciation",
                                        "take-section-dynamics", "take-section-rhythm", "take-section-range",
                                        "take-section-quality", "take-styles", "take-cautions", "take-gestures"}));
    // Building the whole panel asks for the remarks once, although the card shows them in several
    // parts.
    EXPECT_EQ(actions.remarkReads, 1);
    const ReportCard& cautions = *cardKeyed(cards, "take-cautions");
    EXPECT_EQ(cautions.title, u"Good to know");
    // Cautions are whole sentences: the text is in the value and the label stays empty.
    EXPECT_EQ(labels(cautions.rows), (std::vector<std::string>{"", ""}));
    EXPECT_EQ(str(cautions.rows[1].value), "Little vibrato was heard.");
}

TEST_F(Panel, theNoteAndStretchCardsReadThePickedNoteAndTheSelection) {
    actions.state_.take = takeWith(reportFixture("take_report_full.json"));
    actions.state_.note = actions.state_.take->report->notes()[0];
    actions.state_.selection = std::pair{0.4, 2.3};
    const std::vector<ReportCard> cards = build();
    const ReportCard& note = *cardKeyed(cards, "take-note");
    // The 0.50 s in the title is not the length of the note, which has its own row with 0.70 s.
    EXPECT_EQ(str(note.title), "Note A3  \u00b7  0.50 s");
    EXPECT_EQ(labels(note.rows), (std::vector<std::string>{"Off by", "Sung for", "Start against the others", "Length",
                                                           "Steadiness (spread)", "Attack", "Vibrato", "Vowel", "Level",
                                                           "CPPS"}));
    EXPECT_EQ(values(note.rows), (std::vector<std::string>{"+10 cents", "A3", "+36 ms", "0.70 s", "8 cents", "-31 cents",
                                                           "none", "/a/ 71 %", "-14.2 dBFS", "15.2 dB"}));
    // An error of 10 cents is within the first band of 15.
    EXPECT_EQ(note.rows[0].ink, RowInk::signalText);

    // Notes 0 and 1 lie inside; the held one (0.9 s) has a vibrato.
    const ReportCard& stretch = *cardKeyed(cards, "take-summary");
    EXPECT_EQ(str(stretch.title), "Selected stretch  \u00b7  2 note(s)");
    // One of the two notes has a vibrato, which gives the 50 %.
    EXPECT_EQ(values(stretch.rows), (std::vector<std::string>{"16 cents", "100 %", "12 cents", "50 %"}));
    // 16 cents is just over the limit of 15, so the row takes the second band's ink.
    EXPECT_EQ(stretch.rows[0].ink, RowInk::accentInk);

    // A stretch without notes has no card.
    actions.state_.selection = std::pair{8.0, 9.0};
    EXPECT_EQ(cardKeyed(build(), "take-summary"), nullptr);
}

TEST_F(Panel, theTargetCardFollowsTheMelodyAndTheClick) {
    // The report is kept as editable JSON; each step changes it and makes a new take from it.
    Json report = reportFixture("take_report_full.json");
    actions.state_.take = takeWith(report);
    // Copied, because the list returned by build ends with this statement.
    const ReportCard melody = *cardKeyed(build(), "take-target");
    EXPECT_EQ(melody.title, u"Against the melody");
    ASSERT_EQ(melody.rows.size(), 9u);
    EXPECT_EQ(labels(melody.rows),
              (std::vector<std::string>{"The melody\u2019s notes", "Off the notes (mean)", "Within 25 cents",
                                        "Flat or sharp throughout", "Intervals", "Onsets off time (median)",
                                        "Late on the whole", "Off the beat (median)", ""}));
    // The last row is the caution, a sentence without a label.
    EXPECT_EQ(values(melody.rows),
              (std::vector<std::string>{"7 of 8 notes sung", "18 cents", "71 %", "-6 cents", "14 cents", "52 ms",
                                        "-18 ms", "44 ms", str(english.targetCaution())}));
    // 18 cents falls between 15 and 30.
    EXPECT_EQ(melody.rows[1].ink, RowInk::accentInk);

    // Without the melody's notes the card keeps its key but is about the click, with three rows
    // instead of nine.
    report.erase("target_notes");
    actions.state_.take = takeWith(report);
    const ReportCard click = *cardKeyed(build(), "take-target");
    EXPECT_EQ(click.title, u"Against the click");
    EXPECT_EQ(labels(click.rows), (std::vector<std::string>{"Off the beat (median)", "Late on the whole", ""}));
    // The same label showed -18 ms on the melody card: there the lateness is measured against the
    // melody, here against the click.
    EXPECT_EQ(str(click.rows[1].value), "+22 ms");

    // With neither a melody nor a click value there is nothing to judge against, so the card is
    // left out.
    report["rhythm"]["ahead_behind_ms"] = nullptr;
    actions.state_.take = takeWith(report);
    EXPECT_EQ(cardKeyed(build(), "take-target"), nullptr);
}

TEST_F(Panel, theRemarksCardListsTheStylesThresholdsAndRemarks) {
    actions.state_.take = takeWith(reportFixture("take_report_full.json"), 0.1);
    // All three voices count towards the number beside the style, whether they have a report, an
    // empty one or none.
    actions.shelf = {voiceItem("a", "A", ReferenceStyle::jazz, std::nullopt),
                     voiceItem("b", "B", ReferenceStyle::jazz, Json::object()),
                     voiceItem("c", "C", ReferenceStyle::jazz, std::nullopt)};
    std::vector<ReportCard> cards = build();
    const RemarksPart* part = &*cardKeyed(cards, "take-remarks")->remarks;
    // A style without voices on the shelf is shown by its name alone.
    EXPECT_EQ(str(part->styles[0]), "Pop");
    EXPECT_EQ(str(part->styles[4]), "Jazz \u00b7 3 voice(s)");
    EXPECT_EQ(part->styles.size(), 7u);
    EXPECT_EQ(part->chosen, 0);
    // No reference voice feeds the profile yet, so the text names the default thresholds.
    EXPECT_EQ(part->thresholds, english.remarksDefaults(QStringLiteral("Pop")));
    EXPECT_EQ(part->count, u"Nothing stands out, for good or bad, in this style.");
    EXPECT_TRUE(part->tiles.empty());
    // No statistics: no compare card.
    EXPECT_EQ(cardKeyed(cards, "take-compare"), nullptr);

    actions.state_.style = ReferenceStyle::jazz;
    // The number in the thresholds text comes from the profile and not from the shelf, hence 2
    // here beside the 3 voices in the style list.
    actions.state_.profile.voices = 2;
    actions.remarks = {Remark{RemarkCode::offPitch, RemarkKind::work, 0.02, 0.05, 40},
                       Remark{RemarkCode::heldInTune, RemarkKind::good, 0.3, 1.0, 5},
                       Remark{RemarkCode::scoop, RemarkKind::listen, 2.0, 2.2, -70}};
    cards = build();
    part = &*cardKeyed(cards, "take-remarks")->remarks;
    EXPECT_EQ(part->chosen, 4);
    EXPECT_EQ(part->thresholds, english.remarksFromReferences(2, QStringLiteral("Jazz")));
    // One remark of each kind: to work on, to listen to, and good.
    EXPECT_EQ(part->count, english.remarksCount(1, 1, 1));
    ASSERT_EQ(part->tiles.size(), 3u);
    // The title ends with the start of the remark, written to two decimals.
    EXPECT_EQ(part->tiles[0].title, english.remarkTitle(RemarkCode::offPitch) + QStringLiteral("  \u00b7  0.02 s"));
}

TEST(RemarkStretch, aTapSelectsAroundTheRemarkWithinTheTake) {
    struct Case {
        double start, end, take, from, to;
    };
    // The columns are start, end, length of the take, and the expected stretch. A remark from 1.0
    // to 2.0 gets 0.05 s on each side. A very short one gets a longer tail: 0.02 to 0.05 ends at
    // 0.17 and not at 0.10. The start stops at 0, and in a take of 0.1 s the end stops at 0.1.
    const Case cases[] = {
        {0.02, 0.05, 10, 0, 0.17},
        {0.02, 0.05, 0.1, 0, 0.1},
        {1.0, 2.0, 10, 0.95, 2.05},
        {0.5, 0.55, 0, 0.45, 0.01},
    };
    for (const Case& c : cases) {
        const auto [from, to] = remarkStretch(Remark{RemarkCode::offPitch, RemarkKind::work, c.start, c.end}, c.take);
        EXPECT_NEAR(from, c.from, 1e-9) << c.start << " " << c.take;
        EXPECT_NEAR(to, c.to, 1e-9) << c.start << " " << c.take;
    }
}

TEST_F(Panel, theCompareCardJudgesOnceAMeasureHasTwoVoices) {
    Json report = reportFixture("take_report_full.json");
    actions.state_.take = takeWith(report);
    const SingingProfile take = SingingProfile::of(*actions.state_.take->report, true);
    // The take needs a value of its own for both measures, or the card would have no rows to
    // compare.
    ASSERT_TRUE(take[ProfileMeasure::vibratoRate] && take[ProfileMeasure::heldError]);
    // One voice each: the median alone, nothing coloured, even far from the take.
    actions.state_.measures = {{ProfileMeasure::vibratoRate, MeasureRange{7.0, 7.0, 7.0, 1}},
                               {ProfileMeasure::heldError, MeasureRange{1.0, 1.0, 1.0, 1}}};
    std::vector<ReportCard> cards = build();
    const ReportCard* compare = cardKeyed(cards, "take-compare");
    ASSERT_NE(compare, nullptr);
    EXPECT_EQ(compare->title, english.compareTitle(QStringLiteral("Pop")));
    ASSERT_EQ(compare->rows.size(), 2u);
    // The rows do not follow the order in which the measures were set: the held error comes first
    // although it was given second.
    EXPECT_EQ(compare->rows[0].label, english.profileMeasure(ProfileMeasure::heldError));
    // With a single voice the hint is the median without a range.
    EXPECT_EQ(compare->rows[1].hint, u"7.0 Hz");
    for (const ReportRow& row : compare->rows) EXPECT_FALSE(row.ink.has_value()) << str(row.label);

    // Two voices for the rate: every row outside its range is amber, the one-voice one too.
    actions.state_.measures[ProfileMeasure::vibratoRate] = MeasureRange{7.5, 6.5, 7.0, 2};
    cards = build();
    compare = cardKeyed(cards, "take-compare");
    EXPECT_EQ(compare->rows[1].hint, u"7.0 Hz  (6.5 Hz \u2013 7.5 Hz)");
    // This measure still has one voice; the second voice of the other measure is what switches the
    // judging on for the whole card.
    EXPECT_EQ(compare->rows[0].ink, RowInk::accentInk);
    EXPECT_EQ(compare->rows[1].ink, RowInk::accentInk);
    // Inside the range: no colour.
    actions.state_.measures[ProfileMeasure::vibratoRate] = MeasureRange{6.0, 5.0, 5.5, 2};
    cards = build();
    // The fixture's rate of 5.6 Hz lies between 5.0 and 6.0, whereas it was below the earlier
    // range starting at 6.5.
    EXPECT_FALSE(cardKeyed(cards, "take-compare")->rows[1].ink.has_value());
}

TEST_F(Panel, theReferenceCardOffersTheOtherAnalysedVoices) {
    Json report = reportFixture("take_report_full.json");
    actions.state_.take = takeWith(report);
    // The same id as the first shelf voice, which marks that voice as the take itself.
    actions.state_.take->itemId = "self";
    // The take's own voice and a voice never analysed are no candidates.
    actions.shelf = {voiceItem("self", "Me", ReferenceStyle::pop, report),
                     voiceItem("raw", "Unheard", ReferenceStyle::pop, std::nullopt)};
    EXPECT_EQ(cardKeyed(build(), "take-reference"), nullptr);

    actions.shelf.push_back(voiceItem("ada", "Ada", ReferenceStyle::soul, report));
    std::vector<ReportCard> cards = build();
    const ReferencePart* part = &*cardKeyed(cards, "take-reference")->reference;
    // Entry 0 stands for no voice, so the candidates start at 1, each written with its style.
    EXPECT_EQ(part->items, (std::vector<QString>{QStringLiteral("No voice"), QStringLiteral("Ada \u00b7 Soul")}));
    EXPECT_EQ(part->picked, 0);
    EXPECT_EQ(part->hint, u"Pick a voice of the References tab to compare this take with.");
    EXPECT_TRUE(part->lines.empty());

    // The choice is kept as the id of the voice and not as its position, so it can be checked
    // against a shelf that has changed.
    actions.state_.reference = "ada";
    cards = build();
    part = &*cardKeyed(cards, "take-reference")->reference;
    EXPECT_EQ(part->picked, 1);
    EXPECT_EQ(part->columns, english.referenceColumns(QStringLiteral("Ada")));
    ASSERT_FALSE(part->lines.empty());
    // Headings and values share one list; a heading line opens each group.
    EXPECT_TRUE(part->lines[0].heading);
    EXPECT_EQ(part->lines[0].label, english.compareGroup(CompareGroup::vibrato));
    EXPECT_EQ(part->lines[1].key, "take-reference-vibratoShare");
    // Ada was given the same report as the take, so both columns show the same number.
    EXPECT_EQ(str(part->lines[1].values), "43 %  \u00b7  43 %");
    int headings = 0;
    for (const ReferenceLine& line : part->lines) headings += line.heading ? 1 : 0;
    EXPECT_GE(headings, 2);

    // The picked voice leaves the shelf: back to no voice and the hint.
    actions.shelf.pop_back();
    // Bea keeps the card alive, since without any candidate it would vanish. The stored id is
    // still Ada's and matches nobody, so entry 0 is picked.
    actions.shelf.push_back(voiceItem("bea", "Bea", ReferenceStyle::pop, report));
    cards = build();
    part = &*cardKeyed(cards, "take-reference")->reference;
    EXPECT_EQ(part->picked, 0);
    EXPECT_EQ(part->hint, english.referencePickHint());
}

TEST_F(Panel, theStylesCardPlacesTheTakeAmongEachStylesSingers) {
    Json report = reportFixture("take_report_full.json");
    // The values are changed to check how they are written: about three significant digits, so
    // 1.234 becomes 1.23 and 123.4 becomes 123, and a percentile in whole numbers, so 96.6 becomes
    // 97th.
    report["styles"][0]["placements"][0]["value"] = 1.234;
    report["styles"][0]["placements"][0]["percentile"] = 96.6;
    report["styles"][0]["placements"][1]["value"] = 123.4;
    actions.state_.take = takeWith(report);
    const ReportCard styles = *cardKeyed(build(), "take-styles");
    EXPECT_EQ(styles.title, u"Style profiles");
    // A style with placements gives one row for each of them, labelled with its name and the
    // measure; a style without any gives a single row with its name.
    EXPECT_EQ(labels(styles.rows),
              (std::vector<std::string>{"Pop: vibrato.rate", "Pop: tone.centroid", "Classical", "Jazz"}));
    EXPECT_EQ(values(styles.rows), (std::vector<std::string>{"1.23, 97th percentile", "123, 97th percentile",
                                                             "read on its own", "no data yet"}));
    // Both Pop rows show the 97th percentile, yet one is as the singers do and the other outside,
    // so the verdict is not derived from the written percentile.
    EXPECT_EQ(styles.rows[0].hint, u"as its singers do");
    EXPECT_FALSE(styles.rows[0].ink.has_value());
    EXPECT_EQ(styles.rows[1].hint, u"outside what its singers do");
    EXPECT_EQ(styles.rows[1].ink, RowInk::accentInk);
    EXPECT_FALSE(styles.rows[2].ink.has_value());
    // A style without data is dimmed rather than coloured as a judgement.
    EXPECT_EQ(styles.rows[3].ink, RowInk::faint);

    const ReportCard inFrench = *cardKeyed(reportCards(french, actions), "take-styles");
    // The ordinal ending is translated together with the word.
    EXPECT_EQ(str(inFrench.rows[1].value), "123, 97e centile");
    EXPECT_EQ(str(inFrench.rows[3].value), "pas encore de données");
}

// ---- the model: taps and choices go to the actions ----

TEST_F(Panel, theModelsTapsAndChoicesCallTheActions) {
    Json report = reportFixture("take_report_full.json");
    // A take of 0.1 s, so that the stretch selected for the remark has to be cut at the end of the
    // take.
    actions.state_.take = takeWith(report, 0.1);
    actions.state_.take->annotations = {Annotation{0.5, std::nullopt, "point"}, Annotation{1.0, 2.0, "span"}};
    actions.state_.selection = std::pair{0.4, 2.3};
    actions.state_.note = actions.state_.take->report->notes()[0];
    actions.remarks = {Remark{RemarkCode::offPitch, RemarkKind::work, 0.02, 0.05, 40}};
    actions.shelf = {voiceItem("ada", "Ada", ReferenceStyle::soul, report)};
    // The handle is declared before the model, so it is still there when the model is destroyed.
    TakeActionsObject handle(&actions);
    ReportPanelModel model;
    model.setActions(&handle);
    EXPECT_EQ(model.rowCount(), 0);  // built one turn later
    // Setting the actions only schedules the build; the event loop has to turn once before there
    // are rows to read.
    QCoreApplication::processEvents();
    ASSERT_GT(model.rowCount(), 10);
    EXPECT_EQ(model.data(model.index(0), ReportPanelModel::KeyRole).toString(), u"take-note");
    // The model gives the title in capitals, while the card itself keeps "Note A3".
    EXPECT_EQ(model.data(model.index(0), ReportPanelModel::TitleRole).toString(), u"NOTE A3  \u00b7  0.50 S");

    model.tapRemark(0);
    ASSERT_EQ(actions.selections.size(), 1u);
    // The remark runs from 0.02 to 0.05 s: the start is held at 0 and the end at the take's 0.1 s,
    // as in the second case of the stretch test.
    EXPECT_NEAR(actions.selections[0]->first, 0, 1e-9);
    EXPECT_NEAR(actions.selections[0]->second, 0.1, 1e-9);
    model.keepRemark(0);
    EXPECT_EQ(actions.kept.size(), 1u);

    // A point clears the selection and the note; a span selects it.
    model.tapAnnotation(0);
    // Clearing reaches the actions as a selection of nullopt, so it is recorded like any other
    // selection.
    EXPECT_EQ(actions.selections.back(), std::nullopt);
    EXPECT_FALSE(actions.state_.note.has_value());
    EXPECT_FALSE(actions.state_.selection.has_value());
    model.tapAnnotation(1);
    EXPECT_EQ(actions.selections.back(), (std::pair{1.0, 2.0}));
    // The number is the position in the take's annotations, and 1 is the span.
    model.deleteAnnotation(1);
    ASSERT_EQ(actions.unannotated.size(), 1u);
    EXPECT_EQ(actions.unannotated[0].text, "span");

    // Here the argument is a position in the list of styles, where 3 is rock.
    model.chooseStyle(3);
    EXPECT_EQ(actions.heard, (std::vector<ReferenceStyle>{ReferenceStyle::rock}));
    model.pickReference(1);
    model.pickReference(0);
    // Position 1 is translated into the id of the first candidate, and position 0 into no voice.
    EXPECT_EQ(actions.compared, (std::vector<std::optional<std::string>>{std::string("ada"), std::nullopt}));

    // A change of the state shows after the handle's notification.
    handle.notify();
    // The rebuild waits for the next turn of the event loop, as after setActions.
    QCoreApplication::processEvents();
    // Tapping the point cleared the note, so its card is gone, and tapping the span selected a
    // stretch, whose card now comes first.
    EXPECT_EQ(model.data(model.index(0), ReportPanelModel::KeyRole).toString(), u"take-summary");
}

}  // namespace
}  // namespace ondrel::app

// The song page's model over a song read from its JSON: section headings and loop tempos at a
// speed, the facts' tempo and tuning lines, the scale necks and degree labels, and the runs of the
// whole song and of a section.
#include "app/engine/tests/qt_app.hpp"
#include "app/ui/song_page/song_page.hpp"
#include "app/ui/tests/lessons_page_fixture.hpp"

#include <gtest/gtest.h>

namespace ondrel::app {
namespace {

// Ten bars in four sections, starting at bars 1, 5, 9 and 10. A note is written string.fret, so
// "3.5" is fret 5 on the third string, and the "h" in "3.5h" marks a technique. Intro and Verse
// have chords, Verse and Turn have scales and a practice loop: the counts checked below rest on
// this.
Json songJson() {
    return Json::parse(R"({
        "key": "C",
        "rights": {"status": "licensed", "provider": "Ondrel", "holder": "Someone"},
        "sound": "Clean and bright",
        "sections": [
            {"bar": 1, "title": "Intro", "chords": ["C", "G"]},
            {"bar": 5, "title": "Verse", "chords": ["C", "F#"], "scale": {"root": "C", "pattern": "Lydian"},
             "practice": {"tempo": {"unit": "4", "from": 80, "to": 120}, "reps": 3}},
            {"bar": 9, "title": "Turn", "scale": {"root": "A", "pattern": "Blues scale"},
             "practice": {"tempo": {"unit": "4", "from": 60}, "reps": 2}},
            {"bar": 10, "title": "End"}
        ],
        "tab": {"tuning": ["E2", "A2", "D3", "G3", "B3", "E4"], "capo": 2,
                "bars": ["6.0 5.0 4.0 3.0", "6.0 6.0 6.0 6.0", "6.0 6.0 6.0 6.0", "6.0 6.0 6.0 6.0",
                         "3.5 3.6 3.5h 3.6", "3.5 3.6 3.5 3.6", "3.5 3.6 3.5 3.6", "3.5 3.6 3.5 3.6",
                         "1.7 1.8 1.9 1.10", "6.0 6.0 6.0 6.0"]}
    })");
}

// Tests pass a changed song to vary its facts. The level is left as it comes, which the run test
// reads as foundations.
LessonItem songLesson(Json json = songJson()) {
    LessonItem item = testing::lessonItem("song-1", LessonKind::song, "Sunny riff");
    item.check = "You can play it";
    item.song = SongAnalysis::fromJson(json, item.title);
    return item;
}

class SongPageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::ensureQtApp();
        harness.make(testing::catalogueOf({songLesson()}));
        page.setLessons(harness.lessons.get());
        page.setItemValue(QStringLiteral("song-1"));
    }
    // The index counts from zero: 1 is the Verse, 2 the Turn.
    QVariantMap section(int index) const { return page.sections()[index].toMap(); }

    testing::LessonsHarness harness;
    SongPageModel page;
};

TEST_F(SongPageTest, SectionsAreHeadedByTheirBarsAndLoopAtTheSpeedWithinTheTempoRange) {
    // A section lasts until the bar before the next one starts: the Verse runs from 5 to 8 because
    // the Turn begins at 9. The Turn is a single bar, as the End begins at 10, and so reads "Bar
    // 9".
    EXPECT_EQ(section(1)["bars"], "Bars 5–8");
    EXPECT_EQ(section(2)["bars"], "Bar 9");
    EXPECT_EQ(section(1)["loop"], "3 times round, from 80 to 120 bpm");
    page.setSpeed(0.25);
    EXPECT_EQ(page.speedText(), "Speed 25%");
    // Both ends of the range are scaled: 80 and 120 at a quarter speed give 20 and 30.
    EXPECT_EQ(section(1)["loop"], "3 times round, from 20 to 30 bpm");
    // 60 at a quarter speed would be 15, below the slowest tempo allowed.
    EXPECT_EQ(section(2)["loop"], "2 times round at 20 bpm") << "15 is raised to 20";
    // A copy, because the catalogue's song is shared with the page and must keep its unit.
    Exercise eighths = harness.lessons->catalogue().items[0].song->sections[1].exercise;
    eighths.unit = "8";
    // The same pace counted in another unit: 80 quarters a minute are 160 eighths, and 90 quarters
    // are 60 dotted quarters, each lasting one and a half.
    EXPECT_EQ(loopTempo(80, 1.0, eighths), 160);
    eighths.unit = "4.";
    EXPECT_EQ(loopTempo(90, 1.0, eighths), 60);
}

TEST_F(SongPageTest, TheFactsNameTheTempoInTheSongsBeatTheTuningAndTheCapo) {
    EXPECT_EQ(page.keyLine(), "Key: C major · 80 bpm · 4/4");
    EXPECT_EQ(page.tuningLine(), "Standard tuning · Capo at fret 2");
    Json json = songJson();
    // Only the lowest string changes, from E2 to D2. That is enough for the tuning to be spelled
    // out string by string.
    json["tab"]["tuning"] = Json::array({"D2", "A2", "D3", "G3", "B3", "E4"});
    json["tab"]["capo"] = 0;
    json["tab"]["beats"] = 6;
    json["tab"]["unit"] = 8;
    json["tab"]["tempo"] = 90;
    json["tab"]["bars"] = Json::array({"6.0*6", "6.0*6", "6.0*6", "6.0*6", "6.0*6", "6.0*6", "6.0*6", "6.0*6", "6.0*6", "6.0*6"});
    SongPageModel other;
    other.setItem(songLesson(json));
    // The tempo of 90 counts quarters, but 6/8 is felt in dotted quarters: 90 / 1.5 = 60.
    EXPECT_EQ(other.keyLine(), "Key: C major · 60 bpm (♩.) · 6/8");
    EXPECT_EQ(other.tuningLine(), "Tuning: D2 A2 D3 G3 B3 E4 · No capo");
    const QVariantList techniques = page.techniques();
    // The song holds one marked note, the "3.5h" in bar 5.
    ASSERT_EQ(techniques.size(), 1);
    EXPECT_EQ(techniques[0].toMap()["letter"], "h");
}

TEST_F(SongPageTest, TheHarmonyMarksChordsOutsideTheKeyAndNamesEachScale) {
    EXPECT_EQ(page.keyChordsLabel(), "The chords of the key of C");
    EXPECT_EQ(page.keyChords(), "C I   Dm ii   Em iii   F IV   G V   Am vi   B° vii°");
    const QVariantList sections = page.chordSections();
    ASSERT_EQ(sections.size(), 2);
    const QVariantList verse = sections[1].toMap()["chords"].toList();
    EXPECT_FALSE(verse[0].toMap()["outside"].toBool());
    // F# is not among the seven chords of C major listed above, while the C before it is.
    EXPECT_TRUE(verse[1].toMap()["outside"].toBool());
    EXPECT_TRUE(verse[1].toMap()["text"].toString().endsWith(" · outside the key"));
    const QVariantList scales = page.scales();
    // Only sections that name a scale are listed, so Intro and End are left out.
    ASSERT_EQ(scales.size(), 2);
    EXPECT_EQ(scales[0].toMap()["title"].toString(), "Verse: the C lydian mode");
    EXPECT_EQ(scales[0].toMap()["key"], "song-scale-Verse");
}

TEST_F(SongPageTest, NecksSpanTheSectionsFretsAndLabelTheDegreesByThePattern) {
    const SongAnalysis& song = *harness.lessons->catalogue().items[0].song;
    SongSection open = song.sections[0];
    // The Intro plays nothing but open strings yet has no scale, so it borrows the Verse's to have
    // a neck to draw.
    open.scale = song.sections[1].scale;
    const ScaleNeck wide = scaleNeck(song, open);
    EXPECT_EQ(wide.firstFret, 0);
    EXPECT_EQ(wide.frets, 12) << "open strings only draw frets 0 to 12";
    const ScaleNeck narrow = scaleNeck(song, song.sections[1]);
    // The neck starts one fret below the lowest one played, 5 - 1 = 4, and frets is the span from
    // there: 4 + 4 = 8, the highest fret a note may have.
    EXPECT_EQ(narrow.firstFret, 4);
    EXPECT_EQ(narrow.frets, 4) << "frets 5 and 6 draw 4 to 8";
    int highest = 0;
    for (const FretNote& note : narrow.notes) highest = std::max(highest, note.fret);
    EXPECT_EQ(highest, 8);
    // With capo 2 the A string's fret 7 sounds F♯ (45 + 2 + 7): the Lydian ♯4 over C.
    bool raised = false;
    // Strings count from 0 at the lowest, so 1 is the A string. The sum 54 is six semitones above
    // a C, which is the interval checked. The capo's 2 must be added, or the note would be E.
    for (const FretNote& note : narrow.notes)
        if (note.string == 1 && note.fret == 7) raised = note.degree == "♯4" && note.interval == 6 && note.name == "F♯";
    EXPECT_TRUE(raised);
    // Six semitones have two names. The pattern's other intervals decide: a raised fourth in the
    // one, a lowered fifth in the blues scale.
    EXPECT_EQ(degreeLabel(6, notePatterns()[9].intervals), "♯4");
    EXPECT_EQ(degreeLabel(6, song.sections[2].scale->pattern.intervals), "♭5");
}

TEST_F(SongPageTest, ASectionRunsUnderItsOwnIdAndTitleAndThePlayStartsTheSong) {
    const LessonItem& lesson = harness.lessons->catalogue().items[0];
    const LessonItem whole = songRun(lesson);
    EXPECT_EQ(whole.id, "song-1");
    EXPECT_EQ(whole.check, "You can play it");
    ASSERT_EQ(whole.exercises.size(), 1u);
    // The section index counts from zero but the id from one, so index 2 gives "song-1#3". A
    // section run drops the song's check, setups and analysis and keeps one exercise.
    const LessonItem third = songRun(lesson, 2);
    EXPECT_EQ(third.id, "song-1#3");
    EXPECT_EQ(third.title, "Sunny riff · Turn");
    EXPECT_TRUE(third.check.empty());
    EXPECT_EQ(third.level, Level::foundations);
    // The catalogue's lesson is const, so a copy takes the other level, which both the whole run
    // and a section's must carry over.
    LessonItem harder = lesson;
    harder.level = Level::intermediate;
    EXPECT_EQ(songRun(harder).level, Level::intermediate);
    EXPECT_EQ(songRun(harder, 0).level, Level::intermediate);
    EXPECT_TRUE(third.setups.empty());
    EXPECT_FALSE(third.song.has_value());
    ASSERT_EQ(third.exercises.size(), 1u);
    // The exercise keeps its written tempo of 60. The chosen speed travels beside it as
    // request.scale and is not worked into the tempo here.
    EXPECT_EQ(third.exercises[0].from, 60);
    QVariant wanted;
    QObject::connect(&page, &SongPageModel::runWanted, [&](const QVariant& request) { wanted = request; });
    page.setSpeed(0.5);
    page.playPressed(2);
    ASSERT_TRUE(wanted.canConvert<RunRequest>());
    const RunRequest request = wanted.value<RunRequest>();
    EXPECT_EQ(request.lesson.id, "song-1#3");
    EXPECT_EQ(request.scale, 0.5);
    EXPECT_EQ(request.clock, RunClock::click);
    EXPECT_FALSE(request.backing.has_value());
    EXPECT_FALSE(request.resume.has_value());
    EXPECT_EQ(harness.lessons->lastItem(), std::optional<std::string>("song-1")) << "the song lesson itself was opened";
}

}  // namespace
}  // namespace ondrel::app

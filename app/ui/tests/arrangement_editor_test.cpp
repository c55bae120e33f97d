// The song plan editor's model: its plan, fields, cards, problems, book and export against a
// recording transport, a virtual clock and a book in a temporary folder; the preview's texts and
// the piano roll painted on an image.
#include "app/accompaniment/midi_file.hpp"
#include "app/rig/tests/controller_fixture.hpp"
#include "app/rig/tests/store_fixture.hpp"
#include "app/rig/tests/wait_until.hpp"
#include "app/ui/accompaniment/arrangement_editor.hpp"
#include "app/ui/accompaniment/arrangement_playback.hpp"
#include "app/ui/accompaniment/arrangement_roll.hpp"

#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace ondrel::app {
namespace {

using testing::ControllerTest;
using testing::finish;
using testing::startTask;
using testing::waitUntil;

// Starts from the shared capabilities and overwrites just the two guitar flags, so a test can
// greet with a guitar that has no transport, or with no guitar at all.
std::string welcomeWith(bool guitar, bool transport) {
    Json capabilities = testing::capabilitiesJson();
    capabilities["guitar"] = guitar;
    capabilities["guitar_transport"] = transport;
    return testing::line({{"type", "welcome"},
                          {"protocol", 1},
                          {"engine", "test engine"},
                          {"capabilities", capabilities},
                          {"state", testing::stateJson(0)}});
}

// The pair is the guitar's tick and whether it has ended. With nullopt the "guitar" key is left
// out altogether, which is how the tests report that no guitar part is present.
std::string metersWith(std::optional<std::pair<std::int64_t, bool>> guitar) {
    Json meters = {{"type", "meters"}, {"input_peak", 0}, {"output_peak", 0}, {"load", 0.1}};
    if (guitar) meters["guitar"] = {{"tick", guitar->first}, {"ended", guitar->second}};
    return testing::line(meters);
}

// Runs an editor on the controller fixture's virtual clock, with a real preset store in a
// temporary folder. The book is built over the store and the editor points to the book, so they
// are made in that order and released in reverse.
class EditorTest : public ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        ASSERT_TRUE(folder.isValid());
        store = std::make_unique<FilePresetStore>(folder.path() + QStringLiteral("/ondrel"));
        book = std::make_unique<accompaniment::ArrangementBook>(*store);
        editor = std::make_unique<ArrangementEditor>();
        // The editor shares the fixture's clock, so clock.advance() drives the polls of its watch
        // without real waiting.
        editor->setClock(&clock);
        // Keeps the exported bytes and name in memory. It finishes without suspending, so a test
        // can look at the result straight after startTask().
        editor->setExporter([this](std::vector<std::uint8_t> bytes, QString name) -> QCoro::Task<> {
            exported.emplace_back(std::move(bytes), std::move(name));
            co_return;
        });
    }
    void TearDown() override {
        // The editor goes first because it was given a plain pointer to the book, and the book in
        // turn refers to the store.
        editor.reset();
        book.reset();
        store.reset();
    }
    // The editor shown over the book, its load finished.
    void show() {
        // The book must be set before start(), which shows the example at once and replaces it
        // when the book holds a current plan. Waiting for the load keeps a late replacement from
        // overwriting a test's edits.
        editor->setBook(book.get());
        editor->start();
        ASSERT_TRUE(waitUntil([&] { return !editor->loadingBook(); }));
    }
    // The welcome is delivered before setRig(), so the editor is handed a rig that has already
    // been told its capabilities.
    void greetWith(bool guitar, bool guitarTransport) {
        transport.deliver(welcomeWith(guitar, guitarTransport));
        transport.deliver(testing::doneLine(1));
        editor->setRig(rig.get());
    }
    // Parses the recorded lines and keeps only the three guitar commands, in the order sent, so
    // other traffic of the controller does not disturb counts or back(). Calling back() on the
    // result needs at least one such command to have been sent.
    std::vector<Json> sent() const {
        std::vector<Json> out;
        for (const std::string& line : transport.sent) {
            Json json = Json::parse(line);
            const std::string type = json["type"];
            if (type == "play_guitar" || type == "loop_guitar" || type == "stop_guitar") out.push_back(json);
        }
        return out;
    }
    // A reference into the working plan, looked up anew at each call. Don't hold it across an
    // edit; test for an absent key with contains() before indexing.
    const Json& section(int index) const { return (*editor->plan())["sections"][static_cast<std::size_t>(index)]; }

    QTemporaryDir folder;
    std::unique_ptr<FilePresetStore> store;
    std::unique_ptr<accompaniment::ArrangementBook> book;
    std::unique_ptr<ArrangementEditor> editor;
    // One entry for each export, in order, so exported[1] is the second export of the test.
    std::vector<std::pair<std::vector<std::uint8_t>, QString>> exported;
};

TEST_F(EditorTest, anEmptyBookShowsTheExampleAndABookWithACurrentPlanReplacesIt) {
    show();
    EXPECT_EQ(editor->name(), "My song");
    const Json& plan = *editor->plan();
    // Comparing the whole text fixes the order of the keys as well as their values.
    EXPECT_EQ(writeCompact(plan),
              R"({"version":1,"instrument":"electric-guitar","tempo":96,"meter":{"beats":4,"unit":4},)"
              R"("feel":{"timing":8,"velocity":6,"seed":1},"sections":[)"
              R"({"name":"Verse","repeats":2,"bars":4,"style":"strum","subdivision":2,"pattern":"D_DU_UDU","chords":"Am | F | C | G"},)"
              R"({"name":"Chorus","repeats":1,"bars":4,"style":"arpeggio","subdivision":2,"pattern":"13241324","chords":"F | G | Am | Am"}]})");
    EXPECT_TRUE(editor->playable());
    EXPECT_TRUE(editor->names().isEmpty());  // no Open menu
    EXPECT_FALSE(editor->canDelete());       // no delete button
    const QVariantMap fields = editor->fields();
    EXPECT_EQ(fields["tempo"].toString(), "96");
    EXPECT_EQ(fields["beats"].toString(), "4");
    EXPECT_EQ(fields["unit"].toInt(), 4);
    EXPECT_EQ(fields["timing"].toString(), "8");
    EXPECT_EQ(fields["velocity"].toString(), "6");
    const QVariantList cards = editor->cards();
    ASSERT_EQ(cards.size(), 2);
    EXPECT_EQ(cards[0].toMap()["name"].toString(), "Verse");
    EXPECT_EQ(cards[0].toMap()["repeats"].toString(), "2");
    EXPECT_EQ(cards[1].toMap()["style"].toString(), "arpeggio");
    EXPECT_EQ(cards[1].toMap()["chords"].toString(), "F | G | Am | Am");

    // Saved and current in the book: a later showing opens it, first section selected.
    editor->select(1);
    editor->setName("Kept");
    editor->setTempo("120");
    startTask(editor->save());
    EXPECT_EQ(editor->names(), QStringList{"Kept"});
    EXPECT_TRUE(editor->canDelete());
    // A second book over the same store has to read the plan back from storage, so this checks
    // what was really saved and not what the first book remembers.
    auto later = std::make_unique<accompaniment::ArrangementBook>(*store);
    ArrangementEditor again;
    again.setBook(later.get());
    again.start();
    EXPECT_EQ(again.name(), "My song");  // until the book has loaded
    ASSERT_TRUE(waitUntil([&] { return !again.loadingBook(); }));
    EXPECT_EQ(again.name(), "Kept");
    EXPECT_EQ((*again.plan())["tempo"], 120);
    // The first editor had section 1 selected; the selection does not travel with the saved plan.
    EXPECT_EQ(again.selected(), 0);
    // The fields were built twice: for the example at start() and for the plan that replaced it.
    EXPECT_EQ(again.generation(), 2);

    // In French the example is "Mon morceau".
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    ArrangementEditor french;
    french.start();
    // The default locale belongs to the whole process, so it is put back before the checks. The
    // French editor keeps its names because its plan was already made in start().
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(french.name(), "Mon morceau");
    EXPECT_EQ((*french.plan())["sections"][0]["name"], "Couplet");
    EXPECT_EQ((*french.plan())["sections"][1]["name"], "Refrain");
}

TEST_F(EditorTest, fieldsStoreWhatIsTypedAndTheCheckJudgesIt) {
    show();
    const int generation = editor->generation();
    // Text that is not a number is stored as typed instead of being dropped or corrected. The
    // check can then report it, while the user's input stays in the field.
    editor->setSectionBars(0, "12a");
    EXPECT_EQ(section(0)["bars"], "12a");
    ASSERT_FALSE(editor->problems().isEmpty());
    EXPECT_TRUE(editor->problems()[0].startsWith("Section 1 (Verse)")) << editor->problems()[0].toStdString();
    EXPECT_FALSE(editor->playable());  // Play and MIDI disabled
    // With a problem in the plan the export ends without calling the exporter.
    startTask(editor->exportPlan());
    EXPECT_TRUE(exported.empty());
    editor->setSectionBars(0, "12");
    // Once the text reads as a number it is stored as a number, not as the string "12".
    EXPECT_EQ(section(0)["bars"], 12);
    EXPECT_TRUE(editor->problems().isEmpty());
    EXPECT_TRUE(editor->playable());
    EXPECT_EQ(editor->generation(), generation);  // typing never rebuilds the fields

    struct MeterCase {
        const char* typed;
        Json stored;
    } meters[] = {{"3 / 4", Json{{"beats", 3}, {"unit", 4}}}, {" 6/8 ", Json{{"beats", 6}, {"unit", 8}}},
                  {"3-4", "3-4"},                             {" 7 - 8 ", "7 - 8"}};
    // A slash form becomes an object, with or without spaces around its parts. Anything else stays
    // a string trimmed at its ends only: " 7 - 8 " is kept as "7 - 8", inner spaces included.
    for (const MeterCase& c : meters) {
        editor->setSectionMeter(1, c.typed);
        EXPECT_EQ(section(1)["meter"], c.stored) << c.typed;
    }
    // The last case left the string "7 - 8" as the section's meter, which the check refuses.
    EXPECT_FALSE(editor->playable());
    editor->setSectionMeter(1, "3/4");
    EXPECT_EQ(editor->cards()[1].toMap()["meter"].toString(), "3/4");
    // A blank meter or tempo in a section removes the key, as a section need not have its own. The
    // plan's tempo has no such way out: blank is stored as "" below and makes the plan unplayable.
    editor->setSectionMeter(1, "  ");
    EXPECT_FALSE(section(1).contains("meter"));
    editor->setSectionTempo(1, "140");
    EXPECT_EQ(section(1)["tempo"], 140);
    editor->setSectionTempo(1, "");
    EXPECT_FALSE(section(1).contains("tempo"));
    editor->setTempo("");
    EXPECT_EQ((*editor->plan())["tempo"], "");
    EXPECT_FALSE(editor->playable());
    // Numbers are trimmed and may be hexadecimal: 0x60 is 6 × 16 = 96.
    editor->setTempo(" 0x60 ");
    EXPECT_EQ((*editor->plan())["tempo"], 96);
    // Beats and unit share one object, so setting one must leave the other as it was; the same
    // goes for timing within the feel, whose velocity and seed survive.
    editor->setBeats("3");
    EXPECT_EQ((*editor->plan())["meter"], (Json{{"beats", 3}, {"unit", 4}}));
    editor->setUnit(8);
    EXPECT_EQ((*editor->plan())["meter"], (Json{{"beats", 3}, {"unit", 8}}));
    editor->setTiming("20");
    EXPECT_EQ((*editor->plan())["feel"], (Json{{"timing", 20}, {"velocity", 6}, {"seed", 1}}));

    // A riff of four bars, then strummed again; the subdivision drops pattern and accents.
    editor->setSectionAccents(0, ">...>...");
    editor->setSectionMute(0, true);
    // The bars were 12 from the typing above. A new riff gets one tab line for each bar, so 4 bars
    // give the four lines expected below.
    editor->setSectionBars(0, "4");
    const int beforeStyle = editor->generation();
    editor->setSectionStyle(0, "riff");
    EXPECT_EQ(section(0)["tab"], Json::array({"6.0 6.3 5.0 5.2", "6.0 6.3 5.0 5.2", "6.0 6.3 5.0 5.2", "6.0 6.3 5.0 5.2"}));
    for (const char* key : {"chords", "pattern", "accents", "mute"}) EXPECT_FALSE(section(0).contains(key)) << key;
    // The card is built anew for its style at once: its fields are the riff's, with its lines.
    EXPECT_EQ(editor->generation(), beforeStyle + 1);
    // Four tab lines are joined by three line breaks in the card's text.
    const QVariantMap card = editor->cards().at(0).toMap();
    EXPECT_EQ(card["style"], "riff");
    EXPECT_EQ(card["tab"].toString().count(QLatin1Char('\n')), 3);
    // Lines are trimmed and the empty one is dropped, so the text gives two bars' entries, with
    // the single spaces inside them kept.
    editor->setSectionTab(0, " 6.5 6.7h \n\n 5.5/2 -/2\n");
    EXPECT_EQ(section(0)["tab"], Json::array({"6.5 6.7h", "5.5/2 -/2"}));
    // The riff removed the old chords, so strumming cannot bring back "Am | F | C | G"; it starts
    // from the single chord C.
    editor->setSectionStyle(0, "strum");
    EXPECT_FALSE(section(0).contains("tab"));
    EXPECT_EQ(section(0)["chords"], "C");
    editor->setSectionPattern(1, "1234");
    editor->setSectionAccents(1, ">...");
    editor->setSectionSubdivision(1, 4);
    EXPECT_EQ(section(1)["subdivision"], 4);
    EXPECT_FALSE(section(1).contains("pattern"));
    EXPECT_FALSE(section(1).contains("accents"));
}

TEST_F(EditorTest, cardsMoveRemoveAndAdd) {
    show();
    // Works out from a card's own index and count which buttons would be enabled: "earlier" needs
    // a card before it, "later" one after it, and removing needs at least two cards.
    auto enabled = [&](int index, const char* what) {
        const QVariantMap card = editor->cards()[index].toMap();
        const int at = card["index"].toInt();
        const int count = card["count"].toInt();
        if (std::string(what) == "earlier") return at >= 1;
        if (std::string(what) == "later") return at < count - 1;
        return count >= 2;
    };
    EXPECT_FALSE(enabled(0, "earlier"));
    EXPECT_TRUE(enabled(0, "later"));
    EXPECT_TRUE(enabled(1, "earlier"));
    EXPECT_FALSE(enabled(1, "later"));
    EXPECT_TRUE(enabled(0, "remove"));
    const int generation = editor->generation();
    editor->move(0, 1);
    EXPECT_EQ(section(0)["name"], "Chorus");
    EXPECT_EQ(editor->selected(), 1);  // the moved card
    EXPECT_EQ(editor->generation(), generation + 1);
    // The new section goes last and takes its name from its place, the third. The selection stays
    // on the moved card.
    editor->addSection();
    EXPECT_EQ(writeCompact(section(2)),
              R"({"name":"Section 3","repeats":1,"bars":4,"style":"strum","subdivision":2,"chords":"C | G | Am | F"})");
    EXPECT_EQ(editor->selected(), 1);
    editor->remove(2);
    EXPECT_EQ(editor->selected(), 0);  // removing selects the first
    // Only the Chorus is left, so its card can be neither removed nor moved.
    editor->remove(1);
    EXPECT_FALSE(enabled(0, "remove"));
    EXPECT_FALSE(enabled(0, "later"));
    // One step for each of the four changes: the move, the added section and the two removals.
    EXPECT_EQ(editor->generation(), generation + 4);
}

TEST_F(EditorTest, problemsListTwelveThenHowManyMore) {
    show();
    // The two counts lie on either side of the limit: 12 problems are listed in full with no
    // closing line, and 13 list 12 and tell of 1 more.
    for (int count : {12, 13}) {
        Json plan = ArrangementEditor::examplePlan(S(false));
        plan["sections"] = Json::array();
        // Each section has exactly one fault, bars that are not a number, so the number of
        // problems equals the number of sections.
        for (int i = 0; i < count; ++i) plan["sections"].push_back(Json{{"name", "S"}, {"bars", "x"}, {"chords", "C"}});
        editor->open("Many", plan);
        EXPECT_EQ(editor->planProblems().size(), static_cast<std::size_t>(count));
        EXPECT_EQ(editor->problems().size(), 12);
        EXPECT_EQ(editor->moreProblems(), count == 13 ? "And 1 more." : "");
    }
}

TEST_F(EditorTest, savesExportsAndDeletesUnderTrimmedNames) {
    show();
    // A name of blanks only is saved as "Song" and exported as "song.mid", but the text in the
    // name field is not replaced.
    editor->setName("   ");
    startTask(editor->save());
    EXPECT_EQ(editor->names(), QStringList{"Song"});
    EXPECT_EQ(editor->name(), "   ");
    startTask(editor->exportPlan());
    ASSERT_EQ(exported.size(), 1u);
    EXPECT_EQ(exported[0].second, "song.mid");
    EXPECT_EQ(exported[0].first, accompaniment::midi(editor->performance()->plan()));
    EXPECT_EQ(editor->exportLimitLines().size(), 2);  // the sound and the frets
    editor->setName("  Ballad ");
    startTask(editor->exportPlan());
    EXPECT_EQ(exported[1].second, "Ballad.mid");
    // This edit comes after "Song" was saved, so "Ballad" is stored with tempo 90 and "Song" keeps
    // 96; the openings below rely on that difference.
    editor->setTempo("90");
    EXPECT_TRUE(editor->exportLimitLines().isEmpty());  // gone at the next edit
    startTask(editor->save());
    EXPECT_EQ(editor->names(), (QStringList{"Ballad", "Song"}));
    EXPECT_FALSE(editor->canDelete());  // the name as shown is untrimmed
    editor->setName("Ballad");
    EXPECT_TRUE(editor->canDelete());

    // A stored plan is a copy: editing the working plan does not touch it.
    editor->setTempo("100");
    EXPECT_EQ((*book->plan("Ballad"))["tempo"], 90);
    editor->openNamed("Song");
    EXPECT_EQ(editor->name(), "Song");
    EXPECT_EQ((*editor->plan())["tempo"], 96);
    // The task is held in a local while waitUntil() lets it run on. After the deletion the editor
    // falls back to the example, not to the other stored plan.
    auto deleting = editor->deletePlan();
    ASSERT_TRUE(waitUntil([&] { return editor->name() == "My song"; }));
    EXPECT_EQ(editor->names(), QStringList{"Ballad"});
    EXPECT_FALSE(editor->canDelete());
    EXPECT_EQ(*editor->plan(), ArrangementEditor::examplePlan(S(false)));
}

TEST_F(EditorTest, chordListsReadAsBars) {
    const Json list = Json::array({Json{{"bar", 1}, {"chord", "Am"}}, Json{{"bar", 2}, {"beat", 3}, {"chord", "G"}}});
    // The second argument is the beats in a bar. Beat 3 of bar 2 is written as two dots for beats
    // 1 and 2 and then the chord.
    EXPECT_EQ(ArrangementEditor::barsOf(list, 4), "Am | . . G");
    // With one beat in a bar, beat 3 is held to the last beat there is, so G fills the second bar.
    EXPECT_EQ(ArrangementEditor::barsOf(list, 1), "Am | G");
    // Bar 2 has no chord of its own and is written as a single dot, which keeps G in the third
    // bar.
    EXPECT_EQ(ArrangementEditor::barsOf(Json::array({Json{{"bar", 1}, {"chord", "Am"}}, Json{{"bar", 3}, {"beat", 3}, {"chord", "G"}}}), 4),
              "Am | . | . . G");
    // D replaces C because both stand at bar 1, beat 1, and beat 9 is held to beat 4, giving "D .
    // . E". The text "x" and the entry without a chord are skipped and add no bar.
    EXPECT_EQ(ArrangementEditor::barsOf(Json::array({Json{{"bar", 1}, {"chord", "C"}}, Json{{"bar", 1}, {"chord", "D"}},
                                                     Json{{"bar", 1}, {"beat", 9}, {"chord", "E"}}, "x", Json{{"bar", 1.5}}}),
                                        4),
              "D . . E");
    EXPECT_EQ(ArrangementEditor::barsOf(Json::array(), 4), "");
    show();
    editor->setSectionChords(0, "Am");
    editor->edit([&](Json& plan) { plan["sections"][0]["chords"] = list; });
    // The list was put into the plan by edit(); opening that plan builds the cards from it, so the
    // list has to come out as bar text.
    editor->open("List", *editor->plan());
    EXPECT_EQ(editor->cards()[0].toMap()["chords"].toString(), "Am | . . G");
}

// ---- playback ----

TEST_F(EditorTest, playsFromWhereTheGuitarIsAndLoopsTheSelectedSection) {
    show();
    greetWith(true, true);
    EXPECT_EQ(editor->playText(), "Play");
    // play() runs until it waits for the engine's answer, so the command is already recorded when
    // it returns. The task is kept in a local, and answerLast() lets it go on.
    auto first = editor->play();
    auto lines = sent();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["bpm"], 96);
    EXPECT_EQ(lines[0]["notes"].size(), editor->performance()->notes.size());
    // Optional keys are sent only when they say something: no guitar position is known yet, the
    // example has one tempo and one meter, and the input is not muted.
    for (const char* key : {"from", "tempos", "signatures", "input"}) EXPECT_FALSE(lines[0].contains(key)) << key;
    answerLast();
    EXPECT_TRUE(editor->watching());

    // A beat is 480 ticks and a 4/4 bar 1920, so tick 3840 is the start of bar 3. With the guitar
    // there, the next play continues from that tick.
    transport.deliver(metersWith({{3840, false}}));
    EXPECT_EQ(editor->playText(), "Play the changes");
    EXPECT_EQ(editor->guitarTick(), 3840);
    auto changes = editor->play();
    EXPECT_EQ(sent().back()["from"], 3840);
    answerLast();

    // Looping the Chorus: at once while a part is present, and again after the next play.
    editor->select(1);
    EXPECT_EQ(editor->loopText(), "Loop Chorus");
    auto looping = editor->loop(true);
    // The Verse takes 2 passes × 4 bars × 1920 = 15360 ticks, and the Chorus adds 4 × 1920 to end
    // at 23040.
    EXPECT_EQ(writeCompact(sent().back()), R"({"id":)" + std::to_string(lastId()) +
                                               R"(,"type":"loop_guitar","looping":{"from":15360,"to":23040}})");
    answerLast();
    // While looping, play starts at the loop's first tick, not at the guitar's 3840. The loop is
    // sent again only after the play is answered, so the task needs two answers to finish.
    auto again = editor->play();
    EXPECT_EQ(sent().back()["type"], "play_guitar");
    EXPECT_EQ(sent().back()["from"], 15360);
    answerLast();
    EXPECT_EQ(sent().back()["type"], "loop_guitar");
    EXPECT_EQ(sent().back()["looping"], (Json{{"from", 15360}, {"to", 23040}}));
    answerLast();
    EXPECT_TRUE(again.isReady());
    auto off = editor->loop(false);
    // Turning the loop off sends the same command with a null range.
    EXPECT_TRUE(sent().back()["looping"].is_null());
    answerLast();

    // A second section in 3/4: both meters from tick 0; the switches come from the editor.
    editor->setSectionPattern(1, "");
    // The pattern is emptied first because its eight steps fit 4/4 at subdivision 2; a 3/4 bar has
    // only 3 × 2 = 6.
    editor->setSectionMeter(1, "3/4");
    ASSERT_TRUE(editor->playable());
    editor->setPlayThroughRig(true);
    editor->setMuteInput(true);
    auto meters = editor->play();
    // Once a section changes the meter, the list begins with the opening meter at tick 0. The
    // tempo list below differs: it holds only the change at 15360, as the opening tempo is already
    // in "bpm".
    EXPECT_EQ(sent().back()["signatures"],
              Json::parse(R"([{"tick":0,"beats":4,"unit":4},{"tick":15360,"beats":3,"unit":4}])"));
    EXPECT_FALSE(sent().back().contains("tempos"));
    EXPECT_EQ(sent().back()["through_rig"], true);
    EXPECT_EQ(sent().back()["input"], "muted");
    answerLast();
    editor->setSectionTempo(1, "120");
    auto tempos = editor->play();
    EXPECT_EQ(sent().back()["tempos"], Json::parse(R"([{"tick":15360,"bpm":120}])"));
    answerLast();

    // Stop always, also when nothing plays; a refusal shows its detail and starts no watch.
    transport.deliver(metersWith(std::nullopt));
    auto stopping = editor->stop();
    EXPECT_EQ(sent().back()["type"], "stop_guitar");
    EXPECT_FALSE(editor->watching());
    answerLast();
    auto refused = editor->play();
    transport.deliver(testing::refusedLine(lastId(), "unsupported", "the guitar part holds 4096 notes at most"));
    EXPECT_EQ(editor->message(), "the guitar part holds 4096 notes at most");
    EXPECT_FALSE(editor->watching());
    // The editor has dealt with the refusal itself, so none is left on the rig to be shown a
    // second time.
    EXPECT_FALSE(rig->takeRefusal());
    // The tempo is 96 already, so an edit clears the message even when it changes no value.
    editor->setTempo("96");
    EXPECT_EQ(editor->message(), "");  // the next edit clears it
}

TEST_F(EditorTest, loopBeforeAnyPlaySendsNothing) {
    show();
    greetWith(true, true);
    EXPECT_TRUE(editor->loopEnabled());
    EXPECT_FALSE(editor->noTransport());
    // Before the first play there is no part to loop, so this only records the wish; the command
    // follows once the play is answered.
    auto looping = editor->loop(true);
    EXPECT_TRUE(editor->looping());
    EXPECT_TRUE(sent().empty());
    auto playing = editor->play();
    EXPECT_FALSE(sent().back().contains("from"));  // the Verse starts at 0
    answerLast();
    // The Verse is played twice, up to 15360, but the loop covers its first pass only: 4 × 1920 =
    // 7680.
    EXPECT_EQ(sent().back()["looping"], (Json{{"from", 0}, {"to", 7680}}));  // one pass of the Verse
    // Opening a plan turns looping off.
    editor->newPlan();
    EXPECT_FALSE(editor->looping());
}

TEST_F(EditorTest, withoutTheTransportOrTheGuitar) {
    show();
    greetWith(true, false);
    EXPECT_FALSE(editor->loopEnabled());
    EXPECT_TRUE(editor->noTransport());
    // The engine reports a tick, yet without the transport the position is not used: the button
    // still says "Play" and no "from" is sent.
    transport.deliver(metersWith({{3840, false}}));
    EXPECT_EQ(editor->playText(), "Play");
    auto playing = editor->play();
    EXPECT_EQ(sent().back()["type"], "play_guitar");
    EXPECT_FALSE(sent().back().contains("from"));
    answerLast();

    start();
    // With no rig at all, play() answers with a message and sends nothing.
    editor->setRig(static_cast<RigController*>(nullptr));
    auto unwelcomed = editor->play();
    EXPECT_EQ(editor->message(),
              "This engine cannot play the guitar part. Connect the app to the Ondrel Studio engine to hear it; the MIDI "
              "file can be exported meanwhile.");
    greetWith(false, false);
    // The note about the transport is for an engine that has the guitar but cannot move it; with
    // no guitar there is nothing to note.
    EXPECT_FALSE(editor->noTransport());
    auto none = editor->play();
    // Stop is normally sent even when nothing plays, but not to an engine without the guitar.
    auto stopping = editor->stop();
    EXPECT_TRUE(sent().empty());
    startTask(editor->exportPlan());
    EXPECT_EQ(exported.size(), 1u);  // the MIDI file stays available
}

TEST_F(EditorTest, theWatchNoticesAGuitarThatDoesNotMove) {
    show();
    greetWith(true, true);
    transport.deliver(metersWith({{100, false}}));
    auto playing = editor->play();
    // The watch begins with the engine's answer, not with the sending of the command.
    answerLast();
    ASSERT_TRUE(editor->watching());
    // Two polls of 500 ms have found the guitar still at tick 100, one short of the three that
    // raise the note.
    clock.advance(Millis(1000));
    EXPECT_FALSE(editor->stalled());
    clock.advance(Millis(500));  // the third still poll
    EXPECT_TRUE(editor->stalled());
    // A single poll that sees another tick is enough to take the note away.
    transport.deliver(metersWith({{600, false}}));
    clock.advance(Millis(500));
    EXPECT_FALSE(editor->stalled());
    transport.deliver(metersWith(std::nullopt));  // no guitar part counts as still
    clock.advance(Millis(1500));
    EXPECT_TRUE(editor->stalled());
    // A part that has ended is not a stalled one: the next poll closes the watch and clears the
    // note.
    transport.deliver(metersWith({{900, true}}));
    clock.advance(Millis(500));
    EXPECT_FALSE(editor->watching());
    EXPECT_FALSE(editor->stalled());
    EXPECT_EQ(editor->positionText(), "Played to the end.");
    // Stop ends the watch and its note too.
    transport.deliver(metersWith({{900, false}}));
    // The guitar stands at 900 and is no longer marked as ended, so the new watch can stall again
    // after three polls.
    auto again = editor->play();
    answerLast();
    clock.advance(Millis(1500));
    EXPECT_TRUE(editor->stalled());
    auto stopping = editor->stop();
    EXPECT_FALSE(editor->stalled());
    EXPECT_FALSE(editor->watching());
    // A removed editor's timer does nothing.
    auto last = editor->play();
    answerLast();
    // The editor is destroyed while its watch is running. The clock then passes four poll times,
    // which must not reach the removed object.
    editor.reset();
    clock.advance(Millis(2000));
}

// ---- preview ----

TEST_F(EditorTest, thePreviewOfTheExamplePlan) {
    show();
    const S s(false);
    const accompaniment::Performance& performance = *editor->performance();
    EXPECT_EQ(editor->previewTitle(), "The part: " + QString::number(performance.notes.size()) + " notes");
    const QStringList lines = editor->previewLines();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith("Verse (1) — bars 1–4 · Am ")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith("Verse (2) — bars 5–8 · Am ")) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith("Chorus (1) — bars 9–12 · F ")) << lines[2].toStdString();
    // The bars come before the first separator, so four separators mean four chords. The Chorus
    // has Am twice but lists it once, hence three.
    EXPECT_EQ(lines[0].count(" · "), 4);  // Am, F, C and G
    EXPECT_EQ(lines[2].count(" · "), 3);  // F, G and Am once
    EXPECT_TRUE(lines[0].contains("C x32010")) << lines[0].toStdString();

    EXPECT_EQ(editor->positionText(), "Stopped.");
    // 7680 ticks are 4 bars of 1920, so this is the first beat of bar 5, where the second pass of
    // the Verse begins.
    EXPECT_EQ(whereText(s, performance, 7680), "Bar 5, beat 1 · Verse (2)");
    // 23040 is the end of the twelfth bar. The position still counts on to bar 13, but no section
    // is named there.
    EXPECT_EQ(whereText(s, performance, 23040), "Bar 13, beat 1");
    greetWith(true, true);
    transport.deliver(metersWith({{7680 + 480, false}}));
    EXPECT_EQ(editor->positionText(), "Bar 5, beat 2 · Verse (2)");

    // Its own meter and tempo; chords as a list, each once in order; an unreadable tuning.
    editor->setSectionPattern(1, "");
    editor->setSectionMeter(1, "3/4");
    ASSERT_EQ(editor->previewLines().size(), 3);
    editor->setSectionTempo(1, "120");
    EXPECT_TRUE(editor->previewLines()[2].startsWith("Chorus (1) — bars 9–12 · 3/4 · 120 BPM · F "))
        << editor->previewLines()[2].toStdString();
    // The second G is not repeated, 7 is not a chord entry and "Xq" is not a readable chord, which
    // leaves G and Em in the order they first appear.
    const Json listed = {{"chords", Json::array({Json{{"bar", 1}, {"chord", "G"}}, Json{{"bar", 2}, {"chord", "Em"}},
                                                  Json{{"bar", 3}, {"chord", "G"}}, 7, Json{{"bar", 4}, {"chord", "Xq"}}})}};
    const QStringList shapes = shapesOf(listed, 4, Json::object());
    ASSERT_EQ(shapes.size(), 2);
    EXPECT_TRUE(shapes[0].startsWith("G "));
    EXPECT_TRUE(shapes[1].startsWith("Em "));
    Json tuned = Json::object();
    // One string that cannot be read leaves no shapes at all, instead of shapes for the other
    // five.
    tuned["tuning"] = Json::array({"E2", "A2", "D3", "G3", "B3", "H4"});
    EXPECT_TRUE(shapesOf(listed, 4, tuned).isEmpty());
}

TEST(ArrangementRollTest, lanesBandsNotesAndThePlayHead) {
    accompaniment::Performance performance;
    performance.tempos = {{120, 0}};
    performance.meters = {{accompaniment::Meter{}, 0}};
    // The sections meet at tick 960. On an image 192 wide for 1920 ticks, one pixel is 10 ticks,
    // so they meet at x = 96.
    performance.sections = {{0, 0, 0, 960, "A"}, {1, 0, 960, 1920, "B"}};
    // The first note covers x 0 to 48 on string 0, the second x 96 to 144 on string 5. The six
    // lanes are 96 / 6 = 16 pixels high, with string 0 at the bottom.
    performance.notes = {{accompaniment::GuitarNote{0, 480, 40, 127, 0}, 0},
                         {accompaniment::GuitarNote{960, 480, 64, 127, 5}, 1}};
    const RollColours colours{QColor(10, 10, 10), QColor(40, 40, 40), QColor(200, 0, 0), std::nullopt,
                              QColor(0, 200, 0), QColor(0, 0, 250)};
    QImage image(192, 96, QImage::Format_ARGB32);
    // White is none of the roll's colours, so a pixel the roll failed to paint would show up in
    // the checks.
    image.fill(Qt::white);
    {
        // The inner block ends the painter before the pixels are read.
        QPainter painter(&image);
        paintRoll(painter, image.size(), performance, 1440, colours);
    }
    // x = 60 is tick 600, after the first note has ended, so the bare background shows.
    EXPECT_EQ(image.pixelColor(60, 50), QColor(10, 10, 10));    // background of the first section
    EXPECT_EQ(image.pixelColor(180, 50), QColor(40, 40, 40));   // the second section's band
    EXPECT_EQ(image.pixelColor(20, 90), QColor(200, 0, 0));     // string 0 in the bottom lane
    EXPECT_EQ(image.pixelColor(20, 5), QColor(10, 10, 10));
    EXPECT_EQ(image.pixelColor(110, 5), QColor(0, 200, 0));     // string 5 on top, section 1: the secondary
    // The bottom lane runs from y = 80 to 95. Its top row stays free, which keeps notes on
    // neighbouring strings apart.
    EXPECT_EQ(image.pixelColor(20, 80), QColor(10, 10, 10));    // the lane's gap above
    // Tick 1440 lies at x = 144. The head also covers 143 but not 146, where the section's band
    // shows again; no note lies at y = 40 to confuse the check.
    EXPECT_EQ(image.pixelColor(144, 40), QColor(0, 0, 250));    // the play head at tick 1440
    EXPECT_EQ(image.pixelColor(143, 40), QColor(0, 0, 250));
    EXPECT_EQ(image.pixelColor(146, 40), QColor(40, 40, 40));
}

}  // namespace
}  // namespace ondrel::app

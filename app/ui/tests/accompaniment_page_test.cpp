// The accompaniment page: its model against a fake engine and a fake export platform, and the
// page itself drawn offscreen with its own save dialog.
#include "app/accompaniment/midi_file.hpp"
#include "app/rig/tests/controller_fixture.hpp"
#include "app/ui/accompaniment/accompaniment_page.hpp"
#include "app/ui/tests/view_fixture.hpp"
#include "test_build.hpp"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace ondrel::app {
namespace {

using testing::ControllerTest;
using testing::ViewTest;

// The fixture's capabilities with only the guitar flag replaced, so tests that differ in it differ
// in nothing else.
std::string welcomeWith(bool guitar) {
    Json capabilities = testing::capabilitiesJson();
    capabilities["guitar"] = guitar;
    return testing::line({{"type", "welcome"},
                          {"protocol", 1},
                          {"engine", "test engine"},
                          {"capabilities", capabilities},
                          {"state", testing::stateJson(0)}});
}

// Save dialog, temporary folder and sharing sheet that the test plays.
class FakePlatform : public ExportPlatform {
public:
    // Plays four outcomes: no dialog, a broken dialog, a cancelled one (chosen is empty) and a
    // chosen path. The request is recorded before anything throws, so a failed dialog still counts
    // as asked.
    QCoro::Task<std::optional<QString>> savePath(QString typeLabel, QString extension, QString suggestedName) override {
        asked.push_back(typeLabel + "|" + extension + "|" + suggestedName);
        if (!hasDialog) throw NotImplemented();
        if (dialogFails) throw std::runtime_error("the dialog broke");
        std::optional<QString> path = chosen;  // a copy: co_return of a member would move it away
        co_return path;
    }
    QString temporaryFolder() const override { return folder; }
    QCoro::Task<> share(QString path, QString mimeType, QString subject, std::optional<QRectF>) override {
        shared.push_back(path + "|" + mimeType + "|" + subject);
        throw NotImplemented();
        // Never reached, but it makes this function a coroutine: the exception then travels in the
        // task to whoever awaits it, instead of leaving the call itself.
        co_return;
    }

    bool hasDialog = true;
    bool dialogFails = false;
    std::optional<QString> chosen;
    QString folder;
    std::vector<QString> asked;
    std::vector<QString> shared;
};

// Runs the page's model without any QML. The platform is shared between test and page, so a test
// can change its fields between two exports and the page sees the new behaviour.
class AccompanimentModelTest : public ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        platform = std::make_shared<FakePlatform>();
        page.setPlatform(platform);
    }
    // Delivers the welcome and the answer to request 1 before the page gets the rig, so the page
    // meets a rig that already knows its capabilities. Until this is called the page has no rig.
    void greetWith(bool guitar) {
        transport.deliver(welcomeWith(guitar));
        transport.deliver(testing::doneLine(1));
        page.setRig(rig.get());
    }
    // Parses the sent lines anew on each call and keeps their order, so a result taken earlier
    // does not grow when the page sends more.
    std::vector<Json> sentOf(const std::string& type) const {
        std::vector<Json> out;
        for (const std::string& line : transport.sent)
            if (Json json = Json::parse(line); json["type"] == type) out.push_back(json);
        return out;
    }

    AccompanimentPage page;
    std::shared_ptr<FakePlatform> platform;
};

TEST_F(AccompanimentModelTest, playSendsTheChordLineAsItStands) {
    greetWith(true);
    EXPECT_EQ(page.chords(), "Am | F | C | G");
    EXPECT_EQ(page.tempo(), "100");
    // The task is kept in a variable because it is still waiting for the engine; the request
    // itself has already gone out when play() returns.
    auto playing = page.play();
    auto sent = sentOf("play_guitar");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["bpm"], 100);
    // Four bars of 24 notes each: 4 × 24 = 96.
    ASSERT_EQ(sent[0]["notes"].size(), 96u);
    EXPECT_EQ(writeCompact(sent[0]["notes"][0]), R"({"start":0,"duration":420,"pitch":45,"velocity":100,"string":0})");
    EXPECT_EQ(sent[0]["through_rig"], false);
    // Optional fields are left out rather than sent with a default; input appears only in the
    // second request, once muting is on.
    EXPECT_FALSE(sent[0].contains("input"));
    EXPECT_FALSE(sent[0].contains("from") || sent[0].contains("tempos") || sent[0].contains("signatures"));
    answerLast();
    EXPECT_TRUE(playing.isReady());
    EXPECT_EQ(page.notice(), "");

    // The switches are read at the next play only.
    page.setPlayThroughRig(true);
    page.setMuteInput(true);
    EXPECT_EQ(sentOf("play_guitar").size(), 1u);
    EXPECT_EQ(page.throughRigLine(), "The generated guitar is mixed with your input before the effects.");
    EXPECT_EQ(page.inputLine(),
              "The generated guitar takes the place of your input in the rig; your input comes back when it ends or stops.");
    auto again = page.play();
    sent = sentOf("play_guitar");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1]["through_rig"], true);
    EXPECT_EQ(sent[1]["input"], "muted");
    answerLast();
    page.setPlayThroughRig(false);
    EXPECT_EQ(page.throughRigLine(), "Dry synthetic guitar, without amp or effects.");
    EXPECT_EQ(page.inputLine(), "Only the generated guitar is heard; your input comes back when it ends or stops.");
    page.setMuteInput(false);
    EXPECT_EQ(page.inputLine(), "Your input is heard with it, through the rig.");
}

// The table goes through tempo form, tempo range, chord count and chord names. Play and export
// must give the same notice for each row, since both read the same two fields.
TEST_F(AccompanimentModelTest, noticesOfTheFieldsAndOfTheEngine) {
    greetWith(true);
    struct Case {
        const char* chords;
        const char* tempo;
        const char* notice;
    } cases[] = {
        {"Am | F", "100.5", "Enter a whole-number tempo."},
        {"Am | F", "", "Enter a whole-number tempo."},
        {"Am | F", "401", "Tempo must be between 20 and 400 BPM."},
        {"Am |", "100", "Enter 1 to 10 chords separated by |, one per bar."},
        {"Cmaj7", "100", "Unsupported chord: Cmaj7. Use C, Am, G7, F#, etc."},
        {"Fb", "100", "Unsupported chord: Fb. Use C, Am, G7, F#, etc."},
    };
    for (const Case& c : cases) {
        page.setChords(c.chords);
        page.setTempo(c.tempo);
        auto playing = page.play();
        EXPECT_EQ(page.notice(), c.notice) << c.chords << " at " << c.tempo;
        // Export has to check the fields before it asks for a path, which the empty asked list
        // below confirms.
        auto exporting = page.exportChords();
        EXPECT_EQ(page.notice(), c.notice);
    }
    EXPECT_TRUE(sentOf("play_guitar").empty());
    EXPECT_TRUE(platform->asked.empty());  // no dialog for a bad line

    // A good play clears the notice; a refusal shows the engine's sentence, not as the rig's.
    page.setChords("C | G");
    // Covers two edges at once: spaces around the number are accepted, and 20 itself is inside the
    // range.
    page.setTempo(" 20 ");
    auto playing = page.play();
    EXPECT_EQ(page.notice(), "");
    // The refusal carries the id of the play request, which is how it reaches that waiting call
    // and ends up in the page's notice.
    transport.deliver(testing::refusedLine(lastId(), "unsupported", "the guitar part holds 256 notes at most"));
    EXPECT_EQ(page.notice(), "the guitar part holds 256 notes at most");
    EXPECT_FALSE(rig->takeRefusal());
    auto stopping = page.stop();
    // Stop is sent even though the play before it was refused; the engine decides whether there is
    // anything to stop.
    EXPECT_EQ(transport.last()["type"], "stop_guitar");
    transport.deliver(testing::refusedLine(lastId(), "unsupported", "no guitar part plays"));
    EXPECT_EQ(page.notice(), "no guitar part plays");
}

// A notice about the fields follows the fields once shown, and goes once they read; while the
// chord line that Play started sounds, the tab tells where it is.
TEST_F(AccompanimentModelTest, aNoticeGoesOnceTheFieldsReadAndThePlayTellsWhereItIs) {
    greetWith(true);
    page.setTempo("100.5");
    auto refused = page.play();
    EXPECT_EQ(page.notice(), "Enter a whole-number tempo.");
    // 401 is a whole number, so the first complaint no longer holds and the range complaint takes
    // its place without another press of Play.
    page.setTempo("401");
    EXPECT_EQ(page.notice(), "Tempo must be between 20 and 400 BPM.");
    page.setTempo("100");
    EXPECT_EQ(page.notice(), "");
    // Correcting the fields only clears the notice; it does not start the play that was refused.
    EXPECT_TRUE(sentOf("play_guitar").empty());

    EXPECT_EQ(page.playingText(), "");
    auto playing = page.play();
    answerLast();
    // Delivers a meters line with the guitar's place in it. With 480 ticks to a beat and four
    // beats to a bar, 2400 ticks are five beats, one full bar and one beat, so counted from 1 that
    // is bar 2, beat 2.
    const auto meters = [&](std::int64_t tick, bool ended) {
        Json line = {{"type", "meters"}, {"input_peak", 0}, {"output_peak", 0}, {"load", 0.1},
                     {"guitar", {{"tick", tick}, {"ended", ended}}}};
        transport.deliver(testing::line(line));
    };
    meters(2400, false);
    EXPECT_EQ(page.playingText(), "Bar 2, beat 2");
    // 7680 ticks are 16 beats, the end of the fourth bar; the ended flag empties the text instead
    // of showing a bar 5.
    meters(7680, true);
    EXPECT_EQ(page.playingText(), "");
    meters(480, false);
    EXPECT_EQ(page.playingText(), "Bar 1, beat 2");
    auto stopping = page.stop();
    // The text goes as soon as stop is called, before the engine has answered.
    EXPECT_EQ(page.playingText(), "");
}

TEST_F(AccompanimentModelTest, withoutTheGuitar) {
    auto unset = page.play();  // no rig yet
    EXPECT_EQ(page.notice(), "Guitar playback is unavailable in this engine.");
    greetWith(false);
    page.setChords("G");
    auto playing = page.play();
    EXPECT_EQ(page.notice(), "Guitar playback is unavailable in this engine.");
    // Counts all sent lines, not just those of one type, to show that stop without a guitar sends
    // nothing and is finished at once.
    const auto before = transport.sent.size();
    auto stopping = page.stop();
    EXPECT_TRUE(stopping.isReady());
    EXPECT_EQ(transport.sent.size(), before);
    EXPECT_TRUE(sentOf("play_guitar").empty());
}

TEST_F(AccompanimentModelTest, exportSavesSharesOrFails) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Built from the same chords and tempo the page starts with, so the fields need no setting
    // before the export.
    const auto expected = accompaniment::midi(accompaniment::GuitarPlan::parse("Am | F | C | G", 100));
    auto read = [](const QString& path) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        const QByteArray bytes = file.readAll();
        return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
    };

    // Cancelled: nothing written, nothing shown.
    auto cancelled = page.exportChords();
    EXPECT_TRUE(cancelled.isReady());
    // The platform's chosen path is still unset here, which stands for a cancelled dialog; the
    // entry reads type label, extension, suggested name.
    EXPECT_EQ(platform->asked, (std::vector<QString>{"MIDI|mid|guitar.mid"}));
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
    EXPECT_EQ(page.notice(), "");

    platform->chosen = dir.filePath("mine.mid");
    auto saved = page.exportChords();
    EXPECT_EQ(read(dir.filePath("mine.mid")), expected);
    EXPECT_EQ(page.notice(), "");

    // The folder does not exist, so the file cannot be opened. Only the start of the notice is
    // compared because the rest depends on the system.
    platform->chosen = dir.filePath("missing/mine.mid");
    auto unwritable = page.exportChords();
    EXPECT_TRUE(page.notice().startsWith("Could not export MIDI: ")) << page.notice().toStdString();

    platform->dialogFails = true;
    auto broken = page.exportChords();
    EXPECT_EQ(page.notice(), "Could not export MIDI: the dialog broke");

    // No dialog: one file in the temporary folder, whatever the name, then the sharing sheet,
    // which this platform does not have.
    platform->hasDialog = false;
    platform->folder = dir.path();
    auto shared = page.exportMidi({1, 2, 3}, "../up/.hidden.mid", nullptr);
    // Leading dots and slashes each become one underscore: "../" gives "___" and the slash after
    // "up" gives "_", while the dot of ".hidden" stays as it is no longer leading. The file
    // therefore lands directly in the temporary folder.
    EXPECT_EQ(read(dir.filePath("___up_.hidden.mid")), (std::vector<std::uint8_t>{1, 2, 3}));
    ASSERT_EQ(platform->shared.size(), 1u);
    // The path uses the cleaned name, but the subject keeps the name as it was given.
    EXPECT_EQ(platform->shared[0], dir.filePath("___up_.hidden.mid") + "|audio/midi|../up/.hidden.mid");
    EXPECT_EQ(page.notice(), "Could not export MIDI: not implemented");
    EXPECT_EQ(AccompanimentPage::temporaryName("..."), "___");
    EXPECT_EQ(AccompanimentPage::temporaryName("a\\b/c.mid"), "a_b_c.mid");
    // An empty name still has to yield a usable file name.
    EXPECT_EQ(AccompanimentPage::temporaryName(""), "_");
}

// ---- the page drawn ----

class AccompanimentViewTest : public ViewTest {
protected:
    // The window is far wider than the column's limit, so the limit and not the window decides the
    // width. The null rig makes Play fail in a way that can be seen.
    QQuickItem* showPage() {
        window->resize(1200, 900);
        QQuickItem* view = show(R"(
            Item {
                width: 1200; height: 900
                AccompanimentPage { objectName: "page"; anchors.fill: parent; rig: null }
            })");
        return view;
    }
    // Reaches the C++ model through the page's QML property; gives null when the page is not found
    // or the property holds another type.
    AccompanimentPage* model() {
        auto* page = find("page");
        return page ? qobject_cast<AccompanimentPage*>(page->property("model").value<QObject*>()) : nullptr;
    }
};

TEST_F(AccompanimentViewTest, theChordTabIsAtMost720Wide) {
    ASSERT_NE(showPage(), nullptr);
    QQuickItem* column = find("accompaniment-chord-tab");
    ASSERT_NE(column, nullptr);
    EXPECT_EQ(rectOf(column).width(), 720);
    for (const char* name : {"accompaniment-chords", "accompaniment-tempo", "accompaniment-play", "accompaniment-stop",
                             "accompaniment-midi", "accompaniment-through-rig", "accompaniment-mute-input"}) {
        QQuickItem* item = find(name);
        ASSERT_NE(item, nullptr) << name;
        EXPECT_TRUE(item->isVisible()) << name;
        EXPECT_TRUE(item->isEnabled()) << name;
        // Half a pixel is allowed for layout rounding.
        EXPECT_LE(rectOf(item).right(), rectOf(column).right() + 0.5) << name;
    }
    EXPECT_EQ(find("accompaniment-chords")->property("text").toString(), "Am | F | C | G");
    EXPECT_EQ(find("accompaniment-play")->property("text").toString(), "Play");
    // The notice keeps its room while empty, so the buttons stay where they are when it comes.
    EXPECT_EQ(find("accompaniment-notice")->property("text").toString(), "");
    // Taken while the notice is still empty and compared after the click, when it has text.
    const QRectF playPlace = rectOf(find("accompaniment-play"));
    const QImage image = grab();
    // The picture is written for looking at; only its width is checked.
    image.save(QStringLiteral(ONDREL_BIN_DIR "/accompaniment_page.png"));
    EXPECT_EQ(image.width(), 1200);

    // Without an engine Play shows the unavailable notice, in the danger colour.
    QQuickItem* play = find("accompaniment-play");
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, rectOf(play).center().toPoint());
    settle();
    QQuickItem* notice = find("accompaniment-notice");
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->property("text").toString(), "Guitar playback is unavailable in this engine.");
    EXPECT_EQ(rectOf(find("accompaniment-play")), playPlace);
    ASSERT_NE(model(), nullptr);
    EXPECT_EQ(model()->notice(), "Guitar playback is unavailable in this engine.");

    // A narrow window narrows the tab.
    window->resize(500, 900);
    // The root item was given a fixed width of 1200 in the QML, so shrinking the window alone may
    // not narrow it.
    root->setWidth(500);
    settle();
    EXPECT_LE(rectOf(column).width(), 500);
}

}  // namespace
}  // namespace ondrel::app

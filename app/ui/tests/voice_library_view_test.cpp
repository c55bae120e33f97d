// The voice library screens drawn offscreen with the software renderer, through the real pages on
// a fake engine: the kept takes dialog opened from the Take tab (its 520-wide content, Play, Close,
// a tap outside, deleting the last take), the References tab of the voice page opening a voice in
// the Take tab, and the import page over it with a stem's peak strip.
#include "app/ui/tests/view_fixture.hpp"
#include "app/ui/tests/voice_library_fixture.hpp"
#include "app/ui/voice/voice_page.hpp"
#include "app/ui/voice/voice_take.hpp"
#include "app/ui/voice_import/voice_import.hpp"
#include "app/ui/voice_kept/voice_kept.hpp"
#include "app/ui/voice_references/voice_references.hpp"
#include "test_build.hpp"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>
#include <memory>

namespace ondrel::app {
namespace {

using testing::referenceItem;
using testing::voiceReport;

// Stands in for the platform's file pickers, so the import page runs without a native dialog: a
// zip pick comes back as cancelled, a file pick yields whatever the test put in `files`, and web
// addresses are ignored.
class FilesOnly final : public ImportPlatform {
  public:
    QCoro::Task<std::optional<PickedFile>> openZip() override { co_return std::nullopt; }
    QCoro::Task<QStringList> openFiles() override {
        QStringList picked = files;  // a copy: co_return of a member would move it away
        co_return picked;
    }
    void openAddress(const QUrl&) override {}
    QStringList files;
};

// Builds a greeted engine and a rig in SetUp but opens no shelf: each test assigns `voices` and
// `kept` itself, as openShelf needs the rig, and does so before it shows the page that takes them
// as properties.
class LibraryView : public testing::ViewTest {
  protected:
    void SetUp() override {
        ViewTest::SetUp();
        rig = std::make_unique<RigController>(transport, clock);
        Json capabilities = testing::capabilitiesJson();
        capabilities["voice"] = true;
        capabilities["voice_takes"] = 300;
        transport.deliver(testing::line({{"type", "welcome"}, {"protocol", 1}, {"engine", "test engine"},
                                         {"capabilities", capabilities}, {"state", testing::stateJson(0)}}));
        // No script is set yet, so the first answers are delivered by hand: request 1 here, then
        // the watch request, if one was sent, under the id read from it.
        transport.deliver(testing::doneLine(1));
        if (transport.last()["type"] == "watch") transport.deliver(testing::doneLine(transport.last()["id"].get<std::int64_t>()));
        // Unlike answerVoices in the fixture header, this script never reads the WAV: any voice
        // gets the same 1.2 s take. Other requests are simply acknowledged, so that nothing waits
        // for an answer.
        transport.script = [this](const Json& request) -> std::vector<std::string> {
            const std::int64_t id = request["id"].get<std::int64_t>();
            if (request["type"] != "load_voice") return {testing::doneLine(id)};
            Json peaks = Json::array();
            // Integer division makes bands of ten: peaks 0 to 9 are 0.1, 10 to 19 are 0.9, 20 to
            // 29 are 0.1 again, and so on.
            for (int i = 0; i < 120; ++i) peaks.push_back(0.1 + 0.8 * ((i / 10) % 2));
            return {testing::line({{"type", "voice_take"}, {"take", ++takes}, {"seconds", 1.2}, {"peaks", peaks}, {"name", request["name"]}}),
                    testing::doneLine(id)};
        };
    }
    // The order matters: the view goes first, while the objects its QML properties point to still
    // exist, then the shelves, which were built on the rig, and the rig last.
    void TearDown() override {
        ViewTest::TearDown();
        voices.reset();
        kept.reset();
        rig.reset();
    }
    // Needed after anything that reaches the engine or a library, because an answer may set off
    // another request and file work runs off the UI thread. It waits for a fixed time, about 200
    // ms, and not for a condition; use QTRY_VERIFY where something may take longer.
    void settleEngine() {
        for (int i = 0; i < 20; ++i) {
            transport.flush();
            QTest::qWait(10);
        }
        settle();
    }
    QQuickItem* item(const char* name) { return item(QString::fromLatin1(name)); }
    QQuickItem* item(const QString& key) {
        // Starts one level above the content item where there is such a level, so that items lying
        // beside the content are found as well.
        QQuickItem* top = window->contentItem()->parentItem() ? window->contentItem()->parentItem() : window->contentItem();
        return inTree(top, key);
    }
    // Depth first through the visual tree, which also reaches items whose QObject parent lies
    // elsewhere. isVisible is false under a hidden parent too, so a closed dialog counts as not
    // found, and the tests use nullptr as proof of absence. `top` itself is not compared.
    static QQuickItem* inTree(QQuickItem* top, const QString& key) {
        for (QQuickItem* child : top->childItems()) {
            if (child->objectName() == key && child->isVisible()) return child;
            if (QQuickItem* found = inTree(child, key)) return found;
        }
        return nullptr;
    }
    // Emits the button's signal directly, with no mouse event: position, covering items and the
    // enabled state play no part, so a test that cares about those must check them itself. A
    // failed assertion here returns from click, not from the calling test.
    void click(const QString& key) {
        QQuickItem* button = item(key);
        ASSERT_TRUE(button) << key.toStdString();
        QMetaObject::invokeMethod(button, "clicked");
        settleEngine();
    }
    void click(const char* name) { click(QString::fromLatin1(name)); }
    QString textOf(const QString& key) {
        QQuickItem* found = item(key);
        // The placeholder makes a comparison fail with a readable text when the item is not there,
        // instead of dereferencing null.
        return found ? found->property("text").toString() : QStringLiteral("<none>");
    }

    // The QML starts with a null rig and gets the real objects from C++ afterwards, the shelf
    // before the rig, so the kept takes are in place when the rig arrives. Open `kept` before
    // calling this. Returns null if the QML did not load.
    QQuickItem* showTakeTool() {
        window->resize(1000, 700);
        QQuickItem* view = show(R"(
            Item {
                width: 1000; height: 700
                TakeTool { objectName: "tool"; anchors.fill: parent; rig: null }
            })");
        if (!view) return nullptr;
        find("tool")->setProperty("kept", QVariant::fromValue<QObject*>(kept.get()));
        find("tool")->setProperty("rig", QVariant::fromValue<QObject*>(rig.get()));
        settle();
        return view;
    }
    // As showTakeTool, with both shelves set before the rig. A shelf the test has not opened is
    // passed as null.
    QQuickItem* showVoicePage() {
        window->resize(1000, 700);
        QQuickItem* view = show(R"(
            Item {
                width: 1000; height: 700
                VoicePage { objectName: "page"; anchors.fill: parent; rig: null; active: true }
            })");
        if (!view) return nullptr;
        find("page")->setProperty("voiceShelf", QVariant::fromValue<QObject*>(voices.get()));
        find("page")->setProperty("keptShelf", QVariant::fromValue<QObject*>(kept.get()));
        find("page")->setProperty("rig", QVariant::fromValue<QObject*>(rig.get()));
        settle();
        return view;
    }

    // Members are destroyed in reverse order, so the transport and clock outlive the rig made from
    // them, and the folder outlives the shelves whose files it holds.
    testing::FakeTransport transport;
    VirtualClock clock;
    std::unique_ptr<RigController> rig;
    QTemporaryDir folder;
    std::shared_ptr<VoiceShelf> voices;
    std::shared_ptr<VoiceShelf> kept;
    int takes = 0;
};

TEST_F(LibraryView, keptTakesFromTheTakeTabPlayCloseAndDeleteTheLast) {
    VoiceItem analysed = referenceItem("t1", ReferenceStyle::pop, voiceReport(5.5), VoiceKind::raw, 59.6);
    analysed.added = QDateTime(QDate(2026, 3, 14), QTime(9, 5));
    kept = testing::openShelf(*rig, folder.filePath("takes"), {analysed});
    ASSERT_TRUE(showTakeTool());
    click("take-kept");
    QQuickItem* content = item("kept-takes");
    ASSERT_TRUE(content);
    EXPECT_DOUBLE_EQ(content->width(), 520);
    // 59.6 s rounds up to a full minute. voiceReport gives its two notes errors of 10 and 30
    // cents, so one of two is within 25, hence 50 %.
    EXPECT_EQ(textOf("kept-summary-t1"), "1:00  \u00B7  2 notes  \u00B7  50 % of held notes within 25 cents");
    click("kept-open-t1");
    QQuickItem* measures = item("kept-measures-t1");
    ASSERT_TRUE(measures);
    EXPECT_TRUE(item("kept-play-t1"));
    grab().save(QStringLiteral(ONDREL_BIN_DIR "/voice_kept_dialog.png"));
    EXPECT_DOUBLE_EQ(rectOf(content).width(), 520);

    // Close: nothing is opened.
    const std::size_t sent = transport.sent.size();
    click("kept-close");
    EXPECT_FALSE(item("kept-takes"));
    // An unchanged message count shows that closing sent the engine nothing; the same count later
    // marks where the Play step's messages begin.
    EXPECT_EQ(transport.sent.size(), sent);

    // A tap outside: nothing either.
    click("take-kept");
    ASSERT_TRUE(item("kept-takes"));
    // A real mouse click, since there is no button to invoke: the point is in the lower left
    // corner of the 1000 by 700 window, clear of the dialog.
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(5, 695));
    settleEngine();
    EXPECT_FALSE(item("kept-takes"));
    EXPECT_EQ(transport.sent.size(), sent);

    // Play: the tool loads the voice and plays it.
    click("take-kept");
    click("kept-open-t1");
    click("kept-play-t1");
    EXPECT_FALSE(item("kept-takes"));
    const std::vector<std::string> types = transport.sentTypes();
    // The search skips what was sent before Play, so an earlier load could not satisfy it.
    EXPECT_NE(std::find(types.begin() + static_cast<long>(sent), types.end(), "load_voice"), types.end());

    // Deleting the last take asks first, then the open dialog says there is none.
    click("take-kept");
    click("kept-open-t1");
    click("kept-delete-t1");
    // Cancelling must keep the take and leave its row open, as the delete button is clicked again
    // without reopening the row.
    click("kept-delete-cancel");
    EXPECT_EQ(kept->voices().size(), 1u);
    click("kept-delete-t1");
    click("kept-delete-confirm");
    EXPECT_TRUE(kept->voices().empty());
    ASSERT_TRUE(item("kept-takes"));
    EXPECT_TRUE(item("kept-none"));
    EXPECT_EQ(textOf("kept-none"), "No take kept.");
    EXPECT_FALSE(item("kept-play-t1"));
}

TEST_F(LibraryView, anEmptyKeptShelfSaysSoWithOnlyClose) {
    kept = testing::openShelf(*rig, folder.filePath("takes"));
    window->resize(800, 600);
    ASSERT_TRUE(show(R"(
        Item {
            id: host
            width: 800; height: 600
            property QtObject shelf: null
            property var answer: "unset"
            function open() {
                const dialog = GlassRules.showDialog(host, keptContent, true);
                dialog.finished.connect(value => host.answer = value);
            }
            Component { id: keptContent; KeptTakesDialog { shelf: host.shelf } }
        })"));
    root->setProperty("shelf", QVariant::fromValue<QObject*>(kept.get()));
    QMetaObject::invokeMethod(root.get(), "open");
    settle();
    ASSERT_TRUE(item("kept-takes"));
    EXPECT_EQ(textOf("kept-none"), "No take kept.");
    EXPECT_FALSE(item("kept-list"));
    int buttons = 0;
    // Matching by class name counts every kind of button derived from Qt's abstract button without
    // needing its private header.
    for (QQuickItem* found : item("kept-takes")->findChildren<QQuickItem*>())
        if (found->inherits("QQuickAbstractButton") && found->isVisible()) ++buttons;
    EXPECT_EQ(buttons, 1);
    click("kept-close");
    // `answer` began as "unset", so an invalid variant proves that the dialog did finish and
    // passed undefined.
    EXPECT_FALSE(root->property("answer").isValid());
}

// The WAV files dialog of the import page: the folders and WAV files of its folder only, a click
// ticks a file, two ticked open together, and it tells the folder it was left in.
TEST_F(LibraryView, theWavFilesDialogTicksSeveralWavFilesOfItsFolder) {
    QDir(folder.path()).mkpath(QStringLiteral("session/inner"));
    // The names cover a space, an upper-case extension and a file to be left out. Each holds four
    // bytes, so listing and ticking cannot depend on a readable WAV.
    for (const char* name : {"session/Lead Vox.wav", "session/Backing.WAV", "session/notes.txt"}) {
        QFile file(folder.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("RIFF");
    }
    window->resize(800, 600);
    ASSERT_TRUE(show(R"(
        Item {
            id: host
            width: 800; height: 600
            property url start
            property var chosen: []
            property bool accepted: false
            WavFilesDialog {
                id: dialog
                folder: host.start
                onAccepted: { host.accepted = true; host.chosen = dialog.chosen }
            }
            function open() { dialog.open() }
        })"));
    root->setProperty("start", QUrl::fromLocalFile(folder.filePath(QStringLiteral("session"))));
    QMetaObject::invokeMethod(root.get(), "open");
    settle();
    // Polled, because the folder's rows may arrive after the dialog has settled. The check that
    // notes.txt is absent means something only once the listing is there.
    QTRY_VERIFY(item("wav-file-Lead Vox.wav"));
    EXPECT_TRUE(item("wav-file-Backing.WAV"));
    EXPECT_TRUE(item("wav-file-inner"));
    EXPECT_FALSE(item("wav-file-notes.txt"));
    EXPECT_FALSE(item("wav-files-open")->isEnabled());
    click("wav-file-Lead Vox.wav");
    click("wav-file-Backing.WAV");
    EXPECT_EQ(textOf("wav-files-open"), "Open (2)");
    click("wav-files-open");
    EXPECT_TRUE(root->property("accepted").toBool());
    // The paths come in the order of the clicks, not by name: Lead Vox was ticked before Backing.
    EXPECT_EQ(root->property("chosen").toStringList(),
              (QStringList{folder.filePath(QStringLiteral("session/Lead Vox.wav")),
                           folder.filePath(QStringLiteral("session/Backing.WAV"))}));
    // ".." goes up a folder, a folder's row goes into it.
    QMetaObject::invokeMethod(root.get(), "open");
    settle();
    click("wav-files-up");
    QTRY_VERIFY(item("wav-file-session"));
    click("wav-file-session");
    QTRY_VERIFY(item("wav-file-Lead Vox.wav"));
}

TEST(KeptTexts, lengthsAndSummaries) {
    // The length is rounded before its form is chosen: 59.6 becomes 60 and is written as minutes,
    // 59.4 becomes 59 and stays in seconds.
    EXPECT_EQ(keptLength(59.6), "1:00");
    EXPECT_EQ(keptLength(59.4), "59 s");
    VoiceItem plain = referenceItem("p", ReferenceStyle::pop, std::nullopt, VoiceKind::raw, 3.2);
    EXPECT_EQ(keptSummary(plain, false), "3 s");
    // A report without held notes: no share within 25 cents.
    plain.report = std::make_shared<const Json>(Json{{"notes", Json::array({Json{{"start", 0.0}, {"end", 0.1}, {"pitch", 60.0}, {"error", 5.0}}})}});
    EXPECT_EQ(keptSummary(plain, false), "3 s  \u00B7  1 note");
}

TEST_F(LibraryView, theReferencesTabOpensAVoiceInTheTakeTab) {
    // Voice b has no report, yet it must still count in the totals and have its jazz profile
    // shown.
    voices = testing::openShelf(*rig, folder.filePath("voices"),
                                {referenceItem("a", ReferenceStyle::pop, voiceReport(5.2)), referenceItem("b", ReferenceStyle::jazz)});
    kept = testing::openShelf(*rig, folder.filePath("takes"));
    ASSERT_TRUE(showVoicePage());
    auto* page = qobject_cast<VoicePage*>(find<QQuickItem>("page")->property("model").value<QObject*>());
    ASSERT_TRUE(page);
    page->setTab(2);
    settle();
    ASSERT_TRUE(item("references"));
    EXPECT_EQ(textOf("references-style-pop"), "Pop \u00B7 1");
    EXPECT_TRUE(textOf("references-export").endsWith("Export (2)"));
    EXPECT_TRUE(item("references-profile-jazz"));
    // A style narrows the profiles and the export alike: with jazz chosen just b is left, so the
    // count falls from 2 to 1.
    click("references-style-jazz");
    EXPECT_FALSE(item("references-profile-pop"));
    EXPECT_TRUE(textOf("references-export").endsWith("Export (1)"));
    // Back to all styles first, since a is a pop voice and the jazz filter would hide its tile.
    click("references-all");
    click("reference-tile-a");
    grab().save(QStringLiteral(ONDREL_BIN_DIR "/voice_references.png"));
    click("reference-open-a");
    EXPECT_EQ(page->tab(), VoicePage::takeTab);
    // The take exists because the script answered load_voice; its itemId ties it to the library
    // voice it came from.
    ASSERT_FALSE(rig->sungTakes().empty());
    EXPECT_EQ(rig->sungTakes().back()->itemId, "a");
}

TEST_F(LibraryView, theImportPageShowsAStemWithItsPeakStrip) {
    voices = testing::openShelf(*rig, folder.filePath("voices"));
    kept = testing::openShelf(*rig, folder.filePath("takes"));
    ASSERT_TRUE(showVoicePage());
    qobject_cast<VoicePage*>(find<QQuickItem>("page")->property("model").value<QObject*>())->setTab(2);
    settle();
    click("references-import");
    QQuickItem* importPage = item("voice-import");
    ASSERT_TRUE(importPage);
    auto* model = qobject_cast<VoiceImportPageModel*>(importPage->property("model").value<QObject*>());
    ASSERT_TRUE(model);
    auto platform = std::make_shared<FilesOnly>();
    const QString path = folder.filePath("Take (Vocals).wav");
    {
        // The inner scope closes the file, so its bytes are on disk before the page reads it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        const std::vector<std::uint8_t> wav = testing::toneWav(0.2, 1.0);
        file.write(reinterpret_cast<const char*>(wav.data()), static_cast<qint64>(wav.size()));
    }
    platform->files = {path};
    // Must come before the click on import-wav, which asks the platform for its files.
    model->setPlatform(platform);
    click("import-wav");
    EXPECT_EQ(textOf("import-title"), "Take (Vocals).wav");
    EXPECT_EQ(textOf("import-add"), "Add 1 to the library");
    click("import-listen-Take (Vocals).wav");
    QQuickItem* strip = item("import-peaks-0");
    ASSERT_TRUE(strip);
    EXPECT_DOUBLE_EQ(strip->height(), 22);
    const QImage image = grab();
    image.save(QStringLiteral(ONDREL_BIN_DIR "/voice_import.png"));
    // The strip is drawn: not all of one colour.
    const QRectF box = rectOf(strip);
    int inked = 0;
    // The reference colour is taken at the left edge, where the sound is silent (0.2 s of 1.2 s).
    // The loop then counts the pixels that differ from it along a row 2 pixels below the strip's
    // top.
    const QColor first = image.pixelColor(static_cast<int>(box.left()) + 1, static_cast<int>(box.center().y()));
    for (int x = static_cast<int>(box.left()); x < box.right(); ++x)
        if (image.pixelColor(x, static_cast<int>(box.top()) + 2) != first) ++inked;
    EXPECT_GT(inked, 5);

    // Add closes the page, and the tab tells how many were added.
    click("import-add");
    EXPECT_FALSE(item("voice-import"));
    EXPECT_EQ(voices->voices().size(), 1u);
    EXPECT_EQ(textOf("references-told"), "1 voice(s) added to the library");
}

}  // namespace
}  // namespace ondrel::app

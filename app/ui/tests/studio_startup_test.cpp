// The app's start-up: the simulated engine's seeds, the two languages, the session start's poll on
// its clock, and the whole start-up on a store in a temporary folder, on the simulated engine and
// on the real engine host beside the test program (which opens no audio device until asked); then
// the root view drawn offscreen, with its gate opening the start-up audio dialog once.
#include "app/engine/tests/qt_app.hpp"
#include "app/l10n/strings.hpp"
#include "app/lessons/lessons.hpp"
#include "app/rig/basic_rig.hpp"
#include "app/rig/preset_notices.hpp"
#include "app/rig/preset_book.hpp"
#include "app/rig/rig_controller.hpp"
#include "app/rig/tests/fake_engine.hpp"
#include "app/rig/tests/wait_until.hpp"
#include "app/server/account.hpp"
#include "app/ui/app_shell.hpp"
#include "app/ui/appearance.hpp"
#include "app/ui/qml_module.hpp"
#include "app/ui/startup/startup_gate.hpp"
#include "app/ui/startup/studio_startup.hpp"
#include "app/ui/tests/look_fixture.hpp"
#include "app/ui/theme.hpp"
#include "app/voice/shelf.hpp"

#include <QDir>
#include <QFont>
#include <QImage>
#include <QPointer>
#include <QFile>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <set>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ondrel::app {
namespace {

using testing::waitUntil;

// The objects of that name under an object, through its children and its child items, each once.
// Most items are both a child and a child item of their parent: each is walked once, or the walk
// doubles at every level of the tree.
void collectNamed(QObject* from, const QString& name, std::set<QObject*>& seen, std::set<QObject*>& found) {
    if (from == nullptr || !seen.insert(from).second) return;
    if (from->objectName() == name) found.insert(from);
    for (QObject* child : from->children()) collectNamed(child, name, seen, found);
    if (auto* item = qobject_cast<QQuickItem*>(from))
        for (QQuickItem* child : item->childItems()) collectNamed(child, name, seen, found);
}
std::set<QObject*> allNamed(QObject* from, const char* name) {
    std::set<QObject*> seen;
    std::set<QObject*> found;
    collectNamed(from, QString::fromLatin1(name), seen, found);
    return found;
}
template <class T = QQuickItem>
T* named(QObject* from, const char* name) {
    for (QObject* object : allNamed(from, name))
        if (auto* typed = qobject_cast<T*>(object)) return typed;
    return nullptr;
}

std::vector<std::string> blockNames(const std::vector<Block>& blocks) {
    std::vector<std::string> names;
    for (const Block& block : blocks) names.push_back(block.name);
    return names;
}

const std::vector<std::string> seedNames(mockSeedNames.begin(), mockSeedNames.end());

// ---- seeds and languages ----

TEST(StudioSeeds, theSixPiecesOfTheBasicRigInOrderOrNoneWithASession) {
    const std::vector<LibraryItem> library = readLibrary();
    const std::vector<MockSeed> seeds = mockSeeds(library, false);
    std::vector<std::string> names;
    for (const MockSeed& seed : seeds) {
        names.push_back(seed.name);
        EXPECT_TRUE(seed.inRig);
    }
    EXPECT_EQ(names, seedNames);
    // Each seed is its library item's asset.
    const auto item = std::find_if(library.begin(), library.end(), [](const LibraryItem& i) { return i.name == "ODS 1997"; });
    ASSERT_NE(item, library.end());
    EXPECT_EQ(seeds[3].text, item->text);
    EXPECT_EQ(seeds[3].format, item->format);
    EXPECT_EQ(seeds[3].form, item->form);

    EXPECT_TRUE(mockSeeds(library, true).empty());
}

TEST(StudioSeeds, everyItemOfASeedNameInLibraryOrderAndNothingForAnUnknownName) {
    std::vector<LibraryItem> library = {
        LibraryItem(Form::head, Format::netlist, "Room Reverb", "a"),
        LibraryItem(Form::pedal, Format::netlist, "Tumnus", "b"),
        LibraryItem(Form::pedal, Format::netlist, "Something Else", "c"),
        LibraryItem(Form::pedal, Format::netlist, "Tumnus", "d"),
    };
    std::vector<std::string> texts;
    for (const MockSeed& seed : mockSeeds(library, false)) texts.push_back(seed.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"b", "d", "a"}));
}

TEST(StudioLanguages, onlyThePlatformsLanguageCounts) {
    struct Case {
        const char* locale;
        bool french;
        QLocale::Language screens;
    };
    for (const Case& c : {Case{"fr_CA", true, QLocale::French}, Case{"fr_FR", true, QLocale::French},
                          Case{"en_FR", false, QLocale::English}, Case{"en_US", false, QLocale::English},
                          Case{"de_DE", false, QLocale::English}}) {
        const QLocale locale(QString::fromLatin1(c.locale));
        EXPECT_EQ(frenchNotices(locale), c.french) << c.locale;
        EXPECT_EQ(screensLocale(locale).language(), c.screens) << c.locale;
        EXPECT_EQ(S::of(screensLocale(locale)).french(), c.french) << c.locale;
    }
}

// ---- the session start on its clock ----

TEST(StudioSessionStart, pollsEvery20MsWithoutLimitThenPutsTheDefaultRigOnTheRealEngine) {
    testing::ensureQtApp();
    testing::FakeTransport transport;
    VirtualClock clock;
    MemoryPresetStore store;
    GearList library;  // without gear the default rig is only its levels: nothing waits for the engine
    auto rig = std::make_unique<RigController>(transport, clock);
    auto book = std::make_unique<PresetBook>(*rig, false, library, store);
    QCoro::waitFor(book->load());
    startSession(*rig, *book, library, true, clock);

    // No capabilities for a long while: nothing but the greeting goes out.
    for (int i = 0; i < 500; ++i) clock.advance(Millis(20));
    QCoreApplication::processEvents();
    EXPECT_EQ(transport.sentTypes(), std::vector<std::string>{"hello"});

    transport.deliver(testing::welcomeLine({}, testing::stateJson(1)));
    transport.deliver(testing::doneLine(1));
    ASSERT_TRUE(rig->capabilities());
    const std::size_t greeted = transport.sent.size();
    // The start looks again only at its next poll.
    clock.advance(Millis(19));
    QCoreApplication::processEvents();
    EXPECT_EQ(transport.sent.size(), greeted);
    clock.advance(Millis(1));
    ASSERT_TRUE(waitUntil([&] {
        clock.advance(Millis(1));
        return transport.sent.size() > greeted;
    }));
    // The default rig begins.
    EXPECT_NE(transport.sentJson(greeted)["type"], "hello");
    book.reset();
    rig.reset();
}

TEST(StudioSessionStart, endsQuietlyWhenTheControllerGoesWhileItWaits) {
    testing::ensureQtApp();
    testing::FakeTransport transport;
    VirtualClock clock;
    MemoryPresetStore store;
    GearList library;
    auto rig = std::make_unique<RigController>(transport, clock);
    auto book = std::make_unique<PresetBook>(*rig, false, library, store);
    startSession(*rig, *book, library, true, clock);
    clock.advance(Millis(100));
    book.reset();
    rig.reset();
    clock.advance(Millis(100));  // the waiting start sees them gone
}

// ---- the whole start-up ----

class StudioStartup : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::ensureQtApp();
        ASSERT_TRUE(home.isValid());
    }
    void TearDown() override {
        // A dialog still open is closed, so that the gate's wait for it ends.
        if (window) {
            for (QObject* dialog : allNamed(window->contentItem(), "app-dialog"))
                QMetaObject::invokeMethod(dialog, "close");
            QTest::qWait(50);
        }
        studio.reset();  // the root view goes with the models
        window.reset();
        engine.reset();
    }

    StartupPlatform platform(bool host, QString locale = QStringLiteral("en_US")) {
        StartupPlatform p;
        const QString root = home.filePath(QStringLiteral("Documents"));
        p.openStore = [root]() -> QCoro::Task<std::unique_ptr<PresetStore>> { co_return presetStoreFor(root); };
        if (!host) p.startEngine = []() -> QCoro::Task<std::unique_ptr<Transport>> { co_return std::unique_ptr<Transport>(); };
        p.locale = QLocale(locale);
        p.supportFolder = home.filePath(QStringLiteral("support"));
        p.trace = [this](const std::string& step) { steps.push_back(step); };
        return p;
    }

    // A fresh start-up on the same folders; the one before goes first.
    StudioModels& start(bool host, QString locale = QStringLiteral("en_US")) {
        studio.reset();
        steps.clear();
        studio = std::make_unique<StudioModels>();
        QCoro::waitFor(studio->start(platform(host, locale)));
        return *studio;
    }

    bool greeted() const { return studio->rig()->capabilities().has_value(); }
    // Waits until the session start is over: the capabilities are in and the engine is quiet.
    void settle() {
        ASSERT_TRUE(waitUntil([&] { return greeted(); }));
        std::size_t lines = 0;
        int quiet = 0;
        ASSERT_TRUE(waitUntil([&] {
            const std::size_t now = studio->rig()->log().size();
            quiet = now == lines && !studio->presets()->restoring() && !studio->presets()->applying() ? quiet + 1 : 0;
            lines = now;
            QTest::qWait(50);
            return quiet >= 6;
        }));
    }
    void saveSession() {
        QCoro::waitFor(studio->presets()->saveSession());
    }

    std::size_t indexOf(const std::string& step) const {
        const auto at = std::find(steps.begin(), steps.end(), step);
        EXPECT_NE(at, steps.end()) << step;
        return static_cast<std::size_t>(at - steps.begin());
    }

    // The studio's root view in a window of its own, 1280 × 800, not shown yet; null when the view
    // could not be made.
    QQuickItem* showRoot() {
        engine = std::make_unique<QQmlEngine>();
        registerQmlModule(*engine);
        window = std::make_unique<QQuickWindow>();
        window->resize(1280, 800);
        QQuickItem* root = studio->show(*window, *engine);
        if (root) root->setSize(QSizeF(1280, 800));
        return root;
    }

    QTemporaryDir home;
    std::vector<std::string> steps;
    std::unique_ptr<StudioModels> studio;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQuickWindow> window;
};

TEST_F(StudioStartup, stepsRunInTheirOrder) {
    start(false);
    EXPECT_EQ(steps, (std::vector<std::string>{"invites", "library", "lit", "glass", "interfaces", "route", "engine",
                                               "store", "captures", "session", "transport", "rig", "language",
                                               "presets", "start", "progress", "account", "kept", "lessons", "look",
                                               "voices"}));
    // The interface table and both shader programs before the host is looked for, the store after
    // it, the book loaded before the session start, the look before the voice libraries.
    EXPECT_LT(indexOf("interfaces"), indexOf("engine"));
    EXPECT_LT(indexOf("glass"), indexOf("engine"));
    EXPECT_LT(indexOf("lit"), indexOf("engine"));
    EXPECT_LT(indexOf("engine"), indexOf("store"));
    EXPECT_LT(indexOf("presets"), indexOf("start"));
    EXPECT_LT(indexOf("look"), indexOf("voices"));
    EXPECT_FALSE(studio->realEngine());
    ASSERT_NE(studio->mock(), nullptr);
    EXPECT_NE(studio->lessons(), nullptr);
    EXPECT_NE(studio->appearance(), nullptr);
    ASSERT_NE(studio->voices(), nullptr);
    ASSERT_NE(studio->takes(), nullptr);
    // The shell is handed every model.
    const ShellServices services = studio->services();
    EXPECT_EQ(services.rig, studio->rig());
    EXPECT_EQ(services.lessonsModel, studio->lessons());
    EXPECT_EQ(services.voices.value<QObject*>(), studio->voices());
    EXPECT_EQ(services.takes.value<QObject*>(), studio->takes());
    EXPECT_NE(services.lessons, nullptr);
    EXPECT_NE(services.invites, nullptr);
    EXPECT_NE(services.sync, nullptr);
    EXPECT_EQ(dynamic_cast<Account*>(services.account), studio->account());
    // The voice libraries open on the data folder.
    EXPECT_TRUE(waitUntil([&] { return studio->voices()->isOpen() && studio->takes()->isOpen(); }));
}

TEST_F(StudioStartup, noHostAndNoSessionRunsTheSimulatedEngineOnTheSixSeedsAndLoadsNoDefaultRig) {
    start(false);
    ASSERT_NE(studio->mock(), nullptr);
    EXPECT_EQ(blockNames(studio->mock()->state().rig.blocks), seedNames);
    settle();
    EXPECT_EQ(blockNames(studio->rig()->state().rig.blocks), seedNames);
    EXPECT_EQ(blockNames(studio->mock()->state().rig.blocks), seedNames);
    EXPECT_FALSE(studio->presets()->activeId().has_value());
}

TEST_F(StudioStartup, noHostWithASessionStartsEmptyAndRestoresTheSession) {
    start(false);
    settle();
    // The session holds the demo chain without its reverb.
    const Block reverb = studio->rig()->state().rig.blocks.back();
    QCoro::waitFor(studio->rig()->remove(reverb));
    saveSession();
    const std::vector<std::string> kept(seedNames.begin(), seedNames.end() - 1);

    start(false);
    // The simulated engine starts empty, not on its seeds: right after the start-up it holds no
    // block yet, or already the restored session (a fast build may be that far).
    const std::vector<std::string> first = blockNames(studio->mock()->state().rig.blocks);
    EXPECT_TRUE(first.empty() || first == kept) << first.size() << " blocks";
    settle();
    EXPECT_EQ(blockNames(studio->rig()->state().rig.blocks), kept);
}

TEST_F(StudioStartup, theHostWithoutASessionGetsTheCleanPresetOrTheBasicRig) {
    start(true);
    if (!studio->realEngine()) GTEST_SKIP() << "no engine host beside the test program";
    EXPECT_EQ(studio->mock(), nullptr);
    settle();
    EXPECT_FALSE(studio->rig()->state().rig.blocks.empty());
    if (studio->presets()->activeId()) {
        EXPECT_EQ(*studio->presets()->activeId(), "factory:edge-of-clean");
    } else {
        EXPECT_EQ(blockNames(studio->rig()->state().rig.blocks), seedNames);
    }
}

TEST_F(StudioStartup, theHostWithStartEmptyAskedKeepsTheChainEmpty) {
    start(true);
    if (!studio->realEngine()) GTEST_SKIP() << "no engine host beside the test program";
    settle();
    studio->presets()->setStartEmptyNext(true);
    ASSERT_TRUE(waitUntil([&] {
        QTest::qWait(50);
        return QFile::exists(home.filePath(QStringLiteral("Documents/ondrel/data")));
    }));
    QTest::qWait(300);  // the record's write lands on the store's worker

    start(true);
    settle();
    EXPECT_TRUE(studio->presets()->startedEmpty());
    EXPECT_TRUE(studio->rig()->state().rig.blocks.empty());
}

TEST_F(StudioStartup, thePresetNoticesFollowTheLanguageOnly) {
    start(false, QStringLiteral("fr_CA"));
    EXPECT_TRUE(studio->presets()->french());
    EXPECT_EQ(studio->locale().language(), QLocale::French);
    EXPECT_EQ(studio->lessons()->languageCode(), "fr");
    start(false, QStringLiteral("en_FR"));
    EXPECT_FALSE(studio->presets()->french());
    EXPECT_EQ(studio->locale().language(), QLocale::English);
    // A factory preset cannot be deleted: the notice says so in the book's language.
    std::vector<std::string> notices;
    for (const char* locale : {"fr_CA", "en_FR"}) {
        start(false, QString::fromLatin1(locale));
        const Preset factory = studio->presets()->factory().front();
        QCoro::waitFor(studio->presets()->remove(factory));
        const std::optional<std::string> notice = studio->presets()->takeNotice();
        ASSERT_TRUE(notice) << locale;
        EXPECT_EQ(*notice, PresetNotices(std::string(locale) == "fr_CA").readOnly(factory.name)) << locale;
        notices.push_back(*notice);
    }
    EXPECT_NE(notices[0], notices[1]);
}

TEST_F(StudioStartup, anUnreadableGearLibraryStopsAtItsStep) {
    QDir(home.path()).mkpath(QStringLiteral("library"));
    QFile broken(home.filePath(QStringLiteral("library/library.json")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("[{\"file\": \"missing.cir\"}]");
    broken.close();
    studio = std::make_unique<StudioModels>();
    StartupPlatform p = platform(false);
    p.libraryFolder = home.filePath(QStringLiteral("library"));
    std::optional<StartupFailure> failure;
    bool ended = false;
    auto starting = [&]() -> QCoro::Task<> {
        try {
            auto start = studio->start(p);
            co_await start;
        } catch (const StartupFailure& caught) {
            failure = caught;
        }
        ended = true;
    };
    starting();
    ASSERT_TRUE(waitUntil([&] { return ended; }));
    ASSERT_TRUE(failure) << "the start-up went on";
    EXPECT_EQ(failure->step, "library");
    EXPECT_FALSE(failure->error.empty());
    EXPECT_EQ(steps.back(), "library");
    EXPECT_EQ(studio->rig(), nullptr);
}

// ---- the root view ----

TEST_F(StudioStartup, theRootViewShowsTheGateOverTheShellAndTheDialogOnce) {
    start(false);
    QQuickItem* root = showRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(window->title(), "Ondrel Studio");
    EXPECT_EQ(root->property("title").toString(), "Ondrel Studio");
    EXPECT_EQ(root->property("themeChange").toInt(), 200);

    auto* gate = named<StartupGateBase>(root, "startup-gate");
    ASSERT_NE(gate, nullptr);
    EXPECT_FALSE(gate->opened());  // nothing before the first frame
    auto* stack = named<QQuickItem>(root, "root-stack");
    ASSERT_NE(stack, nullptr);
    EXPECT_EQ(stack->property("currentItem").value<QQuickItem*>(), gate);
    auto* shell = named<AppShellBase>(root, "shell");
    ASSERT_NE(shell, nullptr);
    EXPECT_TRUE(shell->started());
    EXPECT_EQ(shell->property("rootStack").value<QQuickItem*>(), stack);
    EXPECT_EQ(shell->services().lessonsModel, studio->lessons());
    // The screens' texts follow the resolved locale.
    auto* app = named<QQuickItem>(root, "studio-app");
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(app->property("locale").value<QLocale>().language(), QLocale::English);
    // Any route but "/" gives nothing.
    QVariant other;
    QMetaObject::invokeMethod(root, "route", Q_RETURN_ARG(QVariant, other), Q_ARG(QVariant, QStringLiteral("/other")));
    EXPECT_TRUE(other.isNull() || other.value<QObject*>() == nullptr);

    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ASSERT_TRUE(waitUntil([&] { return gate->opened(); }));
    auto dialogs = [&] {
        return allNamed(window->contentItem(), "app-dialog").size();
    };
    ASSERT_TRUE(waitUntil([&] { return dialogs() == 1; }));
    // The canvas stands on the page background.
    auto* canvas = named<QQuickItem>(root, "studio-canvas");
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(canvas->property("fill").value<QColor>(), QColor::fromRgba(background()));

    // Later frames open no second dialog; a tap outside it leaves it open.
    int frames = 0;
    QObject::connect(window.get(), &QQuickWindow::frameSwapped, window.get(), [&] { ++frames; }, Qt::QueuedConnection);
    ASSERT_TRUE(waitUntil([&] {
        window->update();
        return frames >= 5;
    }));
    QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(8, 8));
    QTest::qWait(100);
    EXPECT_EQ(dialogs(), 1u);
    QObject* dialog = named<QObject>(window->contentItem(), "app-dialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->property("visible").toBool());
    EXPECT_TRUE(dialog->property("opened").toBool());
}

// The mean difference of two pictures of one size, over every channel, 0 to 255.
double meanDifference(const QImage& a, const QImage& b) {
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32).scaled(x.size());
    double sum = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row);
            const QRgb q = y.pixel(col, row);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * x.width() * x.height());
}

TEST_F(StudioStartup, aChangeOfAppearanceFadesTheWholeWindowOver200Ms) {
    testing::DarkAgain dark;
    start(false);
    studio->appearance()->setMode(Appearance::Mode::dark);
    QQuickItem* root = showRoot();
    ASSERT_NE(root, nullptr);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    auto* fade = named<AppearanceFade>(window->contentItem(), "appearance-fade");
    ASSERT_NE(fade, nullptr);
    QObject* fading = named<QObject>(window->contentItem(), "appearance-fading");
    ASSERT_NE(fading, nullptr);
    EXPECT_FALSE(fade->isVisible());
    EXPECT_EQ(fading->property("duration").toInt(), 200);
    QTest::qWait(200);
    const QImage darkLook = window->grabWindow();

    studio->appearance()->setMode(Appearance::Mode::light);
    EXPECT_EQ(palette(), lightPalette);
    // At once the window still shows the dark look, pop-ups and all: the picture of it lies over
    // the whole window, above the overlay, and fades from 1 to 0.
    EXPECT_TRUE(fade->holding());
    EXPECT_TRUE(fade->isVisible());
    EXPECT_EQ(fade->parentItem(), window->contentItem());
    EXPECT_EQ(fade->size(), QSizeF(window->size()));
    EXPECT_TRUE(fading->property("running").toBool());
    EXPECT_EQ(fading->property("from").toDouble(), 1);
    EXPECT_EQ(fading->property("to").toDouble(), 0);
    EXPECT_LT(meanDifference(window->grabWindow(), darkLook), 8);
    // Then the light look alone, the fade gone.
    ASSERT_TRUE(waitUntil([&] { return !fade->holding(); }));
    EXPECT_FALSE(fade->isVisible());
    QTest::qWait(250);  // the canvas fill's own colour animation, under the fade
    const QImage lightLook = window->grabWindow();
    EXPECT_GT(meanDifference(lightLook, darkLook), 15);  // the rig page stays dark in both
}

TEST_F(StudioStartup, thePhoneLayoutRaisesTheSmallTextOfTheWholeApp) {
    start(false);
    QQuickItem* root = showRoot();
    ASSERT_NE(root, nullptr);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ASSERT_TRUE(waitUntil([&] { return !allNamed(window->contentItem(), "app-dialog").empty(); }));
    QTest::qWait(100);
    const auto sizeOf = [](const QQuickItem* text) {
        const QFont font = text->property("font").value<QFont>();
        return font.pixelSize() > 0 ? double(font.pixelSize()) : font.pointSizeF();
    };
    // Every text the window holds: the pages' and the pop-ups' in the overlay.
    const auto texts = [&] {
        std::vector<QQuickItem*> found;
        for (std::vector<QQuickItem*> open{window->contentItem()}; !open.empty();) {
            QQuickItem* item = open.back();
            open.pop_back();
            for (QQuickItem* child : item->childItems()) open.push_back(child);
            if (item->inherits("QQuickText") || item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit"))
                found.push_back(item);
        }
        return found;
    };
    std::vector<std::pair<QPointer<QQuickItem>, double>> small;
    for (QQuickItem* text : texts())
        if (sizeOf(text) >= 10 && sizeOf(text) < 12) small.emplace_back(text, sizeOf(text));
    ASSERT_GT(small.size(), 10u);

    // Its smallest window, 640 × 400, lays the app out as a phone's: no text stays under 12.
    window->resize(640, 400);
    root->setSize(QSizeF(640, 400));
    auto* canvas = named<QQuickItem>(root, "studio-canvas");
    ASSERT_NE(canvas, nullptr);
    ASSERT_TRUE(waitUntil([&] { return canvas->property("phone").toBool(); }));
    QTest::qWait(100);
    for (QQuickItem* text : texts())
        EXPECT_FALSE(sizeOf(text) >= 10 && sizeOf(text) < 12)
            << text->metaObject()->className() << " " << text->property("text").toString().toStdString();
    // (A text a page has taken out of the window for its phone layout is not shown.)
    for (const auto& [text, own] : small)
        if (text && text->window() == window.get()) EXPECT_EQ(sizeOf(text), 12);

    window->resize(1280, 800);
    root->setSize(QSizeF(1280, 800));
    ASSERT_TRUE(waitUntil([&] { return !canvas->property("phone").toBool(); }));
    for (const auto& [text, own] : small)
        if (text && text->window() == window.get()) EXPECT_EQ(sizeOf(text), own);
}

}  // namespace
}  // namespace ondrel::app

/*
 * Builds the app's long-lived models in a fixed order, later ones on top of earlier ones, then
 * puts the root view over them and guards the window's close. start has to finish before show,
 * since the view and services read models that start makes. begin notes the step under way in
 * step_, which start and show use to name a failure. The session start runs beside the remaining
 * steps, polling the clock until the engine has told its capabilities. At the end, eventFilter and
 * saveThenClose share closeAllowed_, which lets the window close once the pending save is done or
 * its time is up.
 */
#include "app/ui/startup/studio_startup.hpp"

#include "app/engine/audio_route.hpp"
#include "app/engine/engine_supervisor.hpp"
#include "app/engine/interfaces.hpp"
#include "app/engine/process_transport.hpp"
#include "app/lessons/catalogue.hpp"
#include "app/lessons/kept_store.hpp"
#include "app/lessons/lessons.hpp"
#include "app/lessons/progress.hpp"
#include "app/rig/basic_rig.hpp"
#include "app/rig/downloaded_library.hpp"
#include "app/rig/preset_book.hpp"
#include "app/rig/rig_controller.hpp"
#include "app/server/account.hpp"
#include "app/server/invite_links.hpp"
#include "app/server/progress_sync.hpp"
#include "app/server/server.hpp"
#include "app/ui/accompaniment/accompaniment_page.hpp"
#include "app/ui/account/account_page.hpp"
#include "app/ui/glass.hpp"
#include "app/ui/lessons_page/lessons_page.hpp"
#include "app/ui/tools_page/tools_page.hpp"
#include "app/ui/voice/voice_page.hpp"
#include "app/ui/lit/lit_look.hpp"
#include "app/voice/shelf.hpp"
#include "app/voice/voice_store_io.hpp"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTimer>
#include <QTranslator>

#include <chrono>
#include <coroutine>
#include <utility>

namespace ondrel::app {

namespace {

// How long a close waits for the session save it holds back.
constexpr std::chrono::milliseconds closeSaveLimit{3000};

// Resumes the awaiting coroutine after a span on the clock.
struct ClockWait {
    Clock& clock;
    Millis span;
    // Never ready, so even a zero span goes through the clock and does not carry straight on.
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting) const {
        // The deadline counts from the moment of suspension. The handle is copied into the
        // callback, which therefore does not need this awaiter to find the coroutine; the
        // coroutine's frame must still exist when the clock calls.
        clock.at(clock.now() + span, [waiting] { waiting.resume(); });
    }
    void await_resume() const noexcept {}
};

}  // namespace

// ---- seeds ----

std::vector<MockSeed> mockSeeds(const std::vector<LibraryItem>& library, bool savedSession) {
    std::vector<MockSeed> seeds;
    // A saved session brings its own chain, so the demo pieces would only get in its way.
    if (savedSession) return seeds;
    // Names on the outside, library inside: the chain follows mockSeedNames, not the library's
    // order. A library listing Room Reverb before Humbucker still yields Humbucker first. There is
    // no break after a match, so two items named Tumnus give two neighbouring seeds, and a name
    // that is not in the library gives none.
    for (const char* name : mockSeedNames) {
        for (const LibraryItem& item : library) {
            if (item.name != name) continue;
            MockSeed seed;
            seed.name = item.name;
            seed.form = item.form;
            seed.finish = item.finish;
            seed.layout = item.layout;
            seed.format = item.format;
            seed.text = item.text;
            seed.inRig = true;
            seeds.push_back(std::move(seed));
        }
    }
    return seeds;
}

std::unique_ptr<MockEngine> mockEngine(Clock& clock, const std::vector<LibraryItem>& library, bool savedSession) {
    return std::make_unique<MockEngine>(clock, mockSeeds(library, savedSession));
}

// ---- languages ----

bool frenchNotices(const QLocale& platform) { return platform.language() == QLocale::French; }

// Built from the language alone, so the platform's own territory is dropped: fr_CA gives the
// French locale, de_DE the English one.
QLocale screensLocale(const QLocale& platform) {
    return frenchNotices(platform) ? QLocale(QLocale::French) : QLocale(QLocale::English);
}

// ---- the session start ----

QCoro::Task<> startSession(RigController& rigRef, PresetBook& bookRef, GearList& library, bool realEngine,
                           Clock& clock) {
    // The references may dangle after a suspension, so from here on the controller and the book
    // are reached only through these guarded pointers, tested again after each wait. clock and
    // library have no such guard and must outlive this coroutine.
    const QPointer<RigController> rig(&rigRef);
    const QPointer<PresetBook> book(&bookRef);
    while (rig && !rig->capabilities()) {
        ClockWait waiting{clock, capabilitiesPoll};
        co_await waiting;
    }
    // The loop ends either with capabilities or with the controller gone, and it does not look at
    // the book, so both are tested here.
    if (!rig || !book) co_return;
    auto restoring = book->restoreSession();
    const bool restored = co_await restoring;
    // The book may have gone during the restore, so !book must stand before the call to
    // startedEmpty. The simulated engine leaves here too: it already has its chain from mockSeeds.
    if (restored || !realEngine || !book || book->startedEmpty()) co_return;
    auto defaulting = startWithEdgeOfClean(*book, library);
    co_await defaulting;
}

// ---- start-up ----

void registerStudioPages() {
    registerAccompanimentPage();
    registerAccountPage();
    registerLessonsPages();
    registerToolsPage();
    registerVoicePage();
}

// The base class is initialised before the members, so the text of what(), such as "store: disk
// full", is joined while both parameters still hold their strings; only then are they moved into
// the fields.
StartupFailure::StartupFailure(std::string step, std::string error)
    : std::runtime_error(step + ": " + error), step(std::move(step)), error(std::move(error)) {}

// A null record from the store becomes an empty optional; otherwise the caller gets its own copy
// of the shared record.
QCoro::Task<std::optional<Json>> StoreRecords::readData(std::string name) {
    auto reading = store_.readData(std::move(name));
    const JsonPtr record = co_await reading;
    if (!record) co_return std::nullopt;
    co_return std::optional<Json>(*record);
}

QCoro::Task<> StoreRecords::writeData(std::string name, Json record) {
    auto writing = store_.writeData(std::move(name), std::make_shared<const Json>(std::move(record)));
    co_await writing;
}

// The lessons model's two loads that the data erase's reload awaits.
struct StudioModels::LessonsLoads final : ShellLessons {
    // Holds references only, which is why StudioModels declares lessonsLoads_ after progress_ and
    // lessons_: it is destroyed before them.
    LessonsLoads(Progress& progress, Lessons& lessons) : progress(progress), lessons(lessons) {}
    QCoro::Task<> loadProgress() override { return progress.load(); }
    QCoro::Task<> load() override { return lessons.load(); }
    Progress& progress;
    Lessons& lessons;
};

StudioModels::StudioModels(QObject* parent) : QObject(parent) {}

// This body runs before any member is destroyed, so the models are still there while the view
// goes. root_ is a guarded pointer: if the view was never made or is already gone, the delete does
// nothing.
StudioModels::~StudioModels() {
    // The views go before the models they show.
    delete root_.data();
    if (toolkitTexts_) QCoreApplication::removeTranslator(toolkitTexts_.get());
    // Both shelves are null when the start-up stopped before its last step.
    if (voices_) voices_->dispose();
    if (takes_) takes_->dispose();
}

void StudioModels::begin(std::string step) {
    step_ = std::move(step);
    if (trace_) trace_(step_);
}

QObject* StudioModels::accountObject() const { return account_.get(); }
QObject* StudioModels::appearanceObject() const { return appearance_.get(); }

QCoro::Task<> StudioModels::start(StartupPlatform platform) {
    trace_ = std::move(platform.trace);
    if (platform.clock == nullptr) {
        ownClock_ = std::make_unique<QtClock>();
        platform.clock = ownClock_.get();
    }
    clock_ = platform.clock;
    const QLocale locale = platform.locale.value_or(QLocale::system());
    // Any std::exception leaving a step is rethrown below as a StartupFailure under the name that
    // begin stored last, so begin has to come before the work it names.
    try {
        // 1, 2: the UI binding is the application object the runner made; the invite links.
        begin("invites");
        invites_ = std::make_unique<InviteLinks>(platform.routes);

        begin("library");
        auto loadingLibrary = loadLibrary(platform.libraryFolder);
        std::vector<LibraryItem> items = co_await loadingLibrary;
        library_ = std::make_unique<GearList>(std::move(items));

        begin("lit");
        auto loadingLit = loadLitProgram();
        co_await loadingLit;
        begin("glass");
        auto loadingGlass = loadGlassProgram();
        co_await loadingGlass;
        begin("interfaces");
        auto loadingInterfaces = loadInterfaces();
        co_await loadingInterfaces;

        begin("route");
        // There may be no route; the rig controller is then given a null pointer.
        route_ = makeAudioRoute(*clock_);
        if (route_) {
            auto starting = route_->start();
            co_await starting;
        }

        begin("engine");
        // Stays null when no host could be started, which makes the transport step choose the
        // simulated engine.
        std::unique_ptr<Transport> engine;
        if (platform.startEngine) {
            auto starting = platform.startEngine();
            engine = co_await starting;
        } else {
            auto starting = startLocalEngine();
            engine = co_await starting;
        }

        begin("store");
        if (platform.openStore) {
            auto opening = platform.openStore();
            store_ = co_await opening;
        } else {
            auto opening = openPresetStore();
            store_ = co_await opening;
        }

        begin("captures");
        {
            // Runs before the library is read for the demo seeds and handed to the preset book.
            // The loader is needed for this one load only.
            DownloadedLibrary downloaded(*store_, *library_);
            auto loading = downloaded.load();
            co_await loading;
        }

        begin("session");
        // Only whether a session exists matters here, for the seeds; startSession restores it
        // later. A failed read does not stop the start-up.
        bool savedSession = false;
        try {
            auto reading = store_->readSession();
            const JsonPtr session = co_await reading;
            savedSession = session != nullptr;
        } catch (const std::exception&) {
            savedSession = false;  // read as no saved session
        }

        begin("transport");
        // Must be noted before the engine is moved into the supervisor, which leaves this pointer
        // null.
        realEngine_ = engine != nullptr;
        if (engine) {
            // The engine host is kept running: one that ends is started again by the same way.
            EngineSupervisor::Starter again = platform.startEngine;
            if (!again) again = [] { return restartLocalEngine(); };
            transport_ = std::make_unique<EngineSupervisor>(std::move(engine), std::move(again), *clock_);
        } else {
            auto simulated = mockEngine(*clock_, library_->items(), savedSession);
            // Taken before ownership moves to transport_; the bare pointer is valid as long as
            // transport_ holds this engine.
            mock_ = simulated.get();
            transport_ = std::move(simulated);
        }

        begin("rig");
        rig_ = std::make_unique<RigController>(*transport_, *clock_, route_.get());

        begin("language");
        french_ = frenchNotices(locale);
        screensLocale_ = screensLocale(locale);

        begin("presets");
        presets_ = std::make_unique<PresetBook>(*rig_, french_, *library_, *store_);
        auto loadingPresets = presets_->load();
        co_await loadingPresets;

        begin("start");
        // Not awaited because its wait for capabilities has no limit and would hold up every step
        // below. The coroutine goes on after its task object is dropped.
        startSession(*rig_, *presets_, *library_, realEngine_, *clock_);  // runs on by itself

        begin("progress");
        progress_ = std::make_unique<Progress>(*store_);
        auto loadingProgress = progress_->load();
        co_await loadingProgress;

        begin("account");
        server_ = platform.serverAddress ? Server::at(*platform.serverAddress) : openServer();
        account_ = std::make_unique<Account>(server_.get(), *store_);
        auto opening = account_->open();
        co_await opening;
        sync_ = std::make_unique<ProgressSync>(*account_, *progress_, *store_, *clock_);
        sync_->soon();

        begin("kept");
        // The given folder wins, then the platform's data folder. If that is empty too, support
        // stays unset and both kept stores are opened without a folder.
        std::optional<QString> support = platform.supportFolder;
        if (!support) {
            const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
            if (!folder.isEmpty()) support = folder;
        }
        keptCatalogue_ = openKeptCatalogue(support);
        keptMedia_ = openKeptMedia(support);

        begin("lessons");
        lessons_ = std::make_unique<Lessons>(Catalogue{}, *rig_, appLanguageCode(locale), *keptCatalogue_,
                                             *keptMedia_, *library_, *presets_, *progress_, server_.get());
        auto loadingLessons = lessons_->load();
        co_await loadingLessons;
        // The kept lessons are open before the refresh begins, and the start-up does not wait for
        // the refresh to end.
        auto openingKept = lessons_->openKept();
        co_await openingKept;
        lessons_->refreshCatalogue();  // runs on by itself
        lessonsLoads_ = std::make_unique<LessonsLoads>(*progress_, *lessons_);

        begin("look");
        // A member declared before appearance_, so the record store outlives the look that was
        // loaded through it.
        records_ = std::make_unique<StoreRecords>(*store_);
        auto loadingLook = Appearance::load(*records_);
        appearance_ = co_await loadingLook;

        begin("voices");
        voices_ = std::make_unique<VoiceShelf>(*rig_, openVoiceLibrary(QStringLiteral("voices")));
        takes_ = std::make_unique<VoiceShelf>(*rig_, openVoiceLibrary(QStringLiteral("takes")));
    } catch (const std::exception& error) {
        throw StartupFailure(step_, error.what());
    }
}

// The pointers are borrowed: StudioModels keeps ownership. lessons is the small loading adapter,
// lessonsModel the model itself.
ShellServices StudioModels::services() {
    ShellServices s;
    s.rig = rig_.get();
    s.library = library_.get();
    s.presets = presets_.get();
    s.store = store_.get();
    s.lessons = lessonsLoads_.get();
    s.lessonsModel = lessons_.get();
    s.voices = QVariant::fromValue<QObject*>(voices_.get());
    s.takes = QVariant::fromValue<QObject*>(takes_.get());
    s.account = account_.get();
    s.invites = invites_.get();
    s.sync = sync_.get();
    return s;
}

void StudioModels::startShell(QObject* shell) {
    auto* base = qobject_cast<AppShellBase*>(shell);
    // An object of another type does not use up the one start. The flag is set before the shell
    // starts, so a call made from within that start is ignored.
    if (base == nullptr || shellStarted_) return;
    shellStarted_ = true;
    base->start(services());
}

namespace {

// The window's title bar follows the app's look: the runner reads the window's property
// "ondrelDarkLook" (true while the look is dark), told now and on every change of the palette.
void tellTheLook(QQuickWindow& window, QQuickItem& root) {
    auto* look = root.findChild<AppearanceScopeBase*>();
    if (look == nullptr) return;
    // The palette can change after the window has gone, so the window is guarded. look needs no
    // guard: it is the connection's context, and the connection ends with it.
    const QPointer<QQuickWindow> shownIn(&window);
    auto tell = [shownIn, look] {
        if (!shownIn.isNull()) shownIn->setProperty("ondrelDarkLook", look->dark());
    };
    tell();
    QObject::connect(look, &AppearanceScopeBase::paletteChanged, look, tell);
}

}  // namespace

QQuickItem* StudioModels::show(QQuickWindow& window, QQmlEngine& engine) {
    begin("view");
    registerStudioPages();
    // The toolkit's own texts of its standard controls, in the screens' language where the
    // platform has them.
    if (!toolkitTexts_) {
        // Kept only if it both loads and installs; otherwise it is freed here and show goes on
        // without it. The application does not own a translator, so the member keeps it alive.
        auto texts = std::make_unique<QTranslator>();
        if (texts->load(screensLocale_, QStringLiteral("qt"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
            QCoreApplication::installTranslator(texts.get()))
            toolkitTexts_ = std::move(texts);
    }
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Ondrel/ui/startup/ondrel_studio_app.qml")));
    // Passed as an initial property so that studio is already set when the view's bindings are
    // first evaluated.
    QObject* made = component.createWithInitialProperties(
        {{QStringLiteral("studio"), QVariant::fromValue<QObject*>(this)}});
    auto* root = qobject_cast<QQuickItem*>(made);
    // made is null when creation failed, or an object that is no QQuickItem; the delete covers
    // both cases.
    if (root == nullptr) {
        delete made;
        throw StartupFailure(step_, component.errorString().trimmed().toStdString());
    }
    root_ = root;
    window.setTitle(QStringLiteral("Ondrel Studio"));
    tellTheLook(window, *root);
    // Texts of views in the window's overlay (the dialogs) follow the same locale.
    window.setProperty("locale", screensLocale_);
    // This sets the visual parent only, not the owner, so the destructor still has to delete the
    // root.
    root->setParentItem(window.contentItem());
    window_ = &window;
    window.installEventFilter(this);
    return root;
}

bool StudioModels::eventFilter(QObject* watched, QEvent* event) {
    // The close that follows the save or the time limit comes through here again; closeAllowed_
    // lets that one pass.
    if (watched != window_.data() || event->type() != QEvent::Close || closeAllowed_) return false;
    if (presets_ == nullptr || !presets_->savePending()) return false;
    // A change of the last second would be lost with the window: the close waits for its save,
    // but never longer than closeSaveLimit (an engine that no longer answers the asset requests).
    event->ignore();
    // Whichever comes first closes the window. If the save ends after 200 ms, it sets
    // closeAllowed_ and this timer does nothing at 3000 ms; if the save hangs, the timer closes
    // and the save's late end does nothing. With this as context, the timer is dropped if the
    // models go first.
    QTimer::singleShot(closeSaveLimit, this, [this] {
        if (closeAllowed_ || window_.isNull()) return;
        closeAllowed_ = true;
        window_->close();
    });
    saveThenClose();
    return true;
}

QCoro::Task<> StudioModels::saveThenClose() {
    // The models may be destroyed while the save is awaited, so after it members are reached only
    // through self, once it has been tested.
    QPointer<StudioModels> self(this);
    try {
        auto saving = presets_->savePendingSession();
        co_await saving;
    } catch (const std::exception& error) {
        // A failed save is logged and the window still closes, so an error cannot keep the app
        // open.
        qWarning("session: not saved at close: %s", error.what());
    }
    if (self.isNull() || self->closeAllowed_ || self->window_.isNull()) co_return;
    self->closeAllowed_ = true;
    self->window_->close();
}

}  // namespace ondrel::app

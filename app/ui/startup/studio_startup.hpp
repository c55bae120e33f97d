#pragma once
// The app's start-up: every long-lived model made once, in a fixed order, the engine chosen (the
// engine host as a child process, or the simulated engine when no host starts), the session
// started in the background, and the root view built over the models. The models live for the
// whole run; StudioModels owns them so that they go in the reverse order of their making when the
// app ends.
//
// Everything runs on the UI thread. A step that is awaited and has no fall-back stops the start-up
// with a StartupFailure naming the step; the app then ends (see ondrel_app_main).
#include "app/engine/clock.hpp"
#include "app/engine/mock_engine.hpp"
#include "app/engine/transport.hpp"
#include "app/rig/library.hpp"
#include "app/rig/preset_store_io.hpp"
#include "app/rig/rig_controller.hpp"
#include "app/ui/app_shell.hpp"
#include "app/ui/appearance.hpp"

#include <QCoroTask>
#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

class QQmlEngine;
class QQuickItem;
class QQuickWindow;
class QTranslator;

namespace ondrel::app {

class Account;
class AudioRoute;
class InviteLinks;
class KeptCatalogue;
class KeptMedia;
class Lessons;
class PresetBook;
class Progress;
class ProgressSync;
class RouteSource;
class Server;
class VoiceShelf;

// ---- the simulated engine's seeds ----

// The six pieces of the basic rig, in chain order: the simulated engine's demo chain.
inline constexpr std::array<const char*, 6> mockSeedNames{"Humbucker",     "Big Muff Pi", "Tumnus", "ODS 1997",
                                                          "Mesa 2x12 V30", "Room Reverb"};

// None with a saved session; else, for each seed name in order, every library item of that name in
// library order, in the rig.
std::vector<MockSeed> mockSeeds(const std::vector<LibraryItem>& library, bool savedSession);
// The simulated engine on the clock, seeded from the library.
std::unique_ptr<MockEngine> mockEngine(Clock& clock, const std::vector<LibraryItem>& library, bool savedSession);

// ---- languages ----

// The preset book's notices are French when the language of the platform's locale is "fr" (the
// deprecated codes already mapped to their current ones by the locale); the country plays no part.
bool frenchNotices(const QLocale& platform);
// The locale of the screens' texts: the supported locale ("en", "fr") of the platform locale's
// language, else the first supported one, English.
QLocale screensLocale(const QLocale& platform);

// ---- the session start ----

// How often the session start looks for the engine's capabilities.
inline constexpr Millis capabilitiesPoll{20};

// Waits, looking every 20 ms on the clock and without limit, until the engine's capabilities have
// arrived; then restores the saved session, and with the real engine, when nothing came back and
// the run was not asked to start empty, puts the default rig in place. Ends quietly when the
// controller or the book goes away while it waits.
QCoro::Task<> startSession(RigController& rig, PresetBook& book, GearList& library, bool realEngine, Clock& clock);

// ---- start-up ----

// Registers the section pages that the shell shows: account, lessons and achievements, tools, voice.
void registerStudioPages();

// An awaited step failed: its name and what went wrong.
struct StartupFailure : std::runtime_error {
    StartupFailure(std::string step, std::string error);
    std::string step;
    std::string error;
};

// What the start-up reaches of the platform; left empty, each is the app's own.
struct StartupPlatform {
    Clock* clock = nullptr;  // the event loop's
    // Finds and starts the engine host (startLocalEngine); also each engine after one that ended.
    std::function<QCoro::Task<std::unique_ptr<Transport>>()> startEngine;
    // The app store (openPresetStore).
    std::function<QCoro::Task<std::unique_ptr<PresetStore>>()> openStore;
    QString libraryFolder = QString::fromLatin1(ondrel::app::libraryFolder);
    std::optional<QLocale> locale;  // the platform's
    // The per-user folder under which the kept catalogue and media live; none: the platform's.
    std::optional<QString> supportFolder;
    // The account server's base address; none: the configured one (openServer).
    std::optional<QString> serverAddress;
    // Told the name of each step as it begins.
    std::function<void(const std::string& step)> trace;
    // The routes the platform hands the app (invite links); none: no links are caught.
    RouteSource* routes = nullptr;
};

// The app store as the look's record store.
class StoreRecords final : public RecordStore {
  public:
    explicit StoreRecords(PresetStore& store) : store_(store) {}
    QCoro::Task<std::optional<Json>> readData(std::string name) override;
    QCoro::Task<> writeData(std::string name, Json record) override;

  private:
    PresetStore& store_;
};

// Every model the start-up makes, owned for the whole run, and the root view over them.
class StudioModels : public QObject {
    Q_OBJECT
    Q_PROPERTY(ondrel::app::RigController* rig READ rig CONSTANT)
    Q_PROPERTY(QObject* account READ accountObject CONSTANT)
    Q_PROPERTY(QObject* appearance READ appearanceObject CONSTANT)
    Q_PROPERTY(QLocale locale READ locale CONSTANT)
  public:
    explicit StudioModels(QObject* parent = nullptr);
    ~StudioModels() override;

    // Steps 1 to 22 of the start-up, in order; throws StartupFailure for an awaited step that
    // failed. Once only.
    QCoro::Task<> start(StartupPlatform platform = {});
    // Step 23: the root view (OndrelStudioApp) made by the engine and put into the window's
    // content item, with the window's title. Null (with a StartupFailure thrown) when it cannot be made.
    QQuickItem* show(QQuickWindow& window, QQmlEngine& engine);

    // The section shell of the root view asks for its services here, once.
    Q_INVOKABLE void startShell(QObject* shell);

    RigController* rig() const { return rig_.get(); }
    QObject* accountObject() const;
    QObject* appearanceObject() const;
    Transport* transport() const { return transport_.get(); }
    // Whether the transport is the engine host.
    bool realEngine() const { return realEngine_; }
    // The simulated engine, when it is the transport.
    MockEngine* mock() const { return mock_; }
    GearList* library() const { return library_.get(); }
    PresetStore* store() const { return store_.get(); }
    PresetBook* presets() const { return presets_.get(); }
    Progress* progress() const { return progress_.get(); }
    Lessons* lessons() const { return lessons_.get(); }
    Account* account() const { return account_.get(); }
    Appearance* appearance() const { return appearance_.get(); }
    VoiceShelf* voices() const { return voices_.get(); }
    VoiceShelf* takes() const { return takes_.get(); }
    const QLocale& locale() const { return screensLocale_; }
    bool french() const { return french_; }
    // The shell's services as the root view hands them down.
    ShellServices services();
    // The step under way, or the last one.
    const std::string& step() const { return step_; }

  protected:
    // Holds the window's close back while a session save is pending, writes it, then closes.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void begin(std::string step);
    QCoro::Task<> saveThenClose();

    struct LessonsLoads;

    std::function<void(const std::string&)> trace_;
    std::string step_;
    std::unique_ptr<Clock> ownClock_;
    Clock* clock_ = nullptr;
    std::unique_ptr<InviteLinks> invites_;
    std::unique_ptr<GearList> library_;
    std::unique_ptr<AudioRoute> route_;
    std::unique_ptr<Transport> transport_;
    MockEngine* mock_ = nullptr;
    bool realEngine_ = false;
    std::unique_ptr<PresetStore> store_;
    std::unique_ptr<RigController> rig_;
    bool french_ = false;
    QLocale screensLocale_;
    std::unique_ptr<PresetBook> presets_;
    std::unique_ptr<Progress> progress_;
    std::unique_ptr<Server> server_;
    std::unique_ptr<Account> account_;
    std::unique_ptr<ProgressSync> sync_;
    std::unique_ptr<KeptCatalogue> keptCatalogue_;
    std::unique_ptr<KeptMedia> keptMedia_;
    std::unique_ptr<Lessons> lessons_;
    std::unique_ptr<LessonsLoads> lessonsLoads_;
    std::unique_ptr<StoreRecords> records_;
    std::unique_ptr<Appearance> appearance_;
    std::unique_ptr<VoiceShelf> voices_;
    std::unique_ptr<VoiceShelf> takes_;
    QPointer<QQuickItem> root_;
    QPointer<QQuickWindow> window_;
    bool closeAllowed_ = false;  // the pending save is written, or given up on
    std::unique_ptr<QTranslator> toolkitTexts_;
    bool shellStarted_ = false;
};

}  // namespace ondrel::app

#pragma once
// The preset book: the app's model of kept rigs on top of the rig controller. It holds the user's
// presets (as the store last gave them, sorted by name) and the factory presets, knows which preset
// and which of its snapshots are active, puts a preset into the engine (sending the assets the
// engine asks for), recalls snapshots (building and switching captures when a snapshot needs
// another one), saves, duplicates, renames and deletes presets, keeps the snapshots of the active
// preset, exports and imports preset files, and leaves one notice at a time for the screens.
//
// It also keeps the session (the rig as last played, put back at the next start), the session
// options, the MIDI controller record and the input calibrations, following the rig controller with
// three listeners: the session save, the MIDI follower and the calibration follower.
//
// Everything runs on the UI thread; operations are coroutines that may interleave at each wait for
// the engine or the store. The book notifies (changed) after each operation that changes what the
// screens show; takeNotice does not notify.
#include "app/rig/downloaded_library.hpp"
#include "app/rig/library.hpp"
#include "app/rig/preset_notices.hpp"
#include "app/rig/preset_store_io.hpp"
#include "app/rig/presets.hpp"
#include "app/rig/rig_controller.hpp"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ondrel::app {

class PresetBook : public QObject {
    Q_OBJECT
  public:
    // Reads nothing; the start-up code calls load. All three outlive the book. The session timer
    // runs on the rig controller's clock.
    PresetBook(RigController& rig, bool french, GearList& library, PresetStore& store,
               QObject* parent = nullptr);
    ~PresetBook() override;
    PresetBook(const PresetBook&) = delete;
    PresetBook& operator=(const PresetBook&) = delete;

    // Reads the session options and the user presets, and reports the files newly set aside by
    // the store (the presets', and any other found before the book listened).
    QCoro::Task<> load();

    const std::vector<Preset>& presets() const { return presets_; }
    const std::optional<std::string>& activeId() const { return activeId_; }
    const std::optional<std::int64_t>& activeSnapshot() const { return activeSnapshot_; }
    // The user preset with the active id, else the factory preset with it, else none.
    std::optional<Preset> active() const;
    // Whether the running rig differs from the active snapshot.
    bool modified() const;
    // The factory presets for the library, made once.
    const std::vector<Preset>& factory() const;
    bool french() const { return french_; }
    RigController& rig() const { return rig_; }
    // The downloaded captures on this book's store and gear list, made at first use: the one
    // through which new downloads are remembered.
    DownloadedLibrary& downloadedLibrary();
    PresetStore& store() const { return store_; }
    const GearList& library() const { return library_; }
    bool applying() const { return applying_; }
    bool forgetting() const { return forgetting_; }

    // Puts the preset into the engine; true when it is in place.
    QCoro::Task<bool> apply(Preset preset);
    // The apply loop: with partial, gear that nothing holds is dropped (its name added to left)
    // and the rest applied.
    QCoro::Task<bool> applyPartly(Preset preset, std::vector<std::string>* left);
    // Recalls a snapshot of the active preset; true when done.
    QCoro::Task<bool> recall(std::int64_t index);
    // The running rig as a preset with id "captured"; not stored.
    QCoro::Task<Preset> capture(std::string name);
    // Stores the running rig under the name (replacing a user preset of that name in any letter
    // case) and makes it active.
    QCoro::Task<Preset> saveCurrent(std::string name);
    // Stores a copy under a new id and "{name} copy" / "{name} (copie)".
    QCoro::Task<Preset> duplicate(Preset preset);
    // Deletes a user preset; a factory preset is refused with a notice.
    QCoro::Task<> remove(Preset preset);
    QCoro::Task<> rename(Preset preset, std::string name);

    QCoro::Task<> saveSnapshot(std::string name);
    QCoro::Task<> updateSnapshot(std::int64_t index);
    QCoro::Task<> deleteSnapshot(std::int64_t index);
    QCoro::Task<> colourSnapshot(std::int64_t index, std::optional<std::uint32_t> colour);
    QCoro::Task<> renameSnapshot(std::int64_t index, std::string name);

    // A name for each block of the preset's setup: the library's, the preset's kept asset's, or "?".
    std::vector<std::string> blockNames(const Preset& preset) const;

    // The text of a preset file (two-space indentation): library gear travels as assets, TONE3000
    // models as references only.
    QCoro::Task<std::string> exportText(Preset preset);
    // Stores the preset file's preset under a new id, keeping only assets the library lacks.
    // FormatError "this file is not a preset", or DamagedAsset for a kept asset that does not match
    // its key ("asset {id} of this preset is damaged"); nothing
    // is stored on a failure.
    QCoro::Task<Preset> import(std::string text);

    // Forgets everything the book holds (the caller erases the store's files). Every write of the
    // book that began before it is dropped instead of landing after the erase.
    QCoro::Task<> forgetAll();

    // ---- the session and the records kept beside the presets ----

    // Puts the last session back into an empty rig, once the engine has greeted; true when a rig
    // from the session is in the engine. Starts nothing when the options say not to, and starts
    // empty once when they say so.
    QCoro::Task<bool> restoreSession();
    // Writes the running rig as the session, unless the session is held or the engine has not
    // greeted. The timer calls it one second after the last change of what the session holds.
    QCoro::Task<> saveSession();
    void setRestoreAtStart(bool restore);
    void setStartEmptyNext(bool empty);
    bool restoreAtStart() const { return restoreAtStart_; }
    bool startEmptyNext() const { return startEmptyNext_; }
    // This run started empty because the options asked for it once.
    bool startedEmpty() const { return startedEmpty_; }
    // The saved session is kept as it was until another preset is applied.
    bool sessionHeld() const { return sessionHeld_; }
    bool restoring() const { return restoring_; }
    // Whether a session save is pending.
    bool savePending() const { return saveTimer_.has_value(); }
    // Writes a pending session save now instead of when its timer runs out (the app is closing).
    QCoro::Task<> savePendingSession();

    // The pending notice, cleared: first what was newly found set aside by the store (the files,
    // why, and the names they were kept as), one line each, then the last operation's notice.
    std::optional<std::string> takeNotice();
    const std::optional<std::string>& notice() const { return notice_; }

    // ---- asset gathering ----

    // The asset ids of the setup's blocks, then of the snapshots' blocks, each once.
    static std::vector<std::string> namedBy(const RigSetup& setup, const std::vector<NamedSnapshot>& snapshots);
    // The assets of those ids: library gear (not external) only with withLibrary, anything else
    // asked of the engine; what the engine does not give back is left out.
    QCoro::Task<OrderedMap<PresetAsset>> assetsOf(RigSetup setup, bool withLibrary,
                                                  std::vector<NamedSnapshot> snapshots = {});
    OrderedMap<ToneReference> toneReferencesOf(const RigSetup& setup,
                                               const std::vector<NamedSnapshot>& snapshots = {}) const;
    // Whether the running rig holds a looper.
    bool hasLooper() const;

    // A new id: the time in microseconds since 1970 in base 36.
    static std::string newId();

  signals:
    void changed();

  private:
    struct Source {
        PutAsset put;
    };

    // What the session holds, to tell a notification that changed it from one that did not.
    struct SessionView {
        std::int64_t revision = 0;
        double outputDb = 0;  // the kept level: keeping a trim changes no revision
        Metronome metronome;
        bool tunerMute = false;
        bool cabinetsOff = false;
        std::optional<std::string> preset;
        std::vector<MidiMapping> mappings;
        friend bool operator==(const SessionView&, const SessionView&) = default;
    };

    // The three listeners of the rig controller, in the order they run.
    void _changed();
    void _followMidi();
    void _followCalibration();
    void _cancelSaveTimer();
    QCoro::Task<> _readControllerMidi();
    QCoro::Task<> _readCalibrations();
    QCoro::Task<> _readSessionOptions();
    void _writeSessionOptions();
    // Writes a data record unless an erase came since erasures was taken; not waited for.
    void _writeData(std::string name, Json record, std::uint64_t erasures);
    QCoro::Task<bool> _restoreFrom(JsonPtr session);

    PresetNotices _notices() const;
    // Adds the notices of the store's entries set aside and not told yet; whether there were any.
    bool _tellSetAside();
    std::optional<Source> _putFor(const Preset& preset, const std::string& asset) const;
    // Keeps the texts of the assets the book has for them, for a next engine, while the result lives.
    RigController::AssetHold _keepGear(const Preset& preset, const std::vector<std::string>& assets);
    QCoro::Task<> _sendSnapshots(std::optional<Preset> preset);
    // Refuses a factory preset with the notice; true when refused.
    bool _readOnly(const Preset& preset);
    // Writes the preset unless an erase came since the write began (erasures as it was then).
    QCoro::Task<> _write(Preset preset, std::uint64_t erasures);
    QCoro::Task<> _changeSnapshots(std::vector<NamedSnapshot> snapshots, bool withAssets);
    QCoro::Task<Preset> _withAssetsOf(Preset preset, std::vector<NamedSnapshot> snapshots);
    const Preset* _userPreset(const std::string& id) const;

    RigController& rig_;
    bool french_;
    GearList& library_;
    PresetStore& store_;
    std::vector<Preset> presets_;
    std::optional<std::string> activeId_;
    std::optional<std::int64_t> activeSnapshot_;
    std::optional<std::string> notice_;
    mutable std::optional<std::vector<Preset>> factory_;
    std::set<std::string> reportedAside_;
    // Told by takeNotice before notice_: the presets set aside, and the other files' notices.
    std::vector<PresetNotices::KeptAside> asidePresets_;
    std::vector<std::string> asideNotices_;
    std::unique_ptr<DownloadedLibrary> downloaded_;
    bool applying_ = false;
    bool forgetting_ = false;
    std::uint64_t erasures_ = 0;  // raised by every forgetAll

    // The session's state.
    std::optional<std::uint64_t> saveTimer_;  // the ticket of the pending save
    std::uint64_t saveTickets_ = 0;
    std::optional<SessionView> sessionSeen_;
    bool restoring_ = false;
    bool sessionHeld_ = false;
    bool restoreAtStart_ = true;
    bool startEmptyNext_ = false;
    bool startedEmpty_ = false;

    // The records' state.
    bool midiLoaded_ = false;
    std::optional<std::string> lastMidi_;
    std::optional<std::int64_t> lastMidiSnapshot_;
    bool calibrationsRead_ = false;
    std::optional<std::string> lastCalibration_;
};

}  // namespace ondrel::app

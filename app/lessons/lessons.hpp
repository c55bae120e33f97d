#pragma once
// The model of the whole lessons area: the current lesson catalogue, refreshed from the account
// server and kept on this device with the lesson media so that lessons work offline; each lesson
// medium's bytes or why it cannot be played; the learner's lesson settings (the data record
// "lessons"); the program plans; and the lesson rig setups (applied through the preset book, with
// the rig before kept for "Restore my rig", and the user's own rig per lesson).
//
// One object, created at start-up and never disposed; it notifies (changed) after each change the
// screens show. Everything runs on the UI thread.
#include "app/lessons/catalogue.hpp"
#include "app/lessons/insertion_map.hpp"
#include "app/lessons/kept_store.hpp"
#include "app/lessons/medium.hpp"
#include "app/lessons/program_plan.hpp"
#include "app/lessons/progress.hpp"
#include "app/lessons/rig_setups.hpp"
#include "app/rig/preset_book.hpp"
#include "app/rig/rig_controller.hpp"
#include "app/server/server.hpp"

#include <QCoroTask>
#include <QLocale>
#include <QObject>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ondrel::app {

// The media of the set that cannot be played after a fetch, by name; fine media are not in it.
// One at a time, in order: kept bytes that match their name are fine; otherwise the bytes come
// from "/catalog/media/<name>" and are kept when they match (else damaged); a 404 is notOnServer,
// any other failure notDownloaded.
QCoro::Task<std::map<std::string, MediumProblem>> fetchMedia(Server& server, KeptMedia& kept,
                                                            std::vector<std::string> names);

// The language code of the locale (deprecated codes already replaced by their current ones).
std::string appLanguageCode(const QLocale& locale = QLocale::system());

// The lesson setup last applied: the rig setup sent and the setup it came from.
struct AppliedSetup {
    RigSetup setup;
    SetupSpec spec;
};

class Lessons : public QObject, public MediumSource {
    Q_OBJECT
  public:
    // Starts with the settings' defaults, no media problem, not refreshing and no failure, and
    // follows the progress. Everything given outlives the model; server may be null (no account
    // server: the catalogue is never refreshed).
    Lessons(Catalogue catalogue, RigController& rig, std::string languageCode, KeptCatalogue& keptCatalogue,
            KeptMedia& keptMedia, GearList& library, PresetBook& book, Progress& progress, Server* server,
            QObject* parent = nullptr);

    // ---- the catalogue and its media ----

    const Catalogue& catalogue() const { return catalogue_; }
    const std::string& languageCode() const { return languageCode_; }
    bool refreshing() const { return refreshing_; }
    // The failure of the last refresh, kept only while the catalogue has no lesson.
    const std::optional<ServerFailure>& failure() const { return failure_; }
    // The build has an account server to take the lessons from.
    bool hasServer() const { return server_ != nullptr; }
    const std::optional<std::string>& etag() const { return etag_; }
    const std::map<std::string, MediumProblem>& mediaProblems() const { return mediaProblems_; }

    // Reads the kept catalogue; one that reads becomes the catalogue (with its etag), anything
    // else changes nothing and is not reported.
    QCoro::Task<> openKept();
    // Fetches the catalogue (conditionally on the etag held) and the media; never fails. Does
    // nothing without a server or while a refresh runs.
    QCoro::Task<> refreshCatalogue();
    // The named medium of the lesson: its kept bytes, or why it cannot be played.
    QCoro::Task<MediumLookup> medium(const LessonItem& lesson, std::string name) override;
    RigController& rigController() override { return rig_; }
    // The practice history the model follows.
    Progress& progress() const { return progress_; }

    // ---- settings (the record "lessons") ----

    bool notation() const { return notation_; }
    double latency() const { return latency_; }
    int countIn() const { return countIn_; }
    int voiceShift() const { return voiceShift_; }
    const std::optional<std::string>& lastItem() const { return lastItem_; }
    const std::optional<std::string>& language() const { return language_; }
    // Lesson id → the id of the user's own preset for it.
    const InsertionMap<std::string, std::string>& setups() const { return setups_; }

    // Reads the record; a missing record gives every default. On a store failure or a value of
    // the wrong type it stops there with notation true (settings read before keep their new
    // values). Notifies also after a failure.
    QCoro::Task<> load();
    // Each sets, notifies and completes after the save; a failed write is thrown to the caller.
    QCoro::Task<> setNotation(bool on);
    QCoro::Task<> setLatency(double seconds);
    QCoro::Task<> setCountInBars(int bars);
    QCoro::Task<> setVoiceShift(int semitones);  // kept between -12 and 12
    QCoro::Task<> setLanguage(std::optional<std::string> code);
    QCoro::Task<> started(std::string lessonId);
    // The record as the settings stand, keys in their order.
    Json settingsRecord() const;

    // ---- programs ----

    // The plan of the program on the current catalogue and progress (valid until the catalogue is
    // replaced).
    ProgramPlan plan(const LessonItem& program) const;
    // The plan of the progress's active program when the catalogue has it.
    std::optional<ProgramPlan> activePlan() const;

    // ---- lesson rig setups ----

    const std::optional<AppliedSetup>& applied() const { return applied_; }
    const std::optional<Preset>& before() const { return before_; }
    const std::optional<std::string>& notice() const { return notice_; }
    const GearList& library() const { return library_; }

    // The formats in the engine's capabilities; none before it sent them.
    EngineFormats formats() const;
    // Applies a lesson setup (with the substitutes chosen for gear by name); true when applied.
    QCoro::Task<bool> setUp(SetupSpec spec, OrderedMap<LibraryItem> chosen = {});
    // Recalls snapshot index (from 0) of the setup last applied; true when the engine set it.
    QCoro::Task<bool> recallSetupSnapshot(std::int64_t index);
    // Puts back the rig as it was before the first lesson setup.
    QCoro::Task<> restore();
    // The user's own preset for the lesson, while the book still holds it.
    std::optional<Preset> mineFor(const std::string& lessonId) const;
    // Keeps the running rig as the user's own preset for the lesson (its name when it has one,
    // else the proposed name, numbered from 2 while the book holds a preset of that name).
    QCoro::Task<Preset> keepMine(std::string lessonId, std::string proposedName);
    QCoro::Task<bool> setUpMine(std::string lessonId);
    QCoro::Task<> forgetMine(std::string lessonId);

  signals:
    void changed();

  private:
    QCoro::Task<> _save();
    void _progressChanged();
    QCoro::Task<Preset> _rigBefore(std::string name);

    Catalogue catalogue_;
    RigController& rig_;
    std::string languageCode_;
    KeptCatalogue& keptCatalogue_;
    KeptMedia& keptMedia_;
    GearList& library_;
    PresetBook& book_;
    Progress& progress_;
    Server* server_;

    std::map<std::string, MediumProblem> mediaProblems_;
    bool refreshing_ = false;
    std::optional<ServerFailure> failure_;
    std::optional<std::string> etag_;

    bool notation_ = true;
    double latency_ = 0;
    int countIn_ = 1;
    int voiceShift_ = 0;
    std::optional<std::string> lastItem_;
    std::optional<std::string> language_;
    InsertionMap<std::string, std::string> setups_;

    std::optional<AppliedSetup> applied_;
    std::optional<Preset> before_;
    std::optional<std::string> notice_;
    std::set<std::string> finishing_;  // programs whose finish is being saved
};

// What the app's start-up keeps of the lessons area: the two kept stores and the model on them.
struct LessonsArea {
    std::unique_ptr<KeptCatalogue> keptCatalogue;
    std::unique_ptr<KeptMedia> keptMedia;
    std::unique_ptr<Lessons> lessons;
};

// The lessons step of the app's start-up: opens the kept stores under the application-support
// folder (in memory without one), makes the model on the empty catalogue, waits for its settings
// and then for the kept catalogue, and starts a catalogue refresh without waiting for it.
QCoro::Task<std::unique_ptr<LessonsArea>> openLessonsArea(std::optional<QString> applicationSupport,
                                                         RigController& rig, GearList& library, PresetBook& book,
                                                         Progress& progress, Server* server,
                                                         std::string languageCode = appLanguageCode());

}  // namespace ondrel::app

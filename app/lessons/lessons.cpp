/*
 * Implements the lessons model: it keeps a catalogue with its etag, brings the device's media in
 * line with it, and stores the learner's settings as one JSON record. At start-up the settings are
 * loaded first, then the kept catalogue, and last a server refresh, which can send the etag the
 * kept catalogue brought. A refresh stores the new catalogue before showing it, then fetches the
 * media and records a problem for each one that failed; media lookups consult those problems
 * before reading the store. Progress notifications come back into the model, which finishes an
 * active program once its plan is done.
 */
#include "app/lessons/lessons.hpp"

#include <QPointer>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace ondrel::app {
namespace {

// Both load and _save use this name, so what one writes is what the other reads.
const char* const recordName = "lessons";

// An integer value kept between low and high, whatever its JSON integer kind.
std::int64_t clampedInteger(const Json& value, std::int64_t low, std::int64_t high) {
    // An unsigned value is compared before the cast, since one above the signed 64-bit range would
    // turn negative and come out as low. With -12 and 12, an unsigned 20 gives 12 and a signed -40
    // gives -12. The comparison needs high to be zero or more.
    if (value.is_number_unsigned()) {
        const std::uint64_t v = value.get<std::uint64_t>();
        return v > static_cast<std::uint64_t>(high) ? high : std::max(low, static_cast<std::int64_t>(v));
    }
    return std::clamp(value.get<std::int64_t>(), low, high);
}

// Expects a value already checked to be a JSON integer; get throws on a string, for example. An
// unsigned value can't equal a negative wanted, so that case is ruled out before the cast.
bool isInteger(const Json& value, std::int64_t wanted) {
    if (value.is_number_unsigned()) return wanted >= 0 && value.get<std::uint64_t>() == static_cast<std::uint64_t>(wanted);
    return value.get<std::int64_t>() == wanted;
}

}  // namespace

QCoro::Task<std::map<std::string, MediumProblem>> fetchMedia(Server& server, KeptMedia& kept,
                                                            std::vector<std::string> names) {
    std::map<std::string, MediumProblem> problems;
    // Which media the device already holds whole, checked together off the UI thread; a check
    // that fails leaves every medium to be fetched.
    std::vector<bool> whole;
    try {
        QCoro::Task<std::vector<bool>> checking = kept.wholeness(names);
        std::vector<bool> verdicts = co_await checking;
        whole = std::move(verdicts);
    } catch (...) {
        whole.clear();
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        // The bounds check makes an empty or short answer count as "not held", so those media are
        // fetched.
        if (i < whole.size() && whole[i]) continue;
        try {
            QCoro::Task<QByteArray> getting = server.bytes(QStringLiteral("/catalog/media/") + QString::fromStdString(name));
            const QByteArray got = co_await getting;
            MediumBytes bytes(got.begin(), got.end());
            // Checked before the write, so bytes that don't match their name never replace what
            // the store holds; the remaining names are still tried.
            if (!isMedium(bytes, name)) {
                problems[name] = MediumProblem::damaged;
                continue;
            }
            QCoro::Task<> writing = kept.write(name, std::move(bytes));
            co_await writing;
        } catch (const ServerFailure& failure) {
            problems[name] = failure.status == 404 ? MediumProblem::notOnServer : MediumProblem::notDownloaded;
        } catch (...) {
            // This also takes in a failed write to the store: the lookup reads only from there, so
            // bytes that arrived but weren't kept are of no use to it.
            problems[name] = MediumProblem::notDownloaded;
        }
    }
    co_return problems;
}

// A name such as "de_AT" gives "de"; one without an underscore is returned whole.
std::string appLanguageCode(const QLocale& locale) {
    return locale.name().section(QLatin1Char('_'), 0, 0).toStdString();
}

Lessons::Lessons(Catalogue catalogue, RigController& rig, std::string languageCode, KeptCatalogue& keptCatalogue,
                 KeptMedia& keptMedia, GearList& library, PresetBook& book, Progress& progress, Server* server,
                 QObject* parent)
    : QObject(parent),
      catalogue_(std::move(catalogue)),
      rig_(rig),
      languageCode_(std::move(languageCode)),
      keptCatalogue_(keptCatalogue),
      keptMedia_(keptMedia),
      library_(library),
      book_(book),
      progress_(progress),
      server_(server) {
    // With this object as the context, Qt drops the connection when the model is destroyed.
    connect(&progress_, &Progress::changed, this, [this] { _progressChanged(); });
}

// ---- the catalogue and its media ----

QCoro::Task<> Lessons::openKept() {
    bool opened = false;
    try {
        QCoro::Task<std::optional<KeptRelease>> reading = keptCatalogue_.read();
        const std::optional<KeptRelease> kept = co_await reading;
        if (kept) {
            // Read into a local first, so a release that throws here leaves the present catalogue
            // and etag as a matching pair.
            Catalogue read = readCatalogue(kept->release, languageCode_);
            catalogue_ = std::move(read);
            etag_ = kept->etag;
            opened = true;
        }
    } catch (...) {
        // a kept catalogue that no longer reads is ignored
    }
    if (opened) emit changed();
}

QCoro::Task<> Lessons::refreshCatalogue() {
    if (!server_) {
        // Lessons come only from an account server: without one and with nothing kept, the
        // catalogue is as out of reach as behind a lost connection.
        if (catalogue_.items.empty() && !failure_) {
            failure_ = ServerFailure(QStringLiteral("offline"));
            emit changed();
        }
        co_return;
    }
    // Nothing suspends between this test and setting the flag, so on the UI thread two refreshes
    // can't overlap.
    if (refreshing_) co_return;
    Server& server = *server_;
    refreshing_ = true;
    failure_.reset();
    emit changed();
    try {
        SendOptions options;
        // The etag has to belong to the catalogue held: on a "not modified" reply that catalogue
        // simply stays.
        if (etag_) options.headers[QStringLiteral("if-none-match")] = QString::fromStdString(*etag_);
        QCoro::Task<ServerReply> sending = server.send(QStringLiteral("GET"), QStringLiteral("/catalog"), std::move(options));
        const ServerReply reply = co_await sending;
        // A reply with another status, such as 304, skips this block but still goes on to the
        // media, so ones missing from the device are fetched even when the catalogue is unchanged.
        if (reply.status == 200) {
            Json body = Json::parse(reply.body, nullptr, false);
            // The parse is told not to throw and returns a discarded value instead; the throw here
            // leads to the "unreadable" failure below.
            if (body.is_discarded() || !body.is_object()) throw std::runtime_error("the catalogue is no JSON object");
            // Read before the write, so a catalogue the app can't read doesn't overwrite the kept
            // one.
            Catalogue fresh = readCatalogue(body, languageCode_);
            std::optional<std::string> etag;
            if (const auto found = reply.headers.find("etag"); found != reply.headers.end()) etag = found->second;
            QCoro::Task<> keeping = keptCatalogue_.write(etag, std::move(body));
            co_await keeping;
            // Replaced only after the write. If that throws, the old catalogue and old etag stay
            // together, and the next refresh asks with the old etag again.
            catalogue_ = std::move(fresh);
            etag_ = std::move(etag);
        }
        QCoro::Task<std::map<std::string, MediumProblem>> fetching = fetchMedia(server, keptMedia_, catalogue_.media());
        std::map<std::string, MediumProblem> problems = co_await fetching;
        // The whole map is replaced, so a medium that is fine now loses the problem an earlier
        // refresh gave it.
        mediaProblems_ = std::move(problems);
    } catch (const ServerFailure& failure) {
        if (catalogue_.items.empty()) failure_ = failure;
    } catch (...) {
        if (catalogue_.items.empty()) failure_ = ServerFailure(QStringLiteral("unreadable"));
    }
    // Reached after success and after either catch; were the flag left set, each later refresh
    // would return at once.
    refreshing_ = false;
    emit changed();
}

QCoro::Task<MediumLookup> Lessons::medium(const LessonItem& lesson, std::string name) {
    const LessonMedium* found = lesson.medium(name);
    if (!found) co_return MediumLookup{std::nullopt, MediumProblem::notOnServer};
    const std::vector<std::string> missing = lesson.mediaMissing();
    if (std::find(missing.begin(), missing.end(), name) != missing.end())
        co_return MediumLookup{std::nullopt, MediumProblem::otherLanguage};
    // Copied before the suspension: a refresh may replace the catalogue while the store is read,
    // and nothing after this point touches the lesson.
    const std::string sha = found->sha256;
    if (const auto problem = mediaProblems_.find(sha); problem != mediaProblems_.end())
        co_return MediumLookup{std::nullopt, problem->second};
    QCoro::Task<CheckedMedium> reading = keptMedia_.readChecked(sha);
    CheckedMedium held = co_await reading;
    if (!held.bytes) co_return MediumLookup{std::nullopt, hasServer() ? MediumProblem::notDownloaded : MediumProblem::noServer};
    if (!held.whole) co_return MediumLookup{std::nullopt, MediumProblem::damaged};
    co_return MediumLookup{std::move(held.bytes), std::nullopt};
}

// ---- settings ----

QCoro::Task<> Lessons::load() {
    JsonPtr record;
    bool failed = false;
    try {
        QCoro::Task<JsonPtr> reading = book_.store().readData(recordName);
        record = co_await reading;
    } catch (...) {
        failed = true;
    }
    // Each setting in the table's order; a value of another type stops the reading there.
    const auto read = [&] {
        static const Json none = Json::object();
        if (record && !record->is_object()) return false;
        const Json& r = record ? *record : none;
        // Null means the key is missing, which gives the default, while a present value of the
        // wrong type ends the reading.
        const auto at = [&](const char* key) -> const Json* {
            const auto found = r.find(key);
            return found == r.end() ? nullptr : &*found;
        };
        const Json* v = at("notation");
        if (v && !v->is_boolean()) return false;
        notation_ = v ? v->get<bool>() : true;
        v = at("latency");
        // A latency of "fast", for example, stops here: the count-in and everything after it keep
        // the values they had.
        if (v && !v->is_number()) return false;
        latency_ = v ? v->get<double>() : 0.0;
        v = at("count_in");
        if (v && !v->is_number_integer()) return false;
        // Any integer other than 2 counts as 1, so 4 gives 1; a 2.0 is no JSON integer and has
        // already stopped the reading.
        countIn_ = v && isInteger(*v, 2) ? 2 : 1;
        v = at("voice_shift");
        if (v && !v->is_number_integer()) return false;
        voiceShift_ = v ? static_cast<int>(clampedInteger(*v, -12, 12)) : 0;
        v = at("last_item");
        // Null is accepted because settingsRecord writes it for an unset value.
        if (v && !v->is_null() && !v->is_string()) return false;
        lastItem_ = v && v->is_string() ? std::optional(v->get<std::string>()) : std::nullopt;
        v = at("language");
        if (v && !v->is_null() && !v->is_string()) return false;
        language_ = v && v->is_string() ? std::optional(v->get<std::string>()) : std::nullopt;
        v = at("setups");
        if (v && !v->is_object()) return false;
        // Cleared only after the type check, so a malformed value leaves the old setups. Single
        // entries that aren't strings are skipped without ending the reading.
        setups_.clear();
        if (v)
            for (const auto& [lesson, preset] : v->items())
                if (preset.is_string()) setups_.put(lesson, preset.get<std::string>());
        return true;
    };
    if (failed || !read()) notation_ = true;
    emit changed();
}

Json Lessons::settingsRecord() const {
    Json record = Json::object();
    record["notation"] = notation_;
    record["latency"] = static_cast<double>(latency_);
    record["count_in"] = countIn_;
    // Left out at zero, as the setups are when empty; load gives the same values for missing keys.
    if (voiceShift_ != 0) record["voice_shift"] = voiceShift_;
    record["last_item"] = lastItem_ ? Json(*lastItem_) : Json(nullptr);
    record["language"] = language_ ? Json(*language_) : Json(nullptr);
    if (!setups_.empty()) {
        Json setups = Json::object();
        for (const auto& [lesson, preset] : setups_) setups[lesson] = preset;
        record["setups"] = std::move(setups);
    }
    return record;
}

QCoro::Task<> Lessons::_save() {
    // Each save writes the complete record, built before the wait, so a setting changed meanwhile
    // doesn't alter what is being written.
    QCoro::Task<> writing = book_.store().writeData(recordName, std::make_shared<const Json>(settingsRecord()));
    co_await writing;
}

QCoro::Task<> Lessons::setNotation(bool on) {
    notation_ = on;
    // Notified before the save, so the screens follow at once; if the write throws, the new value
    // still stands in memory.
    emit changed();
    QCoro::Task<> saving = _save();
    co_await saving;
}

QCoro::Task<> Lessons::setLatency(double seconds) {
    latency_ = seconds;
    emit changed();
    QCoro::Task<> saving = _save();
    co_await saving;
}

QCoro::Task<> Lessons::setCountInBars(int bars) {
    countIn_ = bars == 2 ? 2 : 1;
    emit changed();
    QCoro::Task<> saving = _save();
    co_await saving;
}

QCoro::Task<> Lessons::setVoiceShift(int semitones) {
    voiceShift_ = std::clamp(semitones, -12, 12);
    emit changed();
    QCoro::Task<> saving = _save();
    co_await saving;
}

QCoro::Task<> Lessons::setLanguage(std::optional<std::string> code) {
    // Changes only the stored choice; the catalogue goes on being read with languageCode_.
    language_ = std::move(code);
    emit changed();
    QCoro::Task<> saving = _save();
    co_await saving;
}

QCoro::Task<> Lessons::started(std::string lessonId) {
    lastItem_ = std::move(lessonId);
    emit changed();
    QCoro::Task<> saving = _save();
    co_await saving;
}

// ---- programs ----

ProgramPlan Lessons::plan(const LessonItem& program) const {
    return ProgramPlan(program, catalogue_, progress_);
}

std::optional<ProgramPlan> Lessons::activePlan() const {
    const std::optional<std::string> active = progress_.activeProgram();
    // No active program and one the current catalogue lacks both give no plan, so _progressChanged
    // won't finish a program it can't find.
    if (!active) return std::nullopt;
    for (const LessonItem* program : catalogue_.ofKind(LessonKind::program))
        if (program->id == *active) return std::optional<ProgramPlan>(std::in_place, *program, catalogue_, progress_);
    return std::nullopt;
}

void Lessons::_progressChanged() {
    const std::optional<ProgramPlan> active = activePlan();
    if (!active || !active->finished()) return;
    const std::string program = *progress_.activeProgram();
    // Progress can notify again while the finish is being saved; an id already in the set stops a
    // second finish from starting.
    if (!finishing_.insert(program).second) return;
    // Not awaited: the progress notifies again once the program is finished.
    [](QPointer<Lessons> self, Progress& progress, std::string id) -> QCoro::Task<> {
        // The lambda captures nothing: its parameters live in the coroutine's frame, while
        // captures would be gone with the closure once this statement ends.
        try {
            QCoro::Task<> finishing = progress.finishProgram(id);
            co_await finishing;
        } catch (...) {
            // the progress keeps its own write problem
        }
        // The pointer is null if the model was destroyed during the save. The id is removed after
        // a failure too, so a later progress change can try again.
        if (self) self->finishing_.erase(id);
    }(QPointer<Lessons>(this), progress_, program);
}

// ---- start-up ----

QCoro::Task<std::unique_ptr<LessonsArea>> openLessonsArea(std::optional<QString> applicationSupport,
                                                         RigController& rig, GearList& library, PresetBook& book,
                                                         Progress& progress, Server* server,
                                                         std::string languageCode) {
    // The area declares the stores before the model, so on destruction the model, which holds
    // references to them, goes first.
    auto area = std::make_unique<LessonsArea>();
    area->keptCatalogue = openKeptCatalogue(applicationSupport);
    area->keptMedia = openKeptMedia(applicationSupport);
    area->lessons = std::make_unique<Lessons>(Catalogue{}, rig, std::move(languageCode), *area->keptCatalogue,
                                              *area->keptMedia, library, book, progress, server);
    Lessons& lessons = *area->lessons;
    QCoro::Task<> loading = lessons.load();
    co_await loading;
    // Awaited before the refresh starts, so that the refresh has the kept etag to send and a slow
    // read of the kept catalogue can't replace a fresher one.
    QCoro::Task<> opening = lessons.openKept();
    co_await opening;
    // Not awaited: the screens follow the refresh through the model's notifications.
    QCoro::Task<> refreshing = lessons.refreshCatalogue();
    co_return area;
}

}  // namespace ondrel::app

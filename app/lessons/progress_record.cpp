/*
 * Turns the learner's progress into one JSON object and back, and answers questions about it from
 * the same members. On the way in, lesson ids pass through the migration table, so the queries and
 * the next write see just the newer ids. The two logs are replaced by a read, while the maps are
 * put into entry by entry and a member absent from the record leaves its map as it was; call
 * clear() first when the result must hold nothing but the record. The queries look at two sources,
 * the theory marks and the practice log.
 */
#include "app/lessons/progress.hpp"

#include "app/server/ids.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>

// Reading and writing the "progress" record, and the queries on what it holds; the saving and
// the changes are in progress.cpp.

namespace ondrel::app {

namespace {

// Lesson ids of earlier catalogues and the ids they became.
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> migrations{{
    {"workout.spider", "technique.alternate"},
    {"workout.pentatonic-box", "scales.pentatonic-minor"},
    {"workout.rhythm-mute", "rhythm.muting"},
    {"theory.major-triad", "arpeggios.triads"},
}};

// Ids are compared whole and replaced at most once: "workout.spider" becomes
// "technique.alternate", and an id that is not in the table comes back unchanged.
std::string migrated(std::string id) {
    for (const auto& [old, now] : migrations)
        if (id == old) return std::string(now);
    return id;
}

// Every member of an optional object, as (key, value).
template <class Each>
void eachMember(const Json& record, std::string_view key, Each each) {
    // An absent member comes back as a null value, so it counts as an object with no entries.
    const Json& object = optionalObjectMember(record, key);
    if (object.is_null()) return;
    for (const auto& [name, value] : object.items()) each(name, value);
}

// JSON keys are text, so the indexes that toRecord writes with to_string are read back here. The
// number must fill the whole text: "12" gives 12, while "12a" stops before the end and is refused,
// as is an empty text.
std::int64_t exerciseIndex(const std::string& text) {
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || at != end) throw FormatError(fmt::format("an exercise `{}`", text));
    return value;
}

}  // namespace

// A value of the wrong kind throws TypeError and a text that is no time throws FormatError; `what`
// names the value in the first message.
Moment timeOf(const Json& value, std::string_view what) {
    if (!value.is_string()) throw TypeError(fmt::format("{} is not a text", what));
    const auto moment = Moment::parse(value.get_ref<const std::string&>());
    if (!moment) throw FormatError(fmt::format("a time `{}`", value.get_ref<const std::string&>()));
    return *moment;
}

std::string Practice::id() const {
    if (storedId) return *storedId;
    // Without a stored id, the id is derived from the fields, so equal practices get equal ids.
    // The order of the fields, the separators and the words for the flag are part of it: a change
    // to any of them gives other ids to entries that have none stored.
    return uuidOf(fmt::format("practice|{}|{}|{}|{}", lesson, when.isoUtc(), seconds, finished ? "true" : "false"));
}

// Writes id() and not storedId, so an entry whose id was derived has it stored from then on.
Json Practice::toJson() const {
    return Json{{"id", id()}, {"lesson", lesson}, {"when", when.iso()}, {"seconds", seconds}, {"finished", finished}};
}

Practice Practice::fromJson(const Json& json) {
    requireObject(json, "a practice");
    Practice practice;
    practice.lesson = requireText(json, "lesson");
    practice.when = timeOf(member(json, "when"), "`when`");
    practice.seconds = requireInt(json, "seconds");
    // A missing flag counts as not finished, which keeps the entry out of the completion queries.
    practice.finished = optionalFlag(json, "finished").value_or(false);
    practice.storedId = optionalText(json, "id");
    return practice;
}

void Progress::clear() {
    log_.clear();
    positions_.clear();
    positionsAt_.clear();
    runs_.clear();
    best_.clear();
    theoryDone_.clear();
    programs_.clear();
    programLog_.clear();
}

void Progress::readRecord(const Json& record) {
    requireObject(record, "the progress record");
    // A record without a version is read as version 1. A higher one is refused before any member
    // is touched.
    const std::int64_t version = optionalInt(record, "version").value_or(1);
    if (version > 1) throw FormatError(fmt::format("unsupported progress version {}", version));
    log_ = listOf<Practice>(record, "log", [](const Json& entry) {
        Practice practice = Practice::fromJson(entry);
        // An entry kept before ids were stored keeps the id of the lesson it was made for.
        if (!practice.storedId) practice.storedId = practice.id();
        // Must come after the id is fixed: the derived id hashes the lesson name, so renaming
        // first would give an old entry a different id.
        practice.lesson = migrated(std::move(practice.lesson));
        return practice;
    });
    eachMember(record, "positions", [&](const std::string& lesson, const Json& step) {
        positions_.put(migrated(lesson), toInt(step, "a position"));
    });
    eachMember(record, "runs", [&](const std::string& lesson, const Json& run) {
        requireObject(run, "a run");
        runs_.put(migrated(lesson), RunPosition{requireInt(run, "exercise"), requireInt(run, "rep")});
    });
    eachMember(record, "best", [&](const std::string& lesson, const Json& tempos) {
        requireObject(tempos, "best tempos");
        BestTempos best;
        for (const auto& [index, tempo] : tempos.items()) best.put(exerciseIndex(index), toDouble(tempo, "a best tempo"));
        best_.put(migrated(lesson), std::move(best));
    });
    eachMember(record, "positions_at", [&](const std::string& lesson, const Json& at) {
        positionsAt_.put(migrated(lesson), timeOf(at, "a position's time"));
    });
    eachMember(record, "theory_done", [&](const std::string& lesson, const Json& at) {
        theoryDone_.put(migrated(lesson), timeOf(at, "a theory-done time"));
    });
    // Programs are keyed by their own names, so the lesson id migration is not applied here.
    eachMember(record, "programs", [&](const std::string& program, const Json& run) {
        programs_.put(program, ProgramRun::fromJson(run));
    });
    programLog_ = listOf<ProgramEvent>(record, "program_log", ProgramEvent::fromJson);
}

Json Progress::toRecord() const {
    Json record = Json::object();
    // Must not exceed the highest version readRecord accepts, or the record could not be read
    // back.
    record["version"] = 1;
    record["log"] = recordsToJson(log_);
    Json positions = Json::object();
    for (const auto& [lesson, step] : positions_) positions[lesson] = step;
    record["positions"] = std::move(positions);
    // "best" and "runs" are left out when empty; the other members are written even then.
    if (!best_.empty()) {
        Json best = Json::object();
        for (const auto& [lesson, tempos] : best_) {
            Json byIndex = Json::object();
            for (const auto& [index, tempo] : tempos) byIndex[std::to_string(index)] = tempo;
            best[lesson] = std::move(byIndex);
        }
        record["best"] = std::move(best);
    }
    if (!runs_.empty()) {
        Json runs = Json::object();
        for (const auto& [lesson, run] : runs_) runs[lesson] = Json{{"exercise", run.exercise}, {"rep", run.rep}};
        record["runs"] = std::move(runs);
    }
    Json positionsAt = Json::object();
    // A time is written just for a lesson that still has a position, so a leftover time drops out
    // of the record at the next write.
    for (const auto& [lesson, at] : positionsAt_)
        if (positions_.contains(lesson)) positionsAt[lesson] = at.isoUtc();
    record["positions_at"] = std::move(positionsAt);
    Json theoryDone = Json::object();
    for (const auto& [lesson, at] : theoryDone_) theoryDone[lesson] = at.iso();
    record["theory_done"] = std::move(theoryDone);
    Json programs = Json::object();
    for (const auto& [program, run] : programs_) programs[program] = run.toJson();
    record["programs"] = std::move(programs);
    record["program_log"] = recordsToJson(programLog_);
    return record;
}

bool Progress::completed(std::string_view lesson) const {
    if (theoryDone_.contains(lesson)) return true;
    return std::any_of(log_.begin(), log_.end(),
                       [&](const Practice& practice) { return practice.finished && practice.lesson == lesson; });
}

// The log need not be in order of time. The theory mark is the starting value and a finished
// practice replaces it when later: a mark on the 3rd with practices on the 1st and the 5th gives
// the 5th.
std::optional<Moment> Progress::completedAt(std::string_view lesson) const {
    std::optional<Moment> latest;
    if (const Moment* done = theoryDone_.find(lesson)) latest = *done;
    for (const Practice& practice : log_)
        if (practice.finished && practice.lesson == lesson && (!latest || practice.when > *latest)) latest = practice.when;
    return latest;
}

// Both comparisons include the moment itself, so something done exactly at `since` counts.
bool Progress::doneSince(std::string_view lesson, const Moment& since) const {
    if (const Moment* done = theoryDone_.find(lesson); done && *done >= since) return true;
    return std::any_of(log_.begin(), log_.end(), [&](const Practice& practice) {
        return practice.finished && practice.lesson == lesson && practice.when >= since;
    });
}

// Unfinished practices count towards the time too, as they do in times().
std::chrono::seconds Progress::total() const {
    std::int64_t seconds = 0;
    for (const Practice& practice : log_) seconds += practice.seconds;
    return std::chrono::seconds(seconds);
}

int Progress::times(std::string_view lesson) const {
    return static_cast<int>(
        std::count_if(log_.begin(), log_.end(), [&](const Practice& practice) { return practice.lesson == lesson; }));
}

}  // namespace ondrel::app

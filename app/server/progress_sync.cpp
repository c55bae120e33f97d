/*
 * Exchanges practice progress with the account's server and remembers what both sides already
 * share. A change in the progress or a sign-in calls soon, which spaces the runs and starts sync;
 * sync lets one run go at a time and repeats _sync when asked again meanwhile. Each _sync reads
 * the kept record, then loops: gather what is unsent, post it, merge the reply, write the record.
 * The record belongs to one account, and its cursor tells the server where to go on.
 */
#include "app/server/progress_sync.hpp"

#include "app/lessons/progress.hpp"
#include "app/rig/preset_store_io.hpp"
#include "app/server/account.hpp"

#include <QCoroSignal>

#include <exception>
#include <utility>

namespace ondrel::app {
namespace {

const char* const syncRecord = "progress_sync";

// The size counts bytes, not characters, so a name with accented letters reaches 200 sooner.
bool goodLesson(const std::string& lesson) { return !lesson.empty() && lesson.size() <= 200; }

Moment timeIn(const Json& object, std::string_view key) { return timeOf(member(object, key), key); }

}  // namespace

void ProgressSync::Kept::addSent(const std::string& id) {
    // The set answers lookups and the list keeps the order of first arrival. An id the server
    // echoes after it was sent is therefore not listed twice.
    if (sent.insert(id).second) sentOrder.push_back(id);
}

ProgressSync::ProgressSync(Account& account, Progress& progress, PresetStore& store, Clock& clock, Now now,
                           QObject* parent)
    : QObject(parent), account_(account), progress_(progress), store_(store), clock_(clock), now_(std::move(now)) {
    // The callbacks hold their own share of this flag, so they can still test it after the object
    // is gone and return before touching any member.
    const std::shared_ptr<bool> alive = alive_;
    account_.addSignListener([this, alive](bool signedIn) {
        if (*alive && signedIn) soon();
    });
    progress_.onChange = [this, alive] {
        if (*alive) soon();
    };
}

ProgressSync::~ProgressSync() {
    *alive_ = false;
    // The onChange slot is emptied here, but the sign listener stays with the account and relies
    // on the flag alone.
    progress_.onChange = nullptr;
}

bool ProgressSync::_wanted() const { return account_.signedIn() && account_.syncProgress(); }

std::optional<std::string> ProgressSync::_email() const {
    if (!account_.email()) return std::nullopt;
    return account_.email()->toStdString();
}

void ProgressSync::soon() {
    // A waiting timer already covers this request, so a burst of changes leads to one sync.
    if (!_wanted() || timer_) return;
    // The spacing counts from the end of the last pass. If it were 60 seconds and 20 had gone by,
    // the wait would be 40; with no earlier pass, or the spacing used up, the sync starts at once.
    const Millis delay = lastSync_ ? syncSpacing - (clock_.now() - *lastSync_) : Millis(0);
    if (delay > Millis(0)) {
        const std::uint64_t ticket = ++tickets_;
        timer_ = ticket;
        const std::shared_ptr<bool> alive = alive_;
        clock_.at(clock_.now() + delay, [this, alive, ticket] {
            // The ticket ties the callback to the timer it was set for; one that no longer matches
            // does nothing.
            if (!*alive || timer_ != ticket) return;
            timer_.reset();
            sync();  // runs on without being awaited
        });
        return;
    }
    sync();
}

QCoro::Task<> ProgressSync::sync() {
    if (running_) {
        // The running pass may already have gathered its entries, so a further one is requested.
        // The caller then waits for the whole run, not just the current pass.
        again_ = true;
        auto ended = qCoro(this, &ProgressSync::runEnded);
        co_await ended;
        co_return;
    }
    running_ = true;
    do {
        // Cleared before the pass, not after it, so that a request arriving during the pass still
        // counts.
        again_ = false;
        QCoro::Task<> pass = _sync();
        co_await pass;
    } while (again_ && _wanted());
    // Cleared before the signal, so a waiter that calls sync again from it starts a new run
    // instead of waiting for one that has ended.
    running_ = false;
    emit runEnded();
}

QCoro::Task<> ProgressSync::_sync() {
    if (!_wanted()) co_return;
    syncing_ = true;
    emit changed();
    try {
        QCoro::Task<Kept> reading = _read();
        Kept kept = co_await reading;
        // Even with nothing to send, one request is needed to learn what other devices have added.
        bool more = true;  // the first pass always goes to the server
        // A server that answers "more" for ever would hold the run for ever; the passes done are
        // kept, and the next run goes on from the kept cursor.
        for (std::size_t passes = 0; _wanted() && passes < maxSyncPasses; ++passes) {
            // Gathered afresh for each request, so entries over the budget go out in the next one.
            // A typical run sends entries and hears "more", sends an empty request with the new
            // cursor, hears no "more", and breaks here.
            Unsent unsent = _unsent(kept);
            if (unsent.empty() && !more) break;
            Json body = Json::object();
            body["since"] = kept.cursor ? Json(*kept.cursor) : Json(nullptr);
            body["practices"] = unsent.practices;
            body["theory_done"] = unsent.theory;
            body["positions"] = unsent.positions;
            QCoro::Task<Json> asking = account_.call(QStringLiteral("POST"), QStringLiteral("/progress/sync"), std::move(body));
            const Json reply = co_await asking;

            // Marked only once the reply has arrived: if the call throws, these entries stay
            // unsent and are offered again by the next run.
            for (const std::string& id : unsent.practiceIds) kept.addSent(id);
            for (const auto& [lesson, at] : unsent.theoryTimes) kept.theoryDone.put(lesson, at);
            for (const auto& [lesson, pair] : unsent.positionPairs) kept.positions.put(lesson, pair);

            // What the server sends back; every field of every entry is required.
            std::vector<Practice> practices;
            // The reply is parsed into local lists first. A malformed entry throws before anything
            // is merged or written, so no half of a reply is taken in.
            for (const Json& entry : listOf<Json>(reply, "practices", [](const Json& e) { return e; })) {
                requireObject(entry, "a practice");
                Practice practice;
                practice.storedId = requireText(entry, "id");
                practice.lesson = requireText(entry, "lesson");
                practice.when = timeIn(entry, "when");
                practice.seconds = requireInt(entry, "seconds");
                practice.finished = requireFlag(entry, "finished");
                practices.push_back(std::move(practice));
            }
            InsertionMap<std::string, Moment> theory;
            for (const Json& entry : listOf<Json>(reply, "theory_done", [](const Json& e) { return e; })) {
                requireObject(entry, "a theory entry");
                theory.put(requireText(entry, "lesson"), timeIn(entry, "when"));
            }
            InsertionMap<std::string, PositionAt> positions;
            for (const Json& entry : listOf<Json>(reply, "positions", [](const Json& e) { return e; })) {
                requireObject(entry, "a position");
                const std::string lesson = requireText(entry, "lesson");
                const std::int64_t step = requireInt(entry, "step");
                positions.put(lesson, PositionAt{timeIn(entry, "at"), step});
            }
            const std::optional<std::string> cursor = optionalText(reply, "cursor");
            const bool moreNext = optionalFlag(reply, "more").value_or(false);

            // The server's entries go over the ones just sent, so for a lesson in both the
            // server's value is kept. If the local value still differs after the merge, _unsent
            // offers it again.
            for (const Practice& practice : practices) kept.addSent(*practice.storedId);
            for (const auto& [lesson, at] : theory) kept.theoryDone.put(lesson, at);
            for (const auto& [lesson, position] : positions) kept.positions.put(lesson, Pair{position.at, position.step});
            QCoro::Task<bool> merging = progress_.merge(std::move(positions), std::move(practices), std::move(theory));
            co_await merging;

            // The cursor moves on only after the merge. If the merge fails, the stored record
            // keeps the old cursor and the next run asks for the same entries again.
            kept.cursor = cursor;
            more = moreNext;
            QCoro::Task<> writing = _write(kept);
            co_await writing;
        }
        failure_.reset();
    } catch (const ServerFailure& failure) {
        failure_ = failure;
    } catch (const std::exception&) {
        // Failures end up in failure_ instead of leaving this coroutine; an exception passing
        // through sync would leave running_ set and block later runs.
        failure_ = ServerFailure(QStringLiteral("unreadable"));
    }
    // Set after a failure too, so that retries through soon keep the same spacing.
    lastSync_ = clock_.now();
    syncing_ = false;
    emit changed();
}

ProgressSync::Unsent ProgressSync::_unsent(const Kept& kept) const {
    Unsent out;
    const std::int64_t horizon = now_().micros + syncHorizonMicros;
    // One budget serves all three kinds, in order. If it were 5, with 4 practices and 3 theory
    // entries waiting, the request would carry 4 practices, 1 theory entry and no positions.
    // Entries passed over cost nothing.
    std::size_t budget = syncBudget;

    for (const Practice& practice : progress_.log()) {
        if (budget == 0) break;
        const std::string id = practice.id();
        if (kept.sent.count(id) != 0) continue;
        // Entries outside the limits are held back without being marked, so one dated too far
        // ahead goes out once the clock catches up. Lengths of 5 and 86,400 seconds still pass; 4
        // and 86,401 do not.
        if (!goodLesson(practice.lesson) || practice.when.micros >= horizon || practice.seconds < 5 ||
            practice.seconds > 86'400)
            continue;
        Json entry = Json::object();
        entry["id"] = id;
        entry["lesson"] = practice.lesson;
        entry["when"] = practice.when.isoUtc();
        entry["seconds"] = practice.seconds;
        entry["finished"] = practice.finished;
        out.practices.push_back(std::move(entry));
        out.practiceIds.push_back(id);
        --budget;
    }
    for (const auto& [lesson, at] : progress_.theoryDone()) {
        if (budget == 0) break;
        // The time is compared as well as the lesson, so a lesson whose time has changed is sent
        // again.
        if (const Moment* known = kept.theoryDone.find(lesson); known != nullptr && *known == at) continue;
        if (!goodLesson(lesson) || at.micros >= horizon) continue;
        Json entry = Json::object();
        entry["lesson"] = lesson;
        entry["when"] = at.isoUtc();
        out.theory.push_back(std::move(entry));
        out.theoryTimes.put(lesson, at);
        --budget;
    }
    for (const auto& [lesson, step] : progress_.positions()) {
        if (budget == 0) break;
        const Moment* time = progress_.positionsAt().find(lesson);
        // A position without a time is sent and kept with time 0, so it compares equal next time
        // and is not sent over and over.
        const Moment at = time != nullptr ? *time : Moment::utcAt(0);
        // Both parts must match: with step 3 kept and step 5 held locally, the position goes out
        // even under the same time.
        if (const Pair* known = kept.positions.find(lesson); known != nullptr && known->step == step && known->at == at)
            continue;
        if (!goodLesson(lesson) || at.micros >= horizon || step < 0) continue;
        Json entry = Json::object();
        entry["lesson"] = lesson;
        entry["step"] = step;
        entry["at"] = at.isoUtc();
        out.positions.push_back(std::move(entry));
        out.positionPairs.put(lesson, Pair{at, step});
        --budget;
    }
    return out;
}

QCoro::Task<ProgressSync::Kept> ProgressSync::_read() {
    JsonPtr record;
    try {
        QCoro::Task<JsonPtr> reading = store_.readData(syncRecord);
        record = co_await reading;
    } catch (const std::exception&) {
        // A record that cannot be read counts as none: the sync starts from the beginning instead
        // of failing.
        record.reset();
    }
    Kept kept;
    const std::optional<std::string> email = _email();
    if (!record || !record->is_object() || !email) co_return kept;
    const Json& account = member(*record, "account");
    // Marks made for another account would hide entries this one has never received. On a mismatch
    // everything counts as unsent and the cursor starts from null.
    if (!account.is_string() || account.get<std::string>() != *email) co_return kept;

    kept.cursor = optionalText(*record, "cursor");
    if (const Json* ids = optionalList(*record, "practices")) {
        for (const Json& id : *ids) {
            // Past the account check the record is read strictly: a wrong type throws instead of
            // being skipped.
            if (!id.is_string()) throw TypeError("a kept practice id is not a text");
            kept.addSent(id.get<std::string>());
        }
    }
    const Json& theory = optionalObjectMember(*record, "theory_done");
    if (theory.is_object())
        for (const auto& [lesson, at] : theory.items()) kept.theoryDone.put(lesson, timeOf(at, "theory_done"));
    const Json& positions = optionalObjectMember(*record, "positions");
    if (positions.is_object())
        for (const auto& [lesson, pair] : positions.items()) {
            requireObject(pair, "a kept position");
            kept.positions.put(lesson, Pair{timeIn(pair, "at"), requireInt(pair, "step")});
        }
    co_return kept;
}

QCoro::Task<> ProgressSync::_write(const Kept& kept) {
    Json record = Json::object();
    const std::optional<std::string> email = _email();
    // Without an email the account is null, which _read never matches, so such a record is later
    // treated as empty.
    record["account"] = email ? Json(*email) : Json(nullptr);
    record["cursor"] = kept.cursor ? Json(*kept.cursor) : Json(nullptr);
    // The ordered list is what is stored; _read rebuilds both the set and the order from it
    // through addSent.
    record["practices"] = Json(kept.sentOrder);
    Json theory = Json::object();
    for (const auto& [lesson, at] : kept.theoryDone) theory[lesson] = at.isoUtc();
    record["theory_done"] = std::move(theory);
    Json positions = Json::object();
    for (const auto& [lesson, pair] : kept.positions) positions[lesson] = Json{{"step", pair.step}, {"at", pair.at.isoUtc()}};
    record["positions"] = std::move(positions);
    QCoro::Task<> writing = store_.writeData(syncRecord, std::make_shared<const Json>(std::move(record)));
    co_await writing;
}

QCoro::Task<> ProgressSync::eraseOnServer() {
    QCoro::Task<Json> erasing = account_.call(QStringLiteral("DELETE"), QStringLiteral("/progress"));
    co_await erasing;
    // Written only after the server has confirmed. With just the account in it, the record holds
    // no cursor and no marks, so a later sync treats all local progress as unsent.
    Json record = Json::object();
    const std::optional<std::string> email = _email();
    record["account"] = email ? Json(*email) : Json(nullptr);
    QCoro::Task<> writing = store_.writeData(syncRecord, std::make_shared<const Json>(std::move(record)));
    co_await writing;
    // Lifts the spacing: the next call of soon need not wait, though no sync is started here.
    lastSync_.reset();
    emit changed();
}

}  // namespace ondrel::app

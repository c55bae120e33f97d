/*
 * Tests times, practices and the progress record: how time texts are read and written, how a
 * practice gets its id, and how Progress changes its state in memory and saves it whole through a
 * PresetStore. Most tests run an operation to its end with finish, then compare both the accessors
 * and the stored JSON. Other stores take the place of the memory one to hold writes back, to delay
 * a read past the life of the Progress, or to start from a damaged file. Operations that stamp a
 * time take it from TestClock, which has to outlive the Progress using it.
 */
#include "app/lessons/progress.hpp"
#include "app/rig/tests/store_fixture.hpp"
#include "app/server/ids.hpp"

#include <QCoroSignal>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <ctime>

namespace ondrel::app {
namespace {

using testing::finish;

// Fails on a text without a zone as well as on an unreadable one, since a local time would make
// the expected values depend on the machine. After a failure it returns a default Moment, so the
// test runs on and reports the rest.
Moment utc(const char* text) {
    auto moment = Moment::parse(text);
    EXPECT_TRUE(moment && moment->utc) << text;
    return moment.value_or(Moment{});
}

// Progress drops practices of four seconds or fewer, so a test that needs the practice kept must
// pass at least five.
Practice practice(std::string lesson, const char* when, std::int64_t seconds, bool finished = false) {
    return Practice{std::move(lesson), utc(when), seconds, finished, std::nullopt};
}

// A fixed, movable clock for the operations that take the current time.
struct TestClock {
    Moment at = Moment::utcAt(1'772'000'000'000'000);
    Progress::Now now() {
        // The function holds a pointer to this clock, so the clock must stay in place while a
        // Progress uses it. Assigning at is enough to move the time.
        return [this] { return at; };
    }
};

// Sets the process's time zone for one test.
class ZoneScope {
public:
    explicit ZoneScope(const char* zone) {
        // The old value is copied because setenv may invalidate the pointer from getenv. It stays
        // empty when TZ was not set, so the destructor can tell an unset variable from an empty
        // one.
        if (const char* old = std::getenv("TZ")) old_ = old;
        setenv("TZ", zone, 1);
        // The C library keeps the zone it has read, so it must be told to read TZ again after each
        // change, here and in the destructor.
        tzset();
    }
    ~ZoneScope() {
        if (old_) setenv("TZ", old_->c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> old_;
};

TEST(Moment, IsoTextsCarryMicrosecondsOnlyWhenNotZero) {
    const Moment at = utc("2026-03-01T17:04:09.120554Z");
    EXPECT_EQ(at.iso(), "2026-03-01T17:04:09.120554Z");
    // Three digits are written when nothing lies below the millisecond: .120 stays .120 and a
    // whole second gets .000, while .120554 above needs all six.
    EXPECT_EQ(utc("2026-03-01T17:04:09.120Z").iso(), "2026-03-01T17:04:09.120Z");
    EXPECT_EQ(utc("2026-03-01T17:04:09Z").iso(), "2026-03-01T17:04:09.000Z");
    // An offset is converted to UTC, 18:04 at +01:00 being 17:04, and the fraction .5 means 500
    // milliseconds.
    EXPECT_EQ(utc("2026-03-01T18:04:09.5+01:00").iso(), "2026-03-01T17:04:09.500Z");
    // Times before 1970 count down from zero, so the last microsecond of 1969 is -1.
    EXPECT_EQ(utc("1969-12-31T23:59:59.999999Z").micros, -1);
    // In order: nothing at all, a day that does not exist, hour 24, a point without digits, text
    // after the zone, a cut-off offset, a word, and a month and day without leading zeros.
    for (const char* bad : {"", "2026-02-30T00:00:00Z", "2026-03-01T24:00:00Z", "2026-03-01T17:04:09.Z",
                            "2026-03-01T17:04:09Zjunk", "2026-03-01T17:04:09+1", "yesterday", "2026-3-1"})
        EXPECT_FALSE(Moment::parse(bad)) << bad;
}

TEST(Moment, LocalTimesAreHeldInTheZoneButCompareAsInstants) {
    ZoneScope zone("Asia/Kolkata");  // UTC+05:30, no summer time
    const auto local = Moment::parse("2026-03-01T22:34:09.120554");
    // A text without a zone is read in the process's zone: 22:34:09 less 05:30 is 17:04:09 UTC.
    // The utc flag only decides how iso() writes the moment, so it plays no part in the
    // comparison.
    ASSERT_TRUE(local);
    EXPECT_FALSE(local->utc);
    EXPECT_EQ(*local, utc("2026-03-01T17:04:09.120554Z"));
    EXPECT_EQ(local->iso(), "2026-03-01T22:34:09.120554");
    EXPECT_EQ(local->isoUtc(), "2026-03-01T17:04:09.120554Z");
}

TEST(Practice, TheIdIsTheUuidOfItsTextInUtc) {
    const Practice done = practice("technique.alternate", "2026-03-01T17:04:09.120554Z", 95, true);
    // The id depends on this exact text: the order of the fields, the bars and the form of the
    // time. Changing how a UTC time is written would change the ids of practices.
    EXPECT_EQ(done.id(), uuidOf("practice|technique.alternate|2026-03-01T17:04:09.120554Z|95|true"));
    EXPECT_EQ(practice("a", "2026-03-01T17:04:09.120Z", 5).id(), uuidOf("practice|a|2026-03-01T17:04:09.120Z|5|false"));
    // The same instant held as a local time, in any zone, gives the same id.
    ZoneScope zone("America/Santiago");
    Practice local = done;
    // Only the way the time is held changes, not the instant. The JSON then has a local text
    // without Z, but the id is still made from the UTC form.
    local.when.utc = false;
    EXPECT_EQ(local.id(), done.id());
    EXPECT_NE(local.toJson()["when"], done.toJson()["when"]);
    local.storedId = "kept";
    // An id that was stored wins over the computed one; a practice whose lesson has been renamed
    // keeps its id this way.
    EXPECT_EQ(local.id(), "kept");
    // Compared as text, so the order of the keys counts too.
    EXPECT_EQ(writeCompact(done.toJson()),
              R"({"id":")" + done.id() + R"(","lesson":"technique.alternate","when":"2026-03-01T17:04:09.120554Z","seconds":95,"finished":true})");
}

class ProgressTest : public ::testing::Test {
protected:
    void SetUp() override { testing::ensureQtApp(); }

    // Gives null when nothing has been saved, which lets a test tell no save at all from a save of
    // an empty record.
    Json stored() {
        JsonPtr record = finish(store.readData("progress"));
        return record ? *record : Json();
    }
    // Writes to the store behind the back of progress, which sees the record only after a load().
    void put(Json record) { finish(store.writeData("progress", testing::record(std::move(record)))); }

    MemoryPresetStore store;
    TestClock clock;
    Progress progress{store, clock.now()};
};

TEST_F(ProgressTest, APracticeOfMoreThanFourSecondsIsRecordedThenTheServerIsTold) {
    QSignalSpy changed(&progress, &Progress::changed);
    std::vector<std::size_t> toldAfter;
    // Reads the store at the moment of the call. Seeing one practice there proves that the save
    // had ended before onChange ran.
    progress.onChange = [&] { toldAfter.push_back(stored()["log"].size()); };
    // Four seconds is just too short: no entry, no signal, no call and no save. The five seconds
    // below are the shortest practice that is kept.
    finish(progress.record(practice("a", "2026-03-01T17:04:09Z", 4)));
    EXPECT_TRUE(progress.log().empty());
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(toldAfter.empty());
    EXPECT_TRUE(stored().is_null());
    finish(progress.record(practice("a", "2026-03-01T17:04:09Z", 5, true)));
    ASSERT_EQ(progress.log().size(), 1u);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(toldAfter, (std::vector<std::size_t>{1}));  // after its save
    EXPECT_TRUE(progress.completed("a"));
    EXPECT_EQ(progress.total(), std::chrono::seconds(5));
    EXPECT_EQ(progress.times("a"), 1);
}

TEST_F(ProgressTest, TheRecordLeavesEmptyBestAndRunsOutAndPositionTimesWithoutAPosition) {
    finish(progress.setPosition("theory.a", 3));
    finish(progress.setPosition("theory.b", 1));
    // Finishing the theory drops its position and the time of that position, so only theory.a is
    // left in both maps.
    finish(progress.finishTheory("theory.b"));
    const Json record = stored();
    std::vector<std::string> keys;
    for (const auto& [key, value] : record.items()) keys.push_back(key);
    // The order of the keys is checked as well. best and runs are still empty and so are left out,
    // while programs and program_log are written even when empty.
    EXPECT_EQ(keys, (std::vector<std::string>{"version", "log", "positions", "positions_at", "theory_done", "programs",
                                              "program_log"}));
    EXPECT_EQ(record["positions"], (Json{{"theory.a", 3}}));
    // A position's time is written in UTC, while a theory-done time is written the way it is held,
    // which may be local.
    EXPECT_EQ(record["positions_at"], (Json{{"theory.a", clock.at.isoUtc()}}));
    EXPECT_EQ(record["theory_done"], (Json{{"theory.b", clock.at.iso()}}));

    finish(progress.setRun("w", RunPosition{2, 5}));
    finish(progress.reached("w", {{0, 90.5}, {1, 60}}));
    // Tempos are merged for each exercise and the higher one stays: 0 keeps 90.5 against 80, 1
    // keeps its 60 though it is not named here, and 2 is new with 70.
    finish(progress.reached("w", {{0, 80}, {2, 70}}));
    const Json more = stored();
    EXPECT_EQ(more["runs"], (Json{{"w", {{"exercise", 2}, {"rep", 5}}}}));
    EXPECT_EQ(more["best"], (Json{{"w", {{"0", 90.5}, {"1", 60.0}, {"2", 70.0}}}}));
    keys.clear();
    for (const auto& [key, value] : more.items()) keys.push_back(key);
    // best and runs take their places between positions and positions_at instead of going to the
    // end.
    EXPECT_EQ(keys, (std::vector<std::string>{"version", "log", "positions", "best", "runs", "positions_at", "theory_done",
                                              "programs", "program_log"}));
}

TEST_F(ProgressTest, UnchangedBestTemposAndForgettingNoRunNeitherNotifyNorSave) {
    finish(progress.reached("w", {{0, 90}}));
    const Json before = stored();
    QSignalSpy changed(&progress, &Progress::changed);
    // A tempo equal to the best is no gain, and a tempo of 0 for a new exercise is not taken as a
    // best.
    finish(progress.reached("w", {{0, 90}, {1, 0}}));
    finish(progress.setRun("w", std::nullopt));
    EXPECT_EQ(changed.count(), 0);
    finish(progress.setRun("w", RunPosition{0, 1}));
    finish(progress.setRun("w", std::nullopt));
    // One signal for setting the run and one for forgetting it; the two calls before them gave
    // none.
    EXPECT_EQ(changed.count(), 2);
    EXPECT_FALSE(stored().contains("runs"));
    EXPECT_EQ(stored()["best"], before["best"]);
}

TEST_F(ProgressTest, LoadMigratesOldLessonIdsKeepingTheIdsOfTheirOldNames) {
    // The same practice under its old lesson name, to give the id that must survive the renaming.
    const Practice old = practice("workout.spider", "2026-03-01T17:04:09.120554Z", 95, true);
    // The log entry has no id and the record has no version, and both must still load.
    put(Json{{"log", {{{"lesson", "workout.spider"}, {"when", "2026-03-01T17:04:09.120554Z"}, {"seconds", 95}, {"finished", true}}}},
             {"positions", {{"theory.major-triad", 2}}},
             {"positions_at", {{"theory.major-triad", "2026-03-01T10:00:00.000Z"}}},
             {"best", {{"workout.rhythm-mute", {{"1", 100}}}}},
             {"runs", {{"workout.pentatonic-box", {{"exercise", 1}, {"rep", 2}}}}},
             {"theory_done", {{"theory.major-triad", "2026-03-02T10:00:00.000"}}},
             {"programs", {{"workout.spider", {{"status", "paused"}, {"started", "2026-03-01T10:00:00.000Z"}}}}}});
    QSignalSpy changed(&progress, &Progress::changed);
    finish(progress.load());
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(progress.problem());
    ASSERT_EQ(progress.log().size(), 1u);
    EXPECT_EQ(progress.log()[0].lesson, "technique.alternate");
    // The lesson has its new name, but the id is still the one made from the old name.
    EXPECT_EQ(progress.log()[0].id(), old.id());
    EXPECT_TRUE(progress.positions().contains("arpeggios.triads"));
    EXPECT_TRUE(progress.positionsAt().contains("arpeggios.triads"));
    EXPECT_TRUE(progress.best().contains("rhythm.muting"));
    EXPECT_TRUE(progress.runs().contains("scales.pentatonic-minor"));
    // This time was stored without a zone, so it stays a local time and is saved below with the
    // same text.
    EXPECT_FALSE(progress.theoryDone().find("arpeggios.triads")->utc);
    EXPECT_TRUE(progress.programs().contains("workout.spider"));  // program ids stay
    EXPECT_TRUE(progress.completed("technique.alternate"));

    // An unrelated change, made because it saves the whole record and with it the migrated names.
    finish(progress.setRun("w", RunPosition{0, 0}));
    const Json saved = stored();
    // The id has to be written out now, since the new lesson name would give a different one.
    EXPECT_EQ(saved["log"][0]["id"], old.id());
    EXPECT_EQ(saved["log"][0]["lesson"], "technique.alternate");
    EXPECT_EQ(saved["theory_done"]["arpeggios.triads"], "2026-03-02T10:00:00.000");
}

TEST_F(ProgressTest, ARecordItCannotUnderstandLoadsEmptyAndIsNeverOverwritten) {
    const Json valid{{"version", 1}, {"log", {{{"lesson", "a"}, {"when", "2026-03-01T17:04:09Z"}, {"seconds", 30}}}}};
    // Each record has one fault: an unknown version, a time that is no time, a fraction of a
    // second, an exercise that is no number, an unknown status, an unknown action, and a position
    // that is no number. The log of the last one is good, which shows that a record is refused
    // whole and not loaded in part.
    const std::vector<Json> records{
        Json{{"version", 2}, {"log", Json::array()}},
        Json{{"log", {{{"lesson", "a"}, {"when", "last week"}, {"seconds", 30}}}}},
        Json{{"log", {{{"lesson", "a"}, {"when", "2026-03-01T17:04:09Z"}, {"seconds", 3.5}}}}},
        Json{{"best", {{"w", {{"first", 90}}}}}},
        Json{{"programs", {{"p", {{"status", "sleeping"}, {"started", "2026-03-01T10:00:00.000Z"}}}}}},
        Json{{"program_log", {{{"program", "p"}, {"action", "jumped"}, {"when", "2026-03-01T10:00:00.000Z"}}}}},
        Json{{"log", {{{"lesson", "a"}, {"when", "2026-03-01T17:04:09Z"}, {"seconds", 30}}}}, {"positions", {{"x", "two"}}}},
    };
    for (const Json& record : records) {
        // A good record is loaded before each bad one, so the empty log below shows that load()
        // clears what was held before.
        put(valid);
        finish(progress.load());
        ASSERT_EQ(progress.log().size(), 1u);
        put(record);
        finish(progress.load());
        EXPECT_TRUE(progress.log().empty()) << record.dump();
        EXPECT_EQ(progress.problem(), std::string(progressUnreadableProblem)) << record.dump();
        EXPECT_FALSE(progress.writable());
        // A record that can be read but not understood stays in its place; only an unreadable file
        // is set aside.
        EXPECT_FALSE(progress.setAside());
        finish(progress.record(practice("b", "2026-03-02T17:04:09Z", 60)));
        finish(progress.startProgram("p"));
        EXPECT_EQ(progress.log().size(), 1u);  // kept in memory
        EXPECT_EQ(stored(), record) << record.dump();
    }
}

TEST_F(ProgressTest, MergeTakesNewPracticesTheEarliestTheoryDoneAndTheLatestPosition) {
    finish(progress.record(practice("a", "2026-03-05T10:00:00Z", 60)));
    finish(progress.finishTheory("theory.done"));  // at clock.at
    // The theory was finished at the earlier clock time; the two positions below get this one,
    // which the merged times are measured against.
    clock.at = utc("2026-03-10T10:00:00Z");
    finish(progress.setPosition("theory.p", 4));
    finish(progress.setPosition("theory.q", 2));
    QSignalSpy changed(&progress, &Progress::changed);

    // Given twice below, next to a practice the log already holds, so just one entry may be added.
    const Practice twice = practice("b", "2026-03-01T10:00:00Z", 30, true);
    const bool merged = finish(progress.merge(
        {{"theory.p", {utc("2026-03-10T10:00:00Z"), 6}}, {"theory.q", {utc("2026-03-09T10:00:00Z"), 9}},
         {"theory.new", {utc("2026-03-01T10:00:00Z"), 1}}},
        {twice, twice, progress.log()[0]},
        {{"theory.done", utc("2020-01-01T00:00:00Z")}, {"theory.late", utc("2026-03-04T00:00:00Z")}}));
    EXPECT_TRUE(merged);
    EXPECT_EQ(changed.count(), 1);
    ASSERT_EQ(progress.log().size(), 2u);
    EXPECT_EQ(progress.log()[0].lesson, "b");  // sorted by time
    EXPECT_EQ(*progress.theoryDone().find("theory.done"), utc("2020-01-01T00:00:00Z"));
    EXPECT_EQ(*progress.positions().find("theory.p"), 6);  // same time, larger step
    EXPECT_EQ(*progress.positions().find("theory.q"), 2);  // older
    // There was no position for this lesson, so the merged one is taken however old it is.
    EXPECT_EQ(*progress.positions().find("theory.new"), 1);
    EXPECT_EQ(stored()["log"].size(), 2u);

    // A later theory-done time never replaces an earlier one; nothing new changes nothing.
    const Json before = stored();
    // The same time with the same step is no gain, the practice is known, and 2021 is later than
    // the 2020 held. The merge therefore returns false, with no signal and no save.
    const bool again = finish(progress.merge({{"theory.p", {utc("2026-03-10T10:00:00Z"), 6}}}, {twice},
                                             {{"theory.done", utc("2021-01-01T00:00:00Z")}}));
    EXPECT_FALSE(again);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(stored(), before);
}

TEST_F(ProgressTest, APositionOlderThanTheTheoryDoneIsTakenThenDropped) {
    clock.at = utc("2026-03-10T10:00:00Z");
    finish(progress.setPosition("t", 3));
    finish(progress.finishTheory("t"));
    EXPECT_FALSE(progress.positions().contains("t"));
    QSignalSpy changed(&progress, &Progress::changed);
    // No position is held for t, so this one is taken as new, which makes the merge true and gives
    // a signal. It is older than the theory done on 10 March, so it does not stay.
    EXPECT_TRUE(finish(progress.merge({{"t", {utc("2026-03-09T10:00:00Z"), 5}}}, {}, {})));
    EXPECT_FALSE(progress.positions().contains("t"));
    EXPECT_FALSE(progress.positionsAt().contains("t"));
    EXPECT_EQ(changed.count(), 1);
    // One day after the theory was done, so this time the position is kept.
    EXPECT_TRUE(finish(progress.merge({{"t", {utc("2026-03-11T10:00:00Z"), 5}}}, {}, {})));
    EXPECT_EQ(*progress.positions().find("t"), 5);
}

TEST_F(ProgressTest, CompletionTimes) {
    finish(progress.record(practice("w", "2026-03-01T10:00:00Z", 60, true)));
    finish(progress.record(practice("w", "2026-03-03T10:00:00Z", 60, false)));
    // The practice of 3 March was not finished, so it does not move the time of completion.
    EXPECT_EQ(progress.completedAt("w"), utc("2026-03-01T10:00:00Z"));
    EXPECT_FALSE(progress.completedAt("t"));
    clock.at = utc("2026-03-02T10:00:00Z");
    finish(progress.finishTheory("w"));
    // With a finished practice on 1 March and the theory done on 2 March, the later of the two
    // counts.
    EXPECT_EQ(progress.completedAt("w"), utc("2026-03-02T10:00:00Z"));
    // The given moment itself is included; one millisecond later is already too late.
    EXPECT_TRUE(progress.doneSince("w", utc("2026-03-02T10:00:00Z")));
    EXPECT_FALSE(progress.doneSince("w", utc("2026-03-02T10:00:00.001Z")));
    // Both practices count, finished or not, and finishing a theory adds no time.
    EXPECT_EQ(progress.total(), std::chrono::seconds(120));
}

// A store whose writes wait until the test lets them end, recording what each write was given.
class Gate : public QObject {
    Q_OBJECT
signals:
    // One emission wakes the write that is waiting at that moment, so each open() lets one write
    // end. A signal is used because a coroutine can await it through QCoro.
    void opened();

public:
    void open() { emit opened(); }
};

// Only writeData waits. The other operations end at once with empty results, and readData returns
// null.
class SlowStore final : public PresetStore {
public:
    QCoro::Task<std::vector<PresetPtr>> readAll() override { co_return {}; }
    QCoro::Task<> write(PresetPtr) override { co_return; }
    QCoro::Task<> remove(std::string) override { co_return; }
    QCoro::Task<JsonPtr> readSession() override { co_return JsonPtr{}; }
    QCoro::Task<> writeSession(JsonPtr) override { co_return; }
    QCoro::Task<JsonPtr> readData(std::string) override { co_return JsonPtr{}; }
    QCoro::Task<> writeData(std::string, JsonPtr record) override {
        // Kept before the wait, so the size of written counts the writes begun, not those ended.
        written.push_back(*record);
        maxInFlight = std::max(maxInFlight, ++inFlight);
        auto opening = qCoro(&gate, &Gate::opened);
        co_await opening;
        --inFlight;
        // Read only after the gate has opened, so a test can still decide the outcome of a write
        // that is already waiting. The count has gone down by then, so a failed write counts as
        // ended.
        if (fail) throw FileSystemError("disk full", "progress");
    }
    QCoro::Task<std::vector<std::string>> dataNames() override { co_return {}; }
    QCoro::Task<> eraseAll(std::set<std::string>) override { co_return; }

    Gate gate;
    std::vector<Json> written;
    int inFlight = 0;
    int maxInFlight = 0;
    bool fail = false;
};

// Turns the event loop until done holds (the store's and the chain's wake-ups are queued calls).
void turnUntil(const std::function<bool()>& done) {
    // The limit of 100 turns keeps a condition that never holds from hanging the test. The caller
    // must check the condition afterwards.
    for (int turn = 0; turn < 100 && !done(); ++turn) QCoreApplication::processEvents();
}

TEST(ProgressSaves, ReachASlowStoreOneAtATimeInOrderEachAWholeSnapshot) {
    testing::ensureQtApp();
    SlowStore store;
    TestClock clock;
    Progress progress(store, clock.now());
    auto first = progress.record(practice("a", "2026-03-01T10:00:00Z", 30));
    auto second = progress.record(practice("b", "2026-03-01T11:00:00Z", 30));
    auto third = progress.setPosition("t", 2);
    // The tasks run as soon as they are called, so the first write is already in the store, while
    // the other two changes wait for their turn.
    ASSERT_EQ(store.written.size(), 1u);
    store.fail = true;  // the first write fails: only its caller hears of it
    store.gate.open();
    // The second write can begin only after the first has ended, so reaching it shows that fail
    // has been read and may be cleared.
    turnUntil([&] { return store.written.size() == 2; });
    store.fail = false;
    ASSERT_EQ(store.written.size(), 2u);
    store.gate.open();
    turnUntil([&] { return store.written.size() == 3; });
    ASSERT_EQ(store.written.size(), 3u);
    store.gate.open();
    // The error belongs to the first task alone; the two tasks behind it must still end well.
    EXPECT_THROW(finish(first), FileSystemError);
    finish(second);
    finish(third);
    EXPECT_EQ(store.maxInFlight, 1);
    EXPECT_EQ(store.written[0]["log"].size(), 1u);
    EXPECT_EQ(store.written[1]["log"].size(), 2u);
    // The position was set before this write began, yet it is not in it, so a snapshot is taken
    // when the operation is called and not when its turn comes.
    EXPECT_TRUE(store.written[1]["positions"].empty());
    EXPECT_EQ(store.written[2]["log"].size(), 2u);
    EXPECT_EQ(store.written[2]["positions"], (Json{{"t", 2}}));
}

TEST(ProgressSaves, AProgressGoneWhileItsWriteRunsIsLeftAlone) {
    testing::ensureQtApp();
    SlowStore store;
    TestClock clock;
    auto progress = std::make_unique<Progress>(store, clock.now());
    auto recording = progress->record(practice("a", "2026-03-01T10:00:00Z", 30));
    ASSERT_EQ(store.written.size(), 1u);
    // The task of record() is still waiting for the store here, so it must not reach for members
    // of the progress when it wakes.
    progress.reset();
    store.gate.open();
    finish(recording);  // the write ends after the progress went; nothing of it is touched
    EXPECT_EQ(store.inFlight, 0);
}

class ProgressFileTest : public testing::FileStoreTest {};

TEST(ProgressLoad, AProgressGoneWhileItsRecordIsReadIsLeftAlone) {
    testing::ensureQtApp();
    testing::LateReadStore store;
    TestClock clock;
    // Puts a record in the store for the load below. The temporary Progress lives until the end of
    // the statement, so finish is through before it goes.
    finish(Progress(store, clock.now()).record(practice("a", "2026-03-01T10:00:00Z", 30)));
    auto progress = std::make_unique<Progress>(store, clock.now());
    QCoro::Task<> loading = progress->load();
    // The read must still be under way here, or removing the progress would test nothing.
    ASSERT_FALSE(loading.isReady());
    progress.reset();
    finish(loading);  // the read ends after the progress went; nothing of it is touched
}

TEST_F(ProgressFileTest, AnUnreadableFileIsSetAsideAndANewHistoryStarts) {
    // The text breaks off in the middle, so it is not JSON at all, unlike the records that parse
    // but cannot be understood.
    put("data/progress.json", "{\"version\": 1, \"log\": [");
    TestClock clock;
    Progress progress(*store, clock.now());
    finish(progress.load());
    EXPECT_TRUE(progress.setAside());
    EXPECT_EQ(progress.problem(), std::string(progressSetAsideProblem));
    EXPECT_TRUE(progress.writable());
    EXPECT_TRUE(has("data/progress.json.damaged"));
    finish(progress.record(practice("a", "2026-03-01T10:00:00Z", 30)));
    restart();
    Progress later(*store, clock.now());
    // Reads the file again after the restart: it holds the new history with its one practice, and
    // the earlier problem is not reported again.
    finish(later.load());
    EXPECT_FALSE(later.problem());
    EXPECT_EQ(later.log().size(), 1u);
}

}  // namespace
}  // namespace ondrel::app

#include "progress_test.moc"

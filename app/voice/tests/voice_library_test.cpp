// Voice libraries on a temporary folder and in memory: reading "voice.json" leniently where the
// format says so and strictly elsewhere, what is written, the WAV beside it, the order of writes
// to one item, and the ids that are refused.
#include "app/engine/tests/qt_app.hpp"
#include "app/voice/tests/await_task.hpp"
#include "app/voice/voice_library.hpp"
#include "app/voice/voice_store_io.hpp"

#include <QCoroTask>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ondrel::app::testing {
namespace {

// Exercises voice libraries kept on disk and in memory through their coroutine interface, running
// each awaited task to its end on a local event loop. The disk tests work under a fresh temporary
// folder: some plant raw bytes first, so that reading is judged apart from writing, and others
// compare the written bytes with literal text, so that writing is judged apart from reading. The
// ordering tests start tasks without awaiting them and turn the event loop by hand until a shared
// counter says they are done. The last tests check which kind of library is opened and how style
// names, kinds and times are parsed.
void putFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A file that cannot be opened gives an empty array, the same as an empty file. The comparisons
// here are made with non-empty text, so a missing file still fails them.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

// The text need not be a real WAV: the library is expected to store these bytes and hand them back
// unread.
WavBytes bytesOf(std::string_view text) { return WavBytes(text.begin(), text.end()); }

// Awaits a task on a local event loop, giving what it threw as text.
template <class T>
std::optional<std::string> failureOf(QCoro::Task<T> task) {
    // An empty result means the task succeeded, so EXPECT_TRUE(failureOf(...)) reads as "this must
    // fail". Something thrown that is not a std::exception is not caught here.
    try {
        awaitTask(std::move(task));
    } catch (const std::exception& error) {
        return std::string(error.what());
    }
    return std::nullopt;
}

// The values are picked to show what writing does to them: a time with milliseconds, an empty
// source, and no report, whose key must then be left out.
VoiceItem sampleItem(std::string id = "k1") {
    VoiceItem item;
    item.id = std::move(id);
    item.name = "Aria";
    item.kind = VoiceKind::raw;
    item.style = ReferenceStyle::classical;
    item.added = QDateTime(QDate(2026, 12, 14), QTime(9, 5, 3, 250), Qt::LocalTime);
    item.seconds = 2.5;
    // Written with three decimals, halves going away from zero: 0.12345 becomes 0.123, 0.9996
    // becomes 1.0, and 0.0005 and -0.0005 become 0.001 and -0.001.
    item.peaks = {0.12345, 0.9996, 0.0005, -0.0005};
    // One annotation has no end and the other has one, so both the absent and the present "end"
    // key are written.
    item.annotations = {Annotation{0.5, std::nullopt, "in"}, Annotation{1, 2, "out"}};
    return item;
}

class FileLibrary : public ::testing::Test {
  protected:
    // The root is named here but not created. The test of a missing root depends on that, since it
    // first lists the absent folder and then puts a plain file at the same path.
    void SetUp() override {
        ensureQtApp();
        ASSERT_TRUE(folder.isValid());
        root = folder.filePath(QStringLiteral("voices"));
        library = std::make_unique<FileVoiceLibrary>(root);
    }

    // Spells out the layout the tests rely on: one folder per item under the root, named by its
    // id, holding "voice.json" and "voice.wav".
    QString itemFile(const QString& id, const char* name) const { return root + QLatin1Char('/') + id + QLatin1Char('/') + QLatin1String(name); }

    std::vector<VoiceItem> readAll() { return awaitTask(library->readAll()); }

    // Declared before the library, so it is destroyed after it: the folder is deleted once the
    // library is gone.
    QTemporaryDir folder;
    QString root;
    std::unique_ptr<FileVoiceLibrary> library;
};

TEST_F(FileLibrary, readsMissingKeysAsTheirDefaultsAndPassesOverWhatItCannotRead) {
    putFile(itemFile("plain", "voice.json"), R"({"id":"plain"})");
    // Values that are present but unknown do not cost the item its place: a kind of 7 reads as
    // mixed, "Jazz" as the style other, a date that is no date as the default time, and a null
    // report is let through.
    putFile(itemFile("odd", "voice.json"),
            R"({"id":"odd","kind":7,"style":"Jazz","added":"not a date","seconds":3,"peaks":[1,0.5],"report":null})");
    // The "Z" marks the time as UTC, and the empty second annotation must come back with start 0,
    // no end and empty text.
    putFile(itemFile("dated", "voice.json"),
            R"({"id":"dated","name":"N","source":"S","kind":"raw","style":"soul","added":"2026-03-01T10:00:00Z","report":{"notes":[]},"annotations":[{"start":1,"end":2,"text":"t"},{}]})");
    // Here a fault drops the whole item: a wrong type inside a known key, an id that is missing,
    // not text or refused, or a file that is not a JSON object in valid UTF-8. The first string of
    // a pair is the folder name, so even the items with bad ids lie in ordinary folders.
    const std::vector<std::pair<QString, QByteArray>> unreadable = {
        {"peaks-text", R"({"id":"peaks-text","peaks":[0.5,"x"]})"},
        {"name-number", R"({"id":"name-number","name":3})"},
        {"annotation-number", R"({"id":"annotation-number","annotations":[3]})"},
        {"added-number", R"({"id":"added-number","added":20260101})"},
        {"report-list", R"({"id":"report-list","report":[]})"},
        {"no-id", R"({"name":"x"})"},
        {"id-number", R"({"id":5})"},
        {"list", R"([{"id":"list"}])"},
        {"not-json", "{\"id\":"},
        {"not-utf8", "{\"id\":\"not-utf8\",\"name\":\"\xff\"}"},
        {"empty-id", R"({"id":""})"},
        {"dot-id", R"({"id":"."})"},
        {"parent-id", R"({"id":"../x"})"},
    };
    for (const auto& [name, text] : unreadable) putFile(itemFile(name, "voice.json"), text);
    QDir().mkpath(root + QStringLiteral("/no-json"));
    putFile(root + QStringLiteral("/loose.json"), R"({"id":"loose"})");  // files under the root are not items

    std::vector<VoiceItem> items = readAll();
    // Sorting by id makes the indexes below independent of the order in which the folders are
    // listed: dated, odd, plain.
    std::sort(items.begin(), items.end(), [](const VoiceItem& a, const VoiceItem& b) { return a.id < b.id; });
    ASSERT_EQ(items.size(), 3u);
    const VoiceItem& dated = items[0];
    const VoiceItem& odd = items[1];
    const VoiceItem& plain = items[2];
    EXPECT_EQ(plain.kind, VoiceKind::mixed);
    // A missing style is pop, while a style that is present but unknown is other, as the "odd"
    // item shows.
    EXPECT_EQ(plain.style, ReferenceStyle::pop);
    EXPECT_EQ(plain.added, QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::LocalTime));
    EXPECT_EQ(plain.name, "");
    EXPECT_EQ(plain.seconds, 0);
    EXPECT_TRUE(plain.peaks.empty());
    EXPECT_FALSE(plain.report);
    EXPECT_TRUE(plain.annotations.empty());
    EXPECT_EQ(odd.kind, VoiceKind::mixed);
    EXPECT_EQ(odd.style, ReferenceStyle::other);
    EXPECT_EQ(odd.added, defaultAddedTime());
    EXPECT_EQ(odd.seconds, 3);
    EXPECT_EQ(odd.peaks, (std::vector<double>{1, 0.5}));
    EXPECT_EQ(dated.kind, VoiceKind::raw);
    EXPECT_EQ(dated.style, ReferenceStyle::soul);
    // QDateTime compares moments, so this holds in whatever time zone the test runs. The next
    // check is what shows that the time was converted to local time.
    EXPECT_EQ(dated.added, QDateTime(QDate(2026, 3, 1), QTime(10, 0), QTimeZone::utc()));
    EXPECT_EQ(dated.added.timeSpec(), Qt::LocalTime);
    EXPECT_EQ(dated.name, "N");
    EXPECT_EQ(dated.source, "S");
    ASSERT_TRUE(dated.report);
    EXPECT_EQ(*dated.report, Json::parse(R"({"notes":[]})"));
    EXPECT_EQ(dated.annotations, (std::vector<Annotation>{Annotation{1, 2, "t"}, Annotation{0, std::nullopt, ""}}));

    // Left where they were, untouched.
    for (const auto& [name, text] : unreadable) EXPECT_EQ(fileBytes(itemFile(name, "voice.json")), text) << name.toStdString();
    // 3 items that were read, 13 that were not, and the folder "no-json" make 17. The loose file
    // is not a folder and is not counted.
    EXPECT_EQ(QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 17);
}

TEST_F(FileLibrary, writesCompactJsonAndKeepsTheWavWhenNoneIsGiven) {
    VoiceItem item = sampleItem();
    awaitTask(library->write(item, bytesOf("first wav")));
    // The text is compared byte for byte, so key order counts. The empty source is written, the
    // absent report and the absent end are left out, and whole numbers among the seconds, peaks
    // and annotations keep a ".0".
    EXPECT_EQ(fileBytes(itemFile("k1", "voice.json")).toStdString(),
              R"({"id":"k1","name":"Aria","source":"","kind":"raw","style":"classical","added":"2026-12-14T09:05:03.250",)"
              R"("seconds":2.5,"peaks":[0.123,1.0,0.001,-0.001],"annotations":[{"start":0.5,"text":"in"},{"start":1.0,"end":2.0,"text":"out"}]})");
    EXPECT_EQ(fileBytes(itemFile("k1", "voice.wav")), "first wav");

    item.report = std::make_shared<const Json>(Json::parse(R"({"cautions":["fine"]})"));
    item.name = "Aria 2";
    // Without WAV bytes the write replaces the JSON and must leave the earlier WAV as it was.
    awaitTask(library->write(item));
    EXPECT_EQ(fileBytes(itemFile("k1", "voice.wav")), "first wav");
    const std::string text = fileBytes(itemFile("k1", "voice.json")).toStdString();
    EXPECT_NE(text.find(R"("peaks":[0.123,1.0,0.001,-0.001],"report":{"cautions":["fine"]},"annotations")"), std::string::npos) << text;
    // Only the two files: the temporary ones were renamed over them.
    EXPECT_EQ(QDir(root + QStringLiteral("/k1")).entryList(QDir::Files).size(), 2);

    const std::vector<VoiceItem> items = readAll();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].name, "Aria 2");
    // The rounding is lasting: what is read back is the rounded peaks, not those of the item that
    // was written.
    EXPECT_EQ(items[0].peaks, (std::vector<double>{0.123, 1, 0.001, -0.001}));
    EXPECT_EQ(items[0].added, item.added);
    EXPECT_EQ(items[0].annotations, item.annotations);
    EXPECT_EQ(*items[0].report, *item.report);
    EXPECT_EQ(awaitTask(library->readWav("k1")), bytesOf("first wav"));
    // An item that does not exist has no WAV, which is an empty result and not a failure.
    EXPECT_EQ(awaitTask(library->readWav("absent")), std::nullopt);
}

TEST_F(FileLibrary, writesOfOneItemLandInCallOrderThoughTheFirstFails) {
    VoiceItem broken = sampleItem();
    broken.seconds = std::numeric_limits<double>::quiet_NaN();  // cannot be written as JSON
    VoiceItem good = sampleItem();
    good.name = "second";
    auto first = std::make_shared<std::optional<std::string>>();
    auto second = std::make_shared<std::optional<std::string>>();
    auto finished = std::make_shared<int>(0);
    // The coroutine reaches the counter through the lambda object, so watch must live until both
    // tasks are done, which the loop below waits for. The failure pointer is a parameter and is
    // copied into the coroutine itself.
    const auto watch = [finished](QCoro::Task<> task, std::shared_ptr<std::optional<std::string>> failure) -> QCoro::Task<> {
        try {
            co_await task;
        } catch (const std::exception& error) {
            *failure = error.what();
        }
        ++*finished;
    };
    // QCoro tasks start when called, and neither result is awaited, so the second write is asked
    // for without waiting for the first to end.
    watch(library->write(broken, bytesOf("wav one")), first);
    watch(library->write(good, bytesOf("wav two")), second);
    while (*finished < 2) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    EXPECT_TRUE(first->has_value());
    // The failure belongs to the first caller alone: it must neither stop the second write nor be
    // reported to it.
    EXPECT_FALSE(second->has_value()) << second->value_or("");
    EXPECT_EQ(fileBytes(itemFile("k1", "voice.wav")), "wav two");
    const std::vector<VoiceItem> items = readAll();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].name, "second");
}

// Writes of one item asked for while the one before ends on its worker thread (a report kept with
// a voice while its notes are written, over and over): each runs once, in order, and the last
// one asked for is what stays.
TEST_F(FileLibrary, writesAskedWhileTheOneBeforeEndsEachRunOnceInOrder) {
    constexpr int writes = 300;
    auto finished = std::make_shared<int>(0);
    auto failed = std::make_shared<int>(0);
    const auto watch = [finished, failed](QCoro::Task<> task) -> QCoro::Task<> {
        try {
            co_await task;
        } catch (const std::exception&) {
            // Counted rather than passed on, because nobody awaits the outer task and an exception
            // leaving it would go unseen.
            ++*failed;
        }
        ++*finished;
    };
    VoiceItem item = sampleItem();
    for (int i = 0; i < writes; ++i) {
        item.name = "take " + std::to_string(i);
        // Even takes bring a WAV and odd ones do not, so both forms of write follow one another in
        // the queue.
        watch(library->write(item, i % 2 == 0 ? std::optional<WavBytes>(bytesOf("wav")) : std::nullopt));
        // Now and then let the one before run to its end meanwhile.
        if (i % 3 == 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    // A limit against a hang only: with every core busy, 300 writes under the sanitizers take
    // longer than 20 s.
    QDeadlineTimer deadline(180000);
    while (*finished < writes && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    EXPECT_EQ(*finished, writes);
    EXPECT_EQ(*failed, 0);
    const std::vector<VoiceItem> items = readAll();
    ASSERT_EQ(items.size(), 1u);
    // The last index is 299, so "take 299" must be what is left.
    EXPECT_EQ(items[0].name, "take " + std::to_string(writes - 1));
}

TEST_F(FileLibrary, removesAnItemWithEverythingInItAndAnAbsentOneQuietly) {
    awaitTask(library->write(sampleItem("gone"), bytesOf("wav")));
    // A file the library did not write itself: removing the item must take the folder with it,
    // whatever it holds.
    putFile(itemFile("gone", "notes.txt"), "extra");
    awaitTask(library->write(sampleItem("kept"), bytesOf("wav")));
    awaitTask(library->remove("gone"));
    // awaitTask would throw if this failed, so getting past the line is the check.
    awaitTask(library->remove("never-there"));
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/gone")));
    const std::vector<VoiceItem> items = readAll();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].id, "kept");
    EXPECT_EQ(awaitTask(library->readWav("gone")), std::nullopt);
}

TEST_F(FileLibrary, refusesIdsThatCannotNameAFolderWithoutTouchingTheDisk) {
    // This is where the id "../x" would lead from the root, so a removal that followed it would
    // delete this file.
    putFile(folder.filePath(QStringLiteral("x/voice.json")), R"({"id":"x"})");
    putFile(folder.filePath(QStringLiteral("outside.txt")), "mine");
    // Creates the root before the listing is taken, so that a later change in the listing can come
    // from the refused ids alone.
    awaitTask(library->write(sampleItem("inside"), bytesOf("wav")));
    const QStringList before = QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    // Covers the empty id, the dot names, separators, a space, a non-ASCII letter, and 65
    // characters, one more than the longest id accepted below.
    for (const std::string& id : std::vector<std::string>{"", ".", "..", "../x", "a/b", "a b", std::string(65, 'a'), "\xc3\xa9"}) {
        EXPECT_TRUE(failureOf(library->write(sampleItem(id), bytesOf("wav")))) << id;
        EXPECT_TRUE(failureOf(library->remove(id))) << id;
        // Reading differs from writing and removing: a refused id gives no WAV instead of an
        // error.
        EXPECT_EQ(awaitTask(library->readWav(id)), std::nullopt) << id;
    }
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    EXPECT_TRUE(QFileInfo::exists(folder.filePath(QStringLiteral("x/voice.json"))));
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/inside/voice.json")));
    // Looks inside the root as well, where "a/b" or "a b" would have left a new folder.
    EXPECT_EQ(QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{QStringLiteral("inside")});
    // The longest and the widest ids that are safe.
    EXPECT_FALSE(failureOf(library->write(sampleItem(std::string(64, 'z')))));
    EXPECT_FALSE(failureOf(library->write(sampleItem("Az09-_"))));
}

TEST_F(FileLibrary, aMissingRootIsEmptyAndOneThatCannotBeListedFails) {
    EXPECT_TRUE(readAll().empty());
    // Turns the root into a plain file: a root that is absent means no items, but one that exists
    // and cannot be listed must be reported as a failure.
    putFile(root, "a file where the folder should be");
    EXPECT_TRUE(failureOf(library->readAll()));
}

TEST(MemoryLibrary, keepsItemsAsTheirJsonInFirstWrittenOrder) {
    ensureQtApp();
    MemoryVoiceLibrary library;
    // "b" goes in before "a", so that first-written order cannot be mistaken for order by id.
    awaitTask(library.write(sampleItem("b"), bytesOf("wav b")));
    awaitTask(library.write(sampleItem("a")));
    VoiceItem renamed = sampleItem("b");
    renamed.name = "renamed";
    // Writing "b" again keeps its first place and, as no WAV is given, its earlier WAV.
    awaitTask(library.write(renamed));
    std::vector<VoiceItem> items = awaitTask(library.readAll());
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].id, "b");
    EXPECT_EQ(items[0].name, "renamed");
    EXPECT_EQ(items[0].peaks, (std::vector<double>{0.123, 1, 0.001, -0.001}));  // rounded, as on disk
    EXPECT_EQ(items[1].id, "a");
    EXPECT_EQ(awaitTask(library.readWav("b")), bytesOf("wav b"));
    EXPECT_EQ(awaitTask(library.readWav("a")), std::nullopt);

    // The same ids are refused although no folder is involved, so both kinds of library accept and
    // refuse these alike.
    for (const std::string id : {"", ".", "../x"}) {
        EXPECT_TRUE(failureOf(library.write(sampleItem(id), bytesOf("wav")))) << id;
        EXPECT_TRUE(failureOf(library.remove(id))) << id;
    }
    VoiceItem broken = sampleItem("c");
    // JSON has no infinity, so the write fails, and the final count of one item shows that "c" was
    // not kept.
    broken.seconds = std::numeric_limits<double>::infinity();
    EXPECT_TRUE(failureOf(library.write(broken)));

    awaitTask(library.remove("b"));
    awaitTask(library.remove("absent"));
    items = awaitTask(library.readAll());
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].id, "a");
    EXPECT_EQ(awaitTask(library.readWav("b")), std::nullopt);
}

TEST(VoiceLibraries, openOnTheDataFolderOrInMemory) {
    ensureQtApp();
    const std::shared_ptr<VoiceLibrary> takes = voiceLibraryFor(QStringLiteral("/data"), QStringLiteral("takes"));
    const auto* file = dynamic_cast<const FileVoiceLibrary*>(takes.get());
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->root(), QStringLiteral("/data/ondrel/takes"));
    // An empty data folder selects the library in memory.
    EXPECT_NE(dynamic_cast<const MemoryVoiceLibrary*>(voiceLibraryFor(QString(), QStringLiteral("voices")).get()), nullptr);
    EXPECT_TRUE(awaitTask(openVoiceLibrary()));
}

TEST(VoiceLibraries, namesTimesAndStyles) {
    for (const ReferenceStyle style : referenceStyles) {
        // Takes each style to its name and back, so a style whose name is not recognised would
        // fail here.
        EXPECT_EQ(referenceStyleOf(Json(std::string(nameOf(style)))), style);
        EXPECT_EQ(singingStyleOf(style), style == ReferenceStyle::classical ? SingingStyle::classical : SingingStyle::contemporary);
    }
    // Names match exactly: a capital letter or a leading space is enough to make a style other,
    // and "RAW" is not raw.
    EXPECT_EQ(referenceStyleOf(Json("Classical")), ReferenceStyle::other);
    EXPECT_EQ(referenceStyleOf(Json(" pop")), ReferenceStyle::other);
    EXPECT_EQ(referenceStyleOf(Json()), ReferenceStyle::other);
    EXPECT_EQ(voiceKindOf(Json("raw")), VoiceKind::raw);
    EXPECT_EQ(voiceKindOf(Json("RAW")), VoiceKind::mixed);

    const QDateTime morning(QDate(2026, 12, 14), QTime(9, 5, 3, 250), Qt::LocalTime);
    EXPECT_EQ(localTimeText(morning), "2026-12-14T09:05:03.250");
    EXPECT_EQ(parseLocalTime("2026-12-14T09:05:03.250"), morning);
    // Digits past the milliseconds are dropped, so .250123 reads as .250.
    EXPECT_EQ(parseLocalTime("2026-12-14T09:05:03.250123"), morning);
    // The form without separators is accepted too, with a comma before the fraction: ",25" is 250
    // milliseconds.
    EXPECT_EQ(parseLocalTime("20261214T090503,25"), morning);
    EXPECT_EQ(parseLocalTime("2026-12-14"), QDateTime(QDate(2026, 12, 14), QTime(0, 0), Qt::LocalTime));
    // 08:05:03.250 at one hour behind UTC is 09:05:03.250 UTC, and the two are compared as
    // moments.
    EXPECT_EQ(parseLocalTime("2026-12-14T08:05:03.250-01:00"), QDateTime(QDate(2026, 12, 14), QTime(9, 5, 3, 250), QTimeZone::utc()));
    // Impossible dates and hours are refused rather than carried over into the next month or day,
    // and so is text after a valid time.
    for (const char* text : {"", "yesterday", "2026-13-01", "2026-02-30T10:00", "2026-12-14T25:00", "2026-12-14T09:05:03.25 extra"}) {
        EXPECT_EQ(parseLocalTime(text), std::nullopt) << text;
    }
}

}  // namespace
}  // namespace ondrel::app::testing

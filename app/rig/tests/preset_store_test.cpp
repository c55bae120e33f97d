// The app store on real files in a temporary folder, and the in-memory store.
#include "app/rig/bounded_read.hpp"
#include "app/rig/library.hpp"
#include "app/rig/preset_book.hpp"
#include "app/rig/preset_store_io.hpp"
#include "app/rig/store_failures.hpp"
#include "app/rig/tests/controller_fixture.hpp"
#include "app/rig/tests/store_fixture.hpp"
#include "app/rig/tests/wait_until.hpp"
#include "app/voice/voice_store_io.hpp"

#include <sys/mount.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <limits>
#include <memory>
#include <string>

namespace ondrel::app::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// Runs the preset stores, and the preset book on top of them, through good, damaged, overlapping
// and refused reads and writes. Store calls return tasks that finish() completes, so a test can
// start a write, let another call go ahead, and finish both later. Damaged files are put by hand
// under the store's root, then looked for under their .damaged names, with setAside() as the
// store's own account of them. Later fixtures add a rig and a PresetBook and read what the user is
// told through takeNotice(), which hands a notice out once. Small mounted disks supply real system
// errors.
template <class Call>
FileSystemError fileSystemErrorOf(Call call) {
    try {
        call();
    } catch (const FileSystemError& error) {
        return error;
    }
    // Reached only when the call threw nothing. The test is marked as failed here, and an empty
    // error is returned so that the caller's own comparisons can still run. An exception of
    // another type is not caught and goes on to the test.
    ADD_FAILURE() << "no FileSystemError";
    return FileSystemError("", "");
}

// The file is compared as text with writeCompact, so other spacing or key order fails here even
// where the JSON would be equal. The preset is then compared again after a restart, to cover
// reading.
TEST_F(FileStoreTest, PresetIsWrittenCompactlyUnderItsIdAndReadBack) {
    const PresetPtr preset = presetNamed("kz3x9q0", "Clean");
    finish(store->write(preset));
    EXPECT_EQ(read(QStringLiteral("presets/kz3x9q0.json")).toStdString(), writeCompact(preset->toJson()));
    EXPECT_FALSE(has(QStringLiteral("presets/kz3x9q0.json.tmp")));

    restart();
    const std::vector<PresetPtr> presets = finish(store->readAll());
    ASSERT_EQ(presets.size(), 1u);
    EXPECT_EQ(presets[0]->toJson(), preset->toJson());
    EXPECT_THAT(store->setAside(), IsEmpty());
}

// Both writes go to one record before either is finished, and the second is finished first, so the
// order of finishing cannot decide the content. The pair runs once with a first write that
// succeeds and once with one that fails, as a failure must not block or undo the write behind it.
TEST_F(FileStoreTest, TwoWritesStartedAtOnceEndWithTheSecondAlsoWhenTheFirstFails) {
    // JSON has no number for NaN, so the store refuses such a record with WriteError. The trace
    // line shows it as null, because dump() prints NaN that way.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const Json& first : {Json{{"v", 1}}, Json{{"v", nan}}}) {
        SCOPED_TRACE(first.dump());
        QCoro::Task<> writingFirst = store->writeData("shell", record(first));
        QCoro::Task<> writingSecond = store->writeData("shell", record(Json{{"v", 2}}));
        finish(writingSecond);
        // The failure of the first write stays in its own task: finishing the second does not
        // raise it, and it appears only when the first is finished.
        if (std::isnan(first["v"].get<double>()))
            EXPECT_THROW(finish(writingFirst), WriteError);
        else
            finish(writingFirst);
        EXPECT_EQ(read(QStringLiteral("data/shell.json")), R"({"v":2})");
        EXPECT_FALSE(has(QStringLiteral("data/shell.json.tmp")));
    }
}

// Covers the two kinds of failure. WriteError is for content that cannot become JSON, here a lone
// byte that is not valid UTF-8; FileSystemError is for the disk, here folders that cannot be made.
TEST_F(FileStoreTest, FailedWriteLeavesThePreviousVersion) {
    finish(store->writeSession(record(Json{{"version", 1}})));
    EXPECT_THROW(finish(store->writeSession(record(Json{{"bad", std::string("\xff")}}))), WriteError);
    EXPECT_EQ(read(QStringLiteral("session.json")), R"({"version":1})");

    // A root that is a file: its folders cannot be made.
    put(QStringLiteral("../blocked"), "x");
    FilePresetStore blocked(folder.path() + QStringLiteral("/blocked"));
    // Presets and data records each live in a folder below the root, so both calls have to make
    // one and both must report that they could not.
    EXPECT_THROW(finish(blocked.write(presetNamed("p"))), FileSystemError);
    EXPECT_THROW(finish(blocked.writeData("shell", record(Json::object()))), FileSystemError);
}

TEST_F(FileStoreTest, UnreadablePresetsAreSetAsideAndTheOthersRead) {
    // Each entry is broken in its own way: JSON of the wrong kind, no JSON, a preset cut after 40
    // bytes, a missing setup, version 3, an id that would lead out of the folder, and no bytes at
    // all. unsafe.json has a harmless file name, so it is the id inside that gets it refused.
    const struct {
        const char* file;
        QByteArray text;
    } damaged[] = {
        {"list.json", "[1,2]"},
        {"text.json", "not json"},
        {"cut.json", QByteArray::fromStdString(writeCompact(presetNamed("cut")->toJson())).left(40)},
        {"nosetup.json", R"({"id":"nosetup","name":"x"})"},
        {"future.json", R"({"version":3,"id":"future","setup":{"input_db":0,"output_db":0,"blocks":[]}})"},
        {"unsafe.json", QByteArray::fromStdString(writeCompact(presetNamed("../../escape")->toJson()))},
        {"empty.json", ""},
    };
    for (const auto& file : damaged) put(QStringLiteral("presets/") + QLatin1String(file.file), file.text);
    finish(store->write(presetNamed("good")));

    const std::vector<PresetPtr> presets = finish(store->readAll());
    ASSERT_EQ(presets.size(), 1u);
    EXPECT_EQ(presets[0]->id, "good");
    for (const auto& file : damaged) {
        SCOPED_TRACE(file.file);
        const QString path = QStringLiteral("presets/") + QLatin1String(file.file);
        EXPECT_FALSE(has(path));
        // Setting aside is a rename: the bytes must be the same under the new name, so that what
        // the user had can still be recovered.
        EXPECT_EQ(read(path + QStringLiteral(".damaged")), file.text);
        EXPECT_EQ(store->setAside().count(std::string("preset:") + file.file), 1u);
    }
    // Each damaged file was found once above, so an equal size shows that nothing else, such as
    // good.json, was entered.
    EXPECT_EQ(store->setAside().size(), std::size(damaged));
}

// Names are taken in the order .damaged, .damaged-2, .damaged-3, and the first free one is used.
// The first run takes .damaged, a file put by hand holds .damaged-2, so the second run must move
// its file to .damaged-3 and overwrite neither.
TEST_F(FileStoreTest, ADamagedNameIsNotReusedInALaterRun) {
    put(QStringLiteral("presets/p.json"), "[]");
    EXPECT_THAT(finish(store->readAll()), IsEmpty());
    EXPECT_THAT(store->setAside(), ElementsAre("preset:p.json"));

    restart();
    // The list tells only what this store object set aside. The file from the run before is still
    // on disk but is not counted again.
    EXPECT_THAT(store->setAside(), IsEmpty());
    put(QStringLiteral("presets/p.json"), "[2]");
    put(QStringLiteral("presets/p.json.damaged-2"), "taken too");
    EXPECT_THAT(finish(store->readAll()), IsEmpty());
    EXPECT_THAT(store->setAside(), ElementsAre("preset:p.json"));
    EXPECT_EQ(read(QStringLiteral("presets/p.json.damaged")), "[]");
    EXPECT_EQ(read(QStringLiteral("presets/p.json.damaged-2")), "taken too");
    EXPECT_EQ(read(QStringLiteral("presets/p.json.damaged-3")), "[2]");
}

// Only a plain file whose name ends in lower-case .json counts as a preset. The decoy files hold
// [], which would be set aside if it were read as a preset, so the empty list at the end shows
// that they were passed over.
TEST_F(FileStoreTest, ReadAllIgnoresOtherFilesAndFolders) {
    EXPECT_THAT(finish(store->readAll()), IsEmpty());  // no "presets" folder yet
    finish(store->write(presetNamed("a")));
    put(QStringLiteral("presets/readme.txt"), "[]");
    put(QStringLiteral("presets/upper.JSON"), "[]");
    put(QStringLiteral("presets/left.json.tmp"), "[]");
    put(QStringLiteral("presets/folder.json/inside.json"), "[]");
    const std::vector<PresetPtr> presets = finish(store->readAll());
    ASSERT_EQ(presets.size(), 1u);
    EXPECT_EQ(presets[0]->id, "a");
    EXPECT_THAT(store->setAside(), IsEmpty());
    EXPECT_TRUE(has(QStringLiteral("presets/upper.JSON")));
    EXPECT_TRUE(has(QStringLiteral("presets/folder.json/inside.json")));
}

// Follows the session through its states: absent, whole, damaged with a good copy, both damaged,
// written again, erased. Absent gives null and enters nothing in setAside(), which is how a caller
// tells a first start from a loss.
TEST_F(FileStoreTest, SessionIsNoneWhenAbsentAndSetAsideWhenDamaged) {
    EXPECT_EQ(finish(store->readSession()), nullptr);
    EXPECT_THAT(store->setAside(), IsEmpty());

    finish(store->writeSession(record(Json{{"version", 1}})));
    const JsonPtr session = finish(store->readSession());
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(*session, (Json{{"version", 1}}));

    // writeSession lays down two files with the same text. As long as session.json can be read the
    // copy is not used, and the flag stays false.
    EXPECT_FALSE(store->sessionFromCopy());
    EXPECT_EQ(read(QStringLiteral("session.copy.json")), R"({"version":1})");

    // A damaged session gives the copy written beside it.
    put(QStringLiteral("session.json"), "\"a text\"");
    // A bare JSON string parses but is not an object, so it counts as damaged just like cut text.
    // The caller still gets a session, and sessionFromCopy() is the sign that it came from the
    // second file.
    const JsonPtr copy = finish(store->readSession());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(*copy, (Json{{"version", 1}}));
    EXPECT_TRUE(store->sessionFromCopy());
    EXPECT_THAT(store->setAside(), ElementsAre("session"));
    EXPECT_EQ(read(QStringLiteral("session.json.damaged")), "\"a text\"");

    // With the copy damaged too there is none, and the copy is set aside as well.
    put(QStringLiteral("session.json"), "[1]");
    put(QStringLiteral("session.copy.json"), "{\"cut");
    EXPECT_EQ(finish(store->readSession()), nullptr);
    // The flag describes the latest read, not the whole run: it was true after the read before and
    // goes back to false when the copy gives nothing.
    EXPECT_FALSE(store->sessionFromCopy());
    EXPECT_EQ(read(QStringLiteral("session.json.damaged-2")), "[1]");
    EXPECT_EQ(read(QStringLiteral("session.copy.json.damaged")), "{\"cut");

    // The next write makes both whole again; erasing removes both.
    finish(store->writeSession(record(Json{{"version", 2}})));
    EXPECT_EQ(read(QStringLiteral("session.json")), R"({"version":2})");
    EXPECT_EQ(read(QStringLiteral("session.copy.json")), R"({"version":2})");
    // The list passed holds the data records to keep. An empty one keeps none, and the session and
    // its copy go in either case.
    finish(store->eraseAll({}));
    EXPECT_FALSE(has(QStringLiteral("session.json")));
    EXPECT_FALSE(has(QStringLiteral("session.copy.json")));
}

// A record's name is its file name without .json. Leftovers ending in .tmp or .damaged and a
// folder named like a record must not show up as names, or a caller would go on to read them.
TEST_F(FileStoreTest, DataNamesListOnlyWholeRecords) {
    EXPECT_THAT(finish(store->dataNames()), IsEmpty());
    finish(store->writeData("shell", record(Json{{"section", 1}})));
    put(QStringLiteral("data/shell.json.tmp"), "{}");
    put(QStringLiteral("data/shell.json.damaged"), "{}");
    put(QStringLiteral("data/nested.json/x.json"), "{}");
    EXPECT_THAT(finish(store->dataNames()), ElementsAre("shell"));
    const JsonPtr shell = finish(store->readData("shell"));
    ASSERT_NE(shell, nullptr);
    EXPECT_EQ(*shell, (Json{{"section", 1}}));
    // A record that was never written is null and not an error, so callers need no check for its
    // existence first.
    EXPECT_EQ(finish(store->readData("midi")), nullptr);
}

// Data records are entered under their bare name, here midi, while presets are entered as
// "preset:" with the file name. Code that reads the list relies on this to tell them apart.
TEST_F(FileStoreTest, DamagedDataRecordIsSetAsideUnderItsName) {
    put(QStringLiteral("data/midi.json"), "[]");
    EXPECT_EQ(finish(store->readData("midi")), nullptr);
    EXPECT_THAT(store->setAside(), ElementsAre("midi"));
    EXPECT_TRUE(has(QStringLiteral("data/midi.json.damaged")));
    EXPECT_THAT(finish(store->dataNames()), IsEmpty());
}

// Null would look just like a record that was never written, and the next write could then replace
// the user's file. So when the move fails the read throws, the file stays where it is and the list
// stays empty.
TEST_F(FileStoreTest, DataRecordThatCanNeitherBeReadNorSetAsideFails) {
    // A root so deep that the record's path just fits the platform's path limit and its
    // set-aside name does not: the record cannot be moved aside (whoever runs the test).
    const qsizetype limit = 4095;  // PATH_MAX less the final NUL
    // The tail is 22 characters long, so the folder must have 4095 - 5 - 22 = 4068. The record's
    // path is then 4090 long and can be opened, while ".damaged" adds 8 and gives 4098, past 4095.
    const qsizetype tail = QStringLiteral("/ondrel/data/midi.json").size();
    const qsizetype wanted = limit - 5 - tail;  // the file's path 4090 long, ".damaged" past the limit
    QString deep = folder.path();
    while (deep.size() + 1 + 200 < wanted) deep += QLatin1Char('/') + QString(200, QLatin1Char('d'));
    // The loop stops when at most 200 characters are left for this last name. Each folder name
    // thus stays below the usual limit of 255 bytes for one name, and only the whole path is long.
    deep += QLatin1Char('/') + QString(wanted - deep.size() - 1, QLatin1Char('e'));
    ASSERT_EQ(deep.size(), wanted);
    ASSERT_TRUE(QDir().mkpath(deep));
    FilePresetStore deepStore(deep + QStringLiteral("/ondrel"));
    const QString file = deep + QStringLiteral("/ondrel/data/midi.json");
    ASSERT_TRUE(QDir().mkpath(deep + QStringLiteral("/ondrel/data")));
    {
        // The inner block closes the file before the store reads it. Without that the two bytes
        // could still sit in the QFile's buffer.
        QFile damaged(file);
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        damaged.write("[]");
    }
    // The path in the error must be that of the record itself and not the set-aside name that
    // could not be used.
    const FileSystemError error = fileSystemErrorOf([&] { finish(deepStore.readData("midi")); });
    EXPECT_EQ(error.message, "cannot be read nor set aside");
    EXPECT_EQ(error.path, file.toStdString());
    EXPECT_THAT(deepStore.setAside(), IsEmpty());
    EXPECT_TRUE(QFileInfo::exists(file));
}

// Plain ids take letters of both cases, digits, hyphens and underscores. After "factory:" the rule
// is tighter: capitals and underscores are refused, and so is an empty rest. The two long rows of
// a's differ only in length and so pin the longest id accepted.
TEST(StoreNames, OnlySafeIdsAndNamesBecomeFileNames) {
    for (const char* id : {"kz3x9q0", "123e4567-e89b-12d3-a456-426614174000", "factory:clean-amp", "Under_score",
                           "factory:a", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"})
        EXPECT_TRUE(isSafePresetId(id)) << id;
    for (const char* id : {"", "..", "../x", "a/b", "a.b", "a b", "factory:", "factory:Upper", "factory:a_b",
                           "factory:../x", ":x", "é", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"})
        EXPECT_FALSE(isSafePresetId(id)) << id;
    // Record names have no prefix form, so "factory:x" is refused here although the same shape
    // with a lower-case rest is a good preset id. Dots and both kinds of slash are refused because
    // the name becomes part of a path.
    for (const char* name : {"shell", "tone3000-library", "progress_sync"}) EXPECT_TRUE(isSafeRecordName(name)) << name;
    for (const char* name : {"", "../shell", "factory:x", "a.b", "a\\b"}) EXPECT_FALSE(isSafeRecordName(name)) << name;
}

// The check has to come before any folder is made. After four bad names through four calls the
// root must still not exist, and the folder around it must be empty, which also catches a file
// written one level up by "../escape".
TEST_F(FileStoreTest, UnsafeIdsAndNamesFailAndTouchNothing) {
    for (const std::string bad : {"../escape", "a/b", "", "x.json"}) {
        SCOPED_TRACE(bad);
        // For a refused id the error carries the id itself as its path, since no file path was
        // formed from it.
        EXPECT_EQ(fileSystemErrorOf([&] { finish(store->write(presetNamed(bad))); }).path, bad);
        EXPECT_THROW(finish(store->remove(bad)), FileSystemError);
        EXPECT_THROW(finish(store->writeData(bad, record(Json::object()))), FileSystemError);
        EXPECT_THROW(finish(store->readData(bad)), FileSystemError);
    }
    EXPECT_FALSE(QFileInfo::exists(root));
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

// A rewrite is started and left pending while the preset is removed. If remove did not wait, the
// rewrite could land afterwards and bring the deleted preset back.
TEST_F(FileStoreTest, DeleteWaitsForTheWritesStartedBeforeIt) {
    finish(store->write(presetNamed("p")));
    QCoro::Task<> rewriting = store->write(presetNamed("p", "Late"));
    finish(store->remove("p"));
    finish(rewriting);
    EXPECT_FALSE(has(QStringLiteral("presets/p.json")));
    // Removing a preset that is not there must pass quietly: finish() would throw if the store
    // reported it.
    finish(store->remove("p"));  // nothing to delete
}

// Erasing must also win over writes already under way. Three are started and left pending, one
// each for the session, a data record and a preset, and none of their files may be there once all
// have been finished.
TEST_F(FileStoreTest, EraseAllKeepsTheKeptRecordsAndWaitsForPendingWrites) {
    finish(store->write(presetNamed("a")));
    put(QStringLiteral("presets/b.json.damaged"), "[]");
    for (const char* name : {"shell", "tone3000-library", "progress_sync", "midi"})
        finish(store->writeData(name, record(Json{{"name", name}})));
    put(QStringLiteral("data/calibration.json.damaged"), "[]");
    put(QStringLiteral("session.json.damaged"), "[]");
    put(QStringLiteral("other.txt"), "kept");

    QCoro::Task<> lateSession = store->writeSession(record(Json{{"version", 1}}));
    QCoro::Task<> lateRecord = store->writeData("appearance", record(Json{{"mode", "dark"}}));
    QCoro::Task<> latePreset = store->write(presetNamed("c"));
    finish(store->eraseAll({"tone3000-library", "progress_sync"}));
    finish(lateSession);
    finish(lateRecord);
    finish(latePreset);

    // Unordered, because the store on files makes no promise here about the order of the names;
    // the in-memory store is tested for order further down.
    EXPECT_THAT(finish(store->dataNames()), UnorderedElementsAre("tone3000-library", "progress_sync"));
    EXPECT_EQ(finish(store->readSession()), nullptr);
    EXPECT_THAT(finish(store->readAll()), IsEmpty());
    // The whole presets folder goes, and b.json.damaged with it. Set-aside files of the session
    // and of data records stay, as the next two lines show, so the two kinds are treated
    // differently on purpose of this test.
    EXPECT_FALSE(has(QStringLiteral("presets")));
    EXPECT_TRUE(has(QStringLiteral("session.json.damaged")));
    EXPECT_TRUE(has(QStringLiteral("data/calibration.json.damaged")));
    // Files in the root that the store does not know are left alone.
    EXPECT_EQ(read(QStringLiteral("other.txt")), "kept");
}

// The in-memory store hands back the same pointers it was given, so these comparisons are of
// identity and not of equal content. Writing "a" again replaces the object but keeps its first
// place, hence a2 before b.
TEST(MemoryStore, KeepsTheVeryObjectsInFirstWrittenOrder) {
    ensureQtApp();
    MemoryPresetStore store;
    const PresetPtr a = presetNamed("a");
    const PresetPtr b = presetNamed("b");
    const PresetPtr a2 = presetNamed("a", "Again");
    finish(store.write(a));
    finish(store.write(b));
    finish(store.write(a2));
    EXPECT_THAT(finish(store.readAll()), ElementsAre(a2, b));
    finish(store.remove("b"));
    EXPECT_THAT(finish(store.readAll()), ElementsAre(a2));

    const JsonPtr session = record(Json{{"version", 1}});
    EXPECT_EQ(finish(store.readSession()), nullptr);
    finish(store.writeSession(session));
    EXPECT_EQ(finish(store.readSession()), session);

    const JsonPtr shell = record(Json{{"section", 2}});
    for (const char* name : {"shell", "progress_sync", "midi", "tone3000-library"})
        finish(store.writeData(name, record(Json::object())));
    finish(store.writeData("shell", shell));
    EXPECT_EQ(finish(store.readData("shell")), shell);
    EXPECT_EQ(finish(store.readData("lessons")), nullptr);
    // "shell" was written a second time after the others and is still first, the same rule as for
    // presets.
    EXPECT_THAT(finish(store.dataNames()), ElementsAre("shell", "progress_sync", "midi", "tone3000-library"));
    // Ids are checked although no file is involved, so both kinds of store refuse the same ones.
    EXPECT_THROW(finish(store.write(presetNamed("../x"))), FileSystemError);

    finish(store.eraseAll({"tone3000-library", "progress_sync"}));
    // The names left come in the order they were first written and not in that of the list passed,
    // which has tone3000-library first.
    EXPECT_THAT(finish(store.dataNames()), ElementsAre("progress_sync", "tone3000-library"));
    EXPECT_THAT(finish(store.readAll()), IsEmpty());
    EXPECT_EQ(finish(store.readSession()), nullptr);
    EXPECT_THAT(store.setAside(), IsEmpty());
}

// presetStoreFor picks the kind of store from the folder it gets: with no documents folder it
// falls back to memory, otherwise it puts an "ondrel" folder below the one given. The casts check
// the actual type behind the PresetStore pointer.
TEST(OpenStore, DocumentsFolderGivesFilesAndNoneGivesMemory) {
    ensureQtApp();
    EXPECT_NE(dynamic_cast<MemoryPresetStore*>(presetStoreFor(QString()).get()), nullptr);
    QTemporaryDir documents;
    const std::unique_ptr<PresetStore> store = presetStoreFor(documents.path());
    const auto* files = dynamic_cast<FilePresetStore*>(store.get());
    ASSERT_NE(files, nullptr);
    EXPECT_EQ(files->root(), documents.path() + QStringLiteral("/ondrel"));
    EXPECT_FALSE(QFileInfo::exists(files->root()));  // made on the first write only
}


// A store holding a preset of each kind the store cannot take, and an unreadable session and data
// record, as a hand or another program may leave them.
class BookOnBadFiles : public ControllerTest {
protected:
    // Lays out the files before the store is made and leaves the book to the test, since the order
    // of reading the session, reading a record and making the book is part of what is tested.
    void SetUp() override {
        ControllerTest::SetUp();
        ASSERT_TRUE(folder.isValid());
        gear = std::make_unique<GearList>(readLibrary());
        // Answers each request at once as done under its own id, so that nothing in the rig waits
        // for a real engine.
        transport.script = [](const Json& request) {
            return std::vector<std::string>{doneLine(request["id"].get<std::int64_t>())};
        };
        // Makes a preset that would load, with one block and the given number of snapshots. Each
        // bad file below changes just one thing in it, so the reason told for it can only be that
        // one.
        auto preset = [](std::size_t snapshots) {
            Json named = Json::array();
            for (std::size_t i = 0; i < snapshots; ++i)
                named.push_back({{"name", "S"}, {"snapshot", {{"blocks", {{{"position", 0}, {"asset", "00000000000000aa"}}}}}}});
            return Json{{"id", "p"}, {"name", "P"}, {"setup", {{"blocks", {{{"asset", "00000000000000aa"}}}}}},
                        {"snapshots", named}};
        };
        Json factor = preset(0);
        factor["setup"]["blocks"][0]["oversampling"] = -8;
        Json place = preset(1);
        place["snapshots"][0]["snapshot"]["blocks"][0]["position"] = -5;
        // One more than the limit: 512 + 1 = 513, the number the notice must name.
        put("presets/many.json", QByteArray::fromStdString(preset(maxPresetSnapshots + 1).dump()));
        put("presets/factor.json", QByteArray::fromStdString(factor.dump()));
        put("presets/place.json", QByteArray::fromStdString(place.dump()));
        put("presets/garbage.json", QByteArray("\x89\x01\xff garbage", 12));
        put("presets/good.json", QByteArray::fromStdString(preset(1).dump()));
        put("session.json", "[");
        put("data/shell.json", "{\"page\":");
        // Past the largest preset file, left sparse.
        QFile huge(root() + QStringLiteral("/presets/huge.json"));
        // resize sets the length without writing data, so a file one byte over the limit costs
        // hardly any disk or time. Its size alone must be enough to refuse it.
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
        ASSERT_TRUE(huge.resize(static_cast<qint64>(presetFileLargest) + 1));
        huge.close();
        store = std::make_unique<FilePresetStore>(root());
    }
    QString root() const { return folder.path() + QStringLiteral("/ondrel"); }
    // Opening a file does not make its folders, so they are made first. A failed ASSERT in here
    // leaves only this helper, not the SetUp or test that called it.
    void put(const char* name, const QByteArray& text) {
        const QString path = root() + QLatin1Char('/') + QString::fromLatin1(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    QTemporaryDir folder;
    std::unique_ptr<FilePresetStore> store;
    std::unique_ptr<GearList> gear;
    std::unique_ptr<PresetBook> book;
};

TEST_F(BookOnBadFiles, EveryFileSetAsideIsToldOnceWithWhyAndTheNameItWasKeptAs) {
    // As at start: the session and a record are read before the book is made.
    EXPECT_EQ(finish(store->readSession()), nullptr);
    EXPECT_EQ(finish(store->readData("shell")), nullptr);
    book = std::make_unique<PresetBook>(*rig, false, *gear, *store);
    finish(book->load());
    ASSERT_EQ(book->presets().size(), 1u);
    // The presets are told in one sentence, sorted by file name and not in the order they were
    // put. Blocks and snapshots are counted from 1 for the user, so index 0 in the file is "block
    // 1" and "snapshot 1". The session and the data record each follow on a line of their own.
    EXPECT_EQ(book->takeNotice(),
              "5 presets could not be read. They were set aside. They are kept as presets/factor.json.damaged (its "
              "block 1 has the oversampling -8, out of its range: it may be 1, 2, 4 or 8), presets/garbage.json.damaged "
              "(its content is damaged), presets/huge.json.damaged (it is larger than the 32 MB the app reads of such a "
              "file), presets/many.json.damaged (it holds 513 snapshots, more than the 512 a preset may hold) and "
              "presets/place.json.damaged (its snapshot 1 names the place -5, out of the rig).\n"
              "The last session (session.json) could not be read: its content is damaged. It was kept beside it as "
              "session.json.damaged, and the board starts without it.\n"
              "data/shell.json, where the app keeps the app's pages as they were left, could not be read: its content "
              "is damaged. It was set aside as data/shell.json.damaged.");
    for (const char* kept : {"presets/many.json.damaged", "presets/huge.json.damaged", "session.json.damaged",
                             "data/shell.json.damaged"})
        EXPECT_TRUE(QFile::exists(root() + QLatin1Char('/') + QString::fromLatin1(kept))) << kept;
    // Told once: neither another load nor another book's reading tells them again.
    finish(book->load());
    EXPECT_EQ(book->takeNotice(), std::nullopt);

    // A file found later, by any reading of the store, is told as it is found. A book made later
    // (here a French one) tells, in its language and once, all that the store set aside before it.
    PresetBook french(*rig, true, *gear, *store);
    put("data/midi.json", "7");
    int changes = 0;
    // Counts the signal by which the book says it has something new. The read below goes straight
    // to the store, so the book can only learn of the file from the store itself.
    QObject::connect(book.get(), &PresetBook::changed, [&] { ++changes; });
    EXPECT_EQ(finish(store->readData("midi")), nullptr);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(book->takeNotice(), "data/midi.json, where the app keeps the MIDI controller's mappings, could not be "
                                  "read: its content is damaged. It was set aside as data/midi.json.damaged.");
    // This book was made before midi.json was found and after all the others, so its one notice
    // must join what the store had set aside already with what came later. The first book having
    // told them does not use them up for this one.
    const std::optional<std::string> told = french.takeNotice();
    ASSERT_TRUE(told);
    // Only the first line is compared as a whole, the one on the presets; find gives the place of
    // the first line break.
    EXPECT_EQ(told->substr(0, told->find('\n')),
              "5 presets n’ont pas pu être lus. Ils ont été mis de côté. Ils sont gardés sous "
              "presets/factor.json.damaged (son bloc 1 a le suréchantillonnage -8, hors de sa plage : il peut être 1, "
              "2, 4 ou 8), presets/garbage.json.damaged (son contenu est endommagé), presets/huge.json.damaged (il "
              "dépasse les 32 Mo que l’app lit d’un tel fichier), presets/many.json.damaged (il contient 513 "
              "instantanés, plus que les 512 qu’un preset peut contenir) et presets/place.json.damaged (son instantané "
              "1 nomme la place -5, hors du rig).");
    // The line breaks on both sides of the searched text make sure that it stands as a full line
    // of its own.
    EXPECT_NE(told->find("\ndata/midi.json, où l’app garde les réglages du contrôleur MIDI, n’a pas pu être "
                                "lu : son contenu est endommagé. Il a été mis de côté sous data/midi.json.damaged.\n"),
              std::string::npos)
        << *told;
    finish(french.load());
    EXPECT_EQ(french.takeNotice(), std::nullopt);
}

}  // namespace
}  // namespace ondrel::app::testing

// Writes of the app store that fail on real file systems: a full one and a read-only one, each a
// small tmpfs mounted for the test under its own temporary folder. The store keeps the previous
// version of every file and reports the system's error; the preset book tells the user why in
// their language and keeps what it holds, so that the same save works once the disk is mended.
namespace ondrel::app::testing {
namespace {

// A tmpfs of a few pages on a temporary folder, unmounted when it goes. Mounting needs the right
// to (root, or a user namespace); without it the tests that need one are skipped.
class SmallFileSystem {
public:
    // 64k is 16 pages of 4 KiB, small enough to fill in a moment and to be too small for the
    // larger writes of the tests. If the folder or the mount fails, mounted() stays false and the
    // test is expected to skip.
    explicit SmallFileSystem(const char* size = "size=64k") {
        if (!folder_.isValid()) return;
        mounted_ = ::mount("tmpfs", QFile::encodeName(folder_.path()).constData(), "tmpfs", MS_NOSUID | MS_NODEV, size) == 0;
    }
    // Runs before folder_ is destroyed, so QTemporaryDir then removes a plain empty folder and not
    // a mount point in use. MNT_DETACH takes the mount out of the tree even if a file on it is
    // still open.
    ~SmallFileSystem() {
        if (mounted_) ::umount2(QFile::encodeName(folder_.path()).constData(), MNT_DETACH);
    }
    // A copy would unmount the same folder a second time.
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool mounted() const { return mounted_; }
    // One level below the mount, so that the filler file lies beside the store's folder and not in
    // it.
    QString root() const { return folder_.path() + QStringLiteral("/ondrel"); }
    // Fills what is left with one file, which drop() takes away again.
    void fill() const {
        QFile filler(folder_.path() + QStringLiteral("/filler"));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        const QByteArray chunk(4096, 'x');
        // flush after each 4096 bytes sends them to the system at once. Without it QFile could
        // take chunks into its buffer and the loop would not notice in time that the disk is full.
        while (filler.write(chunk) == chunk.size() && filler.flush()) {
        }
    }
    void drop() const { QFile::remove(folder_.path() + QStringLiteral("/filler")); }
    // From now on nothing can be written.
    bool makeReadOnly() const {
        // Changes the flags of the mount already there, so the files on it stay. The system
        // refuses this while a file on it is open for writing, so pending writes must be finished
        // first.
        return ::mount(nullptr, QFile::encodeName(folder_.path()).constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }
    // The same remount without the read-only flag.
    bool makeWritable() const {
        return ::mount(nullptr, QFile::encodeName(folder_.path()).constData(), nullptr, MS_REMOUNT, nullptr) == 0;
    }

private:
    QTemporaryDir folder_;
    bool mounted_ = false;
};

// A missing file gives a text of its own, so a comparison that fails shows whether the file was
// gone or merely empty.
QByteArray smallDiskContents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<absent>");
}

// Gives the system's error number behind a store failure, and 0 when the call went through, which
// matches none of the codes expected. Exceptions that are not a FileSystemError go on to the test.
template <class Call>
int storeFailureCode(Call call) {
    try {
        call();
    } catch (const FileSystemError& error) {
        return systemErrorOf(error);
    }
    return 0;
}

// Writes one file of each kind while there is room, then tries to replace all three on a full and
// on a read-only disk. Each attempt must report the system's own number and leave the first
// version readable.
TEST(StoreWrites, AFullAndAReadOnlyFileSystemFailEveryWriterAndKeepThePreviousVersions) {
    ensureQtApp();
    SmallFileSystem disk;
    if (!disk.mounted()) GTEST_SKIP() << "no right to mount a small file system here";
    FilePresetStore store(disk.root());
    finish(store.write(presetNamed("p1", "Clean")));
    finish(store.writeSession(record(Json{{"version", 1}})));
    finish(store.writeData("shell", record(Json{{"v", 1}})));
    const QByteArray preset = smallDiskContents(disk.root() + QStringLiteral("/presets/p1.json"));

    struct Case {
        const char* what;
        int code;
    } cases[] = {{"full", ENOSPC}, {"read-only", EROFS}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.code == ENOSPC) {
            disk.fill();
        } else {
            // The filler has to go while the disk can still be written: on a read-only one it
            // could not be removed. With room again, EROFS can only come from the mount and not
            // from the lack of space.
            disk.drop();
            ASSERT_TRUE(disk.makeReadOnly());
        }
        // Large enough not to fit in what a full disk still has.
        const std::string big(16 * 1024, 'n');
        EXPECT_EQ(storeFailureCode([&] { finish(store.write(presetNamed("p1", big))); }), c.code);
        EXPECT_EQ(storeFailureCode([&] { finish(store.writeSession(record(Json{{"notes", big}}))); }), c.code);
        EXPECT_EQ(storeFailureCode([&] { finish(store.writeData("shell", record(Json{{"notes", big}}))); }), c.code);
        EXPECT_EQ(smallDiskContents(disk.root() + QStringLiteral("/presets/p1.json")), preset);
        EXPECT_EQ(smallDiskContents(disk.root() + QStringLiteral("/session.json")), R"({"version":1})");
        EXPECT_EQ(smallDiskContents(disk.root() + QStringLiteral("/data/shell.json")), R"({"v":1})");
        // The new version is written beside the old one, so a half-written .tmp must not be left
        // behind, where it would also keep taking space on a full disk.
        EXPECT_FALSE(QFile::exists(disk.root() + QStringLiteral("/presets/p1.json.tmp")));
    }
    ASSERT_TRUE(disk.makeWritable());
}

// The kept voice takes are written by the voice library: the same failures, the same codes.
TEST(StoreWrites, AKeptTakeOnAFullOrReadOnlyDiskFailsWithTheSystemsReason) {
    // Uses the same disk and the same helper on FileVoiceLibrary, so a take that fails must carry
    // a system number that systemErrorOf can read, as the preset store's errors do.
    ensureQtApp();
    SmallFileSystem disk;
    if (!disk.mounted()) GTEST_SKIP() << "no right to mount a small file system here";
    FileVoiceLibrary library(disk.root() + QStringLiteral("/takes"));
    VoiceItem item;
    item.id = "take1";
    item.name = "Take";
    item.added = QDateTime::fromSecsSinceEpoch(0);
    // 96 KiB is more than the whole 64 KiB disk holds, so the sound could not fit even without the
    // filler.
    const WavBytes wav(96 * 1024, 0);
    disk.fill();
    EXPECT_EQ(storeFailureCode([&] { finish(library.write(item, wav)); }), ENOSPC);
    disk.drop();
    ASSERT_TRUE(disk.makeReadOnly());
    EXPECT_EQ(storeFailureCode([&] { finish(library.write(item, wav)); }), EROFS);
    ASSERT_TRUE(disk.makeWritable());
    // Written without sound this time, as the 96 KiB would fail again. It shows that the library
    // works on after two failures and that an item without its sound is still listed.
    finish(library.write(item, std::nullopt));
    EXPECT_EQ(finish(library.readAll()).size(), 1u);
}

// Several system numbers share one wording: no space and quota reached read the same to the user,
// and so do a read-only disk and a missing right to write.
TEST(StoreWrites, TheReasonIsToldInWordsInBothLanguages) {
    struct Case {
        int code;
        const char* english;
        const char* french;
    } cases[] = {
        {ENOSPC, "No space left on the disk", "Il n’y a plus de place sur le disque"},
        {EDQUOT, "No space left on the disk", "Il n’y a plus de place sur le disque"},
        {EROFS, "The folder cannot be written", "Le dossier ne peut pas être écrit"},
        {EACCES, "The folder cannot be written", "Le dossier ne peut pas être écrit"},
        {EIO, "The disk reported an error", "Le disque a signalé une erreur"},
    };
    for (const Case& c : cases) {
        // The message says "Input/output error" for each code on purpose. ENOSPC must still read
        // "No space left on the disk", which shows that the words come from the number and that
        // the system's text is not passed on.
        const SystemFileError error("cannot write: Input/output error", "/x/presets/p.json.tmp", c.code);
        EXPECT_EQ(StoreNotices(false).writeReason(error), c.english) << c.code;
        EXPECT_EQ(StoreNotices(true).writeReason(error), c.french) << c.code;
    }
    // The reason goes into the middle of a longer notice, so these sentences also check that it is
    // put in without a second full stop.
    const SystemFileError full("cannot write: No space left on device", "/x", ENOSPC);
    EXPECT_EQ(StoreNotices(false).takeNotKept(full),
              "The take could not be kept: No space left on the disk. It stays here, to keep once that is mended.");
    EXPECT_EQ(StoreNotices(true).takeNotKept(full),
              "La prise n’a pas pu être gardée : Il n’y a plus de place sur le disque. Elle reste là, à garder une fois "
              "cela réglé.");
    EXPECT_EQ(StoreNotices(false).notKept("Crunch", full),
              "Crunch could not be kept: No space left on the disk. Try again once that is mended.");
    EXPECT_EQ(StoreNotices(true).notKept("Crunch", full),
              "Crunch n’a pas pu être gardé : Il n’y a plus de place sur le disque. Réessayez une fois cela réglé.");
}

// A file the system would not read is told with the reason in the user's language, never the
// system's English text.
TEST(StoreReads, TheSystemsRefusalIsToldInWordsInBothLanguages) {
    // Numbers with words of their own get them; others fall back to the bare number, as ELOOP does
    // with "error 40", its value on Linux.
    struct Case {
        int code;
        const char* english;
        const char* french;
    } cases[] = {
        {EACCES, "the system would not read it (permission denied)", "le système refuse de le lire (permission refusée)"},
        {EIO, "the system would not read it (the disk reported an error)",
         "le système refuse de le lire (le disque a signalé une erreur)"},
        {ELOOP, "the system would not read it (error 40)", "le système refuse de le lire (erreur 40)"},
    };
    for (const Case& c : cases) {
        // why() takes an exception pointer, so the reason is worked out from the stored exception
        // and not from its message, which here is the same for all three.
        const auto refused = std::make_exception_ptr(SystemFileError("cannot read", "/x/presets/p.json", c.code));
        EXPECT_EQ(StoreNotices(false).why(refused), c.english) << c.code;
        EXPECT_EQ(StoreNotices(true).why(refused), c.french) << c.code;
    }
}

// Puts a book and its store on a small disk that a test can fill or make read-only, with a rig
// that has been greeted and answers each request.
class BookOnSmallDisk : public ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        // Skipping in SetUp also skips the test body, so the pointers below, still null at this
        // point, are never used.
        if (!disk.mounted()) GTEST_SKIP() << "no right to mount a small file system here";
        gear = std::make_unique<GearList>(readLibrary());
        transport.script = [](const Json& request) {
            return std::vector<std::string>{doneLine(request["id"].get<std::int64_t>())};
        };
        store = std::make_unique<FilePresetStore>(disk.root());
        book = std::make_unique<PresetBook>(*rig, false, *gear, *store);
        greet();
        transport.flush();
    }

    // Members are destroyed from the last to the first: the book goes before the gear and the
    // store it refers to, and the disk is unmounted after all of them.
    SmallFileSystem disk;
    std::unique_ptr<FilePresetStore> store;
    std::unique_ptr<GearList> gear;
    std::unique_ptr<PresetBook> book;
};

// The name itself is 16 KiB long, which makes the preset file too large for the full disk and must
// come back whole in the notice.
TEST_F(BookOnSmallDisk, AFailedSaveIsToldAndTheSameSaveWorksOnceThereIsRoom) {
    finish(book->saveCurrent("Clean"));
    ASSERT_EQ(book->presets().size(), 1u);
    (void)book->takeNotice();
    disk.fill();
    // The failure reaches the caller as an exception and the user as a notice; both are expected
    // from the one call.
    EXPECT_THROW(finish(book->saveCurrent(std::string(16 * 1024, 'n'))), FileSystemError);
    EXPECT_EQ(book->takeNotice(), std::string(16 * 1024, 'n') +
                                      " could not be kept: No space left on the disk. Try again once that is mended.");
    // The book must not list a preset that is not on disk, or it would seem saved until the next
    // start.
    ASSERT_EQ(book->presets().size(), 1u);
    EXPECT_EQ(book->presets()[0].name, "Clean");
    disk.drop();
    finish(book->saveCurrent(std::string(16 * 1024, 'n')));
    EXPECT_EQ(book->presets().size(), 2u);
}

// A session is saved again and again without the user asking, so a lasting fault must not be told
// each time. The test walks through fail, fail, success, fail and expects a notice only at the
// first failure and at the one after the success.
TEST_F(BookOnSmallDisk, ASessionThatCannotBeWrittenIsToldOnceUntilAWriteGoesThrough) {
    ASSERT_TRUE(disk.makeReadOnly());
    // Unlike saveCurrent this does not throw: finish() would pass an exception on and end the
    // test, so the notice is the only sign of the failure.
    finish(book->saveSession());
    EXPECT_EQ(book->takeNotice(), "The session could not be kept: The folder cannot be written. The rig stays as it "
                                  "is and is kept at the next change once that is mended.");
    finish(book->saveSession());
    EXPECT_EQ(book->takeNotice(), std::nullopt);
    ASSERT_TRUE(disk.makeWritable());
    // Success is silent but counts, as it clears the state that held back the second notice.
    finish(book->saveSession());
    EXPECT_EQ(book->takeNotice(), std::nullopt);
    EXPECT_TRUE(QFile::exists(disk.root() + QStringLiteral("/session.json")));
    ASSERT_TRUE(disk.makeReadOnly());
    finish(book->saveSession());
    EXPECT_NE(book->takeNotice(), std::nullopt);
    ASSERT_TRUE(disk.makeWritable());
}

// Holds a session that was cut off and no copy beside it, so there is nothing to fall back on,
// with the first set-aside name taken already.
class BookOnDamagedSession : public ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        ASSERT_TRUE(folder.isValid());
        gear = std::make_unique<GearList>(readLibrary());
        transport.script = [](const Json& request) {
            return std::vector<std::string>{doneLine(request["id"].get<std::int64_t>())};
        };
        QDir().mkpath(folder.path() + QStringLiteral("/ondrel"));
        QFile damaged(folder.path() + QStringLiteral("/ondrel/session.json"));
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        // Cut in the middle of the list of blocks, as a write that was broken off would leave it.
        damaged.write(R"({"setup": {"blocks": [)");
        damaged.close();
        // A file of the first name set aside already, by an earlier run.
        QFile earlier(folder.path() + QStringLiteral("/ondrel/session.json.damaged"));
        // Left empty: the name being there is enough to count as taken, whatever the file holds.
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.close();
        store = std::make_unique<FilePresetStore>(folder.path() + QStringLiteral("/ondrel"));
    }

    QTemporaryDir folder;
    std::unique_ptr<FilePresetStore> store;
    std::unique_ptr<GearList> gear;
    std::unique_ptr<PresetBook> book;
};

// The notice has to name the file that was really used, here session.json.damaged-2, since the
// user would otherwise look into the older one.
TEST_F(BookOnDamagedSession, IsToldOnceNamingTheFileItWasKeptAs) {
    book = std::make_unique<PresetBook>(*rig, false, *gear, *store);
    greet();
    transport.flush();
    // False says that no session was restored. The notice is there besides, because a first start
    // without a session gives no reason to tell anything.
    EXPECT_FALSE(finish(book->restoreSession()));
    EXPECT_EQ(book->takeNotice(), "The last session (session.json) could not be read: its content is damaged. It was "
                                  "kept beside it as session.json.damaged-2, and the board starts without it.");
    EXPECT_TRUE(QFile::exists(folder.path() + QStringLiteral("/ondrel/session.json.damaged-2")));
    // Asked again in the same run, it is not told again.
    EXPECT_FALSE(finish(book->restoreSession()));
    EXPECT_EQ(book->takeNotice(), std::nullopt);
    // Checks the French sentence directly, without a second book. A null exception pointer passed
    // to why() stands for content that is damaged, as opposed to a refusal by the system.
    EXPECT_EQ(StoreNotices(true).sessionSetAside("session.json.damaged-2", StoreNotices(true).why(nullptr)),
              "La dernière session (session.json) n’a pas pu être lue : son contenu est endommagé. Elle a été gardée "
              "à côté sous session.json.damaged-2, et le rig démarre sans elle.");
}


}  // namespace
}  // namespace ondrel::app::testing

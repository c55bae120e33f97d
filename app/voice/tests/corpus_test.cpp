// Corpus archives written and read back, corpora found wherever their manifest sits, stem
// archives listed with the lead vocal first, and the archive reader's limits.
#include "app/engine/tests/qt_app.hpp"
#include "app/voice/tests/await_task.hpp"
#include "app/voice/corpus.hpp"
#include "app/voice/corpus_write_io.hpp"
#include "app/voice/import.hpp"
#include "app/voice/zip_tracks_io.hpp"
#include "app/voice/zip_tracks_memory.hpp"

#include <QCoroTask>
#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ondrel::app::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

// An archive of the entries in order (a name ending in "/" is a folder), deflated, at path.
void writeZip(const QString& path, const std::vector<std::pair<std::string, std::string>>& entries) {
    // A failed ASSERT leaves only this function, which is why it returns void; the calling test
    // runs on and meets the missing archive when it opens it.
    int code = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(archive, nullptr);
    for (const auto& [name, content] : entries) {
        if (name.ends_with('/')) {
            // libzip puts the closing slash on a folder's name itself, so it is cut off here.
            ASSERT_GE(zip_dir_add(archive, name.substr(0, name.size() - 1).c_str(), ZIP_FL_ENC_UTF_8), 0);
            continue;
        }
        // One byte more than needed, so that empty content does not ask malloc for zero bytes.
        void* copy = std::malloc(content.size() + 1);
        std::memcpy(copy, content.data(), content.size());
        // The last argument hands the buffer to libzip, which releases it with free; it must
        // therefore come from malloc and not be freed here.
        zip_source_t* source = zip_source_buffer(archive, copy, content.size(), 1);
        ASSERT_GE(zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8), 0);
    }
    // libzip compresses and writes the entries only on closing, so errors in doing so show up here
    // and not when an entry is added.
    ASSERT_EQ(zip_close(archive), 0);
}

// A file that cannot be opened gives the same empty result as an empty file.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

// Everything but the id and name is fixed, so two calls with the same arguments describe the same
// voice and tests can build it again instead of keeping it.
VoiceItem voice(std::string id, std::string name) {
    VoiceItem item;
    item.id = std::move(id);
    item.name = std::move(name);
    item.kind = VoiceKind::raw;
    item.added = QDateTime(QDate(2026, 12, 1), QTime(8, 0), Qt::LocalTime);
    item.seconds = 1;
    item.peaks = {0.5};
    return item;
}

std::string voiceJson(const std::string& id, const std::string& name) { return writeCompact(voice(id, name).toJson()); }

// Each voice is named after its id. Another format string makes a manifest that is valid JSON but
// does not mark a corpus.
std::string manifestOf(const std::vector<std::string>& ids, std::string_view format = "ondrel-voices") {
    Json voices = Json::array();
    for (const std::string& id : ids) voices.push_back(Json{{"id", id}, {"name", id}});
    return writeCompact(Json{{"format", format}, {"version", 1}, {"voices", voices}});
}

// The ids of a corpus's entries, or none when the archive holds no corpus.
std::optional<std::vector<std::string>> corpusIds(const std::shared_ptr<ZipArchive>& archive) {
    const std::optional<std::vector<CorpusEntry>> corpus = awaitTask(corpusOf(archive));
    // Kept apart from an empty list, which means a corpus was found but none of its voices could
    // be used.
    if (!corpus) return std::nullopt;
    std::vector<std::string> ids;
    for (const CorpusEntry& entry : *corpus) ids.push_back(entry.item.id);
    return ids;
}

// Gives each test its own temporary folder, removed with the fixture, and the Qt application that
// awaitTask needs to process events.
class Archives : public ::testing::Test {
  protected:
    void SetUp() override {
        ensureQtApp();
        ASSERT_TRUE(folder.isValid());
    }

    // Each call writes a new file (a1.zip, a2.zip and so on), so an archive opened earlier in the
    // test never has its file overwritten.
    std::shared_ptr<ZipArchive> archiveOf(const std::vector<std::pair<std::string, std::string>>& entries) {
        const QString path = folder.filePath(QStringLiteral("a%1.zip").arg(++archives));
        writeZip(path, entries);
        return awaitTask(openZip(PickedFile{path, std::nullopt}));
    }

    QTemporaryDir folder;
    int archives = 0;
};

TEST_F(Archives, exportsTheVoicesThatHaveAWavWithTheirManifest) {
    MemoryVoiceLibrary library;
    // The second voice is stored without a WAV below, so it must be missing from the returned
    // list, the entries and the manifest alike.
    const std::vector<VoiceItem> items = {voice("one", "First"), voice("two", "Second"), voice("three", "Third")};
    awaitTask(library.write(items[0], bytesOf("RIFF one")));
    awaitTask(library.write(items[1]));  // no WAV
    awaitTask(library.write(items[2], bytesOf("RIFF three")));
    const QString path = folder.filePath(QStringLiteral("export.zip"));
    // An archive already at the path must be replaced and not added to; otherwise old.txt would
    // appear among the names checked below.
    writeZip(path, {{"old.txt", "replaced"}});
    // Taken on both sides of the export, to bound the times stored in the entries.
    const std::time_t before = std::time(nullptr);
    // The writer asks for each WAV by id through this function. The lambda refers to the local
    // library, which is fine because the task is awaited before the library goes.
    const std::vector<VoiceItem> written = awaitTask(writeCorpus(
        path, items, [&library](std::string id) { return library.readWav(std::move(id)); }));
    const std::time_t after = std::time(nullptr);
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[0].id, "one");
    EXPECT_EQ(written[1].id, "three");
    // Counts folders only, hidden ones included, so export.zip itself does not matter.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot).size(), 0);  // no staging left

    const std::shared_ptr<ZipArchive> archive = awaitTask(openZip(PickedFile{path, std::nullopt}));
    std::vector<std::string> names;
    for (const ZipEntry& entry : archive->entries()) names.push_back(entry.name);
    // The order matters to the rest of the test, which reads entries by index: 1 is the first WAV,
    // 2 the second voice's JSON and 4 the manifest.
    EXPECT_EQ(names, (std::vector<std::string>{"ondrel-voices/one/voice.json", "ondrel-voices/one/voice.wav",
                                               "ondrel-voices/three/voice.json", "ondrel-voices/three/voice.wav",
                                               "ondrel-voices/manifest.json"}));
    const Bytes manifestBytes = archive->read(4);
    const Json manifest = Json::parse(manifestBytes.begin(), manifestBytes.end());
    EXPECT_EQ(manifest["format"], "ondrel-voices");
    EXPECT_EQ(manifest["version"], 1);
    EXPECT_EQ(manifest["voices"], Json::parse(R"([{"id":"one","name":"First"},{"id":"three","name":"Third"}])"));
    EXPECT_EQ(archive->read(1), bytesOf("RIFF one"));
    // Compared as text, so key order and spacing must match the compact form too, not just the
    // values.
    const Bytes json = archive->read(2);
    EXPECT_EQ(std::string(json.begin(), json.end()), writeCompact(items[2].toJson()));

    // Regular files of mode 0644, written now.
    zip_t* raw = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, nullptr);
    ASSERT_NE(raw, nullptr);
    for (zip_uint64_t i = 0; i < 5; ++i) {
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        ASSERT_EQ(zip_file_get_external_attributes(raw, i, 0, &system, &attributes), 0);
        EXPECT_EQ(system, ZIP_OPSYS_UNIX);
        // For entries made on Unix the upper 16 bits of the attributes hold the file mode, with
        // type and permissions together.
        EXPECT_EQ(attributes >> 16, S_IFREG | 0644u);
        zip_stat_t stat;
        ASSERT_EQ(zip_stat_index(raw, i, 0, &stat), 0);
        EXPECT_GE(stat.mtime, before - 2);  // DOS times count in two seconds
        EXPECT_LE(stat.mtime, after + 2);
    }
    // Closes the archive without writing anything back.
    zip_discard(raw);

    // What another program reads: JSON deflated (8), WAVs stored (0), a consistent archive.
    if (QStandardPaths::findExecutable(QStringLiteral("ziptool")).isEmpty()) GTEST_SKIP() << "ziptool is not installed";
    // Comes last because the skip above ends the test; the checks before it have run by then even
    // where the tool is absent.
    QProcess ziptool;
    // Entries 0 and 4 are JSON and entry 1 is a WAV, hence the expected methods 8, 0, 8. The -c
    // option asks for the consistency check, whose failure shows in the exit code.
    ziptool.start(QStringLiteral("ziptool"), {QStringLiteral("-c"), path, QStringLiteral("stat"), QStringLiteral("0"),
                                              QStringLiteral("stat"), QStringLiteral("1"), QStringLiteral("stat"),
                                              QStringLiteral("4")});
    ASSERT_TRUE(ziptool.waitForFinished(30000));
    EXPECT_EQ(ziptool.exitCode(), 0);
    const QString stats = QString::fromUtf8(ziptool.readAllStandardOutput());
    const QStringList methods = [&] {
        QStringList found;
        for (const QString& line : stats.split(QLatin1Char('\n'))) {
            // Takes the text between the first two quotes, so a line with '8' in it gives 8.
            if (line.startsWith(QStringLiteral("compression method:"))) found << line.section(QLatin1Char('\''), 1, 1);
        }
        return found;
    }();
    EXPECT_EQ(methods, (QStringList{QStringLiteral("8"), QStringLiteral("0"), QStringLiteral("8")})) << stats.toStdString();
}

TEST_F(Archives, readsACorpusBackWhereverItsManifestSits) {
    MemoryVoiceLibrary library;
    awaitTask(library.write(voice("one", "First"), bytesOf("RIFF one")));
    const QString path = folder.filePath(QStringLiteral("corpus.zip"));
    awaitTask(writeCorpus(path, {voice("one", "First")}, [&library](std::string id) { return library.readWav(std::move(id)); }));
    const std::shared_ptr<ZipArchive> exported = awaitTask(openZip(PickedFile{path, std::nullopt}));
    std::optional<std::vector<CorpusEntry>> corpus = awaitTask(corpusOf(exported));
    // Stops the test here if no corpus was found, since the lines below dereference the result.
    ASSERT_TRUE(corpus);
    ASSERT_EQ(corpus->size(), 1u);
    EXPECT_EQ((*corpus)[0].item.name, "First");
    // An entry carries a function for its WAV, so the audio is read when asked for and not while
    // listing.
    EXPECT_EQ(awaitTask((*corpus)[0].wav()), bytesOf("RIFF one"));

    // From the archive's bytes alone, too.
    const QByteArray bytes = fileBytes(path);
    const std::shared_ptr<ZipArchive> inMemory =
        awaitTask(openZip(PickedFile{QString(), Bytes(bytes.begin(), bytes.end())}));
    EXPECT_EQ(corpusIds(inMemory), (std::vector<std::string>{"one"}));

    // Voices are looked up beside the manifest, whatever its folder is called: here a renamed
    // folder, then one nested deeper, then the top of the archive.
    EXPECT_EQ(corpusIds(archiveOf({{"Renamed/a/voice.json", voiceJson("a", "A")},
                                   {"Renamed/a/voice.wav", "wav"},
                                   {"Renamed/manifest.json", manifestOf({"a"})}})),
              (std::vector<std::string>{"a"}));
    EXPECT_EQ(corpusIds(archiveOf({{"deep/er/ondrel-voices/a/voice.json", voiceJson("a", "A")},
                                   {"deep/er/ondrel-voices/a/voice.wav", "wav"},
                                   {"deep/er/ondrel-voices/manifest.json", manifestOf({"a"})}})),
              (std::vector<std::string>{"a"}));
    EXPECT_EQ(corpusIds(archiveOf({{"a/voice.json", voiceJson("a", "A")}, {"a/voice.wav", "wav"},
                                   {"manifest.json", manifestOf({"a"})}})),
              (std::vector<std::string>{"a"}));
    // The first manifest that reads as one is the one; others are passed over.
    EXPECT_EQ(corpusIds(archiveOf({{"x/manifest.json", "not json"},
                                   {"y/manifest.json", manifestOf({"a"}, "other")},
                                   {"z/manifest.json/", ""},
                                   {"c/a/voice.json", voiceJson("a", "A")},
                                   {"c/a/voice.wav", "wav"},
                                   {"c/manifest.json", manifestOf({"a"})}})),
              (std::vector<std::string>{"a"}));
    // A manifest without a voices list still marks a corpus, so the result is an empty list and
    // not nullopt.
    EXPECT_EQ(corpusIds(archiveOf({{"c/manifest.json", R"({"format":"ondrel-voices"})"}})), std::vector<std::string>{});
}

TEST_F(Archives, passesOverVoicesItCannotUse) {
    // Each voice but good has one flaw: nowav lacks its WAV, badjson does not parse, other holds a
    // different id than its folder and manifest say, and ../x is an id that leads out of the
    // folder. The entry with id 5 is not even a string. Good stands last in the manifest, so the
    // test also shows that a bad voice does not end the reading.
    std::vector<std::pair<std::string, std::string>> entries = {
        {"v/good/voice.json", voiceJson("good", "Good")},   {"v/good/voice.wav", "wav"},
        {"v/nowav/voice.json", voiceJson("nowav", "N")},    {"v/badjson/voice.json", "{"},
        {"v/badjson/voice.wav", "wav"},                    {"v/other/voice.json", voiceJson("../x", "Sly")},
        {"v/other/voice.wav", "wav"},                      {"v/../x/voice.json", voiceJson("../x", "Sly")},
        {"v/../x/voice.wav", "wav"},
    };
    entries.emplace_back("v/manifest.json",
                         R"({"format":"ondrel-voices","voices":[{"id":5},{"id":"nowav"},{"id":"badjson"},{"id":"other"},{"id":"../x"},{"id":"good"}]})");
    EXPECT_EQ(corpusIds(archiveOf(entries)), (std::vector<std::string>{"good"}));

    // Unlike a single unusable voice, a list of the wrong shape refuses the whole corpus: here
    // voices is an object, then an array holding a number.
    for (const char* manifest : {R"({"format":"ondrel-voices","voices":{}})", R"({"format":"ondrel-voices","voices":[3]})"}) {
        const std::shared_ptr<ZipArchive> archive = archiveOf({{"manifest.json", manifest}});
        EXPECT_THROW(awaitTask(corpusOf(archive)), FormatError) << manifest;
    }
}

TEST_F(Archives, listsTheStemsOfAnArchiveThatIsNoCorpus) {
    // Only two entries count as stems. Folders, the text file, the inner archive and the "._"
    // companion file that macOS writes are left out, and the manifest names another format, so
    // this is no corpus.
    const std::shared_ptr<ZipArchive> stems = archiveOf({
        {"Song/", ""},
        {"Song/Stems/", ""},
        {"Song/Stems/Drums.wav", "drums"},
        {"Song/Stems/Lead Vox.wav", "lead"},
        {"Song/Stems/._Lead Vox.wav", "apple"},
        {"Song/notes.txt", "text"},
        {"Song/inner.zip", "zip"},
        {"Song/manifest.json", manifestOf({}, "something-else")},
    });
    EXPECT_EQ(corpusIds(stems), std::nullopt);
    const std::vector<ImportTrack> tracks = tracksOf(stems, "Song.ZIP");
    ASSERT_EQ(tracks.size(), 2u);
    // tracksOf keeps the archive's order, so the drums come first here; the lead moves to the
    // front only through sortForImport below.
    EXPECT_EQ(tracks[0].path, "Song/Stems/Drums.wav");
    EXPECT_EQ(tracks[1].name(), "Lead Vox");
    // The archive's extension is dropped whatever its case; a name without one stays as it is, as
    // checked further down.
    EXPECT_EQ(tracks[1].archive, "Song");
    // The size before compression: "lead" has four bytes.
    EXPECT_EQ(tracks[1].size, 4u);
    EXPECT_EQ(awaitTask(tracks[1].load()), bytesOf("lead"));
    EXPECT_EQ(awaitTask(tracks[1].load()), bytesOf("lead"));  // decoded afresh each time
    const std::vector<ImportTrack> sorted = sortForImport(tracksIn(stems, "Song.zip"));
    EXPECT_EQ(sorted[0].path, "Song/Stems/Lead Vox.wav");
    EXPECT_EQ(tracksIn(stems, "Song")[0].archive, "Song");
    EXPECT_TRUE(tracksOf(archiveOf({{"readme.txt", "no stems"}}), "x.zip").empty());
}

TEST_F(Archives, refusesWhatIsNoArchiveAndEntriesPastTheLimit) {
    // Starts with the letters that open a ZIP file but has no archive structure, so the first two
    // bytes alone must not be enough. The same bytes are tried from disk and from memory, then a
    // path that does not exist.
    const QString notZip = folder.filePath(QStringLiteral("not.zip"));
    QFile file(notZip);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("PK but not really");
    // Closing flushes the text to disk before openZip reads the file.
    file.close();
    EXPECT_THROW(awaitTask(openZip(PickedFile{notZip, std::nullopt})), ZipError);
    EXPECT_THROW(awaitTask(openZip(PickedFile{QString(), bytesOf("PK but not really")})), ZipError);
    EXPECT_THROW(awaitTask(openZip(PickedFile{folder.filePath(QStringLiteral("absent.zip")), std::nullopt})), ZipError);

    // 5000 equal letters deflate to a small fraction of that size, so only a limit on the inflated
    // bytes can refuse them. A limit equal to the size passes, and one byte less throws.
    const std::shared_ptr<ZipArchive> archive = archiveOf({{"big.wav", std::string(5000, 'a')}});
    EXPECT_EQ(archive->read(0, 5000).size(), 5000u);
    EXPECT_THROW(archive->read(0, 4999), ZipError);  // counted while inflating
    EXPECT_EQ(archive->find("big.wav"), 0u);
    // Lookup by name respects case.
    EXPECT_EQ(archive->find("BIG.wav"), std::nullopt);
    EXPECT_EQ(zipEntryLimit, std::uint64_t{1} << 30);
}

TEST(StemImport, leadVoiceScores) {
    // The scores add up from words in the file name: a vocal word gives 2 and lead beside it 2
    // more, so "Lead Vox" has 4; an instrument takes 3, so "guitar vox" has 2 - 3 = -1; backing
    // takes 2.5, so "Backing Vocals" has -0.5 and "Chorus Kick" -5.5. "ld" alone gives 0.5 but
    // counts as lead next to vox. Short marks match whole words only, so "ohh" stays at 0 while
    // "OH L" has -3. Other file types and "._" files get -9.
    const std::vector<std::pair<const char*, double>> cases = {
        {"Lead Vox.wav", 4},    {"vocals.wav", 2},  {"main.wav", 0.5},  {"BV 1.wav", -2.5},
        {"Backing Vocals.wav", -0.5}, {"bass.wav", -3}, {"OH L.wav", -3}, {"toms.wav", -3},
        {"lead.mp3", -9},       {"._lead vox.wav", -9}, {"folder/Vox.WAV", 2}, {"ld.wav", 0.5},
        {"vox_ld_1.wav", 4},    {"LV1.wav", 0.5},   {"guitar vox.wav", -1}, {"ohh.wav", 0},
        {"Chorus Kick.wav", -5.5}, {"Solo Voice.wav", 4}, {".wav", 0},
    };
    for (const auto& [path, score] : cases) EXPECT_EQ(leadVoiceScore(path), score) << path;
}

TEST(StemImport, sortsLeadFirstThenByPathAndNamesTracks) {
    const auto track = [](std::string path) { return ImportTrack{std::move(path), "", 0, {}}; };
    // The lead scores 4 and the other two score 0, so the tie between them is settled by path.
    const std::vector<ImportTrack> given = {track("b.wav"), track("a.wav"), track("lead vox.wav")};
    std::vector<std::string> paths;
    for (const ImportTrack& t : sortForImport(given)) paths.push_back(t.path);
    EXPECT_EQ(paths, (std::vector<std::string>{"lead vox.wav", "a.wav", "b.wav"}));
    EXPECT_EQ(given[0].path, "b.wav");  // the given list is unchanged

    // The name is the last part of the path without its last extension, so "take.2.wav" keeps its
    // inner dot. Where nothing stands before the dot, as in ".wav", the whole is kept.
    EXPECT_EQ(track("Song/Stems/Lead Vox.wav").name(), "Lead Vox");
    EXPECT_EQ(track("take.2.wav").name(), "take.2");
    EXPECT_EQ(track("dir/.wav").name(), ".wav");
    EXPECT_EQ(track("noext").name(), "noext");
    EXPECT_EQ(track("Lead Vox.wav").leadScore(), 4);
}

TEST(Corpus, fileNameAndManifest) {
    // One second before midnight local time: a date taken in UTC would name another day in zones
    // west of Greenwich.
    EXPECT_EQ(corpusFileName(QDateTime(QDate(2026, 12, 14), QTime(23, 59, 59), Qt::LocalTime)), "ondrel-voices-2026-12-14.zip");
    const QDateTime time(QDate(2026, 12, 14), QTime(9, 0, 0, 5), Qt::LocalTime);
    // Compared as text, which fixes the key order and the time's form: local, without a zone, and
    // with milliseconds padded to three digits (5 gives .005).
    EXPECT_EQ(writeCompact(corpusManifest({voice("a", "Alto"), voice("b", "Bass")}, time)),
              R"({"format":"ondrel-voices","version":1,"exported":"2026-12-14T09:00:00.005","voices":[{"id":"a","name":"Alto"},{"id":"b","name":"Bass"}]})");
}

}  // namespace
}  // namespace ondrel::app::testing

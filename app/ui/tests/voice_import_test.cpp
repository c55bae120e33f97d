// The voice import page's model on a fake engine, with real ZIP archives, WAV files and shelves in
// a temporary folder: a session's stems ordered and the lead vocal proposed, loose files, stems
// cut to the engine's longest take, listening from the first loud peak, adding, and restoring a
// corpus.
#include "app/ui/tests/voice_library_fixture.hpp"
#include "app/l10n/strings.hpp"
#include "app/ui/voice_import/voice_import.hpp"
#include "app/voice/corpus.hpp"
#include "app/voice/import_check.hpp"

#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <deque>
#include <map>

namespace ondrel::app {
namespace {

using testing::toneWav;
using testing::writeFile;
using testing::writeZip;

// Answers the page's dialogs from queues; records the addresses opened.
class ScriptedImport final : public ImportPlatform {
  public:
    // An empty queue answers like a cancelled dialog, as does a queued nullopt, so a test that
    // queues nothing never waits.
    QCoro::Task<std::optional<PickedFile>> openZip() override {
        std::optional<PickedFile> picked;
        if (!zips.empty()) {
            picked = zips.front();
            zips.pop_front();
        }
        co_return picked;
    }
    // Cancelling gives an empty list here, not an empty optional.
    QCoro::Task<QStringList> openFiles() override {
        QStringList picked;
        if (!files.empty()) {
            picked = files.front();
            files.pop_front();
        }
        co_return picked;
    }
    void openAddress(const QUrl& address) override { opened.push_back(address); }

    std::deque<std::optional<PickedFile>> zips;
    std::deque<QStringList> files;
    std::vector<QUrl> opened;
};

std::vector<std::uint8_t> textBytes(std::string_view text) { return {text.begin(), text.end()}; }

// The page works on a fake engine, but the archives, WAV files and shelf are real and read in the
// background. Tests therefore press a button and then pump events until the page reports the state
// they need.
class ImportPage : public testing::VoiceLibraryTest {
  protected:
    // With 0 the engine is left without capabilities, for tests of what the page assumes before
    // they arrive. The shelf is filled from held, so a test that wants voices on it sets held
    // first.
    void makePage(int voiceTakes = 300) {
        if (voiceTakes > 0) welcome(voiceTakes);
        answerVoices();
        shelf = shelfOf(QStringLiteral("voices"), held);
        platform = std::make_shared<ScriptedImport>();
        page = std::make_unique<VoiceImportPageModel>();
        page->setRig(rig.get());
        page->setShelf(shelf.get());
        page->setPlatform(platform);
        page->setStyle(static_cast<int>(ReferenceStyle::soul));
    }
    // The page goes before the shelf because it was given a plain pointer to it.
    void TearDown() override {
        page.reset();
        shelf.reset();
    }
    // Six entries of which three are stems: the folder itself, the "._" companion of the lead
    // vocal and the text file must not be listed, although the companion also ends in .wav.
    QString session() {
        const QString path = folder.filePath(QStringLiteral("My Song.zip"));
        writeZip(path, {{"My Song/", {}},
                        {"My Song/01 Kick.wav", toneWav(0, 0.3)},
                        {"My Song/05 Lead Vox.wav", toneWav(0.5, 1.0)},
                        {"My Song/06 BV 1.wav", toneWav(0, 0.4)},
                        {"My Song/._05 Lead Vox.wav", textBytes("resource fork")},
                        {"My Song/notes.txt", textBytes("recorded at home")}});
        return path;
    }
    // Both conditions are needed: on a page that already shows an archive, opened() alone may be
    // true before the new one is read. The assertion ends only this helper, not the test that
    // called it.
    void openZip(const QString& path) {
        platform->zips.push_back(PickedFile{path, std::nullopt});
        page->openZipPressed();
        ASSERT_TRUE(pumpUntil([&] { return page->opened() && !page->opening(); }));
    }
    // A copy of the row as it is now; after a change in the page it must be asked for again.
    QVariantMap row(int index) const { return page->rows().at(index).toMap(); }
    // Presses Add and runs it to its end: the count the page closed with.
    std::optional<int> add() {
        // Connected before the press, so the signal is caught even if it comes within addPressed.
        QSignalSpy finished(page.get(), &VoiceImportPageModel::finished);
        page->addPressed();
        // If the page never finishes the result is empty, and the caller's comparison with a count
        // fails.
        if (!pumpUntil([&] { return !finished.isEmpty(); })) return std::nullopt;
        return finished.front().front().toInt();
    }

    std::vector<VoiceItem> held;
    std::shared_ptr<VoiceShelf> shelf;
    std::shared_ptr<ScriptedImport> platform;
    std::unique_ptr<VoiceImportPageModel> page;
};

TEST_F(ImportPage, aSessionListsItsStemsLeadFirstAndAddsItFromTheArchive) {
    makePage();
    openZip(session());
    EXPECT_EQ(page->title(), "My Song.zip");
    EXPECT_FALSE(page->isCorpus());
    EXPECT_EQ(page->kind(), 0);  // raw
    ASSERT_EQ(page->rows().size(), 3);
    EXPECT_EQ(row(0)["name"], "05 Lead Vox.wav");
    EXPECT_EQ(row(0)["key"], "import-track-My Song/05 Lead Vox.wav");
    // Rows are sorted by falling score, 4, -2.5, -3, and so come in another order than in the
    // archive.
    EXPECT_DOUBLE_EQ(row(0)["score"].toDouble(), 4);
    EXPECT_EQ(row(0)["badge"], "lead voice?");
    EXPECT_TRUE(row(0)["strong"].toBool());
    EXPECT_EQ(row(1)["name"], "06 BV 1.wav");
    EXPECT_DOUBLE_EQ(row(1)["score"].toDouble(), -2.5);
    EXPECT_EQ(row(1)["badge"], "");
    EXPECT_FALSE(row(1)["voiced"].toBool());  // drawn faint
    EXPECT_EQ(row(2)["name"], "01 Kick.wav");
    EXPECT_DOUBLE_EQ(row(2)["score"].toDouble(), -3);
    // Only the best voice is ticked in advance; the backing vocal is left to the user.
    EXPECT_TRUE(page->chosen(0));
    EXPECT_FALSE(page->chosen(1) || page->chosen(2));
    EXPECT_EQ(page->addText(), "Add 1 to the library");
    // Each stem is read and checked as it is listed: its length, then.
    ASSERT_TRUE(pumpUntil([&] { return page->checked(); }));
    // Half a second of silence and one of tone make 1.5 s, rounded to 2.
    EXPECT_EQ(row(0)["details"].toString(), "0:02");

    EXPECT_EQ(add(), 1);
    ASSERT_EQ(shelf->voices().size(), 1u);
    const VoiceItem& item = shelf->voices().front();
    EXPECT_EQ(item.name, "05 Lead Vox");
    EXPECT_EQ(item.source, "My Song");
    EXPECT_EQ(item.kind, VoiceKind::raw);
    EXPECT_EQ(item.style, ReferenceStyle::soul);
    // Adding also loads the take into the engine, as the last message shows.
    EXPECT_EQ(transport.sentTypes().back(), "load_voice");
}

TEST_F(ImportPage, looseFilesAreMixedVoicesNamedByTheirFileAlone) {
    // Both kinds of separator are cut, whatever system the test runs on.
    EXPECT_EQ(pickedFileName(QStringLiteral("C:\\Users\\me\\Song (Vocals).wav")), "Song (Vocals).wav");
    EXPECT_EQ(pickedFileName(QStringLiteral("/home/me/Song (Vocals).wav")), "Song (Vocals).wav");
    makePage();
    const QString vocals = folder.filePath(QStringLiteral("Song (Vocals).wav"));
    const QString band = folder.filePath(QStringLiteral("Song (Instrumental).wav"));
    const QString notes = folder.filePath(QStringLiteral("notes.txt"));
    writeFile(vocals, toneWav(0, 0.5));
    writeFile(band, toneWav(0, 0.5));
    writeFile(notes, textBytes("recorded at home"));
    platform->files.push_back({band, vocals, notes});
    page->openWavsPressed();
    ASSERT_TRUE(pumpUntil([&] { return page->opened(); }));
    // The title is the first file as picked, while the rows are sorted by score: the vocals were
    // picked second and come first.
    EXPECT_EQ(page->title(), "Song (Instrumental).wav");
    EXPECT_EQ(page->kind(), 1);  // mixed
    ASSERT_EQ(page->rows().size(), 3);
    EXPECT_EQ(row(0)["name"], "Song (Vocals).wav");
    EXPECT_DOUBLE_EQ(row(0)["score"].toDouble(), 2);
    EXPECT_EQ(row(0)["badge"], "voice");
    EXPECT_TRUE(page->chosen(0));
    EXPECT_FALSE(page->chosen(1));
    // A file that is no WAV file comes last and says why it cannot be taken, before any reading.
    EXPECT_EQ(row(2)["name"], "notes.txt");
    EXPECT_TRUE(row(2)["unreadable"].toBool());
    EXPECT_TRUE(row(2)["details"].toString().contains(S(false).importUnreadable()));
    // Ticking a file that cannot be read has no effect, so it cannot reach Add.
    page->toggle(2);
    EXPECT_FALSE(page->chosen(2));
    page->toggle(1);
    EXPECT_EQ(add(), 2);
    ASSERT_EQ(shelf->voices().size(), 2u);
    for (const VoiceItem& item : shelf->voices()) {
        EXPECT_EQ(item.kind, VoiceKind::mixed);
        EXPECT_EQ(item.source, item.name + ".wav");  // no folder of this computer goes with it
    }
}

// A WAV file's header as written, declaring `declared` bytes of 16-bit mono sound at 8000 Hz, and
// the bytes of sound that follow it.
std::vector<std::uint8_t> wavHeaded(std::uint32_t declared, std::size_t present) {
    // A WAV file of no sound serves as the header. Its 44 bytes end with the length of the data
    // chunk, at offset 40, lowest byte first: 16000 is 0x3E80 and is written 80 3E 00 00. At two
    // bytes a sample and 8000 samples a second that declares one second.
    std::vector<std::uint8_t> bytes = toneWav(0, 0);
    bytes.resize(44);
    for (int i = 0; i < 4; ++i) bytes[40 + i] = static_cast<std::uint8_t>((declared >> (8 * i)) & 0xFF);
    // Bytes that vary, so the sound is not taken for silence.
    for (std::size_t i = 0; i < present; ++i) bytes.push_back(static_cast<std::uint8_t>(i * 37));
    return bytes;
}

TEST(ImportCheck, aFileIsAVoiceOrSaysWhyNot) {
    const std::vector<std::uint8_t> silent = MonoSound(std::vector<float>(8000 * 20, 0.0f), 8000).toWav();
    // 0.0005 of full scale is about -66 dBFS, under the limit of -60, which is 0.001.
    const std::vector<std::uint8_t> hush = MonoSound(std::vector<float>(8000, 0.0005f), 8000).toWav();
    const std::vector<std::uint8_t> header = toneWav(0, 0);
    // The first 36 bytes are the RIFF header, 12, and the format chunk, 24; the cut falls just
    // before the data chunk.
    const std::vector<std::uint8_t> formatOnly(header.begin(), header.begin() + 36);
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::optional<ImportRefusal> refusal;
        double seconds;
    } cases[] = {
        {"a voice", toneWav(0.5, 1.0), std::nullopt, 1.5},
        {"text named .wav", textBytes("recorded at home"), ImportRefusal::notWav, 0},
        {"an empty file", {}, ImportRefusal::notWav, 0},
        {"no data chunk", formatOnly, ImportRefusal::noAudio, 0},
        {"an empty data chunk", wavHeaded(0, 0), ImportRefusal::noAudio, 0},
        {"cut before its sound", wavHeaded(16000, 0), ImportRefusal::cutFile, 0},
        {"cut within its sound", wavHeaded(16000, 8000), std::nullopt, 0.5},
        {"20 minutes of nothing", silent, ImportRefusal::silent, 20},
        {"below -60 dBFS", hush, ImportRefusal::silent, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ImportCheck check = checkImport(c.bytes);
        // A file cut within its sound is still a voice as far as it goes: 8000 of the 16000 bytes
        // declared are 4000 samples, 0.5 s. Silent files are refused but keep their length, since
        // they had to be decoded to be judged.
        EXPECT_EQ(check.refusal, c.refusal);
        EXPECT_DOUBLE_EQ(check.seconds, c.seconds);
    }
}

// Past importLargestBytes a file is refused before it is decoded; up to it, it is read. The bytes
// are untouched pages of a mapping, so the bound is met without the memory.
TEST(ImportCheck, aFileLargerThanTheAppReadsIsRefusedAsTooLarge) {
    // One byte over the limit, so that the same mapping serves both sides of it.
    const std::size_t size = static_cast<std::size_t>(importLargestBytes) + 1;
    // Anonymous pages read as zeros, and without write access or a reservation they cost no memory
    // until touched.
    void* pages = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(pages, MAP_FAILED);
    const auto* bytes = static_cast<const std::uint8_t*>(pages);
    // At exactly the limit the bytes are looked at: zeros carry no RIFF header, hence notWav. One
    // byte more gives the other refusal, before the contents matter.
    EXPECT_EQ(checkImport({bytes, size - 1}).refusal, ImportRefusal::notWav);
    EXPECT_EQ(checkImport({bytes, size}).refusal, ImportRefusal::tooLarge);
    ::munmap(pages, size);
    EXPECT_EQ(S(false).importRefused(ImportRefusal::tooLarge), QStringLiteral("larger than 500 MB: too large to read"));
    EXPECT_EQ(S(true).importRefused(ImportRefusal::tooLarge), QStringLiteral("plus de 500 Mo : trop gros pour être lu"));
}

// A picked file past the bound is refused by its size, never read (it is sparse: no disk is used).
TEST_F(ImportPage, aPickedFileLargerThanTheAppReadsIsRefusedUnread) {
    makePage(3);
    const QString huge = folder.filePath(QStringLiteral("huge vocal.wav"));
    const QString small = folder.filePath(QStringLiteral("vocal.wav"));
    writeFile(small, toneWav(0, 0.5));
    {
        QFile file(huge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Resizing sets the length without writing anything, and the scope closes the file before
        // the page opens it.
        ASSERT_TRUE(file.resize(static_cast<qint64>(importLargestBytes) + 1));
    }
    platform->files.push_back({huge, small});
    page->openWavsPressed();
    ASSERT_TRUE(pumpUntil([&] { return page->opened() && page->checked(); }));
    ASSERT_EQ(page->rows().size(), 2);
    for (int i = 0; i < 2; ++i) {
        // Rows are told apart by name, as their order is the page's and not that of the picked
        // files.
        const bool isHuge = row(i)["name"].toString() == QStringLiteral("huge vocal.wav");
        EXPECT_EQ(row(i)["unreadable"].toBool(), isHuge);
        // The small file beside it must not carry the reason: one refused file does not spoil the
        // others.
        EXPECT_EQ(row(i)["details"].toString().contains(S(false).importRefused(ImportRefusal::tooLarge)), isHuge)
            << row(i)["details"].toString().toStdString();
    }
}

TEST_F(ImportPage, eachFileIsCheckedBeforeAddAndOnlyAVoiceCanBeTicked) {
    makePage(3);  // the engine keeps takes of 3 s at most
    struct File {
        const char* name;
        std::vector<std::uint8_t> bytes;
        QString reason;  // in the row's details; empty for a voice
    };
    // One file for each outcome. The long vocal has a text in its details too, but that is a
    // notice of the cut and not a refusal, so it counts as a voice below.
    const std::vector<File> files{
        {"vocal.wav", toneWav(0, 0.5), {}},
        {"long vocal.wav", toneWav(0, 4.0), S(false).importCut("0:03")},
        {"silent vocal.wav", MonoSound(std::vector<float>(8000 * 20, 0.0f), 8000).toWav(), S(false).importRefused(ImportRefusal::silent)},
        {"cut vocal.wav", wavHeaded(16000, 0), S(false).importRefused(ImportRefusal::cutFile)},
        {"empty vocal.wav", wavHeaded(0, 0), S(false).importRefused(ImportRefusal::noAudio)},
        {"text vocal.wav", textBytes("recorded at home"), S(false).importRefused(ImportRefusal::notWav)},
    };
    QStringList paths;
    for (const File& file : files) {
        paths << folder.filePath(QString::fromUtf8(file.name));
        writeFile(paths.back(), file.bytes);
    }
    platform->files.push_back(paths);
    page->openWavsPressed();
    // checked() is awaited because the reasons appear only after each file has been read.
    ASSERT_TRUE(pumpUntil([&] { return page->opened() && page->checked(); }));
    ASSERT_EQ(page->rows().size(), static_cast<int>(files.size()));
    // The page sorts its rows, so each file's row is looked up by its name.
    std::map<QString, int> rowOf;
    for (int i = 0; i < page->rows().size(); ++i) rowOf[row(i)["name"].toString()] = i;
    for (const File& file : files) {
        SCOPED_TRACE(file.name);
        const int at = rowOf.at(QString::fromUtf8(file.name));
        const QString details = row(at)["details"].toString();
        const bool voice = file.reason.isEmpty() || file.reason == S(false).importCut("0:03");
        if (!file.reason.isEmpty()) {
            EXPECT_TRUE(details.contains(file.reason)) << details.toStdString();
        }
        EXPECT_EQ(row(at)["unreadable"].toBool(), !voice);
        const bool before = page->chosen(at);
        page->toggle(at);
        // A toggle turns a voice's tick over from whatever the page proposed, and leaves a refused
        // file unticked.
        EXPECT_EQ(page->chosen(at), voice ? !before : false);
        // Puts the tick back where the toggle removed it, so that both voices are chosen for the
        // Add below whatever was proposed.
        if (voice && !page->chosen(at)) page->toggle(at);
    }
    EXPECT_EQ(S(true).importRefused(ImportRefusal::silent), QString::fromUtf8("rien que du silence"));
    EXPECT_EQ(page->addCount(), 2);
    EXPECT_EQ(add(), 2);
    ASSERT_EQ(shelf->voices().size(), 2u);

    // Files that are all refused add nothing and leave the voices kept as they were.
    std::vector<VoiceItem> before = shelf->voices();
    // A page serves one import: the next one comes on a page of its own, over the same shelf.
    page = std::make_unique<VoiceImportPageModel>();
    page->setRig(rig.get());
    page->setShelf(shelf.get());
    page->setPlatform(platform);
    // The last four files are the refused ones: silent, cut, empty and text.
    platform->files.push_back({paths[2], paths[3], paths[4], paths[5]});
    page->openWavsPressed();
    ASSERT_TRUE(pumpUntil([&] { return page->opened() && page->checked() && page->rows().size() == 4; }));
    EXPECT_EQ(page->addCount(), 0);
    EXPECT_FALSE(page->canAdd());
    // Pressed although it is disabled: the page itself must do nothing, not only its button.
    page->addPressed();
    EXPECT_EQ(shelf->voices().size(), before.size());
    // The same voices in the same order, compared by id.
    for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(shelf->voices()[i].id, before[i].id);
}

TEST_F(ImportPage, withoutAVoicedStemNothingIsProposedAndAddIsDisabled) {
    makePage();
    const QString path = folder.filePath(QStringLiteral("band.zip"));
    // The word "lead" alone makes no voice: a lead guitar must not be proposed.
    writeZip(path, {{"bass.wav", toneWav(0, 0.2)}, {"lead guitar.wav", toneWav(0, 0.2)}});
    openZip(path);
    ASSERT_EQ(page->rows().size(), 2);
    EXPECT_EQ(page->addCount(), 0);
    EXPECT_EQ(page->addText(), "Add 0 to the library");
    EXPECT_FALSE(page->canAdd());
    // The button is shown but disabled, as the archive has stems the user may still tick.
    EXPECT_TRUE(page->hasAdd());

    // A weak voice (score above 0, under 3) is proposed when there is nothing better.
    const QString other = folder.filePath(QStringLiteral("other.zip"));
    writeZip(other, {{"guitar.wav", toneWav(0, 0.2)}, {"vocal.wav", toneWav(0, 0.2)}});
    // Opened on the same page, so its rows replace those of the band.
    openZip(other);
    EXPECT_EQ(row(0)["name"], "vocal.wav");
    EXPECT_TRUE(page->chosen(0));

    // Not a ZIP: its name and nothing listed.
    const QString broken = folder.filePath(QStringLiteral("broken.zip"));
    writeFile(broken, textBytes("not an archive"));
    openZip(broken);
    EXPECT_EQ(page->title(), "broken.zip");
    EXPECT_TRUE(page->rows().isEmpty());
    // With no rows there is nothing to tick, so the button is not shown at all.
    EXPECT_FALSE(page->hasAdd());
}

TEST_F(ImportPage, stemsAreCutToTheLongestTakeTheEngineKeeps) {
    // Before the capabilities: 300 s.
    makePage(0);
    EXPECT_DOUBLE_EQ(page->longest(), 300);
    // Sent after the page was made, so the page must follow the engine's limit and not keep the
    // one it started with.
    welcome(120);
    EXPECT_DOUBLE_EQ(page->longest(), 120);
    const QString path = folder.filePath(QStringLiteral("long.zip"));
    // 300 s of tone at only 1000 samples a second keep the file small.
    writeZip(path, {{"lead vocal.wav", toneWav(0, 300, 1000)}});
    openZip(path);
    page->listenPressed(0);
    ASSERT_TRUE(pumpUntil([&] { return page->playingRow() == 0; }));
    EXPECT_EQ(row(0)["details"], "2:00  \u00B7  cut to 2:00");
    ASSERT_EQ(loadedWavs.size(), 1u);
    const std::optional<MonoSound> sent = readWav(loadedWavs.front());
    ASSERT_TRUE(sent);
    // 120 s at 1000 samples a second: the sound is cut before it is sent, not by the engine.
    EXPECT_EQ(sent->size(), 120'000u);
    EXPECT_TRUE(row(0)["loaded"].toBool());
    // Listening again neither reads nor loads it twice.
    page->listenPressed(0);  // stops
    page->listenPressed(0);
    ASSERT_TRUE(pumpUntil([&] { return page->playingRow() == 0; }));
    // The take loaded the first time is played again.
    EXPECT_EQ(loadedWavs.size(), 1u);
}

TEST_F(ImportPage, listeningStartsAtTheFirstLoudPeakForAtMostTwentySeconds) {
    makePage();
    const QString path = folder.filePath(QStringLiteral("quiet start.zip"));
    // toneWav takes the seconds of silence, then those of tone, so the first loud peaks are at 2.5
    // s and 1.0 s.
    writeZip(path, {{"lead vox.wav", toneWav(2.5, 30)}, {"short vocal.wav", toneWav(1.0, 3)}});
    openZip(path);
    page->listenPressed(0);
    ASSERT_TRUE(pumpUntil([&] { return page->playingRow() == 0; }));
    Json play = transport.last();
    ASSERT_EQ(play["type"], "play_voice");
    EXPECT_NEAR(play["from"].get<double>(), 2.5, 0.011);
    // 2.5 + 20: the take goes on to 32.5 s, but listening ends after twenty.
    EXPECT_NEAR(play["to"].get<double>(), 22.5, 0.011);
    EXPECT_TRUE(row(0)["playing"].toBool());
    // Another row stops this one first; a short take plays to its end.
    page->listenPressed(1);
    ASSERT_TRUE(pumpUntil([&] { return page->playingRow() == 1; }));
    play = transport.last();
    EXPECT_NEAR(play["from"].get<double>(), 1.0, 0.011);
    // 1.0 + 20 would pass the end of the take, so its end at 1.0 + 3 counts.
    EXPECT_NEAR(play["to"].get<double>(), 4.0, 0.011);
    EXPECT_NE(std::find(transport.sentTypes().begin(), transport.sentTypes().end(), "stop_voice"), transport.sentTypes().end());
    // Going away stops what plays.
    const std::size_t before = transport.sent.size();
    // The page's destructor sends the stop, as nobody would be left to press it.
    page.reset();
    ASSERT_GT(transport.sent.size(), before);
    EXPECT_EQ(transport.last()["type"], "stop_voice");
}

TEST_F(ImportPage, anUnreadableStemIsSkippedByAdd) {
    makePage();
    const QString path = folder.filePath(QStringLiteral("two.zip"));
    writeZip(path, {{"lead vox.wav", toneWav(0, 0.5)}, {"vocal double.wav", textBytes("RIFF nonsense")}});
    openZip(path);
    ASSERT_EQ(page->rows().size(), 2);
    // The file's check runs while the page shows its rows: a row the check has already refused
    // takes no tick, one not yet checked does, and Add skips it either way.
    const bool refusedAlready = row(1)["unreadable"].toBool();
    page->toggle(1);
    EXPECT_EQ(page->addCount(), refusedAlready ? 1 : 2);
    // The count is of the voices kept, not of the rows ticked.
    EXPECT_EQ(add(), 1);
    EXPECT_EQ(shelf->voices().size(), 1u);
    EXPECT_TRUE(row(1)["unreadable"].toBool());
    // The row gives the check's reason, whichever the file's bytes lead to.
    const QString details = row(1)["details"].toString();
    const bool told = std::ranges::any_of(
        std::array{ImportRefusal::notWav, ImportRefusal::noAudio, ImportRefusal::cutFile, ImportRefusal::unreadable},
        [&](ImportRefusal refusal) { return details.contains(S(false).importRefused(refusal)); });
    EXPECT_TRUE(told) << details.toStdString();
}

TEST_F(ImportPage, aRefusedStemStaysWithoutATakeAndCanBeTriedAgain) {
    makePage();
    int refusals = 1;
    // Refuses the first load and accepts the next: the counter is 1 when first compared and 0 the
    // second time.
    answerVoices([&](const Json&) { return refusals-- > 0; });
    const QString path = folder.filePath(QStringLiteral("one.zip"));
    writeZip(path, {{"lead vox.wav", toneWav(0, 0.5)}});
    openZip(path);
    page->listenPressed(0);
    // The last message is checked as well, since loading is also false before the load has begun.
    ASSERT_TRUE(pumpUntil([&] { return !row(0)["loading"].toBool() && transport.last()["type"] == "load_voice"; }));
    // The engine's refusal says nothing against the file, so the row is not marked unreadable and
    // Add can load it again.
    EXPECT_FALSE(row(0)["unreadable"].toBool());
    EXPECT_FALSE(row(0)["loaded"].toBool());
    EXPECT_EQ(add(), 1);
}

TEST_F(ImportPage, aCorpusOffersTheVoicesNotYetOnTheShelf) {
    // A corpus written by the app's own export, from a shelf of three voices.
    {
        welcome(300);
        // Only a1 carries a report, which the end of the test looks for after the trip through the
        // archive.
        auto source = shelfOf(QStringLiteral("elsewhere"),
                              {testing::referenceItem("a1", ReferenceStyle::jazz, testing::voiceReport(5.0)),
                               testing::referenceItem("b2", ReferenceStyle::pop),
                               testing::referenceItem("c3", ReferenceStyle::rock)});
        ASSERT_TRUE(source->isOpen());
        ASSERT_EQ(source->voices().size(), 3u);
        const std::vector<VoiceItem> written =
            testing::awaitTask(source->exportCorpus(folder.filePath(QStringLiteral("corpus.zip")), source->voices()));
        ASSERT_EQ(written.size(), 3u);
        source->dispose();
        start();
    }
    // Set before makePage, which builds the shelf from it: b2 is then the voice already there.
    held = {testing::referenceItem("b2", ReferenceStyle::pop)};
    makePage();
    openZip(folder.filePath(QStringLiteral("corpus.zip")));
    ASSERT_TRUE(page->isCorpus());
    EXPECT_EQ(page->corpusLine(), "corpus.zip  \u00B7  Ondrel Studio corpus, 3 voice(s)");
    const QVariantList rows = page->corpusRows();
    ASSERT_EQ(rows.size(), 3);
    int chosen = 0;
    for (const QVariant& value : rows) {
        const QVariantMap entry = value.toMap();
        const bool have = entry["id"] == "b2";
        EXPECT_EQ(entry["held"].toBool(), have);
        EXPECT_EQ(entry["chosen"].toBool(), !have);
        EXPECT_EQ(entry["subtitle"].toString().endsWith("already in the library"), have) << entry["subtitle"].toString().toStdString();
        chosen += entry["chosen"].toBool();
        if (have) {
            // It cannot be ticked.
            page->toggleCorpus(rows.indexOf(value));
            // The rows are asked for again, as the list above is a copy from before the toggle.
            EXPECT_FALSE(page->corpusRows().at(rows.indexOf(value)).toMap()["chosen"].toBool());
        }
    }
    EXPECT_EQ(chosen, 2);
    EXPECT_EQ(page->addText(), "Add 2 to the library");
    const std::size_t sent = transport.sent.size();
    EXPECT_EQ(add(), 2);
    // The one voice held and the two restored.
    EXPECT_EQ(shelf->voices().size(), 3u);
    EXPECT_EQ(transport.sent.size(), sent);  // restored voices are not loaded into the engine
    ASSERT_TRUE(shelf->item("a1"));
    EXPECT_TRUE(shelf->item("a1")->report);
}

TEST_F(ImportPage, theCatalogueOpensOutside) {
    makePage();
    page->openCatalogue();
    ASSERT_EQ(platform->opened.size(), 1u);
    EXPECT_EQ(platform->opened.front(), QUrl(catalogueAddress()));
    EXPECT_TRUE(catalogueAddress().startsWith("https://"));
    // A cancelled dialog changes nothing.
    platform->zips.push_back(std::nullopt);
    page->openZipPressed();
    pumpUntil([] { return true; });
    EXPECT_FALSE(page->opened());
}

// The whole length is rounded to seconds before it is split into minutes: 59.6 becomes 60 and so
// 1:00, where rounding only the seconds would give 0:60.
TEST(ImportLength, minutesAndTwoDigitSeconds) {
    EXPECT_EQ(importLength(65.4), "1:05");
    EXPECT_EQ(importLength(300), "5:00");
    EXPECT_EQ(importLength(12.4), "0:12");
    EXPECT_EQ(importLength(59.6), "1:00");
}

}  // namespace
}  // namespace ondrel::app

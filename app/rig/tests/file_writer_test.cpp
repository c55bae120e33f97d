// The writer of the files a user asks for and the reasons told when the system refuses: a full
// disk is /dev/full, a folder that cannot be written (even by root) one under /sys.
#include "app/l10n/strings.hpp"
#include "app/rig/file_writer.hpp"
#include "app/rig/store_failures.hpp"
#include "app/rig/tests/store_fixture.hpp"
#include "app/voice/corpus_write_io.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace ondrel::app::testing {
namespace {

// The error number of a write, 0 when it went through.
template <class Call>
int writeFailureCode(Call call) {
    try {
        call();
    } catch (const SystemFileError& error) {
        return error.code;
    }
    return 0;
}

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<absent>");
}

TEST(UserFiles, AWriteReplacesTheFileWholeOrLeavesItAsItWas) {
    QTemporaryDir folder;
    const QString path = folder.filePath("take.wav");
    writeUserFile(path, std::string_view("first"));
    EXPECT_EQ(contents(path), "first");
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    writeUserFile(path, std::vector<std::uint8_t>{'R', 0, 255});
    EXPECT_EQ(contents(path), QByteArray("R\0\xff", 3));
    struct stat kept {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &kept), 0);
    EXPECT_EQ(kept.st_mode & 0777, 0640u);
    // A link keeps linking to the file it names, which holds the new bytes.
    const QString link = folder.filePath("link.wav");
    ASSERT_TRUE(QFile::link(path, link));
    writeUserFile(link, std::string_view("through"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(contents(path), "through");

    const struct Case {
        QString path;
        int code;
    } cases[] = {
        {"/dev/full", ENOSPC},
        {"/sys/take.wav", EACCES},
        {folder.filePath("gone/take.wav"), ENOENT},
        {folder.path(), EISDIR},
        {path + "/inside.wav", ENOTDIR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(writeFailureCode([&] { writeUserFile(c.path, std::string(64 * 1024, 'x')); }), c.code);
    }
    EXPECT_EQ(contents(path), "through");
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
              (QStringList{"link.wav", "take.wav"}));
}

// Every reason in both languages, from one table; a number without words is told by its value,
// never by the system's English ("Unknown error").
TEST(UserFiles, TheReasonIsToldInTheUsersLanguage) {
    const struct Case {
        int code;
        const char* english;
        const char* french;
    } cases[] = {
        {ENOSPC, "No space left on the disk", "Il n’y a plus de place sur le disque"},
        {EDQUOT, "No space left on the disk", "Il n’y a plus de place sur le disque"},
        {EACCES, "The folder cannot be written", "Le dossier ne peut pas être écrit"},
        {EPERM, "The folder cannot be written", "Le dossier ne peut pas être écrit"},
        {EROFS, "The folder cannot be written", "Le dossier ne peut pas être écrit"},
        {ENOENT, "The folder does not exist", "Le dossier n’existe pas"},
        {ENOTDIR, "A part of the path is not a folder", "Une partie du chemin n’est pas un dossier"},
        {EISDIR, "A folder already has that name", "Un dossier porte déjà ce nom"},
        {ENAMETOOLONG, "The file name is too long", "Le nom du fichier est trop long"},
        {EFBIG, "The file is too large for this disk", "Le fichier est trop gros pour ce disque"},
        {EIO, "The disk reported an error", "Le disque a signalé une erreur"},
        {ENODEV, "The disk is no longer there", "Le disque n’est plus là"},
        {EBUSY, "The file is in use elsewhere", "Le fichier est utilisé ailleurs"},
        {EMFILE, "Too many files are open", "Trop de fichiers sont ouverts"},
        {ENOMEM, "Not enough memory", "La mémoire manque"},
        {EXDEV, "The system refused the write (error 18)", "Le système a refusé l’écriture (erreur 18)"},
        {4095, "The system refused the write (error 4095)", "Le système a refusé l’écriture (erreur 4095)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const SystemFileError error("cannot write /x: whatever the system says", "/x", c.code);
        EXPECT_EQ(writeFailureReason(error, S(false)), QString::fromUtf8(c.english));
        EXPECT_EQ(writeFailureReason(error, S(true)), QString::fromUtf8(c.french));
        EXPECT_EQ(StoreNotices(true).writeReason(error), c.french);
    }
    // A failure that is not the system's keeps its own words.
    EXPECT_EQ(writeFailureReason(std::runtime_error("not a MIDI plan"), S(true)), "not a MIDI plan");
}

// The corpus archive where the system refuses: the failure carries the system's reason, and
// nothing of the export is left beside the place.
TEST(UserFiles, ACorpusThatCannotBeWrittenFailsWithTheSystemsReason) {
    ensureQtApp();
    const WavReader none = [](std::string) -> QCoro::Task<std::optional<WavBytes>> { co_return std::nullopt; };
    // The staging folder is refused by mkdir, which says EPERM where open says EACCES.
    const int refused = writeFailureCode([&] { finish(writeCorpus("/sys/voices.zip", {}, none)); });
    EXPECT_TRUE(refused == EACCES || refused == EPERM) << refused;
    QTemporaryDir folder;
    EXPECT_EQ(writeFailureCode([&] { finish(writeCorpus(folder.filePath("gone/voices.zip"), {}, none)); }), ENOENT);
    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden).isEmpty());
}

}  // namespace
}  // namespace ondrel::app::testing

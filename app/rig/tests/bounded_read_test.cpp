// Reading outside files whole only up to the largest size of their kind, on real files.
#include "app/rig/bounded_read.hpp"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>

namespace ondrel::app {
namespace {

// What reading the path with that largest size gave: its size, or how it was refused.
struct Read {
    std::optional<std::size_t> size;
    std::optional<std::uint64_t> tooLarge;  // the largest the refusal names
    int systemError = 0;
};

template <class Reader>
Read readWith(Reader reader) {
    Read read;
    try {
        read.size = reader().size();
    } catch (const FileTooLarge& large) {
        read.tooLarge = large.largest;
    } catch (const SystemFileError& failure) {
        read.systemError = failure.code;
    }
    return read;
}

TEST(BoundedRead, AFileIsReadWholeUpToTheLargestAndRefusedPastItWhateverItIs) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    auto file = [&](const char* name, qint64 size) {
        const QString path = folder.filePath(QString::fromLatin1(name));
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        EXPECT_TRUE(out.resize(size));  // sparse: a large file takes no room
        return path;
    };
    struct Case {
        const char* what;
        QString path;
        std::uint64_t largest;
        std::optional<std::size_t> size;
        bool tooLarge;
        int systemError;
    };
    const Case cases[] = {
        {"empty", file("empty", 0), 10, 0, false, 0},
        {"exactly the largest", file("at", 1000), 1000, 1000, false, 0},
        {"one byte more", file("past", 1001), 1000, std::nullopt, true, 0},
        // A preset of a hundred megabytes is refused by its size, before a byte of it is read.
        {"a hostile preset", file("huge.json", 100 << 20), presetFileLargest, std::nullopt, true, 0},
        // No size to go by: the reading itself stops past the largest.
        {"an endless device", QStringLiteral("/dev/zero"), 100000, std::nullopt, true, 0},
        {"no such file", folder.filePath(QStringLiteral("absent")), 10, std::nullopt, false, ENOENT},
        {"a folder", folder.path(), 10, std::nullopt, false, EISDIR},
    };
    for (const Case& c : cases) {
        for (const Read& read : {readWith([&] { return readBounded(c.path, c.largest); }),
                                 readWith([&] { return readBoundedBytes(c.path, c.largest); }),
                                 readWith([&] { return readBoundedSound(c.path, c.largest); })}) {
            EXPECT_EQ(read.size, c.size) << c.what;
            EXPECT_EQ(read.tooLarge, c.tooLarge ? std::optional<std::uint64_t>(c.largest) : std::nullopt) << c.what;
            EXPECT_EQ(read.systemError, c.systemError) << c.what;
        }
    }
    // The content comes whole, and the refusal says why in English.
    const QString text = folder.filePath(QStringLiteral("text"));
    {
        QFile out(text);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("{\"a\": 1}");
    }
    EXPECT_EQ(readBounded(text, 8), "{\"a\": 1}");
    EXPECT_EQ(FileTooLarge("x", presetFileLargest).message, "the file is larger than the 32 MB the app reads of it");
}

}  // namespace
}  // namespace ondrel::app

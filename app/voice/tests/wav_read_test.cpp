// Reading WAV files into mono sounds: the encodings, the chunk walk, what gives none, peaks, cut
// and the 16-bit WAV written back; and files written by sox read back as sox reads them.
#include "app/engine/wav.hpp"
#include "app/voice/tests/wav_fixture.hpp"
#include "app/voice/wav_read.hpp"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace ondrel::app::testing {
namespace {

// Checks the WAV reader against files built in memory chunk by chunk, then against files made by
// sox where it is installed. Table tests hand each file to readWav and compare the samples
// exactly, or expect no sound. Another test covers what a sound offers once it is read: its peaks
// per window, a cut that shares its samples, and the 16-bit WAV it writes. No sound and a sound
// without samples both give an empty vector here, so callers first assert that there is a sound.
std::vector<float> samplesOf(const std::optional<MonoSound>& sound) {
    if (!sound) return {};
    return {sound->samples().begin(), sound->samples().end()};
}

// Stores the bits of the values as they are, so infinities and NaN reach the reader unchanged.
Bytes floatData(std::initializer_list<float> values) {
    Bytes out;
    for (const float value : values) putF32(out, value);
    return out;
}

TEST(ReadWav, decodesEachEncodingAndMixesChannels) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Interleaved frames of +0.5 and -0.5: their mean is 0, while taking one channel alone would
    // give half of full scale.
    Bytes stereo;
    for (int frame = 0; frame < 4; ++frame) {
        putU16(stereo, 16384);                                 // +0.5
        putU16(stereo, static_cast<std::uint16_t>(-16384));    // -0.5
    }
    Bytes double64;
    for (const double value : {0.25, -2.0}) {
        std::uint64_t raw = 0;
        std::memcpy(&raw, &value, 8);
        // Low half first, as WAV data is little-endian. The value -2.0 lies beyond full scale to
        // show that 64-bit floats are not clamped either.
        putU32(double64, static_cast<std::uint32_t>(raw));
        putU32(double64, static_cast<std::uint32_t>(raw >> 32));
    }
    struct Case {
        const char* what;
        Bytes wav;
        std::vector<float> expected;
    };
    // Integers are divided by half their range: the 24-bit bytes 00 00 80 are -8388608, hence -1,
    // and FF FF 7F are 8388607, just under 1. Eight-bit data is unsigned around 128, so 192 gives
    // 64/128 = 0.5. In the case declared past the end, 1000 bytes are claimed and 6 are there: one
    // 4-byte frame of 0x4000 twice gives 0.5, and the last 2 bytes are no whole frame. Three bytes
    // of a 4-byte frame still give a sound, though an empty one.
    const std::vector<Case> cases = {
        {"24-bit extremes", riff({{"fmt ", fmtContent(1, 1, 44100, 24)}, {"data", {0x00, 0x00, 0x80, 0xFF, 0xFF, 0x7F}}}),
         {-1.0f, static_cast<float>(8388607.0 / 8388608.0)}},
        {"8-bit", riff({{"fmt ", fmtContent(1, 1, 8000, 8)}, {"data", {128, 0, 255}}}), {0.0f, -1.0f, 127.0f / 128.0f}},
        {"16-bit", riff({{"fmt ", fmtContent(1, 1, 8000, 16)}, {"data", {0x00, 0x80, 0xFF, 0x7F}}}),
         {-1.0f, 32767.0f / 32768.0f}},
        {"32-bit integer", riff({{"fmt ", fmtContent(1, 1, 8000, 32)}, {"data", {0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x40}}}),
         {-1.0f, 0.5f}},
        {"float kept unclamped, not finite as silence",
         riff({{"fmt ", fmtContent(3, 1, 48000, 32)}, {"data", floatData({1.5f, inf, nan, -inf})}}),
         {1.5f, 0.0f, 0.0f, 0.0f}},
        {"64-bit float", riff({{"fmt ", fmtContent(3, 1, 48000, 64)}, {"data", double64}}), {0.25f, -2.0f}},
        {"stereo of opposite halves is silence", riff({{"fmt ", fmtContent(1, 2, 44100, 16)}, {"data", stereo}}),
         {0.0f, 0.0f, 0.0f, 0.0f}},
        {"extensible float", riff({{"fmt ", extensibleContent(3, 1, 48000, 32)}, {"data", floatData({0.75f})}}), {0.75f}},
        {"odd chunk before data: its pad byte is skipped",
         riff({{"fmt ", fmtContent(1, 1, 8000, 8)}, {"LIST", {'a', 'b', 'c'}}, {"data", {192, 64}}}), {0.5f, -0.5f}},
        {"data declared past the end: the frames present, a partial one dropped",
         riff({{"fmt ", fmtContent(1, 2, 8000, 16)}, {"data", {0x00, 0x40, 0x00, 0x40, 0x00, 0xC0}, 1000}}), {0.5f}},
        {"a later fmt overrides an earlier one",
         riff({{"fmt ", fmtContent(1, 1, 8000, 16)}, {"fmt ", fmtContent(1, 1, 8000, 8)}, {"data", {0}}}), {-1.0f}},
        {"less than one frame: a sound without samples", riff({{"fmt ", fmtContent(1, 2, 8000, 16)}, {"data", {1, 2, 3}}}), {}},
    };
    for (const Case& c : cases) {
        const std::optional<MonoSound> sound = readWav(c.wav);
        ASSERT_TRUE(sound) << c.what;
        // Exact comparison is right here, as the expected values are fractions over powers of two
        // that a float holds without rounding.
        EXPECT_EQ(samplesOf(sound), c.expected) << c.what;
    }
    EXPECT_EQ(readWav(cases[0].wav)->rate(), 44100u);
}

TEST(ReadWav, givesNoneForWhatItCannotRead) {
    Bytes cutExtensible = riff({{"fmt ", extensibleContent(3, 1, 48000, 32)}});
    // 12 bytes of file header, 8 of chunk header and 24 of content: the plain 16, the extension
    // size, the valid bits and the channel mask. The sub-format would start at the very next byte.
    cutExtensible.resize(12 + 8 + 24);  // the file ends before the sub-format
    Bytes notWave = riff({{"fmt ", fmtContent(1, 1, 8000, 8)}, {"data", {1}}});
    // Byte 8 is the "W" of "WAVE", after "RIFF" and the 4-byte length.
    notWave[8] = 'X';
    struct Case {
        const char* what;
        Bytes wav;
    };
    // With no channels, or with 4 bits, the frame size works out as 0, so these must be turned
    // away before anything is divided by it. "Data before fmt" has both chunks, but the encoding
    // has to be known when the data is met. The last case has a whole file header and no chunk at
    // all.
    const std::vector<Case> cases = {
        {"800 Hz", riff({{"fmt ", fmtContent(1, 1, 800, 16)}, {"data", {0, 0}}})},
        {"no channels", riff({{"fmt ", fmtContent(1, 0, 8000, 16)}, {"data", {0, 0}}})},
        {"12 bits", riff({{"fmt ", fmtContent(1, 1, 8000, 12)}, {"data", {0, 0}}})},
        {"4 bits", riff({{"fmt ", fmtContent(1, 1, 8000, 4)}, {"data", {0, 0}}})},
        {"float of 16 bits", riff({{"fmt ", fmtContent(3, 1, 8000, 16)}, {"data", {0, 0}}})},
        {"another format tag", riff({{"fmt ", fmtContent(2, 1, 8000, 16)}, {"data", {0, 0}}})},
        {"extensible cut before its sub-format", cutExtensible},
        {"data before fmt", riff({{"data", {0, 0}}, {"fmt ", fmtContent(1, 1, 8000, 16)}})},
        {"no data", riff({{"fmt ", fmtContent(1, 1, 8000, 16)}})},
        {"a chunk size jumping past the end", riff({{"fmt ", fmtContent(1, 1, 8000, 16)}, {"JUNK", {1, 2}, 0xFFFFFF00}, {"data", {0, 0}}})},
        {"not WAVE", notWave},
        {"too short", Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}},
    };
    for (const Case& c : cases) EXPECT_FALSE(readWav(c.wav)) << c.what;
}

TEST(MonoSound, peaksCutAndWav) {
    // A window is round(rate / 100) samples: 441 at 44100 Hz, 221 at 22050 Hz, 480 at 48000 Hz.
    std::vector<float> samples(883, 0.0f);
    // 883 samples are windows of 441, 441 and 1. Index 440 ends the first, 441 begins the second
    // and 882 is alone in the third, so a window off by one sample would move a peak. The negative
    // value shows that peaks are magnitudes.
    samples[440] = -0.9f;
    samples[441] = 0.5f;
    samples[882] = 0.25f;
    // Written 0.9f because the peak is a float widened to double, which is not the same number as
    // 0.9.
    EXPECT_EQ(MonoSound(samples, 44100).peaks(), (std::vector<double>{0.9f, 0.5, 0.25}));
    std::vector<float> slower(442, 0.0f);
    // A hundredth of 22050 is 220.5, rounded up to 221, so index 220 still belongs to the first
    // window. With windows of 220 there would be three peaks.
    slower[220] = 0.75f;
    slower[221] = 0.125f;
    EXPECT_EQ(MonoSound(slower, 22050).peaks(), (std::vector<double>{0.75, 0.125}));
    // Two full windows of 480 and a remainder of 40 samples, which counts as a window of its own.
    EXPECT_EQ(MonoSound(std::vector<float>(1000, 0.0f), 48000).peaks().size(), 3u);
    EXPECT_TRUE(MonoSound({}, 48000).peaks().empty());

    const MonoSound tenSeconds(std::vector<float>(10000, 0.5f), 1000);
    // A length past the end gives the whole sound, while a negative one or NaN gives none of it.
    EXPECT_EQ(tenSeconds.cut(300).size(), 10000u);
    EXPECT_EQ(tenSeconds.cut(-1).size(), 0u);
    EXPECT_EQ(tenSeconds.cut(std::nan("")).size(), 0u);
    // 2.4996 s at 1000 Hz is 2499.6 samples, rounded to 2500.
    const MonoSound first = tenSeconds.cut(2.4996);
    EXPECT_EQ(first.size(), 2500u);
    EXPECT_EQ(first.rate(), 1000u);
    EXPECT_EQ(first.samples().data(), tenSeconds.samples().data());  // a view, nothing copied
    EXPECT_DOUBLE_EQ(first.seconds(), 2.5);

    const MonoSound sound({0.5f, -1.5f, 0.25f}, 16000);
    const std::vector<double> wide{0.5, -1.5, 0.25};
    // The three values are exact in both float and double, so the two files must agree byte for
    // byte.
    EXPECT_EQ(sound.toWav(), wavOf(wide, 16000));
    const std::optional<MonoSound> back = readWav(sound.toWav());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->rate(), 16000u);
    // One 16-bit step is about 3.1e-5, so the tolerance allows for rounding to a neighbouring
    // step.
    EXPECT_NEAR(back->samples()[0], 0.5, 1e-4);
    // -1.5 is clamped to -1 and written as -32767, then read back over 32768, so it returns
    // slightly short of -1.
    EXPECT_NEAR(back->samples()[1], -32767.0 / 32768.0, 1e-6);
}

// sox's own reading of a file, as 32-bit floats, mixed to mono by the mean of the channels.
std::vector<float> soxSamples(const QString& file, int channels) {
    // Asks for bare little-endian floats on standard output, with no header to parse.
    QStringList arguments{file, QStringLiteral("-t"), QStringLiteral("raw"), QStringLiteral("-e"),
                          QStringLiteral("floating-point"), QStringLiteral("-b"), QStringLiteral("32"),
                          QStringLiteral("-L"), QStringLiteral("-")};
    // Each channel is taken at half volume and the two are added, which is their mean.
    if (channels == 2) arguments << QStringLiteral("remix") << QStringLiteral("1v0.5,2v0.5");
    QProcess sox;
    sox.start(QStringLiteral("sox"), arguments);
    sox.waitForFinished(30000);
    const QByteArray raw = sox.readAllStandardOutput();
    // If sox fails or gives too little, the vector comes out short, and the caller's check of the
    // size catches it.
    std::vector<float> samples(static_cast<std::size_t>(raw.size()) / 4);
    // Copies the bytes as the machine's own floats, which needs a little-endian machine to match
    // the order asked for above.
    std::memcpy(samples.data(), raw.constData(), samples.size() * 4);
    return samples;
}

TEST(ReadWav, readsWhatSoxWrites) {
    if (QStandardPaths::findExecutable(QStringLiteral("sox")).isEmpty()) GTEST_SKIP() << "sox is not installed";
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    struct Case {
        const char* encoding;
        int bits;
        int channels;
        // The largest difference allowed for a sample. It is 0 for mono integers up to 24 bits,
        // which a float holds exactly; the other cases leave room for rounding.
        double tolerance;
    };
    // sox writes the extensible header for more than 16 bits.
    const std::vector<Case> cases = {
        {"unsigned-integer", 8, 1, 0},      {"signed-integer", 16, 1, 0}, {"signed-integer", 24, 1, 0},
        {"signed-integer", 32, 1, 1e-6},    {"floating-point", 32, 1, 1e-6}, {"floating-point", 64, 1, 1e-6},
        {"signed-integer", 16, 2, 1e-6},
    };
    for (const Case& c : cases) {
        const QString file = folder.filePath(QStringLiteral("%1-%2-%3.wav").arg(c.encoding).arg(c.bits).arg(c.channels));
        // Makes a tenth of a second of tone from no input file, lowered by 3 dB to stay clear of
        // full scale. In stereo the channels get different tones, so a wrong mix would show.
        QStringList arguments{QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("22050"), QStringLiteral("-c"),
                              QString::number(c.channels), QStringLiteral("-e"), QString::fromLatin1(c.encoding),
                              QStringLiteral("-b"), QString::number(c.bits), file, QStringLiteral("synth"),
                              QStringLiteral("0.1"), QStringLiteral("sine"), QStringLiteral("440"),
                              QStringLiteral("sine"), QStringLiteral("660"), QStringLiteral("gain"), QStringLiteral("-3")};
        ASSERT_EQ(QProcess::execute(QStringLiteral("sox"), arguments), 0) << c.encoding << c.bits;
        QFile input(file);
        ASSERT_TRUE(input.open(QIODevice::ReadOnly));
        const QByteArray bytes = input.readAll();
        const std::optional<MonoSound> sound =
            readWav(std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())));
        ASSERT_TRUE(sound) << c.encoding << c.bits;
        EXPECT_EQ(sound->rate(), 22050u);
        const std::vector<float> expected = soxSamples(file, c.channels);
        // 0.1 s at 22050 Hz is 2205 samples. Both lengths are asserted before the loop indexes the
        // two together.
        ASSERT_EQ(sound->size(), 2205u) << c.encoding << c.bits;
        ASSERT_EQ(expected.size(), 2205u);
        double worst = 0;
        float loudest = 0;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            worst = std::max(worst, std::fabs(double(sound->samples()[i]) - expected[i]));
            loudest = std::max(loudest, std::fabs(sound->samples()[i]));
        }
        EXPECT_LE(worst, c.tolerance) << c.encoding << c.bits << c.channels;
        // Two silent sounds would agree perfectly, so this makes sure that a real tone was
        // compared.
        EXPECT_GT(loudest, 0.3f);
    }
}

}  // namespace
}  // namespace ondrel::app::testing

// Exported files read back by programs of their own: mido (python3-mido) lists what a file holds,
// TiMidity++ (with the freepats instruments) renders it to sound.
#include "app/accompaniment/midi_file.hpp"
#include "app/accompaniment/tab_plan.hpp"
#include "app/engine/tests/qt_app.hpp"
#include "test_build.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ondrel::app::accompaniment {
namespace {

const char* const python = "/usr/bin/python3";  // the interpreter Debian's python3-mido is for
const char* const timidity = "/usr/bin/timidity";
const char* const freepats = "/etc/timidity/freepats.cfg";

// exitCode keeps -1 when the program did not start, ran out of time or crashed, so one comparison
// with 0 covers these and a failing exit code alike.
struct Finished {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Blocks until the program ends: up to 10 s to start, then up to 60 s to finish. A program that
// misses either limit is killed, and err carries Qt's error text in place of the program's own
// output.
Finished run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    Finished result;
    if (!process.waitForStarted(10000) || !process.waitForFinished(60000)) {
        result.err = process.errorString().toUtf8();
        process.kill();
        process.waitForFinished(5000);
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

// The file closes as its QFile goes out of scope, so the bytes are written out before the caller
// hands the path to another program.
QString write(const QTemporaryDir& dir, const QString& name, const std::vector<std::uint8_t>& bytes) {
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    return path;
}

// Maps cents to the 14-bit pitch wheel, whose centre 8192 is no bend and whose full swing is 1200
// cents each way. 200 cents give 1365.33 + 8192, rounded to 9557; 1200 cents would give 16384, one
// above the largest value, and are clamped to 16383.
std::int64_t bendValueOf(double cents) {
    return std::clamp<std::int64_t>(std::llround(cents * 8192.0 / 1200.0 + 8192.0), 0, 16383);
}

// The offset a note's pitch wheel holds when it lets go: the last point of its stream, or its start.
double lastCents(const GuitarPlan& plan, const GuitarNote& note) {
    const std::int64_t tempo = plan.bpmAt(note.start);
    // 480 ticks a beat over 60 seconds make 8 ticks a second for each bpm: 800 at 100 bpm.
    const double perSecond = static_cast<double>(tempo) * 8;
    if (note.vibrato == 0 && !(note.bendTicks > 0 && note.bendFrom != note.bendTo)) return cents(note, 0, perSecond);
    // Stream points lie 10 ms apart, in whole ticks and at least one: 8 ticks at 100 bpm, 5 at 60
    // bpm (4.8 rounded).
    const std::int64_t step = std::max<std::int64_t>(1, std::llround(static_cast<double>(tempo) * 8 / 100));
    // The last multiple of step before the note's end; with 960 ticks and a step of 8 that is 952,
    // as the end itself holds no point.
    std::int64_t last = (note.duration - 1) / step * step;
    // The end of the bend is a point of its own, and counts as the last one when it falls between
    // the grid's last point and the note's end.
    if (note.bendTicks > last && note.bendTicks < note.duration) last = note.bendTicks;
    return cents(note, last, perSecond);
}

// Checks mido's reading of the plan's file against the plan itself.
void expectReadBack(const GuitarPlan& plan, const QString& path, const char* name) {
    SCOPED_TRACE(name);
    const QString script = QStringLiteral(ONDREL_SOURCE_DIR "/app/accompaniment/tests/data/midi_readback.py");
    const Finished read = run(python, {script, path});
    ASSERT_EQ(read.exitCode, 0) << read.err.toStdString();
    const Json json = Json::parse(read.out.toStdString());
    EXPECT_EQ(json["type"], 0);
    EXPECT_EQ(json["ticks_per_beat"], 480);
    EXPECT_EQ(json["tracks"], 1);

    // Where each note lets go: its end, or the start of the legato note that joins it.
    std::vector<GuitarNote> notes = plan.notes();
    std::stable_sort(notes.begin(), notes.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
    std::vector<std::int64_t> offAt(notes.size());
    std::vector<bool> joined(notes.size(), false);
    std::array<std::optional<std::size_t>, 6> lastOn{};
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const auto s = static_cast<std::size_t>(notes[i].string);
        offAt[i] = notes[i].start + notes[i].duration;
        // A legato note of another pitch takes over from the note before it on its string when
        // that one ends at its start or one tick earlier. The earlier note's note-off is then
        // expected at the new start: an end of 479 before a start of 480 moves to 480.
        if (auto prev = lastOn[s]; prev && notes[i].legato && notes[*prev].pitch != notes[i].pitch &&
                                   offAt[*prev] >= notes[i].start - 1 && offAt[*prev] <= notes[i].start) {
            offAt[*prev] = notes[i].start;
            joined[*prev] = true;
        }
        lastOn[s] = i;
    }

    std::vector<std::pair<std::int64_t, std::int64_t>> tempos;
    std::vector<std::array<std::int64_t, 3>> signatures;
    // -1 is no program, so a note-on that comes before its channel's program change fails the
    // comparison.
    std::array<std::int64_t, 6> program{-1, -1, -1, -1, -1, -1};
    // mido gives the wheel as a signed value with 0 as the centre; 8192 is added wherever it is
    // compared with bendValueOf.
    std::array<std::int64_t, 6> wheel{};
    std::array<int, 6> controls{};
    std::vector<bool> on(notes.size(), false), off(notes.size(), false);
    // MIDI tempo is microseconds a quarter note: 60000000 / 90 rounds to 666667.
    std::vector<std::int64_t> expectedTempos{std::llround(60000000.0 / static_cast<double>(plan.bpm()))};
    for (const auto& change : plan.tempos()) expectedTempos.push_back(std::llround(60000000.0 / static_cast<double>(change.bpm)));
    for (const Json& event : json["events"]) {
        const std::int64_t tick = event[0];
        const std::string kind = event[1];
        const int channel = event[2];
        const std::int64_t a = event[3];
        const std::int64_t b = event[4];
        ASSERT_LT(channel, 6) << kind;
        // A negative channel passes the check above; cast to size_t it would be a huge index, so
        // it is taken as 0.
        const auto c = static_cast<std::size_t>(std::max(channel, 0));
        if (kind == "tempo") {
            tempos.push_back({tick, a});
        } else if (kind == "time_signature") {
            signatures.push_back({tick, a, b});
        } else if (kind == "control") {
            EXPECT_EQ(tick, 0);
            ++controls[c];
        } else if (kind == "program") {
            EXPECT_TRUE(a == 27 || a == 28) << a;
            program[c] = a;
        } else if (kind == "pitchwheel") {
            wheel[c] = a;
        } else if (kind == "note_on") {
            std::size_t i = 0;
            // The channel is the string number. Skipping notes already on lets each event claim a
            // note of its own, so a surplus note-on finds none and stops the check.
            while (i < notes.size() && (on[i] || notes[i].start != tick || notes[i].string != channel || notes[i].pitch != a))
                ++i;
            ASSERT_LT(i, notes.size()) << "a note-on the plan does not hold at " << tick;
            on[i] = true;
            EXPECT_EQ(b, notes[i].velocity);
            EXPECT_EQ(program[c], notes[i].mute ? 28 : 27) << tick;
            const double perSecond = static_cast<double>(plan.bpmAt(notes[i].start)) * 8;
            // The wheel has to be set ahead of the note-on: a slide from 200 cents below needs
            // 6827, which mido reads as -1365, before the note sounds.
            EXPECT_EQ(wheel[c] + 8192, bendValueOf(cents(notes[i], 0, perSecond))) << tick;
        } else if (kind == "note_off") {
            std::size_t i = 0;
            while (i < notes.size() && !(on[i] && !off[i] && notes[i].string == channel && notes[i].pitch == a)) ++i;
            ASSERT_LT(i, notes.size()) << "a note-off of no sounding note at " << tick;
            off[i] = true;
            EXPECT_EQ(tick, offAt[i]) << "note at " << notes[i].start;
            // A joined note lets go at the tick where the next one starts with an offset of its
            // own, so the wheel is left unchecked there.
            if (!joined[i]) {
                EXPECT_EQ(wheel[c] + 8192, bendValueOf(lastCents(plan, notes[i]))) << tick;
            }
        }
    }
    EXPECT_TRUE(std::all_of(on.begin(), on.end(), [](bool b) { return b; }));
    EXPECT_TRUE(std::all_of(off.begin(), off.end(), [](bool b) { return b; }));
    EXPECT_EQ(wheel, (std::array<std::int64_t, 6>{}));  // every channel back at the centre
    EXPECT_EQ(controls, (std::array<int, 6>{6, 6, 6, 6, 6, 6}));
    ASSERT_EQ(tempos.size(), expectedTempos.size());
    for (std::size_t i = 0; i < tempos.size(); ++i) {
        EXPECT_EQ(tempos[i].first, i == 0 ? 0 : plan.tempos()[i - 1].tick);
        EXPECT_EQ(tempos[i].second, expectedTempos[i]);
    }
    std::vector<std::array<std::int64_t, 3>> expectedSignatures;
    if (plan.beats() && plan.unit()) expectedSignatures.push_back({0, *plan.beats(), *plan.unit()});
    for (const auto& m : plan.meters()) expectedSignatures.push_back({m.tick, m.beats, m.unit});
    EXPECT_EQ(signatures, expectedSignatures);
}

// The peak of a 16-bit WAV file's samples, from its "data" chunk.
std::optional<int> peakOf(const QByteArray& wav) {
    if (wav.size() < 12 || !wav.startsWith("RIFF") || wav.mid(8, 4) != "WAVE") return std::nullopt;
    qsizetype at = 12;
    // Walks the RIFF chunks, each a four-letter name, a 32-bit size and that many bytes. Chunks
    // before "data", the format among them, are passed over unread, so 16-bit samples are a
    // precondition.
    while (at + 8 <= wav.size()) {
        std::uint32_t size = 0;
        std::memcpy(&size, wav.constData() + at + 4, 4);
        if (wav.mid(at, 4) == "data") {
            int peak = 0;
            const qsizetype end = std::min<qsizetype>(wav.size(), at + 8 + size);
            for (qsizetype i = at + 8; i + 1 < end; i += 2) {
                std::int16_t sample = 0;
                std::memcpy(&sample, wav.constData() + i, 2);
                peak = std::max(peak, std::abs(static_cast<int>(sample)));
            }
            return peak;
        }
        // Chunks are padded to an even length: a size of 5 moves on by 14.
        at += 8 + size + (size & 1);
    }
    return std::nullopt;
}

std::vector<std::pair<const char*, GuitarPlan>> plans() {
    GuitarNote low{0, 480, 45, 100, 0};
    GuitarNote slid{480, 480, 47, 90, 0, false, true, 0, -200, 0, 120};
    GuitarNote muted{960, 240, 40, 110, 0, true};
    GuitarNote bent{960, 960, 62, 100, 3, false, false, 0, 0, 200, 240};
    GuitarNote shaken{1920, 1440, 67, 100, 4, false, false, 40};
    // Joins the shaken note, which ends at 1920 + 1440 = 3360, and needs the wheel back at its
    // centre after that vibrato.
    GuitarNote pulled{3360, 480, 64, 100, 4, false, true, 0, 0, 0, 0};
    GuitarNote late{4000, 960, 52, 100, 1, true, false, 20, 100, -100, 200};
    const Tab tab = Tab::fromJson(Json::parse(
        R"({"tempo":90,"tempos":[{"bar":2,"tempo":120}],)"
        R"("bars":["6.5 6.7h 5.5s 5.7p","4.7b+3.5v 2.5m 1.12n 6.0r","1.3s 1.5b1+6.3 6.3t 5.2"]})"));
    return {
        {"chords at 100", GuitarPlan::parse("Am | F | C | G", 100)},
        {"chords at 400", GuitarPlan::parse("Bb7 | e | D#m", 400)},
        {"a tab", fromTab(tab, 90)},
        {"bent, muted and legato, with tempo and meter changes",
         GuitarPlan::of(100, {low, slid, muted, bent, shaken, pulled, late}, 3, 4, {{60, 1920}, {140, 3840}},
                        {{6, 1920, 8}})},
    };
}

TEST(MidiReadBack, midoReadsWhatThePlanHolds) {
    testing::ensureQtApp();
    ASSERT_TRUE(QFileInfo::exists(python)) << "scripts/install-deps installs python3 and python3-mido";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    int n = 0;
    for (const auto& [name, plan] : plans()) expectReadBack(plan, write(dir, QString("plan%1.mid").arg(n++), midi(plan)), name);
}

TEST(MidiReadBack, timiditySoundsEveryFile) {
    testing::ensureQtApp();
    ASSERT_TRUE(QFileInfo::exists(timidity)) << "scripts/install-deps installs timidity and freepats";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    int n = 0;
    for (const auto& [name, plan] : plans()) {
        SCOPED_TRACE(name);
        const QString mid = write(dir, QString("plan%1.mid").arg(n), midi(plan));
        const QString wav = dir.filePath(QString("plan%1.wav").arg(n++));
        const Finished render = run(timidity, {"-c", freepats, "-Ow", "-o", wav, mid});
        ASSERT_EQ(render.exitCode, 0) << render.err.toStdString() << render.out.toStdString();
        QFile file(wav);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const auto peak = peakOf(file.readAll());
        ASSERT_TRUE(peak.has_value());
        // A silent render has a peak of 0, so the exit code alone would not show that the notes
        // sound.
        EXPECT_GT(*peak, 1000);  // of 32767
        EXPECT_FALSE(render.out.contains("No instrument mapped")) << render.out.toStdString();
    }
}

}  // namespace
}  // namespace ondrel::app::accompaniment

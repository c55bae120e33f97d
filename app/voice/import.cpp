/*
 * Finds the WAV entries of an archive, ranks them by their names and checks a sound file's bytes
 * before import. openZip yields the archive, tracksOf makes tracks whose load closures share
 * ownership of it, and sortForImport orders them by leadVoiceScore, the same score that filters
 * entries in tracksOf. checkImport stands apart and works on plain bytes: it walks the RIFF chunks
 * itself so that it can say why the WAV reader returned no sound.
 */
#include "app/voice/import.hpp"

#include "app/voice/import_check.hpp"
#include "app/voice/wav_read.hpp"

#include "app/voice/voice_store_io.hpp"
#include "app/voice/zip_tracks_memory.hpp"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace ondrel::app {

namespace {

std::string_view lastSegment(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool found(const QRegularExpression& pattern, const QString& text) { return pattern.match(text).hasMatch(); }

}  // namespace

std::string ImportTrack::name() const {
    const std::string_view segment = lastSegment(path);
    const std::size_t dot = segment.rfind('.');
    return std::string(dot != std::string_view::npos && dot >= 1 ? segment.substr(0, dot) : segment);
}

double ImportTrack::leadScore() const { return leadVoiceScore(path); }

// Each group of words counts once, however many of its words match, and the groups add up:
// "LeadVox_dbl.wav" gets 2 for the voice, 2 for the lead and -2.5 for the double, so 1.5.
double leadVoiceScore(std::string_view path) {
    static const QRegularExpression voice(QStringLiteral("vox|voc|vocal|sing|voice|vx"));
    static const QRegularExpression lead(QStringLiteral("lead|main|^ld|[^a-z]ld[^a-z]|lv[^a-z]|solo"));
    static const QRegularExpression backing(QStringLiteral(
        "back|bv|bgv|bkg|bvox|harm|choir|dbl|doub|adlib|ad-lib|ooh|aah|gang|crowd|stack|octave|whisper|chorus"));
    static const QRegularExpression instrument(
        QStringLiteral("guit|gtr|bass|drum|kick|snare|room|piano|keys|synth|organ|perc|clap"));
    // These short words also occur inside longer ones ("tom" in "custom"), so they count only
    // between characters that are not letters; "tom1" still matches.
    static const QRegularExpression kit(QStringLiteral("(^|[^a-z])(oh|ohs|tom|toms|hat|hh)([^a-z]|$)"));

    const std::string_view segment = lastSegment(path);
    const QString name = QString::fromUtf8(segment.data(), static_cast<qsizetype>(segment.size())).toLower();
    // -9 lies below any sum the words can reach, which lets tracksOf use it as a filter.
    if (name.startsWith(QStringLiteral("._")) || !name.endsWith(QStringLiteral(".wav"))) return -9;
    const bool voiced = found(voice, name);
    double score = voiced ? 2 : 0;
    if (found(lead, name)) score += voiced ? 2 : 0.5;
    if (found(backing, name)) score -= 2.5;
    if (found(instrument, name) || found(kit, name)) score -= 3;
    return score;
}

std::vector<ImportTrack> sortForImport(const std::vector<ImportTrack>& tracks) {
    struct Ranked {
        double score;
        QString path;
        const ImportTrack* track;
    };
    std::vector<Ranked> ranked;
    ranked.reserve(tracks.size());
    for (const ImportTrack& track : tracks) {
        // Scores and converted paths are worked out once per track, not in each comparison. The
        // pointers refer into tracks, which stays unchanged until the copies are made.
        ranked.push_back(Ranked{track.leadScore(), QString::fromStdString(track.path), &track});
    }
    // The stable sort keeps tracks with equal score and path in their given order.
    std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
        if (a.score != b.score) return a.score > b.score;
        return a.path < b.path;
    });
    std::vector<ImportTrack> sorted;
    sorted.reserve(ranked.size());
    for (const Ranked& entry : ranked) sorted.push_back(*entry.track);
    return sorted;
}

std::vector<ImportTrack> tracksOf(const std::shared_ptr<ZipArchive>& archive, std::string_view fileName) {
    std::string name(fileName);
    // The size test comes first because size() - 4 is unsigned and would wrap for a shorter name.
    if (name.size() >= 4 && QString::fromStdString(name.substr(name.size() - 4)).compare(QStringLiteral(".zip"), Qt::CaseInsensitive) == 0) {
        name.resize(name.size() - 4);
    }
    std::vector<ImportTrack> tracks;
    const std::vector<ZipEntry>& entries = archive->entries();
    for (std::size_t index = 0; index < entries.size(); ++index) {
        const ZipEntry& entry = entries[index];
        if (!entry.file || leadVoiceScore(entry.name) <= -9) continue;
        // index counts all entries, skipped ones included, as loadEntry needs. The captured shared
        // pointer keeps the archive alive as long as a track can still be loaded.
        tracks.push_back(ImportTrack{entry.name, name, entry.size, [archive, index] { return loadEntry(archive, index); }});
    }
    return tracks;
}

std::vector<ImportTrack> tracksIn(const std::shared_ptr<ZipArchive>& archive, std::string_view fileName) {
    return tracksOf(archive, fileName);
}

QCoro::Task<std::shared_ptr<ZipArchive>> openZip(PickedFile file) {
    // The file is moved into the closure, so the worker has its own path and bytes. With neither,
    // an empty buffer is opened.
    QCoro::Task<std::shared_ptr<ZipArchive>> opening =
        offThread<std::shared_ptr<ZipArchive>>([file = std::move(file)]() mutable {
            if (!file.path.isEmpty()) return openZipFile(file.path);
            return openZipBytes(file.bytes.value_or(std::vector<std::uint8_t>{}));
        });
    std::shared_ptr<ZipArchive> archive = co_await opening;
    co_return archive;
}

namespace {

// ---- checks of a file offered for import ----

std::uint32_t riffWord(const std::uint8_t* p) {
    // RIFF sizes are little-endian. Each byte is widened before its shift, so the top one cannot
    // run into the sign bit of an int.
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

bool riffIdIs(const std::uint8_t* p, const char* id) { return std::memcmp(p, id, 4) == 0; }

// The declared size of the "data" chunk and how many of its bytes are present; none without one.
struct RiffData {
    std::uint64_t declared = 0;
    // Counts up to the end of the file, so it exceeds declared when other chunks follow.
    std::uint64_t present = 0;
};

std::optional<RiffData> riffDataOf(std::span<const std::uint8_t> bytes) {
    const std::uint64_t length = bytes.size();
    std::uint64_t position = 12;
    while (position + 8 <= length) {
        const std::uint8_t* chunk = bytes.data() + position;
        const std::uint64_t size = riffWord(chunk + 4);
        if (riffIdIs(chunk, "data")) return RiffData{.declared = size, .present = length - (position + 8)};
        // Chunks are padded to even length: a size of 5 moves on by 14. The 64-bit position cannot
        // wrap on a 32-bit size, and each round advances by at least 8, so the loop ends.
        position += 8 + size + (size & 1);
    }
    return std::nullopt;
}

}  // namespace

ImportCheck checkImport(std::span<const std::uint8_t> bytes) {
    if (bytes.size() > importLargestBytes) return {.refusal = ImportRefusal::tooLarge};
    if (bytes.size() < 12 || !riffIdIs(bytes.data(), "RIFF") || !riffIdIs(bytes.data() + 8, "WAVE"))
        return {.refusal = ImportRefusal::notWav};
    const std::optional<RiffData> data = riffDataOf(bytes);
    if (!data || data->declared == 0) return {.refusal = ImportRefusal::noAudio};
    const std::optional<MonoSound> sound = readWav(bytes);
    // With a data header but no bytes after it the file was cut; with bytes there, the encoding is
    // to blame.
    if (!sound) return {.refusal = data->present == 0 ? ImportRefusal::cutFile : ImportRefusal::unreadable};
    // Without a single frame, the sizes decide: 4000 bytes declared and 2 present is a cut file, 2
    // declared and 2 present holds no audio.
    if (sound->size() == 0) return {.refusal = data->present < data->declared ? ImportRefusal::cutFile : ImportRefusal::noAudio};
    ImportCheck check;
    check.seconds = sound->seconds();
    const std::span<const float> samples = sound->samples();
    const bool heard = std::any_of(samples.begin(), samples.end(), [](float x) { return std::abs(x) >= importSilence; });
    // A silent file still reports its length; the earlier refusals leave seconds at 0.
    if (!heard) check.refusal = ImportRefusal::silent;
    return check;
}

}  // namespace ondrel::app

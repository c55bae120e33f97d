#pragma once
// Kept voices: reference voices and the user's kept takes, each one mono WAV beside a small JSON
// record ("voice.json") that names the sound, says where it came from and which style it stands
// for, and keeps a waveform outline, the engine's report of it and the user's annotations.
//
// VoiceLibrary is the store of items and their WAV bytes; the file library (voice_store_io)
// keeps one folder per item, MemoryVoiceLibrary keeps them for the run when no folder can be had.
// Every operation is a coroutine started and completed on the UI thread. A failed write or delete
// throws out of the awaited task: FileSystemError for the file system and for an id that cannot
// name a folder, WriteError for an item that cannot be written as JSON.
#include "app/protocol/json.hpp"
#include "app/rig/preset_store_io.hpp"
#include "app/voice/remarks.hpp"
#include "app/voice/take.hpp"

#include <QCoroTask>
#include <QDateTime>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ondrel::app {

// raw: the voice alone (a kept take, one stem of a multitrack); mixed: the voice inside a mix.
enum class VoiceKind { raw, mixed };

// The singing style a reference voice stands for.
enum class ReferenceStyle { pop, soul, blues, rock, jazz, classical, other };

inline constexpr std::array<ReferenceStyle, 7> referenceStyles{
    ReferenceStyle::pop,  ReferenceStyle::soul,      ReferenceStyle::blues, ReferenceStyle::rock,
    ReferenceStyle::jazz, ReferenceStyle::classical, ReferenceStyle::other,
};

// The JSON texts: the values' names.
std::string_view nameOf(VoiceKind kind);
std::string_view nameOf(ReferenceStyle style);
// Exact, case-sensitive matches of the names; any other value (not a text, another text) gives
// mixed and other. These never fail.
VoiceKind voiceKindOf(const Json& value);
ReferenceStyle referenceStyleOf(const Json& value);

// The remarks' thresholds for a reference style: classical sings classical, every other style
// contemporary.
SingingStyle singingStyleOf(ReferenceStyle style);

// The ids that can name an item's folder and its archive entries: 1 to 64 of A-Z, a-z, 0-9, "-",
// "_". Every id the shelf makes is one.
bool isSafeItemId(std::string_view id);

// ISO 8601 local time without a zone: "2026-12-14T09:05:03.250" (milliseconds always).
std::string localTimeText(const QDateTime& time);
// An ISO 8601 date, optionally with a time (":" and "-" optional, fraction of seconds of any
// length) and a zone designator ("Z", "+01:00", "-0330"), as local time; none when the text is
// not such a date.
std::optional<QDateTime> parseLocalTime(std::string_view text);
// 1 January 2026, 00:00 local time: the "added" of an item that has none that can be read.
QDateTime defaultAddedTime();

struct VoiceItem {
    std::string id;  // unique within a library; also the item's folder name
    std::string name;
    std::string source;  // an archive's name, a file's path, or empty
    VoiceKind kind = VoiceKind::mixed;
    ReferenceStyle style = ReferenceStyle::pop;
    QDateTime added;  // local; the shelf's sort key
    double seconds = 0;
    std::vector<double> peaks;  // one per 10 ms window
    // The engine's report as it sent it, shared and never changed: a holder tells by identity
    // whether it is a report it already has.
    std::shared_ptr<const Json> report;
    std::vector<Annotation> annotations;

    // "voice.json": id, name, source, kind, style, added, seconds, peaks (rounded to three
    // decimals, halves away from zero), report (only when there is one), annotations.
    Json toJson() const;
    // Missing keys take their defaults (kind mixed, style pop, added defaultAddedTime(), ...);
    // throws TypeError when "id" is missing or not a text, or any other key but "kind" and
    // "style" holds a value of another kind. A null counts as missing.
    static VoiceItem fromJson(const Json& json);
};

using WavBytes = std::vector<std::uint8_t>;

class VoiceLibrary {
  public:
    virtual ~VoiceLibrary() = default;

    // Every item that can be read; an item that cannot, or whose id is not safe, is passed over.
    virtual QCoro::Task<std::vector<VoiceItem>> readAll() = 0;
    // Completes when the item's JSON (and the WAV, when given) is stored; without a WAV the stored
    // one stays. Writes and removals of one item run one at a time in call order, each after the
    // one before it whether or not that one failed.
    virtual QCoro::Task<> write(VoiceItem item, std::optional<WavBytes> wav = std::nullopt) = 0;
    // Completes when the item and its WAV are gone; an absent id is no error.
    virtual QCoro::Task<> remove(std::string id) = 0;
    // The stored WAV bytes, or none when there are none or they cannot be read. Never throws.
    virtual QCoro::Task<std::optional<WavBytes>> readWav(std::string id) = 0;
};

// Items in memory, in the order their ids were first written, as their JSON objects (so that an
// item read back has rounded peaks, like one read from disk).
class MemoryVoiceLibrary final : public VoiceLibrary {
  public:
    QCoro::Task<std::vector<VoiceItem>> readAll() override;
    QCoro::Task<> write(VoiceItem item, std::optional<WavBytes> wav = std::nullopt) override;
    QCoro::Task<> remove(std::string id) override;
    QCoro::Task<std::optional<WavBytes>> readWav(std::string id) override;

  private:
    std::vector<std::pair<std::string, Json>> items_;
    std::vector<std::pair<std::string, WavBytes>> wavs_;
};

// Throws FileSystemError when the id cannot name an item's folder.
void requireSafeItemId(const std::string& id);

}  // namespace ondrel::app

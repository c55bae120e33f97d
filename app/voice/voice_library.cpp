/*
 * Turns voice items into their JSON record and back, and keeps a whole library of them in memory.
 * Writing stores names for enums, zone-free local text for the time and rounded peaks. Reading
 * forgives an unknown kind, style or date text but throws for an item without a text id.
 * MemoryVoiceLibrary holds the JSON, not the items, so write goes through toJson and readAll
 * through fromJson. Its two lists, records and WAV bytes, are matched by id alone, and both write
 * and remove check the id before touching them.
 */
#include "app/voice/voice_library.hpp"

#include <QDate>
#include <QRegularExpression>
#include <QTime>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace ondrel::app {

namespace {

// The order must be that of the enumerators, here and in styleNames: nameOf indexes by the enum's
// value, and the parsing functions cast the found index back to the enum.
constexpr std::array<std::string_view, 2> kindNames{"raw", "mixed"};
constexpr std::array<std::string_view, 7> styleNames{"pop", "soul", "blues", "rock", "jazz", "classical", "other"};

// std::round takes halves away from zero: 0.0625 becomes 62.5, then 63, then 0.063.
double rounded3(double value) { return std::round(value * 1000) / 1000; }

}  // namespace

std::string_view nameOf(VoiceKind kind) { return kindNames.at(static_cast<std::size_t>(kind)); }

std::string_view nameOf(ReferenceStyle style) { return styleNames.at(static_cast<std::size_t>(style)); }

VoiceKind voiceKindOf(const Json& value) {
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        for (std::size_t i = 0; i < kindNames.size(); ++i) {
            if (text == kindNames[i]) return static_cast<VoiceKind>(i);
        }
    }
    return VoiceKind::mixed;
}

ReferenceStyle referenceStyleOf(const Json& value) {
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        for (std::size_t i = 0; i < styleNames.size(); ++i) {
            if (text == styleNames[i]) return static_cast<ReferenceStyle>(i);
        }
    }
    return ReferenceStyle::other;
}

SingingStyle singingStyleOf(ReferenceStyle style) {
    return style == ReferenceStyle::classical ? SingingStyle::classical : SingingStyle::contemporary;
}

bool isSafeItemId(std::string_view id) {
    // Neither a dot nor a slash passes, so an id is a single path component and "../x" is refused.
    // The ranges are spelled out so that the locale plays no part.
    return !id.empty() && id.size() <= 64 && std::all_of(id.begin(), id.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '_';
           });
}

void requireSafeItemId(const std::string& id) {
    if (!isSafeItemId(id)) throw FileSystemError("not a voice id that can name a folder", id);
}

std::string localTimeText(const QDateTime& time) {
    // The conversion comes first because the text carries no zone; parseLocalTime reads such a
    // text back as local time.
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz")).toStdString();
}

std::optional<QDateTime> parseLocalTime(std::string_view text) {
    // One pattern per thread: readAll parses on worker threads.
    thread_local const QRegularExpression form(QStringLiteral(
        R"(^([+-]?\d{4,6})-?(\d\d)-?(\d\d)(?:[ T](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d+))?)?)?( ?[zZ]| ?([-+])(\d\d)(?::?(\d\d))?)?)?$)"));
    // Groups: 1 to 3 are the date, 4 to 6 the time, 7 the fraction, 8 the whole zone designator, 9
    // its sign, 10 and 11 its hours and minutes. In "20261214" the year first takes six digits,
    // then gives back two so that month and day can match.
    const QRegularExpressionMatch parts =
        form.match(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    if (!parts.hasMatch()) return std::nullopt;
    // A group that took no part counts as 0, so a bare date means midnight and "2026-12-14T09"
    // means 09:00:00.
    const auto number = [&](int group, int otherwise = 0) {
        return parts.hasCaptured(group) ? parts.captured(group).toInt() : otherwise;
    };
    const QDate date(number(1), number(2), number(3));
    int milliseconds = 0;
    // Padded, then cut to three digits, not rounded: "5" gives 500, "25" gives 250 and "1239"
    // gives 123.
    if (parts.hasCaptured(7)) milliseconds = (parts.captured(7) + QStringLiteral("00")).left(3).toInt();
    const QTime time(number(4), number(5), number(6), milliseconds);
    // The pattern checks only the number of digits; month 13 or hour 24 is turned away here.
    if (!date.isValid() || !time.isValid()) return std::nullopt;
    QDateTime local;
    if (parts.hasCaptured(8)) {
        // "Z" captures neither sign nor digits and leaves 0. "-0330" gives 3 * 3600 + 30 * 60 =
        // 12600, negated below.
        int offset = number(10) * 3600 + number(11) * 60;
        if (parts.captured(9) == QStringLiteral("-")) offset = -offset;
        local = QDateTime(date, time, Qt::OffsetFromUTC, offset).toLocalTime();
    } else {
        local = QDateTime(date, time, Qt::LocalTime);
    }
    if (!local.isValid()) return std::nullopt;
    return local;
}

QDateTime defaultAddedTime() { return QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::LocalTime); }

Json VoiceItem::toJson() const {
    Json json = Json::object();
    json["id"] = id;
    json["name"] = name;
    json["source"] = source;
    json["kind"] = std::string(nameOf(kind));
    json["style"] = std::string(nameOf(style));
    json["added"] = localTimeText(added.isValid() ? added : defaultAddedTime());
    json["seconds"] = seconds;
    Json outline = Json::array();
    for (const double peak : peaks) outline.push_back(rounded3(peak));
    json["peaks"] = std::move(outline);
    if (report) json["report"] = *report;
    json["annotations"] = recordsToJson(annotations);
    return json;
}

VoiceItem VoiceItem::fromJson(const Json& json) {
    requireObject(json, "a voice");
    VoiceItem item;
    const Json& id = member(json, "id");
    if (!id.is_string()) throw TypeError("a voice has no text \"id\"");
    item.id = id.get<std::string>();
    item.name = optionalText(json, "name").value_or("");
    item.source = optionalText(json, "source").value_or("");
    // The defaults stay only when the key is absent: without "style" an item is pop, while an
    // unknown style text makes it other.
    if (const auto kind = json.find("kind"); kind != json.end()) item.kind = voiceKindOf(*kind);
    if (const auto style = json.find("style"); style != json.end()) item.style = referenceStyleOf(*style);
    const std::optional<std::string> added = optionalText(json, "added");
    item.added = (added ? parseLocalTime(*added) : std::nullopt).value_or(defaultAddedTime());
    item.seconds = optionalDouble(json, "seconds").value_or(0.0);
    if (const Json* peaks = optionalList(json, "peaks")) {
        item.peaks.reserve(peaks->size());
        for (const Json& peak : *peaks) item.peaks.push_back(toDouble(peak, "a peak"));
    }
    if (const Json& report = optionalObjectMember(json, "report"); report.is_object()) {
        // Each call allocates a new object, so two reads of one record hold equal reports at
        // different addresses; only copies of one item share theirs.
        item.report = std::make_shared<const Json>(report);
    }
    if (const Json* annotations = optionalList(json, "annotations")) {
        for (const Json& annotation : *annotations) item.annotations.push_back(Annotation::fromJson(annotation));
    }
    return item;
}

QCoro::Task<std::vector<VoiceItem>> MemoryVoiceLibrary::readAll() {
    std::vector<VoiceItem> items;
    items.reserve(items_.size());
    for (const auto& [id, json] : items_) items.push_back(VoiceItem::fromJson(json));
    co_return items;
}

QCoro::Task<> MemoryVoiceLibrary::write(VoiceItem item, std::optional<WavBytes> wav) {
    requireSafeItemId(item.id);
    // The item is converted and checked before either list changes, so one that is refused leaves
    // the stored record and WAV as they were.
    Json json = item.toJson();
    writeCompact(json);  // refuses what the file library could not write either
    // Generic, to fit the entries of both lists. It still works for the second search because
    // emplace_back copies item.id.
    const auto sameId = [&](const auto& entry) { return entry.first == item.id; };
    if (auto stored = std::find_if(items_.begin(), items_.end(), sameId); stored != items_.end()) {
        stored->second = std::move(json);
    } else {
        items_.emplace_back(item.id, std::move(json));
    }
    if (wav) {
        if (auto stored = std::find_if(wavs_.begin(), wavs_.end(), sameId); stored != wavs_.end()) {
            stored->second = std::move(*wav);
        } else {
            wavs_.emplace_back(item.id, std::move(*wav));
        }
    }
    // With no co_await in the body, this makes the function a coroutine, so what is thrown above
    // reaches the caller through the awaited task.
    co_return;
}

QCoro::Task<> MemoryVoiceLibrary::remove(std::string id) {
    requireSafeItemId(id);
    std::erase_if(items_, [&](const auto& entry) { return entry.first == id; });
    std::erase_if(wavs_, [&](const auto& entry) { return entry.first == id; });
    co_return;
}

QCoro::Task<std::optional<WavBytes>> MemoryVoiceLibrary::readWav(std::string id) {
    std::optional<WavBytes> wav;
    for (const auto& [stored, bytes] : wavs_) {
        // At most one entry matches, since write replaces the bytes of an id it already has.
        if (stored == id) wav = bytes;
    }
    co_return wav;
}

}  // namespace ondrel::app

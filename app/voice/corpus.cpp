/*
 * Builds the name and manifest of a voice archive and finds the voices in an existing one. Reading
 * scans the entries for the first manifest of the right format, takes the folder it lies in as a
 * prefix, and looks up each listed voice's two files below that prefix. The item's JSON is decoded
 * during the scan, while the audio is read only when an entry's function is called. The scan
 * blocks, so a coroutine wrapper runs it on a worker.
 */
#include "app/voice/corpus.hpp"

#include "app/voice/voice_store_io.hpp"

#include <utility>

namespace ondrel::app {

namespace {

constexpr std::string_view manifestName = "manifest.json";

// The entry's bytes as strict UTF-8 JSON (the parser refuses malformed UTF-8 in texts).
Json jsonOf(const ZipArchive& archive, std::size_t index) {
    const std::vector<std::uint8_t> bytes = archive.read(index);
    return Json::parse(bytes.begin(), bytes.end());
}

// "a/b/manifest.json" gives "manifest.json", a name without a slash comes back whole, and "a/b/"
// gives an empty text. The result points into the caller's characters and must not outlive them.
std::string_view lastSegment(std::string_view name) {
    const std::size_t slash = name.rfind('/');
    return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

}  // namespace

std::string corpusFileName(const QDateTime& time) {
    return "ondrel-voices-" + localTimeText(time).substr(0, 10) + ".zip";
}

Json corpusManifest(const std::vector<VoiceItem>& items, const QDateTime& time) {
    Json voices = Json::array();
    // corpusIn looks voices up by id alone and keeps this order; it does not read the name.
    for (const VoiceItem& item : items) voices.push_back(Json{{"id", item.id}, {"name", item.name}});
    Json manifest = Json::object();
    manifest["format"] = std::string(corpusFormat);
    manifest["version"] = 1;
    manifest["exported"] = localTimeText(time);
    manifest["voices"] = std::move(voices);
    return manifest;
}

std::optional<std::vector<CorpusEntry>> corpusIn(const std::shared_ptr<ZipArchive>& archive) {
    const std::vector<ZipEntry>& entries = archive->entries();
    std::optional<Json> manifest;
    std::string prefix;
    for (std::size_t i = 0; i < entries.size() && !manifest; ++i) {
        const ZipEntry& entry = entries[i];
        if (!entry.file || lastSegment(entry.name) != manifestName) continue;
        try {
            Json json = jsonOf(*archive, i);
            if (!json.is_object()) continue;
            const Json& format = member(json, "format");
            if (!format.is_string() || format.get_ref<const std::string&>() != corpusFormat) continue;
            // format refers into json, so the move has to wait until the check above is done.
            manifest = std::move(json);
            // Keeps the path with its slash: "old/ondrel-voices/manifest.json" gives
            // "old/ondrel-voices/", and a manifest at the top level gives an empty prefix.
            prefix = entry.name.substr(0, entry.name.size() - manifestName.size());
        } catch (const std::exception&) {
            // Not the manifest; look on.
        }
    }
    if (!manifest) return std::nullopt;

    std::vector<CorpusEntry> voices;
    const Json& list = member(*manifest, "voices");
    // An empty list means a corpus without voices, which callers can tell from nullopt, no corpus
    // at all.
    if (list.is_null()) return voices;
    if (!list.is_array()) throw FormatError("the corpus's \"voices\" is not a list");
    for (const Json& voice : list) {
        if (!voice.is_object()) throw FormatError("a voice of the corpus is not an object");
        const Json& id = member(voice, "id");
        if (!id.is_string() || !isSafeItemId(id.get_ref<const std::string&>())) continue;
        const std::string folder = prefix + id.get<std::string>() + "/";
        const std::optional<std::size_t> json = archive->find(folder + "voice.json");
        const std::optional<std::size_t> wav = archive->find(folder + "voice.wav");
        if (!json || !wav) continue;
        std::optional<VoiceItem> item;
        try {
            item = VoiceItem::fromJson(jsonOf(*archive, *json));
        } catch (const std::exception&) {
            continue;
        }
        // This id comes from voice.json and may differ from the manifest's, which was checked
        // above. It is the one handed on with the entry, so it must pass too.
        if (!isSafeItemId(item->id)) continue;
        const std::size_t index = *wav;
        // The function holds its own share of the archive, so it still works after the caller has
        // dropped theirs.
        voices.push_back(CorpusEntry{std::move(*item), [archive, index] { return loadEntry(archive, index); }});
    }
    return voices;
}

QCoro::Task<std::optional<std::vector<CorpusEntry>>> corpusOf(std::shared_ptr<ZipArchive> archive) {
    QCoro::Task<std::optional<std::vector<CorpusEntry>>> reading =
        offThread<std::optional<std::vector<CorpusEntry>>>([archive] { return corpusIn(archive); });
    std::optional<std::vector<CorpusEntry>> voices = co_await reading;
    co_return voices;
}

}  // namespace ondrel::app

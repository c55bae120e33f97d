/*
 * Gathers the store's records into one JSON text for export, or wipes them and loads the app's
 * data afresh. Both jobs go through the same store reference and the same set of names, so a data
 * record the export skips is also one the erase is told to spare. The forget and reload steps come
 * in as callables; keptDataOf builds them from the preset book, whose load runs ahead of the extra
 * reload steps.
 */
#include "app/rig/kept_data.hpp"

#include "app/rig/preset_book.hpp"

#include <algorithm>
#include <utility>
#include <vector>

namespace ondrel::app {

KeptData::KeptData(PresetStore& store, Action forget, Action reload, Now now)
    : store_(store), forget_(std::move(forget)), reload_(std::move(reload)), now_(std::move(now)) {}

const std::set<std::string>& KeptData::keptNames() {
    static const std::set<std::string> names{"tone3000-library", "progress_sync"};
    return names;
}

KeptData keptDataOf(PresetBook& book, PresetStore& store, std::vector<KeptData::Action> alsoReload,
                    KeptData::Now now) {
    // The steps are made by coroutines that hold what they need as parameters, not as captures of
    // a lambda that may be gone before they end.
    KeptData::Action forget = [&book]() -> QCoro::Task<> { return book.forgetAll(); };
    KeptData::Action reload = [&book, alsoReload = std::move(alsoReload)]() -> QCoro::Task<> {
        return [](PresetBook& book, std::vector<KeptData::Action> steps) -> QCoro::Task<> {
            // An error here or in one of the steps leaves the steps after it unrun.
            auto loading = book.load();
            co_await loading;
            for (const KeptData::Action& step : steps) {
                auto reloading = step();
                co_await reloading;
            }
        }(book, alsoReload);
    };
    return KeptData(store, std::move(forget), std::move(reload), std::move(now));
}

// The Z in the format is a plain letter, not a conversion, so the time has to be moved to UTC
// first: 19:04 at +01:00 is written as 18:04.
std::string utcText(const QDateTime& time) {
    return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ")).toStdString();
}

QCoro::Task<std::string> KeptData::exportText() {
    QCoro::Task<std::vector<PresetPtr>> reading = store_.readAll();
    std::vector<PresetPtr> presets = co_await reading;
    // std::string compares by char value: upper case before lower case, no locale.
    std::stable_sort(presets.begin(), presets.end(),
                     [](const PresetPtr& a, const PresetPtr& b) { return a->name < b->name; });

    QCoro::Task<std::vector<std::string>> listing = store_.dataNames();
    std::vector<std::string> names = co_await listing;
    std::sort(names.begin(), names.end());
    Json data = Json::object();
    for (const std::string& name : names) {
        if (keptNames().count(name) != 0) continue;
        JsonPtr record;
        // Only the read of a single record is guarded. An error from reading the presets, the
        // names or the session ends the export.
        try {
            QCoro::Task<JsonPtr> readingRecord = store_.readData(name);
            record = co_await readingRecord;
        } catch (const std::exception&) {
            continue;  // left out; the export goes on
        }
        if (record) data[name] = *record;
    }

    QCoro::Task<JsonPtr> readingSession = store_.readSession();
    const JsonPtr session = co_await readingSession;

    Json out = Json::object();
    out["format"] = "ondrel-studio-data";
    out["version"] = 1;
    out["exported_at"] = utcText(now_());
    Json list = Json::array();
    for (const PresetPtr& preset : presets) list.push_back(preset->toJson());
    out["presets"] = std::move(list);
    if (session) out["session"] = *session;
    out["data"] = std::move(data);
    std::string text = out.dump(2);
    co_return text;
}

// The book is emptied while the store is still untouched, so a failure there erases nothing. If
// erasing the store fails, the reload is skipped and the book stays as the forget step left it.
QCoro::Task<> KeptData::erase() {
    QCoro::Task<> forgetting = forget_();
    co_await forgetting;
    QCoro::Task<> erasing = store_.eraseAll(keptNames());
    co_await erasing;
    QCoro::Task<> reloading = reload_();
    co_await reloading;
}

}  // namespace ondrel::app

/*
 * Keeps a list of the account's online presets in step with the server and turns its entries into
 * local presets. Requests go through the account; the replies are parsed by OnlinePreset::fromJson
 * before they reach presets_, which stays empty until a first list, put or delete succeeds. Each
 * operation changes presets_ only after its request has succeeded and then emits changed. download
 * takes the other road: it writes to the book's store and leaves presets_ alone.
 */
#include "app/server/online_presets.hpp"

#include "app/rig/library.hpp"
#include "app/rig/preset_book.hpp"
#include "app/rig/preset_store_io.hpp"
#include "app/server/account.hpp"
#include "app/server/ids.hpp"

#include <QUrl>

#include <memory>
#include <set>
#include <utility>

namespace ondrel::app {
namespace {

QString lowered(const std::string& text) { return QString::fromStdString(text).toLower(); }

}  // namespace

OnlinePreset OnlinePreset::fromJson(const Json& json) {
    requireObject(json, "an online preset");
    OnlinePreset preset;
    preset.id = requireText(json, "id");
    // The id becomes one path segment: these three would name another path.
    if (preset.id.empty() || preset.id == "." || preset.id == "..")
        throw FormatError("an online preset has the id `" + preset.id + "`");
    // A missing name or note becomes an empty text, while a missing id or setup refuses the whole
    // preset.
    preset.name = optionalText(json, "name").value_or("");
    preset.notes = optionalText(json, "notes").value_or("");
    preset.setup = RigSetup::fromJson(requireObjectMember(json, "setup"));
    if (const Json* snapshots = optionalList(json, "snapshots")) {
        for (const Json& entry : *snapshots) {
            requireObject(entry, "an online snapshot");
            NamedSnapshot named;
            named.name = requireText(entry, "name");
            named.snapshot = Snapshot::fromJson(requireObjectMember(entry, "snapshot"));
            preset.snapshots.push_back(std::move(named));
        }
    }
    return preset;
}

// The local id and the carried assets are left out; putOnline takes the id from the server's
// reply.
Json OnlinePreset::bodyOf(const Preset& preset) {
    Json snapshots = Json::array();
    for (const NamedSnapshot& named : preset.snapshots)
        snapshots.push_back(Json{{"name", named.name}, {"snapshot", named.snapshot.toJson()}});
    Json body = Json::object();
    body["name"] = preset.name;
    body["notes"] = preset.notes;
    body["setup"] = preset.setup.toJson();
    body["snapshots"] = std::move(snapshots);
    return body;
}

QString presetPath(const std::string& id) {
    // Encoding keeps the id inside its segment: "a/b" gives "/presets/a%2Fb". Dots are not
    // encoded, which is why fromJson refuses "." and "..".
    return QStringLiteral("/presets/") + QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(id)));
}

QString pagePath(const std::optional<std::string>& cursor) {
    QString path = QStringLiteral("/presets?limit=100");
    // Unencoded, a cursor such as "a&b" would end at the "&" and start another parameter.
    if (cursor) path += QStringLiteral("&after=") + QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(*cursor)));
    return path;
}

OnlinePresets::OnlinePresets(Account& account, PresetBook& book, QObject* parent)
    : QObject(parent), account_(account), book_(book) {}

QCoro::Task<> OnlinePresets::refresh() {
    if (!account_.signedIn()) co_return;
    failure_.reset();
    emit changed();
    // Pages gather here and replace presets_ only once the last one is read, so a failure halfway
    // leaves the earlier list standing.
    std::vector<OnlinePreset> read;
    std::optional<std::string> cursor;
    // A server that hands back a cursor already followed, or pages without end, would keep the
    // refresh going and the list growing for ever: that is an answer the app cannot read.
    std::set<std::string> followed;
    try {
        do {
            // The first page has no cursor, so 999 different cursors may follow it, 1000 pages in
            // all; the thousandth cursor throws before its request. The failure is caught below
            // and kept in failure_.
            if (cursor && (!followed.insert(*cursor).second || followed.size() >= maxOnlinePresetPages))
                throw ServerFailure(QStringLiteral("unreadable"));
            QCoro::Task<Json> asking = account_.call(QStringLiteral("GET"), pagePath(cursor));
            const Json page = co_await asking;
            for (const Json& entry : listOf<Json>(page, "presets", [](const Json& e) { return e; }))
                read.push_back(OnlinePreset::fromJson(entry));
            cursor = optionalText(page, "next");
        } while (cursor);
        presets_ = std::move(read);
    } catch (const ServerFailure& failure) {
        failure_ = failure;
    } catch (...) {
        // Listeners are told before the error goes on to the caller, because the code after the
        // try block is then skipped.
        emit changed();
        throw;
    }
    emit changed();
}

QCoro::Task<OnlinePreset> OnlinePresets::putOnline(Preset preset) {
    QCoro::Task<Json> putting = account_.call(QStringLiteral("POST"), QStringLiteral("/presets"), OnlinePreset::bodyOf(preset));
    const Json reply = co_await putting;
    OnlinePreset made = OnlinePreset::fromJson(requireObjectMember(reply, "preset"));
    // The list is copied after the reply, so changes made to presets_ during the wait are kept. A
    // list not read yet counts as empty.
    std::vector<OnlinePreset> list = presets_.value_or(std::vector<OnlinePreset>{});
    list.push_back(made);
    presets_ = std::move(list);
    emit changed();
    co_return made;
}

// The preset is taken by value: a caller may pass an element of presets(), and that list can be
// replaced while the request runs.
QCoro::Task<> OnlinePresets::deleteOnline(OnlinePreset preset) {
    QCoro::Task<Json> deleting = account_.call(QStringLiteral("DELETE"), presetPath(preset.id));
    co_await deleting;
    std::vector<OnlinePreset> list;
    for (const OnlinePreset& held : presets_.value_or(std::vector<OnlinePreset>{}))
        if (held.id != preset.id) list.push_back(held);
    presets_ = std::move(list);
    emit changed();
}

std::optional<Preset> OnlinePresets::sameName(const OnlinePreset& preset) const {
    // Lowering both names as QString rather than byte by byte also matches letters outside ASCII.
    const QString name = lowered(preset.name);
    for (const Preset& local : book_.presets())
        if (lowered(local.name) == name) return local;
    return std::nullopt;
}

QCoro::Task<Preset> OnlinePresets::download(OnlinePreset online) {
    const std::optional<Preset> local = sameName(online);
    // The assets the online setup refers to decide what is carried over from the namesake. If the
    // local preset carries A and B and the online one uses B and C, B is kept, A is dropped and C
    // is left for missing to report.
    std::set<std::string> used;
    for (const SetupBlock& block : online.setup.blocks) used.insert(block.asset);

    Preset preset;
    // Reusing the local id makes the write replace the namesake instead of adding a second preset
    // beside it.
    preset.id = local ? local->id : newUuid();
    preset.name = online.name;
    preset.notes = online.notes;
    preset.setup = online.setup;
    preset.snapshots = online.snapshots;
    if (local) {
        for (const auto& [asset, carried] : local->assets)
            if (used.count(asset) != 0) preset.assets.put(asset, carried);
    }
    // The write must end before the load, which would otherwise bring back the book without this
    // preset. If the write throws, the book is not reloaded.
    QCoro::Task<> writing = book_.store().write(std::make_shared<const Preset>(preset));
    co_await writing;
    QCoro::Task<> loading = book_.load();
    co_await loading;
    co_return preset;
}

std::vector<MissingBlock> OnlinePresets::missing(const Preset& preset) const {
    std::vector<MissingBlock> out;
    const std::vector<LibraryItem>& library = book_.library().items();
    for (std::size_t i = 0; i < preset.setup.blocks.size(); ++i) {
        const std::string& asset = preset.setup.blocks[i].asset;
        if (itemOf(library, asset) != nullptr || preset.assets.contains(asset)) continue;
        // An asset used by two blocks is listed twice, told apart by position.
        out.push_back(MissingBlock{asset, i});
    }
    return out;
}

}  // namespace ondrel::app

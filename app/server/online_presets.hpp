#pragma once
// Presets kept online: the account's shelf of rig presets on the server, listed page by page, put
// online from a local preset, deleted online, and downloaded into the device's own presets. Only
// the rig setup, the snapshots, the name and the notes travel; the captures and circuits a preset
// carries stay on the device, and missing tells which blocks of a preset lack their gear here.
//
// The presets dialog makes one while the account is signed in. Runs on the UI thread.
#include "app/protocol/json.hpp"
#include "app/protocol/records.hpp"
#include "app/rig/presets.hpp"
#include "app/server/server.hpp"

#include <QCoroTask>
#include <QObject>

#include <optional>
#include <string>
#include <vector>

namespace ondrel::app {

class Account;
class PresetBook;

struct OnlinePreset {
    std::string id;  // the server's
    std::string name;
    std::string notes;
    RigSetup setup;
    std::vector<NamedSnapshot> snapshots;  // without colours

    // {"id" (required; "", "." and ".." are refused), "name", "notes", "setup" (required),
    // "snapshots": [{"name", "snapshot"}]}; throws TypeError or FormatError.
    static OnlinePreset fromJson(const Json& json);
    // The body of a put: {"name", "notes", "setup", "snapshots": [{"name", "snapshot"}]}.
    static Json bodyOf(const Preset& preset);
};

// A block whose gear is neither in the library nor carried by the preset.
struct MissingBlock {
    std::string asset;
    std::size_t position = 0;  // from 0
    friend bool operator==(const MissingBlock&, const MissingBlock&) = default;
};

// The path of one online preset: its id percent-encoded as one path segment.
QString presetPath(const std::string& id);
// The path of a page of the list: the cursor percent-encoded as a query value.
QString pagePath(const std::optional<std::string>& cursor);
// The most pages one refresh reads (a hundred thousand presets at a hundred a page).
inline constexpr std::size_t maxOnlinePresetPages = 1000;

class OnlinePresets : public QObject {
    Q_OBJECT
  public:
    // Both outlive the shelf.
    OnlinePresets(Account& account, PresetBook& book, QObject* parent = nullptr);

    // Reads every page (signed in only); a ServerFailure is kept in failure(), other errors pass.
    QCoro::Task<> refresh();
    // The server's copy of the preset, added to the list; throws ServerFailure.
    QCoro::Task<OnlinePreset> putOnline(Preset preset);
    // Deletes it online and drops it from the list; throws ServerFailure.
    QCoro::Task<> deleteOnline(OnlinePreset preset);
    // The first local preset whose name equals the online one's, ignoring case.
    std::optional<Preset> sameName(const OnlinePreset& preset) const;
    // Writes the online preset as a local one (replacing the namesake, keeping its id and the
    // carried assets the setup still uses; else under a new random id) and reloads the book.
    QCoro::Task<Preset> download(OnlinePreset preset);
    // The blocks whose asset neither the library nor the preset holds, in chain order.
    std::vector<MissingBlock> missing(const Preset& preset) const;

    const std::optional<std::vector<OnlinePreset>>& presets() const { return presets_; }
    const std::optional<ServerFailure>& failure() const { return failure_; }

  signals:
    void changed();

  private:
    Account& account_;
    PresetBook& book_;
    std::optional<std::vector<OnlinePreset>> presets_;
    std::optional<ServerFailure> failure_;
};

}  // namespace ondrel::app

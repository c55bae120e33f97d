#pragma once
// The notices the preset book leaves for the user, in English or French by the book's own flag:
// short texts the book holds itself rather than members of the text object. Each member gives the
// whole sentence with its arguments put in as they are.
#include <string>
#include <string_view>
#include <vector>

namespace ondrel::app {

class PresetNotices {
  public:
    explicit PresetNotices(bool french) : french_(french) {}

    // Preset files the store set aside at one load: count is at least 1.
    std::string setAside(int count) const;
    // The same, naming the file each was kept as and why it was set aside.
    struct KeptAside {
        std::string kept;  // below the store's folder: "presets/a.json.damaged"
        std::string why;   // StoreNotices::why
    };
    std::string setAsideAs(const std::vector<KeptAside>& files) const;
    std::string loadedWithLooper(std::string_view name) const;
    std::string needsGear(std::string_view name, std::string_view asset) const;
    std::string notLoaded(std::string_view name, std::string_view detail) const;
    std::string readOnly(std::string_view name) const;
    std::string snapshotNotOfRig(std::string_view snapshot, std::string_view preset) const;
    std::string snapshotNeedsCapture(std::string_view snapshot, std::string_view asset) const;
    std::string snapshotNotBuilt(std::string_view snapshot, std::string_view gear, std::string_view error) const;
    // The name of a duplicate.
    std::string copyName(std::string_view name) const;
    std::string sessionNeedsTone3000() const;
    // The gear the restored session came back without, named in order.
    std::string sessionBackWithout(const std::vector<std::string>& gear) const;

  private:
    std::string t(std::string_view english, std::string_view french) const {
        return std::string(french_ ? french : english);
    }
    bool french_;
};

}  // namespace ondrel::app

#pragma once
// The workout screens' models on the simulated engine and virtual time: a rig controller, the
// lessons model over an in-memory store, its practice history, and builders of lessons.
#include "app/lessons/lessons.hpp"
#include "app/lessons/tests/run_support.hpp"
#include "app/rig/preset_book.hpp"
#include "app/rig/preset_store_io.hpp"
#include "app/rig/library.hpp"

#include <QCoroTimer>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ondrel::app::testing {

// Passes the engine's lines through, with the capabilities of its welcome changed.
class Capable final : public Transport {
  public:
    Capable(Transport& inner, std::function<void(Json&)> change) : inner_(inner), change_(std::move(change)) {
        QObject::connect(&inner_, &Transport::incoming, this, [this](const std::string& line) {
            Json json = Json::parse(line);
            if (json.value("type", "") == "welcome") {
                change_(json["capabilities"]);
                emit incoming(json.dump());
            } else {
                emit incoming(line);
            }
        });
    }
    void send(std::string_view line) override { inner_.send(line); }
    QString description() const override { return inner_.description(); }

  private:
    Transport& inner_;
    std::function<void(Json&)> change_;
};

// Kept media whose reads wait until released.
class HeldMedia final : public KeptMedia {
  public:
    HeldMedia() { gate.setSingleShot(true); }
    QCoro::Task<std::optional<MediumBytes>> read(std::string name) override {
        if (held) co_await &gate;
        auto found = kept.find(name);
        if (found == kept.end()) co_return std::nullopt;
        MediumBytes bytes = found->second;  // a copy: co_return of the entry would move it away
        co_return bytes;
    }
    QCoro::Task<> write(std::string name, MediumBytes bytes) override {
        kept[name] = std::move(bytes);
        co_return;
    }
    // Reads wait from now on.
    void hold() {
        held = true;
        gate.start(3600 * 1000);
    }
    // The held reads go on at the next turn of the event loop.
    void release() {
        held = false;
        gate.start(0);
    }

    bool held = false;
    std::map<std::string, MediumBytes> kept;
    QTimer gate;
};

inline std::string shaText(const std::vector<std::uint8_t>& bytes) {
    return sha256Of(bytes).toHex().toStdString();
}

inline LessonItem workoutOf(std::vector<Exercise> exercises, std::string id = "w1") {
    LessonItem item;
    item.id = std::move(id);
    item.kind = LessonKind::workout;
    item.title = "Blues shuffle";
    item.exercises = std::move(exercises);
    return item;
}

// The lessons model on a rig controller, with the practice history on a memory store.
class WorkoutModels {
  public:
    WorkoutModels(RigController& rig, Catalogue catalogue = {})
        : book(rig, false, library, store), progress(store),
          lessons(std::move(catalogue), rig, "en", *keptCatalogue, media, library, book, progress, nullptr) {}

    // Lets queued work and saves run.
    static void settle() {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }

    MemoryPresetStore store;
    GearList library;
    PresetBook book;
    Progress progress;
    std::unique_ptr<KeptCatalogue> keptCatalogue = openKeptCatalogue(std::nullopt);
    HeldMedia media;
    Lessons lessons;
};

}  // namespace ondrel::app::testing

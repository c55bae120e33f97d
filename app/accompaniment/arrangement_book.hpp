#pragma once
// The arrangement book: the user's saved song plans under their names and the name of the plan
// open last, kept in the data record "arrangements" of the app store:
//   {"current": name (only when there is one), "plans": [{"name": name, "plan": {...}}, ...]}
// with the plans ordered by name (UTF-16 code units, so upper case sorts first). The book treats
// a plan as an opaque JSON object: it neither checks nor changes it.
//
// Everything runs on the UI thread. The book notifies (changed) after load, save and delete.
#include "app/protocol/json.hpp"
#include "app/rig/preset_store_io.hpp"

#include <QCoroTask>
#include <QObject>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ondrel::app::accompaniment {

class ArrangementBook : public QObject {
    Q_OBJECT
  public:
    // The name of the data record.
    static constexpr const char* recordName = "arrangements";

    // An empty book; nothing is read until load. The store outlives the book.
    explicit ArrangementBook(PresetStore& store, QObject* parent = nullptr);

    // Replaces the whole book with the record; a missing or unreadable record gives an empty
    // book, and entries of the wrong shape are dropped.
    QCoro::Task<> load();

    // The names of the saved plans, in the record's order.
    std::vector<std::string> names() const;
    // The plan kept under the name, or none.
    std::optional<Json> plan(const std::string& name) const;
    const std::optional<std::string>& current() const { return current_; }

    // Keeps the plan under the name (replacing one of that name) and makes it current, notifies,
    // then writes the record. Completes when the record is written; a failed write fails the
    // task, and the book keeps the change.
    QCoro::Task<> save(std::string name, Json plan);
    // Removes the plan of that name (and the current name when it was current), notifies, then
    // writes the record.
    QCoro::Task<> remove(std::string name);

  signals:
    void changed();

  private:
    // Names compared by their UTF-16 code units.
    struct NameOrder {
        bool operator()(const std::string& a, const std::string& b) const;
    };

    Json record() const;
    QCoro::Task<> write();

    PresetStore& store_;
    std::map<std::string, Json, NameOrder> plans_;
    std::optional<std::string> current_;
};

}  // namespace ondrel::app::accompaniment

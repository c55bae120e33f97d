/*
 * Keeps named plans in a sorted map and mirrors them to one record of the store. Loading replaces
 * the map only after the store has answered. Saving and removing change the map first, emit
 * changed, and then hand the store a full copy of the book, so listeners see the new state before
 * the write ends. All three keep one rule: current_ is either empty or a key of plans_.
 */
#include "app/accompaniment/arrangement_book.hpp"

#include <QPointer>
#include <QString>

#include <exception>
#include <memory>
#include <utility>

namespace ondrel::app::accompaniment {

bool ArrangementBook::NameOrder::operator()(const std::string& a, const std::string& b) const {
    // This differs from comparing the UTF-8 bytes: U+1F3B8 starts with the surrogate D83C and so
    // sorts before U+FF21, while its bytes sort after.
    return QString::compare(QString::fromStdString(a), QString::fromStdString(b), Qt::CaseSensitive) < 0;
}

ArrangementBook::ArrangementBook(PresetStore& store, QObject* parent) : QObject(parent), store_(store) {}

QCoro::Task<> ArrangementBook::load() {
    JsonPtr kept;
    // The record is read while the book may go away; nothing of it is touched after that.
    const QPointer<ArrangementBook> alive(this);
    try {
        QCoro::Task<JsonPtr> reading = store_.readData(recordName);
        kept = co_await reading;
    } catch (const std::exception&) {
        kept.reset();  // an unreadable record counts as none
    }
    if (!alive) co_return;
    plans_.clear();
    current_.reset();
    if (kept && kept->is_object()) {
        const Json& plans = member(*kept, "plans");
        if (plans.is_array()) {
            for (const Json& entry : plans) {
                const Json& name = member(entry, "name");
                const Json& plan = member(entry, "plan");
                if (!entry.is_object() || !name.is_string() || !plan.is_object()) continue;
                // Of two entries with the same name the later one wins.
                plans_.insert_or_assign(name.get<std::string>(), plan);
            }
        }
        const Json& current = member(*kept, "current");
        // A current name without a kept plan is dropped, so current_ names a plan that plan() can
        // find.
        if (current.is_string() && plans_.count(current.get<std::string>()) != 0) current_ = current.get<std::string>();
    }
    emit changed();
}

std::vector<std::string> ArrangementBook::names() const {
    std::vector<std::string> out;
    out.reserve(plans_.size());
    for (const auto& [name, plan] : plans_) out.push_back(name);
    return out;
}

std::optional<Json> ArrangementBook::plan(const std::string& name) const {
    const auto found = plans_.find(name);
    if (found == plans_.end()) return std::nullopt;
    return found->second;
}

QCoro::Task<> ArrangementBook::save(std::string name, Json plan) {
    // The key is copied here because the name is still needed for current_; only the last use may
    // move it.
    plans_.insert_or_assign(name, std::move(plan));
    current_ = std::move(name);
    emit changed();
    QCoro::Task<> writing = write();
    co_await writing;
}

QCoro::Task<> ArrangementBook::remove(std::string name) {
    // An unknown name erases nothing, but changed and the write still follow.
    plans_.erase(name);
    if (current_ == name) current_.reset();
    emit changed();
    QCoro::Task<> writing = write();
    co_await writing;
}

Json ArrangementBook::record() const {
    Json out = Json::object();
    if (current_) out["current"] = *current_;
    Json plans = Json::array();
    for (const auto& [name, plan] : plans_) {
        Json entry = Json::object();
        entry["name"] = name;
        entry["plan"] = plan;
        plans.push_back(std::move(entry));
    }
    out["plans"] = std::move(plans);
    return out;
}

QCoro::Task<> ArrangementBook::write() {
    // record() copies the plans, so edits made while the write is pending do not reach the data
    // being written.
    auto kept = std::make_shared<const Json>(record());
    QCoro::Task<> writing = store_.writeData(recordName, std::move(kept));
    co_await writing;
}

}  // namespace ondrel::app::accompaniment

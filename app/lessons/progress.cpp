#include "app/lessons/progress.hpp"

#include <QCoroSignal>
#include <QPointer>

#include <algorithm>
#include <exception>
#include <memory>
#include <unordered_set>
#include <utility>

namespace ondrel::app {
namespace {

constexpr const char* recordName = "progress";

const Moment epoch = Moment::utcAt(0);

}  // namespace

Progress::Progress(PresetStore& store, Now now, QObject* parent)
    : QObject(parent), store_(store), now_(std::move(now)) {}

QCoro::Task<> Progress::load() {
    clear();
    problem_.reset();
    setAside_ = false;
    writable_ = true;
    // The record is read while the progress may go away; nothing of it is touched after that.
    const QPointer<Progress> alive(this);
    try {
        auto reading = store_.readData(recordName);
        const JsonPtr record = co_await reading;
        if (!alive) co_return;
        if (record) {
            readRecord(*record);
        } else if (store_.setAside().contains(recordName)) {
            setAside_ = true;
            problem_ = std::string(progressSetAsideProblem);
        }
    } catch (const std::exception&) {
        if (!alive) co_return;
        clear();
        problem_ = std::string(progressUnreadableProblem);
        writable_ = false;
    }
    emit changed();
}

QCoro::Task<> Progress::save() {
    if (!writable_) co_return;
    // The snapshot is taken now, so that later changes do not alter what this save writes.
    const JsonPtr record = std::make_shared<const Json>(toRecord());
    const std::uint64_t ticket = savesMade_++;
    const QPointer<Progress> alive(this);
    while (savesEnded_ < ticket) {
        auto ended = qCoro(this, &Progress::saveEnded);
        co_await ended;
        if (!alive) co_return;
    }
    std::exception_ptr failure;
    try {
        auto writing = store_.writeData(recordName, record);
        co_await writing;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive) co_return;
    ++savesEnded_;
    emit saveEnded();
    if (failure) std::rethrow_exception(failure);
}

QCoro::Task<> Progress::record(Practice practice) {
    if (practice.seconds <= 4) co_return;
    log_.push_back(std::move(practice));
    emit changed();
    const QPointer<Progress> alive(this);
    auto saving = save();
    co_await saving;
    if (alive) callOnChange();
}

QCoro::Task<> Progress::reached(std::string lesson, BestTempos tempos) {
    const BestTempos* held = best_.find(lesson);
    BestTempos best = held ? *held : BestTempos{};
    bool rose = false;
    for (const auto& [index, tempo] : tempos) {
        const double* stored = best.find(index);
        if (tempo > (stored ? *stored : 0.0)) {
            best.put(index, tempo);
            rose = true;
        }
    }
    if (!rose) co_return;
    best_.put(lesson, std::move(best));
    emit changed();
    auto saving = save();
    co_await saving;
}

QCoro::Task<> Progress::setRun(std::string lesson, std::optional<RunPosition> run) {
    if (run) runs_.put(lesson, *run);
    else if (!runs_.remove(lesson)) co_return;
    emit changed();
    auto saving = save();
    co_await saving;
}

QCoro::Task<> Progress::setPosition(std::string lesson, std::int64_t step) {
    positions_.put(lesson, step);
    positionsAt_.put(lesson, now_());
    emit changed();
    const QPointer<Progress> alive(this);
    auto saving = save();
    co_await saving;
    if (alive) callOnChange();
}

QCoro::Task<> Progress::finishTheory(std::string lesson) {
    theoryDone_.put(lesson, now_());
    positions_.remove(lesson);
    positionsAt_.remove(lesson);
    emit changed();
    const QPointer<Progress> alive(this);
    auto saving = save();
    co_await saving;
    if (alive) callOnChange();
}

QCoro::Task<bool> Progress::merge(InsertionMap<std::string, PositionAt> positions, std::vector<Practice> practices,
                                  InsertionMap<std::string, Moment> theoryDone) {
    bool changedAny = false;
    std::unordered_set<std::string> ids;
    ids.reserve(log_.size() + practices.size());
    for (const Practice& practice : log_) ids.insert(practice.id());
    for (Practice& practice : practices) {
        if (!ids.insert(practice.id()).second) continue;
        log_.push_back(std::move(practice));
        changedAny = true;
    }
    // The earliest completion wins.
    for (const auto& [lesson, at] : theoryDone) {
        const Moment* local = theoryDone_.find(lesson);
        if (local && !(at < *local)) continue;
        theoryDone_.put(lesson, at);
        changedAny = true;
    }
    // The later position wins, the larger step between two of the same time.
    for (const auto& [lesson, position] : positions) {
        const std::int64_t* step = positions_.find(lesson);
        const Moment* localAt = positionsAt_.find(lesson);
        const Moment at = localAt ? *localAt : epoch;
        if (step && !(position.at > at) && !(position.at == at && position.step > *step)) continue;
        positions_.put(lesson, position.step);
        positionsAt_.put(lesson, position.at);
        changedAny = true;
    }
    // A lesson read to the end at or after its position's time has no position any more.
    std::vector<std::string> passed;
    for (const auto& [lesson, step] : positions_) {
        const Moment* done = theoryDone_.find(lesson);
        const Moment* at = positionsAt_.find(lesson);
        if (done && *done >= (at ? *at : epoch)) passed.push_back(lesson);
    }
    for (const std::string& lesson : passed) {
        positions_.remove(lesson);
        positionsAt_.remove(lesson);
        changedAny = true;
    }
    if (!changedAny) co_return false;
    std::stable_sort(log_.begin(), log_.end(), [](const Practice& a, const Practice& b) { return a.when < b.when; });
    emit changed();
    auto saving = save();
    co_await saving;
    co_return true;
}

}  // namespace ondrel::app

#include "app/lessons/cursor_calibration.hpp"

#include "app/lessons/engine_ask.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace ondrel::app {

CursorCalibration::CursorCalibration(RigController& controller, Clock* time, QObject* parent)
    : QObject(parent), controller_(controller), time_(time != nullptr ? *time : controller.clock()) {}

CursorCalibration::~CursorCalibration() {
    *alive_ = false;
    stopListening();
}

double CursorCalibration::now() const {
    return static_cast<double>(time_.now().count()) / 1000.0;
}

QCoro::Task<> CursorCalibration::start() {
    auto alive = alive_;
    saved_ = controller_.state().metronome;
    running_ = true;
    startedMeters_.reset();
    stopListening();
    listening_ = connect(&controller_, &RigController::metersChanged, this, [this] { onMeters(); });
    Metronome metronome = *saved_;
    metronome.bpm = 60;
    metronome.beats = 4;
    metronome.unit = 4;
    metronome.drop = 0;
    metronome.on = false;
    auto off = askEngine(controller_, SetMetronome{metronome});
    std::optional<Reply> offReply = co_await off;
    if (!offReply || !*alive || !running_) co_return;
    metronome.on = true;
    auto on = askEngine(controller_, SetMetronome{metronome});
    std::optional<Reply> onReply = co_await on;
    if (!onReply || !*alive || !running_) co_return;
    startedMeters_ = controller_.metersReceived();
}

void CursorCalibration::onMeters() {
    if (!running_ || !startedMeters_ || controller_.metersReceived() == *startedMeters_) return;
    const std::optional<Click>& click = controller_.meters().click;
    if (!click || click->count == lastCount_) return;
    lastCount_ = click->count;
    ++clicks_;
    // The arrival of the meters, not corrected by the click's age: the offsets carry that delay.
    clock_.mark(now(), static_cast<double>(click->count - 1), 1.0);
    emit changed();
}

void CursorCalibration::tap() {
    const std::optional<double> last = clock_.last();
    if (!last) return;
    const double x = now() - *last;
    offsets_.push_back(x - std::round(x));
    while (offsets_.size() > kept) offsets_.pop_front();
    emit changed();
}

std::optional<double> CursorCalibration::measured() const {
    if (offsets_.size() < 4) return std::nullopt;
    std::vector<double> sorted(offsets_.begin(), offsets_.end());
    std::sort(sorted.begin(), sorted.end());
    const std::size_t middle = sorted.size() / 2;
    if (sorted.size() % 2 == 1) return sorted[middle];
    return (sorted[middle - 1] + sorted[middle]) / 2.0;
}

double CursorCalibration::cursor(double latency) const {
    return clock_.at(now(), latency).value_or(0.0);
}

QCoro::Task<> CursorCalibration::stop() {
    if (!running_) co_return;
    auto alive = alive_;
    running_ = false;
    stopListening();
    if (!saved_) co_return;
    auto restored = restoreMetronome(controller_, *saved_, alive);
    co_await restored;
}

void CursorCalibration::dispose() {
    stopListening();
}

void CursorCalibration::stopListening() {
    if (listening_) disconnect(listening_);
    listening_ = {};
}

}  // namespace ondrel::app

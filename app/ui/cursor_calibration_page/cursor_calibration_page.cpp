#include "cursor_calibration_page.hpp"

#include "app/l10n/strings.hpp"
#include "app/lessons/lessons.hpp"
#include "app/ui/discard.hpp"
#include "app/ui/tab_view/tab_view.hpp"

#include <algorithm>
#include <cmath>

namespace ondrel::app {

namespace {

double clamped(double ms) {
    return std::clamp(ms, CursorCalibrationPage::lowest, CursorCalibrationPage::highest);
}

}  // namespace

const Tab& CursorCalibrationPage::bar() {
    static const Tab tab = Tab::fromJson(Json{{"tuning", Json::array({"E2", "A2", "D3", "G3", "B3", "E4"})},
                                              {"capo", 0},
                                              {"beats", 4},
                                              {"unit", 4},
                                              {"tempo", 60},
                                              {"bars", Json::array({"6.0 5.0 4.0 3.0"})}});
    return tab;
}

CursorCalibrationPage::CursorCalibrationPage(QObject* parent) : QObject(parent) {}

CursorCalibrationPage::~CursorCalibrationPage() { leave(); }

QObject* CursorCalibrationPage::lessonsObject() const { return lessons_.data(); }

void CursorCalibrationPage::setLessonsObject(QObject* lessons) { setLessons(qobject_cast<Lessons*>(lessons)); }

void CursorCalibrationPage::setLessons(Lessons* lessons) {
    if (lessons_ == lessons) return;
    lessons_ = lessons;
    if (lessons_) ms_ = clamped(lessons_->latency() * 1000);
    emit changed();
}

void CursorCalibrationPage::setView(QQuickItem* item) {
    if (view_ == item) return;
    view_ = item;
    emit changed();
}

void CursorCalibrationPage::setMs(double ms) {
    ms = clamped(ms);
    if (ms == ms_) return;
    ms_ = ms;
    emit changed();
}

QString CursorCalibrationPage::status() const {
    const S s = S::of(view_ ? static_cast<const QObject*>(view_.data()) : this);
    const std::size_t taps = calibration_ ? calibration_->offsets().size() : 0;
    const std::optional<double> measured = calibration_ ? calibration_->measured() : std::nullopt;
    if (taps < 4 || !measured) return s.playerTapsNeeded(4 - static_cast<int>(taps));
    return s.playerMeasured(static_cast<int>(std::lround(clamped(*measured * 1000))), static_cast<int>(taps));
}

bool CursorCalibrationPage::measuredShown() const {
    return calibration_ && calibration_->offsets().size() >= 4 && calibration_->measured();
}

QString CursorCalibrationPage::delayText() const {
    return S::of(view_ ? static_cast<const QObject*>(view_.data()) : this)
        .playerCursorDelay(static_cast<int>(std::lround(ms_)));
}

void CursorCalibrationPage::shown() {
    if (calibration_ || left_ || !lessons_) return;
    calibration_ = std::make_unique<CursorCalibration>(lessons_->rigController());
    connection_ = connect(calibration_.get(), &CursorCalibration::changed, this, &CursorCalibrationPage::changed);
    discard(calibration_->start());
    emit changed();
}

void CursorCalibrationPage::tap() {
    if (calibration_) calibration_->tap();
}

void CursorCalibrationPage::useMeasure() {
    if (!measuredShown()) return;
    ms_ = clamped(*calibration_->measured() * 1000);
    emit changed();
}

QCoro::Task<> CursorCalibrationPage::save() {
    if (!lessons_) co_return;
    QPointer<CursorCalibrationPage> self = this;
    const double seconds = static_cast<double>(std::lround(ms_)) / 1000;
    auto saving = lessons_->setLatency(seconds);
    co_await saving;
    if (self) emit self->closeWanted();
}

void CursorCalibrationPage::savePressed() { discard(save()); }

void CursorCalibrationPage::leave() {
    if (left_) return;
    left_ = true;
    if (!calibration_) return;
    disconnect(connection_);
    // The calibration stays alive for as long as its stop runs.
    std::shared_ptr<CursorCalibration> held(calibration_.release());
    auto stopping = [](std::shared_ptr<CursorCalibration> calibration) -> QCoro::Task<> {
        auto stop = calibration->stop();
        co_await stop;
    };
    discard(stopping(held));
    held->dispose();
}

void CursorCalibrationPage::bindTab(QQuickItem* item) {
    auto* view = qobject_cast<TabView*>(item);
    if (view == nullptr) return;
    view->setTab(std::make_shared<const Tab>(bar()));
    QPointer<CursorCalibrationPage> self = this;
    view->setCursorFunction([self] {
        return self && self->calibration_ ? self->calibration_->cursor(self->ms_ / 1000) : 0.0;
    });
}

}  // namespace ondrel::app

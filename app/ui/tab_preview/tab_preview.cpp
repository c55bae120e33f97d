#include "tab_preview.hpp"

#include "app/accompaniment/tab_plan.hpp"
#include "app/l10n/strings.hpp"
#include "app/lessons/lessons.hpp"
#include "app/rig/rig_controller.hpp"
#include "app/ui/discard.hpp"
#include "app/ui/tab_view/tab_view.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

namespace ondrel::app {

void GuitarFollow::begin(Tab tab) {
    tab_ = std::move(tab);
    heard_ = false;
}

void GuitarFollow::forget() {
    tab_.reset();
    heard_ = false;
}

bool GuitarFollow::ended(const RigController& rig) {
    if (!tab_) return false;
    const std::optional<GuitarMeter>& meter = rig.meters().guitar;
    if (meter && !meter->ended) {
        heard_ = true;
        return false;
    }
    // Until it is heard playing, an ended meter may still tell of the performance before.
    return heard_;
}

double GuitarFollow::cursor(const RigController& rig) const {
    const std::optional<GuitarMeter>& meter = rig.meters().guitar;
    if (!tab_ || !meter || meter->ended) return 0;
    return accompaniment::clicksAtTick(*tab_, meter->tick);
}

TabPreview::TabPreview(QObject* parent) : QObject(parent) {}

TabPreview::~TabPreview() {
    // The view may be going too: it keeps its cursor, which reads 0 once the preview is gone.
    tabView_.clear();
    disconnect(meters_);
    stop();
}

QObject* TabPreview::lessonsObject() const { return lessons_.data(); }

void TabPreview::setLessonsObject(QObject* lessons) { setLessons(qobject_cast<Lessons*>(lessons)); }

void TabPreview::setLessons(Lessons* lessons) {
    if (lessons_ == lessons) return;
    lessons_ = lessons;
    emit changed();
}

QVariant TabPreview::tabValue() const {
    return tab_ ? QVariant::fromValue(std::make_shared<const Tab>(*tab_)) : QVariant();
}

void TabPreview::setTabValue(const QVariant& value) {
    if (value.metaType() != QMetaType::fromType<std::shared_ptr<const Tab>>()) return;
    const auto tab = value.value<std::shared_ptr<const Tab>>();
    if (tab) setTab(*tab);
}

void TabPreview::setTab(Tab tab) {
    tab_ = std::move(tab);
    emit changed();
}

void TabPreview::setView(QQuickItem* item) {
    if (view_ == item) return;
    view_ = item;
    emit changed();
}

QString TabPreview::harmonics() const {
    return tab_ && tab_->hasHarmonics() ? S::of(view_ ? static_cast<const QObject*>(view_.data()) : this).harmonicsPlucked()
                                        : QString();
}

QCoro::Task<> TabPreview::play() {
    if (!tab_ || !lessons_) co_return;
    QPointer<TabPreview> self = this;
    RigController& rig = lessons_->rigController();
    const S s = S::of(view_ ? static_cast<const QObject*>(view_.data()) : this);
    if (!rig.capabilities() || !rig.capabilities()->guitar) {
        problem_ = s.playerGuitarUnavailable();
        emit changed();
        co_return;
    }
    try {
        const auto bpm = static_cast<std::int64_t>(std::lround(std::clamp(tab_->tempo(), 20.0, 400.0)));
        const accompaniment::GuitarPlan plan = accompaniment::fromTab(*tab_, bpm);
        problem_.clear();
        playing_ = true;
        emit changed();
        PlayGuitar command;
        command.bpm = plan.bpm();
        command.notes.reserve(plan.notes().size());
        for (const accompaniment::GuitarNote& note : plan.notes()) command.notes.push_back(note.toJson());
        PendingReply reply = rig.request(Command{std::move(command)}, true);
        Reply answer = Done{};
        try {
            answer = co_await reply;
        } catch (const ReplyLost&) {
            co_return;
        }
        if (!self) co_return;
        if (const Refused* refused = refusalOf(answer)) {
            playing_ = false;
            problem_ = QString::fromStdString(refused->detail);
            emit changed();
        } else if (playing_ && lessons_) {
            // From here on the engine's meters tell of this performance.
            follow_.begin(*tab_);
            disconnect(meters_);
            meters_ = connect(&lessons_->rigController(), &RigController::metersChanged, this, &TabPreview::metersCame);
            showCursor();
        }
    } catch (const FormatError& e) {
        if (!self) co_return;
        problem_ = QString::fromUtf8(e.what());
        emit changed();
    }
}

void TabPreview::metersCame() {
    if (lessons_ && follow_.ended(lessons_->rigController())) ended();
}

bool TabPreview::leavePlaying() {
    disconnect(meters_);
    follow_.forget();
    showCursor();
    if (!playing_) return false;
    playing_ = false;
    return true;
}

void TabPreview::ended() {
    if (leavePlaying()) emit changed();
}

void TabPreview::stop() {
    if (leavePlaying() && lessons_) lessons_->rigController().request(Command{StopGuitar{}}, true);
}

void TabPreview::playPressed() { discard(play()); }

void TabPreview::showCursor() {
    if (!tabView_) return;
    if (!follow_.following() || !lessons_) {
        tabView_->setCursorFunction({});
        return;
    }
    QPointer<TabPreview> self = this;
    tabView_->setCursorFunction([self] {
        return self && self->lessons_ ? self->follow_.cursor(self->lessons_->rigController()) : 0.0;
    });
}

void TabPreview::bindTab(QQuickItem* item) {
    auto* view = qobject_cast<TabView*>(item);
    if (view == nullptr) return;
    if (tab_) view->setTab(std::make_shared<const Tab>(*tab_));
    tabView_ = view;
    showCursor();
}

}  // namespace ondrel::app

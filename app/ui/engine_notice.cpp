#include "app/ui/engine_notice.hpp"

#include "app/rig/rig_controller.hpp"

#include <QStringList>

namespace ondrel::app {

std::optional<EngineNoticeText> engineNoticeText(const S& texts, bool live, EngineRun run, const QString& failure,
                                                 bool back, const std::vector<LeftOut>& leftOut) {
    if (!live) {
        switch (run) {
            case EngineRun::stopped:
                return EngineNoticeText{texts.rigEngineGaveUp(), true, true};
            case EngineRun::unstartable:
                return EngineNoticeText{texts.rigEngineCannotStart(failure), true, true};
            case EngineRun::starting:
            case EngineRun::running:  // a new engine, not yet given the rig
                return EngineNoticeText{texts.rigEngineRestarting(), false, true};
        }
    }
    if (!leftOut.empty()) {
        QStringList gear;
        for (const LeftOut& out : leftOut) {
            const QString why = out.reason == Reason::unknownAsset ? texts.rigGearNotKept() : QString::fromStdString(out.why);
            gear.append(QStringLiteral("%1 (%2)").arg(QString::fromStdString(out.name), why));
        }
        return EngineNoticeText{texts.rigEngineBackWithout(gear.join(QStringLiteral(", ")), static_cast<int>(gear.size())),
                                false, true};
    }
    if (back) return EngineNoticeText{texts.rigEngineBack(), false, false};
    return std::nullopt;
}

EngineNoticeModel::EngineNoticeModel(QObject* parent) : QObject(parent) {}

EngineNoticeModel::~EngineNoticeModel() { *alive_ = false; }

RigController* EngineNoticeModel::rig() const { return rig_.data(); }

void EngineNoticeModel::setRig(RigController* rig) {
    if (rig == rig_.data()) return;
    disconnect(listener_);
    rig_ = rig;
    backSince_.reset();
    revivals_ = rig_ ? rig_->revivals() : 0;
    if (rig_) listener_ = connect(rig_, &RigController::changed, this, &EngineNoticeModel::follow);
    shown_ = notice();
    emit changed();
}

std::optional<EngineNoticeText> EngineNoticeModel::notice() const {
    if (!rig_) return std::nullopt;
    return engineNoticeText(texts(), rig_->engineLive(), rig_->engineRun(), rig_->transport().failure(),
                            backSince_.has_value(), rig_->leftOut());
}

void EngineNoticeModel::follow() {
    if (!rig_) return;
    const bool live = rig_->engineLive();
    if (live && rig_->revivals() != revivals_) {
        revivals_ = rig_->revivals();
        const Millis since = rig_->clock().now();
        backSince_ = since;
        std::weak_ptr<bool> alive = alive_;
        rig_->clock().at(since + backShown, [this, alive, since] {
            if (alive.expired() || backSince_ != since) return;
            backSince_.reset();
            shown_ = notice();
            emit changed();
        });
    }
    if (!live) backSince_.reset();
    std::optional<EngineNoticeText> now = notice();
    if (now == shown_) return;
    shown_ = std::move(now);
    emit changed();
}

QString EngineNoticeModel::text() const {
    const auto shown = notice();
    return shown ? shown->text : QString();
}

bool EngineNoticeModel::action() const {
    const auto shown = notice();
    return shown && shown->action;
}

bool EngineNoticeModel::trouble() const {
    const auto shown = notice();
    return shown && shown->trouble;
}

void EngineNoticeModel::restart() {
    if (rig_) rig_->transport().restart();
}

}  // namespace ondrel::app

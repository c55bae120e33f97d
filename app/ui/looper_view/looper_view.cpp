/*
 * Turns the rig's state and meters into the values a looper view shows for each track, sends the
 * user's actions back to the rig, and paints the progress ring. Changes of controller, block or
 * asset and the follower's callbacks lead to refresh(), which rebuilds the tracks and then emits
 * changed(). The small buttons are judged by the looks that the last refresh stored, while send()
 * and control() look the block up anew before calling the controller. With an asset set the model
 * is a preview and sends nothing.
 */
#include "app/ui/looper_view/looper_view.hpp"

#include "app/l10n/strings.hpp"
#include "app/rig/rig_controller.hpp"
#include "app/ui/gear/gear.hpp"

#include <QPainter>
#include <QVariantMap>

#include <algorithm>
#include <cmath>

namespace ondrel::app {

namespace {

QString stopText(const S& texts) {
    return texts.french() ? QStringLiteral("Arrêter") : QStringLiteral("Stop");
}

}  // namespace

LoopMeter loopMeterOf(const Meters& meters, std::int64_t block, std::int64_t track) {
    for (const LoopMeter& loop : meters.loops) {
        if (loop.block == block && loop.track == track) return loop;
    }
    return LoopMeter{.block = block, .track = track};
}

double loopProgress(const LoopMeter& meter) {
    // A recording has no final length to measure against, so the ring goes round by laps: 10
    // seconds leave 2 of the second lap, 2 / 8 = 0.25. Negative seconds count as 0.
    if (meter.state == LoopState::recording) return std::fmod(std::max(0.0, meter.seconds), recordingLap) / recordingLap;
    // The check keeps a loop without length from dividing by zero. Position 3 in a 12 second loop
    // gives 0.25.
    return meter.seconds > 0 ? meter.position / meter.seconds : 0;
}

TrackLook trackLook(const LoopMeter& meter, const S& texts) {
    TrackLook look;
    look.state = meter.state;
    look.progress = loopProgress(meter);
    look.status = texts.rigLoopState(meter.state);
    if (meter.state != LoopState::empty)
        look.status += QStringLiteral(" · ") + QString::number(meter.seconds, 'f', 1) + QStringLiteral(" s");
    // There is no default case: a state not listed here would keep icon 0 from TrackLook.
    switch (meter.state) {
    case LoopState::empty: look.icon = 0; break;
    case LoopState::recording:
    case LoopState::overdubbing: look.icon = 1; break;
    case LoopState::playing:
    case LoopState::stopped: look.icon = 2; break;
    }
    look.stopped = meter.state == LoopState::stopped;
    // An empty track gets the stop text too, but smallEnabled keeps its button from acting.
    look.firstText = look.stopped ? texts.soundPlay() : stopText(texts);
    look.smallEnabled = meter.state != LoopState::empty;
    return look;
}

// The follower gets two callbacks: a full refresh, which always emits changed(), and one for
// meters, which stays silent when nothing shown has changed.
LooperModel::LooperModel(QObject* parent)
    : QObject(parent), follow_(this, [this] { refresh(); }, [this] { refresh(true); }) {}

void LooperModel::setController(RigController* rig) {
    if (!follow_.setController(rig)) return;
    emit controllerChanged();
    refresh();
}

void LooperModel::setBlockId(qint64 id) {
    if (!follow_.setBlockId(id)) return;
    emit blockIdChanged();
    refresh();
}

void LooperModel::setAsset(const QString& asset) {
    if (asset == asset_) return;
    asset_ = asset;
    // The asset property has no signal of its own; it is declared with blockIdChanged as its
    // notifier.
    emit blockIdChanged();
    refresh();
}

// May give null, so callers must check before they read the block.
const Block* LooperModel::block() const {
    return follow_.shown(asset_);
}

int LooperModel::position() const {
    const Block* own = block();
    return own == nullptr || !asset_.isEmpty() ? -1
                                               : static_cast<int>(follow_.controller()->positionOf(*own));
}

QString LooperModel::undoText() const { return S::of(this).rigUndoOverdub(); }
QString LooperModel::clearText() const { return S::of(this).rigClear(); }
QString LooperModel::levelText() const { return S::of(this).rigLevel(); }
QString LooperModel::feedbackText() const { return S::of(this).rigFeedback(); }

void LooperModel::refresh(bool metersAlone) {
    const Block* own = block();
    // The shown values are kept for the comparison at the end, which decides whether a meters
    // refresh needs to emit.
    const bool wasKnown = known_;
    const QString wasTitle = title_;
    const bool wasBypassed = bypassed_;
    known_ = own != nullptr;
    const S texts = S::of(this);
    std::vector<TrackLook> looks;
    QVariantList tracks;
    // Without a block the track lists end up empty, while the title and bypass flag keep their
    // last values; known_ is what tells the view.
    if (own != nullptr) {
        title_ = own->name.empty() ? texts.rigLooper() : QString::fromStdString(own->name).toUpper();
        bypassed_ = own->bypassed;
        for (int t = 0; t < looperTracks; ++t) {
            TrackLook look = trackLook(loopMeterOf(follow_.controller()->meters(), own->id, t), texts);
            // Level and feedback alternate in the block's controls: track 0 has 0 and 1, track 3
            // has 6 and 7. setLevel() and setFeedback() must use the same numbering.
            const double level = std::clamp(follow_.controller()->controlValue(*own, 2 * t), 0.0, 1.0);
            const double feedback = std::clamp(follow_.controller()->controlValue(*own, 2 * t + 1), 0.0, 1.0);
            tracks.append(QVariantMap{{QStringLiteral("state"), static_cast<int>(look.state)},
                                      {QStringLiteral("progress"), look.progress},
                                      {QStringLiteral("status"), look.status},
                                      {QStringLiteral("icon"), look.icon},
                                      {QStringLiteral("stopped"), look.stopped},
                                      {QStringLiteral("firstText"), look.firstText},
                                      {QStringLiteral("smallEnabled"), look.smallEnabled},
                                      {QStringLiteral("level"), level},
                                      {QStringLiteral("feedback"), feedback}});
            looks.push_back(std::move(look));
        }
    }
    // The meters come about thirty times a second and mostly tell what the tracks show already:
    // a new list would build the tracks' views anew each time.
    const bool same = metersAlone && known_ == wasKnown &&
                      title_ == wasTitle && bypassed_ == wasBypassed && tracks == tracks_;
    // Both lists are stored before the signal, so handlers read the new values. They describe the
    // same tracks in the same order.
    looks_ = std::move(looks);
    tracks_ = std::move(tracks);
    // A full refresh emits even when the compared fields match, because position and the label
    // texts share this signal and are not compared.
    if (!same) emit changed();
}

void LooperModel::send(int track, LoopAction action) {
    if (!asset_.isEmpty()) return;  // a preview
    const Block* own = block();
    if (own == nullptr || track < 0 || track >= looperTracks) return;
    // The controller gets a copy, so the call does not depend on the looked-up pointer staying
    // valid while the rig changes.
    const Block copy = *own;
    (void)follow_.controller()->loop(copy, track, action);
}

// Unlike the small buttons, this does not ask for smallEnabled, since an empty track must be able
// to start recording.
void LooperModel::record(int track) {
    send(track, LoopAction::record);
}

void LooperModel::playOrStop(int track) {
    // The size check comes first, as looks_ is empty when there is no block and indexing it would
    // then be out of bounds.
    if (track < 0 || track >= static_cast<int>(looks_.size()) || !looks_[static_cast<std::size_t>(track)].smallEnabled) return;
    send(track, looks_[static_cast<std::size_t>(track)].stopped ? LoopAction::play : LoopAction::stop);
}

void LooperModel::undo(int track) {
    if (track < 0 || track >= static_cast<int>(looks_.size()) || !looks_[static_cast<std::size_t>(track)].smallEnabled) return;
    send(track, LoopAction::undo);
}

void LooperModel::clear(int track) {
    if (track < 0 || track >= static_cast<int>(looks_.size()) || !looks_[static_cast<std::size_t>(track)].smallEnabled) return;
    send(track, LoopAction::clear);
}

void LooperModel::control(int index, double value) {
    if (!asset_.isEmpty()) return;
    const Block* own = block();
    // std::clamp lets NaN through, so values that are not finite are dropped before it.
    if (own == nullptr || !std::isfinite(value)) return;
    const Block copy = *own;
    follow_.controller()->setControl(copy, index, std::clamp(value, 0.0, 1.0));
}

void LooperModel::setLevel(int track, double value) {
    if (track < 0 || track >= looperTracks) return;
    control(2 * track, value);
}

void LooperModel::setFeedback(int track, double value) {
    // Without this check track -1 would become control index -1.
    if (track < 0 || track >= looperTracks) return;
    control(2 * track + 1, value);
}

// ---- the ring ----

LooperRing::LooperRing(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void LooperRing::setColour(const QColor& colour) {
    if (colour == colour_) return;
    colour_ = colour;
    emit inputsChanged();
    // A painted item keeps its last picture until update() asks for a new one.
    update();
}

void LooperRing::setTrackColour(const QColor& colour) {
    if (colour == track_) return;
    track_ = colour;
    emit inputsChanged();
    update();
}

void LooperRing::setProgress(qreal progress) {
    if (progress == progress_) return;
    progress_ = progress;
    emit inputsChanged();
    update();
}

double LooperRing::sweep() const {
    // Progress comes in unclamped and is limited here: 0.25 gives 90 degrees, 1.2 a full 360.
    const double p = std::clamp(static_cast<double>(progress_), 0.0, 1.0);
    // The comparison also turns a NaN, which passes the clamp, into 0.
    return p > 0 ? p * 360 : 0;
}

void LooperRing::paint(QPainter* painter) {
    painter->setRenderHint(QPainter::Antialiasing);
    // The first inset leaves a margin of 5; the second is half the pen's width, as the stroke is
    // centred on its path. An item 100 wide gets a ring 85 across its path and 90 across its outer
    // edge.
    const QRectF ring = QRectF(0, 0, width(), height()).adjusted(5, 5, -5, -5).adjusted(2.5, 2.5, -2.5, -2.5);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(track_, 5));
    painter->drawEllipse(ring);
    const double degrees = sweep();
    if (degrees > 0) {
        painter->setPen(QPen(colour_, 5, Qt::SolidLine, Qt::RoundCap));
        // From the top (90°), clockwise (negative in Qt's angles), in sixteenths of a degree.
        painter->drawArc(ring, 90 * 16, -qRound(degrees * 16));
    }
}

}  // namespace ondrel::app

/*
 * Presents a rig controller to the bar as texts, fills and flags. The getters mostly read the
 * controller at each call, while the signals tell the view when to read again; only the latency is
 * held here, so that it does not flicker. Controller messages enter through _follow, which updates
 * that figure first and then notifies either everything or just the meter values that differ from
 * the last snapshot. While the bar is hidden, meter messages are only noted, and one catch-up
 * follows when it is shown. The toggles send requests to the controller and keep no state of their
 * own.
 */
#include "app/ui/io_bar/io_bar.hpp"

#include "app/ui/audio_dialog/audio_choice.hpp"
#include "app/ui/audio_dialog/audio_dialog.hpp"
#include "app/ui/midi/midi_dialog.hpp"
#include "app/ui/theme.hpp"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <utility>

#include <fmt/format.h>

namespace ondrel::app {

namespace {

const QString joiner = QStringLiteral("  ·  ");

}  // namespace

IoBarModel::IoBarModel(QObject* parent) : QObject(parent) {}

void IoBarModel::setRig(RigController* rig) {
    // Setting the same rig again must not restart the latency window. For another rig, or none,
    // both old connections go first, so the former one no longer drives this model.
    if (rig == rig_) return;
    disconnect(listener_);
    disconnect(metersListener_);
    rig_ = rig;
    if (rig_) {
        listener_ = connect(rig_, &RigController::changed, this, [this] { _follow(false); });
        metersListener_ = connect(rig_, &RigController::metersChanged, this, [this] { _follow(true); });
    }
    // Forgetting the old figure lets the new rig's first one show at once instead of waiting out a
    // window.
    shownMs_.reset();
    _takeLatency();
    _changedAll();
}

void IoBarModel::_takeLatency(bool metersAlone) {
    if (!rig_) {
        shownMs_.reset();
        return;
    }
    const double ms = rig_->latencyMs();
    const Millis now = rig_->clock().now();
    // A meters message without the parts (the engine was busy with the driver) keeps the engine's
    // figure; the estimate from the rig state, shown until the engine tells the parts, does not
    // waver; the first figure the engine tells shows at once.
    const bool measured = rig_->meters().latency.has_value();
    if (!measured && shownMeasured_ && metersAlone) return;
    // An estimate, the first figure, and the first measured one after an estimate are shown
    // directly and start a new window.
    if (!measured || !shownMs_ || !shownMeasured_) {
        shownMs_ = ms;
        shownMeasured_ = measured;
        windowMs_ = ms;
        windowStart_ = now;
        return;
    }
    // Between measured figures the bar shows the highest of the last full window. With 10.0 shown,
    // readings of 12.1 and 11.0 change nothing yet; if 10.8 then completes the window, 12.1 is
    // shown and the next window starts from 10.8, so the figure can fall again later.
    windowMs_ = std::max(windowMs_, ms);
    if (now - windowStart_ >= latencyWindow) {
        shownMs_ = windowMs_;
        windowMs_ = ms;
        windowStart_ = now;
    }
}

void IoBarModel::_follow(bool metersAlone) {
    // This comes before any notification, because the delay text compared and shown there is made
    // from the figure it updates.
    _takeLatency(metersAlone);
    if (!metersAlone) {
        _changedAll();
    } else if (shown_) {
        _metersNotified(false);
    } else {
        metersMissed_ = true;
    }
}

void IoBarModel::setShown(bool shown) {
    if (shown == shown_) return;
    shown_ = shown;
    emit shownChanged();
    // However many messages were missed, one comparison with the last snapshot is enough to find
    // what changed meanwhile.
    if (shown_ && metersMissed_) _metersNotified(false);
    metersMissed_ = false;
}

void IoBarModel::_changedAll() {
    emit changed();
    _metersNotified(true);
}

// Emits metersChanged each time, but the three narrower signals only when a value they cover has
// changed, or when all is set. Delay and clock are compared as finished texts, so a move from
// 10.01 to 10.04 ms, both "10.0 ms", emits no delayChanged.
void IoBarModel::_metersNotified(bool all) {
    emit metersChanged();
    MetersShown now;
    now.cpuFill = cpuFill();
    now.cpuColour = cpuColour();
    // Kept beside the fill because it is not clamped: going from 120 to 130 percent leaves the
    // fill at 1 but changes the tooltip.
    now.cpuPercent = std::lround((rig_ ? rig_->meters().load : 0.0) * 100);
    now.delay = _delay();
    now.lost = soundLost();
    now.progress = progress();
    now.clock = clockText();
    // The snapshot is replaced before the narrower signals go out, so a slot that leads back here
    // compares with the current values.
    const MetersShown before = std::exchange(metersShown_, now);
    // The texts hold the rest of what they show constant between messages of the meters alone
    // (anything else notifies all).
    if (all || now.cpuFill != before.cpuFill || now.cpuColour != before.cpuColour ||
        now.cpuPercent != before.cpuPercent)
        emit loadChanged();
    if (all || now.delay != before.delay || now.lost != before.lost) emit delayChanged();
    if (all || now.progress != before.progress || now.clock != before.clock) emit positionChanged();
}

void IoBarModel::setScreenWidth(qreal width) {
    if (width == screenWidth_) return;
    screenWidth_ = width;
    // The width decides whether the status text includes the sample rate.
    _changedAll();
}

// An ended engine's stream is not shown as running: the bar says it stopped until a new engine
// holds the rig again.
bool IoBarModel::known() const { return rig_ && rig_->capabilities().has_value() && rig_->engineLive(); }

QString IoBarModel::connectingText() const {
    // Until a new engine holds the rig again, also while it is being given it.
    if (rig_ && !rig_->engineLive()) return texts().rigEngineStoppedShort();
    return texts().rigConnecting(rig_ ? rig_->transport().description() : QString());
}

QString IoBarModel::_rate(std::int64_t hertz) {
    return QString::fromStdString(fmt::format("{:.1f} kHz", static_cast<double>(hertz) / 1000.0));
}

QString IoBarModel::_delay() const {
    const double ms = shownMs_.value_or(rig_ ? rig_->latencyMs() : 0.0);
    return QString::fromStdString(fmt::format("{:.1f} ms", ms));
}

QString IoBarModel::_clock(double seconds) {
    // Rounds down and treats negative times as zero: 125.7 seconds gives 2:05. Minutes are not
    // folded into hours, so 3600 seconds gives 60:00.
    const auto whole = static_cast<std::int64_t>(std::floor(std::max(0.0, seconds)));
    return QString::fromStdString(fmt::format("{}:{:02}", whole / 60, whole % 60));
}

bool IoBarModel::soundLost() const { return rig_ && rig_->engineLive() && rig_->meters().soundLost; }

QString IoBarModel::statusText() const {
    if (!rig_) return {};
    // A loss of sound replaces the whole text, rate and delay included.
    if (soundLost()) return texts().rigSoundLostShort();
    QStringList parts;
    const std::int64_t rate = rig_->state().io.sampleRate;
    if (rate > 0 && screenWidth_ >= wideScreen) parts << _rate(rate);
    parts << _delay();
    return parts.join(joiner);
}

// The two forms statusText can take at present, with fixed digits in place of the delay. The
// condition for the rate has to stay the same in both methods.
QStringList IoBarModel::statusSlots() const {
    if (!rig_) return {};
    QStringList parts;
    const std::int64_t rate = rig_->state().io.sampleRate;
    if (rate > 0 && screenWidth_ >= wideScreen) parts << _rate(rate);
    parts << QStringLiteral("000.0 ms");
    return {parts.join(joiner), texts().rigSoundLostShort()};
}

// The parameter hides the member texts() used elsewhere, so the summary comes out in the language
// of the texts passed in.
QString IoBarModel::_summary(const S& texts) const {
    if (!rig_) return {};
    const Io& io = rig_->state().io;
    QString source;
    if (const auto* port = std::get_if<PortSource>(&io.source)) {
        QStringList names;
        if (const Port* device = portWithId(io.inputDevices, io.inputDevice)) names << QString::fromStdString(device->name);
        const Port* input = portWithId(io.inputs, port->port);
        // A port id that is not in the list falls back to the first input, if there is one.
        if (input == nullptr && !io.inputs.empty()) input = &io.inputs.front();
        if (input != nullptr) names << QString::fromStdString(input->name);
        // Unnamed ports are dropped so that they leave no stray comma; if no name remains, the
        // fallback text below stands in.
        names.removeAll(QString());
        source = names.join(QStringLiteral(", "));
    } else {
        source = QString::fromStdString(rig_->sourceName(io.source));
    }
    if (source.isEmpty()) source = texts.audioInputFallback();
    QStringList parts{source};
    if (io.sampleRate > 0) parts << _rate(io.sampleRate);
    if (io.bufferSize > 0) parts << texts.audioSamples(static_cast<int>(io.bufferSize));
    parts << _delay();
    return parts.join(joiner);
}

qreal IoBarModel::cpuFill() const {
    return rig_ ? std::clamp(rig_->meters().load, 0.0, 1.0) : 0.0;
}

QColor IoBarModel::cpuColour() const {
    // Exactly dangerLoad still counts as normal; the unclamped load is compared.
    const bool high = rig_ && rig_->meters().load > dangerLoad;
    return QColor::fromRgba(high ? paletteOf(this).danger : lightGrey);
}

QString IoBarModel::cpuTooltip() const {
    const double load = rig_ ? rig_->meters().load : 0.0;
    return texts().rigCpu() + QStringLiteral(" ") + QString::number(std::lround(load * 100)) + QStringLiteral(" %");
}

bool IoBarModel::clip() const {
    return rig_ && std::holds_alternative<ClipSource>(rig_->state().io.source);
}

bool IoBarModel::playing() const { return rig_ && rig_->state().io.playing; }

QString IoBarModel::playTooltip() const { return playing() ? texts().stop() : texts().soundPlay(); }

bool IoBarModel::looping() const { return rig_ && rig_->state().io.looping; }

qreal IoBarModel::progress() const {
    if (!rig_) return 0;
    const double length = rig_->state().io.clipSeconds;
    // Written as a negation so that a NaN length is turned away together with zero and negative
    // ones, before the division.
    if (!(length > 0)) return 0;
    return std::clamp(rig_->meters().position / length, 0.0, 1.0);
}

QString IoBarModel::clockText() const {
    if (!rig_) return {};
    return _clock(rig_->meters().position) + QStringLiteral(" / ") + _clock(rig_->state().io.clipSeconds);
}

// known() has to come first: it establishes that there is a rig and that its capabilities hold a
// value to dereference.
bool IoBarModel::showMute() const { return known() && rig_->capabilities()->inputMute; }

bool IoBarModel::muted() const { return rig_ && rig_->state().io.inputMuted; }

QString IoBarModel::muteTooltip() const { return muted() ? texts().audioUnmuteInput() : texts().audioMuteInput(); }

bool IoBarModel::showMidi() const { return known() && rig_->capabilities()->midi; }

bool IoBarModel::midiLit() const { return rig_ && !rig_->state().midi.devices.empty(); }

void IoBarModel::togglePlay() {
    // The new value is the opposite of what the rig state says now. The empty second argument
    // leaves looping unspecified; toggleLoop does the reverse.
    if (rig_) rig_->setPlayer(!rig_->state().io.playing, std::nullopt);
}

void IoBarModel::toggleLoop() {
    if (rig_) rig_->setPlayer(std::nullopt, !rig_->state().io.looping);
}

void IoBarModel::toggleMute() {
    if (rig_) rig_->setInputMute(!rig_->state().io.inputMuted);
}

void IoBarModel::openAudio(QQuickItem* context) {
    if (rig_) AudioDialog::show(context, rig_.data());
}

void IoBarModel::openMidi(QQuickItem* context) {
    if (rig_) MidiDialog::show(context, *rig_);  // runs on until the dialog closes
}

}  // namespace ondrel::app

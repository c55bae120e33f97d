/*
 * Presents the rig's metronome to a panel and turns the panel's input into changes of it. The
 * stored bpm counts quarter notes while the panel shows and takes beats, so MetronomeBeat converts
 * in both directions. Edits go through _set(), which hands the controller a changed copy of the
 * current metronome and does not touch the model's own fields; the panel follows the controller's
 * changed signal instead. Meters take a shorter path that renews the beat circles alone.
 */
#include "app/ui/metronome_dialog/metronome_panel.hpp"

#include "app/l10n/strings.hpp"
#include "app/l10n/text_format.hpp"
#include "app/lessons/song_analysis.hpp"
#include "app/ui/midi/midi_learnable.hpp"

#include <algorithm>
#include <cmath>

namespace ondrel::app {
namespace {

// These limits apply to the stored bpm in quarter notes; TapTempo also holds the tapped tempo to
// them.
constexpr double minBpm = 20;
constexpr double maxBpm = 400;
constexpr QRgb beatAmber = 0xFFFFB84A;
constexpr QRgb beatGreen = 0xFF59C79E;

// The default bpm is for callers whose result depends on beats and unit alone.
Metronome metronomeOf(int beats, int unit, double bpm = 100) {
    Metronome metronome;
    metronome.beats = beats;
    metronome.unit = unit;
    metronome.bpm = bpm;
    return metronome;
}

}  // namespace

// ---- MetronomeBeat ----

std::string MetronomeBeat::beat(const Metronome& metronome) {
    return beatUnit(static_cast<int>(metronome.beats), static_cast<int>(metronome.unit));
}

double MetronomeBeat::quarterNotes(const std::string& beat) {
    // A dot adds half of the note's length: "4." is 1 + 0.5 = 1.5 quarters. Names not listed, "4"
    // among them, count as one quarter.
    if (beat == "2") return 2.0;
    if (beat == "2.") return 3.0;
    if (beat == "4.") return 1.5;
    if (beat == "8") return 0.5;
    if (beat == "8.") return 0.75;
    return 1.0;
}

double MetronomeBeat::beatTempo(const Metronome& metronome) {
    // With a beat of "4.", 90 quarters a minute are 90 / 1.5 = 60 beats.
    return metronome.bpm / quarterNotes(beat(metronome));
}

double MetronomeBeat::bpmFor(const Metronome& metronome, double tempo) {
    // The beat tempo is rounded before the conversion and the limits come last: 60.4 on a "4."
    // beat becomes 60, then 90 bpm, and 250 on a "2" beat is held at 400.
    return std::clamp(static_cast<double>(text_format::roundHalfAway(tempo)) * quarterNotes(beat(metronome)), minBpm, maxBpm);
}

QString MetronomeBeat::beat(int beats, int unit) const {
    return QString::fromStdString(beat(metronomeOf(beats, unit)));
}

double MetronomeBeat::beatTempo(double bpm, int beats, int unit) const {
    return beatTempo(metronomeOf(beats, unit, bpm));
}

double MetronomeBeat::bpmFor(double tempo, int beats, int unit) const {
    return bpmFor(metronomeOf(beats, unit), tempo);
}

// ---- TapTempo ----

std::optional<double> TapTempo::tap(Micros at) {
    // Taps further apart than the pause start a new count, so an old tempo does not weigh on the
    // new one. A gap of exactly the pause still belongs to the count.
    if (!taps_.empty() && at - taps_.back() > pause) taps_.clear();
    taps_.push_back(at);
    while (taps_.size() > kept) taps_.pop_front();
    // One tap has no interval to measure.
    if (taps_.size() < 2) return std::nullopt;
    // The tempo is the average over the taps still held: 4 taps over 1.5 seconds span 3 intervals,
    // 3 * 60 / 1.5 = 120.
    const double seconds = std::chrono::duration<double>(taps_.back() - taps_.front()).count();
    // Taps at one instant would give no finite tempo: the fastest one.
    const double tempo = seconds > 0 ? static_cast<double>(taps_.size() - 1) * 60 / seconds : maxBpm;
    return static_cast<double>(text_format::roundHalfAway(std::clamp(tempo, minBpm, maxBpm)));
}

// ---- the beat circles ----

std::vector<BeatLook> beatLooks(const Metronome& metronome, const std::optional<Click>& click, const Palette& palette) {
    std::vector<BeatLook> looks;
    for (std::int64_t beat = 0; beat < metronome.beats; ++beat) {
        BeatLook look;
        // Just the beat of the current click in a running metronome is drawn differently. A click
        // that is not heard still marks its beat, by a ring in the danger colour instead of a
        // fill.
        if (metronome.on && click && click->beat == beat) {
            if (click->heard) {
                look.filled = true;
                look.fill = beat == 0 ? beatAmber : beatGreen;
            } else {
                look.ring = palette.danger;
            }
        } else {
            look.ring = beat == 0 ? beatAmber : palette.outline;
        }
        looks.push_back(look);
    }
    return looks;
}

// ---- MetronomePanelModel ----

MetronomePanelModel::MetronomePanelModel(QObject* parent) : QObject(parent) {}

RigController* MetronomePanelModel::rig() const {
    return rig_.data();
}

void MetronomePanelModel::setRig(RigController* controller) {
    if (controller == rig_.data()) return;
    // The old controller is let go first, or its signals would still reach this model after the
    // switch.
    QObject::disconnect(listener_);
    QObject::disconnect(metersListener_);
    rig_ = controller;
    if (controller != nullptr) {
        listener_ = connect(controller, &RigController::changed, this, &MetronomePanelModel::_changedAll);
        metersListener_ = connect(controller, &RigController::metersChanged, this, &MetronomePanelModel::_followMeters);
    }
    emit rigChanged();
    // The new controller's state may already differ, so everything is read again without waiting
    // for its first signal.
    _changedAll();
}

void MetronomePanelModel::_followMeters() {
    QVariantList beats = beatCircles();
    // Meters that leave the circles as they are cause no signal, so the view need not rebuild
    // them.
    if (beats == beats_) return;
    beats_ = std::move(beats);
    emit beatsChanged();
}

void MetronomePanelModel::_changedAll() {
    // Renewed before either signal, so handlers read the current circles.
    beats_ = beatCircles();
    emit changed();
    emit beatsChanged();
}

void MetronomePanelModel::setWidth(qreal width) {
    if (width == width_) return;
    width_ = width;
    _changedAll();
}

Metronome MetronomePanelModel::metronome() const {
    // Without a rig a default metronome stands in, which lets the getters work without checks of
    // their own.
    return rig_.isNull() ? Metronome{} : rig_->state().metronome;
}

QString MetronomePanelModel::onLabel() const {
    const S texts = S::of(this);
    return on() ? texts.stop() : texts.toolsStartMetronome();
}

QString MetronomePanelModel::title() const {
    return S::of(this).audioMetronome();
}

QVariantList MetronomePanelModel::beatCircles() const {
    QVariantList circles;
    const std::optional<Click> click = rig_.isNull() ? std::nullopt : rig_->meters().click;
    for (const BeatLook& look : beatLooks(metronome(), click, paletteOf(this)))
        circles.push_back(QVariantMap{{QStringLiteral("filled"), look.filled},
                                      {QStringLiteral("fill"), QColor::fromRgba(look.fill)},
                                      {QStringLiteral("ring"), QColor::fromRgba(look.ring)}});
    return circles;
}

QString MetronomePanelModel::tempoHeading() const {
    const S texts = S::of(this);
    return texts.toolsTempoHeading() + texts.tempoUnitMark(QString::fromStdString(MetronomeBeat::beat(metronome())));
}

QString MetronomePanelModel::bpmText() const {
    return QString::number(text_format::roundHalfAway(MetronomeBeat::beatTempo(metronome())));
}

qreal MetronomePanelModel::sliderFrom() const {
    // The limits are converted to the beat shown: for "8" the slider runs from 40 to 800, for "2"
    // from 10 to 200.
    return minBpm / MetronomeBeat::quarterNotes(MetronomeBeat::beat(metronome()));
}

qreal MetronomePanelModel::sliderTo() const {
    return maxBpm / MetronomeBeat::quarterNotes(MetronomeBeat::beat(metronome()));
}

qreal MetronomePanelModel::sliderValue() const {
    return std::clamp(MetronomeBeat::beatTempo(metronome()), sliderFrom(), sliderTo());
}

QString MetronomePanelModel::dropText() const {
    return QString::number(text_format::roundHalfAway(drop() * 100)) + QStringLiteral("%");
}

QString MetronomePanelModel::chanceLine() const {
    const S texts = S::of(this);
    // The exact value is compared, not the rounded one: a drop of 0.004 gets the chances line with
    // 0.
    if (drop() == 0) return texts.toolsEveryClickHeard();
    return texts.toolsClickChances(static_cast<int>(text_format::roundHalfAway(drop() * 100)));
}

// Fields not named in the changes keep the rig's current values. Without a rig the edit is
// dropped.
void MetronomePanelModel::_set(const MetronomeChanges& changes) {
    if (rig_.isNull()) return;
    rig_->setMetronome(metronome().copyWith(changes));
}

void MetronomePanelModel::toggle() {
    _set({.on = !on()});
}

void MetronomePanelModel::step(int d) {
    const Metronome shown = metronome();
    // Steps count in shown beats: 100 bpm on a "4." beat shows 67; one step up makes 67.67,
    // rounded to 68 and stored as 102 bpm.
    _set({.bpm = MetronomeBeat::bpmFor(shown, MetronomeBeat::beatTempo(shown) + d)});
}

void MetronomePanelModel::slide(qreal tempo) {
    _set({.bpm = MetronomeBeat::bpmFor(metronome(), std::clamp(tempo, sliderFrom(), sliderTo()))});
}

void MetronomePanelModel::tap() {
    // The time comes from the rig's clock, so there is nothing to measure with without a rig.
    if (rig_.isNull()) return;
    const auto now = std::chrono::duration_cast<TapTempo::Micros>(rig_->clock().now());
    // The first tap of a count gives no tempo and changes nothing. Taps mark beats, so 120 tapped
    // on an "8" beat is stored as 60 bpm.
    if (const std::optional<double> tempo = taps_.tap(now)) _set({.bpm = MetronomeBeat::bpmFor(metronome(), *tempo)});
}

void MetronomePanelModel::fewer() {
    // The bound is checked here because _set() applies none.
    if (canFewer()) _set({.beats = metronome().beats - 1});
}

void MetronomePanelModel::more() {
    if (canMore()) _set({.beats = metronome().beats + 1});
}

void MetronomePanelModel::setUnit(int unit) {
    // Other units are ignored and the current one stays.
    if (unit == 2 || unit == 4 || unit == 8 || unit == 16) _set({.unit = unit});
}

void MetronomePanelModel::setVolume(qreal volume) {
    // NaN would pass through std::clamp, so it is refused here, as are infinities; setDrop() does
    // the same.
    if (std::isfinite(volume)) _set({.volume = std::clamp(volume, 0.0, 1.0)});
}

void MetronomePanelModel::setDrop(qreal drop) {
    if (std::isfinite(drop)) _set({.drop = std::clamp(drop, 0.0, 1.0)});
}

void MetronomePanelModel::setKeepOne(bool keep) {
    _set({.keepOne = keep});
}

}  // namespace ondrel::app

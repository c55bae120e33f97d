/*
 * Turns a frequency into the texts, colours and dial drawing of a tuner. A frequency enters
 * through the rig controller's changed signal or through setHertz(), and both end in setReading(),
 * which stores it and emits changed. The getters work out a fresh Pitch from the stored frequency
 * on each call, so the texts cannot lag behind it. TunerDial holds its own cents, needle colour
 * and palette, and draws them with free functions that compute the geometry from the box size.
 */
#include "app/ui/tuner_view/tuner_view.hpp"

#include "app/l10n/strings.hpp"
#include "app/l10n/text_format.hpp"
#include "app/ui/midi/midi_learnable.hpp"

#include <QPainter>
#include <QPen>

#include <array>
#include <cmath>
#include <numbers>

namespace ondrel::app {
namespace {

constexpr std::array<const char*, 12> noteNames{"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

// A text that holds a number converts too, while an invalid or null variant, or one that does not
// convert, counts as no value.
std::optional<double> numberOf(const QVariant& value) {
    if (!value.isValid() || value.isNull()) return std::nullopt;
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok) return std::nullopt;
    return number;
}

}  // namespace

std::optional<Pitch> Pitch::of(double hertz) {
    if (!std::isfinite(hertz) || hertz <= 0) return std::nullopt;
    // The fractional note number, with 69 for A4 and 12 to the octave. 450 Hz gives about 69.39,
    // so n is 69, the index 69 % 12 = 9 picks A, the octave is 5 - 1 = 4 and the cents are about
    // +38.9.
    const double m = 69 + 12 * std::log2(hertz / 440);
    if (!std::isfinite(m)) return std::nullopt;  // a subnormal frequency
    const double n = std::round(m);              // halves away from zero
    const auto whole = static_cast<long long>(n);
    Pitch pitch;
    // In C++ the remainder of a negative number is negative or zero, so 12 is added before the
    // second remainder: -1 gives -1, then 11, which is B.
    pitch.note = noteNames[static_cast<std::size_t>(((whole % 12) + 12) % 12)];
    // Rounded down, so that notes below C-1 keep their octave.
    pitch.octave = static_cast<int>(std::floor(n / 12.0)) - 1;
    pitch.cents = (m - n) * 100;
    return pitch;
}

// The unrounded deviation is compared, so 3.9 cents is in tune although the reading shows +4, and
// exactly 4 is not.
bool Pitch::inTune() const {
    return std::fabs(cents) < 4;
}

bool inTune(const Pitch& pitch) {
    return pitch.inTune();
}

QString pitchReading(const S& texts, double hertz, const Pitch& pitch) {
    const long long cents = text_format::roundHalfAway(pitch.cents);
    // The sign is the reading's, the digits the rounded number's own: a reading just below the
    // note rounds to 0 and reads "0", never "-0".
    const QString centsText = pitch.cents >= 0 ? QStringLiteral("+") + QString::number(cents) : QString::number(cents);
    return texts.audioPitchReading(QString::number(hertz, 'f', 1), centsText);
}

// The pivot lies below the box, which makes the scale a shallow arc: for a height of 200 it is at
// y = 380 and the radius is 350, so the arc peaks at y = 30.
QPointF dialPivot(QSizeF box) {
    return {box.width() / 2, 1.9 * box.height()};
}

double dialRadius(QSizeF box) {
    return 1.75 * box.height();
}

// Subtracting a quarter turn makes 0 point up, as y grows downward, and sharp deviations lean
// right: +50 gives about (0.41, -0.91).
QPointF dialDirection(double cents) {
    const double theta = cents * 0.42 / 50 - std::numbers::pi / 2;
    return {std::cos(theta), std::sin(theta)};
}

std::vector<DialTick> dialTicks(QSizeF box, const Palette& palette) {
    std::vector<DialTick> ticks;
    const QPointF pivot = dialPivot(box);
    const double radius = dialRadius(box);
    for (int cents = -50; cents <= 50; cents += 5) {
        const bool major = cents % 25 == 0;
        const double length = major ? 22 : 12;
        const QPointF u = dialDirection(cents);
        DialTick tick;
        tick.cents = cents;
        tick.line = QLineF(pivot + radius * u, pivot + (radius - length) * u);
        tick.width = major ? 2.5 : 1.5;
        // 0 is a multiple of 25 as well, so the centre has to be tested before the major ticks.
        tick.colour = cents == 0 ? palette.signalInk : major ? palette.faint : palette.outline;
        ticks.push_back(tick);
    }
    return ticks;
}

QLineF dialNeedle(QSizeF box, double cents) {
    const QPointF pivot = dialPivot(box);
    const double radius = dialRadius(box);
    const QPointF u = dialDirection(cents);
    return {pivot + (radius - 34) * u, pivot + (radius + 6) * u};
}

double dialHeight(double width, double heightLeft) {
    return std::max(0.0, std::min(heightLeft, width / 2.4));
}

// ---- TunerViewModel ----

TunerViewModel::TunerViewModel(QObject* parent) : QObject(parent) {}

RigController* TunerViewModel::rig() const {
    return rig_.data();
}

void TunerViewModel::setRig(RigController* controller) {
    if (controller == rig_.data()) return;
    // The old controller is disconnected first, or its changes would still call follow(). With a
    // null controller nothing is connected and follow() returns early, so the last reading stays.
    QObject::disconnect(listener_);
    rig_ = controller;
    if (controller != nullptr) listener_ = connect(controller, &RigController::changed, this, &TunerViewModel::follow);
    emit rigChanged();
    follow();
}

void TunerViewModel::follow() {
    if (rig_.isNull()) return;
    setReading(rig_->tuner().hertz);
}

QVariant TunerViewModel::hertz() const {
    return hertz_ ? QVariant(*hertz_) : QVariant();
}

void TunerViewModel::setHertz(const QVariant& hertz) {
    setReading(numberOf(hertz));
}

void TunerViewModel::setReading(std::optional<double> hertz) {
    if (hertz == hertz_) return;
    hertz_ = hertz;
    emit changed();
}

void TunerViewModel::setOverStage(bool over) {
    if (over == overStage_) return;
    overStage_ = over;
    emit changed();
}

std::optional<Pitch> TunerViewModel::pitch() const {
    if (!hertz_) return std::nullopt;
    return Pitch::of(*hertz_);
}

QString TunerViewModel::noteText() const {
    const std::optional<Pitch> held = pitch();
    return held ? QString::fromStdString(held->note) : QStringLiteral("–");
}

QString TunerViewModel::octaveText() const {
    const std::optional<Pitch> held = pitch();
    return held ? QString::number(held->octave) : QString();
}

QString TunerViewModel::reading() const {
    const S texts = S::of(this);
    const std::optional<Pitch> held = pitch();
    // A held pitch implies a stored frequency, so hertz_ can be dereferenced here.
    return held ? pitchReading(texts, *hertz_, *held) : texts.audioPlayANote();
}

QVariant TunerViewModel::cents() const {
    const std::optional<Pitch> held = pitch();
    return held ? QVariant(held->cents) : QVariant();
}

QColor TunerViewModel::quietColour() const {
    return QColor::fromRgba(overStage_ ? tunerQuietOnStage : paletteOf(this).faint);
}

QColor TunerViewModel::noteColour() const {
    const std::optional<Pitch> held = pitch();
    if (!held) return quietColour();
    const Palette& palette = paletteOf(this);
    return QColor::fromRgba(held->inTune() ? palette.signalInk : palette.accentInk);
}

// ---- TunerDial ----

TunerDial::TunerDial(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

QVariant TunerDial::cents() const {
    return cents_ ? QVariant(*cents_) : QVariant();
}

void TunerDial::setCents(const QVariant& cents) {
    const std::optional<double> next = numberOf(cents);
    if (next == cents_) return;
    cents_ = next;
    // Copied here on the UI thread, because paint() may run on Qt Quick's render thread and so
    // works from the item's own fields.
    palette_ = paletteOf(this);
    emit centsChanged();
    update();
}

void TunerDial::setNeedleColour(const QColor& colour) {
    if (colour == needle_) return;
    needle_ = colour;
    palette_ = paletteOf(this);
    emit needleColourChanged();
    update();
}

void TunerDial::paint(QPainter* painter) {
    draw(*painter, size(), cents_, needle_, palette_);
}

void TunerDial::draw(QPainter& painter, QSizeF box, std::optional<double> cents, QColor needle, const Palette& palette) {
    painter.setRenderHint(QPainter::Antialiasing);
    for (const DialTick& tick : dialTicks(box, palette)) {
        painter.setPen(QPen(QColor::fromRgba(tick.colour), tick.width, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(tick.line);
    }
    if (cents) {
        painter.setPen(QPen(needle, 4, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(dialNeedle(box, *cents));
    }
}

}  // namespace ondrel::app

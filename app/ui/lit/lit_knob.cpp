/*
 * Turns drag, wheel, tap and key input into proposed knob values from 0 to 1, and formats values
 * as text. Gestures never write the stored value: they emit valueChosen, and only setValue changes
 * it, so a receiver has to hand the accepted value back or the next gesture starts from the old
 * one.
 */
#include "app/ui/lit/lit_knob.hpp"

#include <QColor>

#include <algorithm>
#include <cmath>

namespace ondrel::app {

namespace {

// Spreads the stops evenly over 0 to 1: with 5 stops, 0.6 gives 2.4, which rounds to index 2.
int nearestStop(double x, qsizetype count) {
    return static_cast<int>(std::lround(std::clamp(x, 0.0, 1.0) * static_cast<double>(count - 1)));
}

}  // namespace

LitKnobModel::LitKnobModel(QObject* parent) : QObject(parent) {}

void LitKnobModel::setLabel(const QString& label) {
    if (label == label_) return;
    label_ = label;
    emit changed();
}

void LitKnobModel::setValue(qreal value) {
    if (value == value_) return;
    value_ = value;
    emit changed();
}

void LitKnobModel::setDecibels(bool decibels) {
    if (decibels == decibels_) return;
    decibels_ = decibels;
    emit changed();
}

void LitKnobModel::setStops(const QStringList& stops) {
    if (stops == stops_) return;
    stops_ = stops;
    emit changed();
}

QString LitKnobModel::readingAt(double x) const {
    if (stepped()) return stops_.at(nearestStop(x, stops_.size()));
    if (decibels_) return QString::number((x - 0.5) * 48, 'f', 1) + QStringLiteral(" dB");
    return QString::number(x * 10, 'f', 1);
}

QColor LitKnobModel::focusRing() const {
    return QColor::fromRgba(knobFocusRing);
}

double LitKnobModel::step() const {
    if (stepped()) return 1.0 / static_cast<double>(stops_.size() - 1);
    // One step is 1 dB on the 48 dB span, or 0.5 on the 0 to 10 reading.
    return decibels_ ? 1.0 / 48 : 0.05;
}

double LitKnobModel::by(int k) const {
    return std::clamp(value_ + k * step(), 0.0, 1.0);
}

int LitKnobModel::detent() const {
    return stepped() ? nearestStop(value_, stops_.size()) : 0;
}

void LitKnobModel::stepBy(int k) {
    const double next = by(k);
    if (next != value_) emit valueChosen(next);
}

void LitKnobModel::turn(double amount) {
    if (!stepped()) {
        emit valueChosen(std::clamp(value_ + amount, 0.0, 1.0));
        return;
    }
    // Small movements add up until they reach the threshold, then move one stop and drop any
    // excess, so one large movement still moves a single stop.
    accumulated_ += amount;
    if (std::abs(accumulated_) < knobStepThreshold) return;
    const int last = static_cast<int>(stops_.size() - 1);
    const int index = std::clamp(detent() + (accumulated_ > 0 ? 1 : -1), 0, last);
    accumulated_ = 0;
    emit valueChosen(static_cast<double>(index) / last);
}

void LitKnobModel::startDrag() {
    accumulated_ = 0;
    dragAt_ = 0;
}

void LitKnobModel::dragTo(double translationY) {
    // The translation is the total since the drag began, so startDrag must reset dragAt_ first.
    // Upward movement is negative and raises the value.
    const double dy = translationY - dragAt_;
    dragAt_ = translationY;
    if (dy != 0) turn(-dy / knobDragRange);
}

void LitKnobModel::wheel(double deltaY) {
    turn(-deltaY / knobWheelRange);
}

void LitKnobModel::tap() {
    if (!stepped()) return;
    const auto count = static_cast<int>(stops_.size());
    // Wraps from the last stop to the first.
    emit valueChosen(static_cast<double>((detent() + 1) % count) / (count - 1));
}

void LitKnobModel::doubleTap() {
    if (!stepped()) emit valueChosen(0.5);
}

bool LitKnobModel::key(int key) {
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Right: stepBy(1); return true;
    case Qt::Key_Down:
    case Qt::Key_Left: stepBy(-1); return true;
    case Qt::Key_Home:
        if (!decibels_) return false;
        emit valueChosen(0.5);
        return true;
    default: return false;
    }
}

}  // namespace ondrel::app

/*
 * Turns pointer heights on a lever and taps on a switch into proposed values, and shown values
 * into an option and a lever position. A choice goes out through valueChosen, and the models show
 * it only once setValue brings it back. Setters stay silent when nothing differs, so a binding
 * that writes the same value again ends there.
 */
#include "app/ui/lit/lit_lever.hpp"

#include <algorithm>
#include <cmath>

namespace ondrel::app {

QStringList selector(Format format, int control) {
    if (control != 0) return {};
    switch (format) {
    case Format::humbucker: return {QStringLiteral("Vintage"), QStringLiteral("Modern"), QStringLiteral("PAF")};
    case Format::p90: return {QStringLiteral("Soapbar"), QStringLiteral("Dog Ear"), QStringLiteral("Hot")};
    default: return {};
    }
}

LitSelectorModel::LitSelectorModel(QObject* parent) : QObject(parent) {}

void LitSelectorModel::setLabel(const QString& label) {
    if (label == label_) return;
    label_ = label;
    emit changed();
}

void LitSelectorModel::setRadius(qreal radius) {
    if (radius == radius_) return;
    radius_ = radius;
    emit changed();
}

void LitSelectorModel::setOptions(const QStringList& options) {
    if (options == options_) return;
    options_ = options;
    emit changed();
}

void LitSelectorModel::setValue(qreal value) {
    if (value == value_) return;
    value_ = value;
    emit changed();
}

int LitSelectorModel::at() const {
    // With three options last() is 2, so a value of 0.3 gives 0.6 and rounds to option 1.
    return static_cast<int>(std::lround(std::clamp<double>(value_, 0, 1) * last()));
}

qreal LitSelectorModel::fraction() const {
    return static_cast<double>(at()) / last();
}

QString LitSelectorModel::option() const {
    // last() is at least 1 even for an empty list, so at() can lie past the end.
    return at() < options_.size() ? options_.at(at()) : QString();
}

void LitSelectorModel::to(double y) {
    if (radius_ <= 0) return;
    // With radius 20 the travel is 26: y = 7 gives 0, 20 gives 0.5 and 33 gives 1.
    const double fraction = std::clamp((y - radius_) / travel() + 0.5, 0.0, 1.0);
    const int index = static_cast<int>(std::lround(fraction * last()));
    // A drag that stays within one option reports nothing.
    if (index != at()) emit valueChosen(static_cast<double>(index) / last());
}

LitSwitchModel::LitSwitchModel(QObject* parent) : QObject(parent) {}

void LitSwitchModel::setLabel(const QString& label) {
    if (label == label_) return;
    label_ = label;
    emit changed();
}

void LitSwitchModel::setValue(qreal value) {
    if (value == value_) return;
    value_ = value;
    emit changed();
}

QString LitSwitchModel::tip() const {
    return label_ + QStringLiteral("  ") + (on() ? QStringLiteral("on") : QStringLiteral("off"));
}

void LitSwitchModel::tap() {
    emit valueChosen(on() ? 0.0 : 1.0);
}

}  // namespace ondrel::app

/*
 * Lays twelve key buttons on a circle and keeps which key is selected, with the texts that go with
 * it. The selection and the lesson's control set are taken from the QML inputs once, by start(),
 * which the getters call too, so that it no longer matters who asks first. The layout is worked
 * out anew from the phone flag and the room given, and has a signal of its own.
 */
#include "app/ui/music_tools_page/circle_of_fifths_tool.hpp"

#include "app/l10n/strings.hpp"
#include "app/ui/music_tools_page/fretboard_tool.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ondrel::app {

// The index is both the button's place and the selection, so the order carries meaning: key 1 is
// G, a fifth from C, not C♯.
const std::array<MusicalKey, 12>& circleKeys() {
    static const std::array<MusicalKey, 12> keys{{
        {"C", "Am", "No sharps or flats"},
        {"G", "Em", "1 sharp"},
        {"D", "Bm", "2 sharps"},
        {"A", "F♯m", "3 sharps"},
        {"E", "C♯m", "4 sharps"},
        {"B", "G♯m", "5 sharps"},
        {"F♯", "D♯m", "6 sharps (enharmonic: G♭)"},
        {"D♭", "B♭m", "5 flats (enharmonic: C♯)"},
        {"A♭", "Fm", "4 flats"},
        {"E♭", "Cm", "3 flats"},
        {"B♭", "Gm", "2 flats"},
        {"F", "Dm", "1 flat"},
    }};
    return keys;
}

CircleLayout circleLayout(bool phone, double maxWidth, double maxHeight) {
    CircleLayout l;
    l.wide = phone && maxWidth > maxHeight;
    const double extent = l.wide ? maxHeight : maxWidth;
    const double cap = l.wide ? maxWidth / 2 : 400;
    // A phone with 390 by 800 gets min(358, 400) = 358; turned to 700 by 390, half the width caps
    // it at 350. Before any size is set, 0 - 32 is raised to 240.
    l.side = std::clamp(std::min(extent - 32, cap), 240.0, 400.0);
    l.buttonWidth = phone ? 48 : 60;
    l.buttonHeight = phone ? 44 : 48;
    // On a phone the outermost buttons touch the square's edge: a side of 358 gives 179 - 24 =
    // 155.
    l.radius = phone ? l.side / 2 - l.buttonWidth / 2 : 0.38 * l.side;
    return l;
}

QPointF keyCentre(const CircleLayout& layout, int index) {
    // Index 0 has sine 0 and cosine 1 and lands at the top, since y grows downwards; index 3, at
    // 90 degrees, lies at the right.
    const double a = index * 30.0 * std::numbers::pi / 180.0;
    return {layout.side / 2 + layout.radius * std::sin(a), layout.side / 2 - layout.radius * std::cos(a)};
}

CircleOfFifthsToolModel::CircleOfFifthsToolModel(QObject* parent) : QObject(parent) {}

void CircleOfFifthsToolModel::componentComplete() {
    // Cleared before start(), which does nothing while building.
    building_ = false;
    start();
    emit changed();
}

void CircleOfFifthsToolModel::start() const {
    // While QML builds the tool its inputs may not be set yet: C and no control set stand in.
    if (started_ || building_) return;
    started_ = true;
    // Any integer is wrapped into 0 to 11: -1 becomes 11, which is F, and 12 becomes C.
    selected_ = ((initialKey_ % 12) + 12) % 12;
    controlSet_ = controlSetOf(controls_);
}

int CircleOfFifthsToolModel::selected() const {
    start();
    return selected_;
}

bool CircleOfFifthsToolModel::keyFree() const {
    start();
    return !controlSet_ || controlSet_->contains(QStringLiteral("key"));
}

QStringList CircleOfFifthsToolModel::keyNames() const {
    QStringList names;
    for (const MusicalKey& key : circleKeys()) names << QString::fromUtf8(key.major);
    return names;
}

QString CircleOfFifthsToolModel::centreText() const {
    const MusicalKey& key = circleKeys()[static_cast<std::size_t>(selected())];
    return S::of(this).toolsKeyAndRelative(QString::fromUtf8(key.major), QString::fromUtf8(key.relative));
}

QString CircleOfFifthsToolModel::signature() const {
    return S::of(this).toolsKeySignature(QString::fromUtf8(circleKeys()[static_cast<std::size_t>(selected())].signature));
}

QString CircleOfFifthsToolModel::neighbours() const {
    const int i = selected();
    // Adding 11 steps back by one without going negative: for C, index 0, the neighbours are 11
    // (F) and 1 (G).
    return S::of(this).toolsNeighbors(QString::fromUtf8(circleKeys()[static_cast<std::size_t>((i + 11) % 12)].major),
                                      QString::fromUtf8(circleKeys()[static_cast<std::size_t>((i + 1) % 12)].major));
}

QString CircleOfFifthsToolModel::setByLesson() const {
    start();
    return setByLessonLine(S::of(this), controlSet_, {QStringLiteral("key")});
}

void CircleOfFifthsToolModel::setPhone(bool phone) {
    if (phone == phone_) return;
    phone_ = phone;
    emit layoutChanged();
}

void CircleOfFifthsToolModel::setMaxWidth(double width) {
    if (width == maxWidth_) return;
    maxWidth_ = width;
    emit layoutChanged();
}

void CircleOfFifthsToolModel::setMaxHeight(double height) {
    if (height == maxHeight_) return;
    maxHeight_ = height;
    emit layoutChanged();
}

QVariantList CircleOfFifthsToolModel::centres() const {
    const CircleLayout l = layout();
    QVariantList out;
    for (int i = 0; i < 12; ++i) out << keyCentre(l, i);
    return out;
}

void CircleOfFifthsToolModel::choose(int index) {
    if (!keyFree() || index < 0 || index > 11 || index == selected()) return;
    selected_ = index;
    emit changed();
}

}  // namespace ondrel::app

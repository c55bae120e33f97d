/*
 * Works out phone text sizes and writes them into live Qt Quick items. Turning the raiser on walks
 * the tree from the root and links it to the items' signals; a text's size then goes through
 * raise, which notes the size it had and writes the larger one. Turning it off cuts the links and
 * writes the noted sizes back. `writing_` marks the raiser's own font writes, so that retext
 * doesn't take them for new sizes.
 */
#include "app/ui/phone.hpp"

#include <QFont>
#include <QMetaProperty>
#include <QQuickItem>

#include <algorithm>
#include <cmath>
#include <functional>
#include <typeinfo>

namespace ondrel::app {

// The step up to 12 comes before the factor: with factor 1.5, size 10 becomes 12 and then 18.
double PhoneText::scale(double size) const {
    const double raised = size >= 10 && size < 12 ? 12 : size;
    return inner_.scale(raised);
}

PhoneText PhoneText::clamp(double minimum, double maximum) const {
    return PhoneText(LinearScaler{std::clamp(inner_.factor, minimum, maximum)});
}

std::size_t hashOf(const PhoneText& text) {
    const std::size_t type = typeid(PhoneText).hash_code();
    return type ^ (std::hash<double>{}(text.inner().factor) + 0x9e3779b97f4a7c15ULL + (type << 6) + (type >> 2));
}

double phoneTextSize(double size, bool phone) {
    return phone ? PhoneText().scale(size) : size;
}

qreal PhoneRules::textSize(qreal size, bool phone) const {
    return phoneTextSize(size, phone);
}

namespace {

bool isText(const QQuickItem* item) {
    return item->inherits("QQuickText") || item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit");
}

// A font's size in its own unit: pixels when it was given in pixels, else points.
double sizeOf(const QFont& font) {
    return font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF();
}

QFont sized(QFont font, double size) {
    if (font.pixelSize() > 0)
        font.setPixelSize(static_cast<int>(std::lround(size)));
    else
        font.setPointSizeF(size);
    return font;
}

}  // namespace

PhoneTextRaiser::PhoneTextRaiser(QObject* parent) : QObject(parent) {}

PhoneTextRaiser::~PhoneTextRaiser() {
    for (const auto& links : std::as_const(watched_))
        for (const auto& link : links) disconnect(link);
}

void PhoneTextRaiser::setRoot(QQuickItem* root) {
    if (root == root_) return;
    const bool wasOn = on_;
    // Off first, so that the old tree gets its sizes back before the root changes.
    setOn(false);
    root_ = root;
    setOn(wasOn);
}

void PhoneTextRaiser::setOn(bool on) {
    if (on == on_) return;
    on_ = on;
    if (!on_) {
        release();
    } else if (root_ != nullptr) {
        watch(root_);
    }
}

void PhoneTextRaiser::watch(QQuickItem* item) {
    if (item == nullptr || watched_.contains(item)) return;
    // This reference must not be used after the walk below: adding items to the hash can move its
    // entries.
    QList<QMetaObject::Connection>& links = watched_[item];
    links.append(connect(item, &QObject::destroyed, this, &PhoneTextRaiser::forget));
    links.append(connect(item, &QQuickItem::childrenChanged, this, [this, item] {
        for (QQuickItem* child : item->childItems()) watch(child);
    }));
    if (isText(item)) {
        const QMetaProperty font = item->metaObject()->property(item->metaObject()->indexOfProperty("font"));
        if (font.hasNotifySignal())
            links.append(connect(item, font.notifySignal(), this, metaObject()->method(metaObject()->indexOfSlot("retext()"))));
        raise(item);
    }
    for (QQuickItem* child : item->childItems()) watch(child);
}

void PhoneTextRaiser::raise(QQuickItem* text) {
    const QFont font = text->property("font").value<QFont>();
    const double size = sizeOf(font);
    const double raised = phoneTextSize(size, true);
    if (raised == size) {
        // A size that needs no raising is the text's own from now on (our own writes never get
        // here: retext skips them).
        own_.remove(text);
        return;
    }
    own_[text] = size;
    // Setting the font emits its signal before setProperty returns. Without the flag, retext would
    // take a raised 12 for the text's own size and drop the noted 11.
    writing_ = true;
    text->setProperty("font", sized(font, raised));
    writing_ = false;
}

void PhoneTextRaiser::retext() {
    if (auto* text = qobject_cast<QQuickItem*>(sender()); text != nullptr && !writing_) raise(text);
}

// Called while the object is being destroyed, when it is no longer a QQuickItem, so the pointer
// serves only as a key.
void PhoneTextRaiser::forget(QObject* item) {
    watched_.remove(item);
    own_.remove(item);
}

void PhoneTextRaiser::release() {
    for (const auto& links : std::as_const(watched_))
        for (const auto& link : links) disconnect(link);
    watched_.clear();
    writing_ = true;
    for (auto at = own_.cbegin(); at != own_.cend(); ++at) {
        auto* text = static_cast<QQuickItem*>(at.key());
        const QFont font = text->property("font").value<QFont>();
        // Only a size that raise wrote goes back: a text noted at 11 returns to 11 if it now
        // stands at 12, and keeps any other size.
        if (sizeOf(font) == phoneTextSize(at.value(), true)) text->setProperty("font", sized(font, at.value()));
    }
    writing_ = false;
    own_.clear();
}

}  // namespace ondrel::app

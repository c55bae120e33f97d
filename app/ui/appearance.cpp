/*
 * Turns the stored mode and the platform's brightness into one of two palettes and announces each
 * replacement. A new mode or a brightness change reaches the scope's changed(), which picks again
 * and, if the palette differs, emits paletteChanging, sets CurrentPalette and emits
 * paletteChanged. The fade listens to the first of these signals to grab the window while it still
 * has the old colours, so that order must stay. Reading and writing the record never lets a
 * std::exception out: a failed read gives system, and a failed write is dropped.
 */
#include "app/ui/appearance.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QQuickWindow>

#include <array>
#include <exception>
#include <utility>

namespace ondrel::app {

namespace {

// Without a QGuiApplication there is no palette to ask, and the platform counts as dark. Lightness
// runs from 0 to 255, so 127 is still dark and 128 is light.
bool applicationLooksLight() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return false;
    return QGuiApplication::palette().color(QPalette::Window).lightness() > 127;
}

// The modes that modeOf can recognise: one left out here would be written by setMode but read back
// as system.
constexpr std::array<Appearance::Mode, 3> modes{Appearance::Mode::system, Appearance::Mode::light,
                                                Appearance::Mode::dark};

// Writes the record and forgets the result: a failed write leaves the mode in memory as it is.
QCoro::Task<> writeDetached(RecordStore& store, Json record) {
    try {
        QCoro::Task<> writing = store.writeData("appearance", std::move(record));
        co_await writing;
    } catch (const std::exception&) {
    }
}

}  // namespace

ApplicationBrightness::ApplicationBrightness(QObject* parent)
    : BrightnessSource(parent), light_(applicationLooksLight()) {
    if (QCoreApplication::instance() != nullptr) QCoreApplication::instance()->installEventFilter(this);
}

bool ApplicationBrightness::light() const {
    return light_;
}

// A filter on the application object sees the events of other objects too, hence the test on
// watched. Returning false lets every event go on to its receiver.
bool ApplicationBrightness::eventFilter(QObject* watched, QEvent* event) {
    if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange) {
        const bool now = applicationLooksLight();
        // A palette change that stays on the same side of the threshold is not reported.
        if (now != light_) {
            light_ = now;
            emit changed();
        }
    }
    return false;
}

Appearance::Appearance(RecordStore& store, Mode mode) : store_(store), mode_(mode) {}

const char* Appearance::nameOf(Mode mode) {
    switch (mode) {
    case Mode::system: return "system";
    case Mode::light: return "light";
    case Mode::dark: return "dark";
    }
    return "system";
}

// The name must match exactly: {"mode": "dark"} gives dark, while {"mode": "Dark"} and {"mode": 1}
// give system.
Appearance::Mode Appearance::modeOf(const std::optional<Json>& record) {
    if (!record || !record->is_object()) return Mode::system;
    const auto found = record->find("mode");
    if (found == record->end() || !found->is_string()) return Mode::system;
    const std::string& name = found->get_ref<const std::string&>();
    for (Mode mode : modes) {
        if (name == nameOf(mode)) return mode;
    }
    return Mode::system;
}

QCoro::Task<std::unique_ptr<Appearance>> Appearance::load(RecordStore& store) {
    std::optional<Json> record;
    try {
        QCoro::Task<std::optional<Json>> reading = store.readData("appearance");
        record = co_await reading;
    } catch (const std::exception&) {
        record.reset();  // a failed read counts as no record
    }
    co_return std::make_unique<Appearance>(store, modeOf(record));
}

void Appearance::setMode(Mode mode) {
    if (mode == mode_) return;
    // The mode is set and announced before the write starts, so the look does not wait for the
    // store.
    mode_ = mode;
    emit changed();
    writeDetached(store_, Json{{"mode", nameOf(mode)}});
}

Appearance* Appearance::of(const QObject* context) {
    // The search starts at the context itself, and the first scope found ends it, even when that
    // scope has no appearance.
    for (const QObject* at = context; at != nullptr; at = lookParent(at)) {
        if (const auto* scope = qobject_cast<const AppearanceScopeBase*>(at)) return scope->appearance();
    }
    return nullptr;
}

AppearanceScopeBase::AppearanceScopeBase(QQuickItem* parent) : QQuickItem(parent) {}

AppearanceScopeBase::~AppearanceScopeBase() {
    // Cut before the members are destroyed, so no late signal reaches a scope that is being taken
    // down.
    disconnect(appearanceLink_);
    disconnect(brightnessLink_);
}

// A missing appearance counts as system, and system without a brightness source gives the dark
// palette. The result refers to one of two shared palettes, which lets changed() compare
// addresses.
const Palette& AppearanceScopeBase::pick() const {
    const Appearance::Mode mode = appearance_ != nullptr ? appearance_->mode() : Appearance::Mode::system;
    switch (mode) {
    case Appearance::Mode::dark: return darkPalette;
    case Appearance::Mode::light: return lightPalette;
    case Appearance::Mode::system: break;
    }
    return brightness_ != nullptr && brightness_->light() ? lightPalette : darkPalette;
}

const Palette& AppearanceScopeBase::shown() {
    // Covers a read that comes before setAppearance has chosen a palette.
    if (palette_ == nullptr) palette_ = &pick();
    return *palette_;
}

void AppearanceScopeBase::follow(BrightnessSource* source) {
    disconnect(brightnessLink_);
    brightness_ = source;
    if (source != nullptr) {
        brightnessLink_ = connect(source, &BrightnessSource::changed, this, &AppearanceScopeBase::changed);
    }
}

void AppearanceScopeBase::setBrightnessSource(BrightnessSource* source) {
    // The scope's own source is given up here. The new one is kept as a plain pointer, so it must
    // outlive the scope or be replaced first.
    ownBrightness_.reset();
    follow(source);
    changed();
}

void AppearanceScopeBase::setAppearance(Appearance* appearance) {
    if (appearance == appearance_) return;
    disconnect(appearanceLink_);
    appearance_ = appearance;
    // A source set earlier is kept; the application's brightness is followed only when there is
    // none.
    if (brightness_ == nullptr) {
        ownBrightness_ = std::make_unique<ApplicationBrightness>();
        follow(ownBrightness_.get());
    }
    if (appearance_ != nullptr) {
        appearanceLink_ = connect(appearance_, &Appearance::changed, this, &AppearanceScopeBase::changed);
    }
    // The first frame already shows the chosen palette.
    palette_ = &pick();
    // paletteChanging is not emitted on this path, so putting in an appearance object starts no
    // fade.
    CurrentPalette::instance().set(*palette_);
    emit appearanceChanged();
    emit paletteChanged();
}

void AppearanceScopeBase::changed() {
    const Palette& picked = pick();
    // Going from system to dark on a dark platform picks the same palette, so nothing is emitted
    // and no picture is taken.
    if (palette_ == &picked) return;
    emit paletteChanging();
    palette_ = &picked;
    CurrentPalette::instance().set(picked);
    emit paletteChanged();
}

AppearanceFade::AppearanceFade(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setVisible(false);
}

void AppearanceFade::setScope(AppearanceScopeBase* scope) {
    if (scope == scope_) return;
    disconnect(link_);
    scope_ = scope;
    if (scope_ != nullptr) link_ = connect(scope_, &AppearanceScopeBase::paletteChanging, this, &AppearanceFade::take);
    emit scopeChanged();
}

void AppearanceFade::take() {
    QQuickWindow* shown = window();
    // A window that is not on screen has no old look to keep, so the palette changes without a
    // fade.
    if (shown == nullptr || !shown->isExposed()) return;
    // Drawn now, before the new palette reaches any binding: the look being left. A fade still
    // running is in the picture, so a quick second change goes on from what the window showed.
    picture_ = shown->grabWindow();
    if (picture_.isNull()) return;
    // Over the whole window, above the overlay of the pop-ups.
    setParentItem(shown->contentItem());
    setZ(2000000);
    setPosition({0, 0});
    setSize(shown->size());
    setOpacity(1);
    setVisible(true);
    update();
    emit takenChanged();
    emit taken();
}

void AppearanceFade::release() {
    setVisible(false);
    // Dropping the image frees its memory and turns holding false.
    picture_ = QImage();
    emit takenChanged();
}

void AppearanceFade::paint(QPainter* painter) {
    if (picture_.isNull()) return;
    painter->drawImage(QRectF(0, 0, width(), height()), picture_);
}

}  // namespace ondrel::app

#pragma once
// The appearance the user chose (follow the system, always light, always dark), kept in the app
// store's data record "appearance" as {"mode": "system" | "light" | "dark"}, and the appearance
// scope at the root of the view tree that turns it, with the platform's brightness, into the
// current palette.
#include "app/protocol/json.hpp"
#include "app/ui/theme.hpp"

#include <QCoroTask>
#include <QObject>
#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>
#include <string>

namespace ondrel::app {

// The data records of the app store that the look reads and writes. The store writes one record's
// texts in the order they were started.
class RecordStore {
  public:
    virtual ~RecordStore() = default;
    // The record's object, or none when there is none; throws when it cannot be read.
    virtual QCoro::Task<std::optional<Json>> readData(std::string name) = 0;
    virtual QCoro::Task<> writeData(std::string name, Json record) = 0;
};

// Whether the platform looks light. Qt 6.4 has no colour-scheme query, so the application's own
// palette stands in: a window colour lighter than mid-grey counts as a light platform, and its
// palette change events as brightness changes.
class BrightnessSource : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
    virtual bool light() const = 0;

  signals:
    void changed();
};

class ApplicationBrightness final : public BrightnessSource {
    Q_OBJECT
  public:
    explicit ApplicationBrightness(QObject* parent = nullptr);
    bool light() const override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    bool light_ = false;
};

// A brightness that tests set by hand.
class FixedBrightness final : public BrightnessSource {
    Q_OBJECT
  public:
    explicit FixedBrightness(bool light, QObject* parent = nullptr) : BrightnessSource(parent), light_(light) {}
    bool light() const override { return light_; }
    void set(bool light) {
        if (light == light_) return;
        light_ = light;
        emit changed();
    }

  private:
    bool light_;
};

class Appearance : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made at start from the app store")
    Q_PROPERTY(Mode mode READ mode WRITE setMode NOTIFY changed)
  public:
    enum class Mode { system, light, dark };
    Q_ENUM(Mode)

    // Reads the record; an unreadable or missing record, or any other "mode", is system.
    static QCoro::Task<std::unique_ptr<Appearance>> load(RecordStore& store);
    static Mode modeOf(const std::optional<Json>& record);
    static const char* nameOf(Mode mode);

    Appearance(RecordStore& store, Mode mode);
    Mode mode() const { return mode_; }
    // Stores and notifies when the mode is another one; the write is started and not awaited.
    void setMode(Mode mode);

    // The appearance of the nearest appearance scope above an object; none when there is none.
    static Appearance* of(const QObject* context);

  signals:
    void changed();

  private:
    RecordStore& store_;
    Mode mode_;
};

// The root look view: picks the palette from the appearance and the platform's brightness, makes
// it the current palette, and follows both. The views below take the new colours through Theme
// and Look, which notify every binding when the palette is replaced.
class AppearanceScopeBase : public QQuickItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(AppearanceScopeBase)
    Q_PROPERTY(ondrel::app::Appearance* appearance READ appearance WRITE setAppearance NOTIFY appearanceChanged)
    Q_PROPERTY(bool dark READ dark NOTIFY paletteChanged)
  public:
    explicit AppearanceScopeBase(QQuickItem* parent = nullptr);
    ~AppearanceScopeBase() override;

    Appearance* appearance() const { return appearance_; }
    void setAppearance(Appearance* appearance);
    // The brightness to follow in place of the application's (tests); the scope does not own it.
    void setBrightnessSource(BrightnessSource* source);

    // The palette the scope shows.
    const Palette& shown();
    bool dark() { return shown().dark(); }
    ToolkitTheme theme() { return ondrelTheme(shown()); }

    // The palette the appearance and the brightness ask for.
    const Palette& pick() const;

  signals:
    void appearanceChanged();
    // The palette is about to be replaced: the window still shows the one before.
    void paletteChanging();
    void paletteChanged();

  private:
    void changed();
    void follow(BrightnessSource* source);

    Appearance* appearance_ = nullptr;
    std::unique_ptr<ApplicationBrightness> ownBrightness_;
    BrightnessSource* brightness_ = nullptr;
    const Palette* palette_ = nullptr;
    QMetaObject::Connection appearanceLink_;
    QMetaObject::Connection brightnessLink_;
};

// The window as it looked before a change of appearance, laid over the whole window (pop-ups
// included) while the new look comes in under it: the page's fills and inks, and every other
// colour, change together. It takes the picture when its scope is about to change the palette and
// reports it with taken; the QML fades it out and then calls release. It takes no pointer input.
class AppearanceFade : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ondrel::app::AppearanceScopeBase* scope READ scope WRITE setScope NOTIFY scopeChanged)
    Q_PROPERTY(bool holding READ holding NOTIFY takenChanged)
  public:
    explicit AppearanceFade(QQuickItem* parent = nullptr);
    AppearanceScopeBase* scope() const { return scope_; }
    void setScope(AppearanceScopeBase* scope);
    bool holding() const { return !picture_.isNull(); }
    // Lets the picture go: nothing is drawn until the next change.
    Q_INVOKABLE void release();
    void paint(QPainter* painter) override;

  signals:
    void scopeChanged();
    void takenChanged();
    void taken();

  private:
    void take();

    QPointer<AppearanceScopeBase> scope_;
    QMetaObject::Connection link_;
    QImage picture_;
};

}  // namespace ondrel::app

#pragma once
// The app's two looks. A Palette is one of two constant sets of colours; the current palette is
// one process-wide value that only the appearance scope replaces, and the top-level getters read
// it. A subtree can be re-themed with the other palette through the attached Look (Look.dark set
// on an item holds for everything below it); paletteOf asks an item for the palette in force
// there, which is the current palette where nothing above re-themes.
//
// QML reads the current palette through the singleton Theme and the palette of its place through
// the attached Look; both notify whenever what they answer may have changed, so every binding on
// them is evaluated again when the appearance switches.
#include <QColor>
#include <QFont>
#include <QObject>
#include <QPalette>
#include <QRgb>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QQmlEngine;
class QJSEngine;

namespace ondrel::app {

enum class Brightness { dark, light };

struct Palette {
    Brightness brightness = Brightness::dark;
    QRgb background = 0;
    QRgb surface = 0;
    QRgb raised = 0;
    QRgb outline = 0;
    QRgb ink = 0;
    QRgb faint = 0;
    QRgb accent = 0;
    QRgb accentInk = 0;
    QRgb signal = 0;
    QRgb signalInk = 0;
    QRgb signalText = 0;
    QRgb danger = 0;

    bool dark() const { return brightness == Brightness::dark; }
    friend bool operator==(const Palette&, const Palette&) = default;
};

inline constexpr Palette darkPalette{Brightness::dark, 0xFF14161A, 0xFF1D2026, 0xFF272B33, 0xFF363B45,
                                     0xFFE2E4E9, 0xFF8D93A0, 0xFFFFB84A, 0xFFFFB84A, 0xFF59C79E,
                                     0xFF59C79E, 0xFF59C79E, 0xFFF2605F};
inline constexpr Palette lightPalette{Brightness::light, 0xFFF4F1EB, 0xFFFFFFFF, 0xFFEDE8DF, 0xFFD9D3C7,
                                      0xFF1B1D22, 0xFF495058, 0xFFFFB84A, 0xFF6E4100, 0xFF59C79E,
                                      0xFF1F8F66, 0xFF157050, 0xFFC9302C};

const Palette& paletteFor(Brightness brightness);

// A colour with the given alpha (0–255) in place of its own, for constants.
constexpr QRgb withAlpha(QRgb colour, unsigned alpha) { return (colour & 0x00FFFFFFu) | ((alpha & 0xFFu) << 24); }

// The dark palette's ink: the light grey of text and marks on the stage and on glass, which stay
// dark in either appearance.
inline constexpr QRgb stageInk = darkPalette.ink;

// A colour with an opacity from 0 to 1 applied to its alpha.
QRgb withOpacity(QRgb colour, double opacity);

struct TextStyle {
    double pointSize = 14;
    double letterSpacing = 0;
    int weight = 400;
    QRgb colour = 0;

    QFont font() const;
    friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

// ---- the current palette ----

// The palette the app shows; dark until the appearance scope picks one.
const Palette& palette();
QRgb ink();
QRgb faint();
QRgb surface();
QRgb raised();
QRgb outline();
QRgb background();
QRgb danger();
QRgb signalInk();
QRgb signalText();
QRgb accentInk();
// 11 pt, letter spacing 0.6, in the current palette's faint.
TextStyle label();

// The palette in force at an item: the nearest re-theming above it (itself included), else the
// current palette. Items are followed by their visual parents, other objects by their QObject parent.
const Palette& paletteOf(const QObject* context);
// The label style in the faint of paletteOf the context.
TextStyle labelOf(const QObject* context);

// ---- the toolkit theme ----

// What a palette changes of the Basic style's defaults.
struct ToolkitTheme {
    Brightness brightness = Brightness::dark;
    QRgb seed = 0xFFFFB84A;
    QRgb surface = 0;
    QRgb primary = 0;
    QRgb error = 0;
    QRgb onPrimary = 0;
    QRgb pageBackground = 0;
    bool thirdGeneration = true;
    QRgb bodyText = 0;
    QRgb displayText = 0;
    QRgb divider = 0;
    double sliderTrackHeight = 3;
    // Light palette only; none keeps the style's own.
    std::optional<QRgb> buttonForeground;
    std::optional<QRgb> buttonForegroundDisabled;
    std::optional<QRgb> tabIndicator;
    std::optional<QRgb> tabLabel;
    std::optional<QRgb> dialogBackground;
    // The title style of app bars and glass pills.
    TextStyle titleMedium;

    // The Basic style's colour roles for this theme.
    QPalette toolkitPalette() const;
};

ToolkitTheme ondrelTheme(const Palette& palette);

// ---- change notification ----

// The holder of the process-wide palette. Only the appearance scope sets it.
class CurrentPalette : public QObject {
    Q_OBJECT
  public:
    static CurrentPalette& instance();
    const Palette& palette() const { return *palette_; }
    // Emits changed when the palette is another one.
    void set(const Palette& palette);
    // How many times the palette was replaced: the views rebuilt for a new look.
    int replacements() const { return replacements_; }

  signals:
    void changed();
    // Some re-theming or daylight marker in the item tree changed.
    void treeChanged();

  private:
    CurrentPalette() = default;
    const Palette* palette_ = &darkPalette;
    int replacements_ = 0;
};

// Colour properties shared by Theme and Look: the fields of one palette.
#define ONDREL_PALETTE_PROPERTIES(NOTIFIER)                                  \
    Q_PROPERTY(bool dark READ dark WRITE setDark RESET resetDark NOTIFY NOTIFIER) \
    Q_PROPERTY(QColor background READ background NOTIFY NOTIFIER)           \
    Q_PROPERTY(QColor surface READ surface NOTIFY NOTIFIER)                  \
    Q_PROPERTY(QColor raised READ raised NOTIFY NOTIFIER)                    \
    Q_PROPERTY(QColor outline READ outline NOTIFY NOTIFIER)                  \
    Q_PROPERTY(QColor ink READ ink NOTIFY NOTIFIER)                          \
    Q_PROPERTY(QColor faint READ faint NOTIFY NOTIFIER)                      \
    Q_PROPERTY(QColor accent READ accent NOTIFY NOTIFIER)                    \
    Q_PROPERTY(QColor accentInk READ accentInk NOTIFY NOTIFIER)              \
    Q_PROPERTY(QColor signal READ signal NOTIFY NOTIFIER)                    \
    Q_PROPERTY(QColor signalInk READ signalInk NOTIFY NOTIFIER)              \
    Q_PROPERTY(QColor signalText READ signalText NOTIFY NOTIFIER)            \
    Q_PROPERTY(QColor danger READ danger NOTIFY NOTIFIER)                    \
    Q_PROPERTY(QFont label READ label NOTIFY NOTIFIER)                       \
    Q_PROPERTY(QColor labelColour READ labelColour NOTIFY NOTIFIER)          \
    Q_PROPERTY(QFont titleMedium READ titleMedium NOTIFY NOTIFIER)           \
    Q_PROPERTY(QColor buttonText READ buttonText NOTIFY NOTIFIER)            \
    Q_PROPERTY(QColor buttonTextDisabled READ buttonTextDisabled NOTIFY NOTIFIER) \
    Q_PROPERTY(QColor dialogBackground READ dialogBackground NOTIFY NOTIFIER) \
    Q_PROPERTY(QColor tabColour READ tabColour NOTIFY NOTIFIER)              \
    Q_PROPERTY(qreal sliderTrackHeight READ sliderTrackHeight CONSTANT)

// The QML face of one palette's values; its subclasses say which palette.
class PaletteView : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
    virtual const Palette& shown() const = 0;
    virtual bool dark() const { return shown().dark(); }
    virtual void setDark(bool) {}
    virtual void resetDark() {}
    QColor background() const { return QColor::fromRgba(shown().background); }
    QColor surface() const { return QColor::fromRgba(shown().surface); }
    QColor raised() const { return QColor::fromRgba(shown().raised); }
    QColor outline() const { return QColor::fromRgba(shown().outline); }
    QColor ink() const { return QColor::fromRgba(shown().ink); }
    QColor faint() const { return QColor::fromRgba(shown().faint); }
    QColor accent() const { return QColor::fromRgba(shown().accent); }
    QColor accentInk() const { return QColor::fromRgba(shown().accentInk); }
    QColor signal() const { return QColor::fromRgba(shown().signal); }
    QColor signalInk() const { return QColor::fromRgba(shown().signalInk); }
    QColor signalText() const { return QColor::fromRgba(shown().signalText); }
    QColor danger() const { return QColor::fromRgba(shown().danger); }
    QFont label() const;
    QColor labelColour() const { return faint(); }
    QFont titleMedium() const;
    QColor buttonText() const;
    QColor buttonTextDisabled() const;
    QColor dialogBackground() const;
    QColor tabColour() const;
    qreal sliderTrackHeight() const { return 3; }
};

// Theme: the current palette, for views that take the app's colours wherever they stand.
class ThemeSingleton : public PaletteView {
    Q_OBJECT
    QML_NAMED_ELEMENT(Theme)
    QML_SINGLETON
    ONDREL_PALETTE_PROPERTIES(changed)
    // The ink of the stage and of glass over it, the same in either appearance.
    Q_PROPERTY(QColor stageInk READ stageInk CONSTANT)
  public:
    static ThemeSingleton* create(QQmlEngine*, QJSEngine*);
    QColor stageInk() const { return QColor::fromRgba(ondrel::app::stageInk); }
    static ThemeSingleton& instance();
    const Palette& shown() const override { return ondrel::app::palette(); }

  signals:
    void changed();

  private:
    ThemeSingleton();
};

// Look: the palette of an item's place. Setting dark re-themes the item's subtree with that
// palette; setting daylight marks the subtree as standing over the daylight backdrop.
class LookAttached : public PaletteView {
    Q_OBJECT
    QML_ANONYMOUS
    ONDREL_PALETTE_PROPERTIES(changed)
    Q_PROPERTY(bool daylight READ daylight WRITE setDaylight NOTIFY changed)
    Q_PROPERTY(bool overDaylight READ overDaylight NOTIFY changed)
  public:
    explicit LookAttached(QObject* item);
    const Palette& shown() const override { return paletteOf(parent()); }
    bool dark() const override { return shown().dark(); }
    void setDark(bool dark) override;
    void resetDark() override;
    bool daylight() const { return daylight_; }
    void setDaylight(bool daylight);
    bool overDaylight() const;

    // The re-theming set on this item itself, if any.
    const std::optional<Brightness>& own() const { return own_; }

  signals:
    void changed();

  private:
    void recheck(bool newPalette);

    std::optional<Brightness> own_;
    bool daylight_ = false;
    bool lastDark_ = true;
    bool lastDaylight_ = false;
};

class Look : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Look is an attached type")
    QML_ATTACHED(LookAttached)
  public:
    static LookAttached* qmlAttachedProperties(QObject* object);
    // The attached Look of an object, made when make is true.
    static LookAttached* of(const QObject* object, bool make = false);
};

// The object above another in the item tree: an item's visual parent, else the QObject parent.
const QObject* lookParent(const QObject* object);

}  // namespace ondrel::app

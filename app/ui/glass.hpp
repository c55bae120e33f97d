#pragma once
// Frosted glass: the rules and painters behind Glass, GlassBar, OnCard, OnDaylight, OnBackdrop,
// Backdrop and the app's dialogs. Over daylight (inside an OnDaylight) glass is light and its
// content takes the light palette; everywhere else it is dark, whatever the app's appearance:
// text on glass follows the glass.
//
// The refracting, blurring backdrop filter needs a GPU scene graph. On the software scene graph no
// shader can run, so a pane there draws its shadow, tint and sheen only; loadGlassProgram holds
// the glass program only where it can run. A GPU scene graph without the program still blurs and
// saturates the backdrop, with the plain blur built into the app.
#include "app/ui/theme.hpp"

#include <QColor>
#include <QCoroTask>
#include <QImage>
#include <QObject>
#include <QPointF>
#include <QQuickPaintedItem>
#include <QSizeF>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <array>

class QQmlComponent;
class QQuickItem;

namespace ondrel::app {

// ---- colours on glass ----

inline constexpr QRgb glassEdge = withAlpha(stageInk, 0x2E);  // the stage's ink at 18 %
inline constexpr double glassTintOpacity = 0.16;

// True when a daylight marker lies above the context.
bool overDaylight(const QObject* context);
QRgb onGlassOf(const QObject* context);
QRgb onGlassDim();
QRgb onGlassDimOf(const QObject* context);
TextStyle backdropLabel();
TextStyle backdropLabelOf(const QObject* context);
// The surface of the context's theme: the fill of pop-up menus.
QRgb menuColour(const QObject* context);
// The text and the lines drawn on menuColour of the same context: of the same palette, so a menu
// reads wherever it opens and whatever the app's appearance.
QRgb menuInkOf(const QObject* context);
QRgb menuLineOf(const QObject* context);
// The pane's tint, at the tint opacity.
QRgb glassTintOf(const QObject* context, double opacity = glassTintOpacity);
// The brightness a pane's content takes: light over daylight, else dark.
Brightness glassBrightnessOf(const QObject* context);

// ---- the glass filter ----

// The saturation matrix (saturation 1.5 on the luma weights 0.2126, 0.7152, 0.0722), rows red,
// green, blue, alpha, each as red, green, blue, alpha and offset coefficients.
inline constexpr std::array<std::array<double, 5>, 4> glassSaturation{{
    {1.3937, -0.3576, -0.0361, 0, 0},
    {-0.1063, 1.1424, -0.0361, 0, 0},
    {-0.1063, -0.3576, 1.4639, 0, 0},
    {0, 0, 0, 1, 0},
}};
inline constexpr double glassBlurSigma = 7;

// The ten float uniforms of the glass program for a pane at topLeft (scene coordinates) of a size
// and top-left corner radius, at a device pixel ratio.
std::array<double, 10> glassUniforms(QPointF topLeft, QSizeF size, double cornerRadius, double ratio);

// Whether the glass program is held. Loaded once per process, at start.
class GlassProgram {
  public:
    static bool loaded();
    // The program's resource path.
    static const char* path();
    // The blur and saturation that stand in for the program where it is not held.
    static const char* blurPath();
    static void setLoaded(bool loaded);
};

// Holds the glass program when the scene graph can run it (not on the software scene graph) and
// its asset reads; else holds none. Never fails.
QCoro::Task<> loadGlassProgram();

// ---- app dialogs ----

// Shows a modal dialog whose content is made from the component inside OnCard, in the overlay of
// the context's window (so it takes the app's current palette, not the context's). Returns the
// value the dialog closes with (undefined when dismissed). barrierDismissible false: a tap outside
// does not close it.
QCoro::Task<QVariant> showAppDialog(QQuickItem* context, QQmlComponent* content, bool barrierDismissible = true);
// The same, returning the dialog at once (its finished(value) signal reports the value); null when
// the context has no window or engine.
QObject* openAppDialog(QQuickItem* context, QQmlComponent* content, bool barrierDismissible);

// Carries a QML dialog's finished(value) to C++ awaiters.
class DialogRelay : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
  public slots:
    void take(const QVariant& value) { emit finished(value); }
  signals:
    void finished(QVariant value);
};

// GlassInk: the glass colours of an item's place, for QML.
class GlassInkAttached : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    // Apart from changed: a place's Look.dark may be bound to it, and the Look's own change must
    // not re-evaluate that binding while it is being written.
    Q_PROPERTY(bool overDaylight READ overDaylight NOTIFY daylightChanged)
    Q_PROPERTY(bool dark READ dark NOTIFY changed)
    Q_PROPERTY(QColor ink READ ink NOTIFY changed)
    Q_PROPERTY(QColor dim READ dim NOTIFY changed)
    Q_PROPERTY(QColor label READ label NOTIFY changed)
    Q_PROPERTY(QColor tint READ tint NOTIFY changed)
    Q_PROPERTY(QColor menu READ menu NOTIFY changed)
    Q_PROPERTY(QColor menuInk READ menuInk NOTIFY changed)
    Q_PROPERTY(QColor menuLine READ menuLine NOTIFY changed)
    Q_PROPERTY(QColor edge READ edge CONSTANT)
  public:
    explicit GlassInkAttached(QObject* item);
    bool overDaylight() const { return ondrel::app::overDaylight(parent()); }
    bool dark() const { return glassBrightnessOf(parent()) == Brightness::dark; }
    QColor ink() const { return QColor::fromRgba(onGlassOf(parent())); }
    QColor dim() const { return QColor::fromRgba(onGlassDimOf(parent())); }
    QColor label() const { return QColor::fromRgba(backdropLabelOf(parent()).colour); }
    QColor tint() const { return QColor::fromRgba(glassTintOf(parent(), 1.0)); }
    QColor menu() const { return QColor::fromRgba(menuColour(parent())); }
    QColor menuInk() const { return QColor::fromRgba(menuInkOf(parent())); }
    QColor menuLine() const { return QColor::fromRgba(menuLineOf(parent())); }
    QColor edge() const { return QColor::fromRgba(glassEdge); }

  signals:
    void changed();
    void daylightChanged();

  private:
    bool lastDaylight_ = false;
};

class GlassInk : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("GlassInk is an attached type")
    QML_ATTACHED(GlassInkAttached)
  public:
    static GlassInkAttached* qmlAttachedProperties(QObject* object) { return new GlassInkAttached(object); }
};

// The glass rules QML asks for.
class GlassRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool programLoaded READ programLoaded CONSTANT)
    Q_PROPERTY(QString programUrl READ programUrl CONSTANT)
    // What a pane's backdrop filter runs: the glass program when it is held, else the plain blur
    // and saturation built into the app.
    Q_PROPERTY(QString filterUrl READ filterUrl CONSTANT)
    // Whether the scene graph runs a backdrop filter at all (not the software one).
    Q_PROPERTY(bool filterRuns READ filterRuns CONSTANT)
    Q_PROPERTY(qreal tintOpacity READ tintOpacity CONSTANT)
    Q_PROPERTY(qreal blurSigma READ blurSigma CONSTANT)
    Q_PROPERTY(qreal barHeight READ barHeight CONSTANT)
    Q_PROPERTY(qreal pillHeight READ pillHeight CONSTANT)
    Q_PROPERTY(qreal pillRadius READ pillRadius CONSTANT)
    Q_PROPERTY(qreal barMargin READ barMargin CONSTANT)
    Q_PROPERTY(qreal barBottom READ barBottom CONSTANT)
    Q_PROPERTY(qreal barSpacing READ barSpacing CONSTANT)
  public:
    using QObject::QObject;
    bool programLoaded() const { return GlassProgram::loaded(); }
    QString programUrl() const;
    QString filterUrl() const;
    bool filterRuns() const;
    qreal tintOpacity() const { return glassTintOpacity; }
    qreal blurSigma() const { return glassBlurSigma; }
    qreal barHeight() const { return 64; }
    qreal pillHeight() const { return 48; }
    qreal pillRadius() const { return 24; }
    qreal barMargin() const { return 10; }
    qreal barBottom() const { return 6; }
    qreal barSpacing() const { return 8; }

    // The uniforms for a pane, as a list of ten numbers.
    Q_INVOKABLE QVariantList uniforms(QPointF topLeft, QSizeF size, qreal cornerRadius, qreal ratio) const;
    // The inner horizontal padding of a title pill: 18 for a plain text, else 4.
    Q_INVOKABLE qreal titleInset(bool plainText) const { return plainText ? 18 : 4; }
    // A bar shows the back button when it has no leading view of its own and its route lies above
    // another (its index in the navigation stack is past the first).
    Q_INVOKABLE bool showsBack(bool hasLeading, int routeIndex) const { return !hasLeading && routeIndex > 0; }
    Q_INVOKABLE QObject* showDialog(QQuickItem* context, QQmlComponent* content, bool barrierDismissible = true) const;
};

// ---- painters ----

// The drop shadow outside a pane: its rounded rectangle moved down by 8, 0x40000000 blurred with
// sigma 11, drawn only outside the pane. The item is the pane grown by shadowMargin on every side.
class GlassShadow : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
  public:
    static constexpr double shadowMargin = 60;
    explicit GlassShadow(QQuickItem* parent = nullptr);
    qreal radius() const { return radius_; }
    void setRadius(qreal radius);
    void paint(QPainter* painter) override;
    // The shadow of a pane of this size and radius on an image grown by shadowMargin.
    static QImage render(QSizeF pane, double radius);
    // The same, premultiplied, from the process's last few shadows when one of them fits.
    static QImage kept(QSizeF pane, double radius);

  signals:
    void radiusChanged();

  private:
    qreal radius_ = 0;
};

// The sheen over a pane's content: a soft vertical gradient and a diagonal rim.
class GlassSheen : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
  public:
    explicit GlassSheen(QQuickItem* parent = nullptr);
    qreal radius() const { return radius_; }
    void setRadius(qreal radius);
    void paint(QPainter* painter) override;
    static void draw(QPainter& painter, QSizeF size, double radius);

  signals:
    void radiusChanged();

  private:
    qreal radius_ = 0;
};

// The plain dark backdrop: the base colour darkened, a warm glow from the top and a vignette.
class BackdropPainter : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
  public:
    static constexpr QRgb baseColour = 0xFF14161A;
    explicit BackdropPainter(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;
    static void draw(QPainter& painter, QSizeF size);
};

}  // namespace ondrel::app

#pragma once
// The views of the studio scene: the room box with its shared image cache and depth blur
// (StudioRoom), the pale veil of the daylight backdrop (StudioVeil), the far view of a child
// (DistantBase, drawn by distant.qml as Distant), and the process-wide scene switch (StudioScene).
// Blurs are computed once per image and kept; painting only draws kept images.
#include "app/ui/image_blur.hpp"
#include "app/ui/studio_scene.hpp"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickPaintedItem>
#include <QSizeF>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QQuickItemGrabResult;

namespace ondrel::app {

// The focus band that the depth blur keeps sharp, in logical y of the room's box.
struct FocusBand {
    double from = 0;
    double to = 0;
    friend bool operator==(const FocusBand&, const FocusBand&) = default;
};

// The depth blur's five stops (y, v): the top, the horizon, the band and the bottom.
std::array<std::pair<double, double>, 5> depthStops(double horizon, std::optional<FocusBand> focus, double height);
// The weight of each of the two blur layers at a row's centre y: the stops' v interpolated
// along y, then clamp(2v, 0, 1) for the first layer and clamp(2v − 1, 0, 1) for the second.
std::array<double, 2> depthWeights(const std::array<std::pair<double, double>, 5>& stops, double y, double height);

// The room as shown in a box: the room image scaled up by the scene pixel without smoothing, the
// two depth blur layers (sigma 1.2 and 2.4) faded in by their weights, and, when backdropSigma is
// above 0, the whole under one more blur of that sigma. At the box's size times ratio.
QImage composeRoom(const QImage& room, double pixel, double horizon, std::optional<FocusBand> focus, QSizeF box,
                   double ratio, double backdropSigma);

// The room fills its box; its image comes from the shared cache or is painted and then decoded
// on a later turn of the event loop. Before its first image the box shows the flat fill.
class StudioRoom : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal horizon READ horizon WRITE setHorizon NOTIFY configChanged)
    Q_PROPERTY(qreal wallLimit READ wallLimit WRITE setWallLimit NOTIFY configChanged)
    // {centre, top, halfWidth, bottom} in logical pixels, or null.
    Q_PROPERTY(QVariant rug READ rug WRITE setRug NOTIFY configChanged)
    // {from, to} in logical pixels, or null.
    Q_PROPERTY(QVariant focusBand READ focusBand WRITE setFocusBand NOTIFY configChanged)
    // "daylight" or "evening".
    Q_PROPERTY(QString light READ lightText WRITE setLightText NOTIFY configChanged)
    // The backdrop's blur over the whole room (0: none).
    Q_PROPERTY(qreal backdropBlur READ backdropBlur WRITE setBackdropBlur NOTIFY configChanged)
    Q_PROPERTY(bool hasImage READ hasImage NOTIFY imageChanged)
  public:
    explicit StudioRoom(QQuickItem* parent = nullptr);
    ~StudioRoom() override;

    qreal horizon() const { return horizon_; }
    void setHorizon(qreal v);
    qreal wallLimit() const { return wallLimit_; }
    void setWallLimit(qreal v);
    QVariant rug() const;
    void setRug(const QVariant& rug);
    QVariant focusBand() const;
    void setFocusBand(const QVariant& focus);
    QString lightText() const { return lightName(light_); }
    void setLightText(const QString& light);
    StudioLight light() const { return light_; }
    qreal backdropBlur() const { return backdropBlur_; }
    void setBackdropBlur(qreal sigma);
    bool hasImage() const { return image_.has_value(); }

    // The key of the image wanted last, and what is drawn now (empty before the first image). The
    // room is composed when it is next drawn or asked for, once for all the changes since.
    const QString& key() const { return key_; }
    const QImage& shown() const;
    // How many rooms have been painted in this process (each new geometry paints once).
    static int paintCount();

    void paint(QPainter* painter) override;

  signals:
    void configChanged();
    void imageChanged();

  protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

  private:
    void want();
    void recompose();

    qreal horizon_ = 0;
    qreal wallLimit_ = 0;
    std::optional<RoomRugBox> rug_;
    std::optional<FocusBand> focus_;
    StudioLight light_ = StudioLight::daylight;
    qreal backdropBlur_ = 0;
    QString key_;
    std::optional<QImage> image_;
    RoomGeometry geometry_;
    mutable QImage composed_;
    mutable bool stale_ = false;  // composed_ is behind the image or the settings
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The daylight backdrop's veil: a vertical gradient over its whole box.
class StudioVeil : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
  public:
    explicit StudioVeil(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;
};

inline constexpr std::array<std::pair<double, QRgb>, 3> veilStops{
    {{0, 0xD9F6F3ED}, {0.55, 0xC4F6F3ED}, {1, 0xE6F0ECE3}}};

// The far haze as a 4 × 5 colour matrix, row-major, offsets in the 0..255 scale.
const std::array<double, 20>& distantMatrix();
// The haze applied to every pixel of an image, alpha unchanged.
void applyDistantHaze(QImage& image);

// A child shown as if far away: live (laid out at size, scaled to size × viewScale) until one
// capture of it has been hazed and blurred, then that image. A new token, scale or size forgets
// the image and captures again once.
class DistantBase : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(DistantBase)
    Q_PROPERTY(QVariant token READ token WRITE setToken NOTIFY configChanged)
    Q_PROPERTY(QSizeF size READ distantSize WRITE setDistantSize NOTIFY configChanged)
    Q_PROPERTY(qreal viewScale READ viewScale WRITE setViewScale NOTIFY configChanged)
    Q_PROPERTY(QQuickItem* child READ child WRITE setChild NOTIFY configChanged)
    Q_PROPERTY(bool hasImage READ hasImage NOTIFY imageChanged)
    Q_PROPERTY(int captures READ captures NOTIFY imageChanged)
  public:
    explicit DistantBase(QQuickItem* parent = nullptr);
    ~DistantBase() override;

    QVariant token() const { return token_; }
    void setToken(const QVariant& token);
    QSizeF distantSize() const { return size_; }
    void setDistantSize(QSizeF size);
    qreal viewScale() const { return scale_; }
    void setViewScale(qreal scale);
    QQuickItem* child() const { return child_; }
    void setChild(QQuickItem* child);
    bool hasImage() const { return image_.has_value() && imageToken_ == token_; }
    int captures() const { return captures_; }
    const std::optional<QImage>& image() const { return image_; }

    void paint(QPainter* painter) override;

  signals:
    void configChanged();
    void imageChanged();
    // A capture has begun; its result arrives later.
    void captureStarted();

  protected:
    void componentComplete() override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

  private:
    void changedConfig();
    void build();
    void ask();
    void capture();

    QVariant token_;
    QSizeF size_;
    qreal scale_ = 1;
    QPointer<QQuickItem> child_;
    QQuickItem* live_ = nullptr;  // the live child's isolated layer
    std::optional<QImage> image_;
    QVariant imageToken_;
    bool asked_ = false;
    int captures_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Whether the studio scene starts on: unless the environment holds ONDREL_TEST_MODE.
bool studioSceneDefault();

// studioScene: the process-wide scene switch; the rig page sets it and listens to it.
class StudioScene : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool on READ on WRITE setOn NOTIFY changed)
  public:
    static StudioScene& instance();
    static StudioScene* create(QQmlEngine*, QJSEngine*);
    bool on() const { return on_; }
    void setOn(bool on);

  signals:
    void changed();

  private:
    StudioScene();
    bool on_;
};

}  // namespace ondrel::app

#pragma once
// The mascot's layer, laid by the rig page over its whole area: it owns the per-frame ticker,
// turns the page's geometry into floor stretches and perches, steps the mascot once per frame
// with the input level, draws it (and its shadow while it is carried) with the mascot painters,
// and turns taps and long presses on the mascot into its gestures. Lengths are layer pixels,
// y down; heights are measured up from the floor line.
#include "app/ui/ondrel/ondrel.hpp"
#include "app/ui/ondrel/ondrel_painter.hpp"
#include "app/ui/ondrel/ondrel_pixels.hpp"

#include <QElapsedTimer>
#include <QList>
#include <QPointF>
#include <QRect>
#include <QQuickItem>
#include <QQuickPaintedItem>
#include <QRectF>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace ondrel::app {

// Whether the mascot exists at all: not when the process runs in the toolkit's test mode
// (ONDREL_TEST_MODE in the environment), like the studio scene starting off.
bool ondrelComes();

class OndrelLayer;
class OndrelBox;

// A piece of a box's picture, laid over its place in the box: the whole box, or one tile of it.
class OndrelTile : public QQuickPaintedItem {
    Q_OBJECT

  public:
    // `cells` in scene pixels; an empty one is the whole box.
    OndrelTile(OndrelBox* box, QRect cells);

    void paint(QPainter* painter) override;
    QRect cells() const { return cells_; }

  private:
    OndrelBox* box_;
    QRect cells_;
};

// One drawing box of the layer: the mascot ("ondrel") or its shadow on the floor ("shadow").
// The mascot box takes pointers only while the mascot rests or is held, and never over a control
// of the page; otherwise presses pass through to the page below.
//
// A box drawn in scene pixels on the software scene graph, where the window shows it without
// scaling, lays its picture out as tiles of scene pixels and redraws only the tiles whose pixels
// changed: the renderer then repaints only those tiles and what lies under them, not the whole
// box, and leaves out the tiles with nothing drawn. Anywhere else (another scene graph, a scaled
// window, the smooth painter) one tile shows the whole box.
class OndrelBox : public QQuickItem {
    Q_OBJECT

  public:
    // The side of a tile in scene pixels.
    static constexpr int tileCells = 16;

    OndrelBox(OndrelLayer* layer, OndrelParts parts);

    void show(const OndrelPose& pose, double pixel);
    // Only the drawn body of a mascot that takes input: a press anywhere else in the box, and any
    // press while the mascot takes none, goes to what lies beneath.
    bool contains(const QPointF& point) const override;
    const OndrelPose& pose() const { return pose_; }

    // The tiles laid out now (one for the whole box when it is not tiled), shown or not.
    QList<OndrelTile*> tiles() const { return tiles_; }
    bool tiled() const { return tiled_; }
    // Whether the box may lay itself out in tiles at all (tests compare both pictures).
    void allowTiles(bool allowed);

    // Draws the part of the picture that the tile shows.
    void paintTile(QPainter& painter, const OndrelTile& tile);

  protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseUngrabEvent() override;

  private:
    void longPressed();
    void endPress(bool tapped);
    // Whether the box is to be tiled now, as its scene graph, pixel and place in the window say.
    bool wantsTiles() const;
    // Draws the pose anew; `relaid` when the tiles must be laid out again (the size, pixel or
    // tiling changed).
    void refresh(bool relaid);
    void layTiles();
    // Before each frame is synchronized: tiles or one picture, as the window shows the box now.
    void followWindow();

    OndrelLayer* layer_;
    OndrelParts parts_;
    OndrelPose pose_;
    double pixel_ = 0;
    // In scene pixels, what the box shows: the pose moves a little every frame, its picture on
    // the coarse grid far less often, and a frame that would show the same pixels is never asked.
    OndrelPixelLayers layers_;
    QList<OndrelTile*> tiles_;
    bool tiled_ = false;
    bool tilesAllowed_ = true;
    QSizeF tiledSize_;
    QMetaObject::Connection windowFrames_;
    QTimer longPress_;
    QPointF pressAt_;  // in the layer
    bool pressing_ = false;
    bool holding_ = false;
};

class OndrelLayer : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    // The scene pixel while the studio scene is on, else 0.
    Q_PROPERTY(double pixel READ pixel WRITE setPixel NOTIFY geometryChanged)
    // x up to which the page's left edge is taken.
    Q_PROPERTY(double edge READ edge WRITE setEdge NOTIFY geometryChanged)
    // y of the floor line.
    Q_PROPERTY(double floor READ floor WRITE setFloor NOTIFY geometryChanged)
    // Stretches of floor taken by gear, each as (start, end).
    Q_PROPERTY(QList<QPointF> occupied READ occupied WRITE setOccupied NOTIFY geometryChanged)
    // The rectangles of the gear whose tops may be perches.
    Q_PROPERTY(QList<QRectF> gear READ gear WRITE setGear NOTIFY geometryChanged)
    // y of the top bar's bottom: no perch puts the mascot's box above it (0: no bar).
    Q_PROPERTY(double ceiling READ ceiling WRITE setCeiling NOTIFY geometryChanged)
    // The input level, used when no level source is set.
    Q_PROPERTY(double level READ level WRITE setLevel NOTIFY levelChanged)
    // Whether the ticker steps the mascot (tests step it on virtual time instead). It runs only
    // while the layer is on screen, and a step redraws only what the mascot changed.
    Q_PROPERTY(bool ticking READ ticking WRITE setTicking NOTIFY tickingChanged)

  public:
    explicit OndrelLayer(QQuickItem* parent = nullptr);
    ~OndrelLayer() override;

    double pixel() const { return pixel_; }
    void setPixel(double pixel);
    double edge() const { return edge_; }
    void setEdge(double edge);
    double floor() const { return floor_; }
    void setFloor(double floor);
    QList<QPointF> occupied() const { return occupied_; }
    void setOccupied(const QList<QPointF>& occupied);
    QList<QRectF> gear() const { return gear_; }
    void setGear(const QList<QRectF>& gear);
    double ceiling() const { return ceiling_; }
    void setCeiling(double ceiling);
    double level() const { return level_; }
    void setLevel(double level);
    bool ticking() const { return ticking_; }
    void setTicking(bool ticking);

    // The current input level, read once per frame (the rig controller's last input peak).
    void setLevelSource(std::function<double()> source) { levelSource_ = std::move(source); }
    // A mascot on a fixed seed in place of the clock's (tests).
    void useSeed(std::uint64_t seed);

    // The mascot, made on first use.
    Ondrel& ondrel();
    // One frame at the ticker's elapsed time in seconds.
    void tick(double elapsed);

    // Gestures, at points in the layer.
    void tap();
    bool pressStart(QPointF finger);
    void pressMove(QPointF finger);
    void pressEnd();
    bool holding() const { return grab_.has_value(); }
    // Whether the mascot box takes pointers now.
    bool acceptsPointer();
    // Whether something of the page under the layer takes presses or hover at the scene point: a
    // control there keeps its presses even where the mascot stands over it.
    bool controlUnder(QPointF scenePoint) const;

    // The mascot's size in layer pixels and the layer's width, as at the last layout.
    double mascotSize() const { return size_; }
    double layoutWidth() const { return width_; }
    // The floor taken (the page's edge first) and the perches, as handed to the mascot.
    std::vector<Stretch> takenFloor() const;
    std::vector<Perch> perches() const;

    // Whether the ticker steps the mascot now.
    bool tickerRunning() const { return ticker_.isActive(); }

    OndrelBox* mascotBox() const { return mascot_; }
    OndrelBox* shadowBox() const { return shadow_; }

  signals:
    void geometryChanged();
    void levelChanged();
    void tickingChanged();

  protected:
    void componentComplete() override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

  private:
    void relayout();
    void place();
    void frame();
    // Starts or stops the ticker as ticking and being on screen say.
    void followShown();
    void carryTo(QPointF finger);
    double snap(double v) const;

    double pixel_ = 0;
    double edge_ = 0;
    double floor_ = 0;
    QList<QPointF> occupied_;
    QList<QRectF> gear_;
    double ceiling_ = 0;
    double level_ = 0;
    bool ticking_ = true;
    std::function<double()> levelSource_;

    std::unique_ptr<Ondrel> ondrel_;
    QElapsedTimer clock_;
    QTimer ticker_;
    double last_ = 0;
    double width_ = 0;
    double size_ = 120;
    std::optional<QPointF> grab_;

    OndrelBox* shadow_ = nullptr;
    OndrelBox* mascot_ = nullptr;
};

}  // namespace ondrel::app

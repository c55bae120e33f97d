#pragma once
// The painters of lit gear: enclosure, knobs in five models, selector lever, toggle switch,
// footswitch and lamp. Each draws from its own inputs only and repaints only when one changes.
//
// With drawn lighting a painter draws everything itself. With shader lighting the program shades
// the parts' surfaces, and the painter draws what lies between them (cast shadows, marks,
// knurls) as numbered layers: layer 0 under the first shaded part, layer k between shaded parts
// k − 1 and k, and so on. A view stacks painter layer 0, shaded part 0, layer 1, shaded part 1 …
// Every painter item is its part's square (or rectangle) grown by its margin on each side, so
// that shadows and glows are not cut off.
#include "app/ui/lit/lit_look.hpp"

#include <QColor>
#include <QPointF>
#include <QQuickPaintedItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace ondrel::app {

// Where one painting goes: the painter (none: only the shaded parts are gathered), the lighting,
// and with shader lighting which layer is painted (−1 every layer).
class LitCanvas {
  public:
    LitCanvas(QPainter* painter, Lighting lighting, int layer = -1) : painter_(painter), lighting_(lighting), layer_(layer) {}
    Lighting lighting() const { return lighting_; }
    // The painter when the current layer is to be painted, else none.
    QPainter* layerPainter() const;
    // With shader lighting: records a shaded part and moves on to the next layer.
    void shade(const QRectF& rect, const LitShade& shade);
    const std::vector<ShadedPart>& shades() const { return shades_; }

  private:
    QPainter* painter_;
    Lighting lighting_;
    int layer_;
    std::vector<ShadedPart> shades_;
};

// The pointer angle of a knob at a value (clamped to 0 … 1): 135° at 0 over the top (270°) to 45°
// at 1, in radians, clockwise from +x with y down.
double knobAngle(double value);

// The enclosure filling the rectangle.
void drawEnclosure(LitCanvas& canvas, const QRectF& whole, const QColor& paint, Surface surface);
void drawKnob(LitCanvas& canvas, QPointF centre, double radius, double value, KnobModel model, const QColor& cap);
void drawFootswitch(LitCanvas& canvas, QPointF centre, double radius);
// The lever at a fraction of its travel (0 at the top) in a slot of the travel's length.
void drawSelector(QPainter& painter, QPointF centre, double radius, double fraction, int count, double travel);
void drawSwitch(QPainter& painter, QPointF centre, double radius, bool on);
void drawLamp(QPainter& painter, QPointF centre, double radius, bool on, const QColor& colour);

// The base of the lit painter items.
class LitPainterItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int lighting READ lighting WRITE setLighting NOTIFY inputsChanged)
    Q_PROPERTY(int paintLayer READ paintLayer WRITE setPaintLayer NOTIFY inputsChanged)
    Q_PROPERTY(qreal margin READ margin CONSTANT)
    Q_PROPERTY(QVariantList shades READ shades NOTIFY shadesChanged)
    Q_PROPERTY(int paints READ paints NOTIFY painted)
  public:
    explicit LitPainterItem(QQuickItem* parent = nullptr);
    int lighting() const { return static_cast<int>(lighting_); }
    void setLighting(int lighting);
    // With shader lighting, the layer this item paints (−1 every layer).
    int paintLayer() const { return layer_; }
    void setPaintLayer(int layer);
    virtual qreal margin() const = 0;
    // The shaded parts, each {x, y, width, height, values} in the item's coordinates.
    QVariantList shades() const { return shades_; }
    // How many times the item has painted.
    int paints() const { return paints_; }
    void paint(QPainter* painter) override;

  signals:
    void inputsChanged();
    void shadesChanged();
    void painted();

  protected:
    virtual void draw(LitCanvas& canvas) const = 0;
    // The part's own area inside the margin.
    QRectF part() const;
    // Called by every input's setter when its value changed.
    void changedInputs();

  private:
    Lighting lighting_ = Lighting::drawn;
    int layer_ = -1;
    QVariantList shades_;
    int paints_ = 0;
};

class LitEnclosurePainter : public LitPainterItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor paintColour READ paintColour WRITE setPaintColour NOTIFY inputsChanged)
    Q_PROPERTY(int surface READ surface WRITE setSurface NOTIFY inputsChanged)
  public:
    using LitPainterItem::LitPainterItem;
    static constexpr qreal marginOf = 58;
    qreal margin() const override { return marginOf; }
    QColor paintColour() const { return paint_; }
    void setPaintColour(const QColor& colour);
    int surface() const { return static_cast<int>(surface_); }
    void setSurface(int surface);

  protected:
    void draw(LitCanvas& canvas) const override;

  private:
    QColor paint_ = Qt::gray;
    Surface surface_ = Surface::paint;
};

class LitKnobPainter : public LitPainterItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal value READ value WRITE setValue NOTIFY inputsChanged)
    Q_PROPERTY(int model READ model WRITE setModel NOTIFY inputsChanged)
    Q_PROPERTY(QColor capColour READ capColour WRITE setCapColour NOTIFY inputsChanged)
  public:
    using LitPainterItem::LitPainterItem;
    static constexpr qreal marginOf = 26;
    qreal margin() const override { return marginOf; }
    qreal value() const { return value_; }
    void setValue(qreal value);
    int model() const { return static_cast<int>(model_); }
    void setModel(int model);
    QColor capColour() const { return cap_; }
    void setCapColour(const QColor& colour);

  protected:
    void draw(LitCanvas& canvas) const override;

  private:
    qreal value_ = 0;
    KnobModel model_ = KnobModel::plain;
    QColor cap_ = QColor::fromRgba(0xFFD0D2D6);
};

class LitSelectorPainter : public LitPainterItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal fraction READ fraction WRITE setFraction NOTIFY inputsChanged)
    Q_PROPERTY(int count READ count WRITE setCount NOTIFY inputsChanged)
    Q_PROPERTY(qreal travel READ travel WRITE setTravel NOTIFY inputsChanged)
  public:
    using LitPainterItem::LitPainterItem;
    static constexpr qreal marginOf = 6;
    qreal margin() const override { return marginOf; }
    qreal fraction() const { return fraction_; }
    void setFraction(qreal fraction);
    int count() const { return count_; }
    void setCount(int count);
    qreal travel() const { return travel_; }
    void setTravel(qreal travel);

  protected:
    void draw(LitCanvas& canvas) const override;

  private:
    qreal fraction_ = 0;
    int count_ = 2;
    qreal travel_ = 0;
};

class LitSwitchPainter : public LitPainterItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool on READ on WRITE setOn NOTIFY inputsChanged)
  public:
    using LitPainterItem::LitPainterItem;
    static constexpr qreal marginOf = 6;
    qreal margin() const override { return marginOf; }
    bool on() const { return on_; }
    void setOn(bool on);

  protected:
    void draw(LitCanvas& canvas) const override;

  private:
    bool on_ = false;
};

class LitFootswitchPainter : public LitPainterItem {
    Q_OBJECT
    QML_ELEMENT
  public:
    using LitPainterItem::LitPainterItem;
    static constexpr qreal marginOf = 12;
    qreal margin() const override { return marginOf; }

  protected:
    void draw(LitCanvas& canvas) const override;
};

class LitLamp : public LitPainterItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool on READ on WRITE setOn NOTIFY inputsChanged)
    Q_PROPERTY(QColor colour READ colour WRITE setColour NOTIFY inputsChanged)
  public:
    using LitPainterItem::LitPainterItem;
    static constexpr qreal marginOf = 40;
    qreal margin() const override { return marginOf; }
    bool on() const { return on_; }
    void setOn(bool on);
    QColor colour() const { return colour_; }
    void setColour(const QColor& colour);

  protected:
    void draw(LitCanvas& canvas) const override;

  private:
    bool on_ = false;
    QColor colour_ = QColor::fromRgba(0xFFFF4332);
};

}  // namespace ondrel::app

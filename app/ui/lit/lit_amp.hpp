#pragma once
// The lit amplifier: heads, combos, stacks and speaker cabinets drawn from the block's finish and
// layout. The dress gives its colours (four built-in dresses where the finish gives none); the
// layout says where the tolex cabinets, the grilles, the control panel and the name stand for a
// form at a size; the panel layout places the power column and the controls. The painters draw
// the surfaces, each from its own inputs only.
#include "app/protocol/state.hpp"
#include "app/rig/rig_controller.hpp"
#include "app/ui/block_follower.hpp"
#include "app/ui/lit/lit_painters.hpp"
#include "app/ui/lit/lit_pedal.hpp"

#include <QColor>
#include <QObject>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <optional>
#include <vector>

namespace ondrel::app {

// The colours and weave of an amplifier.
struct AmpDress {
    std::optional<QColor> badge;
    QColor grille;
    QColor panel;
    QColor piping;
    QColor thread;
    QColor tolex;
    Weave weave = Weave::fine;
    friend bool operator==(const AmpDress&, const AmpDress&) = default;
};

// The four built-in dresses, in their order.
const std::array<AmpDress, 4>& builtInDresses();
// The dress of a block: the finish's colours, the rest from the built-in dress nearest to its
// tolex colour (or picked by the name's hash when it gives none).
AmpDress ampDress(const Block& block);
// The colour for text drawn on a colour: near-black above a relative luminance of 0.45, else near-white.
QColor inkOn(const QColor& colour);
// Whether the finish's grille is a colour (a head then shows cloth across its front).
bool clothFront(const Block& block);
// Whether the layout has a place with y below 0.45 and also one with y above 0.55.
bool twoRows(const Block& block);
// The block's name, or "Block " and its id.
QString ampName(const Block& block);
// Whether a form is drawn as a pedal (every other form is an amplifier).
bool isPedalForm(Form form);

// The cloth pattern of a weave (fine 0, basket 1, striped 2, bright 3, diamond 4).
int weavePattern(Weave weave);

// Where the name goes: a logo (italic name), or a name plate (a badge holding the name when the
// dress has a badge colour, else a logo).
struct AmpName {
    QRectF area;      // the room it may take
    QColor colour;    // the surface it stands on (its ink is inkOn of it)
    double size = 19;
    bool plate = false;  // a name plate (may be a badge) rather than a bare logo
    bool centred = false;  // horizontally in the middle of its area (else at the left)
    bool middle = false;   // vertically centred in its area (else at the top)
    friend bool operator==(const AmpName&, const AmpName&) = default;
};

struct AmpGrille {
    QRectF rect;
    int speakers = 0;
    friend bool operator==(const AmpGrille&, const AmpGrille&) = default;
};

// The parts of an amplifier drawn at a size, in the amplifier's coordinates.
struct AmpLayout {
    std::vector<QRectF> cabinets;  // the tolex cabinets, top to bottom
    std::vector<AmpGrille> grilles;
    std::optional<QRectF> panel;
    double panelInset = 0;
    std::optional<AmpName> name;
};
AmpLayout ampLayout(const Block& block, const AmpDress& dress, QSizeF size);
// The height of a head's panel: 70 small; else 100 with two rows of places, 78 without.
double headPanelHeight(const Block& block, bool small);

// The control panel of width W and height H for a block.
struct PanelLayout {
    QSizeF size;
    double slot = 0;           // S: the default slot width
    double defaultRadius = 0;
    bool on = true;
    QColor ink;
    QRectF power;   // the power column's tap target
    QRectF lamp;    // 12 × 12
    QRectF toggle;  // 24 × 38
    std::vector<ControlSpot> controls;  // kind: switch or knob (a selector place is a plain knob)
    std::vector<SilkLabel> labels;      // labels of the controls with a radius of at least 10

    std::optional<std::pair<QPointF, double>> knobOf(int control) const;
};
PanelLayout panelLayout(const Block& block, const AmpDress& dress, QSizeF size, double inset,
                        const std::vector<double>& values, const S* texts = nullptr);

// ---- painting ----

// A lit surface over a rectangle: the lit program's shading, or a plain fill (an oval when kind
// is not 0, else a rectangle rounded by the radius).
void drawRelief(LitCanvas& canvas, const QRectF& rect, const QColor& colour, LitMaterial material, double gloss,
                double bevel = 4, const QColor& colour2 = Qt::transparent, int kind = 0, int pattern = 0,
                double radius = 0);
void drawTolex(LitCanvas& canvas, const QRectF& rect, const QColor& tolex);
void drawPlate(LitCanvas& canvas, const QRectF& rect, const QColor& panel);
void drawBadge(LitCanvas& canvas, const QRectF& rect, const QColor& badge);
void drawGrille(LitCanvas& canvas, const QRectF& rect, const AmpDress& dress, int speakers);
// The power toggle around its centre, up when on.
void drawToggle(LitCanvas& canvas, QPointF centre, bool on);
// Every surface of the amplifier with drawn lighting (cabinets, grilles, panel, lamp and toggle),
// as its painters draw them; controls and texts are left to their views.
void drawAmp(QPainter& painter, const AmpLayout& layout, const PanelLayout* panel, const AmpDress& dress);

class LitTolexPainter : public LitPainterItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor tolex READ tolex WRITE setTolex NOTIFY inputsChanged)
  public:
    using LitPainterItem::LitPainterItem;
    static constexpr qreal marginOf = 52;
    qreal margin() const override { return marginOf; }
    QColor tolex() const { return tolex_; }
    void setTolex(const QColor& colour);

  protected:
    void draw(LitCanvas& canvas) const override;

  private:
    QColor tolex_ = Qt::black;
};

class LitPlatePainter : public LitPainterItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor panel READ panel WRITE setPanel NOTIFY inputsChanged)
  public:
    using LitPainterItem::LitPainterItem;
    static constexpr qreal marginOf = 10;
    qreal margin() const override { return marginOf; }
    QColor panel() const { return panel_; }
    void setPanel(const QColor& colour);

  protected:
    void draw(LitCanvas& canvas) const override;

  private:
    QColor panel_ = Qt::gray;
};

class LitBadgePainter : public LitPainterItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor badge READ badge WRITE setBadge NOTIFY inputsChanged)
  public:
    using LitPainterItem::LitPainterItem;
    static constexpr qreal marginOf = 12;
    qreal margin() const override { return marginOf; }
    QColor badge() const { return badge_; }
    void setBadge(const QColor& colour);

  protected:
    void draw(LitCanvas& canvas) const override;

  private:
    QColor badge_ = Qt::gray;
};

class LitTogglePainter : public LitPainterItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool on READ on WRITE setOn NOTIFY inputsChanged)
  public:
    using LitPainterItem::LitPainterItem;
    static constexpr qreal marginOf = 12;
    qreal margin() const override { return marginOf; }
    bool on() const { return on_; }
    void setOn(bool on);

  protected:
    void draw(LitCanvas& canvas) const override;

  private:
    bool on_ = true;
};

class LitGrillePainter : public LitPainterItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor grille READ grille WRITE setGrille NOTIFY inputsChanged)
    Q_PROPERTY(QColor thread READ thread WRITE setThread NOTIFY inputsChanged)
    Q_PROPERTY(QColor piping READ piping WRITE setPiping NOTIFY inputsChanged)
    Q_PROPERTY(int weave READ weave WRITE setWeave NOTIFY inputsChanged)
    Q_PROPERTY(int speakers READ speakers WRITE setSpeakers NOTIFY inputsChanged)
  public:
    using LitPainterItem::LitPainterItem;
    static constexpr qreal marginOf = 2;
    qreal margin() const override { return marginOf; }
    QColor grille() const { return dress_.grille; }
    void setGrille(const QColor& colour);
    QColor thread() const { return dress_.thread; }
    void setThread(const QColor& colour);
    QColor piping() const { return dress_.piping; }
    void setPiping(const QColor& colour);
    int weave() const { return static_cast<int>(dress_.weave); }
    void setWeave(int weave);
    int speakers() const { return speakers_; }
    void setSpeakers(int speakers);

  protected:
    void draw(LitCanvas& canvas) const override;

  private:
    AmpDress dress_{.badge = std::nullopt, .grille = Qt::black, .panel = Qt::gray, .piping = Qt::gray, .thread = Qt::gray, .tolex = Qt::black};
    int speakers_ = 0;
};

// LitAmp's model: the block (by id) of a rig controller drawn at a size.
class LitAmpModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ondrel::app::RigController* controller READ controller WRITE setController NOTIFY controllerChanged)
    Q_PROPERTY(qint64 blockId READ blockId WRITE setBlockId NOTIFY blockIdChanged)
    // An inspected block's asset, drawn in place of the rig's block (a still preview: it takes no input).
    Q_PROPERTY(QString asset READ asset WRITE setAsset NOTIFY blockIdChanged)
    Q_PROPERTY(QSizeF size READ size WRITE setSize NOTIFY sizeChanged)
    Q_PROPERTY(bool known READ known NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QColor tolex READ tolex NOTIFY changed)
    Q_PROPERTY(QColor panel READ panel NOTIFY changed)
    Q_PROPERTY(QColor grille READ grille NOTIFY changed)
    Q_PROPERTY(QColor thread READ thread NOTIFY changed)
    Q_PROPERTY(QColor piping READ piping NOTIFY changed)
    Q_PROPERTY(int weave READ weave NOTIFY changed)
    Q_PROPERTY(bool hasBadge READ hasBadge NOTIFY changed)
    Q_PROPERTY(QColor badge READ badge NOTIFY changed)
    Q_PROPERTY(QVariantList cabinets READ cabinets NOTIFY layoutChanged)
    Q_PROPERTY(QVariantList grilles READ grilles NOTIFY layoutChanged)
    Q_PROPERTY(bool hasPanel READ hasPanel NOTIFY layoutChanged)
    Q_PROPERTY(QRectF panelRect READ panelRect NOTIFY layoutChanged)
    Q_PROPERTY(QVariantMap nameSpot READ nameSpot NOTIFY layoutChanged)
    Q_PROPERTY(bool on READ on NOTIFY changed)
    Q_PROPERTY(QColor panelInk READ panelInk NOTIFY changed)
    Q_PROPERTY(QRectF power READ power NOTIFY changed)
    Q_PROPERTY(QRectF lamp READ lamp NOTIFY changed)
    Q_PROPERTY(QRectF toggle READ toggle NOTIFY changed)
    Q_PROPERTY(QObject* controls READ controls CONSTANT)
    Q_PROPERTY(QVariantList labels READ labels NOTIFY labelsChanged)
    Q_PROPERTY(int knobModel READ knobModel NOTIFY changed)
    Q_PROPERTY(bool decibels READ decibels NOTIFY changed)
    Q_PROPERTY(int position READ position NOTIFY changed)
  public:
    explicit LitAmpModel(QObject* parent = nullptr);

    RigController* controller() const { return follow_.controller(); }
    void setController(RigController* controller);
    qint64 blockId() const { return follow_.blockId(); }
    void setBlockId(qint64 id);
    QString asset() const { return asset_; }
    void setAsset(const QString& asset);
    QSizeF size() const { return size_; }
    void setSize(QSizeF size);

    bool known() const { return known_; }
    QString name() const { return name_; }
    QColor tolex() const { return dress_.tolex; }
    QColor panel() const { return dress_.panel; }
    QColor grille() const { return dress_.grille; }
    QColor thread() const { return dress_.thread; }
    QColor piping() const { return dress_.piping; }
    int weave() const { return static_cast<int>(dress_.weave); }
    bool hasBadge() const { return dress_.badge.has_value(); }
    QColor badge() const { return dress_.badge.value_or(Qt::transparent); }
    QVariantList cabinets() const { return cabinets_; }
    QVariantList grilles() const { return grilles_; }
    bool hasPanel() const { return layout_.panel.has_value(); }
    QRectF panelRect() const { return layout_.panel.value_or(QRectF()); }
    // {x, y, width, height, colour, ink, size, plate, centred, middle}, empty without a name.
    QVariantMap nameSpot() const { return nameSpot_; }
    bool on() const { return panel_.on; }
    QColor panelInk() const { return panel_.ink; }
    QRectF power() const { return panel_.power; }
    QRectF lamp() const { return panel_.lamp; }
    QRectF toggle() const { return panel_.toggle; }
    QObject* controls() const { return const_cast<LitControlList*>(&controls_); }
    QVariantList labels() const { return labels_; }
    int knobModel() const { return static_cast<int>(knobModel_); }
    bool decibels() const { return decibels_; }
    int position() const;
    const AmpDress& dress() const { return dress_; }
    const AmpLayout& layout() const { return layout_; }
    const PanelLayout& panelLayout() const { return panel_; }

    Q_INVOKABLE void setControl(int index, double value);
    // Sends set_bypass with the block's current on state, so that each tap switches it.
    Q_INVOKABLE void toggleBypass();

  signals:
    void controllerChanged();
    void blockIdChanged();
    void sizeChanged();
    void changed();
    void layoutChanged();
    void labelsChanged();

  private:
    const Block* block() const;
    void refresh();

    BlockFollower follow_;
    QString asset_;
    QSizeF size_;
    bool known_ = false;
    QString name_;
    AmpDress dress_ = builtInDresses()[0];
    AmpLayout layout_;
    PanelLayout panel_;
    QVariantList cabinets_;
    QVariantList grilles_;
    QVariantMap nameSpot_;
    QVariantList labels_;
    KnobModel knobModel_ = KnobModel::plain;
    bool decibels_ = false;
    LitControlList controls_;
};

class LitAmpRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(qreal tolexMargin READ tolexMargin CONSTANT)
    Q_PROPERTY(qreal plateMargin READ plateMargin CONSTANT)
    Q_PROPERTY(qreal badgeMargin READ badgeMargin CONSTANT)
    Q_PROPERTY(qreal toggleMargin READ toggleMargin CONSTANT)
    Q_PROPERTY(qreal grilleMargin READ grilleMargin CONSTANT)
    Q_PROPERTY(QColor lampColour READ lampColour CONSTANT)
    Q_PROPERTY(QString powerTip READ powerTip CONSTANT)
  public:
    using QObject::QObject;
    qreal tolexMargin() const { return LitTolexPainter::marginOf; }
    qreal plateMargin() const { return LitPlatePainter::marginOf; }
    qreal badgeMargin() const { return LitBadgePainter::marginOf; }
    qreal toggleMargin() const { return LitTogglePainter::marginOf; }
    qreal grilleMargin() const { return LitGrillePainter::marginOf; }
    QColor lampColour() const { return QColor::fromRgba(0xFFFF8A3D); }
    QString powerTip() const { return QStringLiteral("On / bypass"); }
    // The ink for text on a colour.
    Q_INVOKABLE QColor inkOn(const QColor& colour) const { return ondrel::app::inkOn(colour); }
};

}  // namespace ondrel::app

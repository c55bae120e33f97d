#pragma once
// The lit pedal's layout: where its knobs, switches and levers sit, their silkscreen labels, the
// name plate, the lamp and the footswitch, for a block drawn at a size. The pedal holds no rig
// state: it is laid out again from the block and the rig controller whenever the controller
// notifies, and every change goes through the controller.
#include "app/protocol/state.hpp"
#include "app/rig/rig_controller.hpp"
#include "app/ui/block_follower.hpp"
#include "app/ui/lit/lit_look.hpp"

#include <QAbstractListModel>
#include <QColor>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace ondrel::app {

class S;

inline constexpr QRgb litLampColour = 0xFFFF4332;
inline constexpr QRgb litCapColour = 0xFFD0D2D6;
inline constexpr QRgb darkInk = 0xFF1A1A1C;
inline constexpr QRgb lightInk = 0xFFF1F1F3;
// Labels are printed only around controls at least this large.
inline constexpr double labelledRadius = 11;

// The sizes of a pedal form: the footswitch, the name plate's height and the default knob radius.
struct PedalSizes {
    double footswitch = 48;
    double plate = 36;
    double knobRadius = 21;
    double columnWidth = 56;
    double labelSize = 11.5;
    double plateSize = 21;
};
PedalSizes pedalSizes(Form form);
// Dark ink on a light paint (relative luminance above 0.45), light ink on a dark one.
QColor inkFor(const QColor& paint);

// One printed label: its box, text and look.
struct SilkLabel {
    QRectF box;
    QString text;
    double size = 11;
    bool bold = false;
    int lines = 1;
    Qt::AlignmentFlag align = Qt::AlignHCenter;
    bool centredVertically = false;
    double opacity = 1;
    friend bool operator==(const SilkLabel&, const SilkLabel&) = default;
};

// One control on the pedal.
struct ControlSpot {
    int index = 0;  // the control's index in the block
    PlaceKind kind = PlaceKind::knob;
    QPointF centre;
    double radius = 0;
    QString label;      // the knob's own label (tooltip, accessibility)
    QString nameLabel;  // what the silkscreen prints under it
    QStringList options;  // a selector's options
    QStringList stops;    // the fixed stops (knobs)
    double value = 0;
    friend bool operator==(const ControlSpot&, const ControlSpot&) = default;
};

struct PedalLayout {
    QSizeF size;
    PedalSizes sizes;
    int columns = 1;
    int rows = 0;
    double lampTop = 0;    // F: the top of the lamp
    double rowPitch = 0;   // G
    double freeRadius = 0;  // R
    std::vector<ControlSpot> controls;
    std::vector<SilkLabel> labels;
    QColor paint;
    QColor ink;
    QRectF lamp;
    bool lampOn = false;
    QRectF footswitch;

    // The centre and radius of a control, by its index.
    std::optional<std::pair<QPointF, double>> knobOf(int control) const;
};

// The pedal at a size, with the values shown for each control (by index; the block's own when
// shorter) and its name as shown on the plate.
// With texts, control names are printed in their language (RigStrings::rigControlName).
PedalLayout pedalLayout(const Block& block, QSizeF size, const std::vector<double>& values, const QString& name,
                        const S* texts = nullptr);
// The detent label of a stop at fraction t around a knob, and the stop label of a selector's stop.
SilkLabel detentLabel(QPointF centre, double radius, double t, const QString& text);
SilkLabel stopLabel(QPointF centre, double radius, double t, const QString& text, bool highlighted);

// The pedal's controls for a view, one row each, rows changed in place when only their values
// or looks change (so only the painters whose inputs moved repaint).
class LitControlList : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS
  public:
    enum Role { indexRole = Qt::UserRole + 1, kindRole, xRole, yRole, radiusRole, labelRole, nameLabelRole,
                optionsRole, stopsRole, valueRole };
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    void set(std::vector<ControlSpot> spots);

  private:
    std::vector<ControlSpot> spots_;
};

// LitPedal's model: the block (by id) of a rig controller at a drawn size.
class LitPedalModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ondrel::app::RigController* controller READ controller WRITE setController NOTIFY controllerChanged)
    Q_PROPERTY(qint64 blockId READ blockId WRITE setBlockId NOTIFY blockIdChanged)
    // An inspected block's asset, drawn in place of the rig's block (a still preview: it takes no input).
    Q_PROPERTY(QString asset READ asset WRITE setAsset NOTIFY blockIdChanged)
    Q_PROPERTY(QSizeF size READ size WRITE setSize NOTIFY sizeChanged)
    Q_PROPERTY(bool known READ known NOTIFY changed)
    Q_PROPERTY(QColor paintColour READ paintColour NOTIFY changed)
    Q_PROPERTY(int surface READ surface NOTIFY changed)
    Q_PROPERTY(int knobModel READ knobModel NOTIFY changed)
    Q_PROPERTY(bool decibels READ decibels NOTIFY changed)
    Q_PROPERTY(QColor ink READ ink NOTIFY changed)
    Q_PROPERTY(QVariantList labels READ labels NOTIFY labelsChanged)
    Q_PROPERTY(QObject* controls READ controls CONSTANT)
    Q_PROPERTY(QRectF lamp READ lamp NOTIFY changed)
    Q_PROPERTY(bool lampOn READ lampOn NOTIFY changed)
    Q_PROPERTY(QRectF footswitch READ footswitch NOTIFY changed)
    Q_PROPERTY(int position READ position NOTIFY changed)
  public:
    explicit LitPedalModel(QObject* parent = nullptr);

    RigController* controller() const { return follow_.controller(); }
    void setController(RigController* controller);
    qint64 blockId() const { return follow_.blockId(); }
    void setBlockId(qint64 id);
    QString asset() const { return asset_; }
    void setAsset(const QString& asset);
    QSizeF size() const { return size_; }
    void setSize(QSizeF size);

    bool known() const { return known_; }
    QColor paintColour() const { return layout_.paint; }
    int surface() const { return static_cast<int>(surface_); }
    int knobModel() const { return static_cast<int>(knobModel_); }
    bool decibels() const { return decibels_; }
    QColor ink() const { return layout_.ink; }
    QVariantList labels() const { return labels_; }
    QObject* controls() const { return const_cast<LitControlList*>(&controls_); }
    QRectF lamp() const { return layout_.lamp; }
    bool lampOn() const { return layout_.lampOn; }
    QRectF footswitch() const { return layout_.footswitch; }
    // The block's position in the chain (for MIDI targets), or −1.
    int position() const;
    const PedalLayout& layout() const { return layout_; }

    Q_INVOKABLE void setControl(int index, double value);
    // Asks for the opposite of the block's bypass.
    Q_INVOKABLE void toggleBypass();

  signals:
    void controllerChanged();
    void blockIdChanged();
    void sizeChanged();
    void changed();
    void labelsChanged();

  private:
    const Block* block() const;
    void refresh();

    BlockFollower follow_;
    QString asset_;
    QSizeF size_;
    bool known_ = false;
    Surface surface_ = Surface::paint;
    KnobModel knobModel_ = KnobModel::plain;
    bool decibels_ = false;
    PedalLayout layout_;
    QVariantList labels_;
    LitControlList controls_;
};

// The lit look's shared rules for QML.
class LitRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool programLoaded READ programLoaded CONSTANT)
    Q_PROPERTY(QString programUrl READ programUrl CONSTANT)
    Q_PROPERTY(QColor lampColour READ lampColour CONSTANT)
    Q_PROPERTY(QColor capColour READ capColour CONSTANT)
    Q_PROPERTY(int tipDelay READ tipDelay CONSTANT)
    Q_PROPERTY(QString footswitchTip READ footswitchTip CONSTANT)
    Q_PROPERTY(qreal enclosureMargin READ enclosureMargin CONSTANT)
    Q_PROPERTY(qreal knobMargin READ knobMargin CONSTANT)
    Q_PROPERTY(qreal leverMargin READ leverMargin CONSTANT)
    Q_PROPERTY(qreal footswitchMargin READ footswitchMargin CONSTANT)
    Q_PROPERTY(qreal lampMargin READ lampMargin CONSTANT)
  public:
    using QObject::QObject;
    bool programLoaded() const { return LitProgram::loaded(); }
    QString programUrl() const;
    QColor lampColour() const { return QColor::fromRgba(litLampColour); }
    QColor capColour() const { return QColor::fromRgba(litCapColour); }
    int tipDelay() const;
    QString footswitchTip() const { return QStringLiteral("On / bypass"); }
    // How far each painter item reaches past its part on every side.
    qreal enclosureMargin() const;
    qreal knobMargin() const;
    qreal leverMargin() const;
    qreal footswitchMargin() const;
    qreal lampMargin() const;
    // The lighting to paint with (Lighting as a number) on the software scene graph or another.
    Q_INVOKABLE int lighting(bool softwareSceneGraph) const;
};

}  // namespace ondrel::app

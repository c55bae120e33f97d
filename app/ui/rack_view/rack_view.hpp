#pragma once
// The rack: the rig as one vertical list of modules (the input, one module per block in chain
// order, the output and the add button). The rack keeps only which module is open (by block id)
// and whether a pointer holds an open module's controls; everything else comes from the rig
// controller at each rebuild, and every change goes through it.
#include "app/protocol/message.hpp"
#include "app/protocol/state.hpp"
#include "app/rig/rig_controller.hpp"
#include "app/ui/block_follower.hpp"
#include "app/ui/lit/lit_pedal.hpp"

#include <QAbstractListModel>
#include <QColor>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace ondrel::app {

class S;

// The open module after a tap on a head: that module, or none when it already was open.
std::optional<std::int64_t> toggledOpen(std::optional<std::int64_t> open, std::int64_t tapped);
// The open module kept while the chain changes: none once its block has gone.
std::optional<std::int64_t> keptOpen(std::optional<std::int64_t> open, const std::vector<Block>& blocks);
// The output meter: the larger of the output peak and the right output peak.
double outputMeter(const Meters& meters);

// A block module's head row.
struct RackHead {
    QString name;  // upper case
    bool on = true;
    bool failed = false;
    bool lit = true;
    QColor strip;
    QString powerTip;
    QString failure;  // "name: error" when the build failed
};
RackHead rackHead(const Block& block, const S& texts);
// The controls of a block in a module, in control order: a selector, a switch or a knob each,
// with its label, option names and value.
// With texts, control names are printed in their language (RigStrings::rigControlName).
std::vector<ControlSpot> rackControls(const Block& block, const std::vector<double>& values,
                                      const S* texts = nullptr);

// The block ids of the rack's modules, as a list whose rows keep their identity by id.
class RackBlockList : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS
  public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    void set(std::vector<std::int64_t> ids);
    const std::vector<std::int64_t>& ids() const { return ids_; }

  private:
    std::vector<std::int64_t> ids_;
};

class RackModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ondrel::app::RigController* controller READ controller WRITE setController NOTIFY controllerChanged)
    Q_PROPERTY(bool canAdd READ canAdd WRITE setCanAdd NOTIFY changed)
    Q_PROPERTY(QObject* blocks READ blocks CONSTANT)
    Q_PROPERTY(qint64 openBlock READ openBlock NOTIFY openChanged)
    Q_PROPERTY(bool held READ held NOTIFY heldChanged)
    Q_PROPERTY(qreal inputDb READ inputDb NOTIFY changed)
    Q_PROPERTY(qreal outputDb READ outputDb NOTIFY changed)
    Q_PROPERTY(qreal inputPeak READ inputPeak NOTIFY peaksChanged)
    Q_PROPERTY(qreal outputPeak READ outputPeak NOTIFY peaksChanged)
    Q_PROPERTY(QString inputHeading READ inputHeading NOTIFY changed)
    Q_PROPERTY(QString outputHeading READ outputHeading NOTIFY changed)
    Q_PROPERTY(QString outputNote READ outputNote NOTIFY changed)
    Q_PROPERTY(QVariantList outputChoices READ outputChoices NOTIFY changed)
    Q_PROPERTY(QString addText READ addText NOTIFY changed)
  public:
    explicit RackModel(QObject* parent = nullptr);
    RigController* controller() const;
    void setController(RigController* controller);
    bool canAdd() const { return canAdd_; }
    void setCanAdd(bool can);
    QObject* blocks() const { return const_cast<RackBlockList*>(&blocks_); }
    // The open module's block id, or −1.
    qint64 openBlock() const { return open_.value_or(-1); }
    bool held() const { return held_; }
    qreal inputDb() const;
    qreal outputDb() const;
    qreal inputPeak() const;
    qreal outputPeak() const;
    QString inputHeading() const;
    QString outputHeading() const;
    // After the engine turned the output down: what the output tile tells and offers.
    QString outputNote() const;
    QVariantList outputChoices() const;
    QString addText() const;

    // A tap on a module's head.
    Q_INVOKABLE void toggle(qint64 blockId);
    // A pointer down (true) or up (false) on an open module's controls.
    Q_INVOKABLE void hold(bool held);
    Q_INVOKABLE void setInputLevel(double db);
    Q_INVOKABLE void setOutputLevel(double db);
    Q_INVOKABLE void chooseOnOutput(const QString& key);

  signals:
    void controllerChanged();
    void changed();
    void openChanged();
    void heldChanged();
    // The level meters, the rack's one view of the meters: a meters message notifies nothing else.
    void peaksChanged();

  private:
    void refresh();

    RigController* controller_ = nullptr;
    QMetaObject::Connection link_;
    QMetaObject::Connection metersLink_;
    bool canAdd_ = false;
    std::optional<std::int64_t> open_;
    bool held_ = false;
    RackBlockList blocks_;
};

// One block module of the rack.
class RackModuleModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ondrel::app::RigController* controller READ controller WRITE setController NOTIFY controllerChanged)
    Q_PROPERTY(qint64 blockId READ blockId WRITE setBlockId NOTIFY blockIdChanged)
    Q_PROPERTY(bool known READ known NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(bool on READ on NOTIFY changed)
    Q_PROPERTY(bool failed READ failed NOTIFY changed)
    Q_PROPERTY(bool lit READ lit NOTIFY changed)
    Q_PROPERTY(QColor strip READ strip NOTIFY changed)
    Q_PROPERTY(QString powerTip READ powerTip NOTIFY changed)
    Q_PROPERTY(QString failure READ failure NOTIFY changed)
    Q_PROPERTY(bool looper READ looper NOTIFY changed)
    Q_PROPERTY(bool hasControls READ hasControls NOTIFY changed)
    Q_PROPERTY(QString noControls READ noControls NOTIFY changed)
    Q_PROPERTY(QString captureText READ captureText NOTIFY changed)
    Q_PROPERTY(QObject* controls READ controls CONSTANT)
    Q_PROPERTY(int knobModel READ knobModel NOTIFY changed)
    Q_PROPERTY(bool decibels READ decibels NOTIFY changed)
    Q_PROPERTY(int position READ position NOTIFY changed)
  public:
    explicit RackModuleModel(QObject* parent = nullptr);
    RigController* controller() const { return follow_.controller(); }
    void setController(RigController* controller);
    qint64 blockId() const { return follow_.blockId(); }
    void setBlockId(qint64 id);
    bool known() const { return known_; }
    QString name() const { return head_.name; }
    bool on() const { return head_.on; }
    bool failed() const { return head_.failed; }
    bool lit() const { return head_.lit; }
    QColor strip() const { return head_.strip; }
    QString powerTip() const { return head_.powerTip; }
    QString failure() const { return head_.failure; }
    bool looper() const { return looper_; }
    bool hasControls() const { return controls_.rowCount() > 0; }
    QString noControls() const;
    QString captureText() const;
    QObject* controls() const { return const_cast<LitControlList*>(&controls_); }
    int knobModel() const { return static_cast<int>(knobModel_); }
    bool decibels() const { return decibels_; }
    int position() const;

    Q_INVOKABLE void setControl(int index, double value);
    // Sends set_bypass with the block's on state, so that each tap switches it.
    Q_INVOKABLE void toggleBypass();

  signals:
    void controllerChanged();
    void blockIdChanged();
    void changed();

  private:
    const Block* block() const;
    void refresh();

    BlockFollower follow_;
    bool known_ = false;
    RackHead head_;
    bool looper_ = false;
    KnobModel knobModel_ = KnobModel::plain;
    bool decibels_ = false;
    LitControlList controls_;
};

}  // namespace ondrel::app

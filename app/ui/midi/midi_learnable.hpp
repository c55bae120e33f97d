#pragma once
// MIDI learn on the rig screens' controls. MidiLearnable (midi_learnable.qml) wraps a control: a
// long press or a secondary click opens a small menu to learn a MIDI control for it, to stop
// learning or to forget its mapping, and a mark at its top-right corner shows that it is mapped or
// being learned. The menu's entries and their handling are free functions, so that another menu
// (the snapshot bar's) can hold the same entries; midiTargetName names what a mapping drives.
//
// Everything here reads the rig controller on each call and keeps no state of its own. Targets
// reach QML in their wire form, a map such as {"type": "control", "position": 0, "control": 1};
// sets as "rig" or "controller".
#include "app/l10n/strings.hpp"
#include "app/protocol/midi.hpp"
#include "app/rig/rig_controller.hpp"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

class QQmlEngine;
class QJSEngine;

namespace ondrel::app {

// The name of the block at a chain position: its name, "Block" and its id when it has none, or
// "#", the position + 1 and "(not in this rig)" when the position lies outside the chain.
QString midiBlockName(const S& texts, const RigController& rig, std::int64_t position);
// What a mapping of the target drives, in words.
QString midiTargetName(const S& texts, const RigController& rig, const MidiTarget& target);
// Whether the block (and for a control, the control) that the target names is in the chain;
// targets without a position always are.
bool midiTargetInRig(const RigController& rig, const MidiTarget& target);
// The position of a target that names a block, else none.
std::optional<std::int64_t> midiTargetPosition(const MidiTarget& target);

struct MidiMenuItem {
    static constexpr int height = 48;
    QString text;
    QString value;  // "midi-learn", "midi-cancel" or "midi-forget"
    friend bool operator==(const MidiMenuItem&, const MidiMenuItem&) = default;
};

// None when the engine has no MIDI; else learn (or stop learning, while this very target is being
// learned), then forget with the mapping's source when the target is mapped.
std::vector<MidiMenuItem> midiMenuItems(const S& texts, const RigController& rig, const MidiTarget& target);
// Acts on one of midiMenuItems' values and returns true; any other value, or none, changes
// nothing and returns false, so that a caller with entries of its own handles the rest.
bool midiMenuChosen(RigController& rig, const MidiTarget& target, const std::optional<QString>& chosen,
                    MidiSet set);

// ---- between QML and C++ ----

// The target of its wire form; none when the value is not one.
std::optional<MidiTarget> midiTargetOf(const QVariant& value);
QVariantMap midiTargetVariant(const MidiTarget& target);
// "controller" is the controller set; anything else the rig set.
MidiSet midiSetOf(const QString& name);
QString midiSetName(MidiSet set);
// The wrapper's view of its target. Its properties change whenever the rig controller notifies.
class MidiLearnableModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ondrel::app::RigController* rig READ rig WRITE setRig NOTIFY rigChanged)
    Q_PROPERTY(QVariant target READ target WRITE setTarget NOTIFY targetChanged)
    Q_PROPERTY(QString set READ set WRITE setSet NOTIFY setChanged)
    // False: the control shows alone, with no menu.
    Q_PROPERTY(bool active READ active NOTIFY changed)
    Q_PROPERTY(bool mapped READ mapped NOTIFY changed)
    Q_PROPERTY(bool learning READ learning NOTIFY changed)
    Q_PROPERTY(bool marked READ marked NOTIFY changed)
    // +1 when the control stands above the controller's pickup, -1 at or below it, 0 unknown.
    Q_PROPERTY(int direction READ direction NOTIFY changed)
    Q_PROPERTY(QString tooltip READ tooltip NOTIFY changed)
    // Each a map of "text" and "value".
    Q_PROPERTY(QVariantList menuItems READ menuItems NOTIFY changed)
    Q_PROPERTY(int itemHeight READ itemHeight CONSTANT)
  public:
    explicit MidiLearnableModel(QObject* parent = nullptr);

    RigController* rig() const;
    void setRig(RigController* rig);
    QVariant target() const { return targetValue_; }
    void setTarget(const QVariant& target);
    QString set() const { return midiSetName(set_); }
    void setSet(const QString& set);

    bool active() const;
    bool mapped() const;
    bool learning() const;
    bool marked() const { return active() && (mapped() || learning()); }
    int direction() const;
    QString tooltip() const;
    QVariantList menuItems() const;
    int itemHeight() const { return MidiMenuItem::height; }

    // A menu entry was chosen (an empty value: the menu was dismissed).
    Q_INVOKABLE bool choose(const QString& value);

  signals:
    void changed();
    void rigChanged();
    void targetChanged();
    void setChanged();

  private:
    QPointer<RigController> rig_;
    QMetaObject::Connection listener_;
    QVariant targetValue_;
    std::optional<MidiTarget> target_;
    MidiSet set_ = MidiSet::rig;
};

// The menu entries for other menus, from QML: MidiMenu.items(context, rig, target) and
// MidiMenu.chosen(rig, target, value, set); MidiMenu.targetName(context, rig, target).
class MidiMenu : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
  public:
    using QObject::QObject;
    Q_INVOKABLE QVariantList items(QObject* context, RigController* rig, const QVariant& target) const;
    Q_INVOKABLE bool chosen(RigController* rig, const QVariant& target, const QString& value, const QString& set) const;
    Q_INVOKABLE QString targetName(QObject* context, RigController* rig, const QVariant& target) const;
};

}  // namespace ondrel::app

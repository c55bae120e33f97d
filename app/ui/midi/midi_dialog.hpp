#pragma once
// The MIDI controllers dialog: the controllers the engine sees (a switch and an activity light
// each), the learning in progress, every mapping of the two sets with its options, and chips to
// learn the targets that have no control on screen. midi_dialog_view.qml (MidiDialogView) draws
// MidiDialogModel; MidiDialog opens it. Every edit sends the whole new list of one set; the dialog
// shows what the engine's state says and keeps nothing of its own.
#include "app/engine/clock.hpp"
#include "app/l10n/strings.hpp"
#include "app/protocol/midi.hpp"
#include "app/rig/rig_controller.hpp"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

class QQuickItem;

namespace ondrel::app {

// A device's light is green while its last activity is less than this before now.
inline constexpr Millis midiLivelySpan{600};
bool midiDeviceLively(Millis now, std::optional<Millis> lastSeen);

// What a mapping row shows.
struct MappingRowView {
    QString name;
    bool notInRig = false;  // struck through
    QString source;
    bool showEncoding = false;
    int encoding = 0;  // the index of MidiEncoding
    bool showReversed = false;
    bool reversed = false;
    bool showMomentary = false;
    bool momentary = false;
    bool showRange = false;
    QString range;
    double lower = 0;
    double upper = 1;
    QString moveTip;
};
MappingRowView mappingRowView(const S& texts, const RigController& rig, const MidiMapping& mapping);

// The four encoding names, in MidiEncoding's order.
QStringList midiEncodingNames(const S& texts);
// The mapping after a move of the range slider's thumbs: a reversed mapping stays reversed.
MidiMapping midiRangeMoved(const MidiMapping& mapping, double start, double end);
// The learn-also targets, in chip order: previous and next snapshot, metronome, tap tempo.
std::vector<MidiTarget> midiLearnAlsoTargets();

class MidiDialogModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ondrel::app::RigController* rig READ rig WRITE setRig NOTIFY rigChanged)
    // Each {name, lively, enabled}.
    Q_PROPERTY(QVariantList devices READ devices NOTIFY changed)
    // "" while nothing is being learned.
    Q_PROPERTY(QString learningText READ learningText NOTIFY changed)
    // Each a mapping row's view (see MappingRowView), by set.
    Q_PROPERTY(QVariantList rigRows READ rigRows NOTIFY changed)
    Q_PROPERTY(QVariantList controllerRows READ controllerRows NOTIFY changed)
    // Each {label, mapped}.
    Q_PROPERTY(QVariantList chips READ chips NOTIFY changed)
    Q_PROPERTY(QStringList encodingNames READ encodingNames NOTIFY changed)
    Q_PROPERTY(int maxWidth READ maxWidth CONSTANT)
    Q_PROPERTY(int maxHeight READ maxHeight CONSTANT)
  public:
    static constexpr int dialogWidth = 560;
    static constexpr int dialogHeight = 640;

    explicit MidiDialogModel(QObject* parent = nullptr);

    void setRig(RigController* rig);
    RigController* rig() const { return rig_.data(); }

    QVariantList devices() const;
    QString learningText() const;
    QVariantList rigRows() const { return rows(MidiSet::rig); }
    QVariantList controllerRows() const { return rows(MidiSet::controller); }
    QVariantList rows(MidiSet set) const;
    QVariantList chips() const;
    QStringList encodingNames() const;
    int maxWidth() const { return dialogWidth; }
    int maxHeight() const { return dialogHeight; }

    // Edits of the row at index of a set ("rig" or "controller"); a row that is gone is ignored.
    void change(MidiSet set, int index, std::optional<MidiMapping> mapping);
    void move(MidiSet set, int index);
    Q_INVOKABLE void setEncoding(const QString& set, int index, int encoding);
    Q_INVOKABLE void setReversed(const QString& set, int index, bool reversed);
    Q_INVOKABLE void setMomentary(const QString& set, int index, bool momentary);
    Q_INVOKABLE void setRange(const QString& set, int index, double start, double end);
    Q_INVOKABLE void move(const QString& set, int index);
    Q_INVOKABLE void forget(const QString& set, int index);
    Q_INVOKABLE void setDeviceEnabled(const QString& name, bool enabled);
    Q_INVOKABLE void cancelLearning();
    // Learns the chip's target into the controller set.
    Q_INVOKABLE void learnChip(int index);

  signals:
    void changed();
    void rigChanged();

  private:
    std::optional<MidiMapping> mappingAt(MidiSet set, int index) const;

    QPointer<RigController> rig_;
    QMetaObject::Connection listener_;
};

// MidiDialog.show from QML (the dialog, whose finished signal tells its closing) and from C++
// (completes when it closes).
class MidiDialog : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
  public:
    using QObject::QObject;
    static QCoro::Task<> show(QQuickItem* context, RigController& rig);
    Q_INVOKABLE QObject* show(QQuickItem* context, RigController* rig);
    static QString viewUrl();
};

}  // namespace ondrel::app

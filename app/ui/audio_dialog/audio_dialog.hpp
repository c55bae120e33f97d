#pragma once
// The audio dialog's model: where the sound comes from (a device input and its channel, or a
// sound file), which devices are open, the rate and buffer, the interface's calibration and the
// latency. Every change goes to the engine at once through the rig controller; the model keeps
// nothing and shows the engine's state as the controller mirrors it. audio_dialog.qml
// (AudioDialog) draws it.
#include "app/l10n/strings.hpp"
#include "app/rig/rig_controller.hpp"
#include "app/ui/audio_dialog/audio_choice.hpp"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <string>
#include <vector>

class QQuickItem;

namespace ondrel::app {

struct AudioDialog {
    // Shows the dialog over the context (the barrier dismisses it); completes when it closes.
    static QCoro::Task<> show(QQuickItem* context, RigController* rig);
};

class AudioDialogModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ondrel::app::RigController* rig READ rig WRITE setRig NOTIFY changed)
    Q_PROPERTY(bool hasClips READ hasClips NOTIFY changed)
    Q_PROPERTY(bool clipSource READ clipSource NOTIFY changed)
    Q_PROPERTY(QVariantMap fileChoice READ fileChoiceMap NOTIFY changed)
    Q_PROPERTY(QVariantMap inputChoice READ inputChoiceMap NOTIFY changed)
    Q_PROPERTY(QVariantMap channelChoice READ channelChoiceMap NOTIFY changed)
    Q_PROPERTY(QVariantMap outputChoice READ outputChoiceMap NOTIFY changed)
    Q_PROPERTY(QVariantMap rateChoice READ rateChoiceMap NOTIFY changed)
    Q_PROPERTY(QVariantMap bufferChoice READ bufferChoiceMap NOTIFY changed)
    Q_PROPERTY(QString interfaceNote READ interfaceNoteText NOTIFY changed)
    Q_PROPERTY(QString latencyLine READ latencyLine NOTIFY changed)
    Q_PROPERTY(bool showCalibration READ showCalibration NOTIFY changed)
    Q_PROPERTY(bool calibrated READ calibrated NOTIFY changed)
    Q_PROPERTY(QString guessedWarning READ guessedWarning NOTIFY changed)
    Q_PROPERTY(QString offWarning READ offWarning NOTIFY changed)
    Q_PROPERTY(QString calibrationHint READ calibrationHint NOTIFY changed)
    // The texts of the current language, by name ("title", "anInput", ...).
    Q_PROPERTY(QVariantMap texts READ textMap NOTIFY changed)
    Q_PROPERTY(int maxWidth READ maxWidth CONSTANT)
  public:
    static constexpr int widest = 480;
    // The level taken for an interface the table does not hold.
    static constexpr double usualDbu = 11.5;

    explicit AudioDialogModel(QObject* parent = nullptr);

    RigController* rig() const;
    void setRig(RigController* rig);

    bool hasClips() const;
    bool clipSource() const;
    // Loaded files first, in their order, then every take's asset, each once.
    std::vector<std::string> knownSounds() const;
    Choice fileChoice() const;
    Choice inputChoice() const;
    Choice channelChoice() const;
    Choice outputChoice() const;
    Choice rateChoice() const;
    Choice bufferChoice() const;
    QVariantMap fileChoiceMap() const { return fileChoice().toMap(texts()); }
    QVariantMap inputChoiceMap() const { return inputChoice().toMap(texts()); }
    QVariantMap channelChoiceMap() const { return channelChoice().toMap(texts()); }
    QVariantMap outputChoiceMap() const { return outputChoice().toMap(texts()); }
    QVariantMap rateChoiceMap() const { return rateChoice().toMap(texts()); }
    QVariantMap bufferChoiceMap() const { return bufferChoice().toMap(texts()); }
    QString interfaceNoteText() const;
    QString latencyLine() const;
    bool showCalibration() const;
    bool calibrated() const;
    QString guessedWarning() const;
    QString offWarning() const;
    QString calibrationHint() const;
    QVariantMap textMap() const;
    int maxWidth() const { return widest; }

    // "128 samples  (2.7 ms)" at the rate (48000 when below 1).
    static QString bufferText(const S& texts, std::int64_t frames, std::int64_t rate);

    // The input/file switch: "An input" or "An audio file".
    QCoro::Task<> chooseSource(bool file);
    // "Choose a file...": a WAV file from the user becomes the source.
    QCoro::Task<> loadFile();
    QCoro::Task<> setCalibrate(bool on);

    // A choice row's pick: "file", "input", "channel", "output", "rate" or "buffer" and the
    // option's index; only a change is sent.
    Q_INVOKABLE void pick(const QString& row, int index);
    Q_INVOKABLE void sourcePressed(bool file);
    Q_INVOKABLE void chooseFilePressed();
    Q_INVOKABLE void calibrateToggled(bool on);

  signals:
    void changed();

  private:
    S texts() const { return S::of(this); }

    QPointer<RigController> rig_;
    QMetaObject::Connection listener_;
    QMetaObject::Connection metersListener_;
};

}  // namespace ondrel::app

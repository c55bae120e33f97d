#pragma once
// The start-up audio dialog's model: the engine host opens no audio device until the user picks
// the input and output here and presses "Start audio", which sends the one set_audio that opens
// them. It cannot be dismissed; it closes when the engine accepts the devices.
// startup_audio_dialog.qml (StartupAudioDialog) draws it.
#include "app/l10n/strings.hpp"
#include "app/rig/rig_controller.hpp"
#include "app/ui/audio_dialog/audio_choice.hpp"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <optional>
#include <string>

class QQuickItem;

namespace ondrel::app {

class StartupAudioDialogModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ondrel::app::RigController* rig READ rig WRITE setRig NOTIFY changed)
    Q_PROPERTY(QVariantMap inputChoice READ inputChoiceMap NOTIFY changed)
    Q_PROPERTY(QVariantMap outputChoice READ outputChoiceMap NOTIFY changed)
    Q_PROPERTY(QString interfaceNote READ interfaceNoteText NOTIFY changed)
    Q_PROPERTY(QString error READ errorText NOTIFY changed)
    Q_PROPERTY(bool starting READ starting NOTIFY changed)
    Q_PROPERTY(bool canStart READ canStart NOTIFY changed)
    Q_PROPERTY(QString buttonText READ buttonText NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(QString inputHeading READ inputHeading NOTIFY changed)
    Q_PROPERTY(QString outputHeading READ outputHeading NOTIFY changed)
    Q_PROPERTY(int maxWidth READ maxWidth CONSTANT)
  public:
    static constexpr int widest = 480;

    explicit StartupAudioDialogModel(QObject* parent = nullptr);

    // Shows the dialog over the context; it cannot be dismissed. Completes when it closes.
    static QCoro::Task<> show(QQuickItem* context, RigController* rig);

    RigController* rig() const;
    void setRig(RigController* rig);

    Choice inputChoice() const;
    Choice outputChoice() const;
    QVariantMap inputChoiceMap() const { return inputChoice().toMap(texts()); }
    QVariantMap outputChoiceMap() const { return outputChoice().toMap(texts()); }
    QString interfaceNoteText() const;
    QString errorText() const { return error_.value_or(QString()); }
    const std::optional<QString>& error() const { return error_; }
    bool starting() const { return starting_; }
    bool canStart() const;
    QString buttonText() const;
    QString title() const { return texts().audioChooseDevices(); }
    QString subtitle() const { return texts().audioStartsWhenConfirmed(); }
    QString inputHeading() const { return texts().audioInputHeading(); }
    QString outputHeading() const { return texts().audioOutputHeading(); }
    int maxWidth() const { return widest; }

    // A choice row's pick: "input" or "output" and the option's index.
    Q_INVOKABLE void pick(const QString& row, int index);
    // The "Start audio" button (started, not awaited).
    Q_INVOKABLE void startPressed();
    // Sends the devices and waits for the engine's answer; completes once it is handled.
    QCoro::Task<> start();

  signals:
    void changed();
    // The engine accepted the devices: the dialog closes.
    void accepted();

  private:
    S texts() const { return S::of(this); }
    std::string currentInput() const;
    std::string currentOutput() const;
    void _ended();

    QPointer<RigController> rig_;
    QMetaObject::Connection listener_;
    QMetaObject::Connection endListener_;
    QMetaObject::Connection renewListener_;
    std::optional<std::string> chosenInput_;
    std::optional<std::string> chosenOutput_;
    bool starting_ = false;
    std::optional<QString> error_;
    bool ended_ = false;           // the engine's lines have ended
    std::uint64_t attempts_ = 0;   // a reply is handled only by the attempt that is still current
};

}  // namespace ondrel::app

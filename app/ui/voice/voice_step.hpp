#pragma once
// A lesson's voice step: one of the voice tools (the Repeat or Intervals drill, or the live
// measures) set up by the lesson, fed by a 50 ms poll of the live voice of the step's own. The step
// turns voice watching on while it needs it, only where no other screen already watches, and turns
// off only what it turned on. It judges nothing itself and reports nothing to the lesson.
//
// Everything runs on the UI thread, on the rig controller's clock.
#include "app/lessons/lesson_item.hpp"
#include "app/rig/rig_controller.hpp"
#include "app/ui/voice/voice_live.hpp"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace ondrel::app {

class DrillTool;

class VoiceStep : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(VoiceStepModel)
    Q_PROPERTY(ondrel::app::RigController* rig READ rig WRITE setRig NOTIFY rigChanged)
    Q_PROPERTY(QObject* feed READ feedObject NOTIFY rigChanged)
    // 0 Repeat, 1 Intervals, 2 Live.
    Q_PROPERTY(int tool READ toolIndex NOTIFY setupChanged)
    Q_PROPERTY(QString where READ where NOTIFY setupChanged)
    // The set-up a lesson gives, as a VoiceSetup value; anything else leaves the set-up as it is.
    Q_PROPERTY(QVariant given READ given WRITE setGiven NOTIFY setupChanged)
    Q_PROPERTY(bool available READ shownAvailable NOTIFY availableChanged)

public:
    explicit VoiceStep(QObject* parent = nullptr);
    ~VoiceStep() override;

    RigController* rig() const;
    // Starts the step's poll; the step watches the voice from the next turn on.
    void setRig(RigController* rig);
    PitchFeed* feed() const { return feed_.get(); }
    QObject* feedObject() const { return feed_.get(); }

    const VoiceSetup& setup() const { return setup_; }
    void setSetup(VoiceSetup setup);
    // The setup of a step's JSON object, for the lesson screens.
    Q_INVOKABLE void setSetupJson(const QString& json);
    QVariant given() const { return QVariant::fromValue(setup_); }
    void setGiven(const QVariant& value);
    int toolIndex() const { return static_cast<int>(setup_.tool); }
    QString where() const;

    // The rig controller's capabilities exist and offer the voice.
    bool available() const;
    bool shownAvailable() const { return shown_; }
    bool watching() const { return watching_; }

    // Gives a drill of the step the lesson's first choices.
    Q_INVOKABLE void setUp(QObject* drill) const;

signals:
    void rigChanged();
    void setupChanged();
    void availableChanged();

private:
    void _watch();
    void _changed();
    void _read();

    QPointer<RigController> rig_;
    std::unique_ptr<PitchFeed> feed_;
    QMetaObject::Connection changes_;
    Ticker timer_;
    VoiceSetup setup_;
    bool watching_ = false;
    bool shown_ = false;
};

}  // namespace ondrel::app

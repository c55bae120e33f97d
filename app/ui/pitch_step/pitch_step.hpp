#pragma once
// The body of a play or sing step: a short row of notes, judged in order from the engine's tuner
// (played) or live voice pitch (sung) as each is held in tune. Singing may move every note by the
// voice shift (kept by the lessons model, changed through shiftWanted) and, when the engine plays
// its guitar, offers the notes to hear. The check is a help: it never holds the lesson back.
//
// The step switches the tuner or voice watching on only when nobody watches it yet, and off again
// when it goes; a watching found on is used and left on. Readings are judged at the rig
// controller's clock time of each change notification.
#include "app/l10n/strings.hpp"
#include "app/lessons/pitch_check.hpp"
#include "app/rig/rig_controller.hpp"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ondrel::app {

// The step's targets: each name's MIDI number, plus the shift when singing.
std::vector<int> pitchTargets(const std::vector<std::string>& names, bool sing, int shift);
// MIDI notes named as one key: the letters that the spelling of their pitch classes over the
// first note gives, in the "#" and "b" of written names, each with its letter's octave; sharp
// names for all when that spelling needs a double sign.
std::vector<std::string> keyedNames(const std::vector<int>& midis);
// The names shown: as written when playing or unshifted, else the targets as one key.
std::vector<std::string> pitchNames(const std::vector<std::string>& names, bool sing, int shift);
// The name of a heard MIDI note: spelt as the shown name of its pitch class when one has it, else
// with flats when the shown names lean on flats (some "b", no "#"), else with sharps.
std::string heardName(int midi, const std::vector<std::string>& shown);

class PitchStepModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ondrel::app::RigController* rig READ rig WRITE setRig NOTIFY changed)
    Q_PROPERTY(bool sing READ sing WRITE setSing NOTIFY changed)
    Q_PROPERTY(QStringList notes READ notes WRITE setNotes NOTIFY changed)
    // The tolerance in cents.
    Q_PROPERTY(double cents READ cents WRITE setCents NOTIFY changed)
    // The voice shift in semitones, -12 … 12.
    Q_PROPERTY(int shift READ shift WRITE setShift NOTIFY changed)
    // The item whose language the texts take.
    Q_PROPERTY(QQuickItem* view READ view WRITE setView NOTIFY changed)
    // {name, passed, current}
    Q_PROPERTY(QVariantList chips READ chips NOTIFY changed)
    Q_PROPERTY(bool available READ available NOTIFY changed)
    Q_PROPERTY(bool complete READ complete NOTIFY changed)
    Q_PROPERTY(QString askText READ askText NOTIFY changed)
    Q_PROPERTY(QString heardText READ heardText NOTIFY changed)
    Q_PROPERTY(QString unavailableText READ unavailableText NOTIFY changed)
    Q_PROPERTY(QString shiftText READ shiftText NOTIFY changed)
    Q_PROPERTY(bool canLower READ canLower NOTIFY changed)
    Q_PROPERTY(bool canRaise READ canRaise NOTIFY changed)
    // The engine plays its guitar (singing only offers "Hear the notes" then).
    Q_PROPERTY(bool canHear READ canHear NOTIFY changed)

  public:
    explicit PitchStepModel(QObject* parent = nullptr);
    // Sends the stop when the step played the notes, and ends its own watching.
    ~PitchStepModel() override;

    RigController* rig() const { return rig_.data(); }
    void setRig(RigController* rig);
    bool sing() const { return sing_; }
    void setSing(bool sing);
    QStringList notes() const { return notes_; }
    void setNotes(const QStringList& notes);
    double cents() const { return cents_; }
    void setCents(double cents);
    int shift() const { return shift_; }
    void setShift(int shift);
    QQuickItem* view() const { return view_.data(); }
    void setView(QQuickItem* view);

    const PitchCheck& check() const { return *check_; }
    bool watching() const { return watching_; }
    bool played() const { return played_; }
    QVariantList chips() const;
    bool available() const;
    bool complete() const { return check_->complete(); }
    QString askText() const;
    QString heardText() const;
    QString unavailableText() const;
    QString shiftText() const;
    bool canLower() const { return shift_ >= -11; }
    bool canRaise() const { return shift_ < 12; }
    bool canHear() const;

    // Plays the targets on the engine's guitar.
    QCoro::Task<> hear();
    Q_INVOKABLE void hearPressed();
    Q_INVOKABLE void lowerPressed() { emit shiftWanted(shift_ - 1); }
    Q_INVOKABLE void raisePressed() { emit shiftWanted(shift_ + 1); }

  signals:
    void changed();
    // The user asks for another voice shift.
    void shiftWanted(int semitones);

  private:
    S _texts() const;
    std::vector<std::string> _written() const;
    void _newCheck();
    void _watch();
    void _follow();
    std::optional<double> _reading() const;

    QPointer<RigController> rig_;
    QMetaObject::Connection rigConnection_;
    QMetaObject::Connection metersConnection_;
    bool sing_ = false;
    QStringList notes_;
    double cents_ = 50;
    int shift_ = 0;
    QPointer<QQuickItem> view_;
    std::unique_ptr<PitchCheck> check_;
    bool watching_ = false;
    bool played_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace ondrel::app

#pragma once
// The rig tools' model: a row of signs (tuner, tuner silence, metronome, cabinets left out,
// recording) and the menu of recorded takes, each of which can be saved as a WAV file.
// rig_tools.qml (RigTools) draws it. Like the io bar it keeps nothing of its own but whether the
// tuner is shown, which the rig page gives it.
#include "app/l10n/strings.hpp"
#include "app/rig/rig_controller.hpp"

#include <QColor>
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

class QQuickItem;

namespace ondrel::app {

// One tool sign, as drawn.
struct ToolSign {
    QString key;
    QString icon;
    bool on = false;
    QString text;
    QString tooltip;
    QColor colour;      // of the text, and of the icon without a tint
    QColor iconColour;
    // The text whose width the sign keeps for its text, so that a text that changes moves nothing
    // beside the sign: the widest text the sign can show.
    QString slot;
    // False for a sign whose place is kept while it is not offered (the tuner's silence while the
    // tuner is hidden): the signs after it stay where they are when it comes.
    bool shown = true;

    QVariantMap toMap() const;
};

class RigToolsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ondrel::app::RigController* rig READ rig WRITE setRig NOTIFY changed)
    Q_PROPERTY(bool tunerShown READ tunerShown WRITE setTunerShown NOTIFY changed)
    Q_PROPERTY(bool known READ known NOTIFY changed)
    // The signs from left to right, as maps of key, icon, on, text, tooltip, colour, iconColour.
    Q_PROPERTY(QVariantList signs READ signList NOTIFY changed)
    Q_PROPERTY(bool showTakes READ showTakes NOTIFY changed)
    // The takes menu's place is kept whenever the engine records, takes or not.
    Q_PROPERTY(bool takesSlot READ takesSlot NOTIFY changed)
    Q_PROPERTY(int takeCount READ takeCount NOTIFY changed)
    Q_PROPERTY(QString takesTooltip READ takesTooltip NOTIFY changed)
    // The takes menu, the last take first: maps of name, clock and index (into the state's takes).
    Q_PROPERTY(QVariantList takes READ takeList NOTIFY changed)
  public:
    explicit RigToolsModel(QObject* parent = nullptr);

    void setRig(RigController* rig);
    RigController* rig() const { return rig_; }
    bool tunerShown() const { return tunerShown_; }
    void setTunerShown(bool shown);

    bool known() const;
    std::vector<ToolSign> signs() const;
    QVariantList signList() const;
    bool showTakes() const;
    bool takesSlot() const;
    int takeCount() const;
    QString takesTooltip() const { return texts().audioTakes(); }
    QVariantList takeList() const;

    // One sign: on, its tint or else the accent; off, light grey at 85 %. The icon takes the tint
    // when there is one, else the state colour.
    static ToolSign _sign(QString icon, QString key, bool on, QString tooltip, QString text = {},
                          std::optional<QColor> tint = std::nullopt);
    // "120  4/4", "120 (♩.)  6/8": the tempo in its beat unit, the unit's mark, the time signature.
    static QString metronomeLabel(const S& texts, double beatTempo, const QString& beatUnit, std::int64_t beats,
                                  std::int64_t unit);
    // The file name a take is offered under: "Take 3" gives "take-3.wav".
    static QString takeFileName(const std::string& takeName);

    // Fetches the take and saves it where the user chooses; the notice tells how it went.
    QCoro::Task<> _save(S texts, Take take);

    // What a tap on the sign with this key does.
    Q_INVOKABLE void tap(const QString& key, QQuickItem* context = nullptr);
    // Saves the take at an index of the state's takes (started, not awaited).
    Q_INVOKABLE void saveTake(int index);

  signals:
    void changed();
    // The tuner sign was tapped: the rig page shows or hides the tuner.
    void tunerToggled();
    // A short notice for the rig page to show.
    void notice(const QString& text);

  private:
    S texts() const { return S::of(this); }
    // Passes the controller's notifications on; of a meters message only one that moves the
    // recording's clock, the one thing the signs show of the meters.
    // A change of the rig, or (metersAlone) a meters message.
    void _follow(bool metersAlone);

    QPointer<RigController> rig_;
    QMetaObject::Connection listener_;
    QMetaObject::Connection metersListener_;
    bool tunerShown_ = false;
    QString recordedClock_;
};

}  // namespace ondrel::app

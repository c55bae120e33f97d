#pragma once
// The input/output bar's model: where the sound comes from and how the engine runs (rate,
// round-trip latency, processor load), the sound file's player, the input mute and the way to the
// audio and MIDI dialogs. io_bar.qml (IoBar) draws it. Every value is read from the rig controller
// when asked; it notifies whenever the controller does, but of a meters message only what the
// message changed of the bar (the load, the latency shown, the player's position).
#include "app/l10n/strings.hpp"
#include "app/rig/rig_controller.hpp"
#include "app/ui/theme.hpp"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <optional>

class QQuickItem;

namespace ondrel::app {

// The bar's fixed colours.
inline constexpr QRgb signalGreen = 0xFF59C79E;
inline constexpr QRgb toolAccent = 0xFFFFB84A;
inline constexpr QRgb lightGrey = stageInk;

class IoBarModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The rig controller (a RigController; any other object counts as none).
    Q_PROPERTY(ondrel::app::RigController* rig READ rig WRITE setRig NOTIFY changed)
    // The width of the screen the bar is shown on, in logical pixels.
    Q_PROPERTY(qreal screenWidth READ screenWidth WRITE setScreenWidth NOTIFY changed)
    // Whether the bar is on screen: a hidden bar takes the meters up when it shows again.
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged)
    Q_PROPERTY(bool known READ known NOTIFY changed)
    Q_PROPERTY(QString connectingText READ connectingText NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY delayChanged)
    // The texts the status text takes while the rig stays as it is (any latency, the sound lost):
    // the status keeps the width of the widest, so that nothing after it moves.
    Q_PROPERTY(QStringList statusSlots READ statusSlots NOTIFY changed)
    Q_PROPERTY(bool soundLost READ soundLost NOTIFY delayChanged)
    Q_PROPERTY(QString summary READ summary NOTIFY delayChanged)
    Q_PROPERTY(qreal cpuFill READ cpuFill NOTIFY loadChanged)
    Q_PROPERTY(QColor cpuColour READ cpuColour NOTIFY loadChanged)
    Q_PROPERTY(QString cpuTooltip READ cpuTooltip NOTIFY loadChanged)
    Q_PROPERTY(bool clip READ clip NOTIFY changed)
    Q_PROPERTY(bool playing READ playing NOTIFY changed)
    Q_PROPERTY(QString playTooltip READ playTooltip NOTIFY changed)
    Q_PROPERTY(bool looping READ looping NOTIFY changed)
    Q_PROPERTY(QString loopTooltip READ loopTooltip NOTIFY changed)
    Q_PROPERTY(qreal progress READ progress NOTIFY positionChanged)
    Q_PROPERTY(QString clockText READ clockText NOTIFY positionChanged)
    Q_PROPERTY(bool showMute READ showMute NOTIFY changed)
    Q_PROPERTY(bool muted READ muted NOTIFY changed)
    Q_PROPERTY(QString muteTooltip READ muteTooltip NOTIFY changed)
    Q_PROPERTY(bool showMidi READ showMidi NOTIFY changed)
    Q_PROPERTY(bool midiLit READ midiLit NOTIFY changed)
    Q_PROPERTY(QString midiTooltip READ midiTooltip NOTIFY changed)
    Q_PROPERTY(int barHeight READ barHeight CONSTANT)
  public:
    static constexpr int height = 40;
    // Below this screen width the short text leaves the sample rate out.
    static constexpr double wideScreen = 600;
    static constexpr double dangerLoad = 0.8;
    // How long the shown latency holds the largest figure of its time.
    static constexpr Millis latencyWindow{1000};

    explicit IoBarModel(QObject* parent = nullptr);

    void setRig(RigController* rig);
    RigController* rig() const { return rig_; }
    qreal screenWidth() const { return screenWidth_; }
    void setScreenWidth(qreal width);
    bool shown() const { return shown_; }
    void setShown(bool shown);

    bool known() const;
    QString connectingText() const;
    QString statusText() const;
    QStringList statusSlots() const;
    // The engine runs but its sound system does not answer: the status does not show the stream
    // as running.
    bool soundLost() const;
    QString summary() const { return _summary(texts()); }
    qreal cpuFill() const;
    QColor cpuColour() const;
    QString cpuTooltip() const;
    bool clip() const;
    bool playing() const;
    QString playTooltip() const;
    bool looping() const;
    QString loopTooltip() const { return texts().audioLoop(); }
    qreal progress() const;
    QString clockText() const;
    bool showMute() const;
    bool muted() const;
    QString muteTooltip() const;
    bool showMidi() const;
    bool midiLit() const;
    QString midiTooltip() const { return texts().midiTitle(); }
    int barHeight() const { return height; }

    // 48000 gives "48.0 kHz".
    static QString _rate(std::int64_t hertz);
    // The round-trip latency: "5.3 ms".
    QString _delay() const;
    // Whole minutes, ":" and the seconds of the minute on two digits, the seconds rounded down.
    static QString _clock(double seconds);
    // The audio set-up in one line: source, rate, buffer and latency.
    QString _summary(const S& texts) const;

    Q_INVOKABLE void togglePlay();
    Q_INVOKABLE void toggleLoop();
    Q_INVOKABLE void toggleMute();
    // Opens the audio dialog over the context.
    Q_INVOKABLE void openAudio(QQuickItem* context);
    Q_INVOKABLE void openMidi(QQuickItem* context);

  signals:
    void shownChanged();
    // Everything but the values read from the meters.
    void changed();
    // A meters message reached the bar (shown, or showing again after some came while hidden), or
    // anything else changed: the meters come about thirty times a second and the rest of the bar
    // stays as it is. What the meters show follows through the three signals below, each only
    // when what it notifies of reads otherwise than it did.
    void metersChanged();
    // The load's fill, colour and tooltip.
    void loadChanged();
    // The texts that hold the latency: the status and the summary.
    void delayChanged();
    // The player's progress and clock.
    void positionChanged();

  private:
    S texts() const { return S::of(this); }
    // A change of the rig, or (metersAlone) a meters message.
    void _follow(bool metersAlone);
    void _changedAll();
    // metersChanged, then whichever of the meters' signals has something new to show (all of
    // them when `all`).
    void _metersNotified(bool all);
    // Takes the engine's latency into the shown one, at once or into the second's largest.
    void _takeLatency(bool metersAlone = false);

    QPointer<RigController> rig_;
    QMetaObject::Connection listener_;
    QMetaObject::Connection metersListener_;
    qreal screenWidth_ = 1280;
    bool shown_ = true;
    // Meters came while the bar was hidden.
    bool metersMissed_ = false;
    // The engine's latency moves by a period from one meters message to the next (where the
    // input's cycle falls against the output's): the bar shows the largest of the last second,
    // anew each second, so that the figure reads steadily and the bar redraws at most once a second
    // for it rather than at the meters' rate.
    std::optional<double> shownMs_;
    bool shownMeasured_ = false;
    double windowMs_ = 0;
    Millis windowStart_{0};
    // What the meters' signals last told of.
    struct MetersShown {
        qreal cpuFill = 0;
        QColor cpuColour;
        long cpuPercent = 0;
        QString delay;
        bool lost = false;
        qreal progress = 0;
        QString clock;
    };
    MetersShown metersShown_;
};

}  // namespace ondrel::app

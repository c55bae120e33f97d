#pragma once
// The metronome's settings as the engine holds them, and the ways to change them: on and off, the
// tempo (stepped, slid or tapped), the time signature, the click volume, the random mute and the
// kept first beat; the beat the engine has just clicked is lit. MetronomePanelModel holds every
// rule and text; metronome_panel.qml (MetronomePanel) draws it. Every change sends the whole
// metronome at once; what shows is always the engine's state.
#include "app/protocol/message.hpp"
#include "app/protocol/records.hpp"
#include "app/rig/rig_controller.hpp"
#include "app/ui/theme.hpp"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace ondrel::app {

// Tempo counted in the beats of the time signature. The beat is "4" for simple meters and a
// dotted value ("4." for 6/8) for compound ones; bpm always counts quarter notes.
class MetronomeBeat : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
  public:
    using QObject::QObject;
    static std::string beat(const Metronome& metronome);
    // Quarter notes in one beat of that text ("4." is 1.5).
    static double quarterNotes(const std::string& beat);
    static double beatTempo(const Metronome& metronome);
    // The bpm for a tempo in beats: rounded to whole beats, then within 20..400.
    static double bpmFor(const Metronome& metronome, double tempo);

    Q_INVOKABLE QString beat(int beats, int unit) const;
    Q_INVOKABLE double beatTempo(double bpm, int beats, int unit) const;
    Q_INVOKABLE double bpmFor(double tempo, int beats, int unit) const;
};

// Tempo from taps: the last six taps count, and a pause of more than 2 s starts over.
class TapTempo {
  public:
    using Micros = std::chrono::microseconds;
    static constexpr Micros pause{2'000'000};
    static constexpr std::size_t kept = 6;

    // Taps per minute, within 20..400 and rounded; none with fewer than two taps.
    std::optional<double> tap(Micros at);
    const std::deque<Micros>& taps() const { return taps_; }

  private:
    std::deque<Micros> taps_;
};

// How one beat circle shows.
struct BeatLook {
    bool filled = false;
    QRgb fill = 0;
    QRgb ring = 0;  // 0: no visible ring
};
// The circles of the bar; the click report counts only while the metronome is on.
std::vector<BeatLook> beatLooks(const Metronome& metronome, const std::optional<Click>& click, const Palette& palette);

class MetronomePanelModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ondrel::app::RigController* rig READ rig WRITE setRig NOTIFY rigChanged)
    // The width the panel is given: narrow below 400.
    Q_PROPERTY(qreal width READ width WRITE setWidth NOTIFY changed)
    Q_PROPERTY(bool narrow READ narrow NOTIFY changed)
    Q_PROPERTY(bool on READ on NOTIFY changed)
    Q_PROPERTY(QString onLabel READ onLabel NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    // Each {filled, fill, ring}.
    Q_PROPERTY(QVariantList beats READ beatCircles NOTIFY beatsChanged)
    Q_PROPERTY(QString tempoHeading READ tempoHeading NOTIFY changed)
    Q_PROPERTY(QString bpmText READ bpmText NOTIFY changed)
    Q_PROPERTY(qreal sliderFrom READ sliderFrom NOTIFY changed)
    Q_PROPERTY(qreal sliderTo READ sliderTo NOTIFY changed)
    Q_PROPERTY(qreal sliderValue READ sliderValue NOTIFY changed)
    Q_PROPERTY(int beatCount READ beatCount NOTIFY changed)
    Q_PROPERTY(bool canFewer READ canFewer NOTIFY changed)
    Q_PROPERTY(bool canMore READ canMore NOTIFY changed)
    Q_PROPERTY(int unit READ unit NOTIFY changed)
    Q_PROPERTY(qreal volume READ volume NOTIFY changed)
    Q_PROPERTY(qreal drop READ drop NOTIFY changed)
    Q_PROPERTY(QString dropText READ dropText NOTIFY changed)
    Q_PROPERTY(QString chanceLine READ chanceLine NOTIFY changed)
    Q_PROPERTY(bool keepOne READ keepOne NOTIFY changed)
  public:
    static constexpr double narrowBelow = 400;

    explicit MetronomePanelModel(QObject* parent = nullptr);

    RigController* rig() const;
    void setRig(RigController* rig);
    qreal width() const { return width_; }
    void setWidth(qreal width);

    // The engine's settings (the defaults without a rig).
    Metronome metronome() const;
    bool narrow() const { return width_ < narrowBelow; }
    bool on() const { return metronome().on; }
    QString onLabel() const;
    QString title() const;
    QVariantList beatCircles() const;
    QString tempoHeading() const;
    QString bpmText() const;
    qreal sliderFrom() const;
    qreal sliderTo() const;
    qreal sliderValue() const;
    int beatCount() const { return static_cast<int>(metronome().beats); }
    bool canFewer() const { return metronome().beats >= 2; }
    bool canMore() const { return metronome().beats <= 15; }
    int unit() const { return static_cast<int>(metronome().unit); }
    qreal volume() const { return metronome().volume; }
    qreal drop() const { return metronome().drop; }
    QString dropText() const;
    QString chanceLine() const;
    bool keepOne() const { return metronome().keepOne; }

    Q_INVOKABLE void toggle();
    // A step of d beats per minute.
    Q_INVOKABLE void step(int d);
    Q_INVOKABLE void slide(qreal tempo);
    Q_INVOKABLE void tap();
    Q_INVOKABLE void fewer();
    Q_INVOKABLE void more();
    Q_INVOKABLE void setUnit(int unit);
    Q_INVOKABLE void setVolume(qreal volume);
    Q_INVOKABLE void setDrop(qreal drop);
    Q_INVOKABLE void setKeepOne(bool keep);

  signals:
    void changed();
    void rigChanged();
    // The beat circles, the one thing the panel shows of the meters.
    void beatsChanged();

  private:
    void _set(const MetronomeChanges& changes);
    // A meters message passes on only when the circles it gives differ from those shown.
    void _followMeters();
    void _changedAll();

    QPointer<RigController> rig_;
    QMetaObject::Connection listener_;
    QMetaObject::Connection metersListener_;
    qreal width_ = 480;
    TapTempo taps_;
    QVariantList beats_;
};

}  // namespace ondrel::app

#pragma once
// The tuner: Pitch turns a frequency into a note name, an octave and a deviation in cents (equal
// temperament, A4 = 440 Hz); TunerViewModel gives tuner_view.qml (TunerView) the texts and colours
// of a reading; TunerDial paints the dial and its needle.
#include "app/l10n/strings.hpp"
#include "app/rig/rig_controller.hpp"
#include "app/ui/theme.hpp"

#include <QColor>
#include <QLineF>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QSizeF>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <string>
#include <vector>

class QPainter;

namespace ondrel::app {

struct Pitch {
    std::string note;  // "C", "C#", … "B"
    int octave = 4;    // scientific pitch notation: middle C is C4
    double cents = 0;  // from the nearest note, -50 to +50

    // The pitch of a frequency; none unless the frequency is a positive finite number (readings
    // come from the engine, and no note is made of 0 Hz, a negative or an infinite frequency).
    static std::optional<Pitch> of(double hertz);
    // Less than 4 cents off either way.
    bool inTune() const;
};

bool inTune(const Pitch& pitch);

// "440.0 Hz   +0 cents": one decimal, and the cents rounded with their sign ("+" from 0 up).
QString pitchReading(const S& texts, double hertz, const Pitch& pitch);

// The quiet texts' colour over the rig page's dark stage, whatever the look.
inline constexpr QRgb tunerQuietOnStage = withAlpha(stageInk, 0xD9);  // the stage's ink at 85 %

// The dial's geometry over a box of width W and height H (y grows downward).
struct DialTick {
    double cents = 0;
    QLineF line;  // from the scale radius inward
    double width = 0;
    QRgb colour = 0;
};
QPointF dialPivot(QSizeF box);
double dialRadius(QSizeF box);
// The unit direction of a deviation: straight up at 0, 0.42 rad either side at ±50.
QPointF dialDirection(double cents);
// 21 ticks, every 5 cents from -50 to +50.
std::vector<DialTick> dialTicks(QSizeF box, const Palette& palette);
QLineF dialNeedle(QSizeF box, double cents);
// The dial box's height in a column of this width with this much height left: 2.4 times as wide as high.
double dialHeight(double width, double heightLeft);

class TunerViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Feeds the reading from the rig controller's tuner when set.
    Q_PROPERTY(ondrel::app::RigController* rig READ rig WRITE setRig NOTIFY rigChanged)
    // The reading's frequency in hertz, or null when no pitch is heard.
    Q_PROPERTY(QVariant hertz READ hertz WRITE setHertz NOTIFY changed)
    Q_PROPERTY(bool overStage READ overStage WRITE setOverStage NOTIFY changed)
    Q_PROPERTY(bool hasPitch READ hasPitch NOTIFY changed)
    Q_PROPERTY(QString noteText READ noteText NOTIFY changed)
    Q_PROPERTY(QString octaveText READ octaveText NOTIFY changed)
    Q_PROPERTY(QString reading READ reading NOTIFY changed)
    // null without a pitch.
    Q_PROPERTY(QVariant cents READ cents NOTIFY changed)
    Q_PROPERTY(QColor noteColour READ noteColour NOTIFY changed)
    Q_PROPERTY(QColor quietColour READ quietColour NOTIFY changed)
    Q_PROPERTY(int maxWidth READ maxWidth CONSTANT)
    Q_PROPERTY(int maxHeight READ maxHeight CONSTANT)
  public:
    static constexpr int columnWidth = 520;
    static constexpr int columnHeight = 380;

    explicit TunerViewModel(QObject* parent = nullptr);

    RigController* rig() const;
    void setRig(RigController* rig);
    QVariant hertz() const;
    void setHertz(const QVariant& hertz);
    void setReading(std::optional<double> hertz);
    bool overStage() const { return overStage_; }
    void setOverStage(bool over);

    std::optional<Pitch> pitch() const;
    bool hasPitch() const { return pitch().has_value(); }
    QString noteText() const;
    QString octaveText() const;
    QString reading() const;
    QVariant cents() const;
    QColor noteColour() const;
    QColor quietColour() const;
    int maxWidth() const { return columnWidth; }
    int maxHeight() const { return columnHeight; }
    Q_INVOKABLE qreal dialHeightFor(qreal width, qreal heightLeft) const { return dialHeight(width, heightLeft); }

  signals:
    void changed();
    void rigChanged();

  private:
    void follow();

    QPointer<RigController> rig_;
    QMetaObject::Connection listener_;
    std::optional<double> hertz_;
    bool overStage_ = false;
};

// The dial (paints its scale always, the needle only with cents).
class TunerDial : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariant cents READ cents WRITE setCents NOTIFY centsChanged)
    Q_PROPERTY(QColor needleColour READ needleColour WRITE setNeedleColour NOTIFY needleColourChanged)
  public:
    explicit TunerDial(QQuickItem* parent = nullptr);
    QVariant cents() const;
    void setCents(const QVariant& cents);
    QColor needleColour() const { return needle_; }
    void setNeedleColour(const QColor& colour);
    void paint(QPainter* painter) override;
    static void draw(QPainter& painter, QSizeF box, std::optional<double> cents, QColor needle, const Palette& palette);

  signals:
    void centsChanged();
    void needleColourChanged();

  private:
    std::optional<double> cents_;
    QColor needle_;
    Palette palette_ = darkPalette;  // taken on the UI thread
};

}  // namespace ondrel::app

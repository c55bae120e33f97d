#pragma once
// The lit knob's rules: what it reads, how far a step goes, and how drags, the wheel, taps and
// keys turn into new values. The knob keeps no value of its own: it reports a new one
// (valueChosen) and is given the value to show.
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace ondrel::app {

// A drag of this many pixels covers the whole range.
inline constexpr double knobDragRange = 160;
// The wheel's scroll delta that covers the whole range.
inline constexpr double knobWheelRange = 1500;
// How much drag a stepped knob gathers before it moves one stop.
inline constexpr double knobStepThreshold = 1.0 / 6;
inline constexpr int knobTooltipDelay = 600;
inline constexpr unsigned knobFocusRing = 0xFF6FA8FF;

class LitKnobModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString label READ label WRITE setLabel NOTIFY changed)
    Q_PROPERTY(qreal value READ value WRITE setValue NOTIFY changed)
    Q_PROPERTY(bool decibels READ decibels WRITE setDecibels NOTIFY changed)
    Q_PROPERTY(QStringList stops READ stops WRITE setStops NOTIFY changed)
    Q_PROPERTY(bool stepped READ stepped NOTIFY changed)
    Q_PROPERTY(QString reading READ reading NOTIFY changed)
    Q_PROPERTY(QString increased READ increased NOTIFY changed)
    Q_PROPERTY(QString decreased READ decreased NOTIFY changed)
    Q_PROPERTY(QString tip READ tip NOTIFY changed)
    Q_PROPERTY(int tipDelay READ tipDelay CONSTANT)
    Q_PROPERTY(QColor focusRing READ focusRing CONSTANT)
  public:
    explicit LitKnobModel(QObject* parent = nullptr);

    QString label() const { return label_; }
    void setLabel(const QString& label);
    qreal value() const { return value_; }
    void setValue(qreal value);
    bool decibels() const { return decibels_; }
    void setDecibels(bool decibels);
    QStringList stops() const { return stops_; }
    void setStops(const QStringList& stops);
    // A knob with at least two stops moves from stop to stop.
    bool stepped() const { return stops_.size() >= 2; }

    // The reading of a value: the nearest stop's name, decibels from −24.0 to 24.0, or 0.0 to 10.0.
    QString readingAt(double x) const;
    QString reading() const { return readingAt(value_); }
    QString increased() const { return readingAt(by(1)); }
    QString decreased() const { return readingAt(by(-1)); }
    // The label, two blanks, the reading.
    QString tip() const { return label_ + QStringLiteral("  ") + reading(); }
    int tipDelay() const { return knobTooltipDelay; }
    QColor focusRing() const;
    // One stop, one decibel on a decibel knob, else 0.05.
    double step() const;
    // The value k steps away, within 0 … 1.
    double by(int k) const;
    // The stop nearest to the value.
    int detent() const;
    double accumulated() const { return accumulated_; }

    Q_INVOKABLE void stepBy(int k);
    // The one path of drags and the wheel.
    Q_INVOKABLE void turn(double amount);
    // A vertical drag: its start, then each update's total translation from the start.
    Q_INVOKABLE void startDrag();
    Q_INVOKABLE void dragTo(double translationY);
    Q_INVOKABLE void wheel(double deltaY);
    // A tap moves a stepped knob to its next stop (the last wraps to the first).
    Q_INVOKABLE void tap();
    // A double tap puts a knob without stops at the middle.
    Q_INVOKABLE void doubleTap();
    // Up, Right, Down, Left step; Home centres a decibel knob. False for a key left unhandled.
    Q_INVOKABLE bool key(int key);

  signals:
    void changed();
    void valueChosen(double value);

  private:
    QString label_;
    qreal value_ = 0;
    bool decibels_ = false;
    QStringList stops_;
    double accumulated_ = 0;
    double dragAt_ = 0;
};

}  // namespace ondrel::app

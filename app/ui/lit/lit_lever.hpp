#pragma once
// The selector lever and the toggle switch of lit gear, and the fixed stop names of the pickup
// blocks. Like the knob, neither keeps a value: each reports a new one (valueChosen).
#include "app/protocol/enums.hpp"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace ondrel::app {

// The lever's travel as a share of its radius.
inline constexpr double selectorTravel = 1.3;

// The fixed stop names of a block's control: the first control of a humbucker or a P-90 picks
// the pickup's voice; every other control has none.
QStringList selector(Format format, int control);

class LitSelectorModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString label READ label WRITE setLabel NOTIFY changed)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY changed)
    Q_PROPERTY(QStringList options READ options WRITE setOptions NOTIFY changed)
    Q_PROPERTY(qreal value READ value WRITE setValue NOTIFY changed)
    Q_PROPERTY(int at READ at NOTIFY changed)
    Q_PROPERTY(qreal fraction READ fraction NOTIFY changed)
    Q_PROPERTY(qreal travel READ travel NOTIFY changed)
    Q_PROPERTY(QString option READ option NOTIFY changed)
    Q_PROPERTY(QString tip READ tip NOTIFY changed)
  public:
    explicit LitSelectorModel(QObject* parent = nullptr);
    QString label() const { return label_; }
    void setLabel(const QString& label);
    qreal radius() const { return radius_; }
    void setRadius(qreal radius);
    QStringList options() const { return options_; }
    void setOptions(const QStringList& options);
    qreal value() const { return value_; }
    void setValue(qreal value);

    // The option nearest to the value.
    int at() const;
    // Where the lever stands: 0 at the top of its travel, 1 at the bottom.
    qreal fraction() const;
    qreal travel() const { return selectorTravel * radius_; }
    QString option() const;
    QString tip() const { return label_ + QStringLiteral("  ") + option(); }
    // A press or drag at a height inside the lever's square picks the option facing it.
    Q_INVOKABLE void to(double y);

  signals:
    void changed();
    void valueChosen(double value);

  private:
    int last() const { return std::max(1, static_cast<int>(options_.size()) - 1); }

    QString label_;
    qreal radius_ = 0;
    QStringList options_;
    qreal value_ = 0;
};

class LitSwitchModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString label READ label WRITE setLabel NOTIFY changed)
    Q_PROPERTY(qreal value READ value WRITE setValue NOTIFY changed)
    Q_PROPERTY(bool on READ on NOTIFY changed)
    Q_PROPERTY(QString tip READ tip NOTIFY changed)
  public:
    explicit LitSwitchModel(QObject* parent = nullptr);
    QString label() const { return label_; }
    void setLabel(const QString& label);
    qreal value() const { return value_; }
    void setValue(qreal value);
    bool on() const { return value_ >= 0.5; }
    QString tip() const;
    // Flips the switch: 0 when on, 1 when off.
    Q_INVOKABLE void tap();

  signals:
    void changed();
    void valueChosen(double value);

  private:
    QString label_;
    qreal value_ = 0;
};

}  // namespace ondrel::app

#pragma once
// Text on phones: sizes from 10 up to (not including) 12 are raised to 12, then the inner
// scaler's factor applies. The fixed canvas raises every text of its window through a
// PhoneTextRaiser while it lays out a phone; Phone.textSize gives the same size to QML.
#include <QHash>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <cstddef>
#include <limits>

class QQuickItem;

namespace ondrel::app {

// A text scaler that multiplies by a factor (the platform's text scale; 1 here).
struct LinearScaler {
    double factor = 1;
    double scale(double size) const { return size * factor; }
    friend bool operator==(const LinearScaler&, const LinearScaler&) = default;
};

class PhoneText {
  public:
    explicit PhoneText(LinearScaler inner = {}) : inner_(inner) {}
    double scale(double size) const;
    double factor() const { return inner_.factor; }
    // A PhoneText around the inner scaler with its factor clamped to [minimum, maximum].
    PhoneText clamp(double minimum = 0, double maximum = std::numeric_limits<double>::infinity()) const;
    const LinearScaler& inner() const { return inner_; }
    friend bool operator==(const PhoneText&, const PhoneText&) = default;

  private:
    LinearScaler inner_;
};

std::size_t hashOf(const PhoneText& text);

// The size to draw text of a size at: PhoneText's on a phone, else the size itself.
double phoneTextSize(double size, bool phone);

class PhoneRules : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Phone)
    QML_SINGLETON
  public:
    using QObject::QObject;
    // phoneTextSize, for QML.
    Q_INVOKABLE qreal textSize(qreal size, bool phone) const;
};

// Raises the small text of every text item (Text, Label, TextField, TextArea and their kin) in a
// subtree to its phone size while on, and gives each item its own size back when turned off. It
// follows the subtree as items come and go and as texts take new sizes from their bindings, so a
// page or a pop-up made later is raised too. A size in pixels stays in pixels, one in points in
// points.
class PhoneTextRaiser : public QObject {
    Q_OBJECT
  public:
    explicit PhoneTextRaiser(QObject* parent = nullptr);
    ~PhoneTextRaiser() override;
    void setRoot(QQuickItem* root);
    void setOn(bool on);
    bool on() const { return on_; }

  private slots:
    // A followed text's font changed.
    void retext();

  private:
    void watch(QQuickItem* item);
    void raise(QQuickItem* text);
    void forget(QObject* item);
    void release();

    QPointer<QQuickItem> root_;
    bool on_ = false;
    bool writing_ = false;
    // The items followed, with the links that follow each.
    QHash<QObject*, QList<QMetaObject::Connection>> watched_;
    // The size each raised text had of its own.
    QHash<QObject*, double> own_;
};

}  // namespace ondrel::app

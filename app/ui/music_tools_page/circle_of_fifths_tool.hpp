#pragma once
// The circle of fifths: the twelve major keys clockwise by fifths with C at the top; the selected
// key's relative minor in the centre, its key signature and its two neighbours beside or below.
// The layout rules (side of the square, radius, button places) live here; circle_of_fifths_tool.qml
// draws them. A lesson may fix the key (the control named "key").
#include <QObject>
#include <QPointF>
#include <QQmlParserStatus>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <optional>
#include <set>

namespace ondrel::app {

class S;

struct MusicalKey {
    const char* major;
    const char* relative;
    const char* signature;  // the English text, also the key of its translation
};
// In circle order, C first.
const std::array<MusicalKey, 12>& circleKeys();

struct CircleLayout {
    bool wide = false;  // the texts beside the circle
    double side = 0;    // S
    double buttonWidth = 0;
    double buttonHeight = 0;
    double radius = 0;
};

// From the room the tool is given (its largest width and height) on a phone or not.
CircleLayout circleLayout(bool phone, double maxWidth, double maxHeight);
// The centre of key button i in the square.
QPointF keyCentre(const CircleLayout& layout, int index);

class CircleOfFifthsToolModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(int initialKey MEMBER initialKey_)
    // Undefined or null: the key is free; else the list of free control names.
    Q_PROPERTY(QVariant controls MEMBER controls_)
    Q_PROPERTY(bool phone READ phone WRITE setPhone NOTIFY layoutChanged)
    Q_PROPERTY(double maxWidth READ maxWidth WRITE setMaxWidth NOTIFY layoutChanged)
    Q_PROPERTY(double maxHeight READ maxHeight WRITE setMaxHeight NOTIFY layoutChanged)

    Q_PROPERTY(int selected READ selected NOTIFY changed)
    Q_PROPERTY(bool keyFree READ keyFree NOTIFY changed)
    Q_PROPERTY(QStringList keyNames READ keyNames CONSTANT)
    Q_PROPERTY(QString centreText READ centreText NOTIFY changed)
    Q_PROPERTY(QString signature READ signature NOTIFY changed)
    Q_PROPERTY(QString neighbours READ neighbours NOTIFY changed)
    Q_PROPERTY(QString setByLesson READ setByLesson NOTIFY changed)

    Q_PROPERTY(bool wide READ wide NOTIFY layoutChanged)
    Q_PROPERTY(double side READ side NOTIFY layoutChanged)
    Q_PROPERTY(double buttonWidth READ buttonWidth NOTIFY layoutChanged)
    Q_PROPERTY(double buttonHeight READ buttonHeight NOTIFY layoutChanged)
    // Twelve points, the buttons' centres in the square.
    Q_PROPERTY(QVariantList centres READ centres NOTIFY layoutChanged)

public:
    explicit CircleOfFifthsToolModel(QObject* parent = nullptr);

    void classBegin() override { building_ = true; }
    void componentComplete() override;

    int selected() const;
    bool keyFree() const;
    QStringList keyNames() const;
    QString centreText() const;
    QString signature() const;
    QString neighbours() const;
    QString setByLesson() const;

    bool phone() const { return phone_; }
    void setPhone(bool phone);
    double maxWidth() const { return maxWidth_; }
    void setMaxWidth(double width);
    double maxHeight() const { return maxHeight_; }
    void setMaxHeight(double height);
    CircleLayout layout() const { return circleLayout(phone_, maxWidth_, maxHeight_); }
    bool wide() const { return layout().wide; }
    double side() const { return layout().side; }
    double buttonWidth() const { return layout().buttonWidth; }
    double buttonHeight() const { return layout().buttonHeight; }
    QVariantList centres() const;

    // Selects key i when the key is free.
    Q_INVOKABLE void choose(int index);

signals:
    void changed();
    void layoutChanged();

private:
    void start() const;

    int initialKey_ = 0;
    QVariant controls_;
    bool building_ = false;
    mutable bool started_ = false;
    mutable int selected_ = 0;
    mutable std::optional<std::set<QString>> controlSet_;
    bool phone_ = false;
    double maxWidth_ = 0;
    double maxHeight_ = 0;
};

}  // namespace ondrel::app

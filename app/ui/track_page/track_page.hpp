#pragma once
// A subject's track: its curriculum nodes from the foundations level to the advanced level, each a
// node tile beside a rule that joins the dots of its level group, under the subject's progress.
// track_page.qml (TrackPage) draws it and TrackRule paints the rules; every rule and text lives
// here. The page rebuilds whenever the lessons model or its progress notifies. Runs on the UI thread.
#include "app/lessons/journey.hpp"
#include "app/lessons/lesson_enums.hpp"
#include "app/ui/lessons_page/lessons_view.hpp"

#include <QColor>
#include <QObject>
#include <QQuickPaintedItem>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <utility>

class QPainter;

namespace ondrel::app {

class Lessons;

// A node's standing on the track: planned without a lesson in the catalogue, done when its lesson
// is completed, later while a prerequisite with a lesson is not completed, else ready.
Standing trackStanding(const Journey& journey, const CurriculumNode& node);

// The vertical extent of a row's rule line: from 24 on the first row of a group (else 0) to 24 on
// the last (else the row's height).
std::pair<double, double> trackRuleSpan(bool first, bool last, double height);

// Paints a rule 22 wide: the line 2 wide at x = 6 over its span and a dot of radius 4 at (6, 24),
// green for a done node, else in the outline colour.
void paintTrackRule(QPainter& painter, bool first, bool last, bool done, double height, QColor outline);

class TrackPageModel : public LessonsViewBase {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString subject READ subject WRITE setSubject NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString glyph READ glyph NOTIFY changed)
    Q_PROPERTY(QString doneText READ doneText NOTIFY changed)
    Q_PROPERTY(qreal value READ value NOTIFY changed)
    // Groups in level order, empty levels left out: level, heading, rows (first, last, standing,
    // tile: the NodeTile's node without the subject).
    Q_PROPERTY(QVariantList groups READ groups NOTIFY changed)
  public:
    explicit TrackPageModel(QObject* parent = nullptr);

    const QString& subject() const { return subject_; }
    void setSubject(const QString& subject);
    const QString& title() const { return title_; }
    const QString& glyph() const { return glyph_; }
    const QString& doneText() const { return doneText_; }
    qreal value() const { return value_; }
    const QVariantList& groups() const { return groups_; }

    void rebuild() override;

  private:
    QString subject_;
    QString title_, glyph_, doneText_;
    qreal value_ = 0;
    QVariantList groups_;
};

// TrackRule: the rule beside one step row.
class TrackRule : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool first READ first WRITE setFirst NOTIFY changed)
    Q_PROPERTY(bool last READ last WRITE setLast NOTIFY changed)
    Q_PROPERTY(QString standing READ standing WRITE setStanding NOTIFY changed)
    Q_PROPERTY(QColor outline READ outline WRITE setOutline NOTIFY changed)
  public:
    explicit TrackRule(QQuickItem* parent = nullptr);
    bool first() const { return first_; }
    void setFirst(bool first);
    bool last() const { return last_; }
    void setLast(bool last);
    const QString& standing() const { return standing_; }
    void setStanding(const QString& standing);
    QColor outline() const { return outline_; }
    void setOutline(const QColor& outline);
    void paint(QPainter* painter) override;

  signals:
    void changed();

  private:
    bool first_ = false;
    bool last_ = false;
    QString standing_;
    QColor outline_ = Qt::gray;
};

}  // namespace ondrel::app

#pragma once
// The hall of fame: the lessons the learner completed, the most recently completed first, each
// once with the date of its last completion and the minutes of its finished practices.
// achievements_page.qml (AchievementsPage) draws it. The page's few texts are its own, in English
// and French. It rebuilds whenever the practice history notifies (only then).
#include "app/lessons/catalogue.hpp"
#include "app/lessons/progress.hpp"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace ondrel::app {

class Lessons;

struct Achievement {
    std::string lesson;
    QString title;     // the catalogue lesson's, else its id
    QString subtitle;  // "Completed · 05/03/2025 · 12 min"
};

// The completed lessons: theory lessons read to the end in their stored order, then the lessons of
// finished practices in log order, each once, sorted by completion time, latest first (an id
// without one sorts as 1970-01-01).
std::vector<Achievement> achievements(const Progress& progress, const Catalogue& catalogue, bool french);

class AchievementsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* lessons READ lessonsObject WRITE setLessons NOTIFY lessonsChanged)
    Q_PROPERTY(bool french READ french WRITE setFrench NOTIFY changed)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)
    // Entries: id, title, subtitle.
    Q_PROPERTY(QVariantList entries READ entries NOTIFY changed)
  public:
    explicit AchievementsModel(QObject* parent = nullptr);

    QObject* lessonsObject() const;
    void setLessons(QObject* lessons);
    void setLessons(Lessons* lessons);
    bool french() const { return french_; }
    void setFrench(bool french);
    static QString title() { return QStringLiteral("Hall of Fame"); }
    QString emptyText() const;
    const QVariantList& entries() const { return entries_; }

    void rebuild();

  signals:
    void changed();
    void lessonsChanged();

  private:
    QPointer<Lessons> lessons_;
    QMetaObject::Connection progressLink_;
    bool french_ = false;
    QVariantList entries_;
};

}  // namespace ondrel::app

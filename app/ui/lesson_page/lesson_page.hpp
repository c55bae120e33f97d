#pragma once
// The page of a theory or workout lesson. A theory and the workouts that name it show together, in
// a Theory and a Practice tab (chips choose among two workouts or more); a lesson without a partner
// shows alone, by the page of its kind. The partners are settled once, when the page has its
// lessons model and lesson; a later catalogue does not change them.
#include "app/lessons/lesson_item.hpp"
#include "app/lessons/lessons.hpp"

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

namespace ondrel::app {

// What the page shows of a lesson in a catalogue: its theory, the workouts with it and which is
// chosen, and the tab it opens on.
struct LessonPartners {
    std::optional<LessonItem> theory;
    std::vector<LessonItem> workouts;
    int chosen = 0;
    bool tabs() const { return theory.has_value() && !workouts.empty(); }
    int openTab = 0;  // 1: Practice
};
LessonPartners lessonPartners(const Catalogue& catalogue, const LessonItem& lesson);

class LessonPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* lessons READ lessonsObject WRITE setLessonsObject NOTIFY changed)
    // The lesson: a LessonItem, or the id of one in the catalogue.
    Q_PROPERTY(QVariant item READ itemValue WRITE setItemValue NOTIFY changed)
    Q_PROPERTY(bool tabs READ tabs NOTIFY changed)
    // Without tabs: "theory" or "workout" (empty while there is no lesson).
    Q_PROPERTY(QString alone READ alone NOTIFY changed)
    // The lesson itself as a LessonItem value (the page alone shows it).
    Q_PROPERTY(QVariant lesson READ lesson NOTIFY changed)
    Q_PROPERTY(QVariant theory READ theory NOTIFY changed)
    // The shown workout as a LessonItem value.
    Q_PROPERTY(QVariant workout READ workout NOTIFY changed)
    Q_PROPERTY(QString workoutId READ workoutId NOTIFY changed)
    // The workouts' titles, in order (chips show only for two or more).
    Q_PROPERTY(QStringList chips READ chips NOTIFY changed)
    Q_PROPERTY(int chosen READ chosen WRITE choose NOTIFY changed)
    Q_PROPERTY(int tab READ tab WRITE setTab NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)

  public:
    explicit LessonPageModel(QObject* parent = nullptr);

    QObject* lessonsObject() const { return lessons_.data(); }
    void setLessonsObject(QObject* lessons);
    QVariant itemValue() const { return itemValue_; }
    void setItemValue(const QVariant& value);

    bool tabs() const { return partners_.tabs(); }
    QString alone() const;
    QVariant lesson() const;
    QVariant theory() const;
    QVariant workout() const;
    QString workoutId() const;
    QStringList chips() const;
    int chosen() const;
    void choose(int index);
    int tab() const { return tab_; }
    void setTab(int tab);
    QString title() const;

  signals:
    void changed();

  private:
    void _settle();

    QPointer<Lessons> lessons_;
    QVariant itemValue_;
    std::optional<LessonItem> lesson_;
    LessonPartners partners_;
    bool settled_ = false;
    int tab_ = 0;
};

}  // namespace ondrel::app

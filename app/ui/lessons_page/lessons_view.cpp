/*
 * Keeps a view-model tied to one lessons model at a time, rebuilding on the model's and its
 * progress's notices.
 */
#include "app/ui/lessons_page/lessons_view.hpp"

#include "app/lessons/lessons.hpp"

namespace ondrel::app {

LessonsViewBase::LessonsViewBase(QObject* parent) : QObject(parent) {}

QObject* LessonsViewBase::lessonsObject() const { return lessons_.data(); }

void LessonsViewBase::setLessons(QObject* lessons) { setLessons(qobject_cast<Lessons*>(lessons)); }

void LessonsViewBase::setLessons(Lessons* lessons) {
    if (lessons == lessons_) return;
    // Without this the former model would go on triggering rebuilds.
    disconnect(lessonsLink_);
    disconnect(progressLink_);
    lessons_ = lessons;
    if (lessons != nullptr) {
        lessonsLink_ = connect(lessons, &Lessons::changed, this, [this] { rebuild(); });
        progressLink_ = connect(&lessons->progress(), &Progress::changed, this, [this] { rebuild(); });
    }
    emit lessonsChanged();
    // Also runs for null, so a view can drop what it showed.
    rebuild();
}

}  // namespace ondrel::app

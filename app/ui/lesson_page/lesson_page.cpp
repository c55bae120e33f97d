/*
 * Pairs a lesson with its counterparts, a theory with its workouts or a workout with its theory
 * and sibling workouts, and keeps which tab and workout the page shows. The model is given the
 * lessons object and the item value separately; _settle resolves them once both allow it, and the
 * getters read the result.
 */
#include "lesson_page.hpp"

#include "app/ui/workout_page/workout_page.hpp"

#include <algorithm>

namespace ondrel::app {

LessonPartners lessonPartners(const Catalogue& catalogue, const LessonItem& lesson) {
    LessonPartners partners;
    if (lesson.kind == LessonKind::theory)
        partners.theory = lesson;
    else if (const LessonItem* theory = catalogue.theoryOf(lesson))
        partners.theory = *theory;
    // A workout without theory leaves here with an empty workouts list, not even itself in it; the
    // model still holds it as lesson_.
    if (!partners.theory) return partners;
    for (const LessonItem* workout : catalogue.practiceOf(partners.theory->id)) partners.workouts.push_back(*workout);
    if (lesson.kind == LessonKind::workout) {
        const auto found = std::find_if(partners.workouts.begin(), partners.workouts.end(),
                                        [&](const LessonItem& workout) { return workout.id == lesson.id; });
        if (found == partners.workouts.end()) {
            // An item of a catalogue since replaced: shown with its theory alone.
            partners.workouts = {lesson};
            partners.chosen = 0;
        } else {
            // The position among the theory's workouts: the third of five gives 2, and chips lists
            // them in the same order.
            partners.chosen = static_cast<int>(found - partners.workouts.begin());
        }
        partners.openTab = 1;
    }
    return partners;
}

LessonPageModel::LessonPageModel(QObject* parent) : QObject(parent) {}

void LessonPageModel::setLessonsObject(QObject* lessons) {
    auto* model = qobject_cast<Lessons*>(lessons);
    if (lessons_ == model) return;
    lessons_ = model;
    _settle();
    emit changed();
}

void LessonPageModel::setItemValue(const QVariant& value) {
    itemValue_ = value;
    _settle();
    emit changed();
}

void LessonPageModel::_settle() {
    // The two setters may come in either order, and a lookup that finds nothing leaves the model
    // unsettled, so that the next set tries again. Once settled, a later value no longer changes
    // the lesson, and the user's tab and choice stay.
    if (settled_ || !lessons_) return;
    lesson_ = lessonOf(itemValue_, lessons_.data());
    if (!lesson_) return;
    settled_ = true;
    partners_ = lessonPartners(lessons_->catalogue(), *lesson_);
    tab_ = partners_.tabs() ? partners_.openTab : 0;
}

QString LessonPageModel::alone() const {
    if (!lesson_ || tabs()) return {};
    return lesson_->kind == LessonKind::theory ? QStringLiteral("theory") : QStringLiteral("workout");
}

QVariant LessonPageModel::lesson() const { return lesson_ ? QVariant::fromValue(*lesson_) : QVariant(); }

QVariant LessonPageModel::theory() const {
    return partners_.theory ? QVariant::fromValue(*partners_.theory) : QVariant();
}

int LessonPageModel::chosen() const {
    // Returns before the clamp, whose upper bound would be -1 and so lie below the lower one,
    // which std::clamp does not allow.
    if (partners_.workouts.empty()) return 0;
    return std::clamp(partners_.chosen, 0, static_cast<int>(partners_.workouts.size()) - 1);
}

QVariant LessonPageModel::workout() const {
    if (partners_.workouts.empty()) return {};
    return QVariant::fromValue(partners_.workouts[static_cast<std::size_t>(chosen())]);
}

QString LessonPageModel::workoutId() const {
    if (partners_.workouts.empty()) return {};
    return QString::fromStdString(partners_.workouts[static_cast<std::size_t>(chosen())].id);
}

QStringList LessonPageModel::chips() const {
    QStringList out;
    for (const LessonItem& workout : partners_.workouts) out << QString::fromStdString(workout.title);
    return out;
}

void LessonPageModel::choose(int index) {
    if (index < 0 || index >= static_cast<int>(partners_.workouts.size()) || index == chosen()) return;
    partners_.chosen = index;
    emit changed();
}

void LessonPageModel::setTab(int tab) {
    if (tab_ == tab || tab < 0 || tab > 1) return;
    tab_ = tab;
    emit changed();
}

QString LessonPageModel::title() const {
    if (!tabs()) return lesson_ ? QString::fromStdString(lesson_->title) : QString();
    // Tab 1 is titled after the chosen workout, so choose changes the title too; tab 0 keeps the
    // theory's.
    if (tab_ == 1) return QString::fromStdString(partners_.workouts[static_cast<std::size_t>(chosen())].title);
    return QString::fromStdString(partners_.theory->title);
}

}  // namespace ondrel::app

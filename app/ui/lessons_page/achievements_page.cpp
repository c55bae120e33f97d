/*
 * Merges the theory lessons marked done and the finished practices into one row per lesson, sorts
 * the rows by time and words them for display. The free function does this from plain data; the
 * model keeps a weak pointer to the lessons object and turns the rows into maps that QML can read.
 * A new lessons object, a change of language and the progress signal all lead to the same full
 * rebuild, so no row is ever updated in place.
 */
#include "app/ui/lessons_page/achievements_page.hpp"

#include "app/lessons/lessons.hpp"

#include <QDateTime>

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>

namespace ondrel::app {

std::vector<Achievement> achievements(const Progress& progress, const Catalogue& catalogue, bool french) {
    // Points into the catalogue's own items, so it is good only while the catalogue stays
    // unchanged. With a duplicate id the first item wins, as emplace does not overwrite.
    std::unordered_map<std::string, const LessonItem*> byId;
    for (const LessonItem& lesson : catalogue.items) byId.emplace(lesson.id, &lesson);

    struct Completed {
        std::string id;
        Moment at;  // 1970-01-01 without a completion time
        std::int64_t seconds = 0;
    };
    std::vector<Completed> done;
    std::map<std::string, std::size_t> at;  // id → index in done
    // Finds the row of an id or appends one. The reference points into the vector, and the next
    // call may move its storage, so finish with one row before taking another.
    const auto take = [&](const std::string& id) -> Completed& {
        const auto [place, fresh] = at.emplace(id, done.size());
        if (fresh) done.push_back({id, Moment::utcAt(0), 0});
        return done[place->second];
    };
    for (const auto& [id, when] : progress.theoryDone()) {
        Completed& entry = take(id);
        entry.at = std::max(entry.at, when);
    }
    for (const Practice& practice : progress.log()) {
        if (!practice.finished) continue;
        Completed& entry = take(practice.lesson);
        entry.at = std::max(entry.at, practice.when);
        entry.seconds += practice.seconds;
    }
    // Rows with equal times keep the order in which they were added, which is why the sort must be
    // stable.
    std::stable_sort(done.begin(), done.end(), [](const Completed& a, const Completed& b) { return a.at > b.at; });

    std::vector<Achievement> out;
    out.reserve(done.size());
    for (const Completed& entry : done) {
        const auto lesson = byId.find(entry.id);
        const QDate date = QDateTime::fromMSecsSinceEpoch(entry.at.micros / 1000, Qt::LocalTime).date();
        QString subtitle = (french ? QStringLiteral("Réussie · ") : QStringLiteral("Completed · ")) +
                           date.toString(QStringLiteral("dd/MM/yyyy"));
        // Whole minutes, rounded down: 125 seconds give 2 min. A lesson with no practised seconds
        // gets no minutes at all.
        if (entry.seconds > 0) subtitle += QStringLiteral(" · %1 min").arg(entry.seconds / 60);
        out.push_back({entry.id,
                       QString::fromStdString(lesson != byId.end() ? lesson->second->title : entry.id),
                       subtitle});
    }
    return out;
}

AchievementsModel::AchievementsModel(QObject* parent) : QObject(parent) {}

QObject* AchievementsModel::lessonsObject() const { return lessons_.data(); }

void AchievementsModel::setLessons(QObject* lessons) { setLessons(qobject_cast<Lessons*>(lessons)); }

void AchievementsModel::setLessons(Lessons* lessons) {
    if (lessons == lessons_) return;
    // Cut the old link before the pointer changes, or the former object's progress would go on
    // rebuilding this list. On the first call the link is empty and disconnecting it does nothing.
    disconnect(progressLink_);
    lessons_ = lessons;
    if (lessons != nullptr)
        progressLink_ = connect(&lessons->progress(), &Progress::changed, this, &AchievementsModel::rebuild);
    emit lessonsChanged();
    rebuild();
}

void AchievementsModel::setFrench(bool french) {
    if (french == french_) return;
    french_ = french;
    rebuild();
}

QString AchievementsModel::emptyText() const {
    return french_ ? QStringLiteral("Tes leçons réussies gagneront leur place ici.")
                   : QStringLiteral("Your completed lessons will earn their place here.");
}

void AchievementsModel::rebuild() {
    entries_.clear();
    // The pointer turns null by itself when the lessons object is destroyed; a rebuild then leaves
    // the list empty and still notifies.
    if (lessons_) {
        for (const Achievement& entry : achievements(lessons_->progress(), lessons_->catalogue(), french_))
            entries_ << QVariantMap{{QStringLiteral("id"), QString::fromStdString(entry.lesson)},
                                    {QStringLiteral("title"), entry.title},
                                    {QStringLiteral("subtitle"), entry.subtitle}};
    }
    emit changed();
}

}  // namespace ondrel::app

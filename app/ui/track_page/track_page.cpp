/*
 * Turns a subject's curriculum nodes into grouped rows for QML and paints the rule beside each
 * row. A new subject triggers rebuild(), which asks a Journey, made from the lessons model's
 * catalogue and progress, for the nodes and their completion, and stores the results in the fields
 * the properties read. Each row carries first, last and standing, the same three values that
 * TrackRule takes and hands to paintTrackRule(). A rebuild emits changed once, at its end, when
 * the fields agree with each other.
 */
#include "app/ui/track_page/track_page.hpp"

#include "app/l10n/strings.hpp"
#include "app/lessons/lessons.hpp"
#include "app/ui/lessons_page/catalogue_state.hpp"
#include "app/ui/lessons_page/journey_marks.hpp"

#include <QPainter>

#include <array>

namespace ondrel::app {
namespace {

constexpr QRgb trackGreen = 0xFF59C79E;

}  // namespace

// The order of the tests settles overlaps: a completed lesson is done even when one of its
// prerequisites is still unmet.
Standing trackStanding(const Journey& journey, const CurriculumNode& node) {
    if (journey.lesson(node) == nullptr) return Standing::planned;
    if (journey.isDone(node)) return Standing::done;
    if (!journey.unmet(node).empty()) return Standing::later;
    return Standing::ready;
}

// Three rows 60 high give 24 to 60, 0 to 60 and 0 to 24, so the line runs unbroken from the first
// dot to the last. A group of one row gives 24 to 24, an empty span.
std::pair<double, double> trackRuleSpan(bool first, bool last, double height) {
    return {first ? 24.0 : 0.0, last ? 24.0 : height};
}

void paintTrackRule(QPainter& painter, bool first, bool last, bool done, double height, QColor outline) {
    const QColor colour = done ? QColor::fromRgba(trackGreen) : outline;
    painter.setRenderHint(QPainter::Antialiasing);
    const auto [top, bottom] = trackRuleSpan(first, last, height);
    if (bottom > top) painter.fillRect(QRectF(5, top, 2, bottom - top), colour);
    // Without a pen the ellipse gets no stroke, which would otherwise add to its radius of 4.
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(QPointF(6, 24), 4, 4);
}

// ---- the page ----

TrackPageModel::TrackPageModel(QObject* parent) : LessonsViewBase(parent) {}

void TrackPageModel::setSubject(const QString& subject) {
    if (subject == subject_) return;
    subject_ = subject;
    rebuild();
}

void TrackPageModel::rebuild() {
    const S texts = S::of(this);
    title_ = texts.subject(subject_);
    glyph_ = subjectIcon(subject_);
    // Cleared before the lessons check, so that a page without a lessons model shows no groups and
    // zero progress, not the last subject's.
    groups_.clear();
    value_ = 0;
    doneText_ = texts.lessonsDoneOf(0, 0);
    if (!lessons_) {
        emit changed();
        return;
    }
    const Catalogue& catalogue = lessons_->catalogue();
    const Progress& progress = lessons_->progress();
    const Journey journey(catalogue, [&progress](const std::string& id) { return progress.completed(id); });
    const std::string subject = subject_.toStdString();
    const std::vector<const CurriculumNode*> nodes = journey.inSubject(subject);
    const auto [done, counted] = journey.progress(subject);
    doneText_ = texts.lessonsDoneOf(done, counted);
    value_ = counted > 0 ? static_cast<qreal>(done) / counted : 0.0;

    // This list sets the order of the groups on the page; a node whose level is not in it gets no
    // row.
    for (const Level level : {Level::foundations, Level::intermediate, Level::proficient, Level::advanced}) {
        std::vector<const CurriculumNode*> inLevel;
        for (const CurriculumNode* node : nodes)
            if (node->level == level) inLevel.push_back(node);
        if (inLevel.empty()) continue;
        QVariantList rows;
        for (std::size_t i = 0; i < inLevel.size(); ++i)
            rows << QVariantMap{{QStringLiteral("first"), i == 0},
                                {QStringLiteral("last"), i + 1 == inLevel.size()},
                                {QStringLiteral("standing"), standingName(trackStanding(journey, *inLevel[i]))},
                                {QStringLiteral("tile"), nodeTileOf(texts, journey, *inLevel[i], false)}};
        groups_ << QVariantMap{{QStringLiteral("level"), static_cast<int>(level)},
                               {QStringLiteral("heading"), texts.level(level).toUpper() + QStringLiteral("  ·  ") +
                                                               QString::number(inLevel.size())},
                               {QStringLiteral("rows"), rows}};
    }
    emit changed();
}

// ---- the rule ----

TrackRule::TrackRule(QQuickItem* parent) : QQuickPaintedItem(parent) { setImplicitWidth(22); }

void TrackRule::setFirst(bool first) {
    if (first == first_) return;
    first_ = first;
    emit changed();
    update();
}

void TrackRule::setLast(bool last) {
    if (last == last_) return;
    last_ = last;
    emit changed();
    update();
}

void TrackRule::setStanding(const QString& standing) {
    if (standing == standing_) return;
    standing_ = standing;
    emit changed();
    update();
}

void TrackRule::setOutline(const QColor& outline) {
    if (outline == outline_) return;
    outline_ = outline;
    emit changed();
    update();
}

// The match is on the exact text "done"; any other standing, the empty default included, is
// painted in the outline colour.
void TrackRule::paint(QPainter* painter) {
    paintTrackRule(*painter, first_, last_, standing_ == QLatin1String("done"), height(), outline_);
}

}  // namespace ondrel::app

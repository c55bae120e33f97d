/*
 * Lays out the neighbourhood of one curriculum node as columns of cards with links, and turns it
 * into values QML can show. FocusMapModel::rebuild takes catalogue and progress from the lessons,
 * lets focusMapLayout choose columns, cards and arrows, then adds texts and the detail panel
 * before it emits changed. FocusMapLinks listens to that signal and paints the links of the same
 * layout, so cards and arrows share their coordinates. Cards hold plain pointers to curriculum
 * nodes, so a layout must not be used after its curriculum is gone.
 */
#include "app/ui/focus_map/focus_map.hpp"

#include "app/l10n/strings.hpp"
#include "app/lessons/lessons.hpp"
#include "app/ui/fixed_canvas.hpp"
#include "app/ui/lessons_page/journey_marks.hpp"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <unordered_map>

namespace ondrel::app {
namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

QVariantMap rectMap(const QRectF& rect) {
    return {{QStringLiteral("x"), rect.x()},
            {QStringLiteral("y"), rect.y()},
            {QStringLiteral("width"), rect.width()},
            {QStringLiteral("height"), rect.height()}};
}

}  // namespace

// Searches the shown cards one by one, at most 30 in a layout from focusMapLayout; null for a node
// that is absent or only counted in a note. The pointer goes stale when cards changes.
const MapCard* FocusMapLayout::card(std::string_view id) const {
    for (const MapCard& shown : cards)
        if (shown.node->id == id) return &shown;
    return nullptr;
}

FocusMapLayout focusMapLayout(const Curriculum& curriculum, const Journey& journey, std::string_view centre) {
    FocusMapLayout layout;
    const CurriculumNode* middle = curriculum.node(centre);
    if (middle == nullptr) return layout;
    layout.found = true;

    // Needs at depth 2, needs at depth 1, the centre, opens at depth 1, opens at depth 2.
    std::array<std::vector<const CurriculumNode*>, 5> kinds;
    kinds[2].push_back(middle);
    for (const bool needs : {true, false})
        for (const auto& [id, depth] : journey.around(centre, needs)) {
            const CurriculumNode* node = curriculum.node(id);
            if (node == nullptr || depth < 1 || depth > 2) continue;
            // Needs at depth 1 and 2 land at indices 1 and 0, opens at depth 1 and 2 at 3 and 4;
            // the depth check before this keeps the index within 0..4.
            kinds[static_cast<std::size_t>(needs ? 2 - depth : 2 + depth)].push_back(node);
        }
    for (auto& column : kinds)
        std::stable_sort(column.begin(), column.end(), [](const CurriculumNode* a, const CurriculumNode* b) {
            // Lower levels come first, equal levels go by title. This order also decides which six
            // nodes become cards and which are only counted in a note.
            if (a->level != b->level) return a->level < b->level;
            return QString::compare(qs(a->title), qs(b->title), Qt::CaseSensitive) < 0;
        });

    // Empty ends go while more than two columns remain.
    std::size_t first = 0;
    // The centre's column is never empty, so trimming cannot pass it. A centre with nothing but
    // opens at depth 1 leaves indices 2 and 3, so columns is 2 and centreColumn 0; a centre quite
    // alone also keeps index 3, though empty.
    std::size_t last = kinds.size();  // one past
    while (last - first > 2 && kinds[first].empty()) ++first;
    while (last - first > 2 && kinds[last - 1].empty()) --last;
    layout.columns = static_cast<int>(last - first);
    layout.centreColumn = static_cast<int>(2 - first);

    std::size_t tallest = 1;
    for (std::size_t k = first; k < last; ++k)
        tallest = std::max(tallest, std::min<std::size_t>(kinds[k].size(), mapShownPerColumn));
    // Three cards in the tallest column give 3 × 70 + 40 = 250; five columns give 5 × 196 + 4 × 56
    // + 32 = 1236.
    layout.height = mapRowStep * static_cast<double>(tallest) + 40;
    layout.width = mapCardWidth * layout.columns + (mapColumnStep - mapCardWidth) * (layout.columns - 1) + 2 * mapMargin;

    std::unordered_map<std::string_view, std::size_t> shownAt;  // node id → card index
    for (std::size_t k = first; k < last; ++k) {
        const int column = static_cast<int>(k - first);
        const auto& nodes = kinds[k];
        const std::size_t shown = std::min<std::size_t>(nodes.size(), mapShownPerColumn);
        // Centres the column's stack: the last card has no gap below it, hence the 12 given back.
        // In a height of 250 a single card starts at (250 − 70 + 12) / 2 = 96, and its middle lies
        // at 125.
        const double top = (layout.height - mapRowStep * static_cast<double>(shown) + 12) / 2;
        for (std::size_t j = 0; j < shown; ++j) {
            shownAt.emplace(nodes[j]->id, layout.cards.size());
            layout.cards.push_back({nodes[j], column, static_cast<int>(j), k < 2 ? -1 : k > 2 ? 1 : 0,
                                    QPointF(mapColumnStep * column + mapMargin, top + mapRowStep * static_cast<double>(j))});
        }
        if (nodes.size() > mapShownPerColumn)
            layout.notes.push_back({column, static_cast<int>(nodes.size() - mapShownPerColumn),
                                    mapColumnStep * column + mapMargin});
    }

    // Only between neighbouring columns, from the prerequisite on the left.
    for (const MapCard& follower : layout.cards)
        for (const std::string& before : follower.node->prerequisites) {
            const auto found = shownAt.find(before);
            if (found == shownAt.end()) continue;
            const MapCard& prerequisite = layout.cards[found->second];
            if (prerequisite.column != follower.column - 1) continue;
            // A link into the centre still counts as needs, since its follower stands in the
            // centre column itself; those leaving the centre are opens.
            layout.links.push_back({prerequisite.topLeft + QPointF(mapCardWidth, mapCardHeight / 2),
                                    follower.topLeft + QPointF(0, mapCardHeight / 2),
                                    follower.column > layout.centreColumn});
        }
    return layout;
}

double focusMapOffset(double target, double extent, double largest) {
    // A surface smaller than the view can give a negative largest; raising it to 0 keeps the
    // bounds in order, as std::clamp demands. Target 500 in an extent of 400 gives 300, if largest
    // allows it.
    return std::clamp(target - extent / 2, 0.0, std::max(0.0, largest));
}

FocusMapArrangement focusMapArranged(QSizeF area, double legendHeight, double panelHeight, bool landscapePhone) {
    FocusMapArrangement out;
    const double w = area.width();
    const double h = area.height();
    if (landscapePhone) {
        // A width of 844 leaves 524 for legend and map beside the panel of 320; below 320 the
        // panel takes the whole width and the left part shrinks to 0.
        const double left = std::max(0.0, w - 320);
        out.side = true;
        out.legend = QRectF(0, 0, left, legendHeight);
        out.map = QRectF(0, legendHeight, left, std::max(0.0, h - legendHeight));
        out.panel = QRectF(left, 0, std::min(320.0, w), h);
        return out;
    }
    out.legend = QRectF(0, 0, w, legendHeight);
    // The map gets what the others leave: in a height of 700, a legend of 40 and a panel of 200
    // make it 460 high. With nothing left it is 0 high and the panel follows the legend directly.
    out.map = QRectF(0, legendHeight, w, std::max(0.0, h - legendHeight - panelHeight));
    out.panel = QRectF(0, out.map.bottom(), w, panelHeight);
    return out;
}

void paintMapLinks(QPainter& painter, const std::vector<MapLink>& links) {
    painter.setRenderHint(QPainter::Antialiasing);
    for (const MapLink& link : links) {
        const QColor colour = QColor::fromRgba(link.opens ? mapOpensColour : mapNeedsColour);
        QColor stroke = colour;
        stroke.setAlphaF(0.8F);
        // Control points halfway across, at the ends' own heights, make the curve leave and arrive
        // level, which suits an arrowhead pointing straight right.
        const double half = (link.to.x() - link.from.x()) / 2;
        QPainterPath curve(link.from);
        curve.cubicTo(link.from + QPointF(half, 0), link.to - QPointF(half, 0), link.to);
        painter.setPen(QPen(stroke, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(curve);
        QPainterPath head(link.to);
        head.lineTo(link.to + QPointF(-8, -5));
        head.lineTo(link.to + QPointF(-8, 5));
        head.closeSubpath();
        painter.setPen(Qt::NoPen);
        painter.fillPath(head, colour);
    }
}

// ---- the model ----

FocusMapModel::FocusMapModel(QObject* parent) : LessonsViewBase(parent) {}

// Moves the centre along with the node. Repeating the current node id does nothing, even after
// recentre has moved the centre away.
void FocusMapModel::setNodeId(const QString& id) {
    if (id == nodeId_) return;
    nodeId_ = id;
    center_ = id;
    rebuild();
}

QPointF FocusMapModel::centreTopLeft() const {
    const MapCard* middle = layout_.card(center_.toStdString());
    return middle != nullptr ? middle->topLeft : QPointF();
}

void FocusMapModel::recentre(const QString& id) {
    // Only a node with a card can become the centre, so nodes hidden behind a note and outdated
    // ids are ignored. nodeId_ keeps the node the page opened on.
    if (id == center_ || !layout_.card(id.toStdString())) return;
    center_ = id;
    rebuild();
}

bool FocusMapModel::landscapePhone(qreal width, qreal height) { return isPhone(QSizeF(width, height)) && width > height; }

QVariantMap FocusMapModel::arranged(qreal width, qreal height, qreal legendHeight, qreal panelHeight,
                                    bool landscapePhone) {
    const FocusMapArrangement out = focusMapArranged(QSizeF(width, height), legendHeight, panelHeight, landscapePhone);
    return {{QStringLiteral("legend"), rectMap(out.legend)},
            {QStringLiteral("map"), rectMap(out.map)},
            {QStringLiteral("panel"), rectMap(out.panel)},
            {QStringLiteral("side"), out.side}};
}

void FocusMapModel::rebuild() {
    // Everything is cleared first so that both early exits announce an empty map, with no node
    // pointers left from the former layout.
    cards_.clear();
    notes_.clear();
    detail_.clear();
    layout_ = {};
    if (!lessons_) {
        emit changed();
        return;
    }
    const Catalogue& catalogue = lessons_->catalogue();
    const Progress& progress = lessons_->progress();
    const Journey journey(catalogue, [&progress](const std::string& id) { return progress.completed(id); });
    const std::string centre = center_.toStdString();
    // A refreshed curriculum may no longer hold the centre: then the legend alone shows.
    layout_ = focusMapLayout(catalogue.curriculum, journey, centre);
    if (!layout_.found) {
        emit changed();
        return;
    }
    const S texts = S::of(this);
    for (const MapCard& card : layout_.cards) {
        const CurriculumNode& node = *card.node;
        const LessonItem* lesson = journey.lesson(node);
        const Standing standing = journey.standing(node);
        const QString role = card.side < 0 ? texts.lessonsMapNeeds()
                             : card.side > 0 ? texts.lessonsMapOpens()
                                             : texts.lessonsMapThis();
        const QString title = lesson != nullptr ? qs(lesson->title) : qs(node.title);
        const QString subject = texts.subject(qs(node.subject));
        // order counts column by column: row 3 of column 2 is 17. A column takes seven numbers,
        // rows 0 to 5 and its note at 6, so the factor 7 must grow with mapShownPerColumn.
        cards_ << QVariantMap{
            {QStringLiteral("id"), qs(node.id)},
            {QStringLiteral("x"), card.topLeft.x()},
            {QStringLiteral("y"), card.topLeft.y()},
            {QStringLiteral("side"), card.side},
            {QStringLiteral("role"), role},
            {QStringLiteral("title"), title},
            {QStringLiteral("subject"), subject},
            {QStringLiteral("standing"), standingName(standing)},
            {QStringLiteral("hasLesson"), lesson != nullptr},
            {QStringLiteral("centre"), card.side == 0},
            {QStringLiteral("order"), 7 * card.column + card.row},
            {QStringLiteral("label"),
             texts.lessonsMapNodeSemantics(role, title, subject, texts.lessonsStanding(standing))},
            {QStringLiteral("hint"), card.side == 0 ? QString() : texts.lessonsMapRecentreHint()}};
    }
    for (const MapNote& note : layout_.notes)
        notes_ << QVariantMap{{QStringLiteral("x"), note.x},
                              {QStringLiteral("text"), texts.lessonsMore(note.more)},
                              {QStringLiteral("order"), 7 * note.column + 6}};

    // The card exists here: found means the centre was placed in its column, which the trimming
    // never removes.
    const CurriculumNode& node = *layout_.card(centre)->node;
    const LessonItem* lesson = journey.lesson(node);
    const Standing standing = journey.standing(node);
    const bool done = standing == Standing::done;
    QString doFirst;
    if (!done) {
        QStringList titles;
        for (const CurriculumNode* before : journey.unmet(node)) titles << qs(before->title);
        if (!titles.isEmpty()) doFirst = texts.lessonsDoFirst(titles.join(QStringLiteral(", ")));
    }
    // A missing lesson outranks done, so a node without one shows as unwritten whatever its
    // standing.
    const QString button = lesson == nullptr ? QStringLiteral("unwritten")
                           : done            ? QStringLiteral("again")
                                             : QStringLiteral("open");
    detail_ = {{QStringLiteral("title"), lesson != nullptr ? qs(lesson->title) : qs(node.title)},
               {QStringLiteral("standing"), standingName(standing)},
               {QStringLiteral("meta"), subjectAndMeta(texts, lesson, node) + QStringLiteral(" · ") +
                                            texts.lessonsStanding(standing)},
               {QStringLiteral("summary"), lesson != nullptr ? qs(lesson->summary) : QString()},
               {QStringLiteral("doFirst"), doFirst},
               {QStringLiteral("button"), button},
               {QStringLiteral("buttonText"), lesson == nullptr ? texts.lessonsNotWritten()
                                              : done            ? texts.lessonsDoAgain()
                                                                : texts.lessonsOpenLesson()},
               {QStringLiteral("lessonId"), lesson != nullptr ? qs(lesson->id) : QString()}};
    emit changed();
}

// ---- the links' painter ----

FocusMapLinks::FocusMapLinks(QQuickItem* parent) : QQuickPaintedItem(parent) {}

void FocusMapLinks::setModel(FocusMapModel* model) {
    if (model == model_) return;
    disconnect(link_);
    model_ = model;
    if (model != nullptr) link_ = connect(model, &FocusMapModel::changed, this, &FocusMapLinks::follow);
    emit modelChanged();
    // Forgetting the last centre and count makes follow compare afresh. It can still return early,
    // for no model or an empty map, so update is called regardless to wipe the former arrows.
    centre_.clear();
    shown_ = 0;
    follow();
    update();
}

void FocusMapLinks::follow() {
    if (!model_) return;
    const std::size_t shown = model_->layout().cards.size();
    // changed also comes when only standings or texts moved, which the arrows don't draw, so an
    // equal centre and card count spares the repaint.
    if (model_->center() == centre_ && shown == shown_) return;
    centre_ = model_->center();
    shown_ = shown;
    update();
}

void FocusMapLinks::paint(QPainter* painter) {
    if (model_) paintMapLinks(*painter, model_->layout().links);
}

}  // namespace ondrel::app

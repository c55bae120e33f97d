#pragma once
// The map of the curriculum around one node: what it needs first (two links deep), the node
// itself, and what it opens next (two links deep), as up to five columns of cards joined by
// arrows between neighbouring columns, with a panel describing the node in the middle.
// focus_map.qml (FocusMapPage) and focus_map_node.qml (FocusMapNode) draw it; FocusMapLinks
// paints the arrows. Every rule, position and text lives here.
//
// The map rebuilds from the catalogue and the practice history whenever the lessons model or its
// progress notifies. Runs on the UI thread.
#include "app/lessons/catalogue.hpp"
#include "app/lessons/journey.hpp"
#include "app/ui/lessons_page/lessons_view.hpp"

#include <QColor>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <string>
#include <string_view>
#include <vector>

class QPainter;

namespace ondrel::app {

class Lessons;
class S;

// Card and surface geometry, in logical pixels.
inline constexpr double mapCardWidth = 196;
inline constexpr double mapCardHeight = 58;
inline constexpr double mapColumnStep = 252;  // 196 + a gap of 56
inline constexpr double mapRowStep = 70;      // 58 + a gap of 12
inline constexpr double mapMargin = 16;
inline constexpr int mapShownPerColumn = 6;
inline constexpr QRgb mapNeedsColour = 0xFFFFB84A;
inline constexpr QRgb mapOpensColour = 0xFF59C79E;

struct MapCard {
    const CurriculumNode* node = nullptr;
    int column = 0;
    int row = 0;
    int side = 0;  // -1 needs, 0 the centre, +1 opens
    QPointF topLeft;
};

// An arrow from the middle of a prerequisite's right edge to the middle of its follower's left edge.
struct MapLink {
    QPointF from;
    QPointF to;
    bool opens = false;  // green (the follower stands right of the centre column), else amber
};

// "+ n more" under a column holding more than six nodes.
struct MapNote {
    int column = 0;
    int more = 0;
    double x = 0;
};

struct FocusMapLayout {
    bool found = false;  // the centre is a node of the curriculum
    int columns = 0;
    int centreColumn = 0;
    double width = 0;   // 196 C + 56 (C − 1) + 32
    double height = 0;  // 70 N + 40
    std::vector<MapCard> cards;  // column by column, top to bottom
    std::vector<MapLink> links;
    std::vector<MapNote> notes;
    const MapCard* card(std::string_view id) const;
};

// The columns, cards, links and notes around the centre. A centre that is not in the curriculum
// gives an empty layout (found false).
FocusMapLayout focusMapLayout(const Curriculum& curriculum, const Journey& journey, std::string_view centre);

// The offset that brings a target point to the middle of a view's extent, within 0..largest.
double focusMapOffset(double target, double extent, double largest);

// The page's parts: legend, map area and detail panel. Normally one under the other, the panel
// its own height; on a phone held sideways the legend and map on the left and the panel 320 wide
// on the right, as tall as the area.
struct FocusMapArrangement {
    QRectF legend, map, panel;
    bool side = false;  // the panel stands at the right
};
FocusMapArrangement focusMapArranged(QSizeF area, double legendHeight, double panelHeight, bool landscapePhone);

// Paints the links on the map surface: curves 2 wide at 80% opacity and full-colour arrowheads.
void paintMapLinks(QPainter& painter, const std::vector<MapLink>& links);

class FocusMapModel : public LessonsViewBase {
    Q_OBJECT
    QML_ELEMENT
    // The node the page opens on; setting it makes it the centre.
    Q_PROPERTY(QString nodeId READ nodeId WRITE setNodeId NOTIFY changed)
    Q_PROPERTY(QString center READ center NOTIFY changed)
    Q_PROPERTY(bool found READ found NOTIFY changed)
    Q_PROPERTY(qreal surfaceWidth READ surfaceWidth NOTIFY changed)
    Q_PROPERTY(qreal surfaceHeight READ surfaceHeight NOTIFY changed)
    Q_PROPERTY(int columns READ columns NOTIFY changed)
    Q_PROPERTY(QPointF centreTopLeft READ centreTopLeft NOTIFY changed)
    // Cards: id, x, y, side, role, title, subject, standing, hasLesson, centre, order, label, hint.
    Q_PROPERTY(QVariantList cards READ cards NOTIFY changed)
    // Notes: x, text, order.
    Q_PROPERTY(QVariantList notes READ notes NOTIFY changed)
    // The detail panel: title, standing, meta, summary, doFirst, button ("again", "open",
    // "unwritten"), buttonText, lessonId.
    Q_PROPERTY(QVariantMap detail READ detail NOTIFY changed)
  public:
    explicit FocusMapModel(QObject* parent = nullptr);

    const QString& nodeId() const { return nodeId_; }
    void setNodeId(const QString& id);
    const QString& center() const { return center_; }
    bool found() const { return layout_.found; }
    qreal surfaceWidth() const { return layout_.width; }
    qreal surfaceHeight() const { return layout_.height; }
    int columns() const { return layout_.columns; }
    QPointF centreTopLeft() const;
    const QVariantList& cards() const { return cards_; }
    const QVariantList& notes() const { return notes_; }
    const QVariantMap& detail() const { return detail_; }
    const FocusMapLayout& layout() const { return layout_; }

    // Makes another node the centre (the centre itself does nothing).
    Q_INVOKABLE void recentre(const QString& id);
    Q_INVOKABLE static qreal offset(qreal target, qreal extent, qreal largest) {
        return focusMapOffset(target, extent, largest);
    }
    // Whether a screen of that size is a phone held sideways.
    Q_INVOKABLE static bool landscapePhone(qreal width, qreal height);
    // focusMapArranged as legend, map and panel rectangles and side.
    Q_INVOKABLE static QVariantMap arranged(qreal width, qreal height, qreal legendHeight, qreal panelHeight,
                                            bool landscapePhone);

    void rebuild() override;

  private:
    QString nodeId_;
    QString center_;
    FocusMapLayout layout_;
    QVariantList cards_;
    QVariantList notes_;
    QVariantMap detail_;
};

// FocusMapLinks: the arrows of a FocusMapModel's map, painted under its cards. Repaints when the
// centre or the number of shown cards changes.
class FocusMapLinks : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(FocusMapModel* model READ model WRITE setModel NOTIFY modelChanged)
  public:
    explicit FocusMapLinks(QQuickItem* parent = nullptr);
    FocusMapModel* model() const { return model_.data(); }
    void setModel(FocusMapModel* model);
    void paint(QPainter* painter) override;

  signals:
    void modelChanged();

  private:
    void follow();
    QPointer<FocusMapModel> model_;
    QMetaObject::Connection link_;
    QString centre_;
    std::size_t shown_ = 0;
};

}  // namespace ondrel::app

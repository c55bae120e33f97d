#pragma once
// The tablature view: one endless strip under a fixed cursor, optionally with the staff above it,
// the judged bars and a loop band, reporting taps as positions in clicks. It owns no timing: the
// caller gives the cursor, read once per frame of the window, and the item repaints only when
// what it draws changed.
#include "app/lessons/note_heard.hpp"
#include "app/lessons/tab.hpp"
#include "app/ui/tab_view/tab_paint.hpp"

#include <QMetaObject>
#include <QPainter>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

namespace ondrel::app {

class TabView : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    // Draw the staff above the tab when the drawing is taller than 170.
    Q_PROPERTY(bool notation READ notation WRITE setNotation NOTIFY notationChanged)
    // An object whose "cursor" property or method gives the position in clicks (a workout run).
    Q_PROPERTY(QObject* cursorSource READ cursorSource WRITE setCursorSource NOTIFY cursorSourceChanged)
    // Whether taps are reported (through tapped).
    Q_PROPERTY(bool tappable READ tappable WRITE setTappable NOTIFY tappableChanged)
    // The cursor value last read.
    Q_PROPERTY(double cursor READ cursor NOTIFY cursorChanged)

public:
    using Heard = std::map<std::int64_t, BarHeard>;
    using Loop = std::pair<double, double>;

    explicit TabView(QQuickItem* parent = nullptr);

    const Tab* tab() const { return tab_.get(); }
    void setTab(std::shared_ptr<const Tab> tab);
    // The judged bars by bar index within one pass; the view keeps its own copy.
    void setHeard(std::optional<Heard> heard);
    const std::optional<Heard>& heard() const { return heard_; }
    // Whether the judged-bar layer is drawn (a map given and not empty).
    bool hasHeardLayer() const { return heard_ && !heard_->empty(); }
    void setLoop(std::optional<Loop> loop);
    // The cursor read once per frame; without one (and without a source) it stays at 0, and
    // taking it away puts the view back at 0 at once.
    void setCursorFunction(std::function<double()> cursor);
    // Called with the tapped position; without it (and with tappable off) taps are not detected.
    void setOnTap(std::function<void(double)> onTap);

    bool notation() const { return notation_; }
    void setNotation(bool notation);
    QObject* cursorSource() const { return source_.data(); }
    void setCursorSource(QObject* source);
    bool tappable() const { return tappable_; }
    void setTappable(bool tappable);
    double cursor() const { return cursor_; }

    // One frame: reads the cursor and repaints when the value differs from the last one (a value
    // that is not a number always counts as a change). Returns whether it repainted.
    bool frame();
    // The position a tap at x (in the item) reports.
    double positionAt(double x) const;
    // The picture the item paints now.
    tab_paint::TabPicture picture() const;
    // How many times a repaint was asked for.
    int repaints() const { return repaints_; }

    void paint(QPainter* painter) override;

signals:
    void notationChanged();
    void cursorSourceChanged();
    void tappableChanged();
    void cursorChanged();
    void tapped(double position);

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    double readCursor() const;
    void repaint();
    void followWindow(QQuickWindow* window);
    void acceptTaps();

    std::shared_ptr<const Tab> tab_;
    std::optional<Heard> heard_;
    std::optional<Loop> loop_;
    std::function<double()> cursorFunction_;
    std::function<void(double)> onTap_;
    QPointer<QObject> source_;
    bool notation_ = false;
    bool tappable_ = false;
    double cursor_ = 0;
    int repaints_ = 0;
    QMetaObject::Connection frames_;
};

}  // namespace ondrel::app

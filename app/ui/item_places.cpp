/*
 * Walks the window's item tree, gathers the visible rectangles of named items as JSON, and has a
 * timer save that text when it differs from what was last saved. The clip rectangle is carried
 * down the tree, narrowed on the way.
 */
#include "app/ui/item_places.hpp"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <memory>

namespace ondrel::app {

namespace {

void collect(QQuickItem* item, const QRectF& clip, QJsonObject& items) {
    // A hidden or fully transparent item ends the walk here for its whole subtree.
    if (item == nullptr || !item->isVisible() || item->opacity() <= 0) return;
    const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    const QRectF seen = box.intersected(clip);
    if (!item->objectName().isEmpty() && !seen.isEmpty()) {
        QJsonArray places = items.value(item->objectName()).toArray();
        places.append(QJsonArray{qRound(seen.x()), qRound(seen.y()), qRound(seen.width()), qRound(seen.height())});
        items.insert(item->objectName(), places);
    }
    // An item that does not clip hands down the clip it was given, since its children may be drawn
    // outside its own box.
    const QRectF inner = item->clip() ? seen : clip;
    if (inner.isEmpty()) return;
    for (QQuickItem* child : item->childItems()) collect(child, inner, items);
}

}  // namespace

QJsonObject itemPlaces(QQuickWindow& window) {
    QJsonObject items;
    const QRectF all(0, 0, window.width(), window.height());
    collect(window.contentItem(), all, items);
    return QJsonObject{{QStringLiteral("width"), window.width()},
                       {QStringLiteral("height"), window.height()},
                       {QStringLiteral("items"), items}};
}

void keepItemPlaces(QQuickWindow& window, const QString& path) {
    auto* timer = new QTimer(&window);
    auto last = std::make_shared<QByteArray>();
    QObject::connect(timer, &QTimer::timeout, &window, [&window, path, last] {
        const QByteArray text = QJsonDocument(itemPlaces(window)).toJson(QJsonDocument::Compact);
        if (text == *last) return;
        QFile file(path + QStringLiteral(".tmp"));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size()) return;
        file.close();
        // QFile::rename does not replace an existing file, so the old one goes first. The last
        // text is updated after a successful rename alone, which makes a failed try repeat at the
        // next tick.
        QFile::remove(path);
        if (QFile::rename(path + QStringLiteral(".tmp"), path)) *last = text;
    });
    timer->start(200);
}

}  // namespace ondrel::app

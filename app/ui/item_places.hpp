#pragma once
// The places of the window's named items as a user sees them, for the whole-app tests: every
// visible item with an object name, its rectangle in window pixels (cut to the ancestors that clip
// it), kept in a JSON file that is rewritten whenever the places change. Only the test mode asks
// for it; the tests click where the file says a view stands instead of hunting for its pixels.
#include <QJsonObject>
#include <QString>

class QQuickItem;
class QQuickWindow;

namespace ondrel::app {

// {"width", "height", "items": {name: [[x, y, width, height], …]}} of the window's content; an
// item hidden, fully transparent or clipped away is left out.
QJsonObject itemPlaces(QQuickWindow& window);
// Writes itemPlaces to the file (through a ".tmp" file and a rename) whenever they change, checked
// every 200 ms for the window's life.
void keepItemPlaces(QQuickWindow& window, const QString& path);

}  // namespace ondrel::app

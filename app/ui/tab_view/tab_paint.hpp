#pragma once
// The painters of the tablature strip: plain functions onto a QPainter, so that the view item and
// the tests draw the same pictures. Everything scrolls under a fixed cursor at a quarter of the
// drawing width, 72 pixels per click; positions are running positions that repeat the tab without
// end (before 0 come the tab's last bars).
#include "app/lessons/note_heard.hpp"
#include "app/lessons/tab.hpp"

#include <QColor>
#include <QPainter>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <utility>

namespace ondrel::app::tab_paint {

// The sheet's own colours: fixed, whatever the app's palette.
inline constexpr QRgb paper = 0xFFF7F2E8;
inline constexpr QRgb sheetBorder = 0xFFC9C0B1;
inline constexpr QRgb ink = 0xFF1B1D22;         // notes still to come
inline constexpr QRgb playedInk = 0xFF3D454C;   // notes passed, bar lines
inline constexpr QRgb muted = 0xFF857D73;       // ticks, counts, the missed mark
inline constexpr QRgb accent = 0xFFFFB84A;      // cursor, current step, loop band
inline constexpr QRgb accentInk = 0xFF6E4100;   // the current step's numbers, the off-time mark
inline constexpr QRgb signal = 0xFF157050;      // a clean bar, the right-note mark
inline constexpr QRgb danger = 0xFFC9302C;      // a faulty bar, the wrong-note mark
// 40 % of the way from muted to played ink: string and staff lines.
QRgb stringLine();

inline constexpr double pixelsPerClick = 72;
inline constexpr double stripTop = 28;     // the top string
inline constexpr double stripBottom = 12;  // margin under the bottom string
inline constexpr double staffBand = 110;   // the staff's height above the strip
inline constexpr double staffMinimum = 170;  // the staff shows only on taller drawings
inline constexpr double sheetMargin = 8;   // around the sheet
inline constexpr double sheetInset = 12;   // inside the sheet, around the drawing

// The cursor as the painters use it: a value that is not finite is 0, and a finite one is held
// within ±2^52 clicks so that every bar and click number derived from it fits an integer.
double safeCursor(double c);

// x of position p with the cursor at c on a drawing w wide.
inline double xOf(double p, double c, double w) { return (p - c) * pixelsPerClick + w / 4; }
// The position under x: not snapped, not wrapped into one pass.
inline double positionAt(double x, double c, double w) { return c + (x - w / 4) / pixelsPerClick; }
// The string spacing of a strip h high holding strings strings, clamped to 14 … 30.
double stringSpacing(double h, int strings);
// y of string k (1 = the highest, at the top) on a strip of that spacing.
inline double stringY(int k, double spacing) { return stripTop + (k - 1) * spacing; }

// The whole clicks visited around the view: one click beyond each edge.
std::pair<std::int64_t, std::int64_t> visibleClicks(double c, double w);
// The offset of whole click p in its bar, to the nearest whole number.
std::int64_t inBar(const Tab& tab, std::int64_t p);

// A note as the strip writes it: "<12>" for a harmonic, "(3)" for a tie, the fret otherwise,
// then the technique letters without n, r and t, a bend of 1, 3 or 4 semitones shown after the b.
QString shown(const TabNote& note);

enum class StepState { toCome, current, played };
StepState stateOf(double c, double start, double length);

// The tab strip on a drawing of that size: strings, click grid and counts, notes with their let
// rings, the cursor line.
void paintTab(QPainter& painter, QSizeF size, const Tab& tab, double c);

// The judged bars, over a drawing of that size whose strip starts top pixels down.
void paintHeard(QPainter& painter, QSizeF size, const Tab& tab, double c,
                const std::map<std::int64_t, BarHeard>& heard, double top);

// The loop band between two positions of one pass, on every pass in view.
void paintLoop(QPainter& painter, QSizeF size, const Tab& tab, double c, double from, double to);

// What one picture of the view is drawn from.
struct TabPicture {
    const Tab* tab = nullptr;
    double cursor = 0;
    bool notation = false;
    const std::map<std::int64_t, BarHeard>* heard = nullptr;  // none or empty: no layer
    std::optional<std::pair<double, double>> loop;
};

// Whether a drawing of that size shows the staff.
inline bool showsStaff(bool notation, QSizeF drawing) { return notation && drawing.height() > staffMinimum; }
// The drawing area of a view of that size: 20 in from every side.
QRectF drawingArea(QSizeF view);
// The whole view: the paper sheet and, inside it, the loop band, the judged bars, the staff and
// the tab strip.
void paintView(QPainter& painter, QSizeF view, const TabPicture& picture);

}  // namespace ondrel::app::tab_paint

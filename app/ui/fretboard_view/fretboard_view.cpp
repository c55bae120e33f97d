/*
 * Draws a stretch of a fretted neck with coloured note marks and lets the user scroll it sideways.
 * Neck turns fret and string numbers into logical pixels; FretboardView renews it in layout() when
 * the frets or the width change, and keeps scroll_ within its width. Painting shifts the painter
 * by scroll_ and calls fretboard::paint, which lays down a kept picture of wood, wires and strings
 * and draws labels, marks and fret numbers over it. Changing notes, strings or scroll leaves the
 * neck's geometry alone and needs only a repaint.
 */
#include "app/ui/fretboard_view/fretboard_view.hpp"

#include "app/l10n/strings.hpp"
#include "app/ui/theme.hpp"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QLineF>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPaintDevice>
#include <QPainterPath>
#include <QWheelEvent>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <random>
#include <utility>
#include <vector>

namespace ondrel::app {

namespace fretboard {

// Distance from the nut to wire n. Each fret shortens the sounding string by the same ratio, so
// wire 12 lies at half of scaleLength and wire 24 at three quarters; wire 0 is the nut itself, at
// 0.
double wireDistance(double n) { return scaleLength * (1 - std::pow(2.0, -n / 12)); }

Neck::Neck(int firstFret, int frets, double availableWidth) : firstFret_(firstFret), frets_(frets) {
    const double span = wireDistance(last()) - from();
    // A narrow or still unsized view gives a small or negative fit, raised to 2.6, and the neck
    // may then be wider than the view and scroll; a wide view stops at 3.4. std::clamp would let
    // NaN through, which 0 / 0 yields, so that is caught first.
    const double fitted = (availableWidth - labelMargin - rightRoom) / span;
    scale_ = std::isnan(fitted) ? 2.6 : std::clamp(fitted, 2.6, 3.4);
}

// A neck beginning at fret 5 starts at wire 4, so the space in which fret 5 is played shows whole
// and wire 4 lies at labelMargin.
double Neck::from() const { return firstFret_ == 0 ? 0 : wireDistance(firstFret_ - 1); }

double Neck::x(int wire) const { return (wireDistance(wire) - from()) * scale_ + labelMargin; }

double Neck::widthAt(double x) const {
    // Undoes x() to get the distance from the nut, held at 0 to the left of it. The board widens
    // evenly from 42 at the nut to 46 at wire 12, before scaling: 126 and 138 pixels at scale 3.
    const double m = std::max((x - labelMargin) / scale_ + from(), 0.0);
    return (42 + m * 8 / scaleLength) * scale_;
}

double Neck::middleY() const { return widthAt(x(last())) / 2 + 12; }

// String 0 lies lowest on the screen and the last one highest, with 9% of the width free at either
// edge. Six strings at a width of 126 put string 0 at 51.66 below the middle and string 5 as far
// above. A single string takes the middle, since count - 1 would divide by 0.
double Neck::stringY(int i, int count, double x) const {
    const double v = widthAt(x);
    if (count < 2) return middleY();
    return middleY() - v / 2 + 0.09 * v + 0.82 * v * (count - 1 - i) / (count - 1);
}

double Neck::width() const { return x(last()) + 20; }

// The board at its widest has 12 above it and 38 below, where paint centres the fret numbers 12
// under the edge.
double Neck::height() const { return widthAt(x(last())) + 24 + 26; }

// Start offset that shows the focused frets. wanted brings the wire of the highest fret to 24
// before the right edge, left keeps the wire below the lowest fret 24 in from the left edge; the
// smaller wins, so a focus too wide for the view is cut at its high end. Wires at 300 and 600 in a
// view of 400 give left 276 and wanted 224, hence 224.
double lead(const Neck& neck, std::optional<std::pair<int, int>> focus, double viewport) {
    if (!focus) return 0;
    const auto [lo, hi] = *focus;
    const int last = neck.last();
    const double left = neck.firstFret() < lo ? neck.x(std::min(lo - 1, last)) - 24 : 0;
    const double wanted = std::max(neck.x(std::min(std::max(neck.firstFret(), hi), last)) + 24 - viewport, 0.0);
    return std::clamp(std::min(wanted, left), 0.0, std::max(neck.width() - viewport, 0.0));
}

double gauge(int k, int count) {
    static constexpr std::array<double, 6> gauges{1.17, 0.91, 0.66, 0.43, 0.33, 0.254};
    // Spreads other string counts over the six gauges by relative place: four strings take indices
    // 0, 2, 3 and 5. The max keeps a single string from dividing by 0.
    const long index = std::lround(5.0 * k / std::max(count - 1, 1));
    return gauges[static_cast<std::size_t>(std::clamp(index, 0L, 5L))];
}

QRgb intervalColour(int interval) {
    static constexpr std::array<QRgb, 12> colours{0xFFFF6B6B, 0xFFB39DDB, 0xFFFFD54F, 0xFF7DA7FF, 0xFF4DD0E1, 0xFF81C784,
                                                  0xFFF48FB1, 0xFFFFA94D, 0xFFCE93D8, 0xFFAED581, 0xFFBCAAA4, 0xFFE6EE9C};
    // The first % keeps the sign of a negative interval, so 12 is added before the second: -1
    // gives 11, and 14 gives 2.
    return colours[static_cast<std::size_t>(((interval % 12) + 12) % 12)];
}

bool inlayFret(int fret) {
    switch (fret) {
    case 3: case 5: case 7: case 9: case 12: case 15: case 17: case 19: case 21: case 24: return true;
    default: return false;
    }
}

namespace {

QColor black(double opacity) { return QColor(0, 0, 0, static_cast<int>(std::lround(255 * opacity))); }
QColor white(double opacity) { return QColor(255, 255, 255, static_cast<int>(std::lround(255 * opacity))); }

void line(QPainter& p, QPointF a, QPointF b, QColor colour, double width) {
    p.setPen(QPen(colour, width, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(a, b);
}

void disc(QPainter& p, QPointF centre, double r, QColor colour) {
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(centre, r, r);
}

// Bold Roboto at a size in logical pixels, left to right; with center the text's middle lands on
// the point, else its top-left corner.
void text(QPainter& p, const QString& value, QPointF at, QColor colour, double size, bool center) {
    // The face of the last size asked, kept: a paint asks for three sizes many times over.
    thread_local double lastSize = 0;
    thread_local int lastDpi = 0;
    thread_local std::optional<std::pair<QFont, QFontMetricsF>> face;
    const int dpi = p.device() != nullptr && p.device()->logicalDpiY() > 0 ? p.device()->logicalDpiY() : 96;
    if (!face || size != lastSize || dpi != lastDpi) {
        QFont font(QStringLiteral("Roboto"));
        // QFont takes points, so logical pixels are converted: 11 at 96 dpi becomes 8.25. That is
        // why a kept face is reused only for the same dpi as well as the same size.
        font.setPointSizeF(size * 72.0 / dpi);
        font.setWeight(QFont::Bold);
        face.emplace(font, QFontMetricsF(font, p.device()));
        lastSize = size;
        lastDpi = dpi;
    }
    const QFont& font = face->first;
    const QFontMetricsF& metrics = face->second;
    const double w = metrics.horizontalAdvance(value);
    const double left = center ? at.x() - w / 2 : at.x();
    const double top = center ? at.y() - metrics.height() / 2 : at.y();
    p.setFont(font);
    p.setPen(colour);
    p.drawText(QPointF(left, top + metrics.ascent()), value);
}

QPainterPath board(const Neck& neck, double left, double right) {
    const double ym = neck.middleY();
    QPainterPath path;
    for (int i = 0; i <= 24; ++i) {
        const double x = left + i * (right - left) / 24;
        const QPointF point(x, ym - neck.widthAt(x) / 2);
        if (i == 0)
            path.moveTo(point);
        else
            path.lineTo(point);
    }
    for (int i = 24; i >= 0; --i) {
        const double x = left + i * (right - left) / 24;
        path.lineTo(x, ym + neck.widthAt(x) / 2);
    }
    path.closeSubpath();
    return path;
}

void inlay(QPainter& p, QPointF at, double r) {
    disc(p, at + QPointF(0, 0.8), r, QColor::fromRgba(0xFFB9AE96));
    disc(p, at, r, QColor::fromRgba(0xFFEDE6D6));
    disc(p, at + QPointF(-0.3 * r, -0.3 * r), 0.35 * r, white(0.55));
}

// The wood, its grain, inlays, wires, nut and strings: everything the notes and texts lie on, which
// depends only on the neck and the number of strings.
void drawBoard(QPainter& p, const Neck& neck, int count) {
    p.setRenderHint(QPainter::Antialiasing);
    const int first = neck.firstFret();
    const int last = neck.last();
    const double scale = neck.scale();
    const double ym = neck.middleY();
    const double left = first > 0 ? neck.x(first - 1) : neck.x(0);
    const double right = neck.x(last);
    const double height = neck.height();

    const QPainterPath outline = board(neck, left, right);
    QLinearGradient wood(QPointF(left, 0), QPointF(left, height));
    wood.setColorAt(0, QColor::fromRgba(0xFF241B16));
    wood.setColorAt(0.5, QColor::fromRgba(0xFF15100D));
    wood.setColorAt(1, QColor::fromRgba(0xFF1F1713));
    p.fillPath(outline, wood);

    // Grain from a fixed seed, so every paint draws the same lines.
    p.save();
    // Grain lines start anywhere down to the full height, number row included; the clip cuts them
    // to the board.
    p.setClipPath(outline);
    std::mt19937 random(7);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int i = 0; i < 38; ++i) {
        // Each line takes its five random values in this order; one draw more or less would change
        // the lines after it.
        const double y0 = 12 + unit(random) * (height - 12);
        const double bend = 5 * (unit(random) - 0.5);
        const double width = 0.6 + unit(random) * 0.8;
        const bool light = unit(random) < 0.5;
        const double opacity = 0.035 + unit(random) * 0.04;
        QPainterPath grain(QPointF(left, y0));
        grain.quadTo(QPointF((left + right) / 2, y0 + bend), QPointF(right, y0));
        p.setPen(QPen(light ? white(opacity) : black(opacity), width));
        p.setBrush(Qt::NoBrush);
        p.drawPath(grain);
    }
    p.restore();

    const double r = 3.1 * scale;
    for (int k = std::max(first, 1); k <= last; ++k) {
        const double cx = (neck.x(k - 1) + neck.x(k)) / 2;
        if (k == 12 || k == 24) {
            const double apart = 0.22 * neck.widthAt(cx);
            inlay(p, {cx, ym - apart}, r);
            inlay(p, {cx, ym + apart}, r);
        } else if (inlayFret(k)) {
            inlay(p, {cx, ym}, r);
        }
    }

    for (int j = std::max(first, 1); j <= last; ++j) {
        const double x = neck.x(j);
        const double half = neck.widthAt(x) / 2;
        line(p, {x, ym - half}, {x, ym + half}, QColor::fromRgba(0xFF8A8D91), 3.6);
        line(p, {x - 0.4, ym - half}, {x - 0.4, ym + half}, QColor::fromRgba(0xFFD9DCDF), 1.6);
    }

    // The wire loop begins at first, so the wire at the cut left end is drawn here. A neck from
    // fret 0 has a nut 7 wide there instead, its right edge on x(0).
    if (first > 0) {
        const double half = neck.widthAt(left) / 2;
        line(p, {left, ym - half}, {left, ym + half}, QColor::fromRgba(0xFF8A8D91), 3.6);
    } else {
        const double x0 = neck.x(0);
        const double half = neck.widthAt(x0) / 2;
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(0xFFEFE8D4));
        p.drawRoundedRect(QRectF(x0 - 7, ym - half, 7, 2 * half), 2, 2);
        line(p, {x0 - 7, ym - half}, {x0 - 7, ym + half}, QColor::fromRgba(0xFFB8AE92), 1);
    }

    const double s0 = first > 0 ? left : neck.x(0) - 7;
    for (int k = 0; k < count; ++k) {
        const double g = gauge(k, count);
        // Shadow, string and highlight follow in that order, each drawn over the last. At scale 3
        // string 0 is 1.17 × 3 × 1.15 ≈ 4 thick and its highlight about 1.2.
        const double t = g * scale * 1.15;
        const QPointF a(s0, neck.stringY(k, count, s0));
        const QPointF b(right, neck.stringY(k, count, right));
        line(p, a + QPointF(0, 1.2), b + QPointF(0, 1.2), black(0.45), t);
        line(p, a, b, QColor::fromRgba(wound(g) ? 0xFFB59B73 : 0xFFC8CCD0), t);
        line(p, a - QPointF(0, 0.22 * t), b - QPointF(0, 0.22 * t), white(0.5), 0.3 * t);
        if (wound(g)) {
            std::vector<QLineF> windings;
            for (double x = s0; x < right; x += 3) {
                const double y = neck.stringY(k, count, x);
                windings.emplace_back(QPointF(x, y - t / 2), QPointF(x, y + t / 2));
            }
            p.setPen(QPen(black(0.28), 0.8, Qt::SolidLine, Qt::FlatCap));
            p.drawLines(windings.data(), static_cast<int>(windings.size()));
        }
    }

}

// The board of the last neck drawn, kept: its grain alone costs more than everything else in a
// paint, and only the notes and texts change from one paint to the next.
const QImage& boardImage(const Neck& neck, int count, qreal ratio) {
    struct Kept {
        int first = -1;
        int last = -1;
        double scale = 0;
        int count = -1;
        qreal ratio = 0;
        QImage image;
    };
    thread_local Kept kept;
    // One picture is kept per thread, so a call for another neck, string count or pixel ratio
    // replaces it, also behind a reference returned earlier. Anything new that drawBoard depends
    // on has to join this comparison, or an outdated picture would stay.
    if (kept.first != neck.firstFret() || kept.last != neck.last() || kept.scale != neck.scale() ||
        kept.count != count || kept.ratio != ratio) {
        const QSize size(static_cast<int>(std::ceil(neck.width() * ratio)), static_cast<int>(std::ceil(neck.height() * ratio)));
        kept = {neck.firstFret(), neck.last(), neck.scale(), count, ratio, QImage(size, QImage::Format_ARGB32_Premultiplied)};
        // Set before the painter opens, so that drawBoard works in logical pixels on the larger
        // image. The fill is needed because a new QImage starts with uninitialised pixels.
        kept.image.setDevicePixelRatio(ratio);
        kept.image.fill(Qt::transparent);
        QPainter board(&kept.image);
        drawBoard(board, neck, count);
    }
    return kept.image;
}

}  // namespace

void paint(QPainter& p, const Neck& neck, const QStringList& strings, const std::vector<FretNote>& notes,
           Colours colours) {
    p.setRenderHint(QPainter::Antialiasing);
    const int count = static_cast<int>(strings.size());
    const int first = neck.firstFret();
    const int last = neck.last();
    const double scale = neck.scale();
    const double ym = neck.middleY();
    const double right = neck.x(last);
    const qreal ratio = p.device() != nullptr ? p.device()->devicePixelRatioF() : 1.0;
    p.drawImage(QPointF(0, 0), boardImage(neck, count, ratio));

    for (int k = 0; k < count; ++k) {
        // The label stands by the string as it would lie on a neck of the nut's width.
        const double v = 42 * scale;
        const double atNut = count < 2 ? ym : ym - v / 2 + 0.09 * v + 0.82 * v * (count - 1 - k) / (count - 1);
        text(p, strings[k], {8, atNut - 7}, QColor::fromRgba(colours.faint), 11, false);
    }

    for (const FretNote& note : notes) {
        if (note.fret < first || note.fret > last || note.string < 0 || note.string >= count) continue;
        // An open string's mark stands left of the nut: its centre is 24 before x(0) and half its
        // width is 17, so its right edge meets the nut's far edge at x(0) - 7. Other marks sit
        // midway between their two wires.
        const double cx = note.fret == 0 ? neck.x(0) - 24 : (neck.x(note.fret - 1) + neck.x(note.fret)) / 2;
        const double cy = neck.stringY(note.string, count, cx);
        const QRectF pill(cx - 17, cy - 8, 34, 16);
        const QColor colour = QColor::fromRgba(intervalColour(note.interval));
        p.setPen(Qt::NoPen);
        p.setBrush(black(0.5));
        p.drawRoundedRect(pill.translated(0, 1.5), 8, 8);
        p.setBrush(colour);
        p.drawRoundedRect(pill, 8, 8);
        const QColor darker(static_cast<int>(std::lround(colour.red() * 0.78)),
                            static_cast<int>(std::lround(colour.green() * 0.78)),
                            static_cast<int>(std::lround(colour.blue() * 0.78)));
        p.save();
        // The right half is the whole pill drawn again in a darker shade, clipped from the middle
        // on, which keeps its round end. IntersectClip respects a clip the caller has already set.
        p.setClipRect(QRectF(cx, pill.top() - 1, 18, 18), Qt::IntersectClip);
        p.setBrush(darker);
        p.drawRoundedRect(pill, 8, 8);
        p.restore();
        line(p, {cx, pill.top()}, {cx, pill.bottom()}, black(0.35), 1);
        p.setPen(QPen(black(0.4), 1));
        // restore brought back the light brush; left in place, it would fill the outline and cover
        // the darker half.
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(pill, 8, 8);
        text(p, note.name, {cx - 8.5, cy}, QColor::fromRgba(0xFF1A1613), 9.5, true);
        text(p, note.degree, {cx + 8.5, cy}, QColor::fromRgba(0xFF1A1613), 9.5, true);
    }

    const double numbers = ym + neck.widthAt(right) / 2 + 12;
    for (int n = first; n <= last; ++n)
        text(p, QString::number(n), {neck.x(n), numbers},
             QColor::fromRgba(inlayFret(n) ? colours.ink : colours.faint), 11, true);
}

QString description(const S& texts, int firstFret, int last, const std::vector<FretNote>& notes) {
    QStringList marks;
    for (const FretNote& note : notes)
        marks << texts.audioFretNoteSemantics(note.string + 1, note.fret, note.name, note.degree);
    return texts.audioFretboardSemantics(firstFret, last, marks.join(QStringLiteral(", ")));
}

}  // namespace fretboard

FretboardView::FretboardView(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    setAcceptedMouseButtons(Qt::LeftButton);
    setFlag(ItemClipsChildrenToShape, true);
    setClip(true);
    layout();
}

void FretboardView::setStrings(const QStringList& strings) {
    strings_ = strings;
    emit stringsChanged();
    update();
}

void FretboardView::setNotes(std::vector<FretNote> notes) {
    // A new list repaints even when it holds the same marks.
    notes_ = std::move(notes);
    emit notesChanged();
    emit descriptionChanged();
    update();
}

QVariantList FretboardView::noteList() const {
    QVariantList out;
    for (const FretNote& note : notes_)
        out.push_back(QVariantMap{{QStringLiteral("string"), note.string}, {QStringLiteral("fret"), note.fret},
                                  {QStringLiteral("name"), note.name}, {QStringLiteral("interval"), note.interval},
                                  {QStringLiteral("degree"), note.degree}});
    return out;
}

void FretboardView::setNoteList(const QVariantList& notes) {
    std::vector<FretNote> out;
    for (const QVariant& value : notes) {
        const QVariantMap map = value.toMap();
        // Missing or unconvertible entries become 0 or an empty text, so an empty map reads as
        // string 0, fret 0.
        out.push_back({map.value(QStringLiteral("string")).toInt(), map.value(QStringLiteral("fret")).toInt(),
                       map.value(QStringLiteral("name")).toString(), map.value(QStringLiteral("interval")).toInt(),
                       map.value(QStringLiteral("degree")).toString()});
    }
    setNotes(std::move(out));
}

void FretboardView::setFirstFret(int fret) {
    if (fret == firstFret_) return;
    firstFret_ = fret;
    // Both signals go out before layout(), so their slots still meet the old neck_; the new
    // geometry is announced by layoutChanged. setFrets keeps the same order.
    emit windowChanged();
    emit descriptionChanged();
    layout();
}

void FretboardView::setFrets(int frets) {
    if (frets == frets_) return;
    frets_ = frets;
    emit windowChanged();
    emit descriptionChanged();
    layout();
}

void FretboardView::setFretFocus(std::optional<std::pair<int, int>> focus) {
    if (focus == focus_) return;
    // Stored without scrolling: layout() uses the focus once, when the view first has a width, so
    // a later change leaves the scroll position alone.
    focus_ = focus;
    emit fretFocusChanged();
}

QVariantList FretboardView::focusList() const {
    if (!focus_) return {};
    return {focus_->first, focus_->second};
}

void FretboardView::setFocusList(const QVariantList& focus) {
    if (focus.size() == 2)
        setFretFocus(std::pair{focus[0].toInt(), focus[1].toInt()});
    else
        setFretFocus(std::nullopt);
}

double FretboardView::maxScroll() const { return std::max(neck_.width() - width(), 0.0); }

void FretboardView::setScrollX(double x) {
    // NaN would pass through std::clamp unchanged and then never equal scroll_, so any value that
    // is not finite becomes 0.
    const double clamped = std::clamp(std::isfinite(x) ? x : 0.0, 0.0, maxScroll());
    if (clamped == scroll_) return;
    scroll_ = clamped;
    emit scrollChanged();
    update();
}

QString FretboardView::description() const {
    return fretboard::description(S::of(this), firstFret_, firstFret_ + frets_, notes_);
}

void FretboardView::layout() {
    // The neck is renewed first because maxScroll() reads it when scroll_ is clamped below. Once a
    // width is there, lead picks the starting offset a single time; later layouts keep the user's
    // scroll and only pull it back when the neck got shorter or the view wider.
    neck_ = fretboard::Neck(firstFret_, frets_, width());
    setImplicitHeight(neck_.height());
    if (!placed_ && width() > 0) {
        placed_ = true;
        scroll_ = fretboard::lead(neck_, focus_, width());
        emit scrollChanged();
    }
    setScrollX(scroll_);
    emit layoutChanged();
    update();
}

void FretboardView::geometryChange(const QRectF& now, const QRectF& before) {
    QQuickPaintedItem::geometryChange(now, before);
    // Only the width enters the neck. Reacting to the height too would run layout() again for a
    // height change that its own setImplicitHeight brings about.
    if (now.width() != before.width()) layout();
}

void FretboardView::paint(QPainter* painter) {
    const Palette& look = paletteOf(this);
    painter->translate(-scroll_, 0);
    fretboard::paint(*painter, neck_, strings_, notes_, {look.ink, look.faint});
}

void FretboardView::wheelEvent(QWheelEvent* event) {
    const QPoint delta = event->angleDelta();
    const int step = delta.x() != 0 ? delta.x() : delta.y();
    // With nothing to scroll the event is passed on, so an item around the view can use it.
    // Otherwise a usual wheel notch of 120 moves the neck by 60 pixels.
    if (maxScroll() <= 0 || step == 0) {
        event->ignore();
        return;
    }
    setScrollX(scroll_ - step / 2.0);
    event->accept();
}

void FretboardView::mousePressEvent(QMouseEvent* event) {
    pressX_ = event->position().x();
    pressScroll_ = scroll_;
    event->accept();
}

void FretboardView::mouseMoveEvent(QMouseEvent* event) {
    // The drag is measured from the press, not from the last move, so pulling past an end and back
    // returns to the same place. Pressed at 200 with scroll 50, a move to 170 gives 80.
    setScrollX(pressScroll_ - (event->position().x() - pressX_));
    event->accept();
}

}  // namespace ondrel::app

/*
 * Draws a take in two forms, the detailed canvas with waveform, pitch lane and ruler, and the
 * overview strip of the whole take, and puts both on screen as Qt Quick items. TakePainter works
 * from a picture, mapping time to x through the picture's view and pitch to y through pitchRange
 * and yOf, which the editor's tap test shares. OverviewPainter maps time over the full length
 * instead, so its marks do not move when the canvas zooms. The items hold the colours and the
 * tool, ask it for a new picture or overview at each paint, and repaint when the tool or a colour
 * changes.
 */
#include "app/ui/voice/voice_take_painter.hpp"

#include "app/ui/voice/voice_take.hpp"

#include <QFont>
#include <QFontMetricsF>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace ondrel::app {

namespace {

QColor alpha(QColor colour, double opacity) {
    // Scales the opacity the colour already has, so a half transparent theme colour at 0.5 ends at
    // a quarter.
    colour.setAlphaF(static_cast<float>(colour.alphaF() * opacity));
    return colour;
}

QFont smallFont(int pixels, int weight = QFont::Normal) {
    QFont font(QStringLiteral("Roboto"));
    font.setPixelSize(pixels);
    font.setWeight(static_cast<QFont::Weight>(weight));
    return font;
}

// Text whose top stands at the point, one line.
void textAt(QPainter& painter, QPointF topLeft, const QString& text) {
    const QFontMetricsF metrics(painter.font());
    // drawText places the baseline at the given point, so the ascent is added to bring the top of
    // the text to it.
    painter.drawText(QPointF(topLeft.x(), topLeft.y() + metrics.ascent()), text);
}

bool sameNote(const TakeNote& a, const TakeNote& b) {
    // Exact comparison is enough because tapAt hands on an unmodified copy of the report's note.
    return a.start == b.start && a.end == b.end && a.pitch == b.pitch && a.name == b.name;
}

}  // namespace

// Splits the height above the ruler 60 to 40. With 200 px above the ruler, the waveform takes 0 to
// 120 and the pitch lane 120 to 200. tapAt calls this too, so a change here moves the drawing and
// the hit areas together.
TakeLanes TakePainter::lanes(QSizeF size) {
    const double w = size.width();
    const double h = size.height() - rulerHeight;
    return {QRectF(QPointF(0, 0), QPointF(w, 0.6 * h)), QRectF(QPointF(0, 0.6 * h), QPointF(w, h)),
            QRectF(QPointF(0, h), QPointF(w, h + rulerHeight))};
}

// Spans the notes, the pitch track and the targets, so that whatever the lane draws from them fits
// the scale. The tap test must get its range from here as well, or notes would be hit away from
// where they are drawn.
std::pair<double, double> TakePainter::pitchRange(const TakeReport* report) {
    double lowest = std::numeric_limits<double>::infinity();
    double highest = -std::numeric_limits<double>::infinity();
    const auto gather = [&](double m) {
        lowest = std::min(lowest, m);
        highest = std::max(highest, m);
    };
    if (report != nullptr) {
        for (const TakeNote& note : report->notes()) gather(note.pitch);
        for (const std::optional<double>& frame : report->track())
            if (frame) gather(*frame);
        for (const SungTarget& target : report->targetNotes()) gather(target.midi);
    }
    // The limits start crossed over and stay so when nothing was gathered, as with no report or an
    // empty one; a fixed range then stands in.
    if (lowest > highest) return {48, 72};
    double lo = lowest - 1.5;
    double hi = highest + 1.5;
    // Widens a narrow range about its middle so small wavers do not fill the lane: a single pitch
    // of 60 gives 58.5 to 61.5 after padding, then 54 to 66.
    if (hi - lo < 12) {
        const double middle = (lo + hi) / 2;
        lo = middle - 6;
        hi = middle + 6;
    }
    return {lo, hi};
}

double TakePainter::yOf(double midi, double top, double bottom, std::pair<double, double> range) {
    const auto [lo, hi] = range;
    // Leaves 8 px free at the top and bottom, and higher pitches get smaller y. In a lane from 120
    // to 200 with range 54 to 66, pitch 60 lands at 8 + 120 + 64 * 0.5 = 160.
    return 8 + top + (bottom - top - 16) * (1 - (midi - lo) / (hi - lo));
}

// Picks the smallest step that keeps ticks at least 70 px apart, so labels have room. At 800 px
// for 10 s, a step of 0.5 gives 40 px and is refused, while 1 gives 80 px and is taken.
double TakePainter::rulerStep(double width, double viewLength) {
    static constexpr std::array<double, 10> steps{0.1, 0.25, 0.5, 1, 2, 5, 10, 15, 30, 60};
    for (double step : steps)
        if (width * step / viewLength >= 70) return step;
    return 120;
}

QString TakePainter::rulerLabel(double time, double step) {
    // Fine steps are tested before the minute form, so at step 0.5 a time of 75.5 keeps its
    // decimal. Two decimals are needed for 0.25.
    if (step < 1) return QString::number(time, 'f', step == 0.5 ? 1 : 2);
    if (time >= 60) return QString::fromStdString(takeTime(time));
    return QString::number(std::llround(time)) + QStringLiteral(" s");
}

// Times outside the view give results below 0 or beyond the width, which callers use to skip
// hidden items. The view must have a length above zero.
double TakePainter::x(double time, double width) const {
    const auto [start, end] = picture_.view;
    return width * (time - start) / (end - start);
}

// Draws back to front: phrase and selection tints, waveform, pitch lane, remarks, annotations and
// ruler, then the position and play head, which stay on top. Without a report the phrases and the
// pitch lane are left out and the rest still appears.
void TakePainter::paint(QPainter& painter, QSizeF size) const {
    if (!picture_.take) return;
    const double w = size.width();
    const TakeLanes lane = lanes(size);
    const double rulerTop = lane.ruler.top();
    const QColor amber = QColor::fromRgba(takeAmber);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);

    // Phrases and the selection, from the top to the ruler.
    if (picture_.report) {
        for (const auto& [start, end] : picture_.report->phraseSpans()) {
            const double x0 = x(start, w), x1 = x(end, w);
            if (x1 < 0 || x0 > w) continue;
            painter.fillRect(QRectF(QPointF(x0, 0), QPointF(x1, rulerTop)), alpha(inks_.outline, 0.18));
        }
    }
    if (picture_.selection) {
        const double x0 = x(picture_.selection->first, w), x1 = x(picture_.selection->second, w);
        painter.fillRect(QRectF(QPointF(x0, 0), QPointF(x1, rulerTop)), alpha(amber, 0.16));
        painter.setPen(QPen(amber, 1.5));
        painter.drawLine(QPointF(x0, 0), QPointF(x0, rulerTop));
        painter.drawLine(QPointF(x1, 0), QPointF(x1, rulerTop));
    }

    _waveform(painter, lane.wave, w);
    if (picture_.report) _pitchLane(painter, lane.pitch, w);
    _remarks(painter, lane.pitch, w);
    _annotations(painter, lane.wave, w);
    _ruler(painter, lane.ruler, w);

    painter.setPen(QPen(inks_.outline, 1));
    painter.drawLine(QPointF(0, lane.wave.top()), QPointF(w, lane.wave.top()));
    const double at = x(picture_.position, w);
    painter.setPen(QPen(alpha(inks_.ink, 0.6), 1));
    painter.drawLine(QPointF(at, 0), QPointF(at, rulerTop));
    if (picture_.playhead) {
        const double head = x(*picture_.playhead, w);
        painter.setPen(QPen(inks_.signalInk, 2));
        painter.drawLine(QPointF(head, 0), QPointF(head, rulerTop));
    }
    painter.restore();
}

// Draws one vertical line per pixel column, as high as the loudest peak in that column's stretch
// of time, so a short burst stays visible at any zoom.
void TakePainter::_waveform(QPainter& painter, const QRectF& lane, double width) const {
    const std::vector<double>& peaks = picture_.take->peaks;
    if (peaks.empty()) return;
    const auto n = static_cast<long long>(peaks.size());
    const auto [start, end] = picture_.view;
    const double length = end - start;
    const double middle = lane.center().y();
    const double reach = lane.height() / 2 - 4;
    std::vector<QLineF> plain, selected;
    for (int c = 0; c < width; ++c) {
        const double t0 = start + c / width * length;
        const double t1 = start + (c + 1) / width * length;
        const long long i0 = std::clamp(static_cast<long long>(std::floor(t0 * 100)), 0LL, n - 1);
        // The peaks are indexed at 100 per second. At 800 px for 10 s, column 0 covers 0 to 0.0125
        // s and reads peaks 0 and 1. Asking for at least i0 + 1 gives each column one peak when
        // zoomed in so far that several columns share it.
        const long long i1 = std::clamp(static_cast<long long>(std::ceil(t1 * 100)), i0 + 1, n);
        double peak = 0;
        for (long long i = i0; i < i1; ++i) peak = std::max(peak, peaks[static_cast<std::size_t>(i)]);
        peak = std::clamp(peak, 0.0, 1.0);
        // The square root lifts quiet passages: a peak of 0.25 reaches half the height. The 0.5
        // minimum leaves a thin line through silence.
        const double half = std::max(std::sqrt(peak) * reach, 0.5);
        const QLineF line(c + 0.5, middle - half, c + 0.5, middle + half);
        // The column's left edge decides whether it counts as selected.
        const bool inside = picture_.selection && t0 >= picture_.selection->first && t0 <= picture_.selection->second;
        (inside ? selected : plain).push_back(line);
    }
    // Smoothing is off so that the one pixel columns stay crisp, and goes back on below because
    // the later layers rely on the setting made in paint.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(alpha(inks_.faint, 0.8), 1));
    painter.drawLines(plain.data(), static_cast<int>(plain.size()));
    painter.setPen(QPen(inks_.accentInk, 1));
    painter.drawLines(selected.data(), static_cast<int>(selected.size()));
    painter.setRenderHint(QPainter::Antialiasing, true);
}

void TakePainter::_pitchLane(QPainter& painter, const QRectF& lane, double width) const {
    const TakeReport& report = *picture_.report;
    const std::pair<double, double> range = pitchRange(&report);
    const auto y = [&](double m) { return yOf(m, lane.top(), lane.bottom(), range); };

    // The grid, with the names of every C, E and G.
    painter.setFont(smallFont(10));
    for (auto i = static_cast<long long>(std::ceil(range.first)); i <= static_cast<long long>(std::floor(range.second)); ++i) {
        // The remainder of a negative number is negative in C++, so 12 is added and the remainder
        // taken again: -1 becomes 11.
        const int pitchClass = static_cast<int>(((i % 12) + 12) % 12);
        const bool sharp = pitchClass == 1 || pitchClass == 3 || pitchClass == 6 || pitchClass == 8 || pitchClass == 10;
        const double line = y(static_cast<double>(i));
        painter.setPen(QPen(alpha(inks_.outline, sharp ? 0.25 : 0.7), 1));
        painter.drawLine(QPointF(0, line), QPointF(width, line));
        if (pitchClass == 0 || pitchClass == 4 || pitchClass == 7) {
            painter.setPen(inks_.faint);
            textAt(painter, QPointF(4, line - 13), QString::fromStdString(takeNoteName(static_cast<double>(i))));
        }
    }

    const bool notes = picture_.layers.contains(TakeLayer::notes);
    if (notes) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(alpha(inks_.signalInk, 0.8), 1.2));
        // Targets come first, as outlines half a semitone high, so the sung notes lie over them.
        for (const SungTarget& target : report.targetNotes()) {
            const double x0 = x(target.start, width), x1 = x(target.end, width);
            if (x1 < 0 || x0 > width) continue;
            painter.drawRect(QRectF(QPointF(x0, y(target.midi + 0.25)), QPointF(x1, y(target.midi - 0.25))));
        }
        for (const TakeNote& note : report.notes()) {
            const double x0 = x(note.start, width), x1 = x(note.end, width);
            if (x1 < 0 || x0 > width) continue;
            const auto [bar, label] = noteInks(note.error, inks_);
            const double line = y(note.pitch);
            const QRectF box(QPointF(x0, line - 5), QPointF(x1, line + 5));
            const bool chosen = picture_.note && sameNote(*picture_.note, note);
            // Only the note stored with the selection gets an outline; the pen is cleared for the
            // others, since a label or the target loop may have left one set.
            painter.setPen(chosen ? QPen(inks_.ink, 2) : QPen(Qt::NoPen));
            painter.setBrush(alpha(bar, 0.35));
            painter.drawRoundedRect(box, 4, 4);
            painter.setBrush(Qt::NoBrush);
            // Boxes of 34 px or less go without a label, which keeps short notes from crowding
            // each other with text.
            if (x1 - x0 > 34) {
                painter.setPen(label);
                textAt(painter, QPointF(x0 + 2, line - 19),
                       QString::fromStdString(note.name + " " + takeSigned(note.error)));
            }
        }
    }

    if (picture_.layers.contains(TakeLayer::pitch)) {
        QPainterPath path;
        // Each piece begins with its own moveTo, so no line is drawn across a silence or a leap
        // between pieces.
        for (const QPolygonF& piece : tracePieces(lane, width)) {
            if (piece.isEmpty()) continue;
            path.moveTo(piece.front());
            for (qsizetype i = 1; i < piece.size(); ++i) path.lineTo(piece[i]);
        }
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(alpha(inks_.ink, 0.85), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(path);
    }

    if (picture_.layers.contains(TakeLayer::breaks)) {
        painter.setFont(smallFont(10));
        for (const VoiceBreak& voiceBreak : report.breaks()) {
            const double at = x(voiceBreak.time, width);
            painter.setPen(QPen(inks_.danger, 1.5));
            // Dashes of 4 px with gaps of 4 px, the last one cut at the lane's lower edge so that
            // it does not run into the ruler.
            for (double from = lane.top(); from < lane.bottom(); from += 8)
                painter.drawLine(QPointF(at, from), QPointF(at, std::min(from + 4, lane.bottom())));
            painter.setPen(inks_.danger);
            textAt(painter, QPointF(at + 3, lane.top() + 2),
                   picture_.breakLabel + QStringLiteral(" ") + QString::fromStdString(takeNoteName(voiceBreak.from)) +
                       QStringLiteral("\u2192") + QString::fromStdString(takeNoteName(voiceBreak.to)));
        }
    }
}

// Returns the bar colour and the label colour for a note's error. The sign is dropped and the
// limits are inclusive: -15 is still green, 22 is amber and 31 is danger. A missing or non-finite
// error counts as danger.
std::pair<QColor, QColor> TakePainter::noteInks(std::optional<double> error, const TakeInks& inks) {
    if (!error || !std::isfinite(*error)) return {inks.danger, inks.danger};
    const double e = std::abs(*error);
    if (e <= 15) return {QColor::fromRgba(takeGreen), inks.signalText};
    if (e <= 30) return {QColor::fromRgba(takeAmber), inks.accentInk};
    return {inks.danger, inks.danger};
}

// Cuts the pitch track into runs that can be joined by lines. A frame without a pitch ends a run,
// and so does a step of more than 2 semitones between neighbouring frames.
std::vector<QPolygonF> TakePainter::tracePieces(const QRectF& lane, double width) const {
    std::vector<QPolygonF> pieces;
    if (!picture_.report) return pieces;
    const std::vector<std::optional<double>>& track = picture_.report->track();
    if (track.empty()) return pieces;
    const std::pair<double, double> range = pitchRange(picture_.report.get());
    const auto [start, end] = picture_.view;
    const auto last = static_cast<long long>(track.size()) - 1;
    // Frames lie 0.02 s apart. One extra frame before the view lets the line enter from beyond the
    // left edge: a view of 1 to 2 s covers frames 49 to 100.
    const long long first = std::max(0LL, static_cast<long long>(std::floor(start / 0.02)) - 1);
    const long long through = std::min(last, static_cast<long long>(std::ceil(end / 0.02)));
    std::optional<double> previous;
    for (long long j = first; j <= through; ++j) {
        const std::optional<double>& value = track[static_cast<std::size_t>(j)];
        if (!value) {
            previous.reset();
            continue;
        }
        // The first pitched frame has no previous one, so a piece exists before back() is used
        // below.
        if (!previous || std::abs(*value - *previous) > 2) pieces.emplace_back();
        pieces.back().append(QPointF(x(static_cast<double>(j) * 0.02, width), yOf(*value, lane.top(), lane.bottom(), range)));
        previous = value;
    }
    return pieces;
}

// Lays out remarks greedily: each takes the first of up to three rows whose last entry ends at
// least 4 px before it. With titles 50 px wide and short bars at 0, 20, 40, 45 and 60, the first
// three open rows 0 to 2, the one at 45 finds no room, and the one at 60 returns to row 0.
std::vector<TakePainter::RemarkPlace> TakePainter::remarkPlaces(double width) const {
    std::vector<RemarkPlace> places;
    // Must be the font _remarks draws with, or the reserved room would not match the titles.
    const QFontMetricsF metrics(smallFont(10, 600));
    std::vector<double> rowEnds;
    for (const TakeRemarkMark& mark : picture_.remarks) {
        const double x0 = x(mark.remark.start, width);
        double x1 = x(mark.remark.end, width);
        // Even a momentary remark gets a bar 4 px wide. This comes before the visibility test, so
        // the widened bar decides whether it shows.
        x1 = std::max(x1, x0 + 4);
        if (x1 < 0 || x0 > width) continue;
        // A row stays taken to the end of the bar or of the title, whichever reaches further.
        const double room = std::max(x1, x0 + metrics.horizontalAdvance(mark.title));
        std::optional<int> row;
        for (std::size_t r = 0; r < rowEnds.size(); ++r)
            if (rowEnds[r] + 4 <= x0) {
                row = static_cast<int>(r);
                break;
            }
        if (!row && rowEnds.size() < 3) {
            rowEnds.push_back(-std::numeric_limits<double>::infinity());
            row = static_cast<int>(rowEnds.size()) - 1;
        }
        if (row) {
            rowEnds[static_cast<std::size_t>(*row)] = room;
            places.push_back({x0, x1, *row, true, mark.remark.kind, mark.title});
        } else {
            // A remark without a free row still shows its bar in row 0, without a title. It does
            // not reserve room there, so later remarks are placed as if it were absent.
            places.push_back({x0, x1, 0, false, mark.remark.kind, mark.title});
        }
    }
    return places;
}

void TakePainter::_remarks(QPainter& painter, const QRectF& lane, double width) const {
    if (picture_.remarks.empty()) return;
    const QFont font = smallFont(10, 600);
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    for (const RemarkPlace& place : remarkPlaces(width)) {
        // Kinds other than good and listen keep the danger colour.
        QColor bar = inks_.danger, label = inks_.danger;
        if (place.kind == RemarkKind::good) {
            bar = QColor::fromRgba(takeGreen);
            label = inks_.signalText;
        } else if (place.kind == RemarkKind::listen) {
            bar = QColor::fromRgba(takeAmber);
            label = inks_.accentInk;
        }
        // Rows stack upwards from the bottom of the pitch lane, 16 px apart: row 0 ends 4 px above
        // the edge and row 2 ends 36 px above it.
        const double bottom = lane.bottom() - 4 - 16 * place.row;
        painter.setPen(Qt::NoPen);
        painter.setBrush(bar);
        painter.drawRoundedRect(QRectF(QPointF(place.x0, bottom - 3), QPointF(place.x1, bottom)), 1.5, 1.5);
        painter.setBrush(Qt::NoBrush);
        if (place.labelled) {
            painter.setPen(label);
            painter.drawText(QPointF(place.x0, bottom - 3 - metrics.descent()), place.title);
        }
    }
}

void TakePainter::_annotations(QPainter& painter, const QRectF& lane, double width) const {
    const QFont font = smallFont(11, 600);
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    for (const Annotation& annotation : picture_.take->annotations) {
        const double at = x(annotation.start, width);
        // An annotation with an end also gets a bar along the bottom of the waveform lane; one
        // without an end is a point in time, with line and flag only.
        if (annotation.end)
            painter.fillRect(QRectF(QPointF(at, lane.bottom() - 6), QPointF(x(*annotation.end, width), lane.bottom() - 2)),
                             inks_.accentInk);
        painter.setPen(QPen(inks_.accentInk, 1.5));
        painter.drawLine(QPointF(at, lane.top()), QPointF(at, lane.bottom()));
        QString text = QString::fromStdString(annotation.text);
        // The flag holds a single line, so line breaks become spaces before the text is shortened
        // to 160 px. The flag is sized from the shortened text, with 4 px on either side.
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
        text = metrics.elidedText(text, Qt::ElideRight, 160);
        const double textWidth = metrics.horizontalAdvance(text);
        const QRectF flag(QPointF(at, lane.top() + 2), QPointF(at + textWidth + 8, lane.top() + 2 + metrics.height() + 4));
        QPainterPath path;
        // The left corners stay square against the marker line, and the right ones are rounded by
        // 4 px curves.
        path.moveTo(flag.topLeft());
        path.lineTo(flag.right() - 4, flag.top());
        path.quadTo(flag.topRight(), QPointF(flag.right(), flag.top() + 4));
        path.lineTo(flag.right(), flag.bottom() - 4);
        path.quadTo(flag.bottomRight(), QPointF(flag.right() - 4, flag.bottom()));
        path.lineTo(flag.bottomLeft());
        path.closeSubpath();
        painter.fillPath(path, inks_.accentInk);
        painter.setPen(inks_.background);
        textAt(painter, QPointF(at + 4, lane.top() + 4), text);
    }
}

void TakePainter::_ruler(QPainter& painter, const QRectF& lane, double width) const {
    const auto [start, end] = picture_.view;
    const double step = rulerStep(width, end - start);
    painter.setFont(smallFont(10));
    // Ticks stand on whole multiples of the step, not at the view's start. The small tolerance
    // keeps a tick that rounding puts just outside the view: 0.3 / 0.1 comes out slightly under 3,
    // and a plain floor would drop the tick at 0.3.
    const auto first = static_cast<long long>(std::ceil(start / step - 1e-9));
    const auto last = static_cast<long long>(std::floor(end / step + 1e-9));
    for (long long k = first; k <= last; ++k) {
        // Multiplying the index avoids the error that adding the step repeatedly would build up.
        const double time = static_cast<double>(k) * step;
        const double at = x(time, width);
        painter.setPen(QPen(inks_.outline, 1));
        painter.drawLine(QPointF(at, lane.top()), QPointF(at, lane.top() + 4));
        painter.setPen(inks_.faint);
        textAt(painter, QPointF(at + 2, lane.top() + 3), rulerLabel(time, step));
    }
}

// ---- the overview strip ----

QRectF OverviewPainter::gapRect(std::pair<double, double> gap, QSizeF size) const {
    const double total = std::max(seconds_, 0.01);
    const double x0 = gap.first * size.width() / total;
    // A gap is a start and a length, not a start and an end. On a strip 1000 px wide for 10 s, a
    // gap of 0.001 s at 2 runs from 200 to 201, since the 1 px minimum keeps it visible.
    const double x1 = (gap.first + gap.second) * size.width() / total;
    return QRectF(QPointF(x0, 0), QPointF(std::max(x1, x0 + 1), size.height()));
}

void OverviewPainter::paint(QPainter& painter, QSizeF size) const {
    const double w = size.width(), h = size.height();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(inks_.surface);
    painter.drawRoundedRect(QRectF(QPointF(0, 0), size), 6, 6);
    // Without peaks only the background is drawn, and the painter must be restored on this way out
    // too.
    if (peaks_.empty()) {
        painter.restore();
        return;
    }
    const auto n = static_cast<long long>(peaks_.size());
    std::vector<QLineF> lines;
    for (int c = 0; c < w; ++c) {
        // Columns divide the peaks by count, not by time, so they fill the whole strip. With 1000
        // peaks on 400 px, column 0 reads peaks 0 to 2.
        const auto from = static_cast<long long>(std::floor(c / w * static_cast<double>(n)));
        const long long to =
            std::min(n, std::max(from + 1, static_cast<long long>(std::ceil((c + 1) / w * static_cast<double>(n)))));
        double peak = 0;
        for (long long i = std::min(from, n); i < to; ++i) peak = std::max(peak, peaks_[static_cast<std::size_t>(i)]);
        peak = std::clamp(peak, 0.0, 1.0);
        const double half = std::max(std::sqrt(peak) * (h / 2 - 3), 0.5);
        lines.emplace_back(c + 0.5, h / 2 - half, c + 0.5, h / 2 + half);
    }
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(alpha(inks_.faint, 0.6), 1));
    painter.drawLines(lines.data(), static_cast<int>(lines.size()));
    painter.setRenderHint(QPainter::Antialiasing, true);
    const double total = std::max(seconds_, 0.01);
    for (const std::pair<double, double>& gap : gaps_) painter.fillRect(gapRect(gap, size), alpha(QColor(Qt::red), 0.35));
    const QColor amber = QColor::fromRgba(takeAmber);
    if (view_) {
        painter.setPen(QPen(amber, 1));
        painter.setBrush(alpha(amber, 0.18));
        // Unlike a gap, the view is a start and an end.
        painter.drawRect(QRectF(QPointF(view_->first * w / total, 0), QPointF(view_->second * w / total, h)));
        painter.setBrush(Qt::NoBrush);
    }
    if (playhead_) {
        painter.setPen(QPen(inks_.signalInk, 2));
        painter.drawLine(QPointF(*playhead_ * w / total, 0), QPointF(*playhead_ * w / total, h));
    }
    painter.restore();
}

// ---- on the screen ----

TakeToolPainted::TakeToolPainted(QQuickItem* parent) : QQuickPaintedItem(parent) {
    // Starts from the default colours in TakeInks, so the item can paint before any colour is set
    // from outside.
    const TakeInks inks;
    outline_ = inks.outline;
    ink_ = inks.ink;
    faint_ = inks.faint;
    surface_ = inks.surface;
    background_ = inks.background;
    accentInk_ = inks.accentInk;
    signalInk_ = inks.signalInk;
    signalText_ = inks.signalText;
    danger_ = inks.danger;
    connect(this, &TakeToolPainted::inksChanged, this, [this] { update(); });
}

QObject* TakeToolPainted::toolObject() const { return tool_.data(); }

// The plain cast relies on setTool, which stores a pointer only after qobject_cast has confirmed
// its type.
TakeToolModel* TakeToolPainted::tool() const { return static_cast<TakeToolModel*>(tool_.data()); }

void TakeToolPainted::setTool(QObject* tool) {
    // An object of another type casts to null and so clears the tool.
    auto* model = qobject_cast<TakeToolModel*>(tool);
    if (model == tool_.data()) return;
    // The old tool has to be let go first, or its changes would go on repainting this item.
    disconnect(listening_);
    tool_ = model;
    if (model) listening_ = connect(model, &TakeToolModel::changed, this, [this] { update(); });
    emit toolChanged();
    update();
}

TakeInks TakeToolPainted::inks() const {
    // The values are matched by position, so their order must follow the fields of TakeInks.
    return {outline_, ink_, faint_, surface_, background_, accentInk_, signalInk_, signalText_, danger_};
}

void TakeCanvas::paint(QPainter* painter) {
    if (!tool()) return;
    // The picture is fetched anew at each paint, so a repaint is all that a change of the tool
    // requires.
    TakePainter(tool()->picture(), inks()).paint(*painter, size());
}

void TakeOverview::paint(QPainter* painter) {
    if (!tool()) return;
    tool()->overview(inks()).paint(*painter, size());
}

}  // namespace ondrel::app

/*
 * Draws the scrolling tablature picture onto a QPainter: the paper sheet, the loop band, the
 * judged bars, the optional staff and the string strip. paintView sets up the sheet, the clip and
 * the origin, then calls the layer painters from back to front, so the notes and the cursor line
 * end up on top. The painters keep no state between calls. They turn running positions into x with
 * xOf, and take the bar's index in the tab to find its notes and verdicts, which is how the same
 * bar repeats in every pass. Cursors go through safeCursor before bar or click numbers are worked
 * out.
 */
#include "app/ui/tab_view/tab_paint.hpp"

#include "app/l10n/listening_strings.hpp"
#include "app/ui/tab_view/tab_staff.hpp"

#include <QFont>
#include <QFontMetricsF>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace ondrel::app::tab_paint {

namespace {

// The pixel size is cut to a whole number, and the weight is on Qt's numeric scale, where 600 is
// demi-bold.
QFont roboto(double pixels, int weight) {
    QFont font(QStringLiteral("Roboto"));
    font.setPixelSize(static_cast<int>(pixels));
    font.setWeight(static_cast<QFont::Weight>(weight));
    return font;
}

// Scales the colour's own alpha rather than replacing it, so an opaque colour at 0.12 ends at 12 %
// and a half-transparent one at 6 %.
QColor withAlpha(QRgb colour, double opacity) {
    QColor c = QColor::fromRgba(colour);
    c.setAlphaF(static_cast<float>(c.alphaF() * opacity));
    return c;
}

void line(QPainter& p, QPointF a, QPointF b, QColor colour, double width,
          Qt::PenCapStyle cap = Qt::FlatCap) {
    p.setPen(QPen(colour, width, Qt::SolidLine, cap));
    p.drawLine(a, b);
}

// Text with its top-left corner at the point.
void textAt(QPainter& p, const QString& text, QPointF topLeft, const QFont& font, QColor colour) {
    const QFontMetricsF metrics(font);
    p.setFont(font);
    p.setPen(colour);
    p.drawText(QPointF(topLeft.x(), topLeft.y() + metrics.ascent()), text);
}

QRgb noteColour(StepState state) {
    switch (state) {
    case StepState::current: return accentInk;
    case StepState::played: return playedInk;
    case StepState::toCome: break;
    }
    return ink;
}

// A dashed line along y from x0 to x1: 4-pixel dashes every 7 pixels, the last one cut at x1;
// only the dashes that reach into [0, w] are drawn.
void dashes(QPainter& p, double x0, double x1, double y, double w, QColor colour) {
    // Nothing is drawn for a ring that ends where it starts or before. paintTab starts the dashes
    // 8 pixels after the step and stops them 3 before the end, so a ring under 11 pixels long has
    // none.
    if (x1 <= x0) return;
    p.setPen(QPen(colour, 2, Qt::SolidLine, Qt::FlatCap));
    double start = x0;
    // Skips whole 7-pixel periods left of the view, which keeps the dash pattern in phase while
    // scrolling and the loop short. A start of -100 moves on by 13 periods to -9; that dash ends
    // at -5 and is dropped, and the next one, -2 to 2, is drawn.
    if (start < -7) start += std::floor((-7 - start) / 7) * 7;
    for (double x = start; x < x1 && x <= w; x += 7) {
        const double end = std::min(x + 4, x1);
        if (end >= 0) p.drawLine(QPointF(x, y), QPointF(end, y));
    }
}

}  // namespace

// Mixed per channel and rounded: red goes from 133 towards 61, so 133 - 28.8 gives 104. The result
// is opaque.
QRgb stringLine() {
    const QColor a = QColor::fromRgba(muted);
    const QColor b = QColor::fromRgba(playedInk);
    auto mix = [](int x, int y) { return static_cast<int>(std::lround(x + (y - x) * 0.4)); };
    return qRgb(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()));
}

// The finite test has to come first: std::clamp would let NaN through, and an infinity is meant to
// give 0, not the limit.
double safeCursor(double c) {
    constexpr double limit = 4503599627370496.0;  // 2^52
    if (!std::isfinite(c)) return 0;
    return std::clamp(c, -limit, limit);
}

// With one string there is no gap to divide by, so the widest spacing is used. Six strings on a
// height of 130 get (130 - 28 - 12) / 5 = 18. On a very low drawing the lower limit of 14 wins,
// and the strings run past the bottom edge.
double stringSpacing(double h, int strings) {
    if (strings < 2) return 30;
    const double s = (h - stripTop - stripBottom) / (strings - 1);
    return std::isnan(s) ? 14 : std::clamp(s, 14.0, 30.0);
}

// The cursor stands at a quarter of the width, so w / 288 clicks lie to its left and three times
// as many to its right. With c = 10 and w = 1280 the edges are 5.56 and 23.33, which gives clicks
// 4 to 25.
std::pair<std::int64_t, std::int64_t> visibleClicks(double c, double w) {
    return {static_cast<std::int64_t>(std::floor(c - w / 288)) - 1,
            static_cast<std::int64_t>(std::ceil(c + 3 * w / 288)) + 1};
}

std::int64_t inBar(const Tab& tab, std::int64_t p) {
    const double x = static_cast<double>(p);
    return static_cast<std::int64_t>(std::llround(x - tab.barStart(tab.barNumberAt(x))));
}

// A harmonic wins over a tie when a note is both. The bend amount is written after the first b and
// not repeated, so fret 7 with a b and a bend of 1 reads "7b½"; a bend of 2 leaves the plain b.
QString shown(const TabNote& note) {
    QString head = QString::number(note.fret);
    if (note.harmonic())
        head = QStringLiteral("<") + head + QStringLiteral(">");
    else if (note.tie())
        head = QStringLiteral("(") + head + QStringLiteral(")");
    QString tail;
    bool bendShown = false;
    for (char letter : note.letters) {
        if (letter == 'n' || letter == 'r' || letter == 't') continue;
        tail += QLatin1Char(letter);
        if (letter == 'b' && !bendShown) {
            bendShown = true;
            switch (note.bend()) {
            case 1: tail += QStringLiteral("½"); break;
            case 3: tail += QStringLiteral("1½"); break;
            case 4: tail += QStringLiteral("2"); break;
            default: break;
            }
        }
    }
    return head + tail;
}

// The step's span is half open: a step at 2 lasting 0.5 is current from 2 up to but not including
// 2.5, where it becomes played. Adjoining steps are therefore not current together.
StepState stateOf(double c, double start, double length) {
    if (c >= start + length) return StepState::played;
    if (c >= start) return StepState::current;
    return StepState::toCome;
}

// Draws from back to front: strings, click grid, rings and numbers, then the cursor line. The
// origin is the strip's top-left corner, so a caller with a staff above must translate first.
void paintTab(QPainter& p, QSizeF size, const Tab& tab, double c) {
    c = safeCursor(c);
    const double w = size.width();
    const int strings = std::max(tab.strings(), 1);
    const double spacing = stringSpacing(size.height(), strings);
    const double bottom = stringY(strings, spacing);
    p.setRenderHint(QPainter::Antialiasing);

    for (int k = 1; k <= strings; ++k)
        line(p, {0, stringY(k, spacing)}, {w, stringY(k, spacing)}, QColor::fromRgba(stringLine()), 1);

    const auto [first, last] = visibleClicks(c, w);
    const QFont countFont = roboto(10, 600);
    for (std::int64_t click = first; click <= last; ++click) {
        const double x = xOf(static_cast<double>(click), c, w);
        const std::int64_t offset = inBar(tab, click);
        // Offset 0 is the first click of a bar and gets a line down through the strings; other
        // clicks get a short tick above them. The count shown is the offset plus one.
        if (offset == 0)
            line(p, {x, stripTop}, {x, bottom}, QColor::fromRgba(playedInk), 1.5);
        else
            line(p, {x, 24}, {x, stripTop}, QColor::fromRgba(muted), 1);
        // A count cut by the left edge would stand there as a stray mark: it goes as it reaches it.
        if (x + 3 >= 0)
            textAt(p, QString::number(offset + 1), {x + 3, 4}, countFont,
                   QColor::fromRgba(offset == 0 ? playedInk : muted));
    }

    const QFont numberFont = roboto(16, 600);
    const QFontMetricsF numberMetrics(numberFont);
    const std::int64_t lastBar = tab.barNumberAt(static_cast<double>(last)) + 1;
    // One bar more on both sides than the visited clicks need, so that a ring begun in the bar
    // before can still reach into view. The bar numbers are running ones and may be negative;
    // indexOf turns them into an index into bars().
    for (std::int64_t j = tab.barNumberAt(static_cast<double>(first)) - 1; j <= lastBar; ++j) {
        const std::int64_t index = tab.indexOf(j);
        const double start = tab.barStart(j);
        const auto& steps = tab.bars()[static_cast<std::size_t>(index)].steps;
        for (std::size_t si = 0; si < steps.size(); ++si) {
            const TabStep& step = steps[si];
            const double t = start + step.at;
            const double x = xOf(t, c, w);
            if (x > w + 40) continue;
            // A step far off to the left loses its number but stays in the loop, because its let
            // ring may still reach into the view.
            const bool numbered = x >= -40;
            const StepState state = stateOf(c, t, step.length);
            const QColor colour = QColor::fromRgba(noteColour(state));
            for (const TabNote& note : step.notes) {
                const QPointF centre(x + 8, stringY(note.string, spacing));
                if (note.letters.find('r') != std::string::npos) {
                    const RingEnd end = tab.ringEnd(index, static_cast<std::int64_t>(si), note.string);
                    // ringEnd answers in terms of the tab's bar index, so the difference to this
                    // bar's index is added to the running number. From index 2 in running bar 10,
                    // an end in bar 4 lands in running bar 12.
                    const double endAt = tab.barStart(j + (end.bar - index)) + end.at;
                    dashes(p, centre.x(), xOf(endAt, c, w) - 3, centre.y(), w, colour);
                }
                if (!numbered) continue;
                const QString text = shown(note);
                const double tw = numberMetrics.horizontalAdvance(text);
                const QRectF box(centre.x() - (tw + 9) / 2, centre.y() - 10, tw + 9, 20);
                // Likewise a number whose box the left edge cuts, and the gap its box would leave.
                if (box.left() < 0) continue;
                p.setPen(Qt::NoPen);
                // The paper-coloured box covers the string line and the dashes behind the number
                // so that it can be read. The current step gets a translucent highlight instead,
                // with the string showing through.
                p.setBrush(state == StepState::current ? withAlpha(accent, 0.18) : QColor::fromRgba(paper));
                p.drawRoundedRect(box, 4, 4);
                p.setBrush(Qt::NoBrush);
                textAt(p, text, {centre.x() - tw / 2, centre.y() - 10}, numberFont, colour);
            }
        }
    }

    // Drawn last so that it lies over the numbers. Position c falls on w / 4 whatever its value,
    // so this line stands still while the rest scrolls.
    line(p, {w / 4, 20}, {w / 4, bottom + 8}, QColor::fromRgba(accent), 2);
}

// Works in the coordinates of the whole drawing, staff included: the tint covers the bar from top
// down to the bottom edge. A verdict is looked up by tab index, so it shows on that bar in every
// pass in view.
void paintHeard(QPainter& p, QSizeF size, const Tab& tab, double c,
                const std::map<std::int64_t, BarHeard>& heard, double top) {
    if (heard.empty()) return;
    c = safeCursor(c);
    const double w = size.width();
    const double h = size.height();
    const int strings = std::max(tab.strings(), 1);
    const double spacing = stringSpacing(h - top, strings);
    // The marks go 16 below the bottom string but stay 6 above the lower edge. With h = 300, top =
    // 110 and six strings the spacing is 30, the bottom string lies at 288, and the row moves from
    // 304 up to 294.
    const double row = std::min(top + stripTop + (strings - 1) * spacing + 16, h - 6);
    const QFont labelFont = roboto(11, 600);
    const QFontMetricsF labelMetrics(labelFont);
    p.setRenderHint(QPainter::Antialiasing);

    const std::int64_t lastBar = tab.barNumberAt(c + 3 * w / 288);
    for (std::int64_t bar = tab.barNumberAt(c - w / 288); bar <= lastBar; ++bar) {
        const std::int64_t index = tab.indexOf(bar);
        const auto found = heard.find(index);
        if (found == heard.end()) continue;
        const BarHeard& judged = found->second;
        const bool clean = judged.right() == judged.notes();
        const double x0 = xOf(tab.barStart(bar), c, w);
        const double x1 = xOf(tab.barStart(bar + 1), c, w);
        p.fillRect(QRectF(x0, top, x1 - x0, h - top), withAlpha(clean ? signal : danger, 0.12));

        const QString label = heardRight(judged);
        textAt(p, label, {x1 - 4 - labelMetrics.horizontalAdvance(label), top + 3}, labelFont,
               QColor::fromRgba(clean ? signal : danger));

        const auto& steps = tab.bars()[static_cast<std::size_t>(index)].steps;
        // Verdicts belong to steps by position; the shorter of the two lists sets the limit, so a
        // list that does not match the bar cannot be read past its end. A step without a verdict
        // gets no mark.
        const std::size_t n = std::min(steps.size(), judged.verdicts.size());
        for (std::size_t si = 0; si < n; ++si) {
            if (!judged.verdicts[si]) continue;
            const QPointF at(xOf(tab.barStart(bar) + steps[si].at, c, w) + 8, row);
            switch (*judged.verdicts[si]) {
            case NoteHeard::right:
                p.setPen(Qt::NoPen);
                p.setBrush(QColor::fromRgba(signal));
                p.drawEllipse(at, 3.0, 3.0);
                p.setBrush(Qt::NoBrush);
                break;
            case NoteHeard::wrong:
                line(p, at + QPointF(-3, -3), at + QPointF(3, 3), QColor::fromRgba(danger), 1.8, Qt::RoundCap);
                line(p, at + QPointF(-3, 3), at + QPointF(3, -3), QColor::fromRgba(danger), 1.8, Qt::RoundCap);
                break;
            case NoteHeard::off:
                p.setPen(QPen(QColor::fromRgba(accentInk), 1.8));
                p.setBrush(Qt::NoBrush);
                p.drawEllipse(at, 3.2, 3.2);
                break;
            case NoteHeard::missed:
                line(p, at + QPointF(-3.5, 0), at + QPointF(3.5, 0), QColor::fromRgba(muted), 1.8, Qt::RoundCap);
                break;
            }
        }
    }
}

void paintLoop(QPainter& p, QSizeF size, const Tab& tab, double c, double from, double to) {
    c = safeCursor(c);
    const double w = size.width();
    const double h = size.height();
    const double length = tab.length();
    // Written as a negation so that a NaN length is refused along with zero and negative ones,
    // which could not serve as a divisor. An endless from or to would give the pass loop no usable
    // limits.
    if (!(length > 0) || !std::isfinite(from) || !std::isfinite(to)) return;
    // Finds the passes whose band may touch the view; the right limit is generous and the test in
    // the loop drops the surplus. With length 16, loop 4 to 8, c = 20 and w = 1152, k runs from 0
    // to 2 and just pass 1, at x 288 to 576, is drawn.
    const double k0 = std::floor((c - w / 288 - to) / length);
    const double k1 = std::ceil((c + w / 72 - from) / length);
    for (double k = k0; k <= k1; ++k) {
        const double x1 = xOf(from + k * length, c, w);
        const double x2 = xOf(to + k * length, c, w);
        if (x2 < 0 || x1 > w) continue;
        p.fillRect(QRectF(x1, 0, x2 - x1, h), withAlpha(accent, 0.10));
        line(p, {x1, 0}, {x1, h}, withAlpha(accent, 0.6), 2);
        line(p, {x2, 0}, {x2, h}, withAlpha(accent, 0.6), 2);
    }
}

// Held at zero, so a tiny view gives an empty area and not a negative one. A view of 1320 × 340
// gives 1280 × 300 at (20, 20).
QRectF drawingArea(QSizeF view) {
    const double in = sheetMargin + sheetInset;
    return {in, in, std::max(view.width() - 2 * in, 0.0), std::max(view.height() - 2 * in, 0.0)};
}

void paintView(QPainter& p, QSizeF view, const TabPicture& picture) {
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF sheet(sheetMargin, sheetMargin, std::max(view.width() - 2 * sheetMargin, 0.0),
                       std::max(view.height() - 2 * sheetMargin, 0.0));
    // The shadow: black at 16 % in all, 5 down, spread over a 12-pixel blur as growing rings.
    p.setPen(Qt::NoPen);
    constexpr int rings = 6;
    // Ring i reaches i pixels beyond the sheet, from 6 down to 1, with an alpha of 6.8 rounded to
    // 7. The rings overlap, so the shadow darkens towards the sheet.
    for (int i = rings; i >= 1; --i) {
        const double grow = 12.0 * i / rings / 2;
        p.setBrush(QColor(0, 0, 0, static_cast<int>(std::lround(255 * 0.16 / rings))));
        p.drawRoundedRect(sheet.translated(0, 5).adjusted(-grow, -grow, grow, grow), 10 + grow, 10 + grow);
    }
    p.setBrush(QColor::fromRgba(paper));
    p.setPen(QPen(QColor::fromRgba(sheetBorder), 1));
    p.drawRoundedRect(sheet, 10, 10);
    // Without a tab the view is just the empty sheet.
    if (picture.tab == nullptr) return;

    const QRectF area = drawingArea(view);
    p.save();
    QPainterPath clip;
    // Half a pixel inside the sheet, with a smaller radius to match, so that the layers do not
    // paint over the border line.
    clip.addRoundedRect(sheet.adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);
    p.setClipPath(clip);
    p.translate(area.topLeft());
    p.setClipRect(QRectF(QPointF(0, 0), area.size()), Qt::IntersectClip);
    const Tab& tab = *picture.tab;
    const double c = safeCursor(picture.cursor);
    const bool staff = showsStaff(picture.notation, area.size());
    const double top = staff ? staffBand : 0;
    // The loop band and the judged bars go down before the translation and under the notes. They
    // use the full drawing, which is why paintHeard is told where the strip starts.
    if (picture.loop) paintLoop(p, area.size(), tab, c, picture.loop->first, picture.loop->second);
    if (picture.heard != nullptr && !picture.heard->empty())
        paintHeard(p, area.size(), tab, c, *picture.heard, top);
    if (staff) tab_staff::paintStaff(p, QSizeF(area.width(), staffBand), tab, c);
    // Moves the origin below the staff band, or leaves it where it is without a staff, so paintTab
    // can count from the strip's own top.
    p.translate(0, top);
    paintTab(p, QSizeF(area.width(), area.height() - top), tab, c);
    p.restore();
}

}  // namespace ondrel::app::tab_paint

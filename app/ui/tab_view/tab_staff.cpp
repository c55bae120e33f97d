/*
 * Draws the notation staff above the strip: a clef, key and time that stand still, and notes that
 * scroll with the same xOf positions as the tablature. Symbols come from the Bravura font if it is
 * installed and from shapes built here if not; glyph and advance make that choice alike, so
 * spacing fits what is drawn. For each bar, StaffPainting first works out heads, accidentals and
 * beams, then paints the steps, then the beams, because a beamed stem needs its beam's height.
 * Heads last seen on a string are carried from bar to bar for ties. An optional StaffLog records
 * what is drawn.
 */
#include "app/ui/tab_view/tab_staff.hpp"

#include "app/lessons/tab_pitch.hpp"
#include "app/ui/tab_view/tab_paint.hpp"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QTransform>

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>

namespace ondrel::app::tab_staff {

namespace {

using tab_paint::xOf;

// SMuFL code points. They serve both as the characters asked of Bravura and as the keys of the
// shape table, so a symbol needs an entry in makeShapes to appear without the font.
constexpr char32_t clefG = 0xE050;
// The digits follow one another from here: digit d is timeZero + d.
constexpr char32_t timeZero = 0xE080;
constexpr char32_t headHalf_ = 0xE0A3;
constexpr char32_t headBlack = 0xE0A4;
constexpr char32_t dot = 0xE1E7;
constexpr char32_t flag8Up = 0xE240, flag8Down = 0xE241, flag16Up = 0xE242, flag16Down = 0xE243;
constexpr char32_t flat = 0xE260, natural = 0xE261, sharp = 0xE262;
constexpr char32_t restWhole = 0xE4E3, restHalf = 0xE4E4, restQuarter = 0xE4E5, rest8 = 0xE4E6, rest16 = 0xE4E7;

// ---- our own glyph shapes, at size 32 (line spacing 8), baseline at y 0, left edge at x 0 ----

struct Shape {
    QPainterPath path;
    // How far the pen moves on after the symbol; it may be wider than the ink to leave a gap.
    double advance = 0;
};

// Turns a centre line into the outline of its stroke, so that lines can be united with other
// shapes and filled like them.
QPainterPath stroked(const QPainterPath& centre, double width, Qt::PenCapStyle cap = Qt::FlatCap) {
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(cap);
    stroker.setJoinStyle(Qt::RoundJoin);
    return stroker.createStroke(centre);
}

QPainterPath segment(QPointF a, QPointF b) {
    QPainterPath path(a);
    path.lineTo(b);
    return path;
}

// The ellipse is built around the origin, turned there and then moved, so it turns about its own
// centre. With y pointing down, a negative angle lifts its right end, as note heads need.
QPainterPath ellipse(QPointF centre, double rx, double ry, double degrees) {
    QPainterPath path;
    path.addEllipse(QPointF(0, 0), rx, ry);
    QTransform turn;
    turn.translate(centre.x(), centre.y());
    turn.rotate(degrees);
    return turn.map(path);
}

QPainterPath disc(QPointF centre, double r) {
    QPainterPath path;
    path.addEllipse(centre, r, r);
    return path;
}

// Flips about the baseline, which turns an up-stem flag into a down-stem one with the same
// attachment point.
QPainterPath mirrored(const QPainterPath& path) { return QTransform::fromScale(1, -1).map(path); }

// Hangs from the stem end at (0, 0) down to y = length, then curves back to the stem at 0.45 of
// the length.
QPainterPath flagShape(double length) {
    QPainterPath path(QPointF(0, 0));
    path.lineTo(1.2, 0);
    path.cubicTo(1.5, length * 0.32, 9, length * 0.42, 6.5, length);
    path.cubicTo(7, length * 0.58, 2, length * 0.47, 0, length * 0.45);
    path.closeSubpath();
    return path;
}

// The spiral curls around y 0, which is the G line once paintStill places the clef at the second
// line from the bottom. Spiral, spine, hook and end dot are united into one outline.
QPainterPath clefShape() {
    QPainterPath spiral(QPointF(12, -2));
    spiral.cubicTo(7, -2, 7, 5, 12, 5);
    spiral.cubicTo(18, 5, 19, -4, 13, -7);
    spiral.cubicTo(6, -10, 2, -2, 3, 3);
    spiral.cubicTo(4, 10, 14, 12, 18, 6);
    QPainterPath spine(QPointF(9.5, 16));
    spine.cubicTo(11, 8, 11, -12, 11, -20);
    spine.cubicTo(11, -30, 14, -35, 15.5, -33);
    spine.cubicTo(17.5, -29, 12, -22, 6, -15);
    spine.cubicTo(3, -12, 3, -10, 4, -6);
    QPainterPath hook(QPointF(9.5, 16));
    hook.cubicTo(9, 21, 3, 21, 3.5, 17);
    QPainterPath shape = stroked(spiral, 2.2, Qt::RoundCap);
    shape = shape.united(stroked(spine, 1.8, Qt::RoundCap));
    shape = shape.united(stroked(hook, 1.4, Qt::RoundCap));
    return shape.united(disc({5.5, 17}, 2.3));
}

// Digits in a heavy sans face, two line spacings high and centred on the baseline, as SMuFL's
// time-signature digits are.
Shape digitShape(int digit) {
    QFont font(QStringLiteral("Roboto"));
    font.setPixelSize(40);
    font.setWeight(QFont::Black);
    QPainterPath path;
    path.addText(0, 0, font, QString::number(digit));
    const QRectF box = path.boundingRect();
    // Scales a digit by its own box, so that every digit comes out 16 high whatever face the
    // system supplies. A box 32 high and 20 wide gives k = 0.5 and an advance of 10 + 1.5. The
    // translation acts before the scaling, hence in unscaled units.
    const double k = 16 / box.height();
    QTransform place;
    place.scale(k, k);
    place.translate(-box.left(), -box.center().y());
    return {place.map(path), box.width() * k + 1.5};
}

std::unordered_map<char32_t, Shape> makeShapes() {
    std::unordered_map<char32_t, Shape> shapes;
    const QPainterPath outer = ellipse({headHalf, 0}, 4.6, 3.3, -20);
    shapes[headBlack] = {outer, 2 * headHalf};
    // The opening is a thinner ellipse turned more steeply than the head, which leaves the rim
    // uneven as in engraved half notes.
    shapes[headHalf_] = {outer.subtracted(ellipse({headHalf, 0}, 3.2, 1.6, -32)), 2 * headHalf};
    shapes[dot] = {disc({1.6, 0}, 1.6), 3.2};

    QPainterPath s = stroked(segment({2.4, -11}, {2.4, 9}), 1.1);
    s = s.united(stroked(segment({5.6, -9}, {5.6, 11}), 1.1));
    s = s.united(stroked(segment({0, -2.2}, {8, -4.8}), 2.6));
    s = s.united(stroked(segment({0, 4.8}, {8, 2.2}), 2.6));
    shapes[sharp] = {s, 8};

    QPainterPath bowl(QPointF(1, 0));
    bowl.cubicTo(4, -4, 9, -2, 1, 3.5);
    shapes[flat] = {stroked(segment({1, -14}, {1, 3.5}), 1.3).united(stroked(bowl, 1.6)), 7.5};

    QPainterPath n = stroked(segment({1, -11}, {1, 4.5}), 1.1);
    n = n.united(stroked(segment({5.7, -4.5}, {5.7, 11}), 1.1));
    n = n.united(stroked(segment({1, -2.2}, {5.7, -3.8}), 2.4));
    n = n.united(stroked(segment({1, 3.8}, {5.7, 2.2}), 2.4));
    shapes[natural] = {n, 6.7};

    shapes[clefG] = {clefShape(), 21.5};

    const QPainterPath f8 = flagShape(19);
    // Two shorter flags 6 apart, the same distance as between beam levels in paintBeam.
    const QPainterPath f16 = flagShape(15).united(flagShape(15).translated(0, 6));
    shapes[flag8Up] = {f8, 7.5};
    shapes[flag8Down] = {mirrored(f8), 7.5};
    shapes[flag16Up] = {f16, 7.5};
    shapes[flag16Down] = {mirrored(f16), 7.5};

    // The whole rest hangs below its baseline and the half rest stands on it. paintStep puts them
    // at t - 24 and t - 16, so they fill t - 24 to t - 20 and t - 20 to t - 16.
    QPainterPath whole;
    whole.addRect(0, 0, 10, 4);
    shapes[restWhole] = {whole, 10};
    QPainterPath half;
    half.addRect(0, -4, 10, 4);
    shapes[restHalf] = {half, 10};
    QPainterPath quarter(QPointF(2, -12));
    quarter.lineTo(6.5, -6);
    quarter.lineTo(2.5, -1);
    quarter.lineTo(6.5, 5);
    quarter.cubicTo(2, 3, 1, 8, 5, 11);
    shapes[restQuarter] = {stroked(quarter, 2.2), 8};
    QPainterPath eighth(QPointF(2.5, -2.2));
    eighth.cubicTo(5, -1.8, 6.5, -3, 7.5, -5);
    eighth.lineTo(3.5, 8);
    shapes[rest8] = {disc({2.5, -4}, 2).united(stroked(eighth, 1.4)), 8};
    QPainterPath sixteenth(QPointF(3, -2.2));
    sixteenth.cubicTo(5.5, -1.8, 7, -3, 8, -5);
    sixteenth.lineTo(2.5, 14);
    QPainterPath lower(QPointF(1.8, 3.8));
    lower.cubicTo(4.5, 4.2, 5.5, 3, 6.6, 1.2);
    shapes[rest16] = {disc({3, -4}, 2).united(disc({1.8, 2}, 2)).united(stroked(sixteenth, 1.4)).united(stroked(lower, 1.4)),
                      8.5};

    for (int d = 0; d <= 9; ++d) shapes[timeZero + static_cast<char32_t>(d)] = digitShape(d);
    return shapes;
}

// Built once, at the first symbol drawn or measured without Bravura. The digits need a font, so
// the QGuiApplication must exist by then.
const std::unordered_map<char32_t, Shape>& shapes() {
    static const std::unordered_map<char32_t, Shape> table = makeShapes();
    return table;
}

// SMuFL fonts make the em four line spacings, so 32 pixels fit lines that are 8 apart.
QFont bravura() {
    QFont font(QStringLiteral("Bravura"));
    font.setPixelSize(32);
    return font;
}

QString textOf(char32_t code) { return QString::fromUcs4(&code, 1); }

// ---- the notes of a bar as the staff writes them ----

struct Head {
    // Empty means no sign is drawn, whereas 0 means a natural; below 0 is a flat and above 0 a
    // sharp.
    std::optional<int> accidental;
    Written at;
    // Points into the tab's own step, so a Head must not outlive the tab or a change to its notes.
    const TabNote* note = nullptr;
};

// The accidentals of a bar; a note whose pitch cannot be found gets none (it is left off).
std::vector<std::vector<std::optional<int>>> accidentalsOf(const Tab& tab, std::int64_t index) {
    try {
        return TabPitch::accidentals(tab, index);
    } catch (const std::exception&) {
    }
    // Some note of the bar has no pitch: the same rule, note by note, over the others.
    std::vector<std::vector<std::optional<int>>> out;
    // Keyed by staff step and not by letter, so a sign holds for its own octave alone. It starts
    // empty for the bar, where the key decides.
    std::map<int, int> inForce;
    for (const TabStep& step : tab.bars()[static_cast<std::size_t>(index)].steps) {
        auto& marks = out.emplace_back();
        for (const TabNote& note : step.notes) {
            std::optional<Written> w;
            try {
                w = TabPitch::written(tab, note);
            } catch (const std::exception&) {
            }
            if (!w) {
                // An empty entry keeps the marks in line with step.notes, which headsOf pairs by
                // index.
                marks.emplace_back();
                continue;
            }
            const auto it = inForce.find(w->step);
            // The second modulo brings negative steps into 0 to 6: step -1 gives -1, then 6.
            const int letter = ((w->step % 7) + 7) % 7;
            const int current = it != inForce.end() ? it->second : keyAlter(tab.fifths(), letter);
            // Where the key leaves a step at 0, a first sharp there is marked and remembered, a
            // second one needs no sign, and a following 0 gets a natural. A tied note takes no
            // sign and leaves the memory as it was.
            if (note.tie() || w->alter == current) {
                marks.emplace_back();
            } else {
                marks.emplace_back(w->alter);
                inForce[w->step] = w->alter;
            }
        }
    }
    return out;
}

// Pairs notes with marks by their original index, then sorts from low to high. Later code relies
// on that order: front() is the lowest head and back() the highest.
std::vector<Head> headsOf(const Tab& tab, const TabStep& step, const std::vector<std::optional<int>>& marks) {
    std::vector<Head> heads;
    for (std::size_t i = 0; i < step.notes.size(); ++i) {
        try {
            heads.push_back({i < marks.size() ? marks[i] : std::nullopt, TabPitch::written(tab, step.notes[i]), &step.notes[i]});
        } catch (const std::exception&) {
            // A note without a pitch (its string's name is not a note) is left off the staff.
        }
    }
    std::stable_sort(heads.begin(), heads.end(), [](const Head& a, const Head& b) { return a.at.step < b.at.step; });
    return heads;
}

// The length is in quarter notes: 6, 3, 1.5, 0.75 and 0.375 count as dotted, with a small
// tolerance for rounding in the division by the unit.
bool dotted(double q) {
    for (double base : {4.0, 2.0, 1.0, 0.5, 0.25})
        if (std::abs(q - 1.5 * base) <= 1e-9) return true;
    return false;
}

// Limits sit just under 0.5, 0.25 and 0.125 so that a length a rounding error short keeps its beam
// count. A dotted eighth, 0.75, gives 1 and a dotted sixteenth, 0.375, gives 2.
int beamCount(double q) {
    if (q >= 0.499999999) return 1;
    if (q >= 0.249999999) return 2;
    if (q >= 0.124999999) return 3;
    return 4;
}

thread_local StaffLog* staffLog = nullptr;  // set only while paintStaff runs with a log

// Draws a line and records it at the same coordinates, before any transform of the painter. The
// flat cap ends it exactly at its points.
void stroke(QPainter& p, QPointF a, QPointF b, QColor colour, double width) {
    p.setPen(QPen(colour, width, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(a, b);
    if (staffLog != nullptr) staffLog->lines.push_back({a, b, width, colour.rgba()});
}

}  // namespace

// Asked once and remembered for the whole run, so a bundled Bravura has to be registered before
// the first symbol is drawn or measured.
bool bravuraInstalled() {
    static const bool installed = QFontDatabase::families().contains(QStringLiteral("Bravura"));
    return installed;
}

// The point is the left end of the baseline. The symbol is logged before the font is chosen, so
// the log has it even when the table holds no shape and nothing is drawn.
void glyph(QPainter& p, char32_t code, QColor colour, QPointF at) {
    if (staffLog != nullptr) staffLog->glyphs.push_back({code, at, colour.rgba()});
    if (bravuraInstalled()) {
        p.setFont(bravura());
        p.setPen(colour);
        p.drawText(at, textOf(code));
        return;
    }
    const auto found = shapes().find(code);
    if (found == shapes().end()) return;
    p.fillPath(found->second.path.translated(at), colour);
}

// Must choose between font and table just as glyph does, or symbols set side by side would overlap
// or drift apart.
double advance(char32_t code) {
    if (bravuraInstalled()) return QFontMetricsF(bravura()).horizontalAdvance(textOf(code));
    const auto found = shapes().find(code);
    return found == shapes().end() ? 0 : found->second.advance;
}

double clefRight() { return clefX + advance(clefG); }

namespace {

// Number 12 becomes the codes for 1 and 2; a minus sign is dropped.
std::u32string digitsOf(int number) {
    std::u32string out;
    for (char ch : std::to_string(number))
        if (ch >= '0' && ch <= '9') out += static_cast<char32_t>(timeZero + static_cast<char32_t>(ch - '0'));
    return out;
}

double widthOf(const std::u32string& codes) {
    double w = 0;
    for (char32_t code : codes) w += advance(code);
    return w;
}

void symbols(QPainter& p, const std::u32string& codes, QColor colour, QPointF at) {
    double x = at.x();
    for (char32_t code : codes) {
        glyph(p, code, colour, {x, at.y()});
        x += advance(code);
    }
}

}  // namespace

double timeSignatureWidth(int upper, int lower) {
    return std::max(widthOf(digitsOf(upper)), widthOf(digitsOf(lower)));
}

// With right set, at.x() is the right edge instead of the left. The narrower row is centred over
// the wider: rows 20 and 10 wide put the second 5 further in. Digits are 16 high about their
// baseline, so baselines 24 and 8 above the bottom line fill the staff from top to bottom.
void timeSignature(QPainter& p, int upper, int lower, QColor colour, QPointF at, bool right) {
    const std::u32string top = digitsOf(upper);
    const std::u32string bottom = digitsOf(lower);
    const double w = std::max(widthOf(top), widthOf(bottom));
    const double x = right ? at.x() - w : at.x();
    symbols(p, top, colour, {x + (w - widthOf(top)) / 2, at.y() - 24});
    symbols(p, bottom, colour, {x + (w - widthOf(bottom)) / 2, at.y() - 8});
}

// Lays one straight beam over a group. It is first drawn from the first stem's natural end to the
// last one's, then moved as a whole away from the heads until no stem is shorter than stemLength.
Beam beamOver(const std::vector<ChordSummary>& chords, double t) {
    Beam beam;
    if (chords.empty()) return beam;
    int lowest = chords.front().low;
    int highest = chords.front().high;
    for (const ChordSummary& chord : chords) {
        lowest = std::min(lowest, chord.low);
        highest = std::max(highest, chord.high);
    }
    // Step 34 is the middle line. A group centred below it takes stems up; one centred on or above
    // it takes stems down.
    beam.up = (lowest + highest) / 2.0 < 34;
    auto stemX = [&](const ChordSummary& chord) { return chord.x + (beam.up ? stemInset : -stemInset); };
    auto stemEnd = [&](const ChordSummary& chord) {
        return beam.up ? stepY(chord.high, t) - stemLength : stepY(chord.low, t) + stemLength;
    };
    beam.x1 = stemX(chords.front());
    beam.x2 = stemX(chords.back());
    beam.y1 = stemEnd(chords.front());
    // The slope is held to one line spacing over the whole group: stem ends at 100 and 130 give a
    // beam from 100 to 108.
    const double rise = std::clamp(stemEnd(chords.back()) - beam.y1, -8.0, 8.0);
    beam.y2 = beam.y1 + rise;
    double shift = 0;
    for (const ChordSummary& chord : chords) {
        // Positive when an up-stem would be cut short. With stems evenly spaced and ending at 100,
        // 90 and 104, the beam passes the middle one at 102, which is 12 too low, so it is raised
        // to run from 88 to 92.
        const double d = beam.yAt(stemX(chord)) - stemEnd(chord);
        shift = beam.up ? std::max(shift, d) : std::max(shift, -d);
    }
    const double moved = beam.up ? -shift : shift;
    beam.y1 += moved;
    beam.y2 += moved;
    return beam;
}

namespace {

// One painting of the staff, part by part: the lines, clef, key and time that stand still, then
// the bars that scroll under the cursor, each its heads, stems and flags, then its beams.
class StaffPainting {
  public:
    // Keeps references to the painter and the tab, so an object is meant to live for one painting.
    // The cursor is limited here again because paintStaff can be called without paintView.
    StaffPainting(QPainter& p, QSizeF size, const Tab& tab, double c, StaffLog* log)
        : p_(p),
          size_(size),
          tab_(tab),
          c_(tab_paint::safeCursor(c)),
          log_(log),
          w_(size.width()),
          t_(bottomLine(size.height())),
          played_(QColor::fromRgba(tab_paint::playedInk)),
          toCome_(QColor::fromRgba(tab_paint::ink)),
          current_(QColor::fromRgba(tab_paint::accent)) {}

    void paint() {
        p_.setRenderHint(QPainter::Antialiasing);
        paintStill();
        // The bars scroll under the clef: what they draw is cut off at the clef's right edge, so
        // that no sliver of a bar line, ledger line or stem stands over it. The band's height is
        // not cut.
        p_.save();
        // Reaches one height above and two below the origin, so ledger lines and stems outside the
        // band survive. The right edge is kept at or beyond the clef so that a narrow drawing does
        // not give a negative width.
        const QRectF music(QPointF(clefRight(), -size_.height()),
                           QPointF(std::max(w_, clefRight()), 2 * size_.height()));
        // Narrows a clip the caller has set, such as the sheet's rounded one; replacing it would
        // let notes spill over the sheet's edge.
        p_.setClipRect(music, p_.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
        const auto [first, last] = tab_paint::visibleClicks(c_, w_);
        paintBarLines(first, last);
        std::map<int, QPointF> lastHead;  // by string, carried from bar to bar for ties
        const std::int64_t lastBar = tab_.barNumberAt(static_cast<double>(last)) + 1;
        // Bars must go from left to right, because lastHead has to hold the preceding head on a
        // string when a tied note is reached.
        for (std::int64_t j = tab_.barNumberAt(static_cast<double>(first)); j <= lastBar; ++j) paintBar(j, lastHead);
        p_.restore();
        // Drawn after the clip is lifted and on top of the notes, at the same quarter of the width
        // as the strip's cursor line.
        stroke(p_, {w_ / 4, t_ - 46}, {w_ / 4, t_ + 14}, current_, 2);
    }

  private:
    // One bar as it is laid out: its steps' heads and places, and its beam groups.
    struct Bar {
        double start = 0;
        const std::vector<TabStep>* steps = nullptr;
        int unit = 4;
        std::vector<std::vector<Head>> heads;
        std::vector<std::vector<std::size_t>> groups;
        std::vector<Beam> beams;
        // Index into both groups and beams, which grow together; -1 marks a step that draws its
        // own stem and flag.
        std::vector<int> groupOf;
        // Steps that are not painted because they, or the start of their beam group, have reached
        // the clef.
        std::vector<bool> hidden;
    };

    double y(int step) const { return stepY(step, t_); }
    // The 8 pixels match the centre of the fret number in the strip, so a head stands right above
    // its number.
    double headX(const Bar& bar, std::size_t si) const { return xOf(bar.start + (*bar.steps)[si].at, c_, w_) + 8; }
    // Length in quarter notes: one click is 1 in a bar with unit 4 and 0.5 in a bar with unit 8.
    static double quarters(const Bar& bar, std::size_t si) { return (*bar.steps)[si].length * 4 / bar.unit; }
    // A step that reaches the clef goes whole: cut off, its ledger lines, stem, flag or accidental
    // would stand beside the clef as a stray mark.
    bool underClef(const Bar& bar, std::size_t si) const { return headX(bar, si) - headHalf - 10 < clefRight(); }

    QColor colourOf(double start, double length) const {
        switch (tab_paint::stateOf(c_, start, length)) {
        case tab_paint::StepState::current: return current_;
        case tab_paint::StepState::played: return played_;
        case tab_paint::StepState::toCome: break;
        }
        return toCome_;
    }

    // The five lines, the clef, the key's signs and the time of the bar under the cursor.
    void paintStill() {
        for (int i = 0; i < 5; ++i)
            stroke(p_, {0, t_ - 8 * i}, {w_, t_ - 8 * i}, QColor::fromRgba(tab_paint::stringLine()), 1);
        glyph(p_, clefG, played_, {clefX, t_ - 8});

        // Staff steps of the signs in the order they are written. A key of 2 takes the first two
        // sharps, steps 38 and 35, at x 34 and 43.
        static constexpr std::array<int, 7> flatSteps{34, 37, 33, 36, 32, 35, 31};
        static constexpr std::array<int, 7> sharpSteps{38, 35, 39, 36, 33, 37, 34};
        // Keeps the sign count within the seven entries of the tables.
        const int key = std::clamp(tab_.fifths(), -7, 7);
        const int signs = std::abs(key);
        for (int j = 0; j < signs; ++j) {
            const auto i = static_cast<std::size_t>(j);
            glyph(p_, key > 0 ? sharp : flat, played_, {34.0 + 9 * j, y(key > 0 ? sharpSteps[i] : flatSteps[i])});
        }
        const std::int64_t underCursor = tab_.barNumberAt(c_);
        // The time comes after the signs: x is 34 without any and 34 + 18 + 3 = 55 with two. It
        // follows the bar under the cursor and so switches as the cursor crosses the bar line.
        timeSignature(p_, tab_.beatsOf(underCursor), tab_.unitOf(underCursor), played_,
                      {34.0 + 9 * signs + (signs > 0 ? 3 : 0), t_});
    }

    void paintBarLines(std::int64_t first, std::int64_t last) {
        for (std::int64_t click = first; click <= last; ++click) {
            if (tab_paint::inBar(tab_, click) != 0) continue;
            const double x = xOf(static_cast<double>(click), c_, w_);
            stroke(p_, {x, t_}, {x, t_ - 32}, played_, 1.5);
        }
    }

    void paintBar(std::int64_t j, std::map<int, QPointF>& lastHead) {
        const std::int64_t index = tab_.indexOf(j);
        Bar bar;
        bar.start = tab_.barStart(j);
        bar.steps = &tab_.bars()[static_cast<std::size_t>(index)].steps;
        bar.unit = tab_.unitOf(j);
        // Compares with the running bar before, so the first bar of a pass also announces its time
        // when the tab's last bar has a different one. The digits end 3 pixels left of the bar
        // line.
        if (tab_.beatsOf(j) != tab_.beatsOf(j - 1) || bar.unit != tab_.unitOf(j - 1)) {
            const double x = xOf(bar.start, c_, w_);
            if (x > -40 && x < w_ + 40)
                timeSignature(p_, tab_.beatsOf(j), bar.unit, c_ >= bar.start ? played_ : toCome_, {x - 3, t_}, true);
        }
        // Layout comes before painting because stems are drawn up to beams that must already be
        // placed. The beams follow the steps and cover the stem ends.
        layOut(bar, index);
        for (std::size_t si = 0; si < bar.steps->size(); ++si) paintStep(bar, si, lastHead);
        for (std::size_t gi = 0; gi < bar.groups.size(); ++gi) paintBeam(bar, gi);
    }

    // The heads of every step, and the beam groups over the steps that have heads to beam.
    void layOut(Bar& bar, std::int64_t index) {
        const std::vector<TabStep>& steps = *bar.steps;
        const auto marks = accidentalsOf(tab_, index);
        bar.heads.resize(steps.size());
        for (std::size_t si = 0; si < steps.size(); ++si)
            bar.heads[si] = headsOf(tab_, steps[si], si < marks.size() ? marks[si] : std::vector<std::optional<int>>{});
        bar.groupOf.assign(steps.size(), -1);
        bar.hidden.assign(steps.size(), false);
        // Set for all steps before the groups are visited, since a group that starts under the
        // clef hides further steps below.
        for (std::size_t si = 0; si < steps.size(); ++si) bar.hidden[si] = underClef(bar, si);
        for (const auto& group : tab_.beams(index)) {
            std::vector<std::size_t> kept;
            std::vector<ChordSummary> chords;
            for (int si : group) {
                const auto s = static_cast<std::size_t>(si);
                // Rests and steps whose notes have no pitch drop out of the group; the beam joins
                // the steps on both sides of them. The size test also refuses a negative index,
                // which the cast turns into a huge one.
                if (s >= steps.size() || bar.heads[s].empty()) continue;
                kept.push_back(s);
                chords.push_back({bar.heads[s].back().at.step, bar.heads[s].front().at.step, headX(bar, s)});
            }
            // A single step left over keeps groupOf at -1 and gets a flag like an unbeamed one.
            if (kept.size() < 2) continue;
            // A group whose first step went under the clef goes whole with it, beam and all.
            if (underClef(bar, kept.front())) {
                for (std::size_t s : kept) bar.hidden[s] = true;
                continue;
            }
            // The group is not yet added, so the current size is the index it is about to get.
            for (std::size_t s : kept) bar.groupOf[s] = static_cast<int>(bar.groups.size());
            bar.groups.push_back(kept);
            bar.beams.push_back(beamOver(chords, t_));
            if (log_ != nullptr) log_->beams.push_back(bar.beams.back());
        }
    }

    // A step's rest, or its heads with their ledger lines, accidentals, dots and ties, and its stem
    // and flag (a beamed step's stem reaches its beam).
    void paintStep(const Bar& bar, std::size_t si, std::map<int, QPointF>& lastHead) {
        const TabStep& step = (*bar.steps)[si];
        const double g = headX(bar, si);
        const double q = quarters(bar, si);
        const auto& chord = bar.heads[si];
        // The earlier heads on these strings are read before the next loop overwrites them;
        // otherwise a tie would start at its own note.
        std::vector<std::optional<QPointF>> before;
        for (const Head& head : chord) {
            const auto found = lastHead.find(head.note->string);
            before.push_back(found != lastHead.end() ? std::optional<QPointF>(found->second) : std::nullopt);
        }
        // Recorded before the early return, so a head that is off screen or under the clef can
        // still be the start of a tie into view.
        for (const Head& head : chord) lastHead[head.note->string] = QPointF(g, y(head.at.step));
        if (g < -40 || g > w_ + 40 || bar.hidden[si]) return;
        const QColor colour = colourOf(bar.start + step.at, step.length);

        if (step.notes.empty()) {
            // Picks the longest rest that fits: 1.5 quarters gives a quarter rest, and the dot is
            // added below.
            const char32_t rest = q >= 4 ? restWhole : q >= 2 ? restHalf : q >= 1 ? restQuarter : q >= 0.5 ? rest8 : rest16;
            glyph(p_, rest, colour, {g - 4, q >= 4 ? t_ - 24 : t_ - 16});
            if (dotted(q)) glyph(p_, dot, colour, {g + 8, t_ - 20});
            return;
        }
        // The step has notes but none with a pitch; it stays blank, since a rest here would be
        // wrong.
        if (chord.empty()) return;
        const int low = chord.front().at.step;
        const int high = chord.back().at.step;
        // The same rule as in beamOver: steps 28 and 38 average 33, so the stem goes up. Ties
        // curve to the side away from the stem, below the head for an up-stem, as y grows
        // downwards.
        const bool up = (low + high) / 2.0 < 34;
        const double sigma = up ? 1 : -1;
        for (std::size_t h = 0; h < chord.size(); ++h) {
            const Head& head = chord[h];
            const int s = head.at.step;
            const double hy = y(s);
            // Ledger lines fall on even steps beyond the staff. Step 25 gets lines at 28 and 26,
            // while step 29 hangs under the bottom line and needs none; above, step 42 gets 40 and
            // 42.
            for (int ledger = 28; ledger >= s; ledger -= 2) stroke(p_, {g - 8, y(ledger)}, {g + 8, y(ledger)}, colour, 1.4);
            for (int ledger = 40; ledger <= s; ledger += 2) stroke(p_, {g - 8, y(ledger)}, {g + 8, y(ledger)}, colour, 1.4);
            glyph(p_, q >= 2 ? headHalf_ : headBlack, colour, {g - headHalf, hy});
            if (head.accidental)
                glyph(p_, *head.accidental < 0 ? flat : *head.accidental == 0 ? natural : sharp, colour,
                      {g - headHalf - 10, hy});
            // Even steps are lines, where a dot would be hard to see, so it moves up into the
            // space above.
            if (dotted(q)) glyph(p_, dot, colour, {g + headHalf + 3, s % 2 == 0 ? y(s + 1) : hy});
            // A tied note is drawn without its curve when no earlier head on that string has been
            // laid out in this painting, as at the left end of the range.
            if (head.note->tie() && before[h]) {
                const QPointF from(before[h]->x() + headHalf + 1, hy + 4 * sigma);
                const QPointF to(g - headHalf - 1, hy + 4 * sigma);
                QPainterPath tie(from);
                tie.quadTo(QPointF((from.x() + to.x()) / 2, hy + 11 * sigma), to);
                p_.setPen(QPen(colour, 1.4));
                p_.setBrush(Qt::NoBrush);
                p_.drawPath(tie);
                if (log_ != nullptr) log_->ties.push_back(tie);
            }
        }
        if (bar.groupOf[si] >= 0) {
            const Beam& beam = bar.beams[static_cast<std::size_t>(bar.groupOf[si])];
            const double x = g + (beam.up ? stemInset : -stemInset);
            // Starts at the head farthest from the beam, so one stem runs through the whole chord,
            // and ends at the beam's height at this x.
            stroke(p_, {x, beam.up ? y(low) : y(high)}, {x, beam.yAt(x)}, colour, 1.4);
        } else if (q < 4) {
            const double x = g + (up ? stemInset : -stemInset);
            const double end = up ? y(high) - stemLength : y(low) + stemLength;
            stroke(p_, {x, up ? y(low) : y(high)}, {x, end}, colour, 1.4);
            // A step of 4 quarters or more has no stem, and one of 1 or more no flag. At 0.5 and
            // above it is a single flag, below that a double one.
            if (q < 1) glyph(p_, q >= 0.5 ? (up ? flag8Up : flag8Down) : (up ? flag16Up : flag16Down), colour, {x - 0.5, end});
        }
    }

    // A beam group's beams, level by level: a level joins the neighbouring stems that reach it,
    // and a stem alone at its level takes a stub toward its neighbour.
    void paintBeam(const Bar& bar, std::size_t gi) {
        const auto& group = bar.groups[gi];
        const Beam& beam = bar.beams[gi];
        std::vector<int> counts;
        std::vector<double> stems;
        int most = 0;
        for (std::size_t s : group) {
            counts.push_back(beamCount(quarters(bar, s)));
            stems.push_back(headX(bar, s) + (beam.up ? stemInset : -stemInset));
            most = std::max(most, counts.back());
        }
        const double toward = beam.up ? 1 : -1;  // toward the heads
        auto fill = [&](double xa, double xb, int level, QColor colour) {
            // Level 1 lies on the stem ends and further levels follow 6 pixels apart towards the
            // heads, so extra beams do not lengthen the stems.
            const double offset = (level - 1) * 6 * toward;
            const double ya = beam.yAt(xa) + offset;
            const double yb = beam.yAt(xb) + offset;
            QPainterPath shape(QPointF(xa, ya));
            shape.lineTo(xb, yb);
            shape.lineTo(xb, yb + beamThickness * toward);
            shape.lineTo(xa, ya + beamThickness * toward);
            shape.closeSubpath();
            p_.fillPath(shape, colour);
            if (log_ != nullptr) log_->segments.push_back({xa, xb, level, beam});
        };
        const std::size_t n = group.size();
        for (int level = 1; level <= most; ++level) {
            for (std::size_t k = 0; k < n; ++k) {
                if (counts[k] < level) continue;
                const std::size_t s = group[k];
                const QColor colour = colourOf(bar.start + (*bar.steps)[s].at, (*bar.steps)[s].length);
                if (k + 1 < n && counts[k + 1] >= level) {
                    // The 0.7 on both ends is half the stem's width, so the beam closes flush with
                    // the stems' outer edges. A stretch takes the colour of the step at its left.
                    fill(stems[k] - 0.7, stems[k + 1] + 0.7, level, colour);
                } else if (k == 0 || counts[k - 1] < level) {
                    // Reached when neither neighbour has this level. A dotted eighth and a
                    // sixteenth have counts 1 and 2: level 1 joins them, and at level 2 the last
                    // stem gets a stub to the left. Other stems point right. A group has at least
                    // two steps, so the neighbour exists.
                    const bool lastStep = k + 1 == n;
                    const double neighbour = lastStep ? stems[k - 1] : stems[k + 1];
                    // At most one head wide, and no more than half the way to the neighbour, so
                    // that a stub does not look like a joining beam.
                    const double o = std::min(std::abs(stems[k] - neighbour) / 2, 2 * headHalf);
                    if (lastStep)
                        fill(stems[k] - o, stems[k] + 0.7, level, colour);
                    else
                        fill(stems[k] - 0.7, stems[k] + o, level, colour);
                }
            }
        }
    }

    QPainter& p_;
    QSizeF size_;
    const Tab& tab_;
    double c_;
    StaffLog* log_;
    double w_;
    double t_;
    QColor played_;
    QColor toCome_;
    QColor current_;
};

}  // namespace

void paintStaff(QPainter& p, QSizeF size, const Tab& tab, double c, StaffLog* log) {
    // Sets the thread's log for the free functions stroke and glyph, and clears it even if
    // painting throws; a pointer left behind would outlive the caller's log. Beams, segments and
    // ties are logged through the object's own pointer.
    struct Logging {
        explicit Logging(StaffLog* log) { staffLog = log; }
        ~Logging() { staffLog = nullptr; }
        Logging(const Logging&) = delete;
        Logging& operator=(const Logging&) = delete;
    } logging(log);
    StaffPainting(p, size, tab, c, log).paint();
}

}  // namespace ondrel::app::tab_staff

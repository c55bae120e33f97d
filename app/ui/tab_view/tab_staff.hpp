#pragma once
// Standard notation on a treble staff in the band above the tab strip: clef, key and time
// signatures, heads with their ledger lines, accidentals, dots and ties, stems, flags, beams and
// rests, scrolling with the strip under the same cursor.
//
// Glyphs are addressed by SMuFL code points at size 32 (four line spacings of 8) and placed by
// their alphabetic baseline. An installed "Bravura" draws them; without it they are drawn as
// vector shapes of our own on the same metrics (a head 9.44 wide centred on its baseline).
#include "app/lessons/tab.hpp"

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPointF>
#include <QSizeF>

#include <cstdint>
#include <vector>

namespace ondrel::app::tab_staff {

inline constexpr double headHalf = 4.72;   // half a note head's width
inline constexpr double stemInset = 4.12;  // the stem's x from the head's centre
inline constexpr double stemLength = 26;   // beyond the outermost head
inline constexpr double beamThickness = 4;
inline constexpr double clefX = 6;  // the clef's left edge

// The bottom line of a staff band h high.
inline double bottomLine(double h) { return h - 30; }
// y of staff step s (letter index + 7 × octave as written) with the bottom line at t.
inline double stepY(int s, double t) { return t - (s - 30) * 4.0; }

// Whether glyphs come from an installed Bravura (else from our own shapes).
bool bravuraInstalled();
// One glyph in that colour with its baseline (and left edge) at the point.
void glyph(QPainter& painter, char32_t code, QColor colour, QPointF at);
// A glyph's advance width at size 32.
double advance(char32_t code);
// The clef's right edge: the bars are drawn only right of it.
double clefRight();
// The time signature upper / lower at (x, y) with y the staff's bottom line; with right the
// signature ends at x.
void timeSignature(QPainter& painter, int upper, int lower, QColor colour, QPointF at, bool right = false);
double timeSignatureWidth(int upper, int lower);

// A beam line of a group: its stems go up or down; the line runs from (x1, y1) to (x2, y2).
struct Beam {
    bool up = true;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    double yAt(double x) const { return x2 == x1 ? y1 : y1 + (x - x1) * (y2 - y1) / (x2 - x1); }
};

// One step of a beam group: the highest and lowest written step of its notes and its head centre.
struct ChordSummary {
    int high = 0;
    int low = 0;
    double x = 0;
};

// The beam over a group of chords on a staff whose bottom line is at t: the rise held to one
// line spacing, the line moved so that no stem is shorter than 26 beyond its outermost head.
Beam beamOver(const std::vector<ChordSummary>& chords, double t);

// What a staff painting drew, for checking its geometry: every glyph, line and beam segment.
struct StaffLog {
    struct Glyph {
        char32_t code;
        QPointF at;
        QRgb colour;
    };
    struct Line {
        QPointF a, b;
        double width;
        QRgb colour;
    };
    struct Segment {
        double xa, xb;
        int level;
        Beam beam;
    };
    std::vector<Glyph> glyphs;
    std::vector<Line> lines;
    std::vector<Segment> segments;
    std::vector<Beam> beams;
    std::vector<QPainterPath> ties;
};

// The staff band of a drawing w × h (h is 110 in the view) at cursor c; with a log, what was
// drawn is also written there.
void paintStaff(QPainter& painter, QSizeF size, const Tab& tab, double c, StaffLog* log = nullptr);

}  // namespace ondrel::app::tab_staff

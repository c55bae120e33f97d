#pragma once
// The take editor's view and gestures as functions of the take tool's state: the visible span,
// zooming, the time under a point of the canvas, a tap (a sung note or a new position), a drag's
// selection, following the play head and the span to play. None of them talks to the engine; the
// tool (TakeToolModel) applies them and sends what follows.
#include "app/ui/voice/take_tool_state.hpp"

#include <QPointF>
#include <QSizeF>

#include <optional>
#include <utility>

namespace ondrel::app {

// The shortest visible span, seconds.
inline constexpr double takeShortestSpan = 0.25;

// The shown take's length, never under 0.01 s (also without a take).
double takeLengthOf(const TakeToolState& state);
// The visible length: the span while zoomed, else the whole take, never more than the take.
double viewSpanOf(const TakeToolState& state);
// The visible (start, end).
std::pair<double, double> viewOf(const TakeToolState& state);
bool zoomedIn(const TakeToolState& state);

// Shows a span from a start: none, or a span of at least the take, shows the whole take; a span
// is at least 0.25 s and its start is kept within the take.
void setView(TakeToolState& state, std::optional<double> span, double start);
// The span times the factor, about the same centre.
void zoomView(TakeToolState& state, double factor);
// The selection with a tenth of its length on either side; nothing without a selection.
void zoomToSelection(TakeToolState& state);
// While zoomed and the play head stands outside the view, the view moves (same span) to put it at
// a tenth of the width. True when the view moved.
bool followPlayhead(TakeToolState& state, double playhead);
// A tap or drag on the overview strip while zoomed: centres the view on the time at x.
void centreViewAt(TakeToolState& state, double x, double width);

// The time under a horizontal canvas position, within the take.
double timeUnder(const TakeToolState& state, double x, double width);

// What a tap on the canvas does: select a sung note's span (padded by 0.05 s) with the note, or
// move the position (selection and note cleared).
struct TakeTap {
    std::optional<std::pair<double, double>> span;  // with note: the note's padded span
    std::optional<TakeNote> note;
    double time = 0;  // the time under the tap
};
TakeTap tapAt(const TakeToolState& state, QPointF point, QSizeF canvas);

// The span a drag from the anchor to a time selects.
std::pair<double, double> dragSpan(double anchor, double time);
// The selection a finished drag hands on: none for one of 0.03 s or less.
std::optional<std::pair<double, double>> dragResult(const std::optional<std::pair<double, double>>& selection);

// The span to play (the selection, else the position to the end) and whether it loops; none
// without a take or for a span under 0.02 s.
struct TakePlay {
    double from = 0;
    double to = 0;
    bool looping = false;
};
std::optional<TakePlay> playOf(const TakeToolState& state);

}  // namespace ondrel::app

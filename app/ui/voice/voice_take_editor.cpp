/*
 * Computes the visible stretch of a take and what pointer gestures and the play command mean, with
 * no drawing and no state of its own. The view lives in the TakeToolState passed in: an empty span
 * means the whole take, and each zoom, follow or centring step here writes it through setView,
 * which applies the limits. Taps reuse TakePainter's lanes and pitch scale, so a hit matches the
 * drawn note. The tap, drag and play functions only return a result for the caller to apply.
 */
#include "app/ui/voice/voice_take_editor.hpp"

#include "app/ui/voice/voice_take_painter.hpp"

#include <algorithm>
#include <cmath>

namespace ondrel::app {

double takeLengthOf(const TakeToolState& state) { return std::max(state.take ? state.take->seconds : 0.0, 0.01); }

double viewSpanOf(const TakeToolState& state) {
    const double length = takeLengthOf(state);
    return std::min(state.span.value_or(length), length);
}

std::pair<double, double> viewOf(const TakeToolState& state) {
    return {state.viewStart, state.viewStart + viewSpanOf(state)};
}

bool zoomedIn(const TakeToolState& state) { return state.span.has_value(); }

void setView(TakeToolState& state, std::optional<double> span, double start) {
    const double length = takeLengthOf(state);
    if (span && *span < length)
        state.span = std::max(*span, takeShortestSpan);
    else
        state.span.reset();
    // Keeps the right edge inside the take: with a 10 s take and a 4 s span, a start of 8 becomes
    // 6. The span has to be settled first because it sets this limit.
    state.viewStart = state.span ? std::clamp(start, 0.0, length - *state.span) : 0.0;
}

void zoomView(TakeToolState& state, double factor) {
    const double span = viewSpanOf(state);
    // Start 2 with span 4 and factor 0.5 gives span 2 from 3, so the centre stays at 4 unless
    // setView limits the result.
    setView(state, span * factor, state.viewStart + span / 2 - span * factor / 2);
}

void zoomToSelection(TakeToolState& state) {
    if (!state.selection) return;
    const auto [start, end] = *state.selection;
    const double length = end - start;
    const double margin = 0.1 * length;
    setView(state, length + 2 * margin, start - margin);
}

bool followPlayhead(TakeToolState& state, double playhead) {
    if (!state.span) return false;
    const double span = viewSpanOf(state);
    if (playhead >= state.viewStart && playhead <= state.viewStart + span) return false;
    setView(state, state.span, playhead - 0.1 * span);
    return true;
}

void centreViewAt(TakeToolState& state, double x, double width) {
    if (!state.span || width <= 0) return;
    // The strip shows the whole take, so x is scaled by the full length here, not by the visible
    // span as in timeUnder.
    const double time = x / width * (state.take ? state.take->seconds : 0.0);
    setView(state, state.span, time - viewSpanOf(state) / 2);
}

double timeUnder(const TakeToolState& state, double x, double width) {
    const double length = state.take ? state.take->seconds : 0.0;
    if (width <= 0) return 0;
    return std::clamp(state.viewStart + x / width * viewSpanOf(state), 0.0, std::max(length, 0.0));
}

TakeTap tapAt(const TakeToolState& state, QPointF point, QSizeF canvas) {
    TakeTap tap;
    tap.time = timeUnder(state, point.x(), canvas.width());
    if (!state.take || !state.take->report || !state.layers.contains(TakeLayer::notes)) return tap;
    const TakeLanes lanes = TakePainter::lanes(canvas);
    if (!lanes.pitch.contains(point)) return tap;
    const TakeReport& report = *state.take->report;
    const std::pair<double, double> range = TakePainter::pitchRange(&report);
    for (const TakeNote& note : report.notes()) {
        if (tap.time < note.start - 0.03 || tap.time > note.end + 0.03) continue;
        const double line = TakePainter::yOf(note.pitch, lanes.pitch.top(), lanes.pitch.bottom(), range);
        // A note is hit within 16 px of its line and 0.03 s of its ends; the first match in report
        // order wins.
        if (std::abs(point.y() - line) >= 16) continue;
        tap.span = std::pair{std::max(note.start - 0.05, 0.0), std::min(note.end + 0.05, state.take->seconds)};
        tap.note = note;
        return tap;
    }
    return tap;
}

std::pair<double, double> dragSpan(double anchor, double time) { return {std::min(anchor, time), std::max(anchor, time)}; }

std::optional<std::pair<double, double>> dragResult(const std::optional<std::pair<double, double>>& selection) {
    // Longer than 0.03 s, by more than the rounding of the times under the pointer.
    if (selection && selection->second - selection->first > 0.03 + 1e-9) return selection;
    return std::nullopt;
}

std::optional<TakePlay> playOf(const TakeToolState& state) {
    if (!state.take) return std::nullopt;
    TakePlay play;
    if (state.selection) {
        play = {state.selection->first, state.selection->second, state.loop};
    } else {
        play = {state.position, state.take->seconds, false};
    }
    // With the position at 9.99 of a 10 s take only 0.01 s is left, so there is nothing to play.
    if (play.to - play.from < 0.02) return std::nullopt;
    return play;
}

}  // namespace ondrel::app

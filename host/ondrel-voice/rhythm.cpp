#include "ondrel-voice/rhythm.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ondrel::voice {
namespace {

double mean_of(std::span<const double> values) {
    double sum = 0;
    for (double v : values) sum += v;
    return sum / static_cast<double>(values.size());
}

std::optional<double> median_of(std::span<const double> values) {
    const auto stats = stats_of(values);
    if (!stats) return std::nullopt;
    return stats->median;
}

double nearest_offset(double time, std::span<const double> grid) {
    double best = grid.front();
    for (double point : grid)
        if (std::abs(time - point) < std::abs(time - best)) best = point;
    return time - best;
}

// The period near the median interval that the onsets fit best, with how well they fit it.
void find_pulse(Rhythm& out, std::span<const double> onsets) {
    std::vector<double> intervals = differences(onsets);
    std::sort(intervals.begin(), intervals.end());
    const double m = intervals[intervals.size() / 2];
    const double n = static_cast<double>(onsets.size());
    double best_r = 0, best_d = 0, best_phase = 0;
    bool found = false;
    // Candidates 1 ms apart from 0.8 m to 1.2 m, counted so no candidate is lost to rounding.
    const double last = 1.2 * m;
    for (std::size_t step = 0;; ++step) {
        const double d = 0.8 * m + 0.001 * static_cast<double>(step);
        if (!(d <= last) || step > 10'000'000) break;
        double x = 0, y = 0;
        for (double t : onsets) {
            const double angle = 2 * std::numbers::pi * t / d;
            x += std::cos(angle);
            y += std::sin(angle);
        }
        const double r = std::sqrt(x * x + y * y) / n;
        if (r > best_r) {
            best_r = r;
            best_d = d;
            best_phase = std::atan2(y, x);
            found = true;
        }
    }
    out.steadiness = found ? best_r : 0.0;
    if (!found || best_r < 0.6) return;
    out.pulse = best_d;
    std::vector<double> offsets;
    for (double t : onsets) {
        double f = t / best_d - best_phase / (2 * std::numbers::pi);
        f -= std::floor(f);
        if (f > 0.5) f -= 1.0;
        offsets.push_back(f * best_d);
    }
    const double mean = mean_of(offsets);
    double sum = 0;
    for (double o : offsets) sum += (o - mean) * (o - mean);
    out.deviation_ms = std::sqrt(sum / static_cast<double>(offsets.size())) * 1000.0;
}

}  // namespace

std::vector<double> beat_grid(std::span<const double> beats, std::uint32_t subdivision) {
    std::vector<double> grid;
    if (beats.empty()) return grid;
    const std::uint32_t parts = std::max<std::uint32_t>(subdivision, 1);
    for (std::size_t k = 0; k + 1 < beats.size(); ++k)
        for (std::uint32_t j = 0; j < parts; ++j)
            grid.push_back(beats[k] + (beats[k + 1] - beats[k]) * static_cast<double>(j) / static_cast<double>(parts));
    grid.push_back(beats.back());
    return grid;
}

std::vector<double> nearest_grid_offsets(std::span<const double> times, std::span<const double> grid) {
    std::vector<double> offsets;
    if (grid.empty()) return offsets;
    for (double t : times) offsets.push_back(nearest_offset(t, grid));
    return offsets;
}

Rhythm rhythm_of(std::span<const double> onsets, const AnalysisTarget& target) {
    Rhythm out;
    out.onsets = onsets.size();
    if (onsets.size() >= 6) find_pulse(out, onsets);

    if (target.beats && target.beats->size() >= 2 && !onsets.empty()) {
        const auto grid = beat_grid(*target.beats, target.subdivision);
        const auto offsets = nearest_grid_offsets(onsets, grid);
        const double mean = mean_of(offsets);
        out.ahead_behind_ms = mean * 1000.0;
        std::vector<double> errors;
        for (double t : onsets) errors.push_back(std::abs(nearest_offset(t - mean, grid)) * 1000.0);
        out.beat_error_ms = median_of(errors);
    }
    return out;
}

std::vector<std::optional<double>> score_timing(Rhythm& rhythm, std::span<const SungNote> notes,
                                                std::span<const std::optional<NoteMatch>> matches,
                                                std::span<const TargetNote> targets) {
    std::vector<std::optional<double>> errors(notes.size());
    std::vector<std::pair<std::size_t, double>> pairs;
    std::vector<std::uint64_t> taken;
    for (std::size_t i = 0; i < notes.size() && i < matches.size(); ++i) {
        if (!matches[i] || matches[i]->index >= targets.size()) continue;
        if (std::find(taken.begin(), taken.end(), matches[i]->index) != taken.end()) continue;
        taken.push_back(matches[i]->index);
        pairs.emplace_back(i, notes[i].start - targets[matches[i]->index].start);
    }
    if (pairs.size() < 2) return errors;
    std::vector<double> offsets;
    for (const auto& [i, d] : pairs) offsets.push_back(d);
    const double mean = mean_of(offsets);
    rhythm.score_ahead_behind_ms = mean * 1000.0;
    std::vector<double> distances;
    for (double d : offsets) distances.push_back(std::abs(d - mean) * 1000.0);
    rhythm.score_onset_error_ms = median_of(distances);
    for (const auto& [i, d] : pairs) errors[i] = (d - mean) * 1000.0;
    return errors;
}

}  // namespace ondrel::voice

#include "ondrel-studio/voice_take.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

#include <fmt/format.h>

#include "ondrel-studio/engine.hpp"

namespace ondrel::engine {

namespace {

const wire::Value* member(const wire::Object& object, std::string_view key) {
    // The last of equal keys wins, as the writer of generic values has it.
    const wire::Value* found = nullptr;
    for (const auto& [k, v] : object) {
        if (k == key) found = &v;
    }
    return found;
}

std::optional<double> number(const wire::Value* v) {
    if (!v) return std::nullopt;
    if (const auto* u = std::get_if<std::uint64_t>(&v->data)) return double(*u);
    if (const auto* i = std::get_if<std::int64_t>(&v->data)) return double(*i);
    if (const auto* d = std::get_if<double>(&v->data)) return *d;
    return std::nullopt;
}

std::optional<p::StylePlacement> read_placement(const wire::Value& value) {
    const wire::Object* o = value.as_object();
    if (!o) return std::nullopt;
    const wire::Value* measure = member(*o, "measure");
    const auto x = number(member(*o, "value"));
    const auto percentile = number(member(*o, "percentile"));
    const auto weight = number(member(*o, "weight"));
    if (!measure || !measure->as_text() || !x || !percentile || !weight) return std::nullopt;
    p::StylePlacement placement{*measure->as_text(), *x, *percentile, std::nullopt, *weight};
    if (const wire::Value* verdict = member(*o, "verdict"); verdict && !verdict->is_null()) {
        if (!verdict->as_text()) return std::nullopt;
        placement.verdict = *verdict->as_text();
    }
    return placement;
}

}  // namespace

std::uint64_t take_limit(double rate) {
    const double whole = std::floor(rate);
    if (!(whole >= 1)) return 0;  // NaN too
    constexpr double most = double(std::numeric_limits<std::uint64_t>::max() / take_seconds);
    if (whole >= most) return std::numeric_limits<std::uint64_t>::max();
    return std::uint64_t(whole) * take_seconds;
}

std::optional<std::string> check_voice_target(const p::VoiceTarget& target) {
    for (const p::TargetNote& n : target.notes) {
        const bool times = std::isfinite(n.start) && std::isfinite(n.end) && n.start >= 0 && n.start < n.end;
        const bool pitch = std::isfinite(n.midi) && n.midi >= 0 && n.midi <= 127;
        if (!times || !pitch) {
            return fmt::format("a target note from {} s to {} s at MIDI {} is not a note",
                               plain_number(n.start), plain_number(n.end), plain_number(n.midi));
        }
    }
    if (target.beat) {
        const p::BeatGrid& grid = *target.beat;
        // A tenth of a second itself is too fast a beat.
        if (!std::isfinite(grid.first) || !std::isfinite(grid.period) || !(grid.period > 0.1f)) {
            return fmt::format("a beat every {} s is not a beat (more than 0.1 s)",
                               plain_number(grid.period));
        }
        if (grid.subdivision && (*grid.subdivision < 1 || *grid.subdivision > 4)) {
            return std::string("a beat divides into 1 to 4 parts");
        }
    }
    return std::nullopt;
}

std::vector<float> take_peaks(std::span<const float> samples, std::uint64_t hop) {
    const std::size_t step = std::size_t(std::max<std::uint64_t>(hop, 1));
    std::vector<float> peaks;
    peaks.reserve(samples.size() / step + 1);
    for (std::size_t at = 0, end = 0; at < samples.size(); at = end) {
        end = at + std::min(step, samples.size() - at);
        float peak = 0;
        for (std::size_t i = at; i < end; ++i) {
            if (!std::isnan(samples[i])) peak = std::max(peak, std::abs(samples[i]));
        }
        peak = std::min(peak, 1.0f);
        peaks.push_back(float(std::round(double(peak) * 1000.0) / 1000.0));
    }
    return peaks;
}

std::vector<double> beat_times(double first, double period, double seconds) {
    std::vector<double> beats;
    if (!(period > 0) || !std::isfinite(first) || !std::isfinite(period)) return beats;
    // The grid's beat within one period before the start stands for all that come earlier; fmod is
    // exact, so the grid keeps its phase however far back it was placed.
    const double start = first < -period ? std::fmod(first, period) : first;
    const double last = seconds + period;
    for (std::uint64_t k = 0;; ++k) {
        const double t = start + double(k) * period;
        if (!(t <= last)) break;
        beats.push_back(t);
    }
    return beats;
}

std::vector<std::pair<float, float>> gap_seconds(const Gaps& gaps, double rate, double seconds) {
    std::vector<std::pair<float, float>> out;
    for (const auto& [position, length] : gaps) {
        const double start = std::floor(double(position) / rate * 1000.0) / 1000.0;
        const double span = std::floor(double(length) / rate * 1000.0) / 1000.0;
        if (start < seconds) out.emplace_back(float(start), float(span));
    }
    return out;
}

TakeTarget take_target(const std::optional<p::VoiceTarget>& target, double seconds) {
    TakeTarget t;
    if (!target) return t;
    std::vector<std::array<double, 3>> notes;
    notes.reserve(target->notes.size());
    for (const p::TargetNote& n : target->notes)
        notes.push_back({double(n.start), double(n.end), double(n.midi)});
    t.notes = std::move(notes);
    if (target->beat) {
        t.beats = beat_times(double(target->beat->first), double(target->beat->period), seconds);
        t.subdivision = target->beat->subdivision.value_or(2);
    }
    return t;
}

std::optional<std::vector<p::StyleStanding>> read_standings(const wire::Value& value) {
    const wire::Array* list = value.as_array();
    if (!list) return std::nullopt;
    std::vector<p::StyleStanding> standings;
    standings.reserve(list->size());
    for (const wire::Value& item : *list) {
        const wire::Object* o = item.as_object();
        if (!o) return std::nullopt;
        const wire::Value* style = member(*o, "style");
        const wire::Value* profile = member(*o, "profile");
        if (!style || !style->as_text() || !profile || !profile->as_bool()) return std::nullopt;
        p::StyleStanding standing{*style->as_text(), *profile->as_bool(), {}};
        if (const wire::Value* placements = member(*o, "placements"); placements && !placements->is_null()) {
            const wire::Array* each = placements->as_array();
            if (!each) return std::nullopt;
            for (const wire::Value& v : *each) {
                auto placement = read_placement(v);
                if (!placement) return std::nullopt;
                standing.placements.push_back(std::move(*placement));
            }
        }
        standings.push_back(std::move(standing));
    }
    return standings;
}

std::optional<TakeResult> take_analysis(const TakeAnalysisInput& input, const TakeAnalyser& analyser,
                                        std::stop_token stop) {
    const std::uint32_t rate = whole_rate(std::floor(input.rate));
    std::span<const float> samples;
    if (input.samples) {
        samples = std::span<const float>(input.samples->data(),
                                         std::min<std::size_t>(input.count, input.samples->size()));
    }
    TakeAnalyser::Analysis analysis = analyser.analyse(samples, rate, input.target, stop);
    if (stop.stop_requested() || !analysis.report) return std::nullopt;
    std::vector<p::StyleStanding> styles;
    if (analysis.standings) {
        if (auto read = read_standings(*analysis.standings)) styles = std::move(*read);
    }
    return TakeResult{std::move(*analysis.report), input.take, std::move(styles)};
}

}  // namespace ondrel::engine

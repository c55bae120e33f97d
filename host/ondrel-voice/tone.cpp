#include "ondrel-voice/tone.hpp"

#include <algorithm>
#include <cmath>
#include <functional>

namespace ondrel::voice {
namespace {

double cents_of(double hertz) { return 1200.0 * std::log2(hertz / 440.0); }
double hertz_of(double cents) { return 440.0 * std::exp2(cents / 1200.0); }

template <typename Value>
std::optional<Stats> stats_over(const NoteTones& tones, Value value) {
    std::vector<double> values;
    for (const auto& frames : tones.frames)
        for (const ToneFrame& frame : frames)
            if (const std::optional<double> v = value(frame)) values.push_back(*v);
    return stats_of(values);
}

std::optional<double> median_of(const std::optional<Stats>& stats) {
    if (!stats) return std::nullopt;
    return stats->median;
}

// The mean cents of points from..to−1 when all are voiced and lie within 50 cents of each other.
std::optional<double> steady_cents(std::span<const PitchPoint> points, std::size_t from, std::size_t to) {
    double lowest = 0, highest = 0, sum = 0;
    for (std::size_t i = from; i < to; ++i) {
        if (!points[i].hertz) return std::nullopt;
        const double cents = cents_of(*points[i].hertz);
        if (i == from) lowest = highest = cents;
        lowest = std::min(lowest, cents);
        highest = std::max(highest, cents);
        sum += cents;
    }
    if (!(highest - lowest <= 50)) return std::nullopt;
    return sum / static_cast<double>(to - from);
}

}  // namespace

NoteTones measure_note_tones(FftPlanner& planner, std::span<const float> samples, std::uint32_t rate,
                             std::span<const PitchPoint> points, std::span<const SungNote> notes,
                             double formant_ceiling) {
    NoteTones tones;
    tones.frames.reserve(notes.size());
    std::vector<std::pair<double, double>> moments;
    for (const SungNote& note : notes) {
        std::vector<ToneFrame>& frames = tones.frames.emplace_back();
        for (double t = note.start + 0.08; t < note.end - 0.03; t += 0.02) {
            const PitchPoint* point = point_at(points, t);
            if (!point || !point->hertz) continue;
            if (auto frame = measure_tone_frame(planner, samples, rate, t, *point->hertz, formant_ceiling)) {
                moments.emplace_back(frame->time, frame->hertz);
                frames.push_back(*frame);
            }
        }
    }
    const std::vector<double> cpps = cepstral_peak_prominences(planner, samples, rate, moments);
    std::size_t at = 0;
    for (const auto& frames : tones.frames) {
        tones.cpps.emplace_back(cpps.begin() + static_cast<std::ptrdiff_t>(at),
                                cpps.begin() + static_cast<std::ptrdiff_t>(at + frames.size()));
        at += frames.size();
    }
    return tones;
}

std::vector<VoiceBreak> voice_breaks(FftPlanner& planner, std::span<const float> samples, std::uint32_t rate,
                                     std::span<const PitchPoint> points, double formant_ceiling) {
    std::vector<VoiceBreak> breaks;
    const std::size_t n = points.size();
    for (std::size_t i = 20; i + 27 < n;) {
        const auto from = steady_cents(points, i - 20, i);
        const auto to = from ? steady_cents(points, i + 6, i + 26) : std::nullopt;
        if (!from || !to || std::abs(*to - *from) < 150) {
            ++i;
            continue;
        }
        const auto before =
            measure_tone_frame(planner, samples, rate, points[i - 10].time, hertz_of(*from), formant_ceiling);
        const auto after =
            measure_tone_frame(planner, samples, rate, points[i + 16].time, hertz_of(*to), formant_ceiling);
        if (before && after && before->h1h2_corrected && after->h1h2_corrected &&
            std::abs(*after->h1h2_corrected - *before->h1h2_corrected) >= 6) {
            breaks.push_back({points[i + 3].time, *from, *to, *after->h1h2_corrected - *before->h1h2_corrected});
            i += 26;
        } else {
            ++i;
        }
    }
    return breaks;
}

Tone tone_section(const NoteTones& tones, std::vector<VoiceBreak> breaks) {
    Tone tone;
    tone.h1h2 = stats_over(tones, [](const ToneFrame& f) -> std::optional<double> { return f.h1h2; });
    tone.h1h2_corrected = stats_over(tones, [](const ToneFrame& f) { return f.h1h2_corrected; });
    tone.h1a3 = stats_over(tones, [](const ToneFrame& f) { return f.h1a3; });
    tone.alpha = stats_over(tones, [](const ToneFrame& f) -> std::optional<double> { return f.alpha; });
    std::vector<double> cpps;
    for (const auto& values : tones.cpps) cpps.insert(cpps.end(), values.begin(), values.end());
    tone.cpps = stats_of(cpps);
    tone.hnr = stats_over(tones, [](const ToneFrame& f) -> std::optional<double> { return f.hnr; });
    tone.centroid = stats_over(tones, [](const ToneFrame& f) -> std::optional<double> { return f.centroid; });
    tone.subharmonics = stats_over(tones, [](const ToneFrame& f) -> std::optional<double> { return f.subharmonics; });
    tone.high_noise = stats_over(tones, [](const ToneFrame& f) -> std::optional<double> { return f.high_noise; });
    const auto spr = stats_over(tones, [](const ToneFrame& f) -> std::optional<double> { return f.spr; });
    tone.breathiness = {median_of(tone.h1h2_corrected), median_of(tone.cpps), median_of(tone.high_noise)};
    tone.pressedness = {median_of(tone.h1h2_corrected), median_of(tone.alpha), median_of(spr)};
    tone.breaks = std::move(breaks);
    return tone;
}

Resonance resonance_section(const NoteTones& tones) {
    Resonance resonance;
    resonance.spr = stats_over(tones, [](const ToneFrame& f) -> std::optional<double> { return f.spr; });
    resonance.ring_centre =
        stats_over(tones, [](const ToneFrame& f) -> std::optional<double> { return f.ring_centre; });
    auto formant = [](std::optional<Formant> ToneFrame::*field) {
        return [field](const ToneFrame& f) -> std::optional<double> {
            if (const auto& value = f.*field) return value->hertz;
            return std::nullopt;
        };
    };
    resonance.f1 = stats_over(tones, formant(&ToneFrame::f1));
    resonance.f2 = stats_over(tones, formant(&ToneFrame::f2));
    resonance.f3 = stats_over(tones, formant(&ToneFrame::f3));
    resonance.f4 = stats_over(tones, formant(&ToneFrame::f4));

    std::size_t frames = 0, high = 0, with_f1 = 0, on_f0 = 0, on_2f0 = 0;
    for (const auto& note : tones.frames)
        for (const ToneFrame& frame : note) {
            ++frames;
            if (frame.hertz > 350) ++high;
            if (!frame.f1) continue;
            ++with_f1;
            if (std::abs(frame.f1->hertz - frame.hertz) <= 50) ++on_f0;
            if (std::abs(frame.f1->hertz - 2 * frame.hertz) <= 50) ++on_2f0;
        }
    if (with_f1 > 0) {
        resonance.r1_on_f0 = static_cast<double>(on_f0) / static_cast<double>(with_f1);
        resonance.r1_on_2f0 = static_cast<double>(on_2f0) / static_cast<double>(with_f1);
    }
    if (frames > 0) resonance.f1_unreadable = static_cast<double>(high) / static_cast<double>(frames);
    return resonance;
}

}  // namespace ondrel::voice

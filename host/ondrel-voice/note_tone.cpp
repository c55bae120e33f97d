#include "ondrel-voice/note_tone.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <unordered_map>

#include "ondrel-voice/vowel.hpp"

namespace ondrel::voice {
namespace {

double cents_of(double hertz) { return 1200.0 * std::log2(hertz / 440.0); }

std::optional<double> median_of(std::span<const double> values) {
    if (const auto stats = stats_of(values)) return stats->median;
    return std::nullopt;
}

}  // namespace

std::optional<NoteGrain> grain_of_samples(std::span<const std::pair<double, double>> samples) {
    std::vector<double> amounts;
    std::size_t grainy = 0;
    std::uint64_t stretches = 0;
    bool in_stretch = false;
    NoteGrain grain;
    for (const auto& [time, ratio] : samples) {
        const bool rough = ratio > -28;
        if (rough) {
            if (grainy == 0) grain.start = time;
            grain.end = time;
            ++grainy;
            amounts.push_back(std::pow(10.0, ratio / 20));
            if (!in_stretch) ++stretches;
        }
        in_stretch = rough;
    }
    if (grainy <= 3) return std::nullopt;
    const auto amount = median_of(amounts);
    if (!amount) return std::nullopt;
    grain.share = static_cast<double>(grainy) / static_cast<double>(samples.size());
    grain.amount = *amount;
    grain.stretches = stretches;
    return grain;
}

namespace {

// Subharmonic ratios measured already, by the take sample their segment is centred on and the
// bits of their f0: the two values the ratio is made of besides the take itself.
using RatioKey = std::pair<std::uint64_t, std::uint64_t>;
struct RatioKeyHash {
    std::size_t operator()(const RatioKey& key) const noexcept {
        return std::hash<std::uint64_t>()(key.first * 0x9e3779b97f4a7c15ull ^ key.second);
    }
};
using KnownRatios = std::unordered_map<RatioKey, double, RatioKeyHash>;

// A grain moment and a tone frame's moment are the same moment when both are the same multiple of
// 0.01 s after the note's start: their times are then the same sample up to the rounding of their
// sums, which may put a product like 3840 on either side of the whole sample. They are keyed by the
// nearest sample, so that such a moment reads the ratio its tone frame measured.
RatioKey ratio_key(double time, double hertz, std::uint32_t rate) {
    return {sample_index(std::round(time * rate), 1.0), std::bit_cast<std::uint64_t>(hertz)};
}

std::optional<NoteGrain> grain_of_note(FftPlanner& planner, const SungNote& note, std::span<const PitchPoint> points,
                                       std::span<const float> samples, std::uint32_t rate, const KnownRatios& known) {
    const double f0 = 440.0 * std::exp2(note.cents / 1200.0);
    const double w = 4.0 / f0;
    std::vector<std::pair<double, double>> measured;
    for (double t = note.start; t <= note.end; t += 0.01) {
        const PitchPoint* before = point_at(points, t - w);
        const PitchPoint* after = point_at(points, t + w);
        const PitchPoint* at = point_at(points, t);
        if (!before || !after || !at || !before->hertz || !after->hertz || !at->hertz) continue;
        if (!(std::abs(cents_of(*before->hertz) - cents_of(*after->hertz)) <= 100)) continue;
        const auto found = known.empty() ? known.end() : known.find(ratio_key(t, *at->hertz, rate));
        measured.emplace_back(t, found != known.end() ? found->second
                                                      : subharmonic_ratio(planner, samples, rate, t, *at->hertz));
    }
    return grain_of_samples(measured);
}

}  // namespace

std::optional<NoteGrain> note_grain(FftPlanner& planner, const SungNote& note, std::span<const PitchPoint> points,
                                    std::span<const float> samples, std::uint32_t rate) {
    return grain_of_note(planner, note, points, samples, rate, {});
}

std::vector<std::optional<NoteGrain>> note_grains(FftPlanner& planner, std::span<const SungNote> notes,
                                                  std::span<const PitchPoint> points, std::span<const float> samples,
                                                  std::uint32_t rate, std::span<const std::vector<ToneFrame>> measured) {
    KnownRatios known;
    for (const auto& frames : measured)
        for (const ToneFrame& frame : frames) known.emplace(ratio_key(frame.time, frame.hertz, rate), frame.subharmonics);
    std::vector<std::optional<NoteGrain>> grains;
    grains.reserve(notes.size());
    for (const SungNote& note : notes) grains.push_back(grain_of_note(planner, note, points, samples, rate, known));
    return grains;
}

std::vector<std::optional<VowelEstimate>> note_vowels(std::span<const std::vector<ToneFrame>> frames) {
    std::vector<std::optional<VowelEstimate>> vowels;
    vowels.reserve(frames.size());
    for (const auto& note : frames) vowels.push_back(note_vowel(note));
    return vowels;
}

std::optional<VowelEstimate> note_vowel(std::span<const ToneFrame> frames) {
    std::vector<double> f1, f2, hertz;
    for (const ToneFrame& frame : frames) {
        hertz.push_back(frame.hertz);
        if (frame.f1 && frame.f2) {
            f1.push_back(frame.f1->hertz);
            f2.push_back(frame.f2->hertz);
        }
    }
    if (f1.empty()) return std::nullopt;
    const auto m1 = median_of(f1), m2 = median_of(f2), m0 = median_of(hertz);
    if (!m1 || !m2 || !m0) return std::nullopt;
    return judge_vowel(*m1, *m2);
}

std::optional<double> note_h1h2(std::span<const ToneFrame> frames) {
    std::vector<double> values;
    for (const ToneFrame& frame : frames) values.push_back(frame.h1h2);
    return median_of(values);
}

std::optional<double> note_cpps(std::span<const double> cpps) { return median_of(cpps); }

}  // namespace ondrel::voice

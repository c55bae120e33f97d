/*
 * Condenses per-note grain and vowel estimates into two report sections. Both take optional
 * estimates in note order and first gather those that exist. The grain section then compares notes
 * with grain against the rest and derives its two flags from the figures it has just filled in;
 * the pronunciation section averages the vowel confidence and finds the dominant vowel.
 */
#include "ondrel-voice/grain.hpp"

#include <algorithm>
#include <cmath>

#include "ondrel-voice/vowel.hpp"

namespace ondrel::voice {
namespace {

std::optional<double> median_of(std::span<const double> values) {
    if (const auto stats = stats_of(values)) return stats->median;
    return std::nullopt;
}

}  // namespace

// The pointers refer to the caller's notes, so the pairs must not outlive that storage. Pairing
// stops at the shorter of the two lists.
std::vector<std::pair<const SungNote*, NoteGrain>> notes_with_grain(std::span<const SungNote> notes,
                                                                    std::span<const std::optional<NoteGrain>> grains) {
    std::vector<std::pair<const SungNote*, NoteGrain>> paired;
    for (std::size_t i = 0; i < std::min(notes.size(), grains.size()); ++i)
        if (grains[i]) paired.emplace_back(&notes[i], *grains[i]);
    return paired;
}

std::vector<VowelEstimate> present_vowels(std::span<const std::optional<VowelEstimate>> vowels) {
    std::vector<VowelEstimate> present;
    for (const auto& vowel : vowels)
        if (vowel) present.push_back(*vowel);
    return present;
}

std::pair<std::string, std::uint64_t> main_vowel(std::span<const VowelEstimate> vowels) {
    std::pair<std::string, std::uint64_t> best{vowel_letters[0], 0};
    for (std::size_t v = 0; v < vowel_letters.size(); ++v) {
        const auto count = static_cast<std::uint64_t>(
            std::count_if(vowels.begin(), vowels.end(), [&](const VowelEstimate& e) { return e.vowel == vowel_letters[v]; }));
        // Accepting an equal count lets the later letter win: counts of 2, 0, 2, 1, 0 end on the
        // third letter with 2.
        if (v == 0 || count >= best.second) best = {vowel_letters[v], count};
    }
    return best;
}

Grain grain_section(std::span<const SungNote> notes, std::span<const std::optional<NoteGrain>> grains) {
    Grain grain;
    const auto grainy = notes_with_grain(notes, grains);
    grain.grainy_notes = grainy.size();
    if (grainy.size() >= 2) {
        double mean = 0;
        for (const auto& [note, g] : grainy) mean += g.amount;
        mean /= static_cast<double>(grainy.size());
        double squares = 0;
        for (const auto& [note, g] : grainy) squares += (g.amount - mean) * (g.amount - mean);
        // Population deviation over the mean, so a larger figure means less even grain. Amounts
        // 0.2 and 0.6 have mean 0.4 and deviation 0.2, giving 0.5, which does not yet exceed the
        // limit for random below.
        const double deviation = std::sqrt(squares / static_cast<double>(grainy.size()));
        // The floor on the mean keeps the division finite when the amounts are zero.
        grain.consistency = deviation / (mean <= 1e-12 ? 1e-12 : mean);
    }
    std::vector<double> grainy_spreads, clean_spreads, onsets, offsets, stretches;
    for (const auto& [note, g] : grainy) {
        grainy_spreads.push_back(note->spread);
        onsets.push_back(g.start - note->start);
        offsets.push_back(note->end - g.end);
        stretches.push_back(static_cast<double>(g.stretches));
    }
    // Notes beyond the end of the grain list count as clean, so every note lands in exactly one of
    // the two spread groups.
    for (std::size_t i = 0; i < notes.size(); ++i)
        if (i >= grains.size() || !grains[i]) clean_spreads.push_back(notes[i].spread);
    grain.grainy_spread = median_of(grainy_spreads);
    grain.clean_spread = median_of(clean_spreads);
    grain.grain_onset = stats_of(onsets);
    grain.grain_offset = stats_of(offsets);
    const auto stretch_median = median_of(stretches);
    // A missing median or consistency does not raise the flag; a single grainy note can be random
    // through its stretches alone.
    grain.random = (stretch_median && *stretch_median > 2) || (grain.consistency && *grain.consistency > 0.5);
    // Against a clean spread of 8, a grainy spread of 14 passes both tests; against 10 it fails
    // the second, as 14 is not above 15. Without clean notes the first test decides.
    grain.wavering = grain.grainy_spread && *grain.grainy_spread > 10 &&
                     (!grain.clean_spread || *grain.grainy_spread > *grain.clean_spread + 5);
    return grain;
}

Pronunciation pronunciation_section(std::span<const std::optional<VowelEstimate>> vowels) {
    Pronunciation pronunciation;
    const auto present = present_vowels(vowels);
    if (present.empty()) return pronunciation;
    double clarity = 0;
    // The mean of each estimate's highest probability, floored at 0. The dereference requires the
    // probabilities not to be empty.
    for (const VowelEstimate& e : present)
        clarity += std::max(0.0, *std::max_element(e.probabilities.begin(), e.probabilities.end()));
    pronunciation.clarity = clarity / static_cast<double>(present.size());
    const auto [vowel, count] = main_vowel(present);
    if (count > 0) {
        // The share is taken over the notes that have an estimate, not over all notes.
        const double share = static_cast<double>(count) / static_cast<double>(present.size());
        pronunciation.main_vowel = std::pair{vowel, share};
        pronunciation.consistency = share;
    }
    return pronunciation;
}

}  // namespace ondrel::voice

#pragma once
// The report's grain and pronunciation sections, from each note's grain and vowel.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "ondrel-voice/analyse.hpp"

namespace ondrel::voice {

// The notes that have a grain, with it, in note order (notes and grains paired by position).
std::vector<std::pair<const SungNote*, NoteGrain>> notes_with_grain(std::span<const SungNote> notes,
                                                                    std::span<const std::optional<NoteGrain>> grains);

// The vowel estimates that exist, in note order.
std::vector<VowelEstimate> present_vowels(std::span<const std::optional<VowelEstimate>> vowels);

// The most frequent vowel and its count, a later vowel of a, e, i, o, u winning a tie; ("u", 0)
// when there is none.
std::pair<std::string, std::uint64_t> main_vowel(std::span<const VowelEstimate> vowels);

Grain grain_section(std::span<const SungNote> notes, std::span<const std::optional<NoteGrain>> grains);

Pronunciation pronunciation_section(std::span<const std::optional<VowelEstimate>> vowels);

}  // namespace ondrel::voice

#pragma once
// Which of the vowels a, e, i, o, u a sung note is closest to, from its first two formants, and how
// sure that is.
#include "ondrel-voice/analyse.hpp"

namespace ondrel::voice {

// The vowels in the order of the probabilities; ties go to the earlier one.
inline constexpr std::array<const char*, 5> vowel_letters{"a", "e", "i", "o", "u"};

// The nearest vowel in the Bark plane (each vowel has a lower and a higher reference), with a
// Gaussian weight of 0.8 Bark per vowel normalised into probabilities.
VowelEstimate judge_vowel(double f1, double f2);

}  // namespace ondrel::voice

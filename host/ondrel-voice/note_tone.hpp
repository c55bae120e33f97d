#pragma once
// Per-note tone measures of the note list: the grain of a note (a stretch whose subharmonic level
// marks a rough voice), its vowel, and the medians of its H1–H2 and CPPS.
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "ondrel-voice/analyse.hpp"
#include "ondrel-voice/timbre.hpp"

namespace ondrel::voice {

// A note's grain from its (time, subharmonic ratio dB) samples in time order: samples above −28 dB
// are grainy; none with three grainy samples or fewer.
std::optional<NoteGrain> grain_of_samples(std::span<const std::pair<double, double>> samples);

// The subharmonic ratio every 10 ms of a note where the pitch is voiced and steady within 100 cents
// four periods either side, turned into the note's grain.
std::optional<NoteGrain> note_grain(FftPlanner& planner, const SungNote& note, std::span<const PitchPoint> points,
                                    std::span<const float> samples, std::uint32_t rate);

// The grain of every note, in note order. `measured` may hold tone frames of the same take: a
// sample that falls on the same take sample with the same f0 as one of them takes its subharmonic
// ratio instead of measuring it again (the same value).
std::vector<std::optional<NoteGrain>> note_grains(FftPlanner& planner, std::span<const SungNote> notes,
                                                  std::span<const PitchPoint> points, std::span<const float> samples,
                                                  std::uint32_t rate,
                                                  std::span<const std::vector<ToneFrame>> measured = {});

// The vowel judged from the medians of the note's F1 and F2; none without a frame holding both.
std::optional<VowelEstimate> note_vowel(std::span<const ToneFrame> frames);

// The vowel of every note from its tone frames, in note order.
std::vector<std::optional<VowelEstimate>> note_vowels(std::span<const std::vector<ToneFrame>> frames);

// Median of the finite uncorrected H1–H2 of a note's tone frames.
std::optional<double> note_h1h2(std::span<const ToneFrame> frames);

// Median of a note's finite CPPS values.
std::optional<double> note_cpps(std::span<const double> cpps);

}  // namespace ondrel::voice

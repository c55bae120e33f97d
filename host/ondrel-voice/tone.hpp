#pragma once
// The report's tone and resonance sections: the tone frames measured inside every sung note, their
// CPPS, the distributions and shares made of them, and the register breaks of the pitch track.
#include <span>
#include <vector>

#include "ondrel-voice/analyse.hpp"
#include "ondrel-voice/timbre.hpp"

namespace ondrel::voice {

// Every note's tone frames (every 20 ms from 80 ms after its start to 30 ms before its end, where
// the pitch point is voiced) and the CPPS of each frame, one list per note in note order.
struct NoteTones {
    std::vector<std::vector<ToneFrame>> frames;
    std::vector<std::vector<double>> cpps;
};

NoteTones measure_note_tones(FftPlanner& planner, std::span<const float> samples, std::uint32_t rate,
                             std::span<const PitchPoint> points, std::span<const SungNote> notes,
                             double formant_ceiling);

// Register breaks: a jump of at least 150 cents between two steady stretches of 20 points whose
// corrected H1–H2 differs by at least 6 dB; in time order.
std::vector<VoiceBreak> voice_breaks(FftPlanner& planner, std::span<const float> samples, std::uint32_t rate,
                                     std::span<const PitchPoint> points, double formant_ceiling);

// The tone section: distributions over all tone frames, breathiness, pressedness and the breaks.
Tone tone_section(const NoteTones& tones, std::vector<VoiceBreak> breaks);

// The resonance section: SPR, ring centre, the four formants and the shares of F1 on f0 and 2·f0.
Resonance resonance_section(const NoteTones& tones);

}  // namespace ondrel::voice

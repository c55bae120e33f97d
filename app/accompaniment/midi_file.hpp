#pragma once
// A guitar plan as a Standard MIDI File, and what such a file cannot carry of the performance.
//
// The file is format 0 (one track) at 480 ticks a quarter note. Each string is its own channel
// (string 0, the low E, on channel 0) playing the General MIDI clean electric guitar (program 27),
// or the muted electric guitar (28) for palm-muted notes; every channel's pitch-bend range is set
// to 12 semitones, and bends, slides and vibrato are drawn as pitch bends, at most one every 10 ms
// of music. The same plan always gives the same bytes.
#include "app/accompaniment/guitar_plan.hpp"

#include <cstdint>
#include <vector>

namespace ondrel::app::accompaniment {

// What an exported MIDI file cannot hold, in the order they are listed.
enum class MidiLimit { sound, frets, palmMute, legato, bends };

// The file's bytes. The plan's tempos are 20 to 400 BPM and its notes start at tick 0 or later.
std::vector<std::uint8_t> midi(const GuitarPlan& plan);

// Always sound and frets; then palmMute when a note is muted, legato when a note is legato, and
// bends when a note has a vibrato or a bend offset.
std::vector<MidiLimit> midiLimits(const GuitarPlan& plan);

// The pitch offset in cents of a note t ticks after its start, at ticksPerSecond: the bend's
// smooth step from bendFrom to bendTo over bendTicks (bendTo throughout without bendTicks), plus
// a 5.5 Hz vibrato that sets in from 0.18 s and reaches its full depth at 0.43 s.
double cents(const GuitarNote& note, std::int64_t t, double ticksPerSecond);

}  // namespace ondrel::app::accompaniment

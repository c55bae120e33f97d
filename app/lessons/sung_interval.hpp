#pragma once
// Stand-in for the voice trainer's sung intervals, until the voice drills land: only the names a
// lesson's voice step uses, in the drills' order. The voice drills' own type (with each interval's
// size) replaces this header.

namespace ondrel::app {

enum class SungInterval { thirdMinor, thirdMajor, fourth, fifth, sixth, octave };

}  // namespace ondrel::app

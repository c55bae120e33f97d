#pragma once
// The report's vibrato (over the notes of half a second or more) and legato: how many note changes
// stay voiced through the change, and the glide that leads into each connected note.
#include <optional>
#include <span>
#include <vector>

#include "ondrel-voice/analyse.hpp"
#include "ondrel-voice/notes.hpp"
#include "ondrel-voice/pitch.hpp"

namespace ondrel::voice {

Vibrato vibrato_of(std::span<const SungNote> notes);

struct LegatoResult {
    Legato section;
    std::vector<std::optional<double>> glides;  // ms, one per note: the glide into it
};

LegatoResult legato_of(std::span<const SungNote> notes, std::span<const PitchPoint> points);

}  // namespace ondrel::voice

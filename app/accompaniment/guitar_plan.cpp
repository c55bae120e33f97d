/*
 * Builds guitar performances as lists of timed notes, and converts single notes to and from JSON.
 * A quick chord line passes through stages: the tempo check, splitting at the bars, refusing too
 * many or empty pieces, reading each piece into a root and a shape, and last the notes, so an
 * error leaves no half-built plan. A plan can also be filled from ready values, and either kind
 * can be asked for its tempo at a tick.
 */
#include "app/accompaniment/guitar_plan.hpp"

#include <array>
#include <string>
#include <utility>

namespace ondrel::app::accompaniment {

namespace {

constexpr std::string_view countMessage = "Enter 1 to 10 chords separated by |, one per bar.";

std::string_view trimmedSpace(std::string_view text) {
    constexpr std::string_view space = " \t\n\r\f\v";
    const auto first = text.find_first_not_of(space);
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(space);
    return text.substr(first, last - first + 1);
}

[[noreturn]] void unsupported(std::string_view piece) {
    throw FormatError("Unsupported chord: " + std::string(piece) + ". Use C, Am, G7, F#, etc.");
}

// Offsets from the root of the six strings, lowest first.
constexpr std::array<std::int64_t, 6> majorShape{0, 7, 12, 16, 19, 24};
// These are the E shapes of standard tuning: major on root 40 gives 40 47 52 56 59 64, frets
// 022100. Minor lowers only the third, 16 to 15.
constexpr std::array<std::int64_t, 6> minorShape{0, 7, 12, 15, 19, 24};
// The octave on the third-lowest string becomes the minor seventh, 12 to 10.
constexpr std::array<std::int64_t, 6> seventhShape{0, 7, 10, 16, 19, 24};

struct PlannedChord {
    std::int64_t root = 40;
    const std::array<std::int64_t, 6>* shape = &majorShape;
};

// The pitch class of an upper-case letter with its accidental ('\0' for none); none for the four
// spellings that name a white key by another (E#, B#, Cb, Fb), which the chord table leaves out.
std::optional<std::int64_t> letterPitchClass(char letter, char accidental) {
    // The letter is the index, so it must be A to G in upper case; chordOf sees to both.
    constexpr std::array<std::int64_t, 7> naturals{9, 11, 0, 2, 4, 5, 7};  // A … G
    const std::int64_t natural = naturals[static_cast<std::size_t>(letter - 'A')];
    if (accidental == '#') {
        if (letter == 'E' || letter == 'B') return std::nullopt;
        return (natural + 1) % 12;
    }
    if (accidental == 'b') {
        if (letter == 'C' || letter == 'F') return std::nullopt;
        // Adding 11 is one step down without a negative remainder: Ab is (9 + 11) % 12 = 8.
        return (natural + 11) % 12;
    }
    return natural;
}

// One piece of the line: ^([A-Ga-g])([#b]?)(m|7)?$, case-sensitive.
PlannedChord chordOf(std::string_view piece) {
    std::size_t at = 0;
    // The piece must not be empty; parse refuses empty pieces before it calls this.
    const char first = piece[at];
    char letter = 0;
    if (first >= 'A' && first <= 'G') letter = first;
    else if (first >= 'a' && first <= 'g') letter = static_cast<char>(first - 'a' + 'A');
    else unsupported(piece);
    ++at;
    char accidental = 0;
    if (at < piece.size() && (piece[at] == '#' || piece[at] == 'b')) accidental = piece[at++];
    const std::array<std::int64_t, 6>* shape = &majorShape;
    // At most one suffix character is taken, so Am7 leaves the 7 over and is refused below.
    if (at < piece.size() && (piece[at] == 'm' || piece[at] == '7')) {
        shape = piece[at] == 'm' ? &minorShape : &seventhShape;
        ++at;
    }
    if (at != piece.size()) unsupported(piece);
    // E has pitch class 4 and gives root 40 + 12 % 12 = 40; D# has 3 and gives 40 + 11 = 51, the
    // highest root.
    const auto pitch = letterPitchClass(letter, accidental);
    if (!pitch) unsupported(piece);
    // The lowest note with that pitch class at or above E2 (40).
    return {40 + (*pitch + 8) % 12, shape};
}

}  // namespace

Json GuitarNote::toJson() const {
    Json json = Json::object();
    json["start"] = start;
    json["duration"] = duration;
    json["pitch"] = pitch;
    json["velocity"] = velocity;
    json["string"] = string;
    if (mute) json["mute"] = true;
    if (legato) json["legato"] = true;
    if (vibrato != 0) json["vibrato"] = vibrato;
    if (bendFrom != 0) json["bend_from"] = bendFrom;
    if (bendTo != 0) json["bend_to"] = bendTo;
    if (bendTicks != 0) json["bend_ticks"] = bendTicks;
    return json;
}

GuitarNote GuitarNote::fromJson(const Json& json) {
    const Json& object = requireObject(json, "a guitar note");
    GuitarNote note;
    note.start = requireInt(object, "start");
    note.duration = requireInt(object, "duration");
    note.pitch = requireInt(object, "pitch");
    note.velocity = requireInt(object, "velocity");
    note.string = requireInt(object, "string");
    // A missing key reads as the value for which toJson leaves it out, so a written note reads
    // back equal.
    note.mute = optionalFlag(object, "mute").value_or(false);
    note.legato = optionalFlag(object, "legato").value_or(false);
    note.vibrato = optionalInt(object, "vibrato").value_or(0);
    note.bendFrom = optionalInt(object, "bend_from").value_or(0);
    note.bendTo = optionalInt(object, "bend_to").value_or(0);
    note.bendTicks = optionalInt(object, "bend_ticks").value_or(0);
    return note;
}

GuitarPlan GuitarPlan::parse(std::string_view text, std::int64_t bpm) {
    if (bpm < minBpm || bpm > maxBpm) throw FormatError(std::string(tempoMessage));
    std::vector<std::string_view> pieces;
    for (std::size_t from = 0;;) {
        const auto bar = text.find('|', from);
        pieces.push_back(trimmedSpace(text.substr(from, bar == std::string_view::npos ? std::string_view::npos : bar - from)));
        if (pieces.size() > maxChords) throw FormatError(std::string(countMessage));
        if (bar == std::string_view::npos) break;
        from = bar + 1;
    }
    // An empty text is one empty piece and a trailing | adds one, so both end here. "H |" gets
    // this message and not the chord one, as no chord has been read yet.
    for (std::string_view piece : pieces)
        if (piece.empty()) throw FormatError(std::string(countMessage));

    std::vector<PlannedChord> chords;
    chords.reserve(pieces.size());
    for (std::string_view piece : pieces) chords.push_back(chordOf(piece));

    GuitarPlan plan;
    plan.bpm_ = bpm;
    plan.notes_.reserve(chords.size() * 24);
    for (std::size_t i = 0; i < chords.size(); ++i) {
        const PlannedChord& chord = chords[i];
        for (std::int64_t stroke = 0; stroke < 4; ++stroke) {
            for (std::int64_t k = 0; k < 6; ++k) {
                GuitarNote note;
                // Each string starts 7 ticks after the one below and lasts 7 fewer, so a stroke
                // ends together. Second bar, third stroke, highest string: 1920 + 960 + 35 = 2915,
                // plus 385 is 3300, the same as 2880 + 420 for the lowest.
                note.start = 1920 * static_cast<std::int64_t>(i) + 480 * stroke + 7 * k;
                note.duration = 420 - 7 * k;
                note.pitch = chord.root + (*chord.shape)[static_cast<std::size_t>(k)];
                note.velocity = stroke == 0 ? 100 : 82;
                note.string = k;
                plan.notes_.push_back(note);
            }
        }
    }
    return plan;
}

GuitarPlan GuitarPlan::of(std::int64_t bpm, std::vector<GuitarNote> notes, std::optional<std::int64_t> beats,
                          std::optional<std::int64_t> unit, std::vector<Tempo> tempos, std::vector<Meter> meters) {
    GuitarPlan plan;
    plan.bpm_ = bpm;
    plan.notes_ = std::move(notes);
    plan.beats_ = beats;
    plan.unit_ = unit;
    plan.tempos_ = std::move(tempos);
    plan.meters_ = std::move(meters);
    return plan;
}

std::int64_t GuitarPlan::bpmAt(std::int64_t tick) const {
    std::int64_t out = bpm_;
    // The whole list is scanned, so with ticks out of order the later entry still wins. With bpm
    // 120 and changes to 90 at 96000 and 140 at 480000, tick 95999 gives 120 and tick 96000 gives
    // 90.
    for (const Tempo& change : tempos_)
        if (change.tick <= tick) out = change.bpm;
    return out;
}

}  // namespace ondrel::app::accompaniment

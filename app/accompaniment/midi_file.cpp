/*
 * Turns a guitar plan into the bytes of a MIDI file by collecting events out of time order and
 * sorting them once at the end. Setup goes in first, then the notes by start. Each note is
 * compared with the program, bend and last note remembered for its channel, so an unchanged
 * program or bend is not written again and a legato note can postpone the note-off before it.
 * Afterwards bent channels are centred, and the sorted events become delta times and bytes behind
 * a header that needs the finished track's length.
 */
#include "app/accompaniment/midi_file.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <optional>

namespace ondrel::app::accompaniment {

namespace {

constexpr int channels = 6;
constexpr std::int64_t centreBend = 8192;
constexpr std::uint8_t cleanGuitar = 27;
constexpr std::uint8_t mutedGuitar = 28;
// 5.5 Hz in radians a second.
constexpr double vibratoRate = 34.55751918948772;

// Ranks of events on one tick.
enum Order : int {
    // Rank 0 puts a note-off ahead of the next program, bend or note-on of its tick, so a new bend
    // does not pull the old note and a repeated pitch is not silenced by its predecessor's
    // note-off.
    metaSetupOrOff = 0,
    programOrBend = 1,
    noteOn = 2,
    // Behind the note-on, so that the two notes overlap; at rank 0 the old note would stop first.
    legatoOff = 3,
    closingReset = 4,
};

struct Event {
    std::int64_t tick = 0;
    int order = 0;
    // The event's index when it was added. It settles ties of tick and rank, which keeps the setup
    // controllers in the order they were written.
    std::int64_t sequence = 0;
    // The meter event fills all seven bytes; a longer event would need a larger array.
    std::array<std::uint8_t, 7> bytes{};
    std::uint8_t size = 0;
};

struct LastNote {
    std::int64_t pitch = 0;
    std::int64_t end = 0;
    std::size_t noteOff = 0;  // index of its note-off among the events
};

// What the events so far have set on a channel. The defaults must agree with the setup that midi
// writes at tick 0, because a change is written only where it differs from this state.
struct Channel {
    std::uint8_t program = cleanGuitar;
    std::int64_t bend = centreBend;
    std::optional<LastNote> last;
};

class Writer {
public:
    // Returns the event's index, not a pointer, since later additions may move the vector's
    // contents. The index holds only until the events are sorted.
    std::size_t add(std::int64_t tick, int order, std::initializer_list<std::uint8_t> bytes) {
        Event event;
        event.tick = tick;
        event.order = order;
        event.sequence = static_cast<std::int64_t>(events_.size());
        for (std::uint8_t byte : bytes) event.bytes[event.size++] = byte;
        events_.push_back(event);
        return events_.size() - 1;
    }

    // The tempo is stored as microseconds a quarter note in three bytes: 120 BPM gives 500000, or
    // 07 A1 20. At 20 BPM the 3000000 still fits in 24 bits.
    void tempo(std::int64_t tick, std::int64_t bpm) {
        const auto micros = std::llround(60000000.0 / static_cast<double>(bpm));
        add(tick, metaSetupOrOff,
            {0xFF, 0x51, 0x03, static_cast<std::uint8_t>(micros >> 16), static_cast<std::uint8_t>(micros >> 8),
             static_cast<std::uint8_t>(micros)});
    }

    // The unit is stored as a power of two and the click in MIDI clocks, 96 to a whole note. For
    // 6/8 the bytes are 6, 3, 12 and 8.
    void meter(std::int64_t tick, std::int64_t beats, std::int64_t unit) {
        int power = 0;  // the bit length of unit, less one
        for (auto u = static_cast<std::uint64_t>(unit); u > 1; u >>= 1) ++power;
        add(tick, metaSetupOrOff,
            {0xFF, 0x58, 0x04, static_cast<std::uint8_t>(beats), static_cast<std::uint8_t>(power),
             static_cast<std::uint8_t>(unit != 0 ? 96 / unit : 0), 8});
    }

    // Writes nothing when the channel already has this value, so calls must come in time order.
    // The value must be within 0 to 16383, as it is split into two 7-bit halves, low half first:
    // 8192 becomes 0 and 64.
    void bend(int channel, std::int64_t tick, std::int64_t value) {
        Channel& state = channels_[static_cast<std::size_t>(channel)];
        if (value == state.bend) return;
        add(tick, programOrBend,
            {static_cast<std::uint8_t>(0xE0 + channel), static_cast<std::uint8_t>(value & 127),
             static_cast<std::uint8_t>(value >> 7)});
        state.bend = value;
    }

    std::vector<Event>& events() { return events_; }
    Channel& channel(int c) { return channels_[static_cast<std::size_t>(c)]; }

private:
    std::vector<Event> events_;
    std::array<Channel, channels> channels_{};
};

// The 14-bit pitch-bend value of an offset in cents (12 semitones either way).
std::int64_t bendValue(double cents) {
    // 200 cents give 9557. The clamp matters at the top, where 1200 cents would come to 16384, one
    // more than 14 bits hold.
    return std::clamp<std::int64_t>(std::llround(cents * 8192.0 / 1200.0 + 8192.0), 0, 16383);
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// A variable-length quantity: seven bits a byte, most significant first, bit 7 on all but the last.
void putDelta(std::vector<std::uint8_t>& out, std::uint64_t value) {
    std::array<std::uint8_t, 10> groups{};
    std::size_t count = 0;
    // The groups come out lowest first and are then written in reverse: 480 is 3 * 128 + 96, so
    // the bytes are 83 60. Zero still takes one byte, hence the test at the end.
    do {
        groups[count++] = static_cast<std::uint8_t>(value & 0x7F);
        value >>= 7;
    } while (value != 0);
    while (count > 1) out.push_back(static_cast<std::uint8_t>(groups[--count] | 0x80));
    out.push_back(groups[0]);
}

}  // namespace

double cents(const GuitarNote& note, std::int64_t t, double ticksPerSecond) {
    const double s = static_cast<double>(t) / ticksPerSecond;
    double bend = static_cast<double>(note.bendTo);
    if (note.bendTicks >= 1) {
        // The clamp holds the bend at its target once bendTicks have passed. The curve is flat at
        // both ends: for a bend from 0 to 200 cents, a quarter of the way in time gives 31.25
        // cents and half gives 100.
        const double u = std::clamp(static_cast<double>(t) / static_cast<double>(note.bendTicks), 0.0, 1.0);
        bend = static_cast<double>(note.bendFrom) +
               static_cast<double>(note.bendTo - note.bendFrom) * u * u * (3 - 2 * u);
    }
    const double w = std::clamp((s - 0.18) / 0.25, 0.0, 1.0);
    return bend + static_cast<double>(note.vibrato) * w * std::sin(s * vibratoRate);
}

std::vector<std::uint8_t> midi(const GuitarPlan& plan) {
    Writer writer;
    writer.events().reserve(64 + plan.notes().size() * 4);
    writer.tempo(0, plan.bpm());
    if (plan.beats() && plan.unit()) writer.meter(0, *plan.beats(), *plan.unit());
    for (const GuitarPlan::Tempo& change : plan.tempos()) writer.tempo(change.tick, change.bpm);
    for (const GuitarPlan::Meter& change : plan.meters()) writer.meter(change.tick, change.beats, change.unit);
    // All six channels are set up, played or not. These events share tick and rank, so their
    // sequence alone keeps the parameter selected before its value arrives and deselected after
    // it.
    for (int c = 0; c < channels; ++c) {
        const auto status = static_cast<std::uint8_t>(0xB0 + c);
        writer.add(0, metaSetupOrOff, {static_cast<std::uint8_t>(0xC0 + c), cleanGuitar});
        // Registered parameter 0 (pitch-bend range) to 12 semitones and 0 cents, then none selected.
        writer.add(0, metaSetupOrOff, {status, 101, 0});
        writer.add(0, metaSetupOrOff, {status, 100, 0});
        writer.add(0, metaSetupOrOff, {status, 6, 12});
        writer.add(0, metaSetupOrOff, {status, 38, 0});
        writer.add(0, metaSetupOrOff, {status, 101, 127});
        writer.add(0, metaSetupOrOff, {status, 100, 127});
    }

    // Notes that start together keep the order in which they were made.
    std::vector<const GuitarNote*> order;
    order.reserve(plan.notes().size());
    for (const GuitarNote& note : plan.notes()) order.push_back(&note);
    std::stable_sort(order.begin(), order.end(),
                     [](const GuitarNote* a, const GuitarNote* b) { return a->start < b->start; });

    std::vector<std::int64_t> points;
    // The notes must be taken by start, because the program, bend and last note of a channel
    // describe the note before this one.
    for (const GuitarNote* note : order) {
        const std::int64_t tempo = plan.bpmAt(note->start);
        // 480 ticks a quarter note times BPM over 60 is BPM * 8. The tempo at the note's start
        // serves for the whole note.
        const double ticksPerSecond = static_cast<double>(tempo) * 8;
        // About 10 ms in ticks: at 120 BPM 9.6 is rounded to 10. The lower bound of 1 keeps the
        // loop over the points moving.
        const std::int64_t step =
            std::clamp<std::int64_t>(std::llround(static_cast<double>(tempo) * 8 / 100), 1, 1048576);
        const int c = static_cast<int>(std::clamp<std::int64_t>(note->string, 0, channels - 1));
        Channel& channel = writer.channel(c);

        const std::uint8_t program = note->mute ? mutedGuitar : cleanGuitar;
        if (program != channel.program) {
            writer.add(note->start, programOrBend, {static_cast<std::uint8_t>(0xC0 + c), program});
            channel.program = program;
        }
        // Sent for plain notes too, whose value is the centre; this undoes a bend left on the
        // channel by the previous note.
        writer.bend(c, note->start, bendValue(cents(*note, 0, ticksPerSecond)));
        writer.add(note->start, noteOn,
                   {static_cast<std::uint8_t>(0x90 + c), static_cast<std::uint8_t>(note->pitch),
                    static_cast<std::uint8_t>(note->velocity)});
        // A legato note sounds before the one it joins lets go.
        if (note->legato && channel.last && channel.last->pitch != note->pitch &&
            channel.last->end >= note->start - 1 && channel.last->end <= note->start) {
            // The old note-off moves to this note's tick, behind its note-on. Equal pitches are
            // excluded above, since that late note-off would silence the new note.
            Event& off = writer.events()[channel.last->noteOff];
            off.tick = note->start;
            off.order = legatoOff;
        }
        if (note->vibrato != 0 || (note->bendTicks > 0 && note->bendFrom != note->bendTo)) {
            points.clear();
            for (std::int64_t t = step; t < note->duration; t += step) points.push_back(t);
            // The end of the bend gets a point of its own when the grid misses it, so the target
            // is reached on time: with step 10 and bendTicks 25 the points run 10, 20, 25, 30.
            // They stay sorted, as Writer::bend needs.
            if (note->bendTicks > 0 && note->bendTicks < note->duration && note->bendTicks % step != 0) {
                points.insert(std::lower_bound(points.begin(), points.end(), note->bendTicks), note->bendTicks);
            }
            for (std::int64_t t : points) writer.bend(c, note->start + t, bendValue(cents(*note, t, ticksPerSecond)));
        }
        const std::int64_t end = note->start + note->duration;
        const std::size_t off = writer.add(end, metaSetupOrOff,
                                           {static_cast<std::uint8_t>(0x80 + c), static_cast<std::uint8_t>(note->pitch), 0});
        channel.last = LastNote{note->pitch, end, off};
    }

    std::int64_t end = 0;
    // The reset goes on the last tick in use and ranks behind everything there, so it neither
    // lengthens the piece nor bends a note before its note-off.
    for (const Event& event : writer.events()) end = std::max(end, event.tick);
    for (int c = 0; c < channels; ++c)
        if (writer.channel(c).bend != centreBend)
            writer.add(end, closingReset, {static_cast<std::uint8_t>(0xE0 + c), 0, 64});

    std::vector<Event>& events = writer.events();
    // No two events share a sequence number, so the order is total and the unstable sort still
    // gives the same result each time. Note-off indices are stale from here on.
    std::sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
        if (a.tick != b.tick) return a.tick < b.tick;
        if (a.order != b.order) return a.order < b.order;
        return a.sequence < b.sequence;
    });

    std::vector<std::uint8_t> track;
    track.reserve(events.size() * 5 + 4);
    std::int64_t at = 0;
    for (const Event& event : events) {
        // Sorting keeps this difference from being negative, and the first event counts from tick
        // 0.
        putDelta(track, static_cast<std::uint64_t>(event.tick - at));
        at = event.tick;
        track.insert(track.end(), event.bytes.begin(), event.bytes.begin() + event.size);
    }
    track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});

    // The header's last number, 01 E0, is the 480 ticks a quarter note.
    std::vector<std::uint8_t> file{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k'};
    file.reserve(file.size() + 4 + track.size());
    put32(file, static_cast<std::uint32_t>(track.size()));
    file.insert(file.end(), track.begin(), track.end());
    return file;
}

std::vector<MidiLimit> midiLimits(const GuitarPlan& plan) {
    std::vector<MidiLimit> limits{MidiLimit::sound, MidiLimit::frets};
    const auto& notes = plan.notes();
    auto any = [&](auto test) { return std::any_of(notes.begin(), notes.end(), test); };
    if (any([](const GuitarNote& n) { return n.mute; })) limits.push_back(MidiLimit::palmMute);
    if (any([](const GuitarNote& n) { return n.legato; })) limits.push_back(MidiLimit::legato);
    // Any offset counts, even one without bendTicks, which midi writes as a constant bend.
    if (any([](const GuitarNote& n) { return n.vibrato != 0 || n.bendFrom != 0 || n.bendTo != 0; }))
        limits.push_back(MidiLimit::bends);
    return limits;
}

}  // namespace ondrel::app::accompaniment

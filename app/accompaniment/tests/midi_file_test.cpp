/*
 * Checks the MIDI file written from a guitar plan byte by byte, against fixtures written as
 * hexadecimal text. The file has a single track: tempo, an optional meter, the set-up of six
 * channels, then the notes, with each string on its own channel so it can bend alone. fileOf
 * builds whole expected files, while eventsOf decodes a file back into timed events for tests
 * where only some events matter. The last tests cover the pitch curve behind the bends and the
 * list of what MIDI can't carry.
 */
#include "app/accompaniment/midi_file.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace ondrel::app::accompaniment {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The count is compared with i - from, because from + count would overflow when count is npos.
std::string hexOf(const Bytes& bytes, std::size_t from = 0, std::size_t count = std::string::npos) {
    std::string out;
    for (std::size_t i = from; i < bytes.size() && i - from < count; ++i) {
        char text[4];
        std::snprintf(text, sizeof text, "%02X", bytes[i]);
        if (!out.empty()) out += ' ';
        out += text;
    }
    return out;
}

// Spaces and line breaks in hand-written fixtures are for reading only.
std::string tidy(std::string hex) {
    // Brings a fixture into hexOf's format so the two can be compared as text. After two digits
    // the length is 2, and (2 + 1) % 3 == 0 puts the space before the next digit, so no space
    // trails.
    std::string out;
    for (char c : hex) {
        if (c == ' ' || c == '\n') continue;
        if (!out.empty() && (out.size() + 1) % 3 == 0) out += ' ';
        out += c;
    }
    return out;
}

// A track length is four bytes, highest first: 300 gives "00 00 01 2C".
std::string lengthOf(std::size_t trackBytes) {
    char text[16];
    std::snprintf(text, sizeof text, "%02zX %02zX %02zX %02zX", trackBytes >> 24 & 255, trackBytes >> 16 & 255,
                  trackBytes >> 8 & 255, trackBytes & 255);
    return text;
}

// "MThd" with 6 bytes of data: format 0, one track, 01 E0 = 480 ticks a quarter note. "MTrk"
// follows, and the track length comes right after it.
const std::string header = "4D 54 68 64 00 00 00 06 00 00 00 01 01 E0 4D 54 72 6B";

// The six channels' set-up at delta 0: clean guitar, then the 12-semitone pitch-bend range.
std::string setup() {
    std::string out;
    const char* digits = "012345";
    for (int c = 0; c < 6; ++c) {
        const std::string ch(1, digits[c]);
        // Controllers 101 and 100 at 0 select the pitch-bend range, 6 sets 12 semitones and 38
        // sets 0 cents. Setting 101 and 100 to 127 deselects it, so later data entry can't change
        // the range. That makes seven events a channel, a number eventsOf relies on.
        out += " 00 C" + ch + " 1B 00 B" + ch + " 65 00 00 B" + ch + " 64 00 00 B" + ch + " 06 0C 00 B" + ch +
               " 26 00 00 B" + ch + " 65 7F 00 B" + ch + " 64 7F";
    }
    return out;
}

// A whole file: the header, its track length, and the track's events as written here.
std::string fileOf(const std::string& track) {
    // The end-of-track event is added before measuring because the track length includes it. Text
    // of n bytes has 3n - 1 characters, hence (size + 1) / 3.
    const std::string events = tidy(track + " 00 FF 2F 00");
    return header + " " + lengthOf((events.size() + 1) / 3) + " " + events;
}

// The tempo of 120 BPM (500000 µs a quarter note) and the set-up.
const std::string at120 = "00 FF 51 03 07 A1 20" + setup();

GuitarNote noteOf(std::int64_t start, std::int64_t duration, std::int64_t pitch, std::int64_t string = 0) {
    return GuitarNote{start, duration, pitch, 100, string};
}

// Every event after the set-up, as (tick, bytes) in file order.
struct Written {
    std::int64_t tick;
    std::string bytes;
};
std::vector<Written> eventsOf(const Bytes& file) {
    std::vector<Written> out;
    // The track's events start after 14 bytes of file header and 8 bytes of track header.
    std::size_t i = 22;
    std::int64_t tick = 0;
    while (i < file.size()) {
        // A delta holds seven bits a byte, and a set high bit means another byte follows: 83 60 is
        // 3 * 128 + 96 = 480.
        std::int64_t delta = 0;
        while (file[i] & 0x80) delta = delta << 7 | (file[i++] & 0x7F);
        delta = delta << 7 | file[i++];
        tick += delta;
        const std::uint8_t status = file[i];
        // A program change has two bytes and the other channel messages written here have three. A
        // meta event has three bytes plus the data length in its third. This works only while each
        // event carries its own status byte.
        std::size_t size = (status & 0xF0) == 0xC0 ? 2 : 3;
        if (status == 0xFF) size = 3 + file[i + 2];
        out.push_back({tick, hexOf(file, i, size)});
        i += size;
    }
    // One tempo event and 6 * 7 set-up events are dropped, so the plan must not open with a meter,
    // which would shift the count.
    return {out.begin() + 1 + 42, out.end()};  // past the tempo and the set-up
}

TEST(MidiFile, chordLineC) {
    const Bytes file = midi(GuitarPlan::parse("C", 100));
    // The note-ons lie 7 ticks apart, the last at 35. The delta 83 01 is 385, so all the note-offs
    // fall on 35 + 385 = 420, and 3C = 60 more ticks lead to the second stroke at 480 with
    // velocity 52 = 82.
    const std::string firstStroke = tidy(
        "00 90 30 64 07 91 37 64 07 92 3C 64 07 93 40 64 07 94 43 64 07 95 48 64"
        " 83 01 80 30 00 00 81 37 00 00 82 3C 00 00 83 40 00 00 84 43 00 00 85 48 00"
        " 3C 90 30 52 07 91 37 52");
    ASSERT_GT(file.size(), 22u);
    EXPECT_EQ(hexOf(file, 0, 18), header);
    EXPECT_EQ(hexOf(file, 18, 4), lengthOf(file.size() - 22));
    // 09 27 C0 is 600000 µs a quarter note, 60000000 / 100.
    const std::string start = tidy("00 FF 51 03 09 27 C0" + setup()) + " " + firstStroke;
    EXPECT_EQ(hexOf(file, 22, (start.size() + 1) / 3), start);
    // The last stroke's six note-offs at tick 1860, then the end of the track.
    EXPECT_EQ(hexOf(file, file.size() - 29),
              tidy("83 01 80 30 00 00 81 37 00 00 82 3C 00 00 83 40 00 00 84 43 00 00 85 48 00 00 FF 2F 00"));
}

// A tempo is three bytes of microseconds a quarter note: 20 BPM is 3000000 and 400 BPM is 150000.
// A meter event writes the unit as a power of two, so 6/8 is 06 03, then 0C = 12 MIDI clocks for
// its eighth-note beat and 18 = 24 for a quarter. The delta 8F 00 is 15 * 128 = 1920.
TEST(MidiFile, tempoAndMeterEvents) {
    EXPECT_EQ(hexOf(midi(GuitarPlan::parse("C", 20)), 22, 7), "00 FF 51 03 2D C6 C0");
    EXPECT_EQ(hexOf(midi(GuitarPlan::parse("C", 400)), 22, 7), "00 FF 51 03 02 49 F0");
    // The opening 6/8, then at bar 2 a tempo of 60 and a 4/4.
    EXPECT_EQ(hexOf(midi(GuitarPlan::of(120, {}, 6, 8, {{60, 1920}}, {{4, 1920, 4}}))),
              fileOf("00 FF 51 03 07 A1 20 00 FF 58 04 06 03 0C 08" + setup() +
                     " 8F 00 FF 51 03 0F 42 40 00 FF 58 04 04 02 18 08"));
    // Beats without a unit is no meter.
    EXPECT_EQ(hexOf(midi(GuitarPlan::of(120, {}, 4, std::nullopt))), fileOf(at120));
}

TEST(MidiFile, notesOnAndOff) {
    struct Case {
        const char* name;
        std::vector<GuitarNote> notes;
        std::string track;  // after the tempo and the set-up
    };
    // A legato note starts before the old one is released, so the order of the events flips. This
    // holds for a gap of up to one tick. On the same pitch the release must still come first, as
    // it would otherwise stop the new note.
    GuitarNote legato = noteOf(480, 480, 47);
    legato.legato = true;
    // A muted note switches its channel to program 1C first, and the next clean note switches back
    // to 1B.
    GuitarNote muted = noteOf(480, 480, 40);
    muted.mute = true;
    // With no bend ticks, the bend is there before the note-on: 8192 + 8192 * 100 / 1200 rounds to
    // 8875, sent as 2B 45, low seven bits first.
    GuitarNote constant = noteOf(0, 480, 60);
    constant.bendTo = 100;
    // 160 ticks at 120 BPM last about 0.167 s, less than the 0.18 s before vibrato sets in.
    GuitarNote shortVibrato = noteOf(0, 160, 60);
    shortVibrato.vibrato = 30;
    // The last three cases sit at the edges of the delta encoding: 200 needs two bytes, 16383 is
    // the largest that fits in two, and 16384 needs three.
    const Case cases[] = {
        {"one note", {noteOf(0, 480, 60)}, "00 90 3C 64 83 60 80 3C 00"},
        {"a note-off before a note-on on its tick", {noteOf(0, 480, 40), noteOf(480, 480, 45, 1)},
         "00 90 28 64 83 60 80 28 00 00 91 2D 64 83 60 81 2D 00"},
        {"made later, started earlier", {noteOf(480, 480, 45, 1), noteOf(0, 480, 40)},
         "00 90 28 64 83 60 80 28 00 00 91 2D 64 83 60 81 2D 00"},
        {"legato, no gap", {noteOf(0, 480, 45), legato}, "00 90 2D 64 83 60 90 2F 64 00 80 2D 00 83 60 80 2F 00"},
        {"legato, one tick of gap", {noteOf(0, 479, 45), legato},
         "00 90 2D 64 83 60 90 2F 64 00 80 2D 00 83 60 80 2F 00"},
        {"legato, two ticks of gap", {noteOf(0, 478, 45), legato},
         "00 90 2D 64 83 5E 80 2D 00 02 90 2F 64 83 60 80 2F 00"},
        {"legato on one pitch", {noteOf(0, 480, 47), legato},
         "00 90 2F 64 83 60 80 2F 00 00 90 2F 64 83 60 80 2F 00"},
        {"palm mute between clean notes", {noteOf(0, 480, 40), muted, noteOf(960, 480, 40)},
         "00 90 28 64 83 60 80 28 00 00 C0 1C 00 90 28 64 83 60 80 28 00 00 C0 1B 00 90 28 64 83 60 80 28 00"},
        {"a constant bend", {constant}, "00 E0 2B 45 00 90 3C 64 83 60 80 3C 00 00 E0 00 40"},
        {"a vibrato too short to start", {shortVibrato}, "00 90 3C 64 81 20 80 3C 00"},
        {"delta 200", {noteOf(0, 200, 60)}, "00 90 3C 64 81 48 80 3C 00"},
        {"delta 16383", {noteOf(0, 16383, 60)}, "00 90 3C 64 FF 7F 80 3C 00"},
        {"delta 16384", {noteOf(0, 16384, 60)}, "00 90 3C 64 81 80 00 80 3C 00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hexOf(midi(GuitarPlan::of(120, c.notes))), fileOf(at120 + " " + c.track)) << c.name;
}

// At 120 BPM there are 960 ticks a second, so 10 ms is 9.6 ticks, rounded to a step of 10.
TEST(MidiFile, bendStreamsEvery10Milliseconds) {
    GuitarNote bent = noteOf(0, 480, 60);
    bent.bendTo = 200;
    bent.bendTicks = 240;
    const auto events = eventsOf(midi(GuitarPlan::of(120, {bent})));
    ASSERT_GE(events.size(), 4u);
    EXPECT_EQ(events.front().bytes, "90 3C 64");  // the stream starts at the centre: no bend at tick 0
    std::vector<std::int64_t> ticks;
    std::int64_t previous = 8192;
    std::string last;
    // Skips the opening note-on and the last three events: note-off, reset to the centre and end
    // of track.
    for (std::size_t i = 1; i + 3 < events.size(); ++i) {
        ASSERT_EQ(events[i].bytes.substr(0, 2), "E0") << i;
        ticks.push_back(events[i].tick);
        // The bend value is two seven-bit halves, low one first: 07 40 is 7 + 64 * 128 = 8199.
        // Each must exceed the one before, starting from the centre, 8192.
        const std::int64_t value = std::stoi(events[i].bytes.substr(3, 2), nullptr, 16) |
                                   std::stoi(events[i].bytes.substr(6, 2), nullptr, 16) << 7;
        EXPECT_GT(value, previous) << events[i].tick;
        previous = value;
        last = events[i].bytes;
    }
    EXPECT_EQ(ticks.front(), 10);
    EXPECT_EQ(events[1].bytes, "E0 07 40");  // 8199 after 10 ticks of the smooth step
    for (std::size_t i = 1; i < ticks.size(); ++i) EXPECT_EQ(ticks[i] - ticks[i - 1], 10);
    EXPECT_EQ(ticks.back(), 240);
    EXPECT_EQ(last, "E0 55 4A");  // 9557: 200 cents
    EXPECT_EQ(events[events.size() - 3].tick, 480);
    EXPECT_EQ(events[events.size() - 3].bytes, "80 3C 00");
    EXPECT_EQ(events[events.size() - 2].tick, 480);
    EXPECT_EQ(events[events.size() - 2].bytes, "E0 00 40");  // the closing reset after the note-off

    // The next note on the string sets the centre again, before its note-on; no closing reset.
    const auto again = eventsOf(midi(GuitarPlan::of(120, {bent, noteOf(480, 240, 62)})));
    // The last five events are the old note-off, the reset, the new note's on and off, and the end
    // of track.
    ASSERT_GE(again.size(), 5u);
    EXPECT_EQ(again[again.size() - 5].bytes, "80 3C 00");
    EXPECT_EQ(again[again.size() - 4].bytes, "E0 00 40");
    EXPECT_EQ(again[again.size() - 4].tick, 480);
    EXPECT_EQ(again[again.size() - 3].bytes, "90 3E 64");
    EXPECT_EQ(again[again.size() - 2].bytes, "80 3E 00");
    EXPECT_EQ(again.back().bytes, "FF 2F 00");
}

TEST(MidiFile, bendTicksOffTheStepAndTempoChanges) {
    // At 100 BPM the step is 8 ticks; a bend of 20 ticks adds its end point, and a note after the
    // tempo change to 50 BPM steps every 4 ticks.
    GuitarNote bent = noteOf(0, 40, 60);
    bent.bendTo = 100;
    bent.bendTicks = 20;
    GuitarNote later = bent;
    later.start = 1920;
    // A second string means a second channel, so its bends carry E1 and can be told from the first
    // note's E0.
    later.string = 1;
    std::vector<std::int64_t> first;
    std::vector<std::int64_t> second;
    for (const Written& e : eventsOf(midi(GuitarPlan::of(100, {bent, later}, {}, {}, {{50, 1920}})))) {
        if (e.bytes.substr(0, 2) == "E0") first.push_back(e.tick);
        if (e.bytes.substr(0, 2) == "E1") second.push_back(e.tick);
    }
    // Both channels are set back to the centre at the file's last event.
    EXPECT_EQ(first, (std::vector<std::int64_t>{8, 16, 20, 1960}));
    EXPECT_EQ(second, (std::vector<std::int64_t>{1924, 1928, 1932, 1936, 1940, 1960}));
}

// The third argument is ticks a second, 960 at 120 BPM. The bend eases from -200 to 200 over 240
// ticks, so it passes 0 halfway and then holds its end value.
TEST(MidiFile, centsOfBendsAndVibrato) {
    GuitarNote bent = noteOf(0, 480, 60);
    bent.bendFrom = -200;
    bent.bendTo = 200;
    bent.bendTicks = 240;
    EXPECT_DOUBLE_EQ(cents(bent, 0, 960), -200);
    EXPECT_DOUBLE_EQ(cents(bent, 120, 960), 0);
    EXPECT_DOUBLE_EQ(cents(bent, 240, 960), 200);
    EXPECT_DOUBLE_EQ(cents(bent, 480, 960), 200);
    bent.bendTicks = 0;
    // Without bend ticks there is no glide, and the end value counts from the first tick.
    EXPECT_DOUBLE_EQ(cents(bent, 0, 960), 200);

    GuitarNote vibrato = noteOf(0, 960, 60);
    vibrato.vibrato = 50;
    // 172 / 960 is 0.179 s, just before the vibrato sets in. The later values show that its phase
    // runs from the note's start, not from that moment.
    EXPECT_DOUBLE_EQ(cents(vibrato, 172, 960), 0);            // before 0.18 s
    EXPECT_NEAR(cents(vibrato, 480, 960), -50, 1e-9);         // 0.5 s: full depth, sin(5.5π)
    EXPECT_NEAR(cents(vibrato, 288, 960), 50 * 0.48 * std::sin(0.3 * 34.55751918948772), 1e-9);  // 0.3 s: half in
}

// Sound and frets are listed for each plan here; the others join them, in a fixed order, only when
// a note uses them.
TEST(MidiFile, limits) {
    using L = MidiLimit;
    EXPECT_EQ(midiLimits(GuitarPlan::parse("Am | G", 90)), (std::vector<L>{L::sound, L::frets}));
    GuitarNote mutedLegato = noteOf(480, 240, 47);
    mutedLegato.mute = true;
    mutedLegato.legato = true;
    EXPECT_EQ(midiLimits(GuitarPlan::of(120, {noteOf(0, 480, 45), mutedLegato})),
              (std::vector<L>{L::sound, L::frets, L::palmMute, L::legato}));
    // One end away from 0 is enough to count as a bend, while bend ticks alone move no pitch and
    // don't count.
    GuitarNote bent = noteOf(0, 480, 45);
    bent.bendFrom = -200;
    GuitarNote shaken = noteOf(0, 480, 45);
    shaken.vibrato = 30;
    GuitarNote ticksOnly = noteOf(0, 480, 45);
    ticksOnly.bendTicks = 100;
    EXPECT_EQ(midiLimits(GuitarPlan::of(120, {bent})), (std::vector<L>{L::sound, L::frets, L::bends}));
    EXPECT_EQ(midiLimits(GuitarPlan::of(120, {shaken})), (std::vector<L>{L::sound, L::frets, L::bends}));
    EXPECT_EQ(midiLimits(GuitarPlan::of(120, {ticksOnly})), (std::vector<L>{L::sound, L::frets}));
}

}  // namespace
}  // namespace ondrel::app::accompaniment

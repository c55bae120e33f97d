#pragma once
// The analysis of a song lesson: its key and the key's chords, each section's chords with their
// roman numerals and its scale, the techniques the tablature uses, the song's rights, and the
// practice of each section and of the whole song.
//
// Reading fails with a FormatError carrying one message (inside a section prefixed
// "section `<title>`: "), or a TypeError for a value of the wrong JSON kind.
#include "app/lessons/exercise.hpp"
#include "app/lessons/music_tools.hpp"
#include "app/lessons/song_rights.hpp"
#include "app/lessons/tab.hpp"
#include "app/protocol/json.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ondrel::app {

// "own", "licensed" or "public-domain"; throws FormatError for any other value.
SongRights parseSongRights(const Json& value);

// The tempo unit name of a signature: "4." for 6/8, "2." for 6/4, "8." for 6/16, "4" for 3/8.
std::string beatUnit(int beats, int unit);

enum class ChordQuality { major, minor, diminished, halfDiminished, augmented, power };

// A chord of the key: its name and its roman numeral.
struct KeyChord {
    std::string chord;
    std::string numeral;
    friend bool operator==(const KeyChord&, const KeyChord&) = default;
};

struct SongKey {
    std::string name;  // one of the 30 key names
    int letter = 0;    // the tonic's letter, 0 = C … 6 = B
    int tonic = 0;     // the tonic's pitch class
    bool minor = false;

    // Throws FormatError with the key message for a value that is not one of the key names.
    static SongKey parse(const Json& value);
    // The key's scale: Major scale or Natural minor.
    const std::vector<int>& scale() const;
    // The seven chords of the key, from the tonic: C I, Dm ii … B° vii° in C major.
    std::vector<KeyChord> chords() const;
    std::string tonicName() const;
    ChordQuality triad(int degree) const;
};

struct ChordInKey {
    std::string chord;    // as written, with a sign after a letter shown as "♯" or "♭"
    std::string numeral;  // its roman numeral in the key
    bool inKey = false;

    // Throws FormatError for a name of the wrong form or a suffix that cannot be named.
    static ChordInKey of(std::string_view name, const SongKey& key);
};

struct SongScale {
    int root = 0;
    NotePattern pattern;

    // Reads {"root", "pattern"}; throws FormatError with the scale message.
    static SongScale fromJson(const Json& json);
    // The spelt note of every interval of the pattern, in the pattern's order.
    std::vector<std::string> notes() const;
};

struct SongSection {
    std::string title;
    std::string text;
    std::vector<ChordInKey> chords;
    std::int64_t first = 0;  // index of the first bar
    std::int64_t last = 0;   // index of the last bar
    Exercise exercise;  // the practice of the section, over its bars
    std::optional<SongScale> scale;
};

struct SongAnalysis {
    SongKey key;
    Tab tab;  // with the song's sections as its sections
    std::vector<SongSection> sections;
    Exercise whole;  // the practice of the whole song
    std::string sound;
    SongRights rights = SongRights::own;
    std::string provider;
    std::string holder;
    std::string note;

    // Reads a song object of a lesson with the lesson's title.
    static SongAnalysis fromJson(const Json& song, std::string_view lessonTitle);
    // A copy of a song object with a translation's texts laid over it: "sound", the rights'
    // "holder" and "note", and the sections' "title" and "text".
    static Json overlay(const Json& song, const Json& translation);

    std::string beat() const { return beatUnit(tab.beats(), tab.unit()); }
    // The technique letters the tab uses, in the order h, p, s, b, v, m, n, r, t.
    std::string techniques() const;
    // A tab holding only the section's bars, with its meter, tempo and tempo changes.
    Tab excerpt(const SongSection& section) const;
};

}  // namespace ondrel::app

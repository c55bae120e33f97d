#pragma once
// One lesson of the lesson catalogue and the records inside it: exercises, theory steps (with the
// voice setup of voice steps), program days, media and the backing track; the translation overlay
// that lays a lesson's translation over it before it is read; and its length estimate.
//
// Readers throw FormatError with one of the catalogue's fixed messages, or TypeError for a value
// of another JSON kind than a key takes (or a missing required key). Records are immutable.
#include "app/lessons/exercise.hpp"
#include "app/lessons/lesson_enums.hpp"
#include "app/lessons/music_tools.hpp"
#include "app/lessons/setup_spec.hpp"
#include "app/lessons/song_analysis.hpp"
#include "app/lessons/tab.hpp"
#include "app/protocol/json.hpp"
#include "app/voice/drill.hpp"  // Figure, SungInterval

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ondrel::app {

// A missing value and "beginner" are foundations; else one of the four names, or FormatError
// "unknown level `<value>`".
Level parseLevel(const Json& value);
// The kind whose name equals the value, or none.
std::optional<LessonKind> parseLessonKind(const Json& value);

struct LessonMedium {
    std::string sha256;  // 64 lower-case hexadecimal digits; names the medium on the server and on disk
    std::optional<std::string> language;  // none for a language-free sound

    static LessonMedium fromJson(const Json& json);
};

struct LessonBacking {
    std::string media;  // one of the lesson's media
    std::string name;   // shown for the track
    double start = 0;   // seconds to the first click of the recording
    double tempo = 0;   // the recording's tempo, in the tablature's tempo unit

    static LessonBacking fromJson(const Json& json);
};

struct ProgramStep {
    std::string item;  // the id of the lesson to do
    std::string note;

    static ProgramStep fromJson(const Json& json);
};

struct ProgramDay {
    std::string title;
    std::vector<ProgramStep> steps;  // never empty

    static ProgramDay fromJson(const Json& json);
};

enum class VoiceTool { repeat, intervals, live };

struct VoiceSetup {
    VoiceTool tool = VoiceTool::repeat;
    std::optional<Figure> figure;
    bool inTime = false;
    std::vector<SungInterval> intervals;  // the intervals tool only
    bool relative = false;

    // Reads the voice keys of a voice step's object.
    static VoiceSetup fromJson(const Json& json);
};

struct TheoryStep {
    std::string type;  // "text", "question", "fretboard", "circle", "listen", "audio", "setup", "play", "sing", "voice"
    std::string text;
    std::string explanation;
    std::vector<std::string> choices;
    std::optional<std::int64_t> answer;
    std::int64_t root = 0;     // pitch class, 0 = C
    std::int64_t pattern = 0;  // index into notePatterns()
    FingeringSystem system = FingeringSystem::neck;
    std::int64_t position = 0;
    std::optional<std::vector<std::string>> tuning;
    std::int64_t capo = 0;
    std::int64_t fretsFrom = 0;
    std::int64_t fretsTo = 17;
    std::optional<std::set<std::string>> controls;
    std::optional<Tab> tab;
    std::vector<std::string> notes;
    double cents = 25;
    std::optional<std::string> media;
    std::optional<std::int64_t> setup;
    std::optional<VoiceSetup> voice;  // voice steps only

    static TheoryStep fromJson(const Json& json);
};

struct LessonItem {
    std::string id;
    LessonKind kind = LessonKind::theory;
    std::string title;
    std::string author;
    Level level = Level::foundations;
    std::vector<std::string> tags, instruments, subjects, styles;
    std::string summary, goal, check, story;
    std::string language = "en";
    std::optional<std::int64_t> durationMinutes;
    std::vector<SetupSpec> setups;
    std::vector<Exercise> exercises;
    std::vector<TheoryStep> steps;
    std::vector<ProgramDay> days;
    std::optional<SongAnalysis> song;
    std::vector<std::pair<std::string, LessonMedium>> media;  // by name, in document order
    std::optional<LessonBacking> backing;
    std::optional<std::string> theory;  // the theory lesson a workout belongs to

    // Lays the translation for languageCode over the lesson object, then reads it.
    static LessonItem fromJson(const Json& json, std::string_view languageCode);
    // The lesson object with its translation for languageCode laid over it; the object itself
    // when it has none.
    static Json localized(const Json& json, std::string_view languageCode);

    const LessonMedium* medium(std::string_view name) const;
    // The names of the media whose language is set and differs from the lesson's.
    std::vector<std::string> mediaMissing() const;
    // The lesson's length in whole minutes, 1 to 999: "duration_minutes" when given, else the
    // estimate over its exercises.
    int minutes() const;
};

}  // namespace ondrel::app

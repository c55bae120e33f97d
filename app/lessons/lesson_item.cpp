/*
 * Turns a lesson's JSON into checked records, giving up on the whole lesson at the first value it
 * refuses. LessonItem::fromJson first merges the chosen translation through localized, so the
 * checks run on the translated values, and then passes nested objects to their own readers. A
 * nested reader judges what its object shows by itself; references between parts, such as a step's
 * setup index or medium name, wait until the lesson's lists they point into are filled. The
 * language that localized writes later decides what mediaMissing reports. minutes works on the
 * finished record and needs no JSON.
 */
#include "app/lessons/lesson_item.hpp"

#include "app/lessons/tab_pitch.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace ondrel::app {
namespace {

// One element of another kind fails the whole list, so a caller gets either texts alone or a
// TypeError naming the key.
std::vector<std::string> texts(const Json& object, std::string_view key) {
    return listOf<std::string>(object, key, [&](const Json& element) {
        if (!element.is_string()) throw TypeError(fmt::format("`{}` holds a value that is not a text", key));
        return element.get<std::string>();
    });
}

// The lesson's element with every key of the translation's element written over it.
Json overlaid(const Json& element, const Json& translation, std::string_view what) {
    // Both sides must be objects because the merge goes key by key. A null translation element
    // never gets here from localized, which skips it as "not translated".
    if (!element.is_object() || !translation.is_object())
        throw TypeError(fmt::format("a translation of `{}` lays a value that is not an object", what));
    // The merge is one level deep: a translated key replaces the lesson's value whole, so a
    // translated `choices` list must be complete. Keys the translation leaves out keep the
    // lesson's value.
    Json out = element;
    for (const auto& [key, value] : translation.items()) out[key] = value;
    return out;
}

}  // namespace

Level parseLevel(const Json& value) {
    if (value.is_null()) return Level::foundations;
    if (value.is_string()) {
        const std::string name = value.get<std::string>();
        // Two names lead to the same level, so the level alone does not tell which one the lesson
        // used.
        if (name == "beginner" || name == "foundations") return Level::foundations;
        if (name == "intermediate") return Level::intermediate;
        if (name == "proficient") return Level::proficient;
        if (name == "advanced") return Level::advanced;
    }
    // Values that are not text also end here, so a level such as 3 gives a FormatError like an
    // unknown name does, not a TypeError.
    throw FormatError(fmt::format("unknown level `{}`", describe(value)));
}

// Reports failure by returning nothing instead of throwing; LessonItem::fromJson turns that into
// its own error. The comparison is exact, so "Theory" has no kind.
std::optional<LessonKind> parseLessonKind(const Json& value) {
    if (!value.is_string()) return std::nullopt;
    const std::string name = value.get<std::string>();
    if (name == "theory") return LessonKind::theory;
    if (name == "workout") return LessonKind::workout;
    if (name == "program") return LessonKind::program;
    if (name == "song") return LessonKind::song;
    if (name == "masterclass") return LessonKind::masterclass;
    return std::nullopt;
}

// ---- Media and backing ----

LessonMedium LessonMedium::fromJson(const Json& json) {
    requireObject(json, "a medium");
    LessonMedium medium;
    const Json& sha = member(json, "sha256");
    // The order of the tests matters: get_ref throws on a value that is not a string, so is_string
    // has to come first. Uppercase digits are refused, which leaves one spelling for each hash.
    const bool named = sha.is_string() && sha.get_ref<const std::string&>().size() == 64 &&
                       std::all_of(sha.get_ref<const std::string&>().begin(), sha.get_ref<const std::string&>().end(),
                                   [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
    if (!named) throw FormatError("a medium is named by its sha256, 64 lowercase hexadecimal digits");
    medium.sha256 = sha.get<std::string>();
    // The format is checked but not kept: a missing one counts as wav, and no other value gets
    // past the next line.
    const std::string format = optionalText(json, "format").value_or("wav");
    if (format != "wav") throw FormatError(fmt::format("a medium of format `{}`, not wav", format));
    medium.language = optionalText(json, "language");
    return medium;
}

LessonBacking LessonBacking::fromJson(const Json& json) {
    requireObject(json, "a backing track");
    const Json& media = member(json, "media");
    const Json& start = member(json, "start");
    const Json& tempo = member(json, "tempo");
    // The kinds are tested before get<double> reads the numbers. A start of 0 is accepted, a tempo
    // of 0 is not.
    if (!media.is_string() || !start.is_number() || !tempo.is_number() || start.get<double>() < 0 ||
        !(tempo.get<double>() > 0))
        throw FormatError("a backing track names a medium, its first click (0 or more) and its tempo (more than 0)");
    LessonBacking backing;
    backing.media = media.get<std::string>();
    backing.start = start.get<double>();
    backing.tempo = tempo.get<double>();
    // Without a name of its own the track is shown under its medium's key, which the check above
    // has already shown to be text.
    backing.name = optionalText(json, "name").value_or(backing.media);
    return backing;
}

// ---- Program days ----

ProgramStep ProgramStep::fromJson(const Json& json) {
    requireObject(json, "a program step");
    const Json& item = member(json, "item");
    // The id is checked for being present and not empty; whether a lesson with that id exists is
    // not looked up here.
    if (!item.is_string() || item.get_ref<const std::string&>().empty()) throw FormatError("a program step names no item");
    ProgramStep step{.item = item.get<std::string>(), .note = {}};
    (void)optionalInt(json, "version");
    step.note = optionalText(json, "note").value_or("");
    return step;
}

ProgramDay ProgramDay::fromJson(const Json& json) {
    requireObject(json, "a program day");
    ProgramDay day;
    // The steps are read before the title, and a single bad step makes the whole day fail.
    day.steps = listOf<ProgramStep>(json, "steps", ProgramStep::fromJson);
    if (day.steps.empty()) throw FormatError("a program day with no step");
    day.title = optionalText(json, "title").value_or("");
    return day;
}

// ---- Theory steps ----

VoiceSetup VoiceSetup::fromJson(const Json& json) {
    requireObject(json, "a voice step");
    VoiceSetup voice;
    const Json& tool = member(json, "tool");
    const std::string toolName = tool.is_string() ? tool.get<std::string>() : "";
    if (toolName == "repeat") voice.tool = VoiceTool::repeat;
    else if (toolName == "intervals") voice.tool = VoiceTool::intervals;
    else if (toolName == "live") voice.tool = VoiceTool::live;
    else throw FormatError(fmt::format("a voice step has no tool `{}`", describe(tool)));
    // Each tool accepts its own keys and refuses the others', and `live` accepts none of the four.
    // Only null or a missing key counts as absent, so even `"relative": false` on the repeat tool
    // is an error.
    for (std::string_view key : {"figure", "in_time", "intervals", "relative"}) {
        const bool allowed = voice.tool == VoiceTool::repeat      ? key == "figure" || key == "in_time"
                             : voice.tool == VoiceTool::intervals ? key == "intervals" || key == "relative"
                                                                  : false;
        if (!member(json, key).is_null() && !allowed)
            throw FormatError(fmt::format("the {} tool has no `{}`", toolName, key));
    }
    const Json& figure = member(json, "figure");
    if (!figure.is_null()) {
        static constexpr std::array<std::pair<std::string_view, Figure>, 5> figures{{
            {"majorScale", Figure::majorScale}, {"minorScale", Figure::minorScale}, {"fiveNotes", Figure::fiveNotes},
            {"majorArpeggio", Figure::majorArpeggio}, {"minorArpeggio", Figure::minorArpeggio}}};
        // A figure that is not text matches no entry and leaves voice.figure unset, which the test
        // after the loop reports. A repeat step without the key skips this block and keeps no
        // figure.
        for (const auto& [name, value] : figures)
            if (figure.is_string() && figure.get_ref<const std::string&>() == name) voice.figure = value;
        if (!voice.figure) throw FormatError(fmt::format("a voice step has no figure `{}`", describe(figure)));
    }
    if (voice.tool == VoiceTool::intervals) {
        static constexpr std::array<std::pair<std::string_view, SungInterval>, 6> names{{
            {"thirdMinor", SungInterval::thirdMinor}, {"thirdMajor", SungInterval::thirdMajor},
            {"fourth", SungInterval::fourth}, {"fifth", SungInterval::fifth}, {"sixth", SungInterval::sixth},
            {"octave", SungInterval::octave}}};
        // The names are turned into values first, so an unknown name gets its own message before
        // the series as a whole is judged.
        voice.intervals = listOf<SungInterval>(json, "intervals", [&](const Json& element) {
            for (const auto& [name, value] : names)
                if (element.is_string() && element.get_ref<const std::string&>() == name) return value;
            throw FormatError(fmt::format("a voice step has no interval `{}`", describe(element)));
        });
        using I = SungInterval;
        // The order within a series counts: a fifth then a major third, and a major third then a
        // fifth, are separate entries. A fifth alone or an empty list equals none of them, so an
        // intervals step has to spell out one of these five.
        const std::vector<std::vector<I>> series{
            {I::fifth, I::thirdMajor}, {I::thirdMajor, I::fifth}, {I::thirdMinor, I::fifth}, {I::fourth, I::sixth}, {I::octave}};
        if (std::find(series.begin(), series.end(), voice.intervals) == series.end())
            throw FormatError("the Intervals tool offers no such series of intervals");
    }
    // The key check above has already refused these flags for tools that do not take them, so
    // false here means either absent or set to false.
    voice.inTime = optionalFlag(json, "in_time").value_or(false);
    voice.relative = optionalFlag(json, "relative").value_or(false);
    return voice;
}

// Reads most keys whatever the step's type, then applies the rules of particular types. Bad frets
// or a bad root therefore fail a plain text step too. Nothing here knows the rest of the lesson,
// so media names and setup numbers are stored for LessonItem::fromJson to check.
TheoryStep TheoryStep::fromJson(const Json& json) {
    requireObject(json, "a theory step");
    TheoryStep step;
    const Json& type = member(json, "type");
    if (!type.is_string() || !oneOf(type.get_ref<const std::string&>(), {"text", "question", "fretboard", "circle", "listen",
                                                                         "audio", "setup", "play", "sing", "voice"}))
        throw FormatError(fmt::format("unsupported theory step `{}`", describe(type)));
    step.type = type.get<std::string>();
    step.choices = texts(json, "choices");
    step.answer = optionalInt(json, "answer");
    step.root = optionalInt(json, "root").value_or(0);
    step.pattern = optionalInt(json, "pattern").value_or(0);
    const Json& system = member(json, "system");
    const std::string systemName = system.is_null() ? "neck" : system.is_string() ? system.get<std::string>() : "";
    if (systemName == "neck") step.system = FingeringSystem::neck;
    else if (systemName == "caged") step.system = FingeringSystem::caged;
    else if (systemName == "3nps") step.system = FingeringSystem::threePerString;
    else if (systemName == "chords") step.system = FingeringSystem::chords;
    else throw FormatError(fmt::format("unknown fingering `{}`", describe(system)));
    step.position = optionalInt(json, "position").value_or(0);
    // parseTuning takes one text, so the notes are joined with single spaces: ["E2", "A2"] becomes
    // "E2 A2" if describe gives the plain names. Elements that are not text go through describe as
    // well, leaving the verdict to parseTuning.
    if (const Json* tuning = optionalList(json, "tuning")) {
        std::string joined;
        for (const Json& note : *tuning) {
            if (!joined.empty()) joined += ' ';
            joined += describe(note);
        }
        step.tuning = parseTuning(joined);
        if (!step.tuning) throw FormatError("a tuning is 4 to 8 notes such as E2");
    }
    step.capo = optionalInt(json, "capo").value_or(0);
    // Without the key, step.controls stays unset, which differs from the empty set that an empty
    // list gives. The type is tested before the names, so even an empty list is refused on a step
    // that is neither fretboard nor circle.
    if (optionalList(json, "controls")) {
        const std::vector<std::string> names = texts(json, "controls");
        if (step.type != "fretboard" && step.type != "circle")
            throw FormatError(fmt::format("a `{}` step has no controls", step.type));
        for (const std::string& name : names) {
            // The two types share no control: a circle takes `key` alone, and a fretboard takes
            // the listed names but not `key`.
            const bool allowed = step.type == "circle"
                                     ? name == "key"
                                     : oneOf(name, {"root", "pattern", "system", "capo", "tuning", "frets", "modes"});
            if (!allowed) throw FormatError(fmt::format("a `{}` step has no control `{}`", step.type, name));
        }
        // The set drops repeated names, so a control listed twice is no error.
        step.controls = std::set<std::string>(names.begin(), names.end());
    }
    // Without the key the defaults 0 and 17 stay. Both numbers have to be given together; there is
    // no way to set one end alone.
    if (const Json* frets = optionalList(json, "frets")) {
        std::vector<std::int64_t> values;
        for (const Json& fret : *frets) values.push_back(toInt(fret, "a fret"));
        if (values.size() != 2) throw FormatError("invalid frets or capo");
        step.fretsFrom = values[0];
        step.fretsTo = values[1];
    }
    // Runs for steps without `frets` too, since the capo still needs checking and the default
    // frets pass. The range must cover more than one fret number: [5, 7] is accepted, [5, 5] is
    // not.
    if (step.fretsFrom < 0 || step.fretsFrom >= step.fretsTo || step.fretsTo > 24 || step.capo < 0 || step.capo > 12)
        throw FormatError("invalid frets or capo");
    // The answer is an index counted from 0: with three choices, 0 to 2 are valid and 3 is
    // refused. Code that indexes choices by the answer can rely on this for question steps only,
    // as other types keep an unchecked answer.
    if (step.type == "question" &&
        (step.choices.size() < 2 || !step.answer || *step.answer < 0 ||
         *step.answer >= static_cast<std::int64_t>(step.choices.size())))
        throw FormatError("question must have choices and a valid answer");
    // A tab on a step of another type is still read and kept, so a malformed one fails that step
    // too.
    const Json& tab = optionalObjectMember(json, "tab");
    if (!tab.is_null()) step.tab = Tab::fromJson(tab);
    if (step.type == "listen" && !step.tab) throw FormatError("a listen step needs a tab");
    step.notes = texts(json, "notes");
    step.cents = optionalDouble(json, "cents").value_or(25);
    if (step.type == "play" || step.type == "sing") {
        // The negated range also refuses a value that compares false with everything, such as NaN.
        // Steps of other types keep their cents unchecked.
        if (step.notes.empty() || !(step.cents >= 5 && step.cents <= 100))
            throw FormatError("a play or sing step asks for notes, within 5 to 100 cents");
        // midiOfName is called just for its exception; the number is thrown away and the note
        // stays as text. Its FormatError is replaced by one that names the offending note, while
        // other exceptions pass through.
        for (const std::string& note : step.notes) {
            try {
                (void)midiOfName(note);
            } catch (const FormatError&) {
                throw FormatError(fmt::format("`{}` is not a note like E2", note));
            }
        }
    }
    // Only the presence of a name can be checked here; LessonItem::fromJson looks it up once the
    // lesson's media are read.
    step.media = optionalText(json, "media");
    if (step.type == "audio" && !step.media) throw FormatError("an audio step names one of the media");
    step.setup = optionalInt(json, "setup");
    if (step.type == "setup" && !step.setup) throw FormatError("a setup step names one of the setups");
    // These bounds hold for steps of every type, and the defaults of 0 satisfy them. Root 11 is
    // the last pitch class; 12 is refused, not wrapped to 0.
    bool diagram = step.root >= 0 && step.root <= 11 && step.pattern >= 0 && step.position >= 0;
    if (step.type == "fretboard") {
        // The upper bound must be settled before pattern indexes notePatterns() below. For pattern
        // 13 diagram turns false, the inner block is skipped and the lookup never happens.
        diagram = diagram && step.pattern <= 12;
        if (diagram && step.system != FingeringSystem::neck) {
            // How many positions exist depends on the fingering, the pattern and the number of
            // strings, which is 6 without a tuning. Positions count from 0, so the count itself is
            // already out of range. The neck system gets no upper limit.
            const int strings = step.tuning ? static_cast<int>(step.tuning->size()) : 6;
            const auto& intervals = notePatterns()[static_cast<std::size_t>(step.pattern)].intervals;
            diagram = step.position < positionCount(step.system, intervals, strings);
        }
    }
    if (!diagram) throw FormatError("invalid diagram settings");
    step.text = optionalText(json, "text").value_or("");
    step.explanation = optionalText(json, "explanation").value_or("");
    // The voice keys sit in the step's own object, not in a nested one, so the same json is passed
    // on.
    if (step.type == "voice") step.voice = VoiceSetup::fromJson(json);
    return step;
}

// ---- Lessons ----

Json LessonItem::localized(const Json& json, std::string_view languageCode) {
    // When there is nothing usable to merge, here and in the next checks, the object is returned
    // unchanged, its `language` included. A value that is not an object is left for the caller to
    // refuse.
    if (!json.is_object()) return json;
    const Json& translations = member(json, "translations");
    if (!translations.is_object()) return json;
    const auto found = translations.find(std::string(languageCode));
    if (found == translations.end() || !found->is_object()) return json;
    const Json& translation = *found;

    // Changes go to a copy, while translation still refers into json. Writing to out therefore
    // cannot disturb the values being read.
    Json out = json;
    // The language changes even if the translation covers just a part of the lesson. A spoken
    // medium still marked with the old language is then listed by mediaMissing.
    out["language"] = std::string(languageCode);
    // A translated value that is not text is passed over without an error, and the lesson's own
    // text stays.
    for (const char* key : {"title", "summary", "goal", "check", "story"})
        if (const Json& value = member(translation, key); value.is_string()) out[key] = value;
    // Elements are paired by index. With three steps against five translated ones, the last two
    // are ignored; with three against one, steps two and three stay untranslated. Inserting a step
    // into the lesson alone would shift every later translation onto the wrong step.
    for (const char* key : {"steps", "exercises", "setups"}) {
        const Json& theirs = member(translation, key);
        if (!out.contains(key) || !out[key].is_array() || !theirs.is_array()) continue;
        Json& ours = out[key];
        for (std::size_t i = 0; i < ours.size() && i < theirs.size(); ++i)
            if (!theirs[i].is_null()) ours[i] = overlaid(ours[i], theirs[i], key);
    }
    // Days take only a title and the steps' notes from the translation, so it cannot change which
    // lessons a program asks for. Unlike the lists above, an element that is not an object is
    // skipped here instead of raising an error.
    const Json& theirDays = member(translation, "days");
    if (out.contains("days") && out["days"].is_array() && theirDays.is_array()) {
        Json& days = out["days"];
        for (std::size_t d = 0; d < days.size() && d < theirDays.size(); ++d) {
            const Json& theirDay = theirDays[d];
            if (!theirDay.is_object() || !days[d].is_object()) continue;
            Json& day = days[d];
            if (const Json& title = member(theirDay, "title"); !title.is_null()) day["title"] = title;
            const Json& theirSteps = member(theirDay, "steps");
            if (!day.contains("steps") || !day["steps"].is_array() || !theirSteps.is_array()) continue;
            Json& steps = day["steps"];
            for (std::size_t s = 0; s < steps.size() && s < theirSteps.size(); ++s) {
                if (!theirSteps[s].is_object() || !steps[s].is_object()) continue;
                if (const Json& note = member(theirSteps[s], "note"); !note.is_null()) steps[s]["note"] = note;
            }
        }
    }
    const Json& theirSong = member(translation, "song");
    if (theirSong.is_object() && member(out, "song").is_object()) out["song"] = SongAnalysis::overlay(out["song"], theirSong);
    const Json& theirMedia = member(translation, "media");
    // Media are matched by name and replaced whole, so a translated medium has to bring its own
    // sha256 and language. Names the lesson lacks are added.
    if (theirMedia.is_object()) {
        const Json& ourMedia = member(out, "media");
        if (ourMedia.is_null() || ourMedia.is_object()) {
            // ourMedia can refer into out, so the merged object is built separately and moved in
            // at the end.
            Json media = ourMedia.is_object() ? ourMedia : Json::object();
            for (const auto& [name, medium] : theirMedia.items()) media[name] = medium;
            out["media"] = std::move(media);
        }
    }
    return out;
}

// The order of reading carries meaning: setups and media have to be filled before the references
// to them are checked. Some keys are read and their values dropped, so that a value of the wrong
// kind is still refused.
LessonItem LessonItem::fromJson(const Json& source, std::string_view languageCode) {
    requireObject(source, "a lesson");
    const Json json = localized(source, languageCode);
    LessonItem lesson;
    // A lesson without the key counts as format 1. The test comes ahead of the other keys, so a
    // newer lesson is reported as such and not as some key that fails to read.
    const std::int64_t format = optionalInt(json, "format").value_or(1);
    if (format > 1) throw FormatError(fmt::format("this lesson is of format {} and this app reads up to 1", format));
    const Json& kind = member(json, "kind");
    const auto parsedKind = parseLessonKind(kind);
    if (!parsedKind) throw FormatError(fmt::format("a kind of lesson `{}`", describe(kind)));
    lesson.kind = *parsedKind;
    lesson.setups = listOf<SetupSpec>(json, "setups", SetupSpec::fromJson);
    lesson.steps = listOf<TheoryStep>(json, "steps", TheoryStep::fromJson);
    // The size is made signed so that it compares properly with the step's index. With two setups,
    // 0 and 1 are valid; -1 and 2 are refused.
    const auto setups = static_cast<std::int64_t>(lesson.setups.size());
    for (const TheoryStep& step : lesson.steps)
        if (step.setup && (*step.setup < 0 || *step.setup >= setups))
            throw FormatError(fmt::format("a setup step names setup {}, of {}", *step.setup, setups));
    const Json& media = optionalObjectMember(json, "media");
    if (!media.is_null())
        for (const auto& [name, medium] : media.items()) lesson.media.emplace_back(name, LessonMedium::fromJson(medium));
    // The lookup goes through lesson.media, so it cannot move above the loop that fills it. After
    // this, a medium named by a step is certain to be found.
    for (const TheoryStep& step : lesson.steps)
        if (step.media && !lesson.medium(*step.media))
            throw FormatError(fmt::format("an audio step names no medium `{}`", *step.media));
    const Json& backing = optionalObjectMember(json, "backing");
    if (!backing.is_null()) {
        lesson.backing = LessonBacking::fromJson(backing);
        if (!lesson.medium(lesson.backing->media))
            throw FormatError(fmt::format("the backing track names no medium `{}`", lesson.backing->media));
    }
    const Json& song = optionalObjectMember(json, "song");
    if (!song.is_null()) {
        // The song reader gets the title before requireText has checked it, so a value that is not
        // text is replaced here and left for requireText to report.
        const Json& title = member(json, "title");
        lesson.song = SongAnalysis::fromJson(song, title.is_string() ? title.get_ref<const std::string&>() : "");
    }
    // The rule runs one way: a song lesson needs an analysis, but lessons of other kinds may carry
    // one as well.
    if (lesson.kind == LessonKind::song && !lesson.song) throw FormatError("a song lesson with no `song` to analyse");
    lesson.theory = optionalText(json, "theory");
    if (lesson.theory && lesson.kind != LessonKind::workout) throw FormatError("only a workout names its `theory`");
    lesson.id = requireText(json, "id");
    lesson.title = requireText(json, "title");
    lesson.author = optionalText(json, "author").value_or("");
    lesson.level = parseLevel(member(json, "level"));
    lesson.tags = texts(json, "tags");
    lesson.instruments = texts(json, "instruments");
    lesson.subjects = texts(json, "subjects");
    lesson.styles = texts(json, "styles");
    (void)texts(json, "prerequisites");
    lesson.summary = optionalText(json, "summary").value_or("");
    lesson.goal = optionalText(json, "goal").value_or("");
    lesson.check = optionalText(json, "check").value_or("");
    lesson.story = optionalText(json, "story").value_or("");
    // For a translated lesson this is the code written by localized; English is assumed just when
    // the object names no language.
    lesson.language = optionalText(json, "language").value_or("en");
    (void)optionalText(json, "source");
    lesson.durationMinutes = optionalInt(json, "duration_minutes");
    lesson.exercises = listOf<Exercise>(json, "exercises", Exercise::fromJson);
    lesson.days = listOf<ProgramDay>(json, "days", ProgramDay::fromJson);
    // Other kinds may have days or none.
    if (lesson.kind == LessonKind::program && lesson.days.empty()) throw FormatError("a program with no day");
    (void)optionalInt(json, "version");
    return lesson;
}

// Returns nullptr for an unknown name. The pointer leads into the lesson's own media list, so it
// must not outlive the lesson or a change to that list.
const LessonMedium* LessonItem::medium(std::string_view name) const {
    for (const auto& [key, medium] : media)
        if (key == name) return &medium;
    return nullptr;
}

// A French lesson with an English recording lists that recording, while a medium without a
// language is never listed. After a merge, this shows which sounds the translation did not
// replace.
std::vector<std::string> LessonItem::mediaMissing() const {
    std::vector<std::string> missing;
    for (const auto& [name, medium] : media)
        if (medium.language && *medium.language != language) missing.push_back(name);
    return missing;
}

int LessonItem::minutes() const {
    // A stated duration wins over the estimate. The clamp keeps a huge value from changing its
    // meaning when it is narrowed to int.
    if (durationMinutes) return static_cast<int>(std::clamp<std::int64_t>(*durationMinutes, INT32_MIN, INT32_MAX));
    // Past this many seconds the answer is 999 whatever follows.
    constexpr double enough = 999.0 * 60.0;
    // A repetition tempo of 0 or less counts at the run's floor.
    constexpr double floorTempo = 20;
    double seconds = 0;
    for (std::size_t i = 0; i < exercises.size() && seconds < enough; ++i) {
        const Exercise& exercise = exercises[i];
        // Rest lies between exercises, so the last one adds none: three exercises count two rests.
        if (i + 1 < exercises.size()) seconds += static_cast<double>(exercise.rest);
        // One pass over the bars at tempo T lasts perPass / T seconds.
        const Tab& tab = exercise.tab;
        // Holds seconds multiplied by tempo, so one sum over the bars serves every repetition
        // tempo. A bar of 4 beats in unit 4 at the tab's own tempo adds 4 * 60 = 240, which is 2
        // seconds at 120; with 6 beats in unit 8 it adds 6 * 60 * 4 / 8 = 180. A bar marked at
        // half the tab's tempo counts double.
        double perPass = 0;
        for (std::int64_t bar : exercise.barsPlayed())
            perPass += tab.beatsOf(bar) * 60.0 * tab.tempo() / tab.tempoAt(bar) * 4.0 / tab.unitOf(bar);
        auto pass = [&](double tempo) { return perPass / (tempo > 0 ? tempo : floorTempo); };
        // The tempo changes once per `every` repetitions until it reaches the target: add the
        // repetitions a group at a time, and the rest at once when the tempo no longer moves.
        const std::int64_t perStep = std::max<std::int64_t>(exercise.every, 1);
        // A schedule of more steps than maxSteps (a step too small to matter) is counted at the
        // tempo it has reached by then.
        constexpr int maxSteps = 100'000;
        std::int64_t left = exercise.reps;
        // rep is the number, from 0, of the group's first repetition. With 10 repetitions, 4 to a
        // group and a tempo still below the target, the groups start at 0, 4 and 8 and hold 4, 4
        // and 2. With no repetitions the loop is not entered.
        for (std::int64_t rep = 0, steps = 0; left > 0 && seconds < enough; rep += perStep, ++steps) {
            const double tempo = exercise.tempoOf(rep);
            const bool still =
                exercise.step <= 0 || tempo >= exercise.to || steps >= maxSteps || rep > INT64_MAX - perStep;
            // Once the tempo is settled, all that is left goes into this one addition, left drops
            // to 0 and the loop ends.
            const std::int64_t count = still ? left : std::min(perStep, left);
            seconds += static_cast<double>(count) * pass(tempo);
            left -= count;
        }
    }
    // Part of a minute counts as a whole one, so 61 seconds give 2. A lesson with no exercises
    // gives 1, and the early stop at 999 minutes cannot show because the result is capped there.
    return static_cast<int>(std::clamp(std::ceil(seconds / 60.0), 1.0, 999.0));
}

}  // namespace ondrel::app

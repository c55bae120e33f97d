#include "app/lessons/song_analysis.hpp"
#include "app/lessons/tab_excerpt.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <utility>

namespace ondrel::app {
namespace {

constexpr std::array<int, 7> naturals{0, 2, 4, 5, 7, 9, 11};

int mod(int value, int m) {
    int r = value % m;
    return r < 0 ? r + m : r;
}

struct Note {
    int letter;
    int pitchClass;
};

// A letter A…G and an optional sign ("#", "♯", "b", "♭") at the front of text; the length read
// goes to used.
std::optional<Note> readNote(std::string_view text, std::size_t& used) {
    static constexpr std::string_view letters = "CDEFGAB";
    if (text.empty()) return std::nullopt;
    const std::size_t letter = letters.find(text[0]);
    if (letter == std::string_view::npos) return std::nullopt;
    int sign = 0;
    used = 1;
    std::string_view rest = text.substr(1);
    if (rest.starts_with("#")) sign = 1, used += 1;
    else if (rest.starts_with("b")) sign = -1, used += 1;
    else if (rest.starts_with("♯")) sign = 1, used += std::string_view("♯").size();
    else if (rest.starts_with("♭")) sign = -1, used += std::string_view("♭").size();
    return Note{static_cast<int>(letter), mod(naturals[letter] + sign, 12)};
}

// A whole text that is one note name without octave.
std::optional<Note> noteOf(std::string_view text) {
    std::size_t used = 0;
    std::optional<Note> note = readNote(text, used);
    if (!note || used != text.size()) return std::nullopt;
    return note;
}

std::string romanNumeral(int degree, int alteration, ChordQuality quality, std::string_view suffix) {
    static constexpr std::array<const char*, 7> upper{"I", "II", "III", "IV", "V", "VI", "VII"};
    static constexpr std::array<const char*, 7> lower{"i", "ii", "iii", "iv", "v", "vi", "vii"};
    const auto d = static_cast<std::size_t>(mod(degree, 7));
    std::string out;
    switch (alteration) {
    case -2: out = "𝄫"; break;
    case -1: out = "♭"; break;
    case 1: out = "♯"; break;
    case 2: out = "𝄪"; break;
    default: break;
    }
    switch (quality) {
    case ChordQuality::minor: out += lower[d]; break;
    case ChordQuality::diminished: out += std::string(lower[d]) + "°"; break;
    case ChordQuality::halfDiminished: out += std::string(lower[d]) + "ø"; break;
    case ChordQuality::augmented: out += std::string(upper[d]) + "+"; break;
    case ChordQuality::major:
    case ChordQuality::power: out += upper[d]; break;
    }
    out += suffix;
    return out;
}

std::string scaleMessage() {
    std::vector<std::string> names;
    for (std::size_t i = 1; i < notePatterns().size(); ++i) names.push_back(notePatterns()[i].name);
    return fmt::format("a scale is a `root` such as `E` and a `pattern`: {}", fmt::join(names, ", "));
}

std::string trimmed(std::string_view text) {
    const auto white = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!text.empty() && white(text.front())) text.remove_prefix(1);
    while (!text.empty() && white(text.back())) text.remove_suffix(1);
    return std::string(text);
}

}  // namespace

SongRights parseSongRights(const Json& value) {
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        if (text == "own") return SongRights::own;
        if (text == "licensed") return SongRights::licensed;
        if (text == "public-domain") return SongRights::publicDomain;
    }
    throw FormatError(fmt::format("rights of `{}`: own, licensed or public-domain", describe(value)));
}

std::string beatUnit(int beats, int unit) {
    if (beats < 4 || beats % 3 != 0) return "4";
    const std::string name = std::to_string(unit / 2) + ".";
    for (const char* known : {"2", "2.", "4", "4.", "8", "8."})
        if (name == known) return name;
    return "4";
}

SongKey SongKey::parse(const Json& value) {
    if (!value.is_string() || !fifthsOfKey(value.get_ref<const std::string&>())) throw FormatError(keyMessage(describe(value)));
    SongKey key;
    key.name = value.get<std::string>();
    key.minor = key.name.ends_with("m");
    const std::optional<Note> tonic = noteOf(std::string_view(key.name).substr(0, key.name.size() - (key.minor ? 1 : 0)));
    key.letter = tonic->letter;
    key.tonic = tonic->pitchClass;
    return key;
}

const std::vector<int>& SongKey::scale() const { return notePatterns()[minor ? 2 : 1].intervals; }

ChordQuality SongKey::triad(int degree) const {
    const auto& s = scale();
    const auto at = [&](int i) { return s[static_cast<std::size_t>(mod(i, 7))]; };
    const int third = mod(at(degree + 2) - at(degree), 12);
    const int fifth = mod(at(degree + 4) - at(degree), 12);
    if (third == 4) return ChordQuality::major;
    if (fifth == 6) return ChordQuality::diminished;
    return ChordQuality::minor;
}

std::vector<KeyChord> SongKey::chords() const {
    const auto names = spellPattern(tonic, scale());
    std::vector<KeyChord> out;
    for (int d = 0; d < 7; ++d) {
        const ChordQuality quality = triad(d);
        std::string chord = names.at(scale()[static_cast<std::size_t>(d)]);
        if (quality == ChordQuality::minor) chord += "m";
        if (quality == ChordQuality::diminished) chord += "°";
        out.push_back({std::move(chord), romanNumeral(d, 0, quality, "")});
    }
    return out;
}

std::string SongKey::tonicName() const { return spellRoot(tonic, scale()); }

ChordInKey ChordInKey::of(std::string_view name, const SongKey& key) {
    const auto wrongForm = [&] { return FormatError(fmt::format("`{}` is not a chord like `Em`, `B7`, `D/F#`", name)); };
    std::size_t used = 0;
    const std::optional<Note> root = readNote(name, used);
    if (!root) throw wrongForm();
    std::string_view rest = name.substr(used);
    const std::size_t slash = rest.find('/');
    std::string_view suffix = rest.substr(0, slash);
    if (slash != std::string_view::npos && !noteOf(rest.substr(slash + 1))) throw wrongForm();

    ChordQuality quality = ChordQuality::major;
    std::string_view tail = suffix;
    auto after = [&](std::string_view prefix) {
        if (!suffix.starts_with(prefix)) return false;
        tail = suffix.substr(prefix.size());
        return true;
    };
    if (suffix.starts_with("m7b5")) {
        quality = ChordQuality::halfDiminished;
        tail = "7";
    } else if (after("ø")) {
        quality = ChordQuality::halfDiminished;
    } else if (after("dim") || after("°")) {
        quality = ChordQuality::diminished;
    } else if (after("aug") || after("+")) {
        quality = ChordQuality::augmented;
    } else if (!suffix.starts_with("maj") && after("m")) {
        quality = ChordQuality::minor;
    } else if (suffix == "5") {
        quality = ChordQuality::power;
    }
    static constexpr std::array<std::string_view, 11> known{"maj7", "maj9", "add9", "sus2", "sus4", "5", "6", "7", "9", "11", "13"};
    if (!tail.empty() && std::find(known.begin(), known.end(), tail) == known.end())
        throw FormatError(fmt::format("`{}`: `{}` is not a chord we can name", name, tail));

    const int degree = mod(root->letter - key.letter, 7);
    const int alteration = mod(mod(root->pitchClass - key.tonic - key.scale()[static_cast<std::size_t>(degree)], 12) + 6, 12) - 6;
    const ChordQuality triad = key.triad(degree);
    ChordInKey out;
    out.inKey = alteration == 0 && (quality == ChordQuality::power || quality == triad ||
                                    (quality == ChordQuality::halfDiminished && triad == ChordQuality::diminished));
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        const bool afterLetter = i > 0 && name[i - 1] >= 'A' && name[i - 1] <= 'G';
        if (afterLetter && c == '#') out.chord += "♯";
        else if (afterLetter && c == 'b') out.chord += "♭";
        else out.chord.push_back(c);
    }
    out.numeral = romanNumeral(degree, alteration, quality, tail);
    return out;
}

SongScale SongScale::fromJson(const Json& json) {
    requireObject(json, "a scale");
    const std::optional<Note> root = noteOf(describe(member(json, "root")));
    const Json& patternName = member(json, "pattern");
    const auto& patterns = notePatterns();
    auto it = patternName.is_string()
                  ? std::find_if(patterns.begin() + 1, patterns.end(),
                                 [&](const NotePattern& p) { return p.name == patternName.get_ref<const std::string&>(); })
                  : patterns.end();
    if (!root || it == patterns.end()) throw FormatError(scaleMessage());
    return SongScale{root->pitchClass, *it};
}

std::vector<std::string> SongScale::notes() const {
    const auto names = spellPattern(root, pattern.intervals);
    std::vector<std::string> out;
    for (int f : pattern.intervals) out.push_back(names.at(mod(f, 12)));
    return out;
}

SongAnalysis SongAnalysis::fromJson(const Json& song, std::string_view lessonTitle) {
    requireObject(song, "a song");
    SongKey key = SongKey::parse(member(song, "key"));

    const Json& rightsJson = member(song, "rights");
    if (!rightsJson.is_object()) throw FormatError("a song states its rights (LES-006.6)");
    const SongRights rights = parseSongRights(member(rightsJson, "status"));
    const Json& providerJson = member(rightsJson, "provider");
    std::string provider = providerJson.is_string() ? trimmed(providerJson.get_ref<const std::string&>()) : std::string();
    if (provider.empty()) throw FormatError("a song names who provides it (LES-006.6)");
    std::string holder = optionalText(rightsJson, "holder").value_or("");
    std::string note = optionalText(rightsJson, "note").value_or("");

    const Json* sectionList = optionalList(song, "sections");
    if (!sectionList || sectionList->empty()) throw FormatError("a song with no section");
    for (const Json& section : *sectionList) requireObject(section, "a section");
    if (requireInt(sectionList->front(), "bar") != 1) throw FormatError("the first section of a song is at bar 1");

    Json tabJson = requireObjectMember(song, "tab");
    if (tabJson.contains("sections")) throw FormatError("a song names its sections in `sections`, not in its tablature");
    if (member(tabJson, "key").is_null()) tabJson["key"] = key.name;
    if (tabJson["key"] != Json(key.name))
        throw FormatError(fmt::format("a song in {} with a tablature in {}", key.name, describe(tabJson["key"])));
    Json tabSections = Json::array();
    for (const Json& section : *sectionList)
        tabSections.push_back(Json{{"bar", member(section, "bar")}, {"name", requireText(section, "title")}});
    tabJson["sections"] = std::move(tabSections);
    Tab tab = Tab::fromJson(tabJson);
    const std::string beat = beatUnit(tab.beats(), tab.unit());

    std::vector<SongSection> sections;
    const auto& tabSectionsRead = tab.sections();
    for (std::size_t i = 0; i < sectionList->size(); ++i) {
        const Json& source = (*sectionList)[i];
        const std::string title = requireText(source, "title");
        const std::int64_t first = tabSectionsRead[i].bar;
        const std::int64_t last = i + 1 < tabSectionsRead.size() ? tabSectionsRead[i + 1].bar - 1
                                                                 : static_cast<std::int64_t>(tab.bars().size()) - 1;
        try {
            std::string text = optionalText(source, "text").value_or("");
            std::vector<ChordInKey> chords;
            if (const Json* chordNames = optionalList(source, "chords")) {
                for (const Json& chord : *chordNames) {
                    if (!chord.is_string()) throw TypeError("a chord is " + std::string(chord.type_name()) + ", expected a text");
                    chords.push_back(ChordInKey::of(chord.get_ref<const std::string&>(), key));
                }
            }
            std::optional<SongScale> scale;
            if (const Json& scaleJson = member(source, "scale"); !scaleJson.is_null()) scale = SongScale::fromJson(scaleJson);
            const Json& practice = optionalObjectMember(source, "practice");
            const Json& tempo = member(practice, "tempo");
            const Json& reps = member(practice, "reps");
            Exercise exercise = Exercise::fromJson(Json{{"title", title},
                                                        {"tab", tabJson},
                                                        {"bars", Json::array({first + 1, last + 1})},
                                                        {"tempo", tempo.is_null() ? Json{{"unit", beat}} : tempo},
                                                        {"reps", reps.is_null() ? Json(8) : reps}});
            sections.push_back(SongSection{.title = title,
                                           .text = std::move(text),
                                           .chords = std::move(chords),
                                           .first = first,
                                           .last = last,
                                           .exercise = std::move(exercise),
                                           .scale = std::move(scale)});
        } catch (const FormatError& e) {
            throw FormatError(fmt::format("section `{}`: {}", title, e.what()));
        }
    }
    Exercise whole = Exercise::fromJson(
        Json{{"title", std::string(lessonTitle)}, {"tab", tabJson}, {"tempo", Json{{"unit", beat}}}, {"reps", 1}});
    std::string sound = optionalText(song, "sound").value_or("");
    return SongAnalysis{std::move(key),  std::move(tab),      std::move(sections), std::move(whole), std::move(sound),
                        rights,          std::move(provider), std::move(holder),   std::move(note)};
}

Json SongAnalysis::overlay(const Json& song, const Json& translation) {
    Json out = song;
    if (!out.is_object() || !translation.is_object()) return out;
    if (const Json& sound = member(translation, "sound"); sound.is_string()) out["sound"] = sound;
    const Json& rights = member(translation, "rights");
    if (out.contains("rights") && out["rights"].is_object() && rights.is_object()) {
        for (const char* key : {"holder", "note"})
            if (const Json& value = member(rights, key); value.is_string()) out["rights"][key] = value;
    }
    const Json& translated = member(translation, "sections");
    if (out.contains("sections") && out["sections"].is_array() && translated.is_array()) {
        Json& sections = out["sections"];
        for (std::size_t i = 0; i < sections.size() && i < translated.size(); ++i) {
            if (!sections[i].is_object() || !translated[i].is_object()) continue;
            for (const char* key : {"title", "text"})
                if (const Json& value = member(translated[i], key); value.is_string()) sections[i][key] = value;
        }
    }
    return out;
}

std::string SongAnalysis::techniques() const {
    std::string used;
    for (const TabBar& bar : tab.bars())
        for (const TabStep& step : bar.steps)
            for (const TabNote& n : step.notes) used += n.letters;
    std::string out;
    for (char letter : techniqueLetters)
        if (used.find(letter) != std::string::npos) out.push_back(letter);
    return out;
}

Tab SongAnalysis::excerpt(const SongSection& section) const { return excerptOf(tab, section.first, section.last); }

}  // namespace ondrel::app

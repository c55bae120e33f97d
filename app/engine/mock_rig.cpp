/*
 * Turns asset texts into the blocks of the simulated rig and edits those blocks. buildMockBlock
 * picks a reader by the asset's format, lays kept values over the controls it finds, and fills in
 * the build result. The readers report unreadable text by throwing FormatError, which
 * buildMockBlock turns into the block's build error. The functions that set controls or laws take
 * a block by value and return the changed one, so nothing here holds state between calls. The text
 * helpers hand out views into the caller's text, which must outlive them.
 */
#include "app/engine/mock_rig.hpp"

#include "app/protocol/json.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

namespace ondrel::app {
namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    // tolower is undefined for negative values, which a plain char can hold for non-ASCII bytes,
    // hence the cast.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\f' || c == '\v' || c == '\r' || c == '\n';
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

// Lines split at LF, CR or CRLF; a line end at the very end makes no empty last line.
std::vector<std::string_view> linesOf(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n' && text[i] != '\r') continue;
        lines.push_back(text.substr(start, i - start));
        // Takes CRLF as one line end. Otherwise "title\r\n" would give a second, empty line and
        // pass the check in netlistControls for more than a title.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

// A whole text read as a decimal number; none for anything else.
std::optional<double> numberIn(std::string_view text) {
    // from_chars does not accept a leading plus sign, so it is removed first.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The number has to fill the whole text: "0.5" is read, while "10k" stops at the k and gives
    // none, as does a value out of range for a double.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

bool isWord(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

std::size_t wordEnd(std::string_view text, std::size_t at) {
    while (at < text.size() && isWord(text[at])) ++at;
    return at;
}

// Every `word = value` in the text, left to right (blanks around "=" allowed; the value is a run
// of non-blank characters), as read(key, value).
template <class Read>
void eachParameter(std::string_view text, Read read) {
    std::size_t i = 0;
    while (i < text.size()) {
        if (!isWord(text[i])) {
            ++i;
            continue;
        }
        const std::size_t keyEnd = wordEnd(text, i);
        std::size_t at = keyEnd;
        while (at < text.size() && isBlank(text[at])) ++at;
        if (at < text.size() && text[at] == '=') {
            ++at;
            while (at < text.size() && isBlank(text[at])) ++at;
            std::size_t valueEnd = at;
            while (valueEnd < text.size() && !isBlank(text[valueEnd])) ++valueEnd;
            // A key with nothing after its "=" is not reported; the scan goes on right after the
            // key. That still moves forward, because a key has at least one character.
            if (valueEnd > at) {
                // In "P1 1 2 3 10k pos=0.3 gang = Tone" the first five words have no "=" after
                // them and are passed over, then (pos, 0.3) and (gang, Tone) are read.
                read(text.substr(i, keyEnd - i), text.substr(at, valueEnd - at));
                i = valueEnd;
                continue;
            }
        }
        i = keyEnd;
    }
}

// Every `word="value"` in the text, left to right, as read(name, value).
template <class Read>
void eachAttribute(std::string_view text, Read read) {
    std::size_t i = 0;
    while (i < text.size()) {
        if (!isWord(text[i])) {
            ++i;
            continue;
        }
        const std::size_t nameEnd = wordEnd(text, i);
        // Unlike eachParameter, this allows no blanks around "=", but the quoted value may contain
        // them. The substr cannot throw, since nameEnd is at most the text's size.
        if (text.substr(nameEnd, 2) == "=\"") {
            const std::size_t close = text.find('"', nameEnd + 2);
            if (close != std::string_view::npos) {
                read(text.substr(i, nameEnd - i), text.substr(nameEnd + 2, close - nameEnd - 2));
                // Continues behind the closing quote, so that words inside a value are not taken
                // for attribute names.
                i = close + 1;
                continue;
            }
        }
        i = nameEnd;
    }
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// The capture's text only has to be a JSON object here: the simulated engine runs no model.
void checkCapture(std::string_view text) {
    bool object = false;
    try {
        // Invalid JSON and valid JSON that is not an object end in the same FormatError. A JSON
        // exception let through would escape buildMockBlock, which catches only FormatError.
        object = Json::parse(text).is_object();
    } catch (const Json::exception&) {
        object = false;
    }
    if (!object) throw FormatError("not a NAM capture");
}

const char* const lawsNotABlock = "learned laws are not a block: give them to a circuit (set_laws)";

// Gives the controls with their starting values. The text matters only for netlists, schematics
// and NAM captures; the other formats have a fixed list, or none for a WAV. Learned laws throw, so
// a block built from them carries that sentence as its error.
std::vector<Control> controlsOf(const MockAsset& asset) {
    switch (asset.format) {
        case Format::netlist:
            return netlistControls(asset.text);
        case Format::schematic:
            return schematicControls(asset.text);
        case Format::nam:
            checkCapture(asset.text);
            return {{"Gain", 0.5}, {"Volume", 0.5}};
        case Format::wav:
            return {};
        case Format::looper: {
            std::vector<Control> controls;
            // Makes eight controls in the order Level 1, Feedback 1, Level 2 and so on.
            for (int n = 1; n <= 4; ++n) {
                controls.push_back({"Level " + std::to_string(n), 1});
                controls.push_back({"Feedback " + std::to_string(n), 1});
            }
            return controls;
        }
        case Format::octaver:
            return {{"Dry", 0.8},  {"Octave Up", 0.5}, {"Octave Down", 0.5}, {"Sub", 0},
                    {"Filter", 1}, {"Detune", 0.5},    {"Spread", 0.5}};
        case Format::harmonizer:
            return {{"Dry", 0.8},    {"Oct Down", 0.5}, {"Oct Up", 0.5}, {"Fifth", 0},
                    {"2 Oct Up", 0}, {"Filter", 1},     {"Sweep", 0},    {"Sustain", 0}};
        case Format::humbucker:
        case Format::p90:
            return {{"Character", 0}, {"Hum", 1}};
        case Format::laws:
            throw FormatError(lawsNotABlock);
    }
    return {};
}

// The oversampling factor counts only for the formats in the default branch: a netlist at factor 4
// gives 44, a WAV 64 at any factor. A factor other than 2, 4 or 8 adds nothing.
std::int64_t latencyOf(Format format, std::int64_t factor) {
    switch (format) {
        case Format::nam:
            return 0;
        case Format::wav:
            return 64;
        case Format::laws:
            return 0;
        default:
            switch (factor) {
                case 2:
                    return 37;
                case 4:
                    return 44;
                case 8:
                    return 47;
                default:
                    return 0;
            }
    }
}

}  // namespace

std::string mockNumber(double value) {
    // JSON has no way to write NaN or the infinities, so they are spelled out before the JSON
    // writer gets the value.
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    return Json(value).dump();
}

std::vector<Control> netlistControls(std::string_view text) {
    const std::vector<std::string_view> lines = linesOf(text);
    if (lines.size() < 2) throw FormatError("line 1: a netlist needs more than a title");
    std::vector<Control> controls;
    std::vector<std::string> seen;  // lower-case names
    bool source = false;
    bool inside = false;
    // Starts at 1 because the first line of a netlist is its title, even if it looks like an
    // element.
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::string_view line = lines[i];
        line = trimmed(line.substr(0, line.find(';')));
        if (line.empty() || line.front() == '*') continue;
        const std::string low = lower(line);
        if (startsWith(low, "v")) source = true;
        if (startsWith(low, ".subckt")) {
            inside = true;
            continue;
        }
        if (startsWith(low, ".ends")) {
            inside = false;
            continue;
        }
        // Elements inside a subcircuit give no controls, and neither do directives, which start
        // with a dot.
        if (inside || startsWith(low, ".")) continue;

        std::size_t wordEnd = 0;
        while (wordEnd < line.size() && !isBlank(line[wordEnd])) ++wordEnd;
        const std::string_view element = line.substr(0, wordEnd);
        std::map<std::string, std::string> parameters;
        eachParameter(line, [&](std::string_view key, std::string_view value) {
            // Keys are lowered so that "POS=" and "pos=" are the same parameter; the last of
            // several wins. Values keep their case because a gang's value becomes the control's
            // name.
            parameters[lower(key)] = std::string(value);
        });

        const char first = low.front();
        const bool ranged = parameters.count("min") != 0 && parameters.count("max") != 0;
        if (!(first == 'p' || ((first == 'a' || first == 'v' || first == 'i') && ranged))) continue;
        const auto gang = parameters.find("gang");
        // Elements of one gang share a control named after it; others are named after the element
        // without its type letter, so "Pvol" gives "vol". With "P1 1 2 3 10k pos=0.25 gang=Tone"
        // the result is Tone at 0.25.
        const std::string name = gang != parameters.end() ? gang->second : std::string(element.substr(1));
        const std::string key = lower(name);
        // Names are compared without regard to case, and the first element sets the spelling and
        // the value. Later members of a gang add nothing.
        if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
        seen.push_back(key);
        const auto pos = parameters.find("pos");
        const std::optional<double> value = pos != parameters.end() ? numberIn(pos->second) : std::nullopt;
        // A missing or unreadable position puts the control in the middle.
        controls.push_back({name, value.value_or(0.5)});
    }
    // Can be decided only after the last line, since the source may stand below the controls.
    if (!source) throw FormatError("no input: add a voltage source and name it with `.input <name>`");
    return controls;
}

std::vector<Control> schematicControls(std::string_view text) {
    if (text.find("<Schematic") == std::string_view::npos) throw FormatError("not a LiveSPICE schematic");
    std::vector<Control> controls;
    std::size_t at = 0;
    while ((at = text.find("<Component", at)) != std::string_view::npos) {
        const std::size_t close = text.find('>', at);
        // The tag runs up to its ">", or to the end of the text if there is none.
        const std::string tag(
            text.substr(at, close == std::string_view::npos ? std::string_view::npos : close - at));
        // Steps past the ten characters of "<Component", so that the next search does not find the
        // same tag again.
        at += 10;
        // The type is matched without its closing quote, because more text may follow the type
        // name inside the attribute.
        if (tag.find("_Type=\"Circuit.Potentiometer") == std::string::npos &&
            tag.find("_Type=\"Circuit.VariableResistor") == std::string::npos)
            continue;
        std::map<std::string, std::string> attributes;
        eachAttribute(tag, [&](std::string_view key, std::string_view value) {
            attributes[std::string(key)] = std::string(value);
        });
        const auto name = attributes.find("Name");
        const auto wipe = attributes.find("Wipe");
        const std::optional<double> value = wipe != attributes.end() ? numberIn(wipe->second) : std::nullopt;
        // Names are not merged here as in a netlist: two components called "Gain" give two
        // controls. One without a name shows as "?".
        controls.push_back({name != attributes.end() ? name->second : "?", value.value_or(0.5)});
    }
    return controls;
}

Block buildMockBlock(const MockAssets& assets, std::int64_t id, const std::string& asset, std::int64_t factor,
                     const std::vector<Control>& kept) {
    // Stands outside the try block: an id missing from the table throws out_of_range to the caller
    // instead of becoming a build error.
    const MockAsset& record = assets.at(asset);
    std::optional<std::string> error;
    std::vector<Control> controls;
    try {
        controls = controlsOf(record);
    } catch (const FormatError& e) {
        error = e.what();
        controls.clear();
    }
    for (Control& control : controls) {
        // Carries settings over by exact, case-sensitive name. A control not found in `kept` stays
        // at the value from its asset, and a kept value is taken as it is, without clamping.
        const auto same =
            std::find_if(kept.begin(), kept.end(), [&](const Control& k) { return k.name == control.name; });
        if (same != kept.end()) control.value = same->value;
    }
    Block block;
    block.id = id;
    block.name = record.name;
    block.form = record.form;
    block.finish = record.finish;
    block.layout = record.layout;
    block.format = record.format;
    block.asset = asset;
    block.oversampling = factor;
    block.controls = std::move(controls);
    block.build.error = error;
    // A block that failed to build reports no latency and no stereo, whatever its format.
    block.build.latency = error ? 0 : latencyOf(record.format, factor);
    block.build.stereo = !error && (record.format == Format::octaver || record.format == Format::harmonizer);
    return block;
}

Block withNamedControls(Block block, const std::vector<Control>& controls) {
    for (const Control& given : controls) {
        // Has to come before the clamp: NaN would pass through it unchanged and an infinity would
        // turn into 0 or 1. Finite values are limited, 1.7 to 1 and -0.2 to 0.
        if (!std::isfinite(given.value)) continue;
        const auto it = std::find_if(block.controls.begin(), block.controls.end(),
                                     [&](const Control& c) { return c.name == given.name; });
        if (it != block.controls.end()) it->value = std::clamp(given.value, 0.0, 1.0);
    }
    return block;
}

Block withLaws(Block block, std::optional<std::string> laws, bool learned, std::int64_t count) {
    block.build.learned = laws ? count : 0;
    block.laws = std::move(laws);
    block.learned = learned;
    return block;
}

// buildMockBlock sets no laws, so a block that is built anew gets those of its predecessor back
// through this. `old` stays unchanged.
Block withLawsOf(Block fresh, const Block& old) {
    return withLaws(std::move(fresh), old.laws, old.learned, old.build.learned);
}

std::int64_t networksIn(std::string_view laws) {
    std::int64_t count = 0;
    std::size_t start = 0;
    while (start <= laws.size()) {
        const std::size_t end = laws.find('\n', start);
        const std::string_view line =
            laws.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        // Counts only at the very start of a line and in this exact case: "signature
        // a\nx\nsignature b" gives 2, an indented one is not counted.
        if (startsWith(line, "signature ")) ++count;
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return count;
}

std::optional<std::string> badTarget(const VoiceTarget& target) {
    for (const TargetNote& note : target.notes) {
        // Stops at the first bad note. Written as a negation, the length test refuses notes of
        // zero or negative length and also a NaN start or end.
        if (note.start < 0 || !(note.end > note.start) || note.midi < 0 || note.midi > 127)
            return "a target note from " + mockNumber(note.start) + " s to " + mockNumber(note.end) +
                   " s at MIDI " + mockNumber(note.midi) + " is not a note";
    }
    if (target.period && !(*target.period > 0.1))
        return "a beat every " + mockNumber(*target.period) + " s is not a beat (more than 0.1 s)";
    if (target.period) {
        // The subdivision is looked at only when there is a beat period, and counts as 2 when it
        // is not given.
        const std::int64_t subdivision = target.subdivision.value_or(2);
        if (subdivision < 1 || subdivision > 4) return std::string("a beat divides into 1 to 4 parts");
    }
    return std::nullopt;
}

}  // namespace ondrel::app

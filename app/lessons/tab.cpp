#include "app/lessons/tab.hpp"
#include "app/lessons/tab_excerpt.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace ondrel::app {
namespace {

constexpr double tolerance = 1e-9;

const std::vector<std::string> standardTuning{"E2", "A2", "D3", "G3", "B3", "E4"};

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLower(char c) { return c >= 'a' && c <= 'z'; }

// A real as the messages show it: "10.0", "80.5".
std::string realText(double value) {
    if (!std::isfinite(value)) return std::isnan(value) ? "nan" : (value > 0 ? "inf" : "-inf");
    return writeCompact(Json(value));
}

bool validSignature(std::int64_t beats, std::int64_t unit) {
    return beats >= 1 && beats <= 16 && (unit == 2 || unit == 4 || unit == 8 || unit == 16);
}

bool validTempo(double tempo) { return tempo >= 20 && tempo <= 400; }

// The length part of a token after its body: optional "/n" or "*n", then an optional ".".
struct Length {
    char sign = 0;             // '/', '*' or none
    std::string_view digits;   // the number as written
    bool dotted = false;
};

std::optional<Length> readLength(std::string_view rest) {
    Length out;
    std::size_t i = 0;
    if (i < rest.size() && (rest[i] == '/' || rest[i] == '*')) {
        out.sign = rest[i++];
        std::size_t from = i;
        while (i < rest.size() && isDigit(rest[i])) ++i;
        if (i == from) return std::nullopt;
        out.digits = rest.substr(from, i - from);
    }
    if (i < rest.size() && rest[i] == '.') {
        out.dotted = true;
        ++i;
    }
    if (i != rest.size()) return std::nullopt;
    return out;
}

// The value of a length number when it lies in 1…16; read digit by digit so that no number of
// digits overflows.
std::optional<int> smallNumber(std::string_view digits) {
    int value = 0;
    for (char c : digits) {
        value = value * 10 + (c - '0');
        if (value > 16) return std::nullopt;
    }
    if (value < 1) return std::nullopt;
    return value;
}

TabNote buildNote(int string, int fret, std::string_view written) {
    TabNote note;
    note.string = string;
    note.fret = fret;
    for (std::size_t i = 0; i < written.size(); ++i) {
        char c = written[i];
        if (isDigit(c)) {
            if (i == 0 || written[i - 1] != 'b' || c < '1' || c > '4')
                throw FormatError(fmt::format("`{}.{}{}`: a number goes right after `b`, the semitones of the bend, 1 to 4",
                                              string, fret, written));
            note.semitones = c - '0';
        } else {
            note.letters.push_back(c);
        }
    }
    if (note.harmonic() && !harmonicPartial(fret))
        throw FormatError(fmt::format("`{}`: fret {} has no natural harmonic (3, 4, 5, 7, 9, 12, 16, 19, 24)", note.text(), fret));
    if (note.tie() && note.letters != "t")
        throw FormatError(fmt::format("`{}`: a tied note is held as it was played, with nothing else", note.text()));
    return note;
}

// One note as written: a string digit, ".", a fret of one or two digits and optional letters (a
// lowercase letter, then lowercase letters and digits).
TabNote readNote(std::string_view text, int strings) {
    auto fail = [&] { throw FormatError(fmt::format("`{}` is not a note like `6.5` or `3.7h`", text)); };
    if (text.size() < 3 || !isDigit(text[0]) || text[1] != '.' || !isDigit(text[2])) fail();
    std::size_t i = 3;
    if (i < text.size() && isDigit(text[i])) ++i;
    std::string_view letters = text.substr(i);
    if (!letters.empty()) {
        if (!isLower(letters[0])) fail();
        for (char c : letters)
            if (!isLower(c) && !isDigit(c)) fail();
    }
    int string = text[0] - '0';
    int fret = 0;
    for (std::size_t k = 2; k < i; ++k) fret = fret * 10 + (text[k] - '0');
    if (string < 1 || string > strings) throw FormatError(fmt::format("`{}` is on string {} of {}", text, string, strings));
    return buildNote(string, fret, letters);
}

std::vector<std::string_view> splitWhite(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    auto white = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (i < text.size()) {
        while (i < text.size() && white(text[i])) ++i;
        std::size_t from = i;
        while (i < text.size() && !white(text[i])) ++i;
        if (i > from) out.push_back(text.substr(from, i - from));
    }
    return out;
}

std::string barPrefix(std::size_t index) { return fmt::format("bar {}: ", index + 1); }

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
    std::int64_t out = 0;
    if (__builtin_add_overflow(a, b, &out)) return a < 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
    return out;
}

}  // namespace

std::optional<int> harmonicPartial(int fret) {
    for (auto [f, partial] : harmonicPartials)
        if (f == fret) return partial;
    return std::nullopt;
}

const std::vector<std::string>& keyNames() {
    static const std::vector<std::string> names{
        "Cb", "Gb", "Db", "Ab", "Eb", "Bb", "F", "C", "G", "D", "A", "E", "B", "F#", "C#",
        "Abm", "Ebm", "Bbm", "Fm", "Cm", "Gm", "Dm", "Am", "Em", "Bm", "F#m", "C#m", "G#m", "D#m", "A#m"};
    return names;
}

std::optional<int> fifthsOfKey(std::string_view name) {
    const auto& names = keyNames();
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return static_cast<int>(i % 15) - 7;
    return std::nullopt;
}

std::string keyMessage(std::string_view key) {
    return fmt::format("a key of `{}`: one of {}", key, fmt::join(keyNames(), ", "));
}

int TabNote::bend() const {
    if (letters.find('b') == std::string::npos) return 0;
    return semitones.value_or(2);
}

std::string TabNote::text() const {
    std::string out = fmt::format("{}.{}", string, fret);
    bool first = true;
    for (char c : letters) {
        out.push_back(c);
        if (c == 'b' && first) {
            first = false;
            if (bend() != 2) out += std::to_string(bend());
        }
    }
    return out;
}

std::size_t TabNoteHash::operator()(const TabNote& note) const {
    std::size_t h = std::hash<std::string>{}(note.letters);
    for (int part : {note.string, note.fret, note.bend()}) h = h * 1000003u ^ std::hash<int>{}(part);
    return h;
}

TabBar TabBar::parse(std::string_view text, int clicks, int strings, std::optional<int> unit) {
    TabBar bar;
    bar.clicks = clicks;
    bar.unit = unit;
    double position = 0;
    for (std::string_view token : splitWhite(text)) {
        // The body is the shortest leading part after which the rest reads as length and dot.
        std::size_t split = 0;
        std::optional<Length> length;
        for (; split <= token.size(); ++split) {
            length = readLength(token.substr(split));
            if (length) break;
        }
        std::string_view body = token.substr(0, split);
        double clicksOf = 1;
        bool bodyClean = body.find_first_of("/*") == std::string_view::npos;
        if (length->sign != 0 || !bodyClean) {
            std::optional<int> n = length->sign != 0 ? smallNumber(length->digits) : std::nullopt;
            if (!n || !bodyClean)
                throw FormatError(fmt::format("`{}` has a length that is not `/n` or `*n`, 1 to 16", token));
            clicksOf = length->sign == '*' ? *n : 1.0 / *n;
        }
        if (length->dotted) clicksOf *= 1.5;
        TabStep step;
        step.at = position;
        step.length = clicksOf;
        if (body != "-") {
            std::size_t from = 0;
            while (true) {
                std::size_t plus = body.find('+', from);
                step.notes.push_back(readNote(body.substr(from, plus == std::string_view::npos ? std::string_view::npos : plus - from), strings));
                if (plus == std::string_view::npos) break;
                from = plus + 1;
            }
        }
        position += clicksOf;
        bar.steps.push_back(std::move(step));
    }
    if (std::abs(position - clicks) > tolerance)
        throw FormatError(fmt::format("a bar of {} clicks holds {:.2f}: `{}`", clicks, position, text));
    return bar;
}

Tab::Tab(std::vector<std::string> tuning, std::int64_t capo, int beats, int unit, double tempo,
         std::vector<TabBar> bars, std::vector<TabTempo> tempos, std::vector<TabSection> sections, int fifths)
    : tuning_(std::move(tuning)), capo_(capo), beats_(beats), unit_(unit), tempo_(tempo), bars_(std::move(bars)),
      tempos_(std::move(tempos)), sections_(std::move(sections)), fifths_(fifths) {
    if (bars_.empty()) throw FormatError("a tablature with no bar");
    auto starts = std::make_shared<std::vector<double>>();
    starts->reserve(bars_.size() + 1);
    double sum = 0;
    for (const TabBar& bar : bars_) {
        starts->push_back(sum);
        sum += bar.clicks;
    }
    starts->push_back(sum);
    starts_ = std::move(starts);
}

Tab Tab::fromJson(const Json& json) {
    requireObject(json, "a tablature");
    // 1. Tuning names are texts; they are read as pitches only when a pitch is asked for.
    std::vector<std::string> tuning = standardTuning;
    if (const Json* list = optionalList(json, "tuning")) {
        tuning.clear();
        for (const Json& name : *list) {
            if (!name.is_string()) throw TypeError("a tuning name is " + std::string(name.type_name()) + ", expected a text");
            tuning.push_back(name.get<std::string>());
        }
    }
    const int strings = static_cast<int>(tuning.size());
    // 2. and 3. The signature and tempo of the first bar.
    std::int64_t beats = optionalInt(json, "beats").value_or(4);
    std::int64_t unit = optionalInt(json, "unit").value_or(4);
    if (!validSignature(beats, unit)) throw FormatError(fmt::format("a signature of {}/{}", beats, unit));
    double tempo = optionalDouble(json, "tempo").value_or(80.0);
    if (!validTempo(tempo)) throw FormatError("a tempo of " + realText(tempo));

    const Json* barList = optionalList(json, "bars");
    const std::int64_t count = barList ? static_cast<std::int64_t>(barList->size()) : 0;

    // 4. Meters, kept under their bar index.
    struct Meter {
        std::int64_t bar;
        int beats;
        int unit;
    };
    std::vector<Meter> meters;
    if (const Json* list = optionalList(json, "meters")) {
        for (const Json& entry : *list) {
            requireObject(entry, "a meter");
            std::int64_t bar = requireInt(entry, "bar");
            if (bar < 1 || bar > count) throw FormatError(fmt::format("a meter at bar {} of {}", bar, count));
            std::int64_t b = optionalInt(entry, "beats").value_or(beats);
            std::int64_t u = optionalInt(entry, "unit").value_or(unit);
            if (!validSignature(b, u)) throw FormatError(fmt::format("bar {}: a signature of {}/{}", bar, b, u));
            if (!meters.empty() && bar <= meters.back().bar + 1)
                throw FormatError(fmt::format("bar {}: a meter not after the one before", bar));
            meters.push_back({bar - 1, static_cast<int>(b), static_cast<int>(u)});
        }
    }
    // 5. Tempo changes.
    std::vector<TabTempo> tempos;
    if (const Json* list = optionalList(json, "tempos")) {
        for (const Json& entry : *list) {
            requireObject(entry, "a tempo");
            std::int64_t bar = requireInt(entry, "bar");
            double value = requireDouble(entry, "tempo");
            if (bar < 1 || bar > count) throw FormatError(fmt::format("a tempo at bar {} of {}", bar, count));
            if (!validTempo(value)) throw FormatError(fmt::format("bar {}: a tempo of {}", bar, realText(value)));
            if (!tempos.empty() && bar <= tempos.back().bar + 1)
                throw FormatError(fmt::format("bar {}: a tempo not after the one before", bar));
            tempos.push_back({bar - 1, value});
        }
    }
    // 6. The bars, each under the meter in force.
    std::vector<TabBar> bars;
    bars.reserve(static_cast<std::size_t>(count));
    int meterBeats = static_cast<int>(beats);
    int meterUnit = static_cast<int>(unit);
    std::size_t nextMeter = 0;
    for (std::int64_t i = 0; i < count; ++i) {
        const Json& line = (*barList)[static_cast<std::size_t>(i)];
        if (!line.is_string()) throw TypeError("a bar is " + std::string(line.type_name()) + ", expected a text");
        if (nextMeter < meters.size() && meters[nextMeter].bar == i) {
            meterBeats = meters[nextMeter].beats;
            meterUnit = meters[nextMeter].unit;
            ++nextMeter;
        }
        try {
            bars.push_back(TabBar::parse(line.get_ref<const std::string&>(), meterBeats, strings, meterUnit));
        } catch (const FormatError& e) {
            throw FormatError(barPrefix(static_cast<std::size_t>(i)) + e.what());
        }
    }
    // 7.
    if (bars.empty()) throw FormatError("a tablature with no bar");
    // 8. A tie holds the same string and fret of the step just before it.
    const TabStep* before = nullptr;
    for (std::size_t b = 0; b < bars.size(); ++b) {
        for (const TabStep& step : bars[b].steps) {
            for (const TabNote& note : step.notes) {
                if (!note.tie()) continue;
                bool held = before && std::any_of(before->notes.begin(), before->notes.end(), [&](const TabNote& n) {
                                return n.string == note.string && n.fret == note.fret;
                            });
                if (!held)
                    throw FormatError(fmt::format("{}`{}` holds no {} on string {} just before it", barPrefix(b), note.text(),
                                                  note.fret, note.string));
            }
            before = &step;
        }
    }
    // 9. Sections.
    std::vector<TabSection> sections;
    if (const Json* list = optionalList(json, "sections")) {
        for (const Json& entry : *list) {
            requireObject(entry, "a section");
            std::string name = requireText(entry, "name");
            std::int64_t bar = requireInt(entry, "bar");
            if (bar < 1 || bar > count) throw FormatError(fmt::format("section `{}` at bar {} of {}", name, bar, count));
            if (!sections.empty() && bar - 1 <= sections.back().bar)
                throw FormatError(fmt::format("section `{}` is not after `{}`", name, sections.back().name));
            sections.push_back({std::move(name), bar - 1});
        }
    }
    // 10. and 11.
    int fifths = 0;
    if (std::optional<std::string> key = optionalText(json, "key")) {
        std::optional<int> f = fifthsOfKey(*key);
        if (!f) throw FormatError(keyMessage(*key));
        fifths = *f;
    }
    std::int64_t capo = optionalInt(json, "capo").value_or(0);

    if (!tempos.empty() && tempos.front().bar == 0) {
        tempo = tempos.front().tempo;
        tempos.erase(tempos.begin());
    }
    int firstBeats = bars.front().clicks;
    int firstUnit = bars.front().unit.value_or(static_cast<int>(unit));
    return Tab(std::move(tuning), capo, firstBeats, firstUnit, tempo, std::move(bars), std::move(tempos),
               std::move(sections), fifths);
}

Tab Tab::withSectionNames(const Json& names) const {
    Tab out = *this;
    if (!names.is_array()) return out;
    for (std::size_t i = 0; i < out.sections_.size() && i < names.size(); ++i)
        if (names[i].is_string()) out.sections_[i].name = names[i].get<std::string>();
    return out;
}


bool Tab::hasHarmonics() const {
    for (const TabBar& bar : bars_)
        for (const TabStep& step : bar.steps)
            for (const TabNote& note : step.notes)
                if (note.harmonic()) return true;
    return false;
}

std::int64_t Tab::indexOf(std::int64_t bar) const {
    const auto n = static_cast<std::int64_t>(bars_.size());
    std::int64_t index = bar % n;
    return index < 0 ? index + n : index;
}

double Tab::tempoAt(std::int64_t bar) const {
    const std::int64_t index = indexOf(bar);
    double out = tempo_;
    for (const TabTempo& change : tempos_)
        if (change.bar <= index) out = change.tempo;
    return out;
}

double Tab::barStart(std::int64_t bar) const {
    const std::int64_t index = indexOf(bar);
    const auto n = static_cast<std::int64_t>(bars_.size());
    const std::int64_t pass = floorDiv(bar, n);
    return static_cast<double>(pass) * length() + (*starts_)[static_cast<std::size_t>(index)];
}

std::int64_t Tab::barNumberAt(double x) const {
    if (!std::isfinite(x)) return 0;
    const auto n = static_cast<std::int64_t>(bars_.size());
    const double total = length();
    double pass = std::floor(x / total);
    // A pass whose bar numbers leave the integer range saturates there.
    const double maxPass = static_cast<double>(std::numeric_limits<std::int64_t>::max() / n) - 1;
    if (pass > maxPass) return std::numeric_limits<std::int64_t>::max();
    if (pass < -maxPass) return std::numeric_limits<std::int64_t>::min();
    double within = x - pass * total;
    // Rounding of a huge x may leave the remainder a hair outside the pass.
    within = std::clamp(within, 0.0, total);
    const auto& starts = *starts_;
    auto it = std::upper_bound(starts.begin(), starts.end() - 1, within);
    auto index = static_cast<std::int64_t>(it - starts.begin()) - 1;
    index = std::clamp<std::int64_t>(index, 0, n - 1);
    return saturatingAdd(index, static_cast<std::int64_t>(pass) * n);
}

std::optional<TabSection> Tab::sectionOf(std::int64_t barIndex) const {
    std::optional<TabSection> out;
    for (const TabSection& section : sections_)
        if (section.bar <= barIndex) out = section;
    return out;
}

RingEnd Tab::ringEnd(std::int64_t barIndex, std::int64_t stepIndex, int string) const {
    const auto n = static_cast<std::int64_t>(bars_.size());
    for (std::int64_t b = std::max<std::int64_t>(barIndex, 0); b < n; ++b) {
        const auto& steps = bars_[static_cast<std::size_t>(b)].steps;
        std::int64_t from = b == barIndex ? std::max<std::int64_t>(stepIndex + 1, 0) : 0;
        for (std::int64_t s = from; s < static_cast<std::int64_t>(steps.size()); ++s) {
            const TabStep& step = steps[static_cast<std::size_t>(s)];
            for (const TabNote& note : step.notes)
                if (note.string == string && !note.tie()) return {step.at, b};
        }
    }
    return {0, n};
}

double Tab::beatOf(std::int64_t bar) const {
    const int u = unitOf(bar);
    if (u <= 4) return 1;
    if (beatsOf(bar) % 3 == 0) return 3;
    return u / 4.0;
}

std::vector<std::vector<int>> Tab::beams(std::int64_t bar) const {
    const TabBar& line = barOf(bar);
    const double b = beatOf(bar);
    const int u = unitOf(bar);
    std::vector<std::vector<int>> groups;
    std::vector<int> group;
    double groupBeat = 0;
    auto close = [&] {
        if (group.size() >= 2) groups.push_back(group);
        group.clear();
    };
    for (std::size_t i = 0; i < line.steps.size(); ++i) {
        const TabStep& step = line.steps[i];
        const double beat = std::floor((step.at + tolerance) / b);
        const bool beamable = !step.notes.empty() && step.length * 4 / u < 0.999999999 &&
                              step.at + step.length <= (beat + 1) * b + tolerance;
        if (!beamable || (!group.empty() && beat != groupBeat)) close();
        if (beamable) {
            if (group.empty()) groupBeat = beat;
            group.push_back(static_cast<int>(i));
        }
    }
    close();
    return groups;
}

Tab excerptOf(const Tab& tab, std::int64_t first, std::int64_t last) {
    const auto count = static_cast<std::int64_t>(tab.bars().size());
    first = std::clamp<std::int64_t>(first, 0, count - 1);
    last = std::clamp<std::int64_t>(last, first, count - 1);
    std::vector<TabBar> bars(tab.bars().begin() + first, tab.bars().begin() + last + 1);
    std::vector<TabTempo> tempos;
    for (const TabTempo& change : tab.tempos())
        if (change.bar > first && change.bar <= last) tempos.push_back({change.bar - first, change.tempo});
    const int beats = bars.front().clicks;
    return Tab(tab.tuning(), tab.capo(), beats, tab.unit(), tab.tempoAt(first), std::move(bars), std::move(tempos), {},
               tab.fifths());
}

}  // namespace ondrel::app

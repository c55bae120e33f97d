/*
 * Reads a song plan from JSON into a checked Arrangement and writes an Arrangement back as JSON.
 * Reading goes top down through one Reader, which gathers problems in a shared list and carries on
 * past a bad value, so one pass reports as much as it can. The plan's meter must be read before
 * the sections, because a section without its own meter is checked against it. A section is kept
 * when reading it added no problem, and the arrangement is returned when the whole list is empty.
 * Patterns, accents and chord changes are all measured on one grid of slots, beats times
 * subdivision to a bar.
 */
#include "app/accompaniment/song_plan.hpp"

#include "app/accompaniment/chords.hpp"
#include "app/lessons/tab_pitch.hpp"

#include <QString>

#include <cmath>
#include <limits>
#include <utility>

namespace ondrel::app::accompaniment {

namespace {

constexpr int maxSections = 32;
// Counted over the whole plan with repeats multiplied in, unlike the limit of 64 on a section's
// own bars.
constexpr std::int64_t maxBars = 512;
// Beats and grid positions are reals built by division; a product within this of a whole number
// is whole (three chords in a 4/4 bar at three slots a beat fall on slots 0, 4 and 8).
constexpr double gridTolerance = 1e-9;

// Accepts JSON integers alone: 4.0 is a real and gives nothing, as does a text. Unsigned values
// are tested first because the library also counts them as integers, and one above the signed
// maximum would change its value in the cast.
std::optional<std::int64_t> integerOf(const Json& value) {
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    return std::nullopt;
}

// The range is tested in 64 bits before narrowing, so a huge number is refused instead of being
// cut down to one that looks valid. The bounds themselves must fit an int.
std::optional<int> integerIn(const Json& value, std::int64_t lo, std::int64_t hi) {
    const std::optional<std::int64_t> n = integerOf(value);
    if (!n || *n < lo || *n > hi) return std::nullopt;
    return static_cast<int>(*n);
}

QString q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The value's text: a text as it stands, null as "null", anything else as its JSON text.
QString textOf(const Json& value) { return q(describe(value)); }

// A name is good when midiOfName reads it without throwing; the pitch itself is dropped. Catching
// here turns a bad name into an ordinary problem.
bool isNoteName(const Json& value) {
    if (!value.is_string()) return false;
    try {
        midiOfName(value.get_ref<const std::string&>());
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Needs both parts: 1 to 16 beats and a unit of 2, 4, 8 or 16. So 7/8 passes, while 4/3 gives
// nothing.
std::optional<Meter> meterOf(const Json& value) {
    if (!value.is_object()) return std::nullopt;
    const std::optional<int> beats = integerIn(member(value, "beats"), 1, 16);
    const std::optional<std::int64_t> unit = integerOf(member(value, "unit"));
    if (!beats || !unit || (*unit != 2 && *unit != 4 && *unit != 8 && *unit != 16)) return std::nullopt;
    return Meter{*beats, static_cast<int>(*unit)};
}

// Works on the raw JSON, since it describes meters that meterOf refused and that therefore have no
// Meter value to print.
QString meterText(const Json& value) {
    if (value.is_object()) return textOf(member(value, "beats")) + QLatin1Char('/') + textOf(member(value, "unit"));
    return textOf(value);
}

// Compares against styleName, so the spellings live in one place. A new style must also join this
// list, or plans that name it are refused.
std::optional<Style> styleOf(const Json& value) {
    if (!value.is_string()) return std::nullopt;
    const std::string& name = value.get_ref<const std::string&>();
    for (Style style : {Style::strum, Style::arpeggio, Style::riff})
        if (styleName(style) == name) return style;
    return std::nullopt;
}

bool whole(double number) { return std::abs(number - std::round(number)) <= gridTolerance; }

// Writes 3.0 as the integer 3 and leaves 2.5 a real. The limit lies just below 2^53, up to which a
// double holds whole numbers exactly.
Json numberJson(double number) {
    if (std::isfinite(number) && number == std::trunc(number) && std::abs(number) < 9.0e15)
        return static_cast<std::int64_t>(number);
    return number;
}

// Reads one plan with its problems in the order they are found.
class Reader {
public:
    // Meant for one call per Reader, because the problem list is moved out on failure. A plan that
    // is not an object ends the reading at once; other problems are collected and reading goes on.
    Checked<Arrangement> read(const Json& plan) {
        if (!plan.is_object()) {
            add(Issue::notAPlan, Place{}, {});
            return Checked<Arrangement>::failed(std::move(problems_));
        }
        Arrangement arrangement;

        const Json& version = member(plan, "version");
        // Compared as a real, so both 1 and 1.0 pass; the text "1" does not.
        if (!(version.is_number() && version.get<double>() == 1.0))
            add(Issue::version, top("version"), {textOf(version)});

        const Json& instrument = member(plan, "instrument");
        if (!instrument.is_null() && !(instrument.is_string() && instrument.get_ref<const std::string&>() == "electric-guitar"))
            add(Issue::instrument, top("instrument"), {textOf(instrument)});

        // Set before the tuning is looked at, so a null tuning leaves the standard one in place.
        arrangement.tuning = standardTuning();
        const Json& tuning = member(plan, "tuning");
        if (!tuning.is_null()) {
            // The array and size test comes first, so the names are looped over only in a list of
            // six.
            bool good = tuning.is_array() && tuning.size() == 6;
            if (good)
                for (const Json& name : tuning) good = good && isNoteName(name);
            if (good) {
                // The standard names must go first, or the plan's six would be added behind them.
                arrangement.tuning.clear();
                for (const Json& name : tuning) arrangement.tuning.push_back(name.get<std::string>());
            } else {
                add(Issue::tuning, top("tuning"), {textOf(tuning)});
            }
        }

        const Json& tempo = member(plan, "tempo");
        // Unlike the meter and the feel, the tempo has no exception for null: a plan without a
        // whole number from 20 to 400 here is refused.
        if (const std::optional<int> bpm = integerIn(tempo, 20, 400)) arrangement.tempo = *bpm;
        else add(Issue::tempo, top("tempo"), {textOf(tempo)});

        const Json& meter = member(plan, "meter");
        if (!meter.is_null()) {
            if (const std::optional<Meter> read = meterOf(meter)) arrangement.meter = *read;
            else add(Issue::meter, top("meter"), {meterText(meter)});
        }

        const Json& feel = member(plan, "feel");
        if (!feel.is_null()) {
            std::optional<Feel> read;
            if (feel.is_object()) {
                const Json& timing = member(feel, "timing");
                const Json& velocity = member(feel, "velocity");
                const Json& seed = member(feel, "seed");
                // Null parts take their defaults one by one, so a feel with a timing of 12 alone
                // becomes 12, 0 and seed 1. The seed may be any signed 64-bit whole number,
                // negative ones included. One bad part rejects the whole feel with a single
                // problem.
                const std::optional<int> t = timing.is_null() ? std::optional<int>(0) : integerIn(timing, 0, 40);
                const std::optional<int> v = velocity.is_null() ? std::optional<int>(0) : integerIn(velocity, 0, 30);
                const std::optional<std::int64_t> s = seed.is_null() ? std::optional<std::int64_t>(1) : integerOf(seed);
                if (t && v && s) read = Feel{*t, *v, *s};
            }
            if (read) arrangement.feel = *read;
            else add(Issue::feel, top("feel"), {});
        }

        const Json& sections = member(plan, "sections");
        // With an unusable list no section is read, and the bar total below stays 0.
        if (!sections.is_array() || sections.empty() || sections.size() > maxSections) {
            add(Issue::sections, top("sections"), {static_cast<qint64>(sections.is_array() ? sections.size() : 0)});
        } else {
            int index = 0;
            for (const Json& entry : sections) {
                // The index advances for refused sections too, so a problem's place counts the
                // plan's own entries and not the sections kept so far.
                if (std::optional<Section> section = readSection(entry, index++, arrangement.meter))
                    arrangement.sections.push_back(std::move(*section));
            }
        }

        std::int64_t total = 0;
        // Summed in 64 bits over the sections that were accepted. One section of 64 bars played 16
        // times already makes 1024 and is reported as too long against 512.
        for (const Section& section : arrangement.sections) total += std::int64_t{section.bars} * section.repeats;
        if (total > maxBars) add(Issue::tooLong, Place{}, {static_cast<qint64>(total), static_cast<qint64>(maxBars)});

        if (!problems_.empty()) return Checked<Arrangement>::failed(std::move(problems_));
        return Checked<Arrangement>::of(std::move(arrangement));
    }

private:
    static Place top(const char* key) { return Place{}.of(QString::fromLatin1(key)); }

    void add(Issue issue, Place place, QVariantList arguments) {
        problems_.push_back(PlanProblem{issue, std::move(place), std::move(arguments)});
    }

    std::optional<Section> readSection(const Json& json, int index, const Meter& planMeter) {
        // Remembering the length of the list lets the end of this method tell whether this section
        // added a problem, whatever earlier sections did.
        const std::size_t before = problems_.size();
        if (!json.is_object()) {
            add(Issue::section, Place{index, std::nullopt, std::nullopt, std::nullopt, std::nullopt}, {});
            return std::nullopt;
        }
        Place place{index, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
        const Json& name = member(json, "name");
        // Set before the other keys are read, so their problems carry the title. It keeps the text
        // as written, while the stored name is trimmed; a blank name is refused, yet still shows
        // in the place.
        if (name.is_string()) place.sectionTitle = q(name.get_ref<const std::string&>());

        Section section;
        if (name.is_string() && !q(name.get_ref<const std::string&>()).trimmed().isEmpty())
            section.name = q(name.get_ref<const std::string&>()).trimmed().toStdString();
        else
            add(Issue::sectionName, place.of(QStringLiteral("name")), {});

        const Json& tempo = member(json, "tempo");
        if (!tempo.is_null()) {
            if (const std::optional<int> bpm = integerIn(tempo, 20, 400)) section.tempo = *bpm;
            else add(Issue::tempo, place.of(QStringLiteral("tempo")), {textOf(tempo)});
        }

        const Json& meterJson = member(json, "meter");
        // Needed beside section.meter, which is empty both for a null meter and for a refused one.
        bool meterValid = true;
        if (!meterJson.is_null()) {
            section.meter = meterOf(meterJson);
            if (!section.meter) {
                meterValid = false;
                add(Issue::meter, place.of(QStringLiteral("meter")), {meterText(meterJson)});
            }
        }
        const Meter meter = section.meter.value_or(planMeter);

        const Json& repeats = member(json, "repeats");
        if (repeats.is_null()) section.repeats = 1;
        else if (const std::optional<int> n = integerIn(repeats, 1, 16)) section.repeats = *n;
        else add(Issue::repeats, place.of(QStringLiteral("repeats")), {textOf(repeats)});

        const Json& barsJson = member(json, "bars");
        // Kept apart from the range test below. With bars of 100 the range problem is reported,
        // but the chords are still checked against 100, so a change in bar 80 does not add a
        // misleading second problem.
        const std::optional<std::int64_t> barsValue = integerOf(barsJson);
        if (const std::optional<int> n = integerIn(barsJson, 1, 64)) section.bars = *n;
        else add(Issue::bars, place.of(QStringLiteral("bars")), {textOf(barsJson)});

        const Json& styleJson = member(json, "style");
        const std::optional<Style> style = styleJson.is_null() ? std::optional<Style>(Style::strum) : styleOf(styleJson);
        if (style) section.style = *style;
        else add(Issue::style, place.of(QStringLiteral("style")), {textOf(styleJson)});

        const Json& subdivisionJson = member(json, "subdivision");
        // Null means 2. A value outside the list clears it, which also stops the chords from being
        // read.
        std::optional<int> subdivision = 2;
        if (!subdivisionJson.is_null()) {
            const std::optional<std::int64_t> n = integerOf(subdivisionJson);
            subdivision = n && (*n == 1 || *n == 2 || *n == 3 || *n == 4 || *n == 6 || *n == 8)
                              ? std::optional<int>(static_cast<int>(*n))
                              : std::nullopt;
        }
        if (subdivision) section.subdivision = *subdivision;
        else add(Issue::subdivision, place.of(QStringLiteral("subdivision")), {textOf(subdivisionJson)});

        const Json& mute = member(json, "mute");
        if (mute.is_boolean()) section.mute = mute.get<bool>();
        else if (!mute.is_null()) add(Issue::section, place.of(QStringLiteral("mute")), {});

        // Chords need a known style, subdivision, bar count and meter, because slots and beats are
        // worked out from them; when one is bad, its own problem is enough and no follow-on
        // problems are added. A riff needs none of these to check its tab.
        if (style == Style::riff) {
            readRiff(json, place, barsValue, section);
        } else if (style && subdivision && barsValue && meterValid) {
            readChords(json, place, *barsValue, meter, *subdivision, section);
        }

        if (problems_.size() != before) return std::nullopt;
        return section;
    }

    // Expects one text per bar and checks their number, not what they say. With 4 bars and three
    // texts the problem carries 3 and 4.
    void readRiff(const Json& json, const Place& place, std::optional<std::int64_t> bars, Section& section) {
        const Json& tab = member(json, "tab");
        bool texts = tab.is_array();
        if (texts)
            for (const Json& line : tab) texts = texts && line.is_string();
        if (!texts) {
            add(Issue::tabBars, place.of(QStringLiteral("tab")),
                {static_cast<qint64>(tab.is_array() ? tab.size() : 0), static_cast<qint64>(bars.value_or(0))});
        } else {
            for (const Json& line : tab) section.tab.push_back(line.get<std::string>());
            // Skipped when bars is not a whole number, as that is already reported and leaves
            // nothing to compare with.
            if (bars && *bars != static_cast<std::int64_t>(section.tab.size()))
                add(Issue::tabBars, place.of(QStringLiteral("tab")),
                    {static_cast<qint64>(section.tab.size()), static_cast<qint64>(*bars)});
        }
        // Chords and a pattern have no place in a riff. The problem names no key because either
        // one may be the cause.
        if (!member(json, "chords").is_null() || !member(json, "pattern").is_null()) add(Issue::riffChords, place, {});
    }

    void readChords(const Json& json, const Place& place, std::int64_t bars, const Meter& meter, int subdivision,
                    Section& section) {
        // One pattern symbol and one accent mark stand for one slot: 4 beats at subdivision 2 make
        // 8.
        const int slotCount = meter.beats * subdivision;

        // The pattern, or the style's default, without its spaces.
        const Json& pattern = member(json, "pattern");
        if (pattern.is_null() || pattern.is_string()) {
            QString text = pattern.is_string() ? q(pattern.get_ref<const std::string&>())
                                               : q(Section::defaultPattern(section.style, subdivision, meter.beats));
            // Stored as written, spaces included, so that writing the plan keeps its look;
            // Section::playing removes the spaces. A null pattern stays unset and the default is
            // worked out again when needed.
            if (pattern.is_string()) section.pattern = pattern.get<std::string>();
            text.remove(QLatin1Char(' '));
            // Symbols are checked only at the right length, because a symbol's beat follows from
            // its index and would mislead in a pattern of another length.
            if (text.size() == slotCount) {
                static const QString strokes = QStringLiteral("DU123456-_");
                for (qsizetype i = 0; i < text.size(); ++i) {
                    if (strokes.contains(text[i])) continue;
                    Place at = place;
                    at.bar = 1;
                    // Index 5 at subdivision 2 gives 5 / 2 + 1, beat 3.5. The bar is 1 because the
                    // pattern is one bar long.
                    at.beat = static_cast<double>(i) / subdivision + 1;
                    at.key = QStringLiteral("pattern");
                    add(Issue::patternSymbol, at, {QString(text[i])});
                }
            } else {
                add(Issue::patternLength, place.of(QStringLiteral("pattern")),
                    {static_cast<qint64>(text.size()), static_cast<qint64>(slotCount), q(meter.toString()),
                     static_cast<qint64>(subdivision)});
            }
        } else {
            add(Issue::pattern, place.of(QStringLiteral("pattern")), {textOf(pattern)});
        }

        const Json& accents = member(json, "accents");
        if (!accents.is_null()) {
            // Wrong type, wrong length and a wrong mark all end in one problem that names the
            // expected slot count. As with the pattern, the stored text keeps its spaces.
            bool good = accents.is_string();
            if (good) {
                QString text = q(accents.get_ref<const std::string&>());
                text.remove(QLatin1Char(' '));
                good = text.size() == slotCount;
                for (QChar c : text) good = good && (c == QLatin1Char('>') || c == QLatin1Char('.'));
                if (good) section.accents = accents.get<std::string>();
            }
            if (!good) add(Issue::accents, place.of(QStringLiteral("accents")), {static_cast<qint64>(slotCount)});
        }

        const Json& chords = member(json, "chords");
        // Both forms of chords end in this one list, so the checks below hold for the bar text and
        // the explicit list alike.
        std::vector<ChordChange> changes;
        if (chords.is_string()) {
            changes = ChordChange::parseBars(chords.get_ref<const std::string&>(), meter.beats);
        } else if (chords.is_array()) {
            for (const Json& entry : chords) {
                const Json& bar = member(entry, "bar");
                const Json& beat = member(entry, "beat");
                const Json& chord = member(entry, "chord");
                const std::optional<std::int64_t> barNumber = integerOf(bar);
                if (entry.is_object() && barNumber && (beat.is_null() || beat.is_number()) && chord.is_string()) {
                    // A null beat means the start of the bar. An unreadable entry is reported and
                    // left out, and the remaining entries are still checked.
                    changes.push_back(ChordChange{*barNumber, beat.is_null() ? 1.0 : beat.get<double>(), chord.get<std::string>()});
                } else {
                    add(Issue::chordChange, place.of(QStringLiteral("chords")), {textOf(entry)});
                }
            }
        } else {
            add(Issue::noChordAtStart, place.atBar(1), {});
        }

        // Position of the last change that lay inside the section and on the grid. Misplaced
        // changes do not move it, so one of them does not make its neighbours look out of order.
        std::optional<double> previous;
        for (const ChordChange& change : changes) {
            Place at = place;
            at.bar = change.bar;
            at.beat = change.beat;
            const QString symbol = q(change.chord);
            // Does not skip the rest: an unreadable chord symbol can still be outside, off the
            // grid or out of order, and is reported for that too.
            if (!Chord::parse(change.chord)) add(Issue::chordUnsupported, at, {symbol});
            // In 4/4 beat 4.5 is still inside and 5 is not. The negated comparison also turns away
            // a beat that is not a number.
            if (change.bar < 1 || change.bar > bars || change.beat < 1 || !(change.beat < meter.beats + 1)) {
                add(Issue::chordOutside, at, {symbol, static_cast<qint64>(bars), static_cast<qint64>(meter.beats)});
                continue;
            }
            // Three chords in a 4/4 bar put the second on beat 2.333; at subdivision 2 that is
            // slot 2.667 and off the grid, at subdivision 3 it is slot 4 and fits.
            if (!whole((change.beat - 1) * subdivision)) {
                add(Issue::chordOffGrid, at, {symbol, static_cast<qint64>(subdivision)});
                continue;
            }
            // Beats counted through the section from 1: bar 2, beat 1 in 4/4 is 4 × 1 + 1 = 5. A
            // later change must be strictly greater, so two changes on the same beat are an order
            // problem.
            const double position = static_cast<double>(meter.beats) * static_cast<double>(change.bar - 1) + change.beat;
            if (previous && !(position > *previous)) add(Issue::chordOrder, at, {symbol});
            previous = position;
        }
        // The exact comparison works for bar text because its first token falls on exactly 1. Text
        // such as ". C" fails here, since its first change comes on beat 3 of a 4/4 bar.
        if (!chords.is_null() && (changes.empty() || changes.front().bar != 1 || changes.front().beat != 1))
            add(Issue::noChordAtStart, place.atBar(1), {});
        section.chords = std::move(changes);
    }

    // In the order found; readSection relies on entries being added and not removed while reading
    // goes on.
    std::vector<PlanProblem> problems_;
};

}  // namespace

// Lowest string first. The list is built on the first call and lives until the program ends, so
// the reference stays valid.
const std::vector<std::string>& standardTuning() {
    static const std::vector<std::string> names{"E2", "A2", "D3", "G3", "B3", "E4"};
    return names;
}

std::string Meter::toString() const { return std::to_string(beats) + "/" + std::to_string(unit); }

Json Meter::toJson() const {
    Json json = Json::object();
    json["beats"] = beats;
    json["unit"] = unit;
    return json;
}

Json Feel::toJson() const {
    Json json = Json::object();
    json["timing"] = timing;
    json["velocity"] = velocity;
    json["seed"] = seed;
    return json;
}

// The spellings that styleOf also reads, so a changed name changes both reading and writing. The
// last return covers a value outside the enum.
std::string_view styleName(Style style) {
    switch (style) {
    case Style::strum: return "strum";
    case Style::arpeggio: return "arpeggio";
    case Style::riff: return "riff";
    }
    return "strum";
}

Json ChordChange::toJson() const {
    Json json = Json::object();
    json["bar"] = bar;
    json["beat"] = numberJson(beat);
    json["chord"] = chord;
    return json;
}

// Spreads a bar's tokens evenly over its beats. With 4 beats, "C . . G | Am" gives C on beat 1 and
// G on beat 4 of bar 1, then Am on beat 1 of bar 2. An empty piece adds no change but still counts
// as a bar, so a leading bar line moves the first chord to bar 2.
std::vector<ChordChange> ChordChange::parseBars(std::string_view text, int beats) {
    std::vector<ChordChange> changes;
    const QStringList pieces = q(text).split(QLatin1Char('|'));
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        QStringList tokens;
        const QString piece = pieces[i];
        qsizetype at = 0;
        // Splits at runs of white space by hand, so double spaces give no empty tokens that would
        // upset the spacing.
        while (at < piece.size()) {
            while (at < piece.size() && piece[at].isSpace()) ++at;
            const qsizetype from = at;
            while (at < piece.size() && !piece[at].isSpace()) ++at;
            if (at > from) tokens << piece.mid(from, at - from);
        }
        const auto n = static_cast<double>(tokens.size());
        for (qsizetype j = 0; j < tokens.size(); ++j) {
            // A dot holds the chord before it: it takes up its share of the bar but makes no
            // change.
            if (tokens[j] == QLatin1String(".")) continue;
            changes.push_back(ChordChange{static_cast<std::int64_t>(i) + 1,
                                          static_cast<double>(beats) * static_cast<double>(j) / n + 1,
                                          tokens[j].toStdString()});
        }
    }
    return changes;
}

// Unset options are left out, so reading the result leaves them unset and the defaults apply
// again. Chords are written in the list form, even when they came from bar text.
Json Section::toJson() const {
    Json json = Json::object();
    json["name"] = name;
    json["repeats"] = repeats;
    json["bars"] = bars;
    json["style"] = std::string(styleName(style));
    if (style != Style::riff) json["subdivision"] = subdivision;
    if (pattern) json["pattern"] = *pattern;
    if (accents) json["accents"] = *accents;
    if (mute) json["mute"] = true;
    if (!chords.empty()) {
        Json list = Json::array();
        for (const ChordChange& change : chords) list.push_back(change.toJson());
        json["chords"] = std::move(list);
    }
    if (!tab.empty()) json["tab"] = tab;
    if (tempo) json["tempo"] = *tempo;
    if (meter) json["meter"] = meter->toJson();
    return json;
}

// The caller passes the beats of the meter in force, since a section may have no meter of its own.
// For a checked chord section the result has one symbol per slot.
std::string Section::playing(int beats) const {
    std::string text = pattern ? *pattern : defaultPattern(style, subdivision, beats);
    std::erase(text, ' ');
    return text;
}

std::string Section::defaultPattern(Style style, int subdivision, int beats) {
    std::string text;
    switch (style) {
    case Style::strum:
        // The eight-slot bar has a strum of its own. Other grids get a stroke on the beat and
        // holds between: 3 beats at subdivision 3 give "D__D__D__".
        if (subdivision == 2 && beats == 4) return "D_DU_UDU";
        for (int beat = 0; beat < beats; ++beat) {
            text += 'D';
            // The floor of 0 matters because a negative count would become a huge unsigned length.
            text.append(static_cast<std::size_t>(std::max(subdivision - 1, 0)), '_');
        }
        return text;
    case Style::arpeggio:
        // The cycle of four runs on across beats and starts afresh with the bar: 3 beats at
        // subdivision 2 give "132413".
        for (int slot = 0; slot < subdivision * beats; ++slot) text += "1324"[slot % 4];
        return text;
    case Style::riff: return text;
    }
    return text;
}

// A new Reader for each call, so no problems carry over from an earlier plan.
Checked<Arrangement> Arrangement::fromJson(const Json& plan) { return Reader().read(plan); }

// Writes the version number that reading insists on, and spells out tuning, meter and feel even
// where the plan left them to their defaults.
Json Arrangement::toJson() const {
    Json json = Json::object();
    json["version"] = 1;
    json["instrument"] = instrument;
    json["tuning"] = tuning;
    json["tempo"] = tempo;
    json["meter"] = meter.toJson();
    json["feel"] = feel.toJson();
    Json list = Json::array();
    for (const Section& section : sections) list.push_back(section.toJson());
    json["sections"] = std::move(list);
    return json;
}

}  // namespace ondrel::app::accompaniment

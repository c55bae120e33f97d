/*
 * Plays an arrangement into timed guitar notes, deterministically for a given seed. The sections
 * are laid end to end on one tick line, each handed to a chord player that follows a stroke
 * pattern or a riff player that reads tablature. Both add notes to one shared list and draw from
 * one random generator, so the order of the draws is part of the result. Problems are gathered
 * along the way and any of them makes the whole performance fail at the end; otherwise the notes
 * are sorted and returned with the tempo, meter and section entries, which also serve to look up
 * bars and beats.
 */
#include "app/accompaniment/performer.hpp"

#include "app/accompaniment/chords.hpp"
#include "app/lessons/tab.hpp"
#include "app/lessons/tab_pitch.hpp"

#include <QSet>
#include <QStringList>
#include <QString>

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <optional>
#include <utility>

namespace ondrel::app::accompaniment {

namespace {

constexpr std::int64_t wholeNoteTicks = 4 * ticksPerQuarter;
// 2 to the power of 30, the latest tick at which a chord stroke may start.
constexpr std::int64_t latestStart = 1073741824;

std::int64_t roundToTicks(double value) { return static_cast<std::int64_t>(std::llround(value)); }

QString q(const std::string& text) { return QString::fromStdString(text); }

std::string withoutSpaces(std::string text) {
    std::erase(text, ' ');
    return text;
}

// A note under construction; its end stays open while it rings.
struct Made {
    std::int64_t start = 0;
    // Left empty by the chord player until the string is stopped or struck again; the riff player
    // fills it at once.
    std::optional<std::int64_t> end;
    int pitch = 0;
    int velocity = 0;
    // Counted from 0, the first string of the tuning, unlike the string numbers in a tab.
    int string = 0;
    int section = 0;
    bool mute = false;
    bool legato = false;
    int vibrato = 0;
    int bendFrom = 0;
    int bendTo = 0;
    int bendTicks = 0;
};

// Meant for a single run: the notes, problems and random state build up in the members and the
// result is moved out of them.
class Performer {
public:
    explicit Performer(const Arrangement& arrangement)
        : plan_(arrangement), tempo_(arrangement.tempo), random_(arrangement.feel.seed) {
        for (std::size_t s = 0; s < 6; ++s) open_[s] = midiOfName(arrangement.tuning.at(s));
    }

    // Walks the sections with b as the start tick of the current one. Each section falls back on
    // the arrangement's own meter and tempo where it sets none, not on those of the section
    // before.
    Checked<Performance> run() {
        std::int64_t b = 0;
        for (std::size_t index = 0; index < plan_.sections.size(); ++index) {
            const Section& section = plan_.sections[index];
            const int i = static_cast<int>(index);
            const Meter meter = section.meter.value_or(plan_.meter);
            // Must be set before the section is played, because the players turn milliseconds into
            // ticks with it.
            tempo_ = section.tempo.value_or(plan_.tempo);
            // An entry is made only where the value changes, so the first section always makes
            // one, at tick 0. Neighbouring sections with equal tempos share an entry.
            if (out_.tempos.empty() || out_.tempos.back().bpm != tempo_) out_.tempos.push_back(TempoEntry{tempo_, b});
            if (out_.meters.empty() || out_.meters.back().meter.toString() != meter.toString())
                out_.meters.push_back(MeterEntry{meter, b});
            // The length of one pass through the section. At 480 ticks a quarter note, two bars of
            // 6/8 are 2 * 6 * 240 = 2880 ticks.
            const std::int64_t pass = std::int64_t{section.bars} * meter.beats * (wholeNoteTicks / meter.unit);
            for (int r = 0; r < section.repeats; ++r)
                out_.sections.push_back(PlayedSection{i, r, b + r * pass, b + (r + 1) * pass, section.name});
            const std::int64_t c = b + section.repeats * pass;
            if (section.style == Style::riff) riff(i, section, b);
            else chords(i, section, b, c);
            b = c;
        }
        const auto count = static_cast<std::int64_t>(made_.size());
        if (count > maxPartNotes) wrong(Issue::tooManyNotes, Place{}, {qint64{count}, qint64{maxPartNotes}});
        // Checked only after all sections are played, so one attempt reports the problems of the
        // whole arrangement.
        if (!problems_.empty()) return Checked<Performance>::failed(std::move(problems_));

        out_.notes.reserve(made_.size());
        for (const Made& m : made_) {
            GuitarNote note;
            note.start = m.start;
            note.duration = m.end.value_or(m.start) - m.start;
            note.pitch = m.pitch;
            note.velocity = m.velocity;
            note.string = m.string;
            note.mute = m.mute;
            note.legato = m.legato;
            note.vibrato = m.vibrato;
            note.bendFrom = m.bendFrom;
            note.bendTo = m.bendTo;
            note.bendTicks = m.bendTicks;
            out_.notes.push_back(ArrangedNote{note, m.section});
        }
        // Notes on the same tick go from the lowest string index up; those on the same string as
        // well keep the order in which they were made.
        std::stable_sort(out_.notes.begin(), out_.notes.end(), [](const ArrangedNote& a, const ArrangedNote& z) {
            return a.note.start != z.note.start ? a.note.start < z.note.start : a.note.string < z.note.string;
        });
        return Checked<Performance>::of(std::move(out_));
    }

private:
    // Adds a problem unless the same one was reported before in this performance.
    void wrong(Issue issue, Place place, QVariantList arguments) {
        PlanProblem problem{issue, std::move(place), std::move(arguments)};
        // A place holds the bar within one pass and no repeat number, so a problem met again in a
        // later repeat reads the same and is dropped.
        const QString key = problem.toString();
        if (reported_.contains(key)) return;
        reported_.insert(key);
        problems_.push_back(std::move(problem));
    }

    // A pitch out of range is reported but the note is still added, so the index returned to the
    // caller is valid. The run fails later because of the recorded problem.
    std::size_t add(Made note, const Place& place) {
        if (note.pitch < guitarLowestPitch || note.pitch > guitarHighestPitch) wrong(Issue::range, place, {qint64{note.pitch}});
        made_.push_back(std::move(note));
        return made_.size() - 1;
    }

    // The humanized delay of a note or stroke, at most a quarter of length either way.
    std::int64_t late(std::int64_t length) {
        const double r = random_.next();
        const std::int64_t delay = roundToTicks(r * plan_.feel.timing * (tempo_ * 8.0 / 1000.0));
        return std::clamp(delay, -(length / 4), length / 4);
    }

    static Place placeAt(int i, const QString& title, std::int64_t bar, double beat) {
        return Place{i, title, bar, beat, std::nullopt};
    }

    // Steps through the section slot by slot, from tick b to tick c. The chord in force and the
    // ringing strings carry over bar lines and repeats until something replaces or stops them.
    void chords(int i, const Section& section, std::int64_t b, std::int64_t c) {
        struct Ringing {
            // An index into made_, which stays right when the vector grows.
            std::size_t note = 0;
            int fret = 0;
        };
        const Meter meter = section.meter.value_or(plan_.meter);
        const QString title = q(section.name);
        const int beats = meter.beats;
        const int subdivision = section.subdivision;
        // Ticks in a slot: in 4/4 with a subdivision of 2 and 480 ticks a quarter note, 240, with
        // 8 slots in a bar.
        const std::int64_t d = (wholeNoteTicks / meter.unit) / subdivision;
        const int slotCount = beats * subdivision;
        const std::string pattern = section.playing(beats);
        std::string accents(static_cast<std::size_t>(slotCount), '.');
        // Without written accents only the first slot of each bar is accented.
        accents[0] = '>';
        if (section.accents) accents = withoutSpaces(*section.accents);

        std::vector<const ChordChange*> changeAt(static_cast<std::size_t>(slotCount) * static_cast<std::size_t>(section.bars), nullptr);
        for (const ChordChange& change : section.chords) {
            // With 8 slots a bar and a subdivision of 2, bar 2 beat 3 lands on slot 8 + 4 = 12.
            // Slots outside the section are ignored, and of two changes on one slot the later in
            // the list wins.
            const std::int64_t slot = slotCount * (change.bar - 1) + std::llround((change.beat - 1) * subdivision);
            if (slot >= 0 && slot < static_cast<std::int64_t>(changeAt.size())) changeAt[static_cast<std::size_t>(slot)] = &change;
        }

        std::array<std::optional<Ringing>, 6> ringing;
        // Closes the note ringing on a string, and does nothing on a silent one. Once a string is
        // forgotten here its note keeps that end.
        auto stop = [&](std::size_t string, std::int64_t at) {
            if (!ringing[string]) return;
            made_[ringing[string]->note].end = at;
            ringing[string].reset();
        };
        const double ticksPerMs = tempo_ * 8.0 / 1000.0;
        std::optional<Voicing> voicing;
        const ChordChange* current = nullptr;

        for (int r = 0; r < section.repeats; ++r) {
            for (int j = 0; j < section.bars; ++j) {
                for (int k = 0; k < slotCount; ++k) {
                    const Place place = placeAt(i, title, j + 1, static_cast<double>(k) / subdivision + 1);
                    // Ticks from the start of the section, counted over all passes, whereas the
                    // place above names the bar within the pass.
                    const std::int64_t m = d * (std::int64_t{slotCount} * (std::int64_t{section.bars} * r + j) + k);
                    if (const ChordChange* change = changeAt[static_cast<std::size_t>(slotCount * j + k)]) {
                        // A change takes effect even where the pattern strikes nothing; the
                        // strings ringing from the old chord are sorted out at the next stroke.
                        current = change;
                        const std::optional<Chord> chord = Chord::parse(change->chord);
                        voicing = chord ? voicingOf(*chord, open_) : std::nullopt;
                        // An unreadable chord and one without a voicing are reported alike. The
                        // strokes that follow are then skipped until a change brings a voicing.
                        if (!voicing) {
                            QStringList names;
                            for (const std::string& name : plan_.tuning) names << q(name);
                            wrong(Issue::noVoicing, place, {q(change->chord), names.join(QLatin1Char(' '))});
                        }
                    }
                    const char stroke = pattern[static_cast<std::size_t>(k)];
                    // Lets everything ring on, through a chord change too.
                    if (stroke == '_') continue;
                    if (stroke == '-') {
                        // Stops on the grid, with no delay and no random draw.
                        for (std::size_t s = 0; s < 6; ++s) stop(s, b + m);
                        continue;
                    }
                    if (!voicing) continue;

                    // At most six strings each: kept on the stack, this runs for every slot.
                    std::array<std::size_t, 6> sounding{};
                    std::size_t soundingCount = 0;
                    // Collects the strings the chord uses from index 0 up; upstrokes and numbered
                    // strokes count within this list, not over all six strings.
                    for (std::size_t s = 0; s < 6; ++s)
                        if (voicing->fretting[s]) sounding[soundingCount++] = s;
                    std::array<std::size_t, 6> struck{};
                    std::size_t struckCount = 0;
                    bool down = true;
                    if (stroke == 'D') {
                        struck = sounding;
                        struckCount = soundingCount;
                    } else if (stroke == 'U') {
                        down = false;
                        // An upstroke takes at most the four highest sounding strings, highest
                        // first. With all six in use that is 5, 4, 3, 2.
                        const std::size_t from = soundingCount > 4 ? soundingCount - 4 : 0;
                        for (std::size_t n = soundingCount; n > from; --n) struck[struckCount++] = sounding[n - 1];
                    } else if (stroke >= '1' && stroke <= '6') {
                        // A digit plucks one string, counted among the sounding ones from the
                        // lowest: '1' is the chord's lowest string.
                        const auto n = static_cast<std::size_t>(stroke - '0');
                        if (n > soundingCount) {
                            wrong(Issue::voiceMissing, place,
                                  {qint64(n), q(current->chord), qint64(static_cast<std::int64_t>(soundingCount))});
                            continue;
                        }
                        struck[struckCount++] = sounding[n - 1];
                        // Plucked strokes alternate: even slots count as down and odd ones as up,
                        // which makes the latter softer.
                        down = k % 2 == 0;
                    } else {
                        continue;  // the checks let no other sign through
                    }

                    std::int64_t t = b;
                    // The section's first slot stays exactly on b and takes no timing draw.
                    if (m != 0) {
                        const double drawn = random_.next();
                        const std::int64_t delay =
                            std::clamp(roundToTicks(drawn * plan_.feel.timing * ticksPerMs), -(d / 4), d / 4);
                        t = std::clamp(b + m + delay, std::int64_t{0}, latestStart);
                    }
                    std::int64_t u = 0;
                    if (struckCount >= 2) {
                        // Limits the spread of a strum to a third of a slot. At 120 BPM a
                        // downstroke has 8 ticks between strings; with a slot of 60 and six
                        // strings the limit is 60 / 15 = 4. As the delay is at most a quarter slot
                        // either way, a strum ends before the next one can begin.
                        const std::int64_t most = d / (3 * static_cast<std::int64_t>(struckCount - 1));
                        u = std::clamp(roundToTicks((down ? 8.0 : 6.0) * ticksPerMs), std::int64_t{0}, most);
                    }
                    // Drawn once for each stroke, after the timing draw, so the strings of a strum
                    // share one velocity. An unaccented upstroke over several strings centres on
                    // 82 - 10 = 72.
                    const double drawn = random_.next();
                    std::int64_t velocity = roundToTicks(drawn * plan_.feel.velocity) +
                                            (accents[static_cast<std::size_t>(k)] == '>' ? 100 : 82) -
                                            (down ? 0 : (struckCount == 1 ? 6 : 10));
                    velocity = std::clamp(velocity, std::int64_t{1}, std::int64_t{127});

                    // Cuts strings that the current voicing leaves out or frets differently. One
                    // with the same fret rings on even if this stroke misses it.
                    for (std::size_t s = 0; s < 6; ++s)
                        if (ringing[s] && voicing->fretting[s] != ringing[s]->fret) stop(s, t);
                    for (std::size_t p = 0; p < struckCount; ++p) {
                        const std::size_t s = struck[p];
                        const std::int64_t at = t + u * static_cast<std::int64_t>(p);
                        // The string's old note ends just where the new one starts, so a string
                        // holds one note at a time.
                        stop(s, at);
                        const int fret = *voicing->fretting[s];
                        Made note;
                        note.start = at;
                        note.pitch = open_[s] + fret;
                        note.velocity = static_cast<int>(velocity);
                        note.string = static_cast<int>(s);
                        note.section = i;
                        note.mute = section.mute;
                        ringing[s] = Ringing{add(std::move(note), place), fret};
                    }
                }
            }
        }
        // Closes whatever still rings at the section's end, so no chord sounds into the next
        // section.
        for (std::size_t s = 0; s < 6; ++s) stop(s, c);
    }

    // Reads the tab bars, lays the steps of all passes in one row, draws their delays and then
    // makes the notes. The single row lets slides, legato and shifted ends work across bar lines
    // and repeats.
    void riff(int i, const Section& section, std::int64_t b) {
        const Meter meter = section.meter.value_or(plan_.meter);
        const QString title = q(section.name);
        const int beats = meter.beats;
        const std::int64_t beatTicks = wholeNoteTicks / meter.unit;

        std::vector<std::optional<TabBar>> bars(section.tab.size());
        for (std::size_t j = 0; j < section.tab.size(); ++j) {
            try {
                bars[j] = TabBar::parse(section.tab[j], beats, 6);
            } catch (const std::exception& refused) {
                // A bar that fails to parse stays empty and is passed over below, so the other
                // bars are still checked.
                wrong(Issue::tabSyntax, Place{i, title, static_cast<std::int64_t>(j) + 1, std::nullopt, std::nullopt},
                      {QString::fromUtf8(refused.what())});
            }
        }

        struct Step {
            // Points into bars, which must stay unchanged while the steps are in use.
            const TabStep* step = nullptr;
            std::int64_t bar = 0;  // from 0, within the pass
            std::int64_t s0 = 0;
            std::int64_t s1 = 0;
        };
        std::vector<Step> steps;
        for (int r = 0; r < section.repeats; ++r) {
            for (std::size_t j = 0; j < bars.size(); ++j) {
                if (!bars[j]) continue;
                const std::int64_t barStart =
                    b + std::int64_t{beats} * (std::int64_t{section.bars} * r + static_cast<std::int64_t>(j)) * beatTicks;
                for (const TabStep& step : bars[j]->steps) {
                    // Both ends are rounded from the bar's start rather than adding up rounded
                    // lengths, so neighbours that meet in beats meet in ticks: thirds of a
                    // 480-tick beat fall on 0, 160, 320 and 480.
                    steps.push_back(Step{&step, static_cast<std::int64_t>(j),
                                         barStart + roundToTicks(step.at * static_cast<double>(beatTicks)),
                                         barStart + roundToTicks((step.at + step.length) * static_cast<double>(beatTicks))});
                }
            }
        }

        std::vector<std::int64_t> delays(steps.size(), 0);
        // The first step is not delayed. Limiting each delay to a quarter of the shorter neighbour
        // leaves a step at least about half its length, even if it starts late and the next comes
        // early. All timing draws come before the first velocity draw.
        for (std::size_t n = 1; n < steps.size(); ++n)
            delays[n] = late(std::min(steps[n].s1 - steps[n].s0, steps[n - 1].s1 - steps[n - 1].s0));

        // The last note made on a string, from which joins and slides are judged.
        struct Previous {
            std::int64_t end = 0;  // s1, before humanizing
            int pitch = 0;
        };
        std::array<std::optional<Previous>, 6> previous;
        for (std::size_t n = 0; n < steps.size(); ++n) {
            const Step& step = steps[n];
            const Place place = placeAt(i, title, step.bar + 1, step.step->at + 1);
            const std::int64_t e = step.s0 + delays[n];
            // If the next step follows directly, this one ends where that one really starts, delay
            // included, so humanizing opens no gap. Before a rest it ends on the grid.
            const std::int64_t g = n + 1 < steps.size() && steps[n + 1].s0 == step.s1 ? step.s1 + delays[n + 1] : step.s1;
            if (e >= g) {
                wrong(Issue::tooShort, place, {});
                continue;
            }
            // Indexed by the tab's own string number, so with six strings the array needs seven
            // places.
            std::array<bool, 7> played{};
            for (const TabNote& written : step.step->notes) {
                const std::string& letters = written.letters;
                const auto has = [&letters](char c) { return letters.find(c) != std::string::npos; };
                // Reported without leaving the note, so its other letters, string and fret are
                // checked as well.
                if (has('x')) wrong(Issue::articulationUnplayable, place, {QStringLiteral("x")});
                std::string unsupported;
                for (char c : letters)
                    if (std::string_view("hpsbvmx").find(c) == std::string_view::npos) unsupported += c;
                if (!unsupported.empty()) wrong(Issue::techniqueUnsupported, place, {q(unsupported)});
                const auto tabString = static_cast<std::size_t>(written.string);
                if (tabString < played.size() && played[tabString]) {
                    wrong(Issue::stringTwice, place, {qint64{written.string}});
                    continue;
                }
                if (tabString < played.size()) played[tabString] = true;
                // Checked before the fret goes into the pitch; a refused note also leaves the
                // string's previous note as it was.
                if (written.fret > 24) {
                    wrong(Issue::fret, place, {qint64{written.fret}, qint64{written.string}});
                    continue;
                }
                // Tab strings count from the highest: 1 becomes index 5 and 6 becomes index 0.
                const auto s = static_cast<std::size_t>(6 - written.string);
                const int pitch = open_[s] + written.fret;
                // Compared on the grid, before delays, with one tick of slack for rounding.
                const bool joined = previous[s] && previous[s]->end >= step.s0 - 1;
                const double drawn = random_.next();
                Made note;
                note.start = e;
                note.end = g;
                note.pitch = pitch;
                note.velocity = static_cast<int>(std::clamp(96 + roundToTicks(drawn * plan_.feel.velocity), std::int64_t{1}, std::int64_t{127}));
                note.string = static_cast<int>(s);
                note.section = i;
                note.mute = has('m');
                // The letters alone are not enough: without a note to join, the note is struck
                // anew.
                note.legato = joined && (has('h') || has('p') || has('s'));
                note.vibrato = has('v') ? 30 : 0;
                // A slide starts at the previous note's pitch, so going from 45 up to 47 begins at
                // -200 cents. With nothing to join it comes from two semitones below.
                note.bendFrom = has('s') ? (joined ? (previous[s]->pitch - pitch) * 100 : -200) : 0;
                note.bendTo = has('b') ? 200 : 0;
                const std::int64_t half = (g - e) / 2;
                // The movement takes half the note, up to a limit: over 480 ticks a bend takes 180
                // and a slide 120, while over 100 ticks either takes 50. A note with both letters
                // uses the bend's limit.
                note.bendTicks = has('b')   ? static_cast<int>(std::clamp(half, std::int64_t{1}, std::int64_t{180}))
                                 : has('s') ? static_cast<int>(std::clamp(half, std::int64_t{1}, std::int64_t{120}))
                                            : 0;
                add(std::move(note), place);
                // Keeps the grid end, not g, so that the test for joining is not upset by delays.
                previous[s] = Previous{step.s1, pitch};
            }
        }
    }

    // Held by reference, so the arrangement must outlive the run.
    const Arrangement& plan_;
    OpenStrings open_{};
    // The tempo of the section being played.
    int tempo_;
    PlanRandom random_;
    std::vector<PlanProblem> problems_;
    QSet<QString> reported_;
    std::vector<Made> made_;
    Performance out_;
};

}  // namespace

PlanRandom::PlanRandom(std::int64_t seed) : state_(static_cast<std::uint32_t>(static_cast<std::uint64_t>(seed) & 0xFFFFFFFFu)) {
    // Zero would stay zero under the shifts and exclusive ors in next. Only the low 32 bits of the
    // seed count, so a seed of 2 to the power of 32 ends up here too.
    if (state_ == 0) state_ = 2654435769u;
}

// One xorshift step, scaled to the range from just above -1 up to and including 1. Each call
// changes the state, so adding or dropping a call alters every later draw.
double PlanRandom::next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return static_cast<double>(state_) / 4294967295.0 * 2 - 1;
}

// Drops the section numbers and passes the notes on in their present order. The first tempo and
// meter entries are left out of the change lists, since the plan takes its opening values
// separately.
GuitarPlan Performance::plan() const {
    std::vector<GuitarNote> guitarNotes;
    guitarNotes.reserve(notes.size());
    for (const ArrangedNote& note : notes) guitarNotes.push_back(note.note);
    std::vector<GuitarPlan::Tempo> tempoChanges;
    for (std::size_t n = 1; n < tempos.size(); ++n) tempoChanges.push_back(GuitarPlan::Tempo{tempos[n].bpm, tempos[n].tick});
    std::vector<GuitarPlan::Meter> meterChanges;
    for (std::size_t n = 1; n < meters.size(); ++n)
        meterChanges.push_back(GuitarPlan::Meter{meters[n].meter.beats, meters[n].tick, meters[n].meter.unit});
    return GuitarPlan::of(tempo(), std::move(guitarNotes), meter().beats, meter().unit, std::move(tempoChanges),
                          std::move(meterChanges));
}

// Counts bars and beats from 0. With 4/4 from tick 0 and 3/4 from 3840, at 480 ticks a quarter
// note, tick 5760 is two bars plus 1920 / 1440, so bar 3 with 480 ticks over, which is beat 1.
BarBeat Performance::placeOf(std::int64_t tick) const {
    std::int64_t bars = 0;
    for (std::size_t n = 0; n < meters.size(); ++n) {
        const std::int64_t beatTicks = wholeNoteTicks / meters[n].meter.unit;
        const std::int64_t barTicks = meters[n].meter.beats * beatTicks;
        if (n + 1 < meters.size() && tick >= meters[n + 1].tick) {
            // Divides evenly in a finished run, because meters change only between sections and
            // those are whole bars long.
            bars += (meters[n + 1].tick - meters[n].tick) / barTicks;
            continue;
        }
        // A tick before the first entry counts as its start.
        const std::int64_t into = std::max<std::int64_t>(0, tick - meters[n].tick);
        return BarBeat{bars + into / barTicks, (into % barTicks) / beatTicks};
    }
    return BarBeat{};
}

// Needs at least one entry, in order of tick. A change already applies on its own tick, and a tick
// before the first entry gets the first meter.
const MeterEntry& Performance::meterAt(std::int64_t tick) const {
    const MeterEntry* found = &meters.front();
    for (const MeterEntry& entry : meters)
        if (entry.tick <= tick) found = &entry;
    return *found;
}

Checked<Performance> Arrangement::perform() const { return Performer(*this).run(); }

// Problems from reading the plan are handed on unchanged and nothing is played; otherwise those of
// the performance itself may follow.
Checked<Performance> Arrangement::compile(const Json& plan) {
    Checked<Arrangement> checked = fromJson(plan);
    if (!checked.value) return Checked<Performance>::failed(std::move(checked.problems));
    return checked.value->perform();
}

}  // namespace ondrel::app::accompaniment

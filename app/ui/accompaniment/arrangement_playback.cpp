/*
 * Turns a performance into the command the editor sends and the texts it shows. The functions keep
 * no state between calls. Notes, ticks and meters come from the performance, while the plan JSON
 * supplies the tuning, the chord names and a section's own tempo. The two are joined by the
 * section index each pass carries, so both must describe the same state of the plan.
 */
#include "arrangement_playback.hpp"

#include "app/accompaniment/chords.hpp"
#include "app/accompaniment/song_plan.hpp"
#include "app/lessons/tab_pitch.hpp"

#include <algorithm>
#include <exception>
#include <string>
#include <vector>

namespace ondrel::app {

using accompaniment::Performance;
using accompaniment::PlayedSection;

namespace {

QString qstr(const std::string& text) { return QString::fromStdString(text); }

// A missing or malformed section gives a shared null value, so callers can hold a reference either
// way. A found section lives inside the plan and no longer than it.
const Json& sectionJson(const Json& plan, int index) {
    static const Json none;
    if (!plan.is_object()) return none;
    const auto sections = plan.find("sections");
    if (sections == plan.end() || !sections->is_array() || index < 0 ||
        static_cast<std::size_t>(index) >= sections->size())
        return none;
    return (*sections)[static_cast<std::size_t>(index)];
}

}  // namespace

PlayGuitar playCommandOf(const Performance& performance, std::int64_t from, bool throughRig, bool muteInput) {
    PlayGuitar command;
    const accompaniment::GuitarPlan plan = performance.plan();
    command.bpm = performance.tempo();
    command.notes.reserve(plan.notes().size());
    for (const accompaniment::GuitarNote& note : plan.notes()) command.notes.push_back(note.toJson());
    command.throughRig = throughRig;
    command.from = from;
    // The first tempo already travels as bpm, so 120 followed by 90 sends only the 90 with its
    // tick.
    for (std::size_t i = 1; i < performance.tempos.size(); ++i)
        command.tempos.push_back(Json{{"tick", performance.tempos[i].tick}, {"bpm", performance.tempos[i].bpm}});
    // Signatures stay empty only for a lone 4/4 entry; 4/4 turning to 3/4 sends both entries, the
    // first included.
    const bool plain = performance.meters.size() == 1 && performance.meters.front().meter.toString() == "4/4";
    if (!plain) {
        for (const accompaniment::MeterEntry& entry : performance.meters)
            command.signatures.push_back(
                Json{{"tick", entry.tick}, {"beats", entry.meter.beats}, {"unit", entry.meter.unit}});
    }
    command.muteInput = muteInput;
    return command;
}

QStringList shapesOf(const Json& section, int beats, const Json& plan) {
    QStringList shapes;
    std::vector<std::string> names = accompaniment::standardTuning();
    if (plan.is_object()) {
        const auto tuning = plan.find("tuning");
        if (tuning != plan.end()) {
            // A tuning that is present but unreadable ends without shapes; falling back to
            // standard would show fingerings for other strings.
            if (!tuning->is_array()) return shapes;
            names.clear();
            for (const Json& name : *tuning) {
                if (!name.is_string()) return shapes;
                names.push_back(name.get<std::string>());
            }
        }
    }
    if (names.size() != 6) return shapes;
    accompaniment::OpenStrings open{};
    try {
        for (std::size_t i = 0; i < 6; ++i) open[i] = midiOfName(names[i]);
    } catch (const std::exception&) {
        return shapes;
    }

    std::vector<std::string> chords;
    if (section.is_object()) {
        const auto found = section.find("chords");
        if (found != section.end() && found->is_string()) {
            for (const accompaniment::ChordChange& change :
                 accompaniment::ChordChange::parseBars(found->get_ref<const std::string&>(), std::max(beats, 1)))
                chords.push_back(change.chord);
        } else if (found != section.end() && found->is_array()) {
            for (const Json& entry : *found) {
                if (!entry.is_object()) continue;
                const auto chord = entry.find("chord");
                if (chord != entry.end() && chord->is_string()) chords.push_back(chord->get<std::string>());
            }
        }
    }
    std::vector<std::string> seen;
    for (const std::string& name : chords) {
        // Names are compared as spelled: Am, G, Am gives two shapes. A name that does not parse is
        // dropped, while a parsed chord without a voicing stays, marked with a question mark.
        if (std::find(seen.begin(), seen.end(), name) != seen.end()) continue;
        seen.push_back(name);
        const std::optional<accompaniment::Chord> chord = accompaniment::Chord::parse(name);
        if (!chord) continue;
        const std::optional<accompaniment::Voicing> voicing = accompaniment::voicingOf(*chord, open);
        shapes.push_back(qstr(name) + QStringLiteral(" ") + (voicing ? qstr(voicing->toString()) : QStringLiteral("?")));
    }
    return shapes;
}

QStringList previewLines(const S& s, const Performance& performance, const Json& plan) {
    QStringList lines;
    for (const PlayedSection& pass : performance.sections) {
        const accompaniment::BarBeat first = performance.placeOf(pass.start);
        // The end tick is exclusive, so a pass from 100 to 200 takes its last bar from tick 199.
        // For an empty pass the maximum keeps the start instead of the tick before it.
        const accompaniment::BarBeat last = performance.placeOf(std::max(pass.start, pass.end - 1));
        QStringList parts{s.arrangementPart(qstr(pass.name), pass.repeat + 1, static_cast<int>(first.bar + 1),
                                            static_cast<int>(last.bar + 1))};
        const Json& section = sectionJson(plan, pass.section);
        const accompaniment::Meter meter = performance.meterAt(pass.start).meter;
        if (section.is_object() && section.contains("meter")) parts.push_back(qstr(meter.toString()));
        if (section.is_object()) {
            const auto tempo = section.find("tempo");
            if (tempo != section.end() && tempo->is_number_integer())
                parts.push_back(s.arrangementBpm(static_cast<int>(tempo->get<std::int64_t>())));
        }
        parts.append(shapesOf(section, meter.beats, plan));
        lines.push_back(parts.join(QStringLiteral(" · ")));
    }
    return lines;
}

QString whereText(const S& s, const Performance& performance, std::int64_t tick) {
    const accompaniment::BarBeat place = performance.placeOf(tick);
    std::optional<QString> name;
    std::optional<int> repeat;
    for (const PlayedSection& pass : performance.sections) {
        // A tick on a border belongs to the later pass: with passes 0 to 100 and 100 to 200, tick
        // 100 names the second. Outside every pass, name and repeat stay empty and only bar and
        // beat are given.
        if (pass.start <= tick && pass.end > tick) {
            name = qstr(pass.name);
            repeat = pass.repeat + 1;
            break;
        }
    }
    return s.arrangementPosition(static_cast<int>(place.bar + 1), static_cast<int>(place.beat + 1), name, repeat);
}

// The pointer leads into the performance's own list, so it must not be kept once that performance
// is replaced.
const PlayedSection* firstPassOf(const Performance& performance, int section) {
    for (const PlayedSection& pass : performance.sections)
        if (pass.section == section) return &pass;
    return nullptr;
}

}  // namespace ondrel::app

/*
 * Turns the engine's JSON report into typed lists, and annotations to and from JSON. Small helpers
 * carry the common rule: they look up a key, let null pass as empty, and throw FormatError with
 * the key's name for a wrong kind. TakeReport's constructors check the object and run _read once,
 * which fills the lists through those helpers and TakeNote::fromJson. StretchSummary works later
 * on the finished notes and needs no JSON.
 */
#include "app/voice/take.hpp"

#include <algorithm>
#include <cmath>
#include <string>

namespace ondrel::app {
namespace {

const Json& emptyObject() {
    // Static, because objectAt hands out a reference that must outlive the call.
    static const Json empty = Json::object();
    return empty;
}

[[noreturn]] void wrong(std::string_view what, std::string_view expected, const Json& value) {
    throw FormatError(std::string(what) + " is " + value.type_name() + ", expected " + std::string(expected));
}

std::string quoted(std::string_view key) {
    return "\"" + std::string(key) + "\"";
}

// The list under key: absent or null gives none, anything but a list fails.
const Json* listAt(const Json& object, std::string_view key) {
    const Json& value = member(object, key);
    if (value.is_null()) return nullptr;
    if (!value.is_array()) wrong(quoted(key), "a list", value);
    return &value;
}

// The object under key: absent or null gives the empty object, anything but an object fails.
const Json& objectAt(const Json& object, std::string_view key) {
    const Json& value = member(object, key);
    if (value.is_null()) return emptyObject();
    if (!value.is_object()) wrong(quoted(key), "an object", value);
    return value;
}

// The first count numbers of a list item of key (null numbers read as 0).
std::vector<double> numbersOf(const Json& item, std::string_view key, std::size_t count) {
    if (!item.is_array()) wrong("an item of " + quoted(key), "a list", item);
    // Checked before the loop indexes the item. A longer item passes and its further numbers are
    // ignored; [1.5, null] read for two gives 1.5 and 0.
    if (item.size() < count)
        throw FormatError("an item of " + quoted(key) + " holds " + std::to_string(item.size()) +
                          " numbers, expected " + std::to_string(count));
    std::vector<double> numbers;
    numbers.reserve(count);
    for (std::size_t i = 0; i < count; ++i) numbers.push_back(TakeReport::_d(item[i]));
    return numbers;
}

double midiOfCents(double cents) {
    // 0 cents lies at MIDI 69 and 100 cents make a semitone, so -900 gives 60.
    return cents / 100 + 69;
}

std::optional<double> numberOf(const Json& value, std::string_view what) {
    if (value.is_null()) return std::nullopt;
    if (!value.is_number()) wrong(what, "a number", value);
    return value.get<double>();
}

}  // namespace

double TakeReport::_d(const Json& value) {
    return _n(value).value_or(0.0);
}

std::optional<double> TakeReport::_n(const Json& value) {
    return numberOf(value, "a value");
}

TakeNote TakeNote::fromJson(const Json& json) {
    if (!json.is_object()) wrong("an item of \"notes\"", "an object", json);
    // n keeps a missing value apart from 0; d folds it into 0 for the fields that have no empty
    // state.
    const auto n = [&](std::string_view key) { return numberOf(member(json, key), quoted(key)); };
    const auto d = [&](std::string_view key) { return n(key).value_or(0.0); };
    TakeNote note;
    note.start = d("start");
    note.end = d("end");
    note.pitch = d("pitch");
    if (const Json& name = member(json, "name"); !name.is_null()) {
        if (!name.is_string()) wrong("\"name\"", "a text", name);
        note.name = name.get<std::string>();
    }
    note.error = d("error");
    note.spread = d("spread");
    note.attack = n("attack");
    if (const Json& vibrato = member(json, "vibrato"); !vibrato.is_null()) {
        const std::vector<double> pair = numbersOf(vibrato, "vibrato", 2);
        note.vibrato = std::pair{pair[0], pair[1]};
    }
    note.level = d("level");
    if (const Json& vowel = member(json, "vowel"); !vowel.is_null()) {
        if (!vowel.is_object()) wrong("\"vowel\"", "an object", vowel);
        if (const Json& letter = member(vowel, "vowel"); !letter.is_null()) {
            if (!letter.is_string()) wrong("the vowel's \"vowel\"", "a text", letter);
            note.vowel = letter.get<std::string>();
        }
        if (const Json* probabilities = listAt(vowel, "probabilities")) {
            for (const Json& p : *probabilities) {
                const double value = TakeReport::_d(p);
                // The first entry sets the value and later ones can only raise it: [0.2, null,
                // 0.7] ends at 0.7. An empty list leaves it none, which differs from 0.
                note.vowelCertainty = note.vowelCertainty ? std::max(*note.vowelCertainty, value) : value;
            }
        }
    }
    note.cpps = n("cpps");
    note.release = n("release");
    note.glide = n("glide");
    note.target = n("target");
    note.onsetError = n("onset_error");
    return note;
}

// Wraps the value and delegates, so both constructors share one set of checks.
TakeReport::TakeReport(Json report) : TakeReport(std::make_shared<const Json>(std::move(report))) {}

TakeReport::TakeReport(std::shared_ptr<const Json> report) : report_(std::move(report)) {
    if (!report_) throw FormatError("no report");
    if (!report_->is_object()) wrong("the report", "an object", *report_);
    try {
        // Runs inside the constructor, so a failure leaves no half-filled report behind.
        _read();
    } catch (const TypeError& e) {
        // The style standings' own reader names its failures as kind errors.
        throw FormatError(e.what());
    }
}

void TakeReport::_read() {
    const Json& r = *report_;
    if (const Json* notes = listAt(r, "notes")) {
        notes_.reserve(notes->size());
        for (const Json& item : *notes) notes_.push_back(TakeNote::fromJson(item));
    }
    if (const Json* track = listAt(r, "track")) {
        track_.reserve(track->size());
        // An unvoiced entry is kept as none and not skipped, since position is time: at 20 ms a
        // step, entry 50 stands for 1 s.
        for (const Json& item : *track) track_.push_back(_n(item));
    }
    if (const Json* spans = listAt(r, "phrase_spans")) {
        for (const Json& item : *spans) {
            const std::vector<double> span = numbersOf(item, "phrase_spans", 2);
            phraseSpans_.emplace_back(span[0], span[1]);
        }
    }
    if (const Json* targets = listAt(r, "target_notes")) {
        for (const Json& item : *targets) {
            const std::vector<double> target = numbersOf(item, "target_notes", 3);
            // The JSON order is start, end, note: [1.0, 1.5, 60] starts at 1.0 and ends at 1.5.
            // The initializers follow the struct's declaration order, as C++ demands.
            targetNotes_.push_back(SungTarget{.end = target[1], .midi = target[2], .start = target[0]});
        }
    }
    if (const Json* styles = listAt(r, "styles")) {
        for (const Json& item : *styles) {
            if (!item.is_object()) wrong("an item of \"styles\"", "an object", item);
            styles_.push_back(StyleStanding::fromJson(item));
        }
    }
    // Without a "tone" section the lookup runs on the empty object and finds no breaks.
    if (const Json* breaks = listAt(objectAt(r, "tone"), "breaks")) {
        for (const Json& item : *breaks) {
            const std::vector<double> b = numbersOf(item, "breaks", 4);
            // The JSON order is time, from, to, change, with pitches in cents: [2.5, -900, -700,
            // 4] is a break at 2.5 s from 60 to 62 with change 4.
            breaks_.push_back(
                VoiceBreak{.change = b[3], .from = midiOfCents(b[1]), .time = b[0], .to = midiOfCents(b[2])});
        }
    }
}

// The reference leads into the shared report or the static empty object, so a handle to the report
// must be held while it is used.
const Json& TakeReport::section(std::string_view name) const {
    return objectAt(*report_, name);
}

// Read at each call and not at construction, so a report that was constructed without error can
// still throw here. A null item fails too, unlike a null list.
std::vector<std::string> TakeReport::cautions() const {
    std::vector<std::string> out;
    if (const Json* cautions = listAt(*report_, "cautions")) {
        for (const Json& item : *cautions) {
            if (!item.is_string()) wrong("an item of \"cautions\"", "a text", item);
            out.push_back(item.get<std::string>());
        }
    }
    return out;
}

Json Annotation::toJson() const {
    Json json = Json::object();
    json["start"] = start;
    // Tests presence, not value: an end of 0 is still written.
    if (end) json["end"] = *end;
    json["text"] = text;
    return json;
}

Annotation Annotation::fromJson(const Json& json) {
    if (!json.is_object()) wrong("an annotation", "an object", json);
    Annotation annotation;
    annotation.start = numberOf(member(json, "start"), "\"start\"").value_or(0.0);
    annotation.end = numberOf(member(json, "end"), "\"end\"");
    if (const Json& text = member(json, "text"); !text.is_null()) {
        if (!text.is_string()) wrong("\"text\"", "a text", text);
        annotation.text = text.get<std::string>();
    }
    return annotation;
}

std::optional<StretchSummary> StretchSummary::of(const std::vector<TakeNote>& notes, double from, double to) {
    std::vector<const TakeNote*> inside;
    for (const TakeNote& note : notes) {
        // A note from 1.0 to 2.0 counts for the stretch 1.4 to 3.0 (0.6 s inside) but not for 1.5
        // to 3.0 (exactly half). Outside the stretch the overlap is zero or negative, and a note
        // of no length never counts.
        const double overlap = std::min(note.end, to) - std::max(note.start, from);
        if (overlap > note.duration() / 2) inside.push_back(&note);
    }
    // Leaving here keeps the count above zero for the divisions and the middle spread's index
    // below.
    if (inside.empty()) return std::nullopt;

    StretchSummary summary;
    summary.notes = static_cast<std::int64_t>(inside.size());
    double errorSum = 0;
    std::int64_t within = 0;
    std::vector<double> spreads;
    std::int64_t long_ = 0;
    std::int64_t withVibrato = 0;
    for (const TakeNote* note : inside) {
        errorSum += std::abs(note->error);
        if (std::abs(note->error) <= 25) ++within;
        spreads.push_back(note->spread);
        if (note->duration() >= 0.4) {
            ++long_;
            if (note->vibrato) ++withVibrato;
        }
    }
    const auto count = static_cast<double>(summary.notes);
    summary.meanError = errorSum / count;
    summary.within25 = static_cast<double>(within) / count;
    std::sort(spreads.begin(), spreads.end());
    // For spreads 10, 20, 30, 40 the index is 4 / 2 = 2, which gives 30.
    summary.spread = spreads[spreads.size() / 2];
    // Without a long note the share stays none, which also avoids dividing by zero; one vibrato
    // among four long notes gives 0.25.
    if (long_ > 0) summary.vibrato = static_cast<double>(withVibrato) / static_cast<double>(long_);
    return summary;
}

}  // namespace ondrel::app

#pragma once
// Sung takes and the app's reading of their voice reports.
//
// A TakeReport reads the engine's report object once, at construction, into typed lists; the object
// itself is kept whole and never changed, in storage shared by every copy of the reading, so that a
// kept voice stores exactly what the engine sent and a holder of the object can tell by identity
// whether a report is one it already has. Reading is lenient about what is missing (absent or null
// lists are empty, sections empty, numbers 0 or none as each field says) and strict about kinds: a
// value of the wrong JSON kind throws FormatError and no reading is made.
#include "app/protocol/json.hpp"
#include "app/protocol/message.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ondrel::app {

// One sung note of a report. Units: seconds, MIDI numbers with fraction, signed cents, dB, ms.
struct TakeNote {
    double start = 0;
    double end = 0;
    double pitch = 0;
    std::string name;
    double error = 0;  // signed cents from the note
    double spread = 0;
    std::optional<double> attack = std::nullopt;  // signed cents at the start; negative: from below
    std::optional<std::pair<double, double>> vibrato = std::nullopt;  // (rate Hz, extent cents peak to peak)
    double level = 0;
    std::optional<std::string> vowel = std::nullopt;
    std::optional<double> vowelCertainty = std::nullopt;  // the largest of the vowel's probabilities
    std::optional<double> cpps = std::nullopt;
    std::optional<double> release = std::nullopt;     // signed cents at the end; negative: the pitch falls
    std::optional<double> glide = std::nullopt;       // ms taken to reach the note
    std::optional<double> target = std::nullopt;      // the target note as a MIDI number
    std::optional<double> onsetError = std::nullopt;  // ms against the target's start

    double duration() const { return end - start; }

    // One item of "notes"; throws FormatError when it is not an object or holds a value of the wrong kind.
    static TakeNote fromJson(const Json& json);
};

// One note of the target melody the take was sung against: seconds and a MIDI number.
struct SungTarget {
    double end = 0;
    double midi = 0;
    double start = 0;
};

// A register break: when, the two pitches as MIDI numbers, and the change of the corrected H1-H2 (dB).
struct VoiceBreak {
    double change = 0;
    double from = 0;
    double time = 0;
    double to = 0;
};

class TakeReport {
  public:
    // Reads the report object; throws FormatError when it is not an object or a value has the wrong kind.
    explicit TakeReport(Json report);
    // Reads an object held elsewhere (a kept voice's stored report) without copying it: report()
    // is then that very object.
    explicit TakeReport(std::shared_ptr<const Json> report);

    // The whole report as received.
    const Json& report() const { return *report_; }
    // The same object as a shared handle: equal handles are the same report, not just equal content.
    const std::shared_ptr<const Json>& reportObject() const { return report_; }

    const std::vector<TakeNote>& notes() const { return notes_; }
    // Every 20 ms from the start of the take, a MIDI number with fraction; none where unvoiced.
    const std::vector<std::optional<double>>& track() const { return track_; }
    const std::vector<std::pair<double, double>>& phraseSpans() const { return phraseSpans_; }
    const std::vector<SungTarget>& targetNotes() const { return targetNotes_; }
    const std::vector<StyleStanding>& styles() const { return styles_; }
    const std::vector<VoiceBreak>& breaks() const { return breaks_; }

    // The object under a top-level key ("intonation", "vibrato", ...); absent or null gives an empty
    // object. Throws FormatError when the value is of another kind.
    const Json& section(std::string_view name) const;
    // The "cautions" texts in order; throws FormatError when the list or an item has the wrong kind.
    std::vector<std::string> cautions() const;

    // A number as a double: null or absent gives 0. Throws FormatError for a value that is not a number.
    static double _d(const Json& value);
    // A number as a double: null or absent gives none. Throws FormatError for a value that is not a number.
    static std::optional<double> _n(const Json& value);

  private:
    void _read();

    std::shared_ptr<const Json> report_;
    std::vector<TakeNote> notes_;
    std::vector<std::optional<double>> track_;
    std::vector<std::pair<double, double>> phraseSpans_;
    std::vector<SungTarget> targetNotes_;
    std::vector<StyleStanding> styles_;
    std::vector<VoiceBreak> breaks_;
};

// The user's text note on a span of a take; no end marks a point.
struct Annotation {
    double start = 0;
    std::optional<double> end = std::nullopt;
    std::string text;

    // "start", "end" only when set, "text".
    Json toJson() const;
    // "start" absent or null reads as 0, "end" absent or null stays none, "text" absent or null is
    // empty. Throws FormatError for a value of the wrong kind.
    static Annotation fromJson(const Json& json);

    friend bool operator==(const Annotation&, const Annotation&) = default;
};

// The notes of a selected stretch of a take.
struct StretchSummary {
    std::int64_t notes = 0;
    double meanError = 0;  // mean absolute error, cents
    double within25 = 0;   // share of notes within 25 cents
    double spread = 0;     // the middle spread (the upper middle one for an even count)
    std::optional<double> vibrato = std::nullopt;  // share of the notes of at least 0.4 s that have a vibrato

    // The notes more than half inside [from, to]; none when there is no such note.
    static std::optional<StretchSummary> of(const std::vector<TakeNote>& notes, double from, double to);
};

// One voice take that the engine holds. The rig controller makes it from "voice_take" and shares
// it; the voice shelves set its kept item and report, the take screens its annotations.
struct SungTake {
    SungTake(std::int64_t take, double seconds, std::vector<double> peaks = {},
             std::optional<std::string> name = std::nullopt, std::vector<std::pair<double, double>> gaps = {},
             std::optional<std::string> asset = std::nullopt)
        : take(take),
          seconds(seconds),
          gaps(std::move(gaps)),
          name(std::move(name)),
          asset(std::move(asset)),
          peaks(std::move(peaks)) {}

    std::int64_t take = 0;  // the engine's take number
    double seconds = 0;
    std::vector<std::pair<double, double>> gaps;     // (start, length) seconds lost while the computer was busy
    std::optional<std::string> name = std::nullopt;  // none for a take sung live
    std::optional<std::string> asset = std::nullopt;
    std::optional<std::string> itemId = std::nullopt;  // the kept voice it was opened from or kept as
    std::vector<double> peaks;
    std::shared_ptr<const TakeReport> report;  // none until its report arrives
    std::vector<Annotation> annotations;
};

}  // namespace ondrel::app

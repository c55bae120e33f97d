#pragma once
// Every line the engine writes to the app is one Message, a closed family of fourteen kinds told
// apart by type (std::visit / std::get_if), never by a stored type text. Message::fromLine reads
// one line; the rig controller drops a line that fails and goes on with the next.
#include "app/protocol/enums.hpp"
#include "app/protocol/json.hpp"
#include "app/protocol/look.hpp"
#include "app/protocol/midi.hpp"
#include "app/protocol/state.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace ondrel::app {

// One looper track in "meters".
struct LoopMeter {
    std::int64_t block = 0;  // the looper block's id
    std::int64_t track = 0;
    LoopState state = LoopState::empty;
    double seconds = 0;
    double position = 0;

    static LoopMeter fromJson(const Json& json);
};

// Latencies in milliseconds, as the engine writes them.
struct Latency {
    double input = 0;
    double waiting = 0;
    double rig = 0;
    double output = 0;

    static Latency fromJson(const Json& json);
};

// The metronome click.
struct Click {
    std::int64_t count = 0;
    std::int64_t beat = 0;
    bool heard = false;
    std::optional<double> ago;

    static Click fromJson(const Json& json);
};

// The synthesized guitar player.
struct GuitarMeter {
    std::int64_t tick = 0;
    bool ended = false;

    static GuitarMeter fromJson(const Json& json);
};

struct StylePlacement {
    std::string measure;
    double value = 0;
    double percentile = 0;
    std::optional<std::string> verdict;
    double weight = 0;
};

// Where a take stands against one singing style.
struct StyleStanding {
    std::string style;
    bool profile = false;
    std::vector<StylePlacement> placements;

    static StyleStanding fromJson(const Json& json);
    // "style", "profile" (always), then "placements" only when there is one.
    Json toJson() const;
};

struct Welcome {
    std::int64_t protocol = 0;
    std::string engine;
    Capabilities capabilities;
    RigState state;
};
struct Done {
    std::int64_t request = 0;
};
struct Refused {
    std::int64_t request = 0;
    Reason reason = Reason::protocol;
    std::string detail;  // the engine's English sentence
};
struct StateMessage {
    RigState state;
};
struct ControlMoved {
    std::int64_t revision = 0;  // the state revision this change produced
    std::int64_t block = 0;     // the block's id, not its position
    std::int64_t control = 0;   // the control's index within the block
    double value = 0;
};
struct Meters {
    double inputPeak = 0;
    double outputPeak = 0;
    std::optional<double> outputPeakRight;
    double load = 0;
    double position = 0;
    double recorded = 0;
    std::optional<double> voicePosition;
    std::optional<double> backingPosition;
    std::vector<LoopMeter> loops;
    std::optional<Click> click;
    std::optional<Latency> latency;
    std::optional<GuitarMeter> guitar;
    // The engine's stream is open but its device does not call it (a stalled or ended sound
    // server): no sound for now. False from an engine that does not tell it.
    bool soundLost = false;
    // The engine's audio clock (seconds rendered) when the meters were taken; the click's "ago"
    // counts back from it. None from an engine that does not tell it.
    std::optional<double> clock;
    // The connections of the engine's ports, when they changed since it last told them.
    std::optional<std::vector<PortLink>> links;
};
struct Tuner {
    std::optional<double> hertz;  // none: no pitch found
    double level = 0;
    std::optional<double> strike;
    // On the meters' audio clock: where the reading's stretch of input lies (its middle) and the
    // strike's attack. None from an engine that does not tell them.
    std::optional<double> clock;
    std::optional<double> strikeClock;
};
struct Voice {
    std::optional<double> hertz;  // none: no pitch found
    double voicing = 0;
    double level = 0;
    // On the meters' audio clock: the middle of the stretch of input the estimate describes. None
    // from an engine that does not tell it.
    std::optional<double> clock;
};
struct VoiceTake {
    std::int64_t take = 0;
    double seconds = 0;
    std::vector<double> peaks;
    std::optional<std::string> name;
    std::vector<std::pair<double, double>> gaps;  // seconds
    std::optional<std::string> asset;
};
struct VoiceReport {
    std::int64_t take = 0;
    Json report;  // held unread; the voice trainer reads it
    std::vector<StyleStanding> styles;
};
struct Inspected {
    Block block;
};
struct AssetMessage {
    std::string asset;
    std::string name;
    Form form = Form::pedal;
    Finish finish;
    std::vector<Place> layout;
    Format format = Format::netlist;
    std::string text;
};
struct MidiLearned {
    MidiMapping mapping;
    std::optional<MidiTarget> replaced;
};
struct MidiActivity {
    MidiSource source;
    double value = 0;
    std::optional<double> pickup;
};

struct Message
    : std::variant<Welcome, Done, Refused, StateMessage, ControlMoved, Meters, Tuner, Voice, VoiceTake,
                   VoiceReport, Inspected, AssetMessage, MidiLearned, MidiActivity> {
    using variant::variant;

    // Reads one engine line. Throws FormatError only, with one of these texts:
    // the JSON reader's own error for text that is not JSON; "not a message" for JSON that is not
    // an object; "unknown message `<type>`" ("null" for a missing type); "unknown value `<text>`",
    // "unknown MIDI target `<type>`" or "unknown source `<kind>`" from the records;
    // "not a message: <error>" for a required member missing or null or a member of the wrong kind.
    static Message fromLine(std::string_view line);
};


// Records nested in any JSON value are written through their own JSON form (presets, the session).
inline void to_json(Json& json, const StyleStanding& value) { json = value.toJson(); }

}  // namespace ondrel::app

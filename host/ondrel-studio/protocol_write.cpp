// Writing messages: one compact JSON object per message, "type" first, every record's keys in
// declaration order, and a key left out only under its stated condition.
#include "ondrel-studio/protocol.hpp"
#include "ondrel-studio/protocol_names.hpp"

namespace ondrel::protocol {

using wire::Writer;

namespace {

template <class E>
void write_enum(Writer& w, E value) {
    w.text(name_of(value));
}

void write_text_or_null(Writer& w, const std::optional<std::string>& text) {
    if (text) {
        w.text(*text);
    } else {
        w.null();
    }
}

void write_real_or_null(Writer& w, const std::optional<float>& x) {
    if (x) {
        w.real(*x);
    } else {
        w.null();
    }
}

void write_optional_text(Writer& w, std::string_view key, const std::optional<std::string>& text) {
    if (text) {
        w.key(key);
        w.text(*text);
    }
}

template <class T, class WriteItem>
void write_list(Writer& w, const std::vector<T>& items, WriteItem&& write_item) {
    w.raw('[');
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) w.raw(',');
        write_item(items[i]);
    }
    w.raw(']');
}

void write(Writer& w, const Port& port) {
    w.raw('{');
    w.key("id", true);
    w.text(port.id);
    w.key("name");
    w.text(port.name);
    w.raw('}');
}

void write(Writer& w, const PortLink& link) {
    w.raw('{');
    w.key("port", true);
    w.text(link.port);
    w.key("peer");
    w.text(link.peer);
    w.raw('}');
}

void write_ports(Writer& w, const std::vector<Port>& ports) {
    write_list(w, ports, [&](const Port& port) { write(w, port); });
}

void write(Writer& w, const Finish& finish) {
    w.raw('{');
    w.key("color", true);
    write_text_or_null(w, finish.color);
    w.key("surface");
    write_enum(w, finish.surface);
    w.key("knob");
    write_enum(w, finish.knob);
    write_optional_text(w, "panel", finish.panel);
    write_optional_text(w, "grille", finish.grille);
    write_optional_text(w, "thread", finish.thread);
    if (finish.weave) {
        w.key("weave");
        write_enum(w, *finish.weave);
    }
    write_optional_text(w, "piping", finish.piping);
    write_optional_text(w, "badge", finish.badge);
    w.raw('}');
}

void write(Writer& w, const Place& place) {
    w.raw('{');
    w.key("control", true);
    w.text(place.control);
    w.key("x");
    w.real(place.x);
    w.key("y");
    w.real(place.y);
    w.key("size");
    w.real(place.size);
    if (place.kind != PlaceKind::knob) {
        w.key("kind");
        write_enum(w, place.kind);
    }
    write_optional_text(w, "label", place.label);
    w.raw('}');
}

void write_layout(Writer& w, const std::vector<Place>& layout) {
    write_list(w, layout, [&](const Place& place) { write(w, place); });
}

void write(Writer& w, const Source& source) {
    w.raw('{');
    w.key("kind", true);
    w.text(names::source[source.kind.index()]);
    if (const auto* port = std::get_if<Source::Port>(&source.kind)) {
        w.key("port");
        w.text(port->port);
    } else {
        w.key("asset");
        w.text(std::get<Source::Clip>(source.kind).asset);
    }
    w.raw('}');
}

void write(Writer& w, const Control& control) {
    w.raw('{');
    w.key("name", true);
    w.text(control.name);
    w.key("value");
    w.real(control.value);
    w.raw('}');
}

void write(Writer& w, const Build& build) {
    w.raw('{');
    w.key("error", true);
    write_text_or_null(w, build.error);
    w.key("warnings");
    write_list(w, build.warnings, [&](const std::string& warning) { w.text(warning); });
    w.key("latency");
    w.unsigned_integer(build.latency);
    if (build.stereo) {
        w.key("stereo");
        w.boolean(true);
    }
    if (build.learned != 0) {
        w.key("learned");
        w.unsigned_integer(build.learned);
    }
    w.raw('}');
}

void write(Writer& w, const Rig& rig) {
    w.raw('{');
    w.key("input_db", true);
    w.real(rig.input_db);
    w.key("output_db");
    w.real(rig.output_db);
    w.key("blocks");
    write_list(w, rig.blocks, [&](const Block& block) { write(w, block); });
    w.raw('}');
}

void write(Writer& w, const Take& take) {
    w.raw('{');
    w.key("asset", true);
    w.text(take.asset);
    w.key("name");
    w.text(take.name);
    w.key("seconds");
    w.real(take.seconds);
    w.raw('}');
}

void write_u32_list(Writer& w, const std::vector<std::uint32_t>& values) {
    write_list(w, values, [&](std::uint32_t n) { w.unsigned_integer(n); });
}

void write(Writer& w, const Io& io) {
    w.raw('{');
    w.key("input_devices", true);
    write_ports(w, io.input_devices);
    w.key("input_device");
    w.text(io.input_device);
    if (io.input_muted) {
        w.key("input_muted");
        w.boolean(true);
    }
    if (io.cabinets_off) {
        w.key("cabinets_off");
        w.boolean(true);
    }
    if (io.input_dbu) {
        w.key("input_dbu");
        w.real(*io.input_dbu);
    }
    w.key("output_devices");
    write_ports(w, io.output_devices);
    w.key("output_device");
    w.text(io.output_device);
    w.key("sample_rates");
    write_u32_list(w, io.sample_rates);
    w.key("sample_rate");
    w.unsigned_integer(io.sample_rate);
    w.key("buffer_sizes");
    write_u32_list(w, io.buffer_sizes);
    w.key("buffer_size");
    w.unsigned_integer(io.buffer_size);
    w.key("inputs");
    write_ports(w, io.inputs);
    w.key("source");
    write(w, io.source);
    w.key("clip_seconds");
    w.real(io.clip_seconds);
    w.key("playing");
    w.boolean(io.playing);
    w.key("looping");
    w.boolean(io.looping);
    w.key("recording");
    w.boolean(io.recording);
    w.key("takes");
    write_list(w, io.takes, [&](const Take& take) { write(w, take); });
    w.raw('}');
}

void write(Writer& w, const MidiSource& source) {
    w.raw('{');
    w.key("device", true);
    w.text(source.device);
    w.key("channel");
    w.unsigned_integer(source.channel);
    w.key("kind");
    write_enum(w, source.kind);
    if (source.number != 0) {
        w.key("number");
        w.unsigned_integer(source.number);
    }
    w.raw('}');
}

void write(Writer& w, const MidiTarget& target) {
    w.raw('{');
    w.key("type", true);
    w.text(names::midi_target[target.kind.index()]);
    std::visit(
        [&](const auto& t) {
            using T = std::decay_t<decltype(t)>;
            if constexpr (std::is_same_v<T, MidiTarget::Control>) {
                w.key("position");
                w.unsigned_integer(t.position);
                w.key("control");
                w.unsigned_integer(t.control);
            } else if constexpr (std::is_same_v<T, MidiTarget::Bypass>) {
                w.key("position");
                w.unsigned_integer(t.position);
            } else if constexpr (std::is_same_v<T, MidiTarget::Snapshot>) {
                w.key("index");
                w.unsigned_integer(t.index);
            } else if constexpr (std::is_same_v<T, MidiTarget::SnapshotStep>) {
                w.key("delta");
                w.signed_integer(t.delta);
            } else if constexpr (std::is_same_v<T, MidiTarget::Loop>) {
                w.key("position");
                w.unsigned_integer(t.position);
                w.key("track");
                w.unsigned_integer(t.track);
                w.key("action");
                write_enum(w, t.action);
            }
        },
        target.kind);
    w.raw('}');
}

void write(Writer& w, const MidiDevice& device) {
    w.raw('{');
    w.key("name", true);
    w.text(device.name);
    w.key("input");
    w.boolean(device.input);
    w.key("output");
    w.boolean(device.output);
    w.raw('}');
}

void write(Writer& w, const Midi& midi) {
    w.raw('{');
    bool first = true;
    const auto key = [&](std::string_view k) {
        w.key(k, first);
        first = false;
    };
    if (!midi.devices.empty()) {
        key("devices");
        write_list(w, midi.devices, [&](const MidiDevice& device) { write(w, device); });
    }
    if (!midi.disabled.empty()) {
        key("disabled");
        write_list(w, midi.disabled, [&](const std::string& name) { w.text(name); });
    }
    if (!midi.mappings.empty()) {
        key("mappings");
        write_list(w, midi.mappings, [&](const MidiMapping& mapping) { protocol::write(w, mapping); });
    }
    if (midi.active_snapshot) {
        key("active_snapshot");
        w.unsigned_integer(*midi.active_snapshot);
    }
    w.raw('}');
}

void write(Writer& w, const Capabilities& caps) {
    const auto flag = [&](std::string_view key, bool value) {
        if (value) {
            w.key(key);
            w.boolean(true);
        }
    };
    w.raw('{');
    w.key("formats", true);
    write_list(w, caps.formats, [&](Format f) { write_enum(w, f); });
    w.key("oversampling");
    write_u32_list(w, caps.oversampling);
    w.key("max_blocks");
    w.unsigned_integer(caps.max_blocks);
    w.key("tuner");
    w.boolean(caps.tuner);
    flag("voice", caps.voice);
    w.key("clips");
    w.boolean(caps.clips);
    flag("metronome", caps.metronome);
    flag("input_mute", caps.input_mute);
    flag("calibration", caps.calibration);
    flag("guitar", caps.guitar);
    flag("guitar_transport", caps.guitar_transport);
    flag("rig_presets", caps.rig_presets);
    flag("snapshots", caps.snapshots);
    w.key("recording_seconds");
    w.unsigned_integer(caps.recording_seconds);
    if (caps.voice_takes != 0) {
        w.key("voice_takes");
        w.unsigned_integer(caps.voice_takes);
    }
    flag("midi", caps.midi);
    flag("backing", caps.backing);
    flag("strikes", caps.strikes);
    w.raw('}');
}

void write(Writer& w, const Latency& latency) {
    w.raw('{');
    w.key("input", true);
    w.real(latency.input);
    w.key("waiting");
    w.real(latency.waiting);
    w.key("rig");
    w.real(latency.rig);
    w.key("output");
    w.real(latency.output);
    w.raw('}');
}

void write(Writer& w, const LoopMeter& loop) {
    w.raw('{');
    w.key("block", true);
    w.unsigned_integer(loop.block);
    w.key("track");
    w.unsigned_integer(loop.track);
    w.key("state");
    write_enum(w, loop.state);
    w.key("seconds");
    w.real(loop.seconds);
    w.key("position");
    w.real(loop.position);
    w.raw('}');
}

void write(Writer& w, const Click& click) {
    w.raw('{');
    w.key("count", true);
    w.unsigned_integer(click.count);
    w.key("beat");
    w.unsigned_integer(click.beat);
    w.key("heard");
    w.boolean(click.heard);
    if (click.ago) {
        w.key("ago");
        w.real(*click.ago);
    }
    w.raw('}');
}

void write(Writer& w, const GuitarMeter& guitar) {
    w.raw('{');
    w.key("tick", true);
    w.unsigned_integer(guitar.tick);
    w.key("ended");
    w.boolean(guitar.ended);
    w.raw('}');
}

void write(Writer& w, const StylePlacement& placement) {
    w.raw('{');
    w.key("measure", true);
    w.text(placement.measure);
    w.key("value");
    w.real(placement.value);
    w.key("percentile");
    w.real(placement.percentile);
    write_optional_text(w, "verdict", placement.verdict);
    w.key("weight");
    w.real(placement.weight);
    w.raw('}');
}

void write(Writer& w, const StyleStanding& standing) {
    w.raw('{');
    w.key("style", true);
    w.text(standing.style);
    w.key("profile");
    w.boolean(standing.profile);
    if (!standing.placements.empty()) {
        w.key("placements");
        write_list(w, standing.placements, [&](const StylePlacement& p) { write(w, p); });
    }
    w.raw('}');
}

void write_optional_real(Writer& w, std::string_view key, const std::optional<float>& x) {
    if (x) {
        w.key(key);
        w.real(*x);
    }
}

void write_optional_real(Writer& w, std::string_view key, const std::optional<double>& x) {
    if (x) {
        w.key(key);
        w.real(*x);
    }
}

// The fields of each message, after "type".
struct WriteFields {
    Writer& w;

    void operator()(const Welcome& m) const {
        w.key("protocol");
        w.unsigned_integer(m.protocol);
        w.key("engine");
        w.text(m.engine);
        w.key("capabilities");
        write(w, m.capabilities);
        w.key("state");
        protocol::write(w, m.state);
    }
    void operator()(const Done& m) const {
        w.key("request");
        w.unsigned_integer(m.request);
    }
    void operator()(const Refused& m) const {
        w.key("request");
        w.unsigned_integer(m.request);
        w.key("reason");
        write_enum(w, m.reason);
        w.key("detail");
        w.text(m.detail);
    }
    void operator()(const StateMessage& m) const {
        w.key("state");
        protocol::write(w, m.state);
    }
    void operator()(const ControlMoved& m) const {
        w.key("revision");
        w.unsigned_integer(m.revision);
        w.key("block");
        w.unsigned_integer(m.block);
        w.key("control");
        w.unsigned_integer(m.control);
        w.key("value");
        w.real(m.value);
    }
    void operator()(const Meters& m) const {
        w.key("input_peak");
        w.real(m.input_peak);
        w.key("output_peak");
        w.real(m.output_peak);
        write_optional_real(w, "output_peak_right", m.output_peak_right);
        w.key("load");
        w.real(m.load);
        w.key("position");
        w.real(m.position);
        w.key("recorded");
        w.real(m.recorded);
        write_optional_real(w, "voice_position", m.voice_position);
        write_optional_real(w, "backing_position", m.backing_position);
        if (!m.loops.empty()) {
            w.key("loops");
            write_list(w, m.loops, [&](const LoopMeter& loop) { write(w, loop); });
        }
        if (m.click) {
            w.key("click");
            write(w, *m.click);
        }
        if (m.latency) {
            w.key("latency");
            write(w, *m.latency);
        }
        if (m.guitar) {
            w.key("guitar");
            write(w, *m.guitar);
        }
        if (m.sound_lost) {
            w.key("sound_lost");
            w.boolean(true);
        }
        write_optional_real(w, "clock", m.clock);
        if (m.links) {
            w.key("links");
            write_list(w, *m.links, [&](const PortLink& link) { write(w, link); });
        }
    }
    void operator()(const Tuner& m) const {
        w.key("hertz");
        write_real_or_null(w, m.hertz);
        w.key("level");
        w.real(m.level);
        write_optional_real(w, "strike", m.strike);
        write_optional_real(w, "clock", m.clock);
        write_optional_real(w, "strike_clock", m.strike_clock);
    }
    void operator()(const Voice& m) const {
        w.key("hertz");
        write_real_or_null(w, m.hertz);
        w.key("voicing");
        w.real(m.voicing);
        w.key("level");
        w.real(m.level);
        write_optional_real(w, "clock", m.clock);
    }
    void operator()(const VoiceTake& m) const {
        w.key("take");
        w.unsigned_integer(m.take);
        w.key("seconds");
        w.real(m.seconds);
        w.key("peaks");
        write_list(w, m.peaks, [&](float peak) { w.real(peak); });
        write_optional_text(w, "name", m.name);
        if (!m.gaps.empty()) {
            w.key("gaps");
            write_list(w, m.gaps, [&](const std::pair<float, float>& gap) {
                w.raw('[');
                w.real(gap.first);
                w.raw(',');
                w.real(gap.second);
                w.raw(']');
            });
        }
        write_optional_text(w, "asset", m.asset);
    }
    void operator()(const VoiceReport& m) const {
        w.key("take");
        w.unsigned_integer(m.take);
        w.key("report");
        w.value(m.report);
        if (!m.styles.empty()) {
            w.key("styles");
            write_list(w, m.styles, [&](const StyleStanding& s) { write(w, s); });
        }
    }
    void operator()(const MidiLearned& m) const {
        w.key("mapping");
        protocol::write(w, m.mapping);
        if (m.replaced) {
            w.key("replaced");
            write(w, *m.replaced);
        }
    }
    void operator()(const MidiActivity& m) const {
        w.key("source");
        write(w, m.source);
        w.key("value");
        w.real(m.value);
        write_optional_real(w, "pickup", m.pickup);
    }
    void operator()(const Inspected& m) const {
        w.key("block");
        protocol::write(w, m.block);
    }
    void operator()(const AssetMessage& m) const {
        w.key("asset");
        w.text(m.asset);
        w.key("name");
        w.text(m.name);
        w.key("form");
        write_enum(w, m.form);
        w.key("finish");
        write(w, m.finish);
        w.key("layout");
        write_layout(w, m.layout);
        w.key("format");
        write_enum(w, m.format);
        w.key("text");
        w.text(m.text);
    }
};

}  // namespace

void write(Writer& w, const Metronome& m) {
    w.raw('{');
    w.key("on", true);
    w.boolean(m.on);
    w.key("bpm");
    w.real(m.bpm);
    w.key("beats");
    w.unsigned_integer(m.beats);
    w.key("unit");
    w.unsigned_integer(m.unit);
    w.key("volume");
    w.real(m.volume);
    w.key("drop");
    w.real(m.drop);
    w.key("keep_one");
    w.boolean(m.keep_one);
    w.raw('}');
}

void write(Writer& w, const MidiMapping& m) {
    const MidiMapping defaults;
    w.raw('{');
    w.key("source", true);
    write(w, m.source);
    w.key("target");
    write(w, m.target);
    if (m.set != defaults.set) {
        w.key("set");
        write_enum(w, m.set);
    }
    // Compared as floats: -0.0 equals 0.0 and is left out; a NaN equals nothing and is written.
    if (m.min != defaults.min) {
        w.key("min");
        w.real(m.min);
    }
    if (m.max != defaults.max) {
        w.key("max");
        w.real(m.max);
    }
    if (m.encoding != defaults.encoding) {
        w.key("encoding");
        write_enum(w, m.encoding);
    }
    if (m.step != defaults.step) {
        w.key("step");
        w.real(m.step);
    }
    if (m.toggle != defaults.toggle) {
        w.key("toggle");
        w.boolean(m.toggle);
    }
    if (m.dim != defaults.dim) {
        w.key("dim");
        w.unsigned_integer(m.dim);
    }
    w.raw('}');
}

void write(Writer& w, const Block& b) {
    w.raw('{');
    w.key("id", true);
    w.unsigned_integer(b.id);
    w.key("name");
    w.text(b.name);
    w.key("form");
    write_enum(w, b.form);
    w.key("finish");
    write(w, b.finish);
    w.key("layout");
    write_layout(w, b.layout);
    w.key("format");
    write_enum(w, b.format);
    w.key("asset");
    w.text(b.asset);
    w.key("bypassed");
    w.boolean(b.bypassed);
    w.key("oversampling");
    w.unsigned_integer(b.oversampling);
    w.key("controls");
    write_list(w, b.controls, [&](const Control& c) { write(w, c); });
    write_optional_text(w, "laws", b.laws);
    if (b.learned) {
        w.key("learned");
        w.boolean(true);
    }
    w.key("build");
    write(w, b.build);
    w.raw('}');
}

void write(Writer& w, const RigState& state) {
    w.raw('{');
    w.key("revision", true);
    w.unsigned_integer(state.revision);
    w.key("rig");
    write(w, state.rig);
    w.key("io");
    write(w, state.io);
    if (!(state.metronome == Metronome{})) {
        w.key("metronome");
        write(w, state.metronome);
    }
    if (!state.midi.empty()) {
        w.key("midi");
        write(w, state.midi);
    }
    w.raw('}');
}

void to_json_line(const Message& message, std::string& line) {
    line.clear();
    Writer w(line);
    w.raw("{\"type\":");
    w.text(message_type(message));
    std::visit(WriteFields{w}, message);
    w.raw('}');
    w.finish();
}

std::string to_json_line(const Message& message) {
    // Lines are built in a buffer kept per thread and handed out at their exact size, so that a
    // large state costs one allocation instead of a dozen growing ones. A buffer that grew past
    // what ordinary lines need (a long asset text) is let go again.
    constexpr std::size_t kept_capacity = std::size_t{1} << 20;
    thread_local std::string scratch;
    if (scratch.capacity() < 128) scratch.reserve(128);
    to_json_line(message, scratch);
    std::string line(scratch);
    if (scratch.capacity() > kept_capacity) std::string().swap(scratch);
    return line;
}

}  // namespace ondrel::protocol

/*
 * Translates between MIDI bytes and the rig, in both directions. Incoming bytes are cut into
 * messages by receive(), and event() looks up the mapping of each and turns it into a command,
 * without changing the view itself. Going out, output() works out what lamps, controllers and
 * screens should show and returns, grouped by port, only what differs from what was last sent.
 * Both directions share the state kept per source, and touched() ties them together by noting a
 * moved control's feedback as already sent.
 */
#include "ondrel-studio/midi.hpp"

#include <algorithm>
#include <cmath>
#include <tuple>

#include <fmt/format.h>

namespace ondrel::engine {

namespace p = ondrel::protocol;

namespace {

using Colour = std::array<std::uint8_t, 3>;

// Longest pause between taps of one series; a tap that comes later starts a new one.
constexpr MidiTime tap_gap{std::chrono::seconds(2)};
// Applies per source to control values sent as cc, and per port to screen lines. Lights that
// switch between states do not wait for it.
constexpr MidiTime resend_gap{std::chrono::milliseconds(10)};
constexpr std::size_t max_taps = 6;

enum class Light : std::uint8_t { off, dim, on };

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// The control a control target names, or none when the rig has no such block or control.
const p::Control* target_control(const MidiView& view, const p::MidiTarget::Control& t) {
    if (t.position >= view.blocks.size()) return nullptr;
    const auto& controls = view.blocks[t.position].controls;
    return t.control < controls.size() ? &controls[t.control] : nullptr;
}

const p::Block* block_at(const MidiView& view, std::uint32_t position) {
    return position < view.blocks.size() ? &view.blocks[position] : nullptr;
}

bool is_enabled_output(const MidiView& view, std::string_view port) {
    if (std::find(view.disabled.begin(), view.disabled.end(), port) != view.disabled.end()) return false;
    return std::any_of(view.devices.begin(), view.devices.end(),
                       [&](const p::MidiDevice& d) { return d.output && d.name == port; });
}

// Not before `since` + the gap: a time earlier than `since` also waits.
bool too_soon(const std::optional<MidiTime>& since, MidiTime now) {
    // An empty `since` means nothing has been sent yet, so the first message goes out without
    // waiting.
    return since && (now < *since || now - *since < resend_gap);
}

// The step count of a relative value.
int relative_steps(p::MidiEncoding encoding, std::uint8_t v) {
    // The same byte means different turns: 127 is -1 in twos_complement, 63 in offset64 and -63 in
    // sign_magnitude, while 65 is -63, 1 and -1.
    switch (encoding) {
        case p::MidiEncoding::twos_complement: return v < 64 ? v : int(v) - 128;
        case p::MidiEncoding::offset64: return int(v) - 64;
        case p::MidiEncoding::sign_magnitude: return (v & 0x40) ? -int(v & 63) : int(v & 63);
        case p::MidiEncoding::absolute: break;
    }
    return 0;
}

// Appends bytes to the port's entry, making the entry at the end on first use.
void append(std::vector<std::pair<std::string, MidiBytes>>& out, const std::string& port,
            std::span<const std::uint8_t> bytes) {
    // Leaving here keeps a port with nothing to say out of the result altogether.
    if (bytes.empty()) return;
    auto it = std::find_if(out.begin(), out.end(), [&](const auto& e) { return e.first == port; });
    if (it == out.end()) {
        out.emplace_back(port, MidiBytes{});
        it = out.end() - 1;
    }
    it->second.insert(it->second.end(), bytes.begin(), bytes.end());
}

// An empty result means no light is to be sent, because the block or loop is not there or the
// target has none. `loop` is a second output, filled for loop targets only, from which colour_of()
// tells recording from overdubbing.
std::optional<Light> light_of(const MidiMapper& mapper, const MidiView& view, const p::MidiTarget& target,
                              const LoopStates& loops, std::optional<p::LoopState>& loop) {
    using T = p::MidiTarget;
    const std::size_t count = mapper.snapshots.size();
    return std::visit(
        [&](const auto& t) -> std::optional<Light> {
            using K = std::decay_t<decltype(t)>;
            if constexpr (std::is_same_v<K, T::Bypass>) {
                const p::Block* b = block_at(view, t.position);
                if (!b) return std::nullopt;
                // The lamp shows the effect, not the bypass: full while the block is working and
                // dim while it is bypassed.
                return b->bypassed ? Light::dim : Light::on;
            } else if constexpr (std::is_same_v<K, T::Snapshot>) {
                // Tested before the range, so the active snapshot is lit even if its index lies
                // past the end of the list.
                if (view.active_snapshot && *view.active_snapshot == t.index) return Light::on;
                return t.index < count ? Light::dim : Light::off;
            } else if constexpr (std::is_same_v<K, T::SnapshotStep>) {
                return count > 0 ? Light::dim : Light::off;
            } else if constexpr (std::is_same_v<K, T::Loop>) {
                loop = loop_state(loops, t.position, t.track);
                if (!loop) return std::nullopt;
                switch (*loop) {
                    case p::LoopState::empty: return Light::off;
                    case p::LoopState::stopped: return Light::dim;
                    default: return Light::on;
                }
            } else if constexpr (std::is_same_v<K, T::Metronome>) {
                return view.metronome.on ? Light::on : Light::off;
            } else {
                return std::nullopt;  // control (handled apart) and tap_tempo
            }
        },
        target.kind);
}

Colour colour_of(const MidiMapper& mapper, const p::MidiTarget& target, Light light,
                 std::optional<p::LoopState> loop) {
    if (light == Light::off) return {0, 0, 0};
    // White stands unless a loop state or a snapshot's own colour replaces it; a snapshot colour
    // that does not parse leaves it white.
    Colour c{127, 127, 127};
    if (std::holds_alternative<p::MidiTarget::Loop>(target.kind) && loop) {
        if (*loop == p::LoopState::recording) c = {127, 0, 0};
        else if (*loop == p::LoopState::overdubbing) c = {127, 48, 0};
        else c = {0, 127, 0};
    } else if (const auto* s = std::get_if<p::MidiTarget::Snapshot>(&target.kind)) {
        if (s->index < mapper.snapshots.size() && mapper.snapshots[s->index].colour) {
            if (auto parsed = parse_colour(*mapper.snapshots[s->index].colour)) c = *parsed;
        }
    }
    if (light == Light::dim) {
        // A quarter of each component, so white goes from 127 to 31 and a component below 4 goes
        // dark.
        for (auto& v : c) v = std::uint8_t(v >> 2);
    }
    return c;
}

std::optional<std::uint8_t> hex_digit(char c) {
    if (c >= '0' && c <= '9') return std::uint8_t(c - '0');
    if (c >= 'a' && c <= 'f') return std::uint8_t(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return std::uint8_t(c - 'A' + 10);
    return std::nullopt;
}

}  // namespace

std::optional<p::LoopState> loop_state(const LoopStates& states, std::uint32_t position, std::uint32_t track) {
    const auto it = states.find({position, track});
    if (it == states.end()) return std::nullopt;
    return it->second;
}

// All four fields take part, so two sources count as the same key only when none of them differs.
bool SourceLess::operator()(const p::MidiSource& a, const p::MidiSource& b) const {
    return std::tie(a.device, a.channel, a.kind, a.number) < std::tie(b.device, b.channel, b.kind, b.number);
}

// A mapping of the rig set wins wherever it stands in the list. Without one, the first match of
// another set is used, so the order within a set matters. Null means the source is not mapped.
const p::MidiMapping* find_mapping(const std::vector<p::MidiMapping>& mappings, const p::MidiSource& source) {
    const p::MidiMapping* controller = nullptr;
    for (const p::MidiMapping& m : mappings) {
        if (!(m.source == source)) continue;
        if (m.set == p::MidiSet::rig) return &m;
        if (!controller) controller = &m;
    }
    return controller;
}

std::optional<Colour> parse_colour(std::string_view text) {
    if (text.size() != 7 || text[0] != '#') return std::nullopt;
    Colour out{};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto hi = hex_digit(text[1 + 2 * i]);
        const auto lo = hex_digit(text[2 + 2 * i]);
        if (!hi || !lo) return std::nullopt;
        // Halves each 8-bit component to fit the seven bits of a MIDI data byte: "#ff8000" becomes
        // 127, 64, 0.
        out[i] = std::uint8_t(((*hi << 4) | *lo) >> 1);
    }
    return out;
}

// Builds the bytes a mapping's device should show for the present state and changes nothing, so
// output() can compare them with the last ones sent. Empty means that there is nothing to show for
// this mapping.
std::optional<MidiBytes> feedback_message(const MidiMapper& mapper, const MidiView& view, const p::MidiMapping& m,
                                          const LoopStates& loops) {
    const p::MidiSource& s = m.source;
    if (s.kind == p::MidiKind::program) return std::nullopt;
    // No message can come from such a source, and its numbers would not fit in data bytes.
    if (s.channel > 15 || s.number > 127) return std::nullopt;
    const std::uint8_t n = s.channel;
    const std::uint8_t k = s.number;
    const auto cc = std::uint8_t(0xB0 | n);

    std::optional<Light> light;
    std::optional<p::LoopState> loop;
    if (const auto* t = std::get_if<p::MidiTarget::Control>(&m.target.kind)) {
        const p::Control* c = target_control(view, *t);
        if (!c) return std::nullopt;
        const double span = double(m.max) - double(m.min);
        // Where the value lies between min and max, which also works for a reversed range: min 1,
        // max 0 and value 0.25 give -0.75 / -1 = 0.75. Equal ends would divide by zero, so they
        // count as 0.
        const double x = span == 0 ? 0.0 : std::clamp((double(c->value) - double(m.min)) / span, 0.0, 1.0);
        if (s.kind == p::MidiKind::cc || s.kind == p::MidiKind::cc14) {
            // A relative encoder sends steps and has no position of its own, so no value goes back
            // to it.
            if (m.encoding != p::MidiEncoding::absolute) return std::nullopt;
            if (s.kind == p::MidiKind::cc) return MidiBytes{cc, k, std::uint8_t(std::lround(x * 127))};
            const auto d = std::uint32_t(std::lround(x * 16383));
            const auto low = std::uint8_t(k & 0x1F);
            // A 14-bit value takes two messages, the upper seven bits on number 0 to 31 and the
            // lower seven on the number 32 above. For x = 0.5, d is 8192, which is sent as 64 and
            // then 0.
            return MidiBytes{cc, low, std::uint8_t(d >> 7), cc, std::uint8_t(low | 0x20), std::uint8_t(d & 0x7F)};
        }
        // A source other than a cc can only be lit or dark, so the upper half of the mapping's
        // range counts as on.
        light = x >= 0.5 ? Light::on : Light::off;
    } else {
        light = light_of(mapper, view, m.target, loops, loop);
    }
    if (!light) return std::nullopt;

    // A profile with a colour message replaces the plain note or cc below, and the mapping's own
    // dim value is then not used.
    if (const MidiProfile* profile = mapper.profile_of(s.device); profile && profile->pad_colour) {
        const Colour c = colour_of(mapper, m.target, *light, loop);
        MessageValues values;
        values.pad = k;
        values.r = c[0];
        values.g = c[1];
        values.b = c[2];
        return fill_message(*profile->pad_colour, values);
    }
    // A dim value above 127 would stand where a data byte belongs.
    const std::uint8_t dim = std::min<std::uint8_t>(m.dim, 127);
    const bool note = s.kind == p::MidiKind::note;
    const auto note_on = std::uint8_t(0x90 | n);
    const auto note_off = std::uint8_t(0x80 | n);
    switch (*light) {
        case Light::off: return note ? MidiBytes{note_off, k, 0} : MidiBytes{cc, k, 0};
        case Light::dim:
            if (!note) return MidiBytes{cc, k, dim};
            // In MIDI a note-on with velocity 0 means note-off, so a dim of 0 is sent as the real
            // note-off.
            return dim > 0 ? MidiBytes{note_on, k, dim} : MidiBytes{note_off, k, 0};
        case Light::on: return note ? MidiBytes{note_on, k, 0x7F} : MidiBytes{cc, k, 0x7F};
    }
    return std::nullopt;
}

// A name that no device lists among its ports comes back unchanged, which adopt_device_names()
// reads as nothing to rename.
std::string device_named(const std::vector<p::MidiDevice>& devices, const std::string& name) {
    for (const p::MidiDevice& d : devices) {
        if (std::find(d.ports.begin(), d.ports.end(), name) != d.ports.end()) return d.name;
    }
    return name;
}

// Replaces port names by the names of the devices they belong to, in the disabled list and in the
// mappings, and merges entries that become equal by it. Returns true when the lists differ from
// before, so a second call on the result finds no names left to replace unless a device name is
// itself listed as a port.
bool adopt_device_names(p::Midi& midi) {
    bool changed = false;
    const std::size_t disabled = midi.disabled.size();
    for (std::string& name : midi.disabled) {
        std::string device = device_named(midi.devices, name);
        if (device == name) continue;
        name = std::move(device);
        changed = true;
    }
    for (std::size_t i = 0; i < midi.disabled.size(); ++i) {
        // Two ports of one device now carry the same name, and the first entry stays. The search
        // starts behind entry i, so the value being compared is not overwritten while std::remove
        // shifts the rest.
        const auto later = std::remove(midi.disabled.begin() + std::ptrdiff_t(i) + 1, midi.disabled.end(), midi.disabled[i]);
        midi.disabled.erase(later, midi.disabled.end());
    }
    changed = changed || midi.disabled.size() != disabled;
    std::vector<p::MidiMapping> kept;
    kept.reserve(midi.mappings.size());
    for (p::MidiMapping& m : midi.mappings) {
        std::string device = device_named(midi.devices, m.source.device);
        if (device == m.source.device) {
            kept.push_back(std::move(m));
            continue;
        }
        changed = true;
        m.source.device = std::move(device);
        // Two ports of one device may have had the same channel, kind and number mapped. After
        // renaming they are one source, and the mapping already kept wins over the later one of
        // the same set, as it would in find_mapping().
        const bool shadowed = std::any_of(kept.begin(), kept.end(), [&](const p::MidiMapping& k) {
            return k.set == m.set && k.source == m.source;
        });
        if (!shadowed) kept.push_back(std::move(m));
    }
    midi.mappings = std::move(kept);
    return changed;
}

const MidiProfile* MidiMapper::profile_of(std::string_view port) const {
    for (const MidiProfile& profile : profiles) {
        // The first profile that fits is taken, so a narrow one must stand before a broad one that
        // also fits.
        if (profile.fits(port)) return &profile;
    }
    return nullptr;
}

const SourceState* MidiMapper::state(const p::MidiSource& source) const {
    const auto it = states_.find(source);
    return it == states_.end() ? nullptr : &it->second;
}

// Makes the next output() send the mappings' feedback again and name the active snapshot anew. The
// ports stay in lit_ports_, so their lights are not taken a second time.
void MidiMapper::forget_sent() {
    for (auto& [source, s] : states_) s.last_feedback.reset();
    shown_snapshot_ = Unknown{};
}

void MidiMapper::forget_sent_to(const std::vector<std::string>& ports) {
    if (ports.empty()) return;
    const auto named = [&](const std::string& port) {
        return std::find(ports.begin(), ports.end(), port) != ports.end();
    };
    for (auto& [source, s] : states_) {
        if (named(source.device)) s.last_feedback.reset();
    }
    // Unlike forget_sent(), this also drops the ports from lit_ports_, so output() takes their
    // lights again before it sends their feedback.
    std::erase_if(lit_ports_, named);
    // One record serves all screens, so the snapshot name goes out again to the other ports as
    // well.
    shown_snapshot_ = Unknown{};
}

// Cuts the bytes into messages and hands the note, cc and program ones to event(). The parsing
// state lives only for this call, so each call must begin with a status byte and hold whole
// messages. Input from a disabled port gives no actions.
std::vector<MidiAction> MidiMapper::receive(const MidiView& view, std::string_view port,
                                            std::span<const std::uint8_t> bytes, MidiTime now) {
    std::vector<MidiAction> actions;
    if (std::find(view.disabled.begin(), view.disabled.end(), port) != view.disabled.end()) return actions;
    std::uint8_t status = 0;  // the running status; 0 for none
    std::array<std::uint8_t, 2> held{};
    std::size_t count = 0;
    bool sysex = false;
    for (const std::uint8_t byte : bytes) {
        // Real-time bytes may stand in the middle of another message, so they leave the status and
        // the held byte untouched.
        if (byte >= 0xF8) continue;
        // A new channel status drops a half-read message and ends a sysex that was never closed.
        if (byte >= 0x80 && byte <= 0xEF) {
            status = byte;
            count = 0;
            sysex = false;
            continue;
        }
        if (byte >= 0xF0) {
            // System messages cancel the running status, so data bytes after them are skipped
            // until the next channel status arrives.
            status = 0;
            count = 0;
            sysex = byte == 0xF0;
            continue;
        }
        if (!status || sysex) continue;
        held[count++] = byte;
        const std::uint8_t kind = status & 0xF0;
        // Channel pressure is counted here although it is dropped below; with the wrong length,
        // the messages after it under the same status would be cut in the wrong places.
        const std::size_t needed = (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
        if (count < needed) continue;
        // Only the count is cleared. The status stays for messages that omit it, so 0x90, 60, 100,
        // 60, 0 gives two events for note 60, with velocity 100 and then 0.
        count = 0;
        const auto channel = std::uint8_t(status & 0x0F);
        p::MidiSource source{std::string(port), channel, p::MidiKind::cc, held[0]};
        std::uint8_t raw = 0;
        if (kind == 0x80 || kind == 0x90) {
            source.kind = p::MidiKind::note;
            raw = kind == 0x80 ? 0 : held[1];
        } else if (kind == 0xB0) {
            raw = held[1];
        } else if (kind == 0xC0) {
            source.kind = p::MidiKind::program;
            // The program number travels as the value, so one source covers all programs of a
            // channel.
            source.number = 0;
            raw = held[0];
        } else {
            continue;  // pressure and pitch bend
        }
        event(view, source, raw, now, actions);
    }
    return actions;
}

// Handles one message. While learning, the source is reported and no mapping runs; otherwise the
// message gives at most one command, followed by a report of the activity.
void MidiMapper::event(const MidiView& view, const p::MidiSource& source, std::uint8_t raw, MidiTime now,
                       std::vector<MidiAction>& actions) {
    using A = MidiAction;
    using C = p::Command;
    const bool is_cc = source.kind == p::MidiKind::cc;
    // Recognises the low half of a 14-bit pair, such as cc 39 straight after cc 7 from the same
    // device and channel. This has to be worked out before last_cc_ is overwritten just below.
    const bool paired_low = is_cc && source.number >= 32 && source.number < 64 && last_cc_ &&
                            last_cc_->device == source.device && last_cc_->channel == source.channel &&
                            last_cc_->number == source.number - 32;
    if (is_cc) {
        last_cc_ = LastCc{source.device, source.channel, source.number};
    } else {
        last_cc_.reset();
    }
    // A program change has no release, so it always counts as a press. A cc is pressed from 64 up,
    // a note at a velocity above 0.
    const bool pressed = source.kind == p::MidiKind::program || (is_cc ? raw >= 64 : raw > 0);
    float x = float(raw) / 127.0f;

    // A low half would bind the wrong number, and a release may belong to a key pressed earlier,
    // so both leave learning armed for the next message.
    if (learn && !paired_low && !(source.kind == p::MidiKind::note && raw == 0)) {
        auto [target, set] = std::move(*learn);
        learn.reset();
        actions.push_back(A{A::Learned{source, std::move(target), set}});
        actions.push_back(A{A::Activity{source, x, std::nullopt}});
        return;
    }

    const p::MidiMapping* mapping = nullptr;
    // A cc14 mapping is stored under the number of its high half, so cc 7 and cc 39 both look for
    // 7. It takes precedence over a plain cc mapping of the same number.
    if (is_cc && source.number < 64) {
        const p::MidiSource wide{source.device, source.channel, p::MidiKind::cc14,
                                 std::uint8_t(source.number & 31)};
        if ((mapping = find_mapping(view.mappings, wide))) {
            SourceState& s = states_[wide];
            // The high half is kept for the low one that follows. A high of 64 gives 8192 / 16383
            // with the low bits taken as 0, and a low of 10 then refines it to 8202 / 16383.
            if (source.number < 32) s.high = raw;
            x = float(double(s.high) * 128 + (source.number < 32 ? 0 : raw)) / 16383.0f;
        }
    }
    if (!mapping) mapping = find_mapping(view.mappings, source);
    if (!mapping) {
        actions.push_back(A{A::Activity{source, x, std::nullopt}});
        return;
    }
    const p::MidiMapping& m = *mapping;
    std::optional<float> pickup;
    std::optional<p::Command> command;
    using T = p::MidiTarget;
    const std::size_t count = snapshots.size();
    // The index must lie within `snapshots`; both callers make sure of it.
    const auto recall = [&](std::size_t index) {
        command = p::Command{C::SetSnapshot{snapshots[index].snapshot, std::uint32_t(index)}};
    };
    std::visit(
        [&](const auto& t) {
            using K = std::decay_t<decltype(t)>;
            if constexpr (std::is_same_v<K, T::Control>) {
                const p::Control* control = target_control(view, t);
                if (!control) return;
                const float c = control->value;
                const std::uint32_t block = view.blocks[t.position].id;
                std::optional<float> value;
                if (m.source.kind == p::MidiKind::note || m.source.kind == p::MidiKind::program) {
                    if (m.toggle) {
                        // Jumps to the end that is farther away, and to max when both are equally
                        // far. With min 0 and max 1, a control at 0.3 goes to 1 and one at 0.8
                        // goes to 0.
                        if (pressed) value = std::abs(c - m.max) < std::abs(c - m.min) ? m.min : m.max;
                    } else {
                        value = pressed ? m.max : m.min;
                    }
                } else if (m.encoding != p::MidiEncoding::absolute) {
                    int d = relative_steps(m.encoding, raw);
                    // With min above max the control runs backwards, so the turn is reversed. The
                    // ends are then sorted because std::clamp needs the lower one first.
                    if (m.min > m.max) d = -d;
                    value = std::clamp(c + m.step * float(d), std::min(m.min, m.max), std::max(m.min, m.max));
                } else {
                    // Looked up by the mapping's source and not the message's, so both halves of a
                    // cc14 pair share one state.
                    SourceState& s = states_[m.source];
                    const float target = m.min + x * (m.max - m.min);
                    // The control no longer has the value this knob last gave it, so something
                    // else moved it and the knob loses its hold.
                    if (s.expected && std::abs(*s.expected - c) > 0.0001f) {
                        s.picked_up = false;
                        s.previous_target.reset();
                    }
                    if (!s.picked_up) {
                        const bool crossed =
                            s.previous_target && (target - c) * (*s.previous_target - c) <= 0.0f;
                        // A target within 0.02 of the present value is close enough to take hold:
                        // with the control at 0.50, a target of 0.51 does.
                        if (crossed || std::abs(target - c) <= 0.02f) {
                            s.picked_up = true;
                            s.previous_target.reset();
                        }
                    }
                    if (s.picked_up) {
                        value = clamp01(target);
                        // Kept for the comparison above when the next message comes.
                        s.expected = value;
                    } else {
                        s.previous_target = target;
                        // Without a hold no command is sent; the activity report carries the
                        // target instead, so it can be shown where the knob stands.
                        pickup = target;
                    }
                }
                // Whatever range the mapping has, the command carries a value from 0 to 1.
                if (value) command = p::Command{C::SetControl{block, t.control, clamp01(*value)}};
            } else if constexpr (std::is_same_v<K, T::Bypass>) {
                const p::Block* b = block_at(view, t.position);
                if (!b) return;
                if (m.toggle) {
                    if (pressed) command = p::Command{C::SetBypass{b->id, !b->bypassed}};
                } else {
                    // Without toggle the block works only while the source is held: a press clears
                    // the bypass and a release sets it.
                    command = p::Command{C::SetBypass{b->id, !pressed}};
                }
            } else if constexpr (std::is_same_v<K, T::Snapshot>) {
                // A program change selects by its own number, and the index in the target is then
                // ignored.
                const std::size_t index = source.kind == p::MidiKind::program ? raw : t.index;
                if (pressed && index < count) recall(index);
            } else if constexpr (std::is_same_v<K, T::SnapshotStep>) {
                if (!pressed || count == 0) return;
                std::int64_t index = 0;
                if (view.active_snapshot) {
                    // Steps stop at the ends instead of wrapping: with four snapshots, a delta of
                    // 1 from index 3 recalls index 3 again. With no active snapshot, any step
                    // recalls the first.
                    index = std::clamp<std::int64_t>(std::int64_t(*view.active_snapshot) + t.delta, 0,
                                                     std::int64_t(count) - 1);
                }
                recall(std::size_t(index));
            } else if constexpr (std::is_same_v<K, T::Loop>) {
                const p::Block* b = block_at(view, t.position);
                if (pressed && b) command = p::Command{C::Loop{b->id, t.track, t.action}};
            } else if constexpr (std::is_same_v<K, T::Metronome>) {
                if (!pressed) return;
                // The command replaces the whole metronome setting, so the present one is copied
                // and a single field changed.
                p::Metronome metronome = view.metronome;
                metronome.on = !metronome.on;
                command = p::Command{C::SetMetronome{metronome}};
            } else {
                if (!pressed) return;
                if (auto bpm = tap(now)) {
                    p::Metronome metronome = view.metronome;
                    metronome.bpm = *bpm;
                    command = p::Command{C::SetMetronome{metronome}};
                }
            }
        },
        m.target.kind);
    if (command) actions.push_back(A{A::Command{std::move(*command)}});
    // The early returns above leave only the visitor, so the activity is reported even when the
    // target does not exist.
    actions.push_back(A{A::Activity{source, x, pickup}});
}

std::optional<float> MidiMapper::tap(MidiTime now) {
    if (!taps_.empty() && now >= taps_.back() && now - taps_.back() > tap_gap) taps_.clear();
    taps_.push_back(now);
    if (taps_.size() > max_taps) taps_.erase(taps_.begin());
    if (taps_.size() < 2) return std::nullopt;
    const double seconds = std::chrono::duration<double>(taps_.back() - taps_.front()).count();
    // The mean over the whole series, at most five intervals: taps at 0, 0.5 and 1 second give 1 /
    // 2 = 0.5 seconds, which is 120 bpm.
    const double mean = seconds / double(taps_.size() - 1);
    // Taps at the same instant, or a clock that ran backwards, give no usable interval.
    if (!(mean > 0)) return std::nullopt;
    return float(std::clamp(60.0 / mean, 20.0, 400.0));
}

// Only stores the lines for output() to send. Newer lines replace unsent ones, so a fast turn
// shows its latest value and no backlog.
void MidiMapper::show_lines(const std::string& port, std::vector<std::string> lines) {
    screens_[port].lines = std::move(lines);
}

// Notes the feedback for the present state as sent, so output() does not send a knob its own
// movement back. The view must already hold the new value, otherwise the old bytes are noted and
// the new ones go out after all.
void MidiMapper::touched(const MidiView& view, const p::MidiSource& source, const LoopStates& loops) {
    std::vector<p::MidiSource> sources{source};
    if (source.kind == p::MidiKind::cc && source.number < 64) {
        sources.push_back(p::MidiSource{source.device, source.channel, p::MidiKind::cc14,
                                        std::uint8_t(source.number & 31)});
    }
    for (const p::MidiSource& s : sources) {
        const p::MidiMapping* m = find_mapping(view.mappings, s);
        // Notes are passed over, so a pad that was pressed still gets its new light from output().
        if (!m || m->source.kind == p::MidiKind::note) continue;
        states_[m->source].last_feedback = feedback_message(*this, view, *m, loops);
        if (const auto* t = std::get_if<p::MidiTarget::Control>(&m->target.kind)) {
            if (const p::Control* c = target_control(view, *t)) {
                show_lines(source.device, {c->name, fmt::format("{} %", std::lround(double(c->value) * 100))});
            }
        }
    }
}

// Collects everything due at `now`. For each port the lights are taken first, then come the screen
// lines and then the feedback, so a device is ready for its colours before they arrive. Calls must
// be repeated for held-back messages to get out.
std::vector<std::pair<std::string, MidiBytes>> MidiMapper::output(const MidiView& view, const LoopStates& loops,
                                                                  MidiTime now) {
    std::vector<std::pair<std::string, MidiBytes>> out;
    const auto enabled = [&](std::string_view port) { return is_enabled_output(view, port); };

    for (auto it = lit_ports_.begin(); it != lit_ports_.end();) {
        if (!view.devices.empty() && enabled(*it)) {
            ++it;
            continue;
        }
        // A port that is gone or disabled gives its lights back and leaves the set, so they are
        // taken anew when it returns.
        if (const MidiProfile* profile = profile_of(*it); profile && profile->give_lights) {
            append(out, *it, fill_message(*profile->give_lights, {}));
        }
        // erase() returns the next entry, so the iterator is advanced by hand only for ports that
        // stay.
        it = lit_ports_.erase(it);
    }
    for (const p::MidiDevice& d : view.devices) {
        if (!enabled(d.name) || lit_ports_.count(d.name)) continue;
        const MidiProfile* profile = profile_of(d.name);
        if (!profile) continue;
        if (profile->take_lights) append(out, d.name, fill_message(*profile->take_lights, {}));
        lit_ports_.insert(d.name);
    }

    const std::optional<std::uint32_t> active = view.active_snapshot;
    const auto shown_now = [&]() -> Shown {
        if (active) return *active;
        return std::monostate{};
    };
    bool show = false;
    // The record is Unknown when the screens may show anything, a number for the snapshot last
    // named, or empty for none. The name is queued when an active snapshot differs from the
    // record; losing the active snapshot only updates it.
    if (std::holds_alternative<Unknown>(shown_snapshot_)) {
        shown_snapshot_ = shown_now();
        show = active.has_value();
    } else if (const auto* shown = std::get_if<std::uint32_t>(&shown_snapshot_)) {
        if (!active || *active != *shown) {
            shown_snapshot_ = shown_now();
            show = active.has_value();
        }
    } else if (active) {
        shown_snapshot_ = *active;
        show = true;
    }
    if (show) {
        const std::uint32_t index = *active;
        const std::string text = index < snapshots.size() && snapshots[index].name
                                     ? *snapshots[index].name
                                     : fmt::format("Snapshot {}", std::uint64_t(index) + 1);
        for (const p::MidiDevice& d : view.devices) {
            if (enabled(d.name) && profile_of(d.name)) show_lines(d.name, {text});
        }
    }

    for (auto& [port, screen] : screens_) {
        // Lines that come too soon stay stored and go out on a later call, unless newer ones
        // replace them before that.
        if (!screen.lines || too_soon(screen.sent_at, now)) continue;
        std::vector<std::string> lines = std::move(*screen.lines);
        screen.lines.reset();
        screen.sent_at = now;
        // The lines have already been taken out, so those for a disabled port are dropped and do
        // not turn up when it is enabled again.
        if (!enabled(port)) continue;
        if (const MidiProfile* profile = profile_of(port)) append(out, port, profile->screen_bytes(lines));
    }

    if (view.devices.empty()) return out;
    for (const p::MidiMapping& m : view.mappings) {
        const p::MidiMapping* in_effect = find_mapping(view.mappings, m.source);
        // Of several mappings for one source only the one in effect may speak. Otherwise they
        // would overwrite each other's last feedback and be sent again on every call.
        if (!in_effect || !(*in_effect == m)) continue;
        if (!enabled(m.source.device)) continue;
        std::optional<MidiBytes> message = feedback_message(*this, view, m, loops);
        if (!message) continue;
        SourceState& s = states_[m.source];
        if (s.last_feedback == message) continue;
        const bool value = std::holds_alternative<p::MidiTarget::Control>(m.target.kind) &&
                           (m.source.kind == p::MidiKind::cc || m.source.kind == p::MidiKind::cc14);
        // Leaves last_feedback as it was, so a later call still sees the difference and the final
        // position of a fast move gets sent.
        if (value && too_soon(s.last_feedback_at, now)) continue;
        s.last_feedback_at = now;
        append(out, m.source.device, *message);
        s.last_feedback = std::move(message);
    }
    return out;
}

}  // namespace ondrel::engine

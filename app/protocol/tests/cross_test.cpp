// The app's and the host's sides of the wire in one program: every request line the app writes is
// read by the host's reader into the same command, and every message line the host's writer
// produces is read by the app into a message with the same members.
#if ONDREL_APP_CROSS_TEST

#include "app/engine/asset_id.hpp"
#include "app/protocol/message.hpp"
#include "app/protocol/overload.hpp"
#include "app/protocol/request.hpp"
#include "app/protocol/tests/request_samples.hpp"
#include "ondrel-studio/protocol.hpp"

#include <gtest/gtest.h>

namespace ondrel::app {
namespace {

namespace p = ondrel::protocol;
namespace w = ondrel::wire;

// ---------------------------------------------------------------------------------------------
// Host records as JSON under the app's writing rules, so a host command read from an app line
// can be compared with the fields the app wrote.

// A host real as the app reads it: the double of the host's shortest text for the float.
Json real(float x) {
    // The text is taken by its length, so no terminator is needed. Widening the float directly
    // would give 0.1f as 0.10000000149011612; going through the shortest text, "0.1", gives the
    // double 0.1, the same number the app holds, so the dumped texts can match.
    char buffer[32];
    const std::size_t length = w::format_shortest(x, buffer);
    return Json::parse(std::string_view(buffer, length));
}

// Gives the host's wire name of an enum value as an owned string, ready to be stored in a Json
// value. It serves each host enum that has a name_of.
template <class E>
std::string name(E value) {
    return std::string(p::name_of(value));
}

// Turns each item into JSON with the given function, keeping the order. Order therefore counts
// wherever two lists are compared by their dumped text.
template <class T, class F>
Json list(const std::vector<T>& items, F each) {
    // Starting from an explicit array makes an empty vector dump as []. A default Json would stay
    // null, and the text would differ from the app's.
    Json out = Json::array();
    for (const T& item : items) out.push_back(each(item));
    return out;
}

// Values pass through real(), so a control at 0.1f is written as 0.1. A control's place in the
// list is its index, and list() keeps it.
Json controls(const std::vector<p::Control>& cs) {
    return list(cs, [](const p::Control& c) { return Json{{"name", c.name}, {"value", real(c.value)}}; });
}

// Writes the tag "kind" and then the one member that kind has. A port is tried first, and whatever
// is not a port must be a clip: with any other kind std::get would throw std::bad_variant_access
// and end the test.
Json source(const p::Source& s) {
    if (const auto* port = std::get_if<p::Source::Port>(&s.kind)) return Json{{"kind", "port"}, {"port", port->port}};
    return Json{{"kind", "clip"}, {"asset", std::get<p::Source::Clip>(s.kind).asset}};
}

// Three keys are written for every finish: color, surface and knob. The other six appear only when
// set. The result is compared as text with the app's own toJson, so a key present on one side only
// is a failure.
Json finishJson(const p::Finish& f) {
    Json j = Json::object();
    // A finish without a colour still has the key, with null as its value, unlike the optional
    // keys below, which are left out.
    j["color"] = f.color ? Json(*f.color) : Json();
    j["surface"] = name(f.surface);
    j["knob"] = name(f.knob);
    if (f.panel) j["panel"] = *f.panel;
    if (f.grille) j["grille"] = *f.grille;
    if (f.thread) j["thread"] = *f.thread;
    if (f.weave) j["weave"] = name(*f.weave);
    if (f.piping) j["piping"] = *f.piping;
    if (f.badge) j["badge"] = *f.badge;
    return j;
}

// Control, position and size are written for every place; the kind and the label only when they
// say something. In fullBlock the first place is a plain knob without a label and yields four
// keys, while the second is a labelled switch and yields six.
Json place(const p::Place& pl) {
    Json j = {{"control", pl.control}, {"x", real(pl.x)}, {"y", real(pl.y)}, {"size", real(pl.size)}};
    // A knob is the kind a reader assumes when the key is missing, so it is left out.
    if (pl.kind != p::PlaceKind::knob) j["kind"] = name(pl.kind);
    if (pl.label) j["label"] = *pl.label;
    return j;
}

// Only the asset is sure to be written. A block that is not bypassed, runs at oversampling 1, has
// no controls and no laws and is not learned comes out as an object with the single key "asset".
// These conditions must match the app's writer one for one.
Json setupBlock(const p::SetupBlock& b) {
    Json j = {{"asset", b.asset}};
    if (b.bypassed) j["bypassed"] = true;
    // One is the factor meant by a missing key; a block at 4 gets "oversampling": 4.
    if (b.oversampling != 1) j["oversampling"] = b.oversampling;
    if (!b.controls.empty()) j["controls"] = controls(b.controls);
    if (b.laws) j["laws"] = *b.laws;
    if (b.learned) j["learned"] = true;
    return j;
}

// Both levels and the block list are written every time; a set-up without blocks has an empty
// array.
Json setup(const p::RigSetup& s) {
    return Json{{"input_db", real(s.input_db)}, {"output_db", real(s.output_db)}, {"blocks", list(s.blocks, setupBlock)}};
}

// Unlike a set-up, a snapshot may lack either level, each on its own. The block list is written
// even when it is empty.
Json snapshot(const p::Snapshot& s) {
    Json j = Json::object();
    if (s.input_db) j["input_db"] = real(*s.input_db);
    if (s.output_db) j["output_db"] = real(*s.output_db);
    j["blocks"] = list(s.blocks, [](const p::SnapshotBlock& b) {
        // A block is tied to its place in the chain by position and to its content by asset, so
        // both are written for every block. Bypass and controls follow only when there is
        // something to say; an empty control list leaves no key.
        Json block = {{"position", b.position}, {"asset", b.asset}};
        if (b.bypassed) block["bypassed"] = true;
        if (!b.controls.empty()) block["controls"] = controls(b.controls);
        return block;
    });
    return j;
}

// All seven members are written, defaults included, so comparing the dumped text compares the
// whole metronome.
Json metronome(const p::Metronome& m) {
    return Json{{"on", m.on},         {"bpm", real(m.bpm)},       {"beats", m.beats},      {"unit", m.unit},
                {"volume", real(m.volume)}, {"drop", real(m.drop)}, {"keep_one", m.keep_one}};
}

// Device, channel and kind are written even when the channel is 0. The number is left out at 0, as
// happens for the second mapping of fullState.
Json midiSource(const p::MidiSource& s) {
    Json j = {{"device", s.device}, {"channel", s.channel}, {"kind", name(s.kind)}};
    if (s.number != 0) j["number"] = s.number;
    return j;
}

Json midiTarget(const p::MidiTarget& t) {
    using T = p::MidiTarget;
    // The visitor has one function for each kind of target and no catch-all, so a kind added to
    // the host's variant stops this from compiling until its JSON form is written here. The "type"
    // key is what tells the kinds apart in the text.
    return std::visit(Overload{
                          [](const T::Control& c) {
                              return Json{{"type", "control"}, {"position", c.position}, {"control", c.control}};
                          },
                          [](const T::Bypass& b) { return Json{{"type", "bypass"}, {"position", b.position}}; },
                          [](const T::Snapshot& s) { return Json{{"type", "snapshot"}, {"index", s.index}}; },
                          [](const T::SnapshotStep& s) { return Json{{"type", "snapshot_step"}, {"delta", s.delta}}; },
                          [](const T::Loop& l) {
                              // A loop target needs three things besides its type: the block's
                              // position, the track and the action by its wire name.
                              return Json{{"type", "loop"}, {"position", l.position}, {"track", l.track},
                                          {"action", name(l.action)}};
                          },
                          [](const T::Metronome&) { return Json{{"type", "metronome"}}; },
                          [](const T::TapTempo&) { return Json{{"type", "tap_tempo"}}; },
                      },
                      t.kind);
}

// Source and target are written every time, the rest only where it departs from the defaults. A
// mapping of the rig set with range 0 to 1, absolute encoding, the default step, toggle on and dim
// 0 comes out with just two keys. The first mapping of fullState adds set, min, encoding, toggle
// and dim.
Json midiMapping(const p::MidiMapping& m) {
    Json j = {{"source", midiSource(m.source)}, {"target", midiTarget(m.target)}};
    if (m.set != p::MidiSet::rig) j["set"] = name(m.set);
    if (m.min != 0) j["min"] = real(m.min);
    if (m.max != 1) j["max"] = real(m.max);
    if (m.encoding != p::MidiEncoding::absolute) j["encoding"] = name(m.encoding);
    // The float is compared exactly, so only the very same value as the constant counts as the
    // default.
    if (m.step != p::MIDI_DEFAULT_STEP) j["step"] = real(m.step);
    // Toggle is on by default, so here it is the false value that has to be written.
    if (!m.toggle) j["toggle"] = false;
    if (m.dim != 0) j["dim"] = m.dim;
    return j;
}

// All eleven members are written, defaults included, and none goes through real(). A member that
// became a float would have to, or its widened digits would show up in the text.
Json guitarNote(const p::GuitarNote& n) {
    return Json{{"start", n.start},         {"duration", n.duration}, {"pitch", n.pitch},
                {"velocity", n.velocity},   {"string", n.string},     {"mute", n.mute},
                {"legato", n.legato},       {"vibrato", n.vibrato},   {"bend_from", n.bend_from},
                {"bend_to", n.bend_to},     {"bend_ticks", n.bend_ticks}};
}

Json voiceTarget(const p::VoiceTarget& t) {
    // With neither notes nor a beat the result must be an empty object; a default Json would dump
    // as null.
    Json j = Json::object();
    if (!t.notes.empty())
        j["notes"] = list(t.notes, [](const p::TargetNote& n) {
            // Start, end and pitch are floats on the host's side, hence real() for each.
            return Json{{"start", real(n.start)}, {"end", real(n.end)}, {"midi", real(n.midi)}};
        });
    if (t.beat) {
        // First and period belong to every beat; the subdivision is added only when the host read
        // one.
        Json beat = {{"first", real(t.beat->first)}, {"period", real(t.beat->period)}};
        if (t.beat->subdivision) beat["subdivision"] = *t.beat->subdivision;
        j["beat"] = std::move(beat);
    }
    return j;
}

// Rebuilds, from the command the host has read, the members the app wrote for it, without the
// request id and the type, which the test checks separately. Each branch follows the app's rule
// for its command: which keys are written every time, which are left out at their default and
// which are null.
Json fields(const p::Command& command) {
    using C = p::Command;
    // There is no catch-all branch, so a command added to the host's variant will not compile
    // until its members are listed here.
    return std::visit(
        Overload{
            [](const C::Hello& c) { return Json{{"protocol", c.protocol}, {"client", c.client}}; },
            [](const C::GetState&) { return Json::object(); },
            [](const C::Watch& c) {
                // Meters and tuner are written even when false. The three switches after them
                // appear only when true, so a request for meters alone holds two keys.
                Json j = {{"meters", c.meters}, {"tuner", c.tuner}};
                if (c.mute) j["mute"] = true;
                if (c.voice) j["voice"] = true;
                if (c.midi) j["midi"] = true;
                return j;
            },
            [](const C::GetAsset& c) { return Json{{"asset", c.asset}}; },
            [](const C::Inspect& c) { return Json{{"asset", c.asset}}; },
            [](const C::SetAudio& c) {
                Json j = {{"input_device", c.input_device},
                          {"output_device", c.output_device},
                          {"sample_rate", c.sample_rate},
                          {"buffer_size", c.buffer_size}};
                // An empty list of links leaves the key out altogether instead of writing an empty
                // array.
                if (!c.links.empty()) {
                    j["links"] = Json::array();
                    // Each link becomes one object with its two ends. The array is made first so
                    // that pushing the pairs appends an object to it.
                    for (const p::PortLink& link : c.links) j["links"].push_back({{"port", link.port}, {"peer", link.peer}});
                }
                return j;
            },
            [](const C::SetSource& c) { return Json{{"source", source(c.source)}}; },
            [](const C::SetPlayer& c) { return Json{{"playing", c.playing}, {"looping", c.looping}}; },
            [](const C::Record& c) { return Json{{"recording", c.recording}}; },
            [](const C::PutAsset& c) {
                // Built key by key, with the finish and the layout going through the same helpers
                // that check blocks and asset messages. An asset without a layout still has the
                // key, with an empty array.
                Json j = Json::object();
                j["asset"] = c.asset;
                j["name"] = c.name;
                j["form"] = name(c.form);
                j["finish"] = finishJson(c.finish);
                j["layout"] = list(c.layout, place);
                j["format"] = name(c.format);
                j["text"] = c.text;
                return j;
            },
            [](const C::AddBlock& c) { return Json{{"at", c.at}, {"asset", c.asset}}; },
            [](const C::RemoveBlock& c) { return Json{{"block", c.block}}; },
            [](const C::MoveBlock& c) { return Json{{"block", c.block}, {"to", c.to}}; },
            [](const C::SetAsset& c) { return Json{{"block", c.block}, {"asset", c.asset}}; },
            [](const C::SetBypass& c) { return Json{{"block", c.block}, {"bypassed", c.bypassed}}; },
            [](const C::Loop& c) { return Json{{"block", c.block}, {"track", c.track}, {"action", name(c.action)}}; },
            [](const C::SetControl& c) {
                return Json{{"block", c.block}, {"control", c.control}, {"value", real(c.value)}};
            },
            [](const C::SetLaws& c) {
                // Without laws the key is missing, not null.
                Json j = {{"block", c.block}};
                if (c.laws) j["laws"] = *c.laws;
                return j;
            },
            [](const C::SetOversampling& c) { return Json{{"block", c.block}, {"factor", c.factor}}; },
            [](const C::SetInputMute& c) { return Json{{"muted", c.muted}}; },
            [](const C::SetCabinetsOff& c) { return Json{{"off", c.off}}; },
            [](const C::SetCalibration& c) {
                // No calibration is an empty object, so the command still carries an object and
                // not null. The presence of the value decides, which lets a level of 0 be written.
                Json j = Json::object();
                if (c.input_dbu) j["input_dbu"] = real(*c.input_dbu);
                return j;
            },
            [](const C::SetLevels& c) { return Json{{"input_db", real(c.input_db)}, {"output_db", real(c.output_db)}}; },
            [](const C::SetMetronome& c) { return Json{{"metronome", metronome(c.metronome)}}; },
            [](const C::PlayGuitar& c) {
                // Tempo, notes and through_rig are written for every command. The start, the tempo
                // changes, the signatures and the input are added only when they differ from 0,
                // from an empty list or from an unmuted input. The tempo goes in directly, not
                // through real().
                Json j = Json::object();
                j["bpm"] = c.bpm;
                j["notes"] = list(c.notes, guitarNote);
                j["through_rig"] = c.through_rig;
                if (c.from != 0) j["from"] = c.from;
                if (!c.tempos.empty())
                    j["tempos"] = list(c.tempos, [](const p::GuitarTempo& t) { return Json{{"tick", t.tick}, {"bpm", t.bpm}}; });
                if (!c.signatures.empty())
                    j["signatures"] = list(c.signatures, [](const p::GuitarSignature& s) {
                        return Json{{"tick", s.tick}, {"beats", s.beats}, {"unit", s.unit}};
                    });
                // Only the muted input is written; any other value of the enum leaves the key out.
                if (c.input == p::GuitarInput::muted) j["input"] = "muted";
                return j;
            },
            [](const C::StopGuitar&) { return Json::object(); },
            [](const C::SeekGuitar& c) { return Json{{"tick", c.tick}}; },
            [](const C::LoopGuitar& c) {
                Json j = Json::object();
                // The key is there either way: an object with both ends while looping, null when
                // not. Leaving it out would give a different text from null.
                j["looping"] = c.looping ? Json{{"from", c.looping->from}, {"to", c.looping->to}} : Json();
                return j;
            },
            [](const C::RecordVoice& c) {
                Json j = {{"recording", c.recording}};
                // No target and an empty target are different: the first leaves the key out, the
                // second writes it with an empty object from voiceTarget.
                if (c.target) j["target"] = voiceTarget(*c.target);
                return j;
            },
            [](const C::PlayVoice& c) {
                return Json{{"take", c.take}, {"from", real(c.from)}, {"to", real(c.to)}, {"looping", c.looping}};
            },
            [](const C::StopVoice&) { return Json::object(); },
            [](const C::PlayBacking& c) {
                Json j = {{"asset", c.asset}};
                // Only the moment to start is optional. The range and the speed are written every
                // time, even at their usual values.
                if (c.at) j["at"] = real(*c.at);
                j["from"] = real(c.from);
                j["to"] = real(c.to);
                j["speed"] = real(c.speed);
                return j;
            },
            [](const C::StopBacking&) { return Json::object(); },
            [](const C::LoadVoice& c) { return Json{{"name", c.name}, {"wav", c.wav}}; },
            [](const C::SetRig& c) { return Json{{"setup", setup(c.setup)}}; },
            [](const C::SetSnapshot& c) {
                Json j = {{"snapshot", snapshot(c.snapshot)}};
                // It is the presence of the index that is tested, not its value, so index 0 is
                // written.
                if (c.index) j["index"] = *c.index;
                return j;
            },
            [](const C::SetMidiEnabled& c) { return Json{{"device", c.device}, {"enabled", c.enabled}}; },
            [](const C::SetMidiMap& c) { return Json{{"set", name(c.set)}, {"mappings", list(c.mappings, midiMapping)}}; },
            [](const C::SetMidiSnapshots& c) {
                // A snapshot's levels and blocks sit one level down, under "snapshot", with the
                // optional name and colour beside it, not inside it.
                return Json{{"snapshots", list(c.snapshots, [](const p::MidiSnapshot& s) {
                                 Json j = {{"snapshot", snapshot(s.snapshot)}};
                                 if (s.name) j["name"] = *s.name;
                                 if (s.colour) j["colour"] = *s.colour;
                                 return j;
                             })}};
            },
            [](const C::MidiLearn& c) {
                Json j = {{"target", midiTarget(c.target)}};
                // The rig set is the default here as well, just as in a mapping.
                if (c.set != p::MidiSet::rig) j["set"] = name(c.set);
                return j;
            },
            [](const C::MidiLearnCancel&) { return Json::object(); },
        },
        command.kind);
}

// Takes each sample from the app's command through the app's writer and the host's reader, then
// compares the outcome in three steps: the type's name, the place in the variant and the members
// as text. A last count makes sure that no command lacks a sample.
TEST(CrossWire, hostReadsEveryAppRequestAsTheSameCommand) {
    std::size_t kinds = 0;
    std::string seen;
    for (const RequestSample& sample : requestSamples()) {
        SCOPED_TRACE(sample.name);
        // The id is a fixed number, so that the check below shows it came through the line and was
        // not a default.
        const Request request{41, sample.command};
        const std::string line = request.toLine();
        auto read = p::parse_request(line);
        // The assertion ends the test on a failed read, because the lines below look into the
        // result and it would hold no command. The host's error and the line itself are printed.
        ASSERT_TRUE(read.ok()) << read.error() << "\n" << line;
        EXPECT_EQ(read->id, 41u);
        EXPECT_EQ(read->command.type(), sample.command.type());
        // This holds only while both variants list their commands in the same order. A command
        // inserted on one side must go to the same place on the other, even though the wire itself
        // knows only names.
        EXPECT_EQ(read->command.kind.index(), sample.command.index());
        // The host's members are turned back into JSON and compared as text with the app's, so a
        // lost, extra or altered member shows up along with both texts.
        EXPECT_EQ(fields(read->command).dump(), sample.command.fields().dump());
        // Several samples may share a command, so a type is counted once. The bars on both sides
        // keep one name from being found inside a longer one: "|ab|" does not occur in "|abc|".
        if (seen.find("|" + std::string(sample.command.type()) + "|") == std::string::npos) {
            seen += "|" + std::string(sample.command.type()) + "|";
            ++kinds;
        }
    }
    // Ties the samples to the host's own count. A command the host gains without a sample on the
    // app's side makes this fail.
    EXPECT_EQ(kinds, p::COMMAND_COUNT);
}

// ---------------------------------------------------------------------------------------------
// Host messages read by the app.

void expectReal(double app, float host) { EXPECT_EQ(static_cast<float>(app), host); }

// Two absent values count as equal, and one present against one absent is a failure. The assertion
// leaves only this function, so the caller goes on with its next check. Present values are
// compared as floats: the app's double 0.1 narrows to the host's 0.1f.
void expectReal(const std::optional<double>& app, const std::optional<float>& host) {
    ASSERT_EQ(app.has_value(), host.has_value());
    if (app) expectReal(*app, *host);
}

// The two sides have enum types of their own, so they are compared by their wire names; the
// numbers behind the enumerators need not agree.
template <class A, class H>
void expectName(A app, H host) {
    EXPECT_EQ(wireOf(app), p::name_of(host));
}

// Compares a block member by member. Finish, layout and controls go through JSON on both sides,
// which covers their optional keys and brings the floats to the same form; the simple members are
// compared directly.
void expectSame(const Block& a, const p::Block& h) {
    EXPECT_EQ(a.id, h.id);
    EXPECT_EQ(a.name, h.name);
    expectName(a.form, h.form);
    EXPECT_EQ(a.finish.toJson().dump(), finishJson(h.finish).dump());
    EXPECT_EQ(placesToJson(a.layout).dump(), list(h.layout, place).dump());
    expectName(a.format, h.format);
    EXPECT_EQ(a.asset, h.asset);
    EXPECT_EQ(a.bypassed, h.bypassed);
    EXPECT_EQ(a.oversampling, h.oversampling);
    EXPECT_EQ(controlsToJson(a.controls).dump(), controls(h.controls).dump());
    // Comparing the optionals themselves makes absent equal only to absent.
    EXPECT_EQ(a.laws, h.laws);
    EXPECT_EQ(a.learned, h.learned);
    EXPECT_EQ(a.build.error, h.build.error);
    EXPECT_EQ(a.build.warnings, h.build.warnings);
    EXPECT_EQ(a.build.latency, h.build.latency);
    EXPECT_EQ(a.build.stereo, h.build.stereo);
    EXPECT_EQ(a.build.learned, h.build.learned);
}

void expectPorts(const std::vector<Port>& a, const std::vector<p::Port>& h) {
    // The sizes must agree before the loop, since it indexes both lists by the length of the
    // first.
    ASSERT_EQ(a.size(), h.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].id, h[i].id);
        EXPECT_EQ(a[i].name, h[i].name);
    }
}

// Compares two number lists whose element types may differ. The host's number is converted to the
// app's type first, which avoids comparing signed with unsigned.
template <class A, class H>
void expectNumbers(const std::vector<A>& a, const std::vector<H>& h) {
    ASSERT_EQ(a.size(), h.size());
    for (std::size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i], static_cast<A>(h[i]));
}

// Walks the whole state: revision, chain, audio, metronome and MIDI. Differing list sizes end the
// walk at that point, because the loops index both sides together; other differences are reported
// and the walk continues.
void expectSame(const RigState& a, const p::RigState& h) {
    EXPECT_EQ(a.revision, static_cast<std::int64_t>(h.revision));
    expectReal(a.rig.inputDb, h.rig.input_db);
    expectReal(a.rig.outputDb, h.rig.output_db);
    ASSERT_EQ(a.rig.blocks.size(), h.rig.blocks.size());
    // Picks the Block overload above. An assertion that fails inside it ends the check of that
    // block only, and the next one is still compared.
    for (std::size_t i = 0; i < a.rig.blocks.size(); ++i) expectSame(a.rig.blocks[i], h.rig.blocks[i]);

    const Io& io = a.io;
    expectPorts(io.inputDevices, h.io.input_devices);
    EXPECT_EQ(io.inputDevice, h.io.input_device);
    EXPECT_EQ(io.inputMuted, h.io.input_muted);
    EXPECT_EQ(io.cabinetsOff, h.io.cabinets_off);
    // Both sides are optional here, so this uses the overload that first compares whether a value
    // is present.
    expectReal(io.inputDbu, h.io.input_dbu);
    expectPorts(io.outputDevices, h.io.output_devices);
    EXPECT_EQ(io.outputDevice, h.io.output_device);
    expectNumbers(io.sampleRates, h.io.sample_rates);
    EXPECT_EQ(io.sampleRate, h.io.sample_rate);
    expectNumbers(io.bufferSizes, h.io.buffer_sizes);
    EXPECT_EQ(io.bufferSize, h.io.buffer_size);
    expectPorts(io.inputs, h.io.inputs);
    // A source is one of several kinds, and comparing the JSON checks the kind and its member in
    // one go.
    EXPECT_EQ(io.source.toJson().dump(), source(h.io.source).dump());
    expectReal(io.clipSeconds, h.io.clip_seconds);
    EXPECT_EQ(io.playing, h.io.playing);
    EXPECT_EQ(io.looping, h.io.looping);
    EXPECT_EQ(io.recording, h.io.recording);
    ASSERT_EQ(io.takes.size(), h.io.takes.size());
    for (std::size_t i = 0; i < io.takes.size(); ++i) {
        EXPECT_EQ(io.takes[i].asset, h.io.takes[i].asset);
        EXPECT_EQ(io.takes[i].name, h.io.takes[i].name);
        expectReal(io.takes[i].seconds, h.io.takes[i].seconds);
    }

    EXPECT_EQ(a.metronome.toJson().dump(), metronome(h.metronome).dump());

    ASSERT_EQ(a.midi.devices.size(), h.midi.devices.size());
    for (std::size_t i = 0; i < a.midi.devices.size(); ++i)
        EXPECT_EQ(a.midi.devices[i], (MidiDevice{h.midi.devices[i].name, h.midi.devices[i].input, h.midi.devices[i].output}));
    EXPECT_EQ(a.midi.disabled, h.midi.disabled);
    // The app's mappings use their own toJson and the host's the helper above. Both texts must
    // leave out the same defaults and keep the mappings in the same order.
    EXPECT_EQ(list(a.midi.mappings, [](const MidiMapping& m) { return m.toJson(); }).dump(),
              list(h.midi.mappings, midiMapping).dump());
    // Presence is settled first, as the values are read through the optionals only after both are
    // known to be there.
    ASSERT_EQ(a.midi.activeSnapshot.has_value(), h.midi.active_snapshot.has_value());
    if (a.midi.activeSnapshot) {
        EXPECT_EQ(*a.midi.activeSnapshot, *h.midi.active_snapshot);
    }
}

// Compares what the engine says it can do: formats by wire name, numbers through a common type and
// the switches through one table.
void expectSame(const Capabilities& a, const p::Capabilities& h) {
    ASSERT_EQ(a.formats.size(), h.formats.size());
    for (std::size_t i = 0; i < a.formats.size(); ++i) expectName(a.formats[i], h.formats[i]);
    expectNumbers(a.oversampling, h.oversampling);
    EXPECT_EQ(a.maxBlocks, h.max_blocks);
    // Each row pairs the app's switch with the host's. A new switch needs a row here, or the test
    // will not look at it.
    const bool flags[][2] = {{a.tuner, h.tuner},         {a.voice, h.voice},
                             {a.clips, h.clips},         {a.metronome, h.metronome},
                             {a.guitar, h.guitar},       {a.guitarTransport, h.guitar_transport},
                             {a.inputMute, h.input_mute}, {a.calibration, h.calibration},
                             {a.rigPresets, h.rig_presets}, {a.snapshots, h.snapshots},
                             {a.midi, h.midi},           {a.backing, h.backing},
                             {a.strikes, h.strikes}};
    // A failure names the row, counted from 0 in reading order: flag 5 is guitarTransport.
    for (std::size_t i = 0; i < std::size(flags); ++i) EXPECT_EQ(flags[i][0], flags[i][1]) << "flag " << i;
    EXPECT_EQ(a.recordingSeconds, h.recording_seconds);
    EXPECT_EQ(a.voiceTakes, h.voice_takes);
}

// Gives the message as the expected kind, by reference into the message, so the message has to
// outlive the result. Another kind throws, which gtest reports as a failure and which ends the
// test; going on would mean comparing members that do not exist.
template <class A>
const A& as(const Message& message) {
    const A* kind = std::get_if<A>(&message);
    if (!kind) throw std::runtime_error("the app read another kind of message");
    return *kind;
}

// The host's message decides what to expect: its kind picks the branch, and as() insists that the
// app read the same kind before the members are compared. A kind added to the host's variant does
// not compile until it has a branch.
void expectRead(const p::Message& host, const Message& app) {
    std::visit(
        Overload{
            [&](const p::Welcome& h) {
                const auto& a = as<Welcome>(app);
                EXPECT_EQ(a.protocol, h.protocol);
                EXPECT_EQ(a.engine, h.engine);
                expectSame(a.capabilities, h.capabilities);
                expectSame(a.state, h.state);
            },
            [&](const p::Done& h) { EXPECT_EQ(as<Done>(app).request, h.request); },
            [&](const p::Refused& h) {
                const auto& a = as<Refused>(app);
                EXPECT_EQ(a.request, h.request);
                expectName(a.reason, h.reason);
                EXPECT_EQ(a.detail, h.detail);
            },
            [&](const p::StateMessage& h) { expectSame(as<StateMessage>(app).state, h.state); },
            [&](const p::ControlMoved& h) {
                const auto& a = as<ControlMoved>(app);
                // The app keeps the revision as a signed 64-bit number, so the host's is converted
                // before comparing.
                EXPECT_EQ(a.revision, static_cast<std::int64_t>(h.revision));
                EXPECT_EQ(a.block, h.block);
                EXPECT_EQ(a.control, h.control);
                expectReal(a.value, h.value);
            },
            [&](const p::Meters& h) {
                // Most of this message is optional, so each optional part is compared in two
                // steps: first whether both sides have it, then its members. An assertion that
                // fails here leaves only this branch, and the remaining messages are still tested.
                const auto& a = as<Meters>(app);
                expectReal(a.inputPeak, h.input_peak);
                expectReal(a.outputPeak, h.output_peak);
                expectReal(a.outputPeakRight, h.output_peak_right);
                expectReal(a.load, h.load);
                expectReal(a.position, h.position);
                expectReal(a.recorded, h.recorded);
                expectReal(a.voicePosition, h.voice_position);
                expectReal(a.backingPosition, h.backing_position);
                ASSERT_EQ(a.loops.size(), h.loops.size());
                for (std::size_t i = 0; i < a.loops.size(); ++i) {
                    EXPECT_EQ(a.loops[i].block, h.loops[i].block);
                    EXPECT_EQ(a.loops[i].track, h.loops[i].track);
                    expectName(a.loops[i].state, h.loops[i].state);
                    expectReal(a.loops[i].seconds, h.loops[i].seconds);
                    expectReal(a.loops[i].position, h.loops[i].position);
                }
                ASSERT_EQ(a.click.has_value(), h.click.has_value());
                if (a.click) {
                    EXPECT_EQ(a.click->count, h.click->count);
                    EXPECT_EQ(a.click->beat, h.click->beat);
                    EXPECT_EQ(a.click->heard, h.click->heard);
                    expectReal(a.click->ago, h.click->ago);
                }
                ASSERT_EQ(a.latency.has_value(), h.latency.has_value());
                if (a.latency) {
                    expectReal(a.latency->input, h.latency->input);
                    expectReal(a.latency->waiting, h.latency->waiting);
                    expectReal(a.latency->rig, h.latency->rig);
                    expectReal(a.latency->output, h.latency->output);
                }
                ASSERT_EQ(a.guitar.has_value(), h.guitar.has_value());
                if (a.guitar) {
                    EXPECT_EQ(a.guitar->tick, h.guitar->tick);
                    EXPECT_EQ(a.guitar->ended, h.guitar->ended);
                }
                // No links and an empty list of links are different things, and the app has to
                // keep them apart. One of the samples has an empty list for this purpose.
                ASSERT_EQ(a.links.has_value(), h.links.has_value());
                if (a.links) {
                    ASSERT_EQ(a.links->size(), h.links->size());
                    for (std::size_t i = 0; i < a.links->size(); ++i) {
                        EXPECT_EQ((*a.links)[i].port, (*h.links)[i].port);
                        EXPECT_EQ((*a.links)[i].peer, (*h.links)[i].peer);
                    }
                }
            },
            [&](const p::Tuner& h) {
                const auto& a = as<Tuner>(app);
                expectReal(a.hertz, h.hertz);
                expectReal(a.level, h.level);
                expectReal(a.strike, h.strike);
            },
            [&](const p::Voice& h) {
                const auto& a = as<Voice>(app);
                expectReal(a.hertz, h.hertz);
                expectReal(a.voicing, h.voicing);
                expectReal(a.level, h.level);
            },
            [&](const p::VoiceTake& h) {
                const auto& a = as<VoiceTake>(app);
                EXPECT_EQ(a.take, h.take);
                expectReal(a.seconds, h.seconds);
                ASSERT_EQ(a.peaks.size(), h.peaks.size());
                for (std::size_t i = 0; i < a.peaks.size(); ++i) expectReal(a.peaks[i], h.peaks[i]);
                EXPECT_EQ(a.name, h.name);
                ASSERT_EQ(a.gaps.size(), h.gaps.size());
                // A gap is a pair of numbers, so both halves are compared in order.
                for (std::size_t i = 0; i < a.gaps.size(); ++i) {
                    expectReal(a.gaps[i].first, h.gaps[i].first);
                    expectReal(a.gaps[i].second, h.gaps[i].second);
                }
                EXPECT_EQ(a.asset, h.asset);
            },
            [&](const p::VoiceReport& h) {
                const auto& a = as<VoiceReport>(app);
                EXPECT_EQ(a.take, h.take);
                // The report is free-form JSON without members of its own to compare. The host's
                // writer turns it into text, and the app's parser and dump then bring it to the
                // same form as the app's copy, so differences in spacing or number style between
                // the two writers do not matter.
                std::string report;
                w::Writer(report).value(h.report);
                EXPECT_EQ(a.report.dump(), Json::parse(report).dump());
                ASSERT_EQ(a.styles.size(), h.styles.size());
                for (std::size_t i = 0; i < a.styles.size(); ++i) {
                    EXPECT_EQ(a.styles[i].style, h.styles[i].style);
                    EXPECT_EQ(a.styles[i].profile, h.styles[i].profile);
                    ASSERT_EQ(a.styles[i].placements.size(), h.styles[i].placements.size());
                    // The second index is needed because each style has a list of placements of
                    // its own, whose size was checked just above.
                    for (std::size_t j = 0; j < a.styles[i].placements.size(); ++j) {
                        const auto& ap = a.styles[i].placements[j];
                        const auto& hp = h.styles[i].placements[j];
                        EXPECT_EQ(ap.measure, hp.measure);
                        // These numbers are compared exactly as they are, without the narrowing to
                        // float that expectReal does.
                        EXPECT_EQ(ap.value, hp.value);
                        EXPECT_EQ(ap.percentile, hp.percentile);
                        EXPECT_EQ(ap.verdict, hp.verdict);
                        EXPECT_EQ(ap.weight, hp.weight);
                    }
                }
            },
            [&](const p::MidiLearned& h) {
                const auto& a = as<MidiLearned>(app);
                EXPECT_EQ(a.mapping.toJson().dump(), midiMapping(h.mapping).dump());
                // A learned mapping may have taken the place of an earlier target. Whether it did
                // is compared first, then the target itself.
                ASSERT_EQ(a.replaced.has_value(), h.replaced.has_value());
                if (a.replaced) {
                    EXPECT_EQ(a.replaced->toJson().dump(), midiTarget(*h.replaced).dump());
                }
            },
            [&](const p::MidiActivity& h) {
                const auto& a = as<MidiActivity>(app);
                EXPECT_EQ(a.source.toJson().dump(), midiSource(h.source).dump());
                expectReal(a.value, h.value);
                expectReal(a.pickup, h.pickup);
            },
            [&](const p::Inspected& h) { expectSame(as<Inspected>(app).block, h.block); },
            [&](const p::AssetMessage& h) {
                // Shares the finish and layout comparison with blocks; the text is compared in
                // full, so escaped characters must come back unchanged.
                const auto& a = as<AssetMessage>(app);
                EXPECT_EQ(a.asset, h.asset);
                EXPECT_EQ(a.name, h.name);
                expectName(a.form, h.form);
                EXPECT_EQ(a.finish.toJson().dump(), finishJson(h.finish).dump());
                EXPECT_EQ(placesToJson(a.layout).dump(), list(h.layout, place).dump());
                expectName(a.format, h.format);
                EXPECT_EQ(a.text, h.text);
            },
        },
        host);
}

// A block with values chosen to show up when lost. It also serves as the inspected block and lends
// its finish and layout to an asset message.
p::Block fullBlock() {
    p::Block b;
    b.id = 17;
    b.name = "Big Muff Pi";
    b.form = p::Form::pedal_double;
    // Color, panel, weave and badge are set, while grille, thread and piping are not set here, so
    // one block tests both written and missing keys.
    b.finish.color = "#223344";
    b.finish.surface = p::Surface::matt;
    b.finish.knob = p::KnobModel::chicken_head;
    b.finish.panel = "#000000";
    b.finish.weave = p::Weave::diamond;
    b.finish.badge = "Muff";
    // One place with the default kind and no label, one with another kind and a label: between
    // them they take both paths through place().
    b.layout = {p::Place{"Sustain", 0.25f, 0.5f, 1.0f, p::PlaceKind::knob, std::nullopt},
                p::Place{"On", 0.5f, 0.875f, 1.5f, p::PlaceKind::switch_, std::string("Power")}};
    b.format = p::Format::netlist;
    b.asset = p::asset_id("R1 1 0 1k");
    b.bypassed = true;
    b.oversampling = 4;
    // 0.1 has no exact float, so it tests the conversion through text, while 0.75 is exact.
    b.controls = {p::Control{"Sustain", 0.1f}, p::Control{"Tone", 0.75f}};
    b.laws = "00000000000000aa";
    b.learned = true;
    b.build.error = "no output node";
    b.build.warnings = {"a floating node", "another"};
    b.build.latency = 48;
    b.build.stereo = true;
    b.build.learned = 2;
    return b;
}

// A state with something in each part. Its revision is 12 and its first block has id 17, and the
// control message in hostMessages uses numbers that follow on from them.
p::RigState fullState() {
    p::RigState s;
    s.revision = 12;
    s.rig.input_db = -1.5f;
    s.rig.output_db = 0.3f;
    // A filled block is followed by one that gets just an id, a format and an asset, so defaults
    // are tested inside a list as well.
    s.rig.blocks = {fullBlock(), p::Block{}};
    s.rig.blocks[1].id = 18;
    s.rig.blocks[1].format = p::Format::looper;
    s.rig.blocks[1].asset = "00000000000000bb";
    s.io.input_devices = {p::Port{"host:1", "Scarlett"}};
    s.io.input_device = "host:1";
    s.io.input_muted = true;
    s.io.cabinets_off = true;
    s.io.input_dbu = 11.5f;
    s.io.output_devices = {p::Port{"host:2", "Speakers"}, p::Port{"host:3", "Phones"}};
    s.io.output_device = "host:3";
    s.io.sample_rates = {44100, 48000};
    s.io.sample_rate = 48000;
    s.io.buffer_sizes = {64, 128, 256};
    s.io.buffer_size = 128;
    s.io.inputs = {p::Port{"1", "Input 1"}, p::Port{"2", "Input 2"}};
    // The clip branch of the source is chosen here.
    s.io.source.kind = p::Source::Clip{"00000000000000cc"};
    s.io.clip_seconds = 12.25f;
    s.io.playing = true;
    s.io.looping = true;
    s.io.recording = true;
    s.io.takes = {p::Take{"00000000000000dd", "Take 1", 3.5f}};
    s.metronome = p::Metronome{true, 72.5f, 3, 8, 0.8f, 0.25f, false};
    s.midi.devices = {p::MidiDevice{"Pad", true, true}, p::MidiDevice{"Keys", true, false}};
    s.midi.disabled = {"Keys"};
    // This mapping departs from most defaults, so most of its optional keys are written.
    p::MidiMapping mapping;
    mapping.source = p::MidiSource{"Pad", 2, p::MidiKind::cc14, 7};
    mapping.target.kind = p::MidiTarget::Loop{1, 2, p::LoopAction::undo};
    mapping.set = p::MidiSet::controller;
    mapping.min = 0.25f;
    mapping.encoding = p::MidiEncoding::sign_magnitude;
    mapping.toggle = false;
    mapping.dim = 9;
    // The counterpart: beyond its source and target it keeps the defaults, and its channel and
    // number are 0. Both mappings are used again in the learned messages.
    p::MidiMapping plain;
    plain.source = p::MidiSource{"Pad", 0, p::MidiKind::note, 0};
    plain.target.kind = p::MidiTarget::TapTempo{};
    s.midi.mappings = {mapping, plain};
    s.midi.active_snapshot = 1;
    return s;
}

// Lists ten formats, whose names are then compared one by one, and turns on seven switches in a
// single chained assignment.
p::Capabilities fullCapabilities() {
    p::Capabilities c;
    c.formats = {p::Format::netlist, p::Format::schematic, p::Format::nam, p::Format::wav, p::Format::looper,
                 p::Format::octaver, p::Format::harmonizer, p::Format::humbucker, p::Format::p90, p::Format::laws};
    c.oversampling = {1, 2, 4, 8};
    c.max_blocks = 128;
    c.tuner = c.voice = c.clips = c.metronome = c.guitar = c.midi = c.strikes = true;
    c.recording_seconds = 300;
    c.voice_takes = 300;
    return c;
}

// Sample messages, each with a name that is printed on failure. Many kinds come twice, bare and
// filled, so that missing keys and present ones are both read. A new kind of message needs a
// sample here and a branch in expectRead.
std::vector<std::pair<const char*, p::Message>> hostMessages() {
    std::vector<std::pair<const char*, p::Message>> out;
    out.emplace_back("welcome bare", p::Welcome{p::PROTOCOL, "ondrel-studio-host 1.0.0", p::Capabilities{}, p::RigState{}});
    out.emplace_back("welcome full", p::Welcome{p::PROTOCOL, "ondrel-studio-host 1.0.0", fullCapabilities(), fullState()});
    out.emplace_back("done", p::Done{3});
    // One message for each listed reason, so each of these names is checked. They share a label;
    // the line printed in the trace tells them apart.
    for (p::Reason reason : {p::Reason::protocol, p::Reason::unknown_block, p::Reason::unknown_asset,
                             p::Reason::unknown_control, p::Reason::bad_asset, p::Reason::unsupported, p::Reason::full})
        out.emplace_back("refused", p::Refused{4, reason, "block 9 has no control 3"});
    out.emplace_back("state bare", p::StateMessage{p::RigState{}});
    out.emplace_back("state full", p::StateMessage{fullState()});
    // Revision 13 is one above that of fullState, and block 17 with control 1 exists there.
    out.emplace_back("control", p::ControlMoved{13, 17, 1, 0.1f});
    out.emplace_back("meters bare", p::Meters{});
    p::Meters meters;
    meters.input_peak = 0.9f;
    meters.output_peak = 0.7f;
    meters.output_peak_right = 0.6f;
    meters.load = 0.35f;
    meters.position = 1.5f;
    meters.recorded = 2.25f;
    meters.voice_position = 0.5f;
    meters.backing_position = 10.0f;
    // One loop for each state. The track is the size of the list before the new entry is added, so
    // the tracks run from 0 to 4.
    for (p::LoopState state : {p::LoopState::empty, p::LoopState::recording, p::LoopState::playing,
                               p::LoopState::overdubbing, p::LoopState::stopped})
        meters.loops.push_back(p::LoopMeter{18, static_cast<std::uint32_t>(meters.loops.size()), state, 4.0f, 1.25f});
    meters.click = p::Click{12, 3, true, 0.02f};
    meters.latency = p::Latency{2.5f, 1.0f, 0.75f, 2.5f};
    meters.guitar = p::GuitarMeter{960, true};
    meters.links = std::vector<p::PortLink>{{"Ondrel Studio:out_1", "recorder:in_1"}, {"Ondrel Studio:in_1", "system:capture_1"}};
    out.emplace_back("meters full", meters);
    p::Meters unlinked;
    // The list is present but empty, unlike in the bare message, where it was not set.
    unlinked.links = std::vector<p::PortLink>{};
    out.emplace_back("meters without links", unlinked);
    out.emplace_back("tuner without pitch", p::Tuner{std::nullopt, 0.01f, std::nullopt, std::nullopt, std::nullopt});
    out.emplace_back("tuner", p::Tuner{110.5f, 0.4f, 0.9f, std::nullopt, std::nullopt});
    out.emplace_back("voice without pitch", p::Voice{std::nullopt, 0.1f, 0.2f, std::nullopt});
    out.emplace_back("voice", p::Voice{220.0f, 0.95f, 0.5f, 12.5});
    out.emplace_back("voice take bare", p::VoiceTake{1, 2.0f, {}, std::nullopt, {}, std::nullopt});
    out.emplace_back("voice take", p::VoiceTake{2, 3.5f, {0.1f, 0.5f, 1.0f}, "Scale", {{0.5f, 1.25f}}, "00000000000000ee"});
    p::VoiceReport report;
    report.take = 2;
    // Mixes an integer, a real, a string, arrays and a default-constructed value, so the
    // comparison goes through nested values and not just a flat object.
    report.report = w::Value(w::Object{{"version", w::Value(1)},
                                                   {"seconds", w::Value(3.5)},
                                                   {"cautions", w::Value(w::Array{w::Value("short")})},
                                                   {"track", w::Value(w::Array{w::Value(), w::Value(60.5)})}});
    // The first style has no placements. The second has two, one with a verdict and one without.
    report.styles = {p::StyleStanding{"pop", false, {}},
                     p::StyleStanding{"jazz", true, {p::StylePlacement{"vibrato", 5.5, 40.0, "typical", 1.0},
                                                     p::StylePlacement{"breath", 0.1, 90.0, std::nullopt, 0.5}}}};
    out.emplace_back("voice report", report);
    // The state is a temporary, but the mapping is copied into the message before it goes away.
    out.emplace_back("midi learned", p::MidiLearned{fullState().midi.mappings[0], std::nullopt});
    p::MidiTarget replaced;
    // A negative step checks that the sign comes through.
    replaced.kind = p::MidiTarget::SnapshotStep{-1};
    out.emplace_back("midi learned replacing", p::MidiLearned{fullState().midi.mappings[1], replaced});
    out.emplace_back("midi activity", p::MidiActivity{p::MidiSource{"Pad", 15, p::MidiKind::program, 0}, 0.5f, std::nullopt});
    out.emplace_back("midi activity pickup", p::MidiActivity{p::MidiSource{"Pad", 1, p::MidiKind::cc, 74}, 0.25f, 0.75f});
    out.emplace_back("inspected", p::Inspected{fullBlock()});
    // The text is itself JSON, so its quotes have to be escaped in the line and restored by the
    // reader.
    out.emplace_back("asset bare", p::AssetMessage{"00000000000000ff", "Clean", p::Form::pedal, p::Finish{}, {},
                                                   p::Format::nam, "{\"version\":\"0.5\"}"});
    // The text ends in a line break, which must be escaped, as a message has to stay on one line.
    out.emplace_back("asset", p::AssetMessage{"00000000000000ff", "Mesa", p::Form::cabinet_2x12, fullBlock().finish,
                                              fullBlock().layout, p::Format::wav, "UklGRg==\n"});
    return out;
}

// Sends each sample through the host's writer and the app's reader and lets expectRead compare the
// members. The label and the line are put into the trace, so a failure deep in a helper still
// shows which message it came from.
TEST(CrossWire, appReadsEveryHostMessage) {
    std::string kinds;
    for (const auto& [name, host] : hostMessages()) {
        SCOPED_TRACE(name);
        const std::string line = p::to_json_line(host);
        SCOPED_TRACE(line);
        // The function is called on the spot so that the message can be initialised from its
        // result. A FormatError is noted with its text and thrown on, which ends the test: there
        // is no message to compare.
        Message app = [&] {
            try {
                return Message::fromLine(line);
            } catch (const FormatError& e) {
                ADD_FAILURE() << e.what();
                throw;
            }
        }();
        // Checks only that both or neither hold the first alternative of their variant; other
        // positions are not compared. The match of kinds is left to as() in expectRead.
        EXPECT_EQ(app.index() == 0, host.index() == 0);
        expectRead(host, app);
        if (kinds.find("|" + std::string(p::message_type(host)) + "|") == std::string::npos)
            kinds += "|" + std::string(p::message_type(host)) + "|";
    }
    // Each new kind adds two bars, so 14 kinds make 28. The number equals the branches in
    // expectRead and must change together with them.
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), '|'), 2 * 14);
}

// The app and the host each compute asset ids with their own function, and both must give the same
// id for the same text. The texts include a line break, quotes and a two-byte UTF-8 letter, where
// byte handling could differ.
TEST(CrossWire, assetIdsAgree) {
    for (const char* text : {"", "a", "foobar", "R1 1 0 1k\n", "caf\xc3\xa9", "{\"version\":\"0.5.2\"}"})
        EXPECT_EQ(assetIdOf(text), p::asset_id(text)) << text;
}

}  // namespace
}  // namespace ondrel::app

#endif

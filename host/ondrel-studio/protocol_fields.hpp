/*
 * Builds compile-time tables that tie a wire key to a pointer to the record member behind it, so
 * generic code can handle a record knowing only its type. A walk picks Fields<R>, goes through its
 * tuple in order and applies each member pointer to the record in hand, while Need settles what a
 * missing key or a default value means. For a tagged record the tag selects an alternative first,
 * and that alternative's own list covers the rest. Generic helpers supply key groups that several
 * records share, and a macro joins the groups into one list. The tables are constants and hold no
 * state, but a specialisation must be visible before code uses Fields for that record.
 */
#pragma once
// The fields of every wire record, command and message, each listed once in wire order (internal
// to the protocol module). The readers and the writers both walk these lists, so a key, its place
// and whether it may be left out are said here and nowhere else.
//
// `Fields<R>::list` is a tuple of `Field`s; `Fields<R>::name` is what a reading error calls the
// record when it is given as an array too short ("struct Place"). A record that only one side
// handles lists only what that side needs: a field the wire never carries is not listed.
#include "ondrel-studio/protocol.hpp"
#include "ondrel-studio/protocol_names.hpp"

#include <cstdint>
#include <string_view>
#include <tuple>

namespace ondrel::protocol::fields {

// How a field may be absent.
enum class Need : std::uint8_t {
    required,  // a reader fails without it; always written
    optional,  // a reader keeps the record's default without it; always written
    sparse,    // as optional, and written only when it differs from the record's default (an
               // optional when it holds a value, a list when it holds items, a flag when set)
};
// These aliases let the tables name a Need without its scope. Within this namespace a bare
// `optional` is therefore this constant; the library template has to be written std::optional.
inline constexpr Need required = Need::required;
inline constexpr Need optional = Need::optional;
// Presence decides for an optional member, not the value inside: one that holds zero is still
// written, and only an empty one drops its key. Whoever receives such a record must take a missing
// key to mean the default.
inline constexpr Need sparse = Need::sparse;

// The member's type is part of the Field's type, so two fields of one record usually differ in
// type. That is why a list is a tuple and not an array, and why a walk needs generic code that is
// instantiated per element.
template <class R, class M>
struct Field {
    // Only a view, so the characters must outlive the table. The keys in this header are string
    // literals, which last for the whole program.
    std::string_view key;
    // Refers to a place within the record type and not to an object; `record.*member` gives the
    // value in one particular record, for reading or for writing.
    M R::*member;
    Need need;
};

// Deduces both types from the member pointer, so an entry states only key and member. Leaving out
// the third argument makes the field required, so a new field that older senders do not know must
// name optional or sparse. For an inherited member the pointer carries the base class, and R would
// then be the base and not the record named in the table.
template <class R, class M>
constexpr Field<R, M> field(std::string_view key, M R::*member, Need need = required) {
    return {key, member, need};
}

// The primary template has no list: a record without one is neither read nor written by a walk.
template <class R>
struct Fields;

// A tagged record: the key of its tag, what a reading error calls it, and its alternatives' names.
template <class R>
struct Tagged;

// The tag belongs here and is not repeated in the lists of Source::Port and Source::Clip, which
// hold only what follows from the choice. A new alternative needs a name in the table referred to
// below as well as a Fields list of its own.
template <>
struct Tagged<Source> {
    static constexpr std::string_view tag = "kind";
    static constexpr std::string_view name = "internally tagged enum Source";
    // A reference, so the name table stays defined in one place and is not copied. Binding it in a
    // constant expression requires the table to have static storage.
    static constexpr const auto& names = protocol::names::source;
};

// The tag key differs from the one Source uses, so a walk has to take it from here and cannot
// assume a common one. MidiSource also has a "kind" key, but there it is an ordinary required
// field and selects no list.
template <>
struct Tagged<MidiTarget> {
    static constexpr std::string_view tag = "type";
    static constexpr std::string_view name = "internally tagged enum MidiTarget";
    static constexpr const auto& names = protocol::names::midi_target;
};

// ---------------------------------------------------------------------------------------------
// Fields shared by several records, generic over the record so each keeps its own members.

// A piece of gear's look, as an asset carries it and a block reports it.
template <class R>
constexpr auto look_fields() {
    // Of the five, only the format must be present; a sender that knows nothing of the look can
    // leave out the other four. All five are written each time, as none is sparse. PutAsset, Block
    // and AssetMessage splice this group in, so a change here alters all three on the wire.
    return std::tuple{field("name", &R::name, optional), field("form", &R::form, optional),
                      field("finish", &R::finish, optional), field("layout", &R::layout, optional),
                      field("format", &R::format, required)};
}

// A block's settings, as a whole rig sets them and the state reports them.
template <class R>
constexpr auto block_setting_fields() {
    // Used by SetupBlock, which is read, and by Block, which is written, so both directions keep
    // the same keys and order. With empty laws and learned, four keys are written: asset,
    // bypassed, oversampling and controls.
    return std::tuple{field("asset", &R::asset, required),           field("bypassed", &R::bypassed, optional),
                      field("oversampling", &R::oversampling, optional), field("controls", &R::controls, optional),
                      field("laws", &R::laws, sparse),                 field("learned", &R::learned, sparse)};
}

// The levels and chain of a rig, a rig's setup and a snapshot.
template <class R>
constexpr auto rig_fields() {
    // None of the three is required, so a record without any of these keys still reads and keeps
    // its defaults. RigSetup, Snapshot and Rig share this group; the type of blocks is deduced
    // from each record, so it need not be the same in all three.
    return std::tuple{field("input_db", &R::input_db, optional), field("output_db", &R::output_db, optional),
                      field("blocks", &R::blocks, optional)};
}

// The list is variadic because braces do not shield commas from the preprocessor: the commas
// inside std::tuple{a, b} split it into several arguments, and __VA_ARGS__ puts them back
// together. std::tuple_cat takes one tuple or several, so a record can mix its own fields with a
// shared group. The final semicolon is left to the caller. It must be used inside this namespace,
// where Fields is declared.
#define ONDREL_FIELDS(Record, Name, ...)                           \
    template <>                                                    \
    struct Fields<Record> {                                        \
        static constexpr std::string_view name = Name;             \
        static constexpr auto list = std::tuple_cat(__VA_ARGS__);  \
    }

// ---------------------------------------------------------------------------------------------
// Gear look, sources, setups, snapshots, metronome.

ONDREL_FIELDS(Finish, "struct Finish",
              std::tuple{field("color", &Finish::color, optional), field("surface", &Finish::surface, optional),
                         field("knob", &Finish::knob, optional), field("panel", &Finish::panel, sparse),
                         field("grille", &Finish::grille, sparse), field("thread", &Finish::thread, sparse),
                         field("weave", &Finish::weave, sparse), field("piping", &Finish::piping, sparse),
                         field("badge", &Finish::badge, sparse)});
// The first three fields have no Need argument and so are required. A Place whose kind and label
// are at their defaults is written with four keys: control, x, y and size, the last even when it
// is at its default too.
ONDREL_FIELDS(Place, "struct Place",
              std::tuple{field("control", &Place::control), field("x", &Place::x), field("y", &Place::y),
                         field("size", &Place::size, optional), field("kind", &Place::kind, sparse),
                         field("label", &Place::label, sparse)});
// Source::Port is a different type from the Port listed among the state records, so each has its
// own specialisation and neither affects the other.
ONDREL_FIELDS(Source::Port, "struct variant Source::Port", std::tuple{field("port", &Source::Port::port)});
ONDREL_FIELDS(Source::Clip, "struct variant Source::Clip", std::tuple{field("asset", &Source::Clip::asset)});
ONDREL_FIELDS(Control, "struct Control", std::tuple{field("name", &Control::name), field("value", &Control::value)});
// The same six settings a Block reports, without its id, look and build result. Only the asset has
// to be given; the rest fall back to the record's defaults.
ONDREL_FIELDS(SetupBlock, "struct SetupBlock", block_setting_fields<SetupBlock>());
ONDREL_FIELDS(RigSetup, "struct RigSetup", rig_fields<RigSetup>());
// Narrower than SetupBlock: there is no oversampling, laws or learned here, so a snapshot does not
// carry them. Position and asset are both required, so a reader gets the two together or fails.
ONDREL_FIELDS(SnapshotBlock, "struct SnapshotBlock",
              std::tuple{field("position", &SnapshotBlock::position), field("asset", &SnapshotBlock::asset),
                         field("bypassed", &SnapshotBlock::bypassed, optional),
                         field("controls", &SnapshotBlock::controls, optional)});
ONDREL_FIELDS(Snapshot, "struct Snapshot", rig_fields<Snapshot>());
// A reader needs the first five keys and can do without the last two. The writer puts out all
// seven, since drop and keep_one are optional and not sparse.
ONDREL_FIELDS(Metronome, "struct Metronome",
              std::tuple{field("on", &Metronome::on), field("bpm", &Metronome::bpm), field("beats", &Metronome::beats),
                         field("unit", &Metronome::unit), field("volume", &Metronome::volume),
                         field("drop", &Metronome::drop, optional), field("keep_one", &Metronome::keep_one, optional)});

// ---------------------------------------------------------------------------------------------
// Guitar performance, links and voice targets.

ONDREL_FIELDS(GuitarNote, "struct GuitarNote",
              std::tuple{field("start", &GuitarNote::start), field("duration", &GuitarNote::duration),
                         field("pitch", &GuitarNote::pitch), field("velocity", &GuitarNote::velocity),
                         field("string", &GuitarNote::string), field("mute", &GuitarNote::mute, optional),
                         field("legato", &GuitarNote::legato, optional),
                         field("vibrato", &GuitarNote::vibrato, optional),
                         field("bend_from", &GuitarNote::bend_from, optional),
                         field("bend_to", &GuitarNote::bend_to, optional),
                         field("bend_ticks", &GuitarNote::bend_ticks, optional)});
ONDREL_FIELDS(GuitarTempo, "struct GuitarTempo",
              std::tuple{field("tick", &GuitarTempo::tick), field("bpm", &GuitarTempo::bpm)});
ONDREL_FIELDS(GuitarSignature, "struct GuitarSignature",
              std::tuple{field("tick", &GuitarSignature::tick), field("beats", &GuitarSignature::beats),
                         field("unit", &GuitarSignature::unit)});
ONDREL_FIELDS(GuitarLoop, "struct GuitarLoop",
              std::tuple{field("from", &GuitarLoop::from), field("to", &GuitarLoop::to)});
ONDREL_FIELDS(PortLink, "struct PortLink",
              std::tuple{field("port", &PortLink::port), field("peer", &PortLink::peer)});
ONDREL_FIELDS(TargetNote, "struct TargetNote",
              std::tuple{field("start", &TargetNote::start), field("end", &TargetNote::end),
                         field("midi", &TargetNote::midi)});
// The subdivision may be missing on reading but is written each time. First and period have no
// fallback, so a grid cannot be read from one of them alone.
ONDREL_FIELDS(BeatGrid, "struct BeatGrid",
              std::tuple{field("first", &BeatGrid::first), field("period", &BeatGrid::period),
                         field("subdivision", &BeatGrid::subdivision, optional)});
// Both parts may be absent, so a target can carry notes only, a beat only or neither; whatever is
// missing keeps the record's default.
ONDREL_FIELDS(VoiceTarget, "struct VoiceTarget",
              std::tuple{field("notes", &VoiceTarget::notes, optional), field("beat", &VoiceTarget::beat, optional)});

// ---------------------------------------------------------------------------------------------
// MIDI.

ONDREL_FIELDS(MidiSource, "struct MidiSource",
              std::tuple{field("device", &MidiSource::device), field("channel", &MidiSource::channel),
                         field("kind", &MidiSource::kind), field("number", &MidiSource::number, sparse)});
// A type of its own, apart from the Control that pairs a name with a value. Its first key is
// "position", whereas the SetControl command uses "block"; the two keys are not interchangeable.
ONDREL_FIELDS(MidiTarget::Control, "struct variant MidiTarget::Control",
              std::tuple{field("position", &MidiTarget::Control::position),
                         field("control", &MidiTarget::Control::control)});
ONDREL_FIELDS(MidiTarget::Bypass, "struct variant MidiTarget::Bypass",
              std::tuple{field("position", &MidiTarget::Bypass::position)});
// Carries an index only, unlike the SetSnapshot command, which brings the snapshot itself and may
// add an index.
ONDREL_FIELDS(MidiTarget::Snapshot, "struct variant MidiTarget::Snapshot",
              std::tuple{field("index", &MidiTarget::Snapshot::index)});
ONDREL_FIELDS(MidiTarget::SnapshotStep, "struct variant MidiTarget::SnapshotStep",
              std::tuple{field("delta", &MidiTarget::SnapshotStep::delta)});
ONDREL_FIELDS(MidiTarget::Loop, "struct variant MidiTarget::Loop",
              std::tuple{field("position", &MidiTarget::Loop::position), field("track", &MidiTarget::Loop::track),
                         field("action", &MidiTarget::Loop::action)});
// An empty std::tuple{} deduces to std::tuple<>, so the list exists and has no entries. The
// specialisation is still needed: without it a walk over this alternative would not compile.
ONDREL_FIELDS(MidiTarget::Metronome, "struct variant MidiTarget::Metronome", std::tuple{});
ONDREL_FIELDS(MidiTarget::TapTempo, "struct variant MidiTarget::TapTempo", std::tuple{});
// With everything after the target at its default, a mapping is written as just source and target.
// Keeping a further setting sparse leaves the output for such mappings unchanged.
ONDREL_FIELDS(MidiMapping, "struct MidiMapping",
              std::tuple{field("source", &MidiMapping::source), field("target", &MidiMapping::target),
                         field("set", &MidiMapping::set, sparse), field("min", &MidiMapping::min, sparse),
                         field("max", &MidiMapping::max, sparse), field("encoding", &MidiMapping::encoding, sparse),
                         field("step", &MidiMapping::step, sparse), field("toggle", &MidiMapping::toggle, sparse),
                         field("dim", &MidiMapping::dim, sparse)});
// Name and colour may be missing on reading but are always written, so a snapshot that is read
// without them goes out again with both keys.
ONDREL_FIELDS(MidiSnapshot, "struct MidiSnapshot",
              std::tuple{field("snapshot", &MidiSnapshot::snapshot), field("name", &MidiSnapshot::name, optional),
                         field("colour", &MidiSnapshot::colour, optional)});
ONDREL_FIELDS(MidiDevice, "struct MidiDevice",
              std::tuple{field("name", &MidiDevice::name), field("input", &MidiDevice::input),
                         field("output", &MidiDevice::output)});
// All four are sparse, so a Midi at its defaults is written with no keys at all, and one read from
// an object without keys is valid.
ONDREL_FIELDS(Midi, "struct Midi",
              std::tuple{field("devices", &Midi::devices, sparse), field("disabled", &Midi::disabled, sparse),
                         field("mappings", &Midi::mappings, sparse),
                         field("active_snapshot", &Midi::active_snapshot, sparse)});

// ---------------------------------------------------------------------------------------------
// Commands: read from the request object only, so their array name is never shown.

using C = Command;
// Neither key may be left out, so a greeting without its protocol fails in the reader before the
// command's values can be used.
ONDREL_FIELDS(C::Hello, "", std::tuple{field("protocol", &C::Hello::protocol), field("client", &C::Hello::client)});
ONDREL_FIELDS(C::GetState, "", std::tuple{});
// Only the meters choice must be stated. A request that names nothing else leaves tuner, mute,
// voice and midi at the record's defaults, so changing those defaults changes what such a client
// asks for.
ONDREL_FIELDS(C::Watch, "",
              std::tuple{field("meters", &C::Watch::meters), field("tuner", &C::Watch::tuner, optional),
                         field("mute", &C::Watch::mute, optional), field("voice", &C::Watch::voice, optional),
                         field("midi", &C::Watch::midi, optional)});
ONDREL_FIELDS(C::GetAsset, "", std::tuple{field("asset", &C::GetAsset::asset)});
ONDREL_FIELDS(C::Inspect, "", std::tuple{field("asset", &C::Inspect::asset)});
// The four device and format keys are required together, so a change to one of them has to repeat
// the other three. Links may be left out and then keep the record's default.
ONDREL_FIELDS(C::SetAudio, "",
              std::tuple{field("input_device", &C::SetAudio::input_device),
                         field("output_device", &C::SetAudio::output_device),
                         field("sample_rate", &C::SetAudio::sample_rate),
                         field("buffer_size", &C::SetAudio::buffer_size), field("links", &C::SetAudio::links, sparse)});
ONDREL_FIELDS(C::SetSource, "", std::tuple{field("source", &C::SetSource::source)});
ONDREL_FIELDS(C::SetPlayer, "",
              std::tuple{field("playing", &C::SetPlayer::playing), field("looping", &C::SetPlayer::looping)});
ONDREL_FIELDS(C::Record, "", std::tuple{field("recording", &C::Record::recording)});
// The look group is spliced between two single fields, which gives the order asset, name, form,
// finish, layout, format, text. Of these seven a reader insists on asset, format and text.
ONDREL_FIELDS(C::PutAsset, "",
              std::tuple{field("asset", &C::PutAsset::asset)}, look_fields<C::PutAsset>(),
              std::tuple{field("text", &C::PutAsset::text)});
ONDREL_FIELDS(C::AddBlock, "", std::tuple{field("at", &C::AddBlock::at), field("asset", &C::AddBlock::asset)});
ONDREL_FIELDS(C::RemoveBlock, "", std::tuple{field("block", &C::RemoveBlock::block)});
ONDREL_FIELDS(C::MoveBlock, "", std::tuple{field("block", &C::MoveBlock::block), field("to", &C::MoveBlock::to)});
ONDREL_FIELDS(C::SetAsset, "", std::tuple{field("block", &C::SetAsset::block), field("asset", &C::SetAsset::asset)});
ONDREL_FIELDS(C::SetBypass, "",
              std::tuple{field("block", &C::SetBypass::block), field("bypassed", &C::SetBypass::bypassed)});
ONDREL_FIELDS(C::Loop, "",
              std::tuple{field("block", &C::Loop::block), field("track", &C::Loop::track),
                         field("action", &C::Loop::action)});
ONDREL_FIELDS(C::SetControl, "",
              std::tuple{field("block", &C::SetControl::block), field("control", &C::SetControl::control),
                         field("value", &C::SetControl::value)});
// A request without laws does not fail: it reads as the record's default laws for that block.
ONDREL_FIELDS(C::SetLaws, "", std::tuple{field("block", &C::SetLaws::block), field("laws", &C::SetLaws::laws, sparse)});
ONDREL_FIELDS(C::SetOversampling, "",
              std::tuple{field("block", &C::SetOversampling::block), field("factor", &C::SetOversampling::factor)});
ONDREL_FIELDS(C::SetInputMute, "", std::tuple{field("muted", &C::SetInputMute::muted)});
ONDREL_FIELDS(C::SetCabinetsOff, "", std::tuple{field("off", &C::SetCabinetsOff::off)});
// The single field is optional, so the command is valid with no keys and then carries the record's
// default input_dbu.
ONDREL_FIELDS(C::SetCalibration, "", std::tuple{field("input_dbu", &C::SetCalibration::input_dbu, optional)});
// Both levels are required here although the same keys are optional in a rig, so a request that
// changes one must send the other as well.
ONDREL_FIELDS(C::SetLevels, "",
              std::tuple{field("input_db", &C::SetLevels::input_db), field("output_db", &C::SetLevels::output_db)});
ONDREL_FIELDS(C::SetMetronome, "", std::tuple{field("metronome", &C::SetMetronome::metronome)});
// The four fields after through_rig keep their defaults when missing, so a short request needs
// only bpm, notes and through_rig. The bpm stays required even when tempos are sent.
ONDREL_FIELDS(C::PlayGuitar, "",
              std::tuple{field("bpm", &C::PlayGuitar::bpm), field("notes", &C::PlayGuitar::notes),
                         field("through_rig", &C::PlayGuitar::through_rig),
                         field("from", &C::PlayGuitar::from, optional), field("tempos", &C::PlayGuitar::tempos, optional),
                         field("signatures", &C::PlayGuitar::signatures, optional),
                         field("input", &C::PlayGuitar::input, optional)});
ONDREL_FIELDS(C::StopGuitar, "", std::tuple{});
ONDREL_FIELDS(C::SeekGuitar, "", std::tuple{field("tick", &C::SeekGuitar::tick)});
ONDREL_FIELDS(C::LoopGuitar, "", std::tuple{field("looping", &C::LoopGuitar::looping, optional)});
// The target matters only to requests that bring one; without it the command still reads and
// target keeps its default.
ONDREL_FIELDS(C::RecordVoice, "",
              std::tuple{field("recording", &C::RecordVoice::recording),
                         field("target", &C::RecordVoice::target, sparse)});
ONDREL_FIELDS(C::PlayVoice, "",
              std::tuple{field("take", &C::PlayVoice::take), field("from", &C::PlayVoice::from),
                         field("to", &C::PlayVoice::to), field("looping", &C::PlayVoice::looping)});
ONDREL_FIELDS(C::StopVoice, "", std::tuple{});
// The sparse field sits among required ones. That does no harm to a command, which is read by key
// from an object, so leaving it out does not shift the fields after it.
ONDREL_FIELDS(C::PlayBacking, "",
              std::tuple{field("asset", &C::PlayBacking::asset), field("at", &C::PlayBacking::at, sparse),
                         field("from", &C::PlayBacking::from), field("to", &C::PlayBacking::to),
                         field("speed", &C::PlayBacking::speed)});
ONDREL_FIELDS(C::StopBacking, "", std::tuple{});
ONDREL_FIELDS(C::LoadVoice, "", std::tuple{field("name", &C::LoadVoice::name), field("wav", &C::LoadVoice::wav)});
ONDREL_FIELDS(C::SetRig, "", std::tuple{field("setup", &C::SetRig::setup)});
ONDREL_FIELDS(C::SetSnapshot, "",
              std::tuple{field("snapshot", &C::SetSnapshot::snapshot), field("index", &C::SetSnapshot::index, sparse)});
ONDREL_FIELDS(C::SetMidiEnabled, "",
              std::tuple{field("device", &C::SetMidiEnabled::device), field("enabled", &C::SetMidiEnabled::enabled)});
// Both keys are required, so an empty set of mappings must be sent as an explicit empty list.
// Leaving the key out is a reading error and not a way to clear the mappings.
ONDREL_FIELDS(C::SetMidiMap, "",
              std::tuple{field("set", &C::SetMidiMap::set), field("mappings", &C::SetMidiMap::mappings)});
ONDREL_FIELDS(C::SetMidiSnapshots, "", std::tuple{field("snapshots", &C::SetMidiSnapshots::snapshots)});
// The set may be missing, in which case it keeps the record's default; the target is needed for
// the command to be read at all.
ONDREL_FIELDS(C::MidiLearn, "",
              std::tuple{field("target", &C::MidiLearn::target), field("set", &C::MidiLearn::set, optional)});
ONDREL_FIELDS(C::MidiLearnCancel, "", std::tuple{});

// ---------------------------------------------------------------------------------------------
// State records and live reports (written only).

ONDREL_FIELDS(Build, "struct Build",
              std::tuple{field("error", &Build::error, optional), field("warnings", &Build::warnings),
                         field("latency", &Build::latency), field("stereo", &Build::stereo, sparse),
                         field("learned", &Build::learned, sparse)});
// Joins four groups into 13 entries: the id, five look fields, six settings and the build. Laws
// and learned are sparse, so 11 keys are written even for a block at its defaults. The two shared
// groups must not use the same key, since both land in this one object.
ONDREL_FIELDS(Block, "struct Block",
              std::tuple{field("id", &Block::id)}, look_fields<Block>(), block_setting_fields<Block>(),
              std::tuple{field("build", &Block::build)});
ONDREL_FIELDS(Rig, "struct Rig", rig_fields<Rig>());
ONDREL_FIELDS(Port, "struct Port", std::tuple{field("id", &Port::id), field("name", &Port::name)});
ONDREL_FIELDS(Take, "struct Take",
              std::tuple{field("asset", &Take::asset), field("name", &Take::name), field("seconds", &Take::seconds)});
// For a record that is only written, required and optional come to the same thing; only sparse
// changes the output. Three of the 18 fields are sparse, so 15 are written each time, and a
// missing input_muted, cabinets_off or input_dbu means its default.
ONDREL_FIELDS(Io, "struct Io",
              std::tuple{field("input_devices", &Io::input_devices), field("input_device", &Io::input_device),
                         field("input_muted", &Io::input_muted, sparse), field("cabinets_off", &Io::cabinets_off, sparse),
                         field("input_dbu", &Io::input_dbu, sparse), field("output_devices", &Io::output_devices),
                         field("output_device", &Io::output_device), field("sample_rates", &Io::sample_rates),
                         field("sample_rate", &Io::sample_rate), field("buffer_sizes", &Io::buffer_sizes),
                         field("buffer_size", &Io::buffer_size), field("inputs", &Io::inputs),
                         field("source", &Io::source), field("clip_seconds", &Io::clip_seconds),
                         field("playing", &Io::playing), field("looping", &Io::looping),
                         field("recording", &Io::recording), field("takes", &Io::takes)});
// Revision, rig and io are in every written state. A missing metronome or midi key stands for the
// default, so a receiver must not keep an earlier value in its place.
ONDREL_FIELDS(RigState, "struct RigState",
              std::tuple{field("revision", &RigState::revision), field("rig", &RigState::rig),
                         field("io", &RigState::io), field("metronome", &RigState::metronome, sparse),
                         field("midi", &RigState::midi, sparse)});
// Six of the 18 entries are written each time; the 12 sparse ones appear only when they differ
// from their defaults. A client therefore has to read a missing capability as the default. The
// tuner is not sparse, so its key is there whatever its value.
ONDREL_FIELDS(Capabilities, "struct Capabilities",
              std::tuple{field("formats", &Capabilities::formats), field("oversampling", &Capabilities::oversampling),
                         field("max_blocks", &Capabilities::max_blocks), field("tuner", &Capabilities::tuner),
                         field("voice", &Capabilities::voice, sparse), field("clips", &Capabilities::clips),
                         field("metronome", &Capabilities::metronome, sparse),
                         field("input_mute", &Capabilities::input_mute, sparse),
                         field("calibration", &Capabilities::calibration, sparse),
                         field("guitar", &Capabilities::guitar, sparse),
                         field("guitar_transport", &Capabilities::guitar_transport, sparse),
                         field("rig_presets", &Capabilities::rig_presets, sparse),
                         field("snapshots", &Capabilities::snapshots, sparse),
                         field("recording_seconds", &Capabilities::recording_seconds),
                         field("voice_takes", &Capabilities::voice_takes, sparse),
                         field("midi", &Capabilities::midi, sparse), field("backing", &Capabilities::backing, sparse),
                         field("strikes", &Capabilities::strikes, sparse)});
ONDREL_FIELDS(Latency, "struct Latency",
              std::tuple{field("input", &Latency::input), field("waiting", &Latency::waiting),
                         field("rig", &Latency::rig), field("output", &Latency::output)});
ONDREL_FIELDS(LoopMeter, "struct LoopMeter",
              std::tuple{field("block", &LoopMeter::block), field("track", &LoopMeter::track),
                         field("state", &LoopMeter::state), field("seconds", &LoopMeter::seconds),
                         field("position", &LoopMeter::position)});
// The ago key is dropped when it is at its default, while count, beat and heard are always sent.
ONDREL_FIELDS(Click, "struct Click",
              std::tuple{field("count", &Click::count), field("beat", &Click::beat), field("heard", &Click::heard),
                         field("ago", &Click::ago, sparse)});
ONDREL_FIELDS(GuitarMeter, "struct GuitarMeter",
              std::tuple{field("tick", &GuitarMeter::tick), field("ended", &GuitarMeter::ended)});
// The verdict may be missing, and the weight after it is still written, so a consumer should find
// these fields by key and not count places.
ONDREL_FIELDS(StylePlacement, "struct StylePlacement",
              std::tuple{field("measure", &StylePlacement::measure), field("value", &StylePlacement::value),
                         field("percentile", &StylePlacement::percentile),
                         field("verdict", &StylePlacement::verdict, sparse),
                         field("weight", &StylePlacement::weight)});
// An empty list of placements drops its key, leaving only style and profile.
ONDREL_FIELDS(StyleStanding, "struct StyleStanding",
              std::tuple{field("style", &StyleStanding::style), field("profile", &StyleStanding::profile),
                         field("placements", &StyleStanding::placements, sparse)});

// ---------------------------------------------------------------------------------------------
// Messages: their fields follow "type".

ONDREL_FIELDS(Welcome, "",
              std::tuple{field("protocol", &Welcome::protocol), field("engine", &Welcome::engine),
                         field("capabilities", &Welcome::capabilities), field("state", &Welcome::state)});
ONDREL_FIELDS(Done, "", std::tuple{field("request", &Done::request)});
// Uses the same request key as Done, so both kinds of answer can be matched to a request in the
// same way. Reason and detail are both written each time.
ONDREL_FIELDS(Refused, "",
              std::tuple{field("request", &Refused::request), field("reason", &Refused::reason),
                         field("detail", &Refused::detail)});
ONDREL_FIELDS(StateMessage, "", std::tuple{field("state", &StateMessage::state)});
// Carries the revision next to a single control's value. RigState lists a revision under the same
// key, so the two kinds of update can be compared.
ONDREL_FIELDS(ControlMoved, "",
              std::tuple{field("revision", &ControlMoved::revision), field("block", &ControlMoved::block),
                         field("control", &ControlMoved::control), field("value", &ControlMoved::value)});
// Five of the 15 entries are written each time: input_peak, output_peak, load, position and
// recorded. The other ten are sparse, which keeps the message small when nothing further is going
// on. A missing key means the default, not that the last value still holds.
ONDREL_FIELDS(Meters, "",
              std::tuple{field("input_peak", &Meters::input_peak), field("output_peak", &Meters::output_peak),
                         field("output_peak_right", &Meters::output_peak_right, sparse), field("load", &Meters::load),
                         field("position", &Meters::position), field("recorded", &Meters::recorded),
                         field("voice_position", &Meters::voice_position, sparse),
                         field("backing_position", &Meters::backing_position, sparse),
                         field("loops", &Meters::loops, sparse), field("click", &Meters::click, sparse),
                         field("latency", &Meters::latency, sparse), field("guitar", &Meters::guitar, sparse),
                         field("sound_lost", &Meters::sound_lost, sparse), field("clock", &Meters::clock, sparse),
                         field("links", &Meters::links, sparse)});
// Hertz and level are written in every message, whatever they hold, while the strike and clock
// keys come and go with their values.
ONDREL_FIELDS(Tuner, "",
              std::tuple{field("hertz", &Tuner::hertz), field("level", &Tuner::level),
                         field("strike", &Tuner::strike, sparse), field("clock", &Tuner::clock, sparse),
                         field("strike_clock", &Tuner::strike_clock, sparse)});
ONDREL_FIELDS(Voice, "",
              std::tuple{field("hertz", &Voice::hertz), field("voicing", &Voice::voicing), field("level", &Voice::level),
                         field("clock", &Voice::clock, sparse)});
// Take, seconds and peaks are always there. The name, gaps and asset follow only when they differ
// from their defaults, so an empty list of gaps is not sent.
ONDREL_FIELDS(VoiceTake, "",
              std::tuple{field("take", &VoiceTake::take), field("seconds", &VoiceTake::seconds),
                         field("peaks", &VoiceTake::peaks), field("name", &VoiceTake::name, sparse),
                         field("gaps", &VoiceTake::gaps, sparse), field("asset", &VoiceTake::asset, sparse)});
ONDREL_FIELDS(VoiceReport, "",
              std::tuple{field("take", &VoiceReport::take), field("report", &VoiceReport::report),
                         field("styles", &VoiceReport::styles, sparse)});
// When nothing was replaced and the member is at its default, the mapping is the only key after
// the type.
ONDREL_FIELDS(MidiLearned, "",
              std::tuple{field("mapping", &MidiLearned::mapping), field("replaced", &MidiLearned::replaced, sparse)});
ONDREL_FIELDS(MidiActivity, "",
              std::tuple{field("source", &MidiActivity::source), field("value", &MidiActivity::value),
                         field("pickup", &MidiActivity::pickup, sparse)});
ONDREL_FIELDS(Inspected, "", std::tuple{field("block", &Inspected::block)});
// Lists the same seven keys in the same order as PutAsset, with the look again coming from the
// shared group. A key added to one of the two by hand does not appear in the other; one added to
// look_fields appears in both.
ONDREL_FIELDS(AssetMessage, "",
              std::tuple{field("asset", &AssetMessage::asset)}, look_fields<AssetMessage>(),
              std::tuple{field("text", &AssetMessage::text)});

#undef ONDREL_FIELDS

}  // namespace ondrel::protocol::fields

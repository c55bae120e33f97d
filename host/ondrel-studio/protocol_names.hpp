/*
 * Gives each wire name a number by its place in an array, starting at 0. The enumeration readers
 * search an array for the text received and cast the index found to the enumeration, and the
 * request reader uses the index in `command` to pick the alternative of the command variant. Order
 * therefore carries meaning: a name moved here without the same move in the matching type still
 * compiles but reads as another value. The sizes are written out, so a surplus name fails to
 * compile, while a missing one leaves an empty name at the end.
 */
#pragma once
// The wire names of every enumeration and alternative, in declaration order. The readers list them
// in their errors, the writers write them.
#include <array>
#include <string_view>

namespace ondrel::protocol::names {

// A request may also give its "type" as an index into this list: 2 chooses the same command as
// "watch", and 41 is refused as outside 0 <= i < 41. Inserting a name in the middle shifts the
// numbers after it.
inline constexpr std::array<std::string_view, 41> command = {
    "hello", "get_state", "watch", "get_asset", "inspect", "set_audio", "set_source", "set_player", "record",
    "put_asset", "add_block", "remove_block", "move_block", "set_asset", "set_bypass", "loop", "set_control",
    "set_laws", "set_oversampling", "set_input_mute", "set_cabinets_off", "set_calibration", "set_levels",
    "set_metronome", "play_guitar", "stop_guitar", "seek_guitar", "loop_guitar", "record_voice", "play_voice",
    "stop_voice", "play_backing", "stop_backing", "load_voice", "set_rig", "set_snapshot", "set_midi_enabled",
    "set_midi_map", "set_midi_snapshots", "midi_learn", "midi_learn_cancel"};

inline constexpr std::array<std::string_view, 14> message = {
    "welcome", "done",       "refused",      "state",         "control",   "meters",    "tuner",
    "voice",   "voice_take", "voice_report", "midi_learned", "midi_activity", "inspected", "asset"};

inline constexpr std::array<std::string_view, 10> format = {
    "netlist", "schematic", "nam", "wav", "looper", "octaver", "harmonizer", "humbucker", "p90", "laws"};
inline constexpr std::array<std::string_view, 5> loop_action = {"record", "play", "stop", "undo", "clear"};
inline constexpr std::array<std::string_view, 2> guitar_input = {"mixed", "muted"};
inline constexpr std::array<std::string_view, 4> midi_kind = {"cc", "cc14", "note", "program"};
inline constexpr std::array<std::string_view, 2> midi_set = {"rig", "controller"};
inline constexpr std::array<std::string_view, 4> midi_encoding = {"absolute", "twos_complement", "offset64",
                                                                  "sign_magnitude"};
// "other" must stay last, here at index 12, because an unknown form is read as the last entry
// instead of being refused. The same holds for `surface`, `knob_model`, `weave` and `place_kind`.
inline constexpr std::array<std::string_view, 13> form = {
    "pedal_mini", "pedal",        "pedal_double", "lunchbox",     "head",         "combo_1x12", "combo_2x12",
    "half_stack", "full_stack",   "cabinet_1x12", "cabinet_2x12", "cabinet_4x12", "other"};
inline constexpr std::array<std::string_view, 4> surface = {"paint", "matt", "metallic", "other"};
inline constexpr std::array<std::string_view, 6> knob_model = {"plain",    "fluted",    "chicken_head",
                                                               "capped",   "aluminium", "other"};
inline constexpr std::array<std::string_view, 6> weave = {"fine", "basket", "striped", "bright", "diamond", "other"};
inline constexpr std::array<std::string_view, 4> place_kind = {"knob", "switch", "selector", "other"};
inline constexpr std::array<std::string_view, 7> reason = {"protocol",   "unknown_block", "unknown_asset",
                                                           "unknown_control", "bad_asset", "unsupported", "full"};
inline constexpr std::array<std::string_view, 5> loop_state = {"empty", "recording", "playing", "overdubbing",
                                                               "stopped"};
inline constexpr std::array<std::string_view, 2> source = {"port", "clip"};
inline constexpr std::array<std::string_view, 7> midi_target = {"control", "bypass",   "snapshot", "snapshot_step",
                                                                "loop",    "metronome", "tap_tempo"};

}  // namespace ondrel::protocol::names

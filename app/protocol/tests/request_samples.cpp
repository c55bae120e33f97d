// Request samples shared by the golden-line tests and the cross-test with the host's reader:
// every command once with its optional keys at their defaults and once with all of them present.
#include "app/protocol/tests/request_samples.hpp"

namespace ondrel::app {
namespace {

MidiMapping noteMapping() {
    MidiMapping m;
    m.source = MidiSource{"Pad", 9, MidiKind::note, 36};
    m.target = MidiBypass{2};
    return m;
}

MidiMapping everyKeyMapping() {
    MidiMapping m;
    m.source = MidiSource{"Knobs", 0, MidiKind::cc14, 0};
    m.target = MidiLoop{1, 0, LoopAction::undo};
    m.set = MidiSet::controller;
    m.min = 0.25;
    m.max = 0.75;
    m.encoding = MidiEncoding::twosComplement;
    m.step = 0.5;
    m.toggle = false;
    m.dim = 12;
    return m;
}

PutAsset fullAsset() {
    PutAsset a;
    a.asset = "0123456789abcdef";
    a.name = "Fuzz";
    a.form = Form::combo1x12;
    a.finish.color = "#112233";
    a.finish.surface = Surface::metallic;
    a.finish.knob = KnobModel::chickenHead;
    a.finish.weave = Weave::basket;
    a.layout = {Place{"Gain", 0.25, 0.5, 1, PlaceKind::knob, std::nullopt},
                Place{"On", 0.5, 0.75, 2, PlaceKind::switch_, "Power"}};
    a.format = Format::netlist;
    a.text = "R1 1 0 1k\n";
    return a;
}

VoiceTarget fullTarget() {
    VoiceTarget t;
    t.notes = {TargetNote{0, 0.5, 60}};
    t.first = 0.25;
    t.period = 0.5;
    t.subdivision = 2;
    return t;
}

Snapshot levelledSnapshot() {
    Snapshot s;
    s.inputDb = -3;
    s.outputDb = 1.5;
    s.blocks = {SnapshotBlock{0, "aa", true, {Control{"Drive", 0.5}}}};
    return s;
}

const Json note = Json::parse(
    R"({"start":0,"duration":480,"pitch":52,"velocity":100,"string":5,"mute":false,"legato":true,"vibrato":20,)"
    R"("bend_from":0,"bend_to":200,"bend_ticks":120})");
const Json tempo = Json::parse(R"({"tick":960,"bpm":90})");
const Json signature = Json::parse(R"({"tick":0,"beats":3,"unit":4})");

}  // namespace

const std::vector<RequestSample>& requestSamples() {
    static const std::vector<RequestSample> rows = {
        {"hello", Hello{1, "ondrel_studio 1.0.0"}, R"("protocol":1,"client":"ondrel_studio 1.0.0")"},
        {"get_state", GetState{}, ""},
        {"watch", Watch{true, false, false, false, false}, R"("meters":true,"tuner":false)"},
        {"watch all", Watch{true, true, true, true, true},
         R"("meters":true,"tuner":true,"mute":true,"voice":true,"midi":true)"},
        {"get_asset", GetAsset{"00000000000000ff"}, R"("asset":"00000000000000ff")"},
        {"inspect", Inspect{"00000000000000ff"}, R"("asset":"00000000000000ff")"},
        {"set_audio", SetAudio{"in", "", 48000, 0},
         R"("input_device":"in","output_device":"","sample_rate":48000,"buffer_size":0)"},
        {"set_audio with links", SetAudio{"in", "", 48000, 0, {{"Ondrel Studio:in_1", "recorder:out"}}},
         R"("input_device":"in","output_device":"","sample_rate":48000,"buffer_size":0,)"
         R"("links":[{"port":"Ondrel Studio:in_1","peer":"recorder:out"}])"},
        {"set_source port", SetSource{PortSource{""}}, R"("source":{"kind":"port","port":""})"},
        {"set_source clip", SetSource{ClipSource{"ab"}}, R"("source":{"kind":"clip","asset":"ab"})"},
        {"set_player", SetPlayer{true, false}, R"("playing":true,"looping":false)"},
        {"record", Record{false}, R"("recording":false)"},
        {"put_asset defaults", PutAsset{"ab", "Clean", Form::pedal, Finish{}, {}, Format::nam, "{}"},
         R"("asset":"ab","name":"Clean","form":"pedal","finish":{"color":null,"surface":"paint","knob":"plain"},)"
         R"("layout":[],"format":"nam","text":"{}")"},
        {"put_asset", fullAsset(),
         R"("asset":"0123456789abcdef","name":"Fuzz","form":"combo_1x12",)"
         R"("finish":{"color":"#112233","surface":"metallic","knob":"chicken_head","weave":"basket"},)"
         R"("layout":[{"control":"Gain","x":0.25,"y":0.5,"size":1.0},)"
         R"({"control":"On","x":0.5,"y":0.75,"size":2.0,"kind":"switch","label":"Power"}],)"
         R"("format":"netlist","text":"R1 1 0 1k\n")"},
        {"add_block", AddBlock{0, "ab"}, R"("at":0,"asset":"ab")"},
        {"remove_block", RemoveBlock{4}, R"("block":4)"},
        {"move_block", MoveBlock{4, 0}, R"("block":4,"to":0)"},
        {"set_asset", SetAsset{4, "cd"}, R"("block":4,"asset":"cd")"},
        {"set_bypass", SetBypass{4, false}, R"("block":4,"bypassed":false)"},
        {"loop", Loop{4, 1, LoopAction::clear}, R"("block":4,"track":1,"action":"clear")"},
        {"set_control", SetControl{4, 2, 1}, R"("block":4,"control":2,"value":1.0)"},
        {"set_laws none", SetLaws{4, std::nullopt}, R"("block":4)"},
        {"set_laws", SetLaws{4, "ef"}, R"("block":4,"laws":"ef")"},
        {"set_oversampling", SetOversampling{4, 8}, R"("block":4,"factor":8)"},
        {"set_input_mute", SetInputMute{true}, R"("muted":true)"},
        {"set_cabinets_off", SetCabinetsOff{false}, R"("off":false)"},
        {"set_calibration off", SetCalibration{std::nullopt}, ""},
        {"set_calibration", SetCalibration{11.5}, R"("input_dbu":11.5)"},
        {"set_levels", SetLevels{0, -6.5}, R"("input_db":0.0,"output_db":-6.5)"},
        {"set_metronome", SetMetronome{Metronome{}},
         R"("metronome":{"on":false,"bpm":100.0,"beats":4,"unit":4,"volume":0.5,"drop":0.0,"keep_one":true})"},
        {"play_guitar defaults", PlayGuitar{120, {note}, true, 0, {}, {}, false},
         R"("bpm":120,"notes":[{"start":0,"duration":480,"pitch":52,"velocity":100,"string":5,"mute":false,"legato":true,)"
         R"("vibrato":20,"bend_from":0,"bend_to":200,"bend_ticks":120}],"through_rig":true)"},
        {"play_guitar", PlayGuitar{120, {}, false, 480, {tempo}, {signature}, true},
         R"("bpm":120,"notes":[],"through_rig":false,"from":480,"tempos":[{"tick":960,"bpm":90}],)"
         R"("signatures":[{"tick":0,"beats":3,"unit":4}],"input":"muted")"},
        {"stop_guitar", StopGuitar{}, ""},
        {"seek_guitar", SeekGuitar{960}, R"("tick":960)"},
        {"loop_guitar none", LoopGuitar{std::nullopt}, R"("looping":null)"},
        {"loop_guitar", LoopGuitar{GuitarLoop{0, 1920}}, R"("looping":{"from":0,"to":1920})"},
        {"record_voice", RecordVoice{true, std::nullopt}, R"("recording":true)"},
        {"record_voice target", RecordVoice{true, fullTarget()},
         R"("recording":true,"target":{"notes":[{"start":0.0,"end":0.5,"midi":60.0}],)"
         R"("beat":{"first":0.25,"period":0.5,"subdivision":2}})"},
        {"play_voice", PlayVoice{3, 0, 2.5, true}, R"("take":3,"from":0.0,"to":2.5,"looping":true)"},
        {"stop_voice", StopVoice{}, ""},
        {"play_backing", PlayBacking{"ab", std::nullopt, 0, 10, 1},
         R"("asset":"ab","from":0.0,"to":10.0,"speed":1.0)"},
        {"play_backing at", PlayBacking{"ab", 1.25, 0, 10, 0.5},
         R"("asset":"ab","at":1.25,"from":0.0,"to":10.0,"speed":0.5)"},
        {"stop_backing", StopBacking{}, ""},
        {"load_voice", LoadVoice{"Take 1", "UklGRg=="}, R"("name":"Take 1","wav":"UklGRg==")"},
        {"set_rig empty", SetRig{RigSetup{}}, R"("setup":{"input_db":0.0,"output_db":0.0,"blocks":[]})"},
        {"set_rig", SetRig{RigSetup{-2, 3, {SetupBlock{"aa", false, 1, {}, std::nullopt, false},
                                             SetupBlock{"bb", true, 4, {Control{"Tone", 0.25}}, "cc", true}}}},
         R"("setup":{"input_db":-2.0,"output_db":3.0,"blocks":[{"asset":"aa"},)"
         R"({"asset":"bb","bypassed":true,"oversampling":4,"controls":[{"name":"Tone","value":0.25}],)"
         R"("laws":"cc","learned":true}]})"},
        {"set_snapshot", SetSnapshot{Snapshot{}, std::nullopt}, R"("snapshot":{"blocks":[]})"},
        {"set_snapshot index", SetSnapshot{levelledSnapshot(), 2},
         R"("snapshot":{"input_db":-3.0,"output_db":1.5,"blocks":[{"position":0,"asset":"aa","bypassed":true,)"
         R"("controls":[{"name":"Drive","value":0.5}]}]},"index":2)"},
        {"set_midi_enabled", SetMidiEnabled{"Pad", true}, R"("device":"Pad","enabled":true)"},
        {"set_midi_map rig", SetMidiMap{MidiSet::rig, {noteMapping()}},
         R"("set":"rig","mappings":[{"source":{"device":"Pad","channel":9,"kind":"note","number":36},)"
         R"("target":{"type":"bypass","position":2}}])"},
        {"set_midi_map controller", SetMidiMap{MidiSet::controller, {everyKeyMapping()}},
         R"("set":"controller","mappings":[{"source":{"device":"Knobs","channel":0,"kind":"cc14"},)"
         R"("target":{"type":"loop","position":1,"track":0,"action":"undo"},"set":"controller",)"
         R"("min":0.25,"max":0.75,"encoding":"twos_complement","step":0.5,"toggle":false,"dim":12}])"},
        {"set_midi_snapshots", SetMidiSnapshots{{MidiSnapshot{Snapshot{}, std::nullopt, std::nullopt},
                                                 MidiSnapshot{Snapshot{}, "Verse", "#A0B1C2"}}},
         R"("snapshots":[{"snapshot":{"blocks":[]}},{"snapshot":{"blocks":[]},"name":"Verse","colour":"#A0B1C2"}])"},
        {"midi_learn rig", MidiLearn{MidiControl{0, 1}, MidiSet::rig},
         R"("target":{"type":"control","position":0,"control":1})"},
        {"midi_learn controller", MidiLearn{MidiTapTempo{}, MidiSet::controller},
         R"("target":{"type":"tap_tempo"},"set":"controller")"},
        {"midi_learn_cancel", MidiLearnCancel{}, ""},
    };
    return rows;
}

}  // namespace ondrel::app

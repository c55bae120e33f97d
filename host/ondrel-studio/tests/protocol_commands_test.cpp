// Every command read from a request line, with and without its optional fields.
#include "ondrel-studio/protocol.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ondrel::protocol {
namespace {

using C = Command;

struct Case {
    const char* line;
    Request expected;
};

Request req(std::uint32_t id, Command::Kind kind) { return Request{id, Command{std::move(kind)}}; }

Finish look_finish() {
    Finish f;
    f.color = "#102030";
    f.surface = Surface::metallic;
    f.knob = KnobModel::chicken_head;
    f.panel = "#000000";
    f.grille = "#111111";
    f.thread = "#222222";
    f.weave = Weave::basket;
    f.piping = "#333333";
    f.badge = "#444444";
    return f;
}

MidiMapping default_mapping() {
    MidiMapping m;
    m.source = MidiSource{"Pad", 0, MidiKind::cc, 7};
    m.target.kind = MidiTarget::Control{0, 1};
    return m;
}

MidiMapping full_mapping() {
    MidiMapping m;
    m.source = MidiSource{"Pad", 15, MidiKind::cc14, 3};
    m.target.kind = MidiTarget::Loop{2, 1, LoopAction::undo};
    m.set = MidiSet::controller;
    m.min = 1.0f;
    m.max = 0.0f;
    m.encoding = MidiEncoding::twos_complement;
    m.step = 0.25f;
    m.toggle = false;
    m.dim = 12;
    return m;
}

const std::vector<Case>& cases() {
    static const std::vector<Case> table = [] {
        std::vector<Case> t;
        const auto add = [&](const char* line, Request r) { t.push_back(Case{line, std::move(r)}); };

        add(R"({"id":1,"type":"hello","protocol":1,"client":"ondrel 1.0"})", req(1, C::Hello{1, "ondrel 1.0"}));
        add(R"({"id":2,"type":"get_state"})", req(2, C::GetState{}));
        add(R"({"id":2,"type":"get_state","meters":[1,{"x":null}],"id2":7})", req(2, C::GetState{}));
        add(R"({"id":3,"type":"watch","meters":true})", req(3, C::Watch{true, false, false, false, false}));
        add(R"({"id":3,"type":"watch","meters":false,"tuner":true,"mute":true,"voice":true,"midi":true})",
            req(3, C::Watch{false, true, true, true, true}));
        add(R"({"id":4,"type":"get_asset","asset":"0123456789abcdef"})", req(4, C::GetAsset{"0123456789abcdef"}));
        add(R"({"id":4,"type":"get_asset","asset":""})", req(4, C::GetAsset{""}));
        add(R"({"id":5,"type":"inspect","asset":"abc"})", req(5, C::Inspect{"abc"}));
        add(R"({"id":6,"type":"set_audio","input_device":"in","output_device":"out","sample_rate":48000,"buffer_size":0})",
            req(6, C::SetAudio{"in", "out", 48000, 0}));
        add(R"({"id":7,"type":"set_source","source":{"kind":"port","port":"in-1"}})",
            req(7, C::SetSource{Source{Source::Port{"in-1"}}}));
        add(R"({"id":7,"type":"set_source","source":{"kind":"clip","asset":"a1"}})",
            req(7, C::SetSource{Source{Source::Clip{"a1"}}}));
        add(R"({"id":7,"type":"set_source","source":{"asset":"a1","kind":"clip"}})",
            req(7, C::SetSource{Source{Source::Clip{"a1"}}}));
        add(R"({"id":7,"type":"set_source","source":{"kind":1,"asset":"a1"}})",
            req(7, C::SetSource{Source{Source::Clip{"a1"}}}));
        add(R"({"id":7,"type":"set_source","source":["clip","a1"]})", req(7, C::SetSource{Source{Source::Clip{"a1"}}}));
        add(R"({"id":7,"type":"set_source","source":{"kind":"port","port":"p","asset":"x"}})",
            req(7, C::SetSource{Source{Source::Port{"p"}}}));
        add(R"({"id":8,"type":"set_player","playing":true,"looping":false})", req(8, C::SetPlayer{true, false}));
        add(R"({"id":9,"type":"record","recording":true})", req(9, C::Record{true}));
        {
            C::PutAsset p;
            p.asset = "id";
            p.format = Format::wav;
            p.text = "UklGRg==";
            add(R"({"id":10,"type":"put_asset","asset":"id","format":"wav","text":"UklGRg=="})", req(10, p));
            C::PutAsset q = p;
            q.format = Format::laws;
            add(R"({"id":10,"type":"put_asset","asset":"id","format":{"laws":null},"text":"UklGRg=="})", req(10, q));
            q.format = Format::wav;
            add(R"({"id":10,"type":"put_asset","asset":"id","format":{"wav":{}},"text":"UklGRg=="})", req(10, q));
        }
        {
            C::PutAsset p;
            p.asset = "id";
            p.name = "Big Muff";
            p.form = Form::other;
            p.finish = look_finish();
            p.layout = {Place{"Gain", 0.5f, 0.25f, 1.0f, PlaceKind::knob, std::nullopt},
                        Place{"Mode", 0.1f, 0.9f, 0.5f, PlaceKind::other, "Mode!"}};
            p.format = Format::netlist;
            p.text = "R1 1 0 1k\n";
            add(R"({"id":11,"type":"put_asset","asset":"id","name":"Big Muff","form":"WAV",)"
                R"("finish":{"color":"#102030","surface":"metallic","knob":"chicken_head","panel":"#000000",)"
                R"("grille":"#111111","thread":"#222222","weave":"basket","piping":"#333333","badge":"#444444"},)"
                R"("layout":[{"control":"Gain","x":0.5,"y":0.25},["Mode",0.1,0.9,0.5,"dial","Mode!"]],)"
                R"("format":"netlist","text":"R1 1 0 1k\n"})",
                req(11, p));
        }
        add(R"({"id":12,"type":"add_block","at":4294967295,"asset":"a"})", req(12, C::AddBlock{4294967295u, "a"}));
        add(R"({"id":13,"type":"remove_block","block":3,"at":0})", req(13, C::RemoveBlock{3}));
        add(R"({"id":14,"type":"move_block","block":3,"to":0})", req(14, C::MoveBlock{3, 0}));
        add(R"({"id":15,"type":"set_asset","block":3,"asset":"b"})", req(15, C::SetAsset{3, "b"}));
        add(R"({"id":16,"type":"set_bypass","block":3,"bypassed":true})", req(16, C::SetBypass{3, true}));
        add(R"({"id":17,"type":"loop","block":3,"track":7,"action":"record"})", req(17, C::Loop{3, 7, LoopAction::record}));
        add(R"({"id":17,"type":"loop","block":3,"track":0,"action":{"undo":null}})", req(17, C::Loop{3, 0, LoopAction::undo}));
        add(R"({"id":17,"type":"loop","block":3,"track":0,"action":{"clear":{}}})", req(17, C::Loop{3, 0, LoopAction::clear}));
        add(R"({"id":18,"type":"set_control","block":2,"control":1,"value":1})", req(18, C::SetControl{2, 1, 1.0f}));
        add(R"({"id":18,"type":"set_control","value":0.1,"control":0,"block":2})", req(18, C::SetControl{2, 0, 0.1f}));
        add(R"({"id":5,"type":"set_laws","block":2})", req(5, C::SetLaws{2, std::nullopt}));
        add(R"({"id":5,"type":"set_laws","block":2,"laws":null})", req(5, C::SetLaws{2, std::nullopt}));
        add(R"({"id":5,"type":"set_laws","block":2,"laws":""})", req(5, C::SetLaws{2, std::string()}));
        add(R"({"id":19,"type":"set_oversampling","block":2,"factor":3})", req(19, C::SetOversampling{2, 3}));
        add(R"({"id":20,"type":"set_input_mute","muted":true,"device":"x"})", req(20, C::SetInputMute{true}));
        add(R"({"id":21,"type":"set_cabinets_off","off":false})", req(21, C::SetCabinetsOff{false}));
        add(R"({"id":22,"type":"set_calibration"})", req(22, C::SetCalibration{std::nullopt}));
        add(R"({"id":22,"type":"set_calibration","input_dbu":null})", req(22, C::SetCalibration{std::nullopt}));
        add(R"({"id":22,"type":"set_calibration","input_dbu":4})", req(22, C::SetCalibration{4.0f}));
        add(R"({"id":23,"type":"set_levels","input_db":-6,"output_db":0})", req(23, C::SetLevels{-6.0f, 0.0f}));
        add(R"({"id":24,"type":"set_metronome","metronome":{"on":true,"bpm":120,"beats":3,"unit":8,"volume":0.75}})",
            req(24, C::SetMetronome{Metronome{true, 120.0f, 3, 8, 0.75f, 0.0f, true}}));
        add(R"({"id":24,"type":"set_metronome","metronome":[true,120.0,3,8,0.75]})",
            req(24, C::SetMetronome{Metronome{true, 120.0f, 3, 8, 0.75f, 0.0f, true}}));
        add(R"({"id":24,"type":"set_metronome","metronome":{"on":false,"bpm":60,"beats":0,"unit":3,"volume":1,"drop":0.5,"keep_one":false}})",
            req(24, C::SetMetronome{Metronome{false, 60.0f, 0, 3, 1.0f, 0.5f, false}}));
        add(R"({"id":24,"type":"set_metronome","metronome":[false,60,0,3,1,0.5,false]})",
            req(24, C::SetMetronome{Metronome{false, 60.0f, 0, 3, 1.0f, 0.5f, false}}));
        {
            C::PlayGuitar g;
            g.bpm = 65535;
            g.notes = {GuitarNote{0, 480, 64, 100, 0}, GuitarNote{480, 240, 67, 90, 1}};
            g.through_rig = true;
            add(R"({"id":25,"type":"play_guitar","bpm":65535,"through_rig":true,)"
                R"("notes":[{"start":0,"duration":480,"pitch":64,"velocity":100,"string":0},[480,240,67,90,1]]})",
                req(25, g));
            C::PlayGuitar h;
            h.bpm = 0;
            h.notes = {GuitarNote{1, 2, 3, 4, 5, true, true, 50, -1200, 32767, 240}};
            h.through_rig = false;
            h.from = 960;
            h.tempos = {GuitarTempo{0, 90}, GuitarTempo{1920, 120}};
            h.signatures = {GuitarSignature{0, 3, 4}};
            h.input = GuitarInput::muted;
            add(R"({"id":25,"type":"play_guitar","bpm":0,"notes":[[1,2,3,4,5,true,true,50,-1200,32767,240]],)"
                R"("through_rig":false,"from":960,"tempos":[{"tick":0,"bpm":90},[1920,120]],)"
                R"("signatures":[{"tick":0,"beats":3,"unit":4}],"input":"muted"})",
                req(25, h));
            C::PlayGuitar empty;
            empty.bpm = 100;
            add(R"({"id":25,"type":"play_guitar","bpm":100,"notes":[],"through_rig":false,"tempos":[]})", req(25, empty));
        }
        add(R"({"id":26,"type":"stop_guitar","tick":"x"})", req(26, C::StopGuitar{}));
        add(R"({"id":27,"type":"seek_guitar","tick":4294967295})", req(27, C::SeekGuitar{4294967295u}));
        add(R"({"id":28,"type":"loop_guitar"})", req(28, C::LoopGuitar{std::nullopt}));
        add(R"({"id":28,"type":"loop_guitar","looping":null})", req(28, C::LoopGuitar{std::nullopt}));
        add(R"({"id":28,"type":"loop_guitar","looping":[480,960]})", req(28, C::LoopGuitar{GuitarLoop{480, 960}}));
        add(R"({"id":28,"type":"loop_guitar","looping":{"to":960,"from":480}})", req(28, C::LoopGuitar{GuitarLoop{480, 960}}));
        add(R"({"id":29,"type":"record_voice","recording":true})", req(29, C::RecordVoice{true, std::nullopt}));
        add(R"({"id":29,"type":"record_voice","recording":true,"target":null})", req(29, C::RecordVoice{true, std::nullopt}));
        add(R"({"id":29,"type":"record_voice","recording":true,"target":{}})", req(29, C::RecordVoice{true, VoiceTarget{}}));
        add(R"({"id":29,"type":"record_voice","recording":true,"target":[]})", req(29, C::RecordVoice{true, VoiceTarget{}}));
        add(R"({"id":29,"type":"record_voice","recording":true,"target":{"beat":null}})",
            req(29, C::RecordVoice{true, VoiceTarget{}}));
        add(R"({"id":29,"type":"record_voice","recording":false,"target":{"notes":[[1.5,2.0,64],{"start":2,"end":3,"midi":64.5}],"beat":[0.25,0.5,2]}})",
            req(29, C::RecordVoice{false, VoiceTarget{{TargetNote{1.5f, 2.0f, 64.0f}, TargetNote{2.0f, 3.0f, 64.5f}},
                                                      BeatGrid{0.25f, 0.5f, 2u}}}));
        add(R"({"id":29,"type":"record_voice","recording":true,"target":{"beat":{"first":0,"period":0.5,"subdivision":null}}})",
            req(29, C::RecordVoice{true, VoiceTarget{{}, BeatGrid{0.0f, 0.5f, std::nullopt}}}));
        add(R"({"id":30,"type":"play_voice","to":2.5,"looping":true,"from":1,"take":3})", req(30, C::PlayVoice{3, 1.0f, 2.5f, true}));
        add(R"({"id":31,"type":"stop_voice"})", req(31, C::StopVoice{}));
        add(R"({"id":32,"type":"play_backing","asset":"bt","from":0,"to":30.5,"speed":1})",
            req(32, C::PlayBacking{"bt", std::nullopt, 0.0f, 30.5f, 1.0f}));
        add(R"({"id":32,"type":"play_backing","asset":"bt","at":null,"from":0,"to":30.5,"speed":1})",
            req(32, C::PlayBacking{"bt", std::nullopt, 0.0f, 30.5f, 1.0f}));
        add(R"({"id":32,"type":"play_backing","asset":"bt","at":3,"from":0,"to":30.5,"speed":0.75})",
            req(32, C::PlayBacking{"bt", 3.0f, 0.0f, 30.5f, 0.75f}));
        add(R"({"id":33,"type":"stop_backing"})", req(33, C::StopBacking{}));
        add(R"({"id":34,"type":"load_voice","name":"Take 1","wav":"UklGRg=="})", req(34, C::LoadVoice{"Take 1", "UklGRg=="}));
        add(R"({"id":35,"type":"set_rig","setup":{}})", req(35, C::SetRig{RigSetup{}}));
        add(R"({"id":35,"type":"set_rig","setup":[]})", req(35, C::SetRig{RigSetup{}}));
        add(R"({"id":35,"type":"set_rig","setup":[-6,-3]})", req(35, C::SetRig{RigSetup{-6.0f, -3.0f, {}}}));
        {
            RigSetup setup{1.5f, -2.0f, {}};
            setup.blocks.push_back(SetupBlock{"a", false, 1, {}, std::nullopt, false});
            setup.blocks.push_back(SetupBlock{"b", true, 2, {}, std::nullopt, false});
            setup.blocks.push_back(
                SetupBlock{"c", true, 8, {Control{"Gain", 0.5f}, Control{"Gain", 1.0f}}, std::string("laws1"), true});
            add(R"({"id":35,"type":"set_rig","setup":{"blocks":[{"asset":"a","laws":null,"name":"x"},["b",true,2],)"
                R"({"asset":"c","bypassed":true,"oversampling":8,"controls":[{"name":"Gain","value":0.5},["Gain",1]],)"
                R"("laws":"laws1","learned":true}],"output_db":-2,"input_db":1.5}})",
                req(35, C::SetRig{setup}));
        }
        add(R"({"id":36,"type":"set_snapshot","snapshot":{}})", req(36, C::SetSnapshot{Snapshot{}, std::nullopt}));
        add(R"({"id":36,"type":"set_snapshot","snapshot":{"input_db":null},"index":null})",
            req(36, C::SetSnapshot{Snapshot{}, std::nullopt}));
        add(R"({"id":36,"type":"set_snapshot","snapshot":{"input_db":-1,"output_db":2,"blocks":[{"position":0,"asset":"a"},[3,"b",true,[["Tone",0.25]]]]},"index":3})",
            req(36, C::SetSnapshot{Snapshot{-1.0f, 2.0f,
                                            {SnapshotBlock{0, "a", false, {}},
                                             SnapshotBlock{3, "b", true, {Control{"Tone", 0.25f}}}}},
                                   3u}));
        add(R"({"id":37,"type":"set_midi_enabled","device":"Pad","enabled":false})", req(37, C::SetMidiEnabled{"Pad", false}));
        add(R"({"id":38,"type":"set_midi_map","set":"rig","mappings":[]})", req(38, C::SetMidiMap{MidiSet::rig, {}}));
        add(R"({"id":38,"type":"set_midi_map","set":"controller","mappings":[{"source":{"device":"Pad","channel":0,"kind":"cc","number":7},"target":{"type":"control","position":0,"control":1}},)"
            R"({"source":["Pad",15,"cc14",3],"target":["loop",2,1,"undo"],"set":"controller","min":1,"max":0,"encoding":"twos_complement","step":0.25,"toggle":false,"dim":12}]})",
            req(38, C::SetMidiMap{MidiSet::controller, {default_mapping(), full_mapping()}}));
        {
            MidiSnapshot a{Snapshot{}, std::nullopt, std::nullopt};
            MidiSnapshot b{Snapshot{std::nullopt, -3.0f, {}}, "Lead", "#ff0000"};
            add(R"({"id":39,"type":"set_midi_snapshots","snapshots":[{"snapshot":{},"name":null},[[null,-3],"Lead","#ff0000"]]})",
                req(39, C::SetMidiSnapshots{{a, b}}));
        }
        add(R"({"id":40,"type":"midi_learn","target":{"type":"metronome","position":3}})",
            req(40, C::MidiLearn{MidiTarget{MidiTarget::Metronome{}}, MidiSet::rig}));
        add(R"({"id":40,"type":"midi_learn","target":{"delta":-1,"type":"snapshot_step"},"set":"controller"})",
            req(40, C::MidiLearn{MidiTarget{MidiTarget::SnapshotStep{-1}}, MidiSet::controller}));
        add(R"({"id":40,"type":"midi_learn","target":["tap_tempo"]})",
            req(40, C::MidiLearn{MidiTarget{MidiTarget::TapTempo{}}, MidiSet::rig}));
        add(R"({"id":40,"type":"midi_learn","target":[2,5]})", req(40, C::MidiLearn{MidiTarget{MidiTarget::Snapshot{5}}, MidiSet::rig}));
        add(R"({"id":40,"type":"midi_learn","target":{"type":"bypass","position":1,"block":9}})",
            req(40, C::MidiLearn{MidiTarget{MidiTarget::Bypass{1}}, MidiSet::rig}));
        add(R"({"id":41,"type":"midi_learn_cancel"})", req(41, C::MidiLearnCancel{}));
        return t;
    }();
    return table;
}

TEST(ProtocolCommands, EveryCommandReadsWithAndWithoutItsOptionalFields) {
    std::vector<bool> seen(COMMAND_COUNT, false);
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.line);
        auto r = parse_request(c.line);
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_EQ(r->command.type(), c.expected.command.type());
        EXPECT_TRUE(*r == c.expected);
        seen[r->command.kind.index()] = true;
    }
    for (std::size_t i = 0; i < COMMAND_COUNT; ++i) EXPECT_TRUE(seen[i]) << "no case for " << command_name(i);
}

TEST(ProtocolCommands, EveryCommandWrittenReadsBackAsItself) {
    // The writer and the reader walk one field list: what one writes, with or without the optional
    // fields, the other reads as the same request, nested records and their defaults included.
    for (const Case& c : cases()) {
        const std::string line = to_json_line(c.expected);
        SCOPED_TRACE(line);
        auto r = parse_request(line);
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_TRUE(*r == c.expected) << c.line;
    }
}

TEST(ProtocolCommands, TypeMayBeGivenAsItsIndex) {
    for (std::size_t i = 0; i < COMMAND_COUNT; ++i) {
        // Find the table's line for this command and give its "type" as the index instead.
        for (const Case& c : cases()) {
            if (c.expected.command.kind.index() != i) continue;
            std::string line = c.line;
            const std::string name = "\"type\":\"" + std::string(command_name(i)) + "\"";
            const auto at = line.find(name);
            ASSERT_NE(at, std::string::npos);
            line.replace(at, name.size(), "\"type\":" + std::to_string(i));
            auto r = parse_request(line);
            ASSERT_TRUE(r.ok()) << line << " -> " << r.error();
            EXPECT_TRUE(*r == c.expected) << line;
            break;
        }
    }
}

TEST(ProtocolCommands, RealsOutsideTheFloatRangeReadAsInfinities) {
    auto r = parse_request(R"({"id":1,"type":"set_control","block":0,"control":0,"value":-1e39})");
    ASSERT_TRUE(r.ok()) << r.error();
    const float v = std::get<C::SetControl>(r->command.kind).value;
    EXPECT_TRUE(std::isinf(v) && v < 0);
    auto levels = parse_request(R"({"id":1,"type":"set_levels","input_db":1e39,"output_db":3.4028235e38})");
    ASSERT_TRUE(levels.ok()) << levels.error();
    EXPECT_EQ(std::get<C::SetLevels>(levels->command.kind).input_db, std::numeric_limits<float>::infinity());
    EXPECT_EQ(std::get<C::SetLevels>(levels->command.kind).output_db, std::numeric_limits<float>::max());
}

TEST(ProtocolCommands, TextsArriveDecoded) {
    auto r = parse_request(R"({"id":1,"type":"load_voice","name":"caf\u00e9 \"1\"\n\ud83c\udfb8","wav":"caf\u00c3\u00a9/\/"})");
    ASSERT_TRUE(r.ok()) << r.error();
    const auto& load = std::get<C::LoadVoice>(r->command.kind);
    EXPECT_EQ(load.name, "caf\xC3\xA9 \"1\"\n\xF0\x9F\x8E\xB8");
    EXPECT_EQ(load.wav, "caf\xC3\x83\xC2\xA9//");
}

TEST(ProtocolCommands, AFiftyMegabyteLineIsRead) {
    std::string text(50u * 1024 * 1024, 'A');
    for (std::size_t i = 0; i < text.size(); i += 4096) text[i] = '+';
    const std::string line = R"({"id":9,"type":"put_asset","asset":"x","format":"wav","text":")" + text + "\"}";
    auto r = parse_request(line);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(std::get<C::PutAsset>(r->command.kind).text, text);
}

TEST(Metronome, IsValidTestsEachRangeAtItsBounds) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Row {
        Metronome m;
        bool valid;
    };
    const auto with = [](auto change) {
        Metronome m;
        change(m);
        return m;
    };
    const Row rows[] = {
        {Metronome{}, true},
        {with([](Metronome& m) { m.on = true; m.keep_one = false; }), true},
        {with([](Metronome& m) { m.bpm = 20; }), true},
        {with([](Metronome& m) { m.bpm = 400; }), true},
        {with([](Metronome& m) { m.bpm = 19.99f; }), false},
        {with([](Metronome& m) { m.bpm = 400.01f; }), false},
        {with([&](Metronome& m) { m.bpm = nan; }), false},
        {with([&](Metronome& m) { m.bpm = inf; }), false},
        {with([](Metronome& m) { m.beats = 1; }), true},
        {with([](Metronome& m) { m.beats = 16; }), true},
        {with([](Metronome& m) { m.beats = 0; }), false},
        {with([](Metronome& m) { m.beats = 17; }), false},
        {with([](Metronome& m) { m.unit = 2; }), true},
        {with([](Metronome& m) { m.unit = 8; }), true},
        {with([](Metronome& m) { m.unit = 16; }), true},
        {with([](Metronome& m) { m.unit = 0; }), false},
        {with([](Metronome& m) { m.unit = 1; }), false},
        {with([](Metronome& m) { m.unit = 3; }), false},
        {with([](Metronome& m) { m.unit = 6; }), false},
        {with([](Metronome& m) { m.unit = 12; }), false},
        {with([](Metronome& m) { m.unit = 32; }), false},
        {with([](Metronome& m) { m.volume = 0; }), true},
        {with([](Metronome& m) { m.volume = -0.0f; }), true},
        {with([](Metronome& m) { m.volume = 1; }), true},
        {with([](Metronome& m) { m.volume = std::nextafter(1.0f, 2.0f); }), false},
        {with([](Metronome& m) { m.volume = -std::numeric_limits<float>::denorm_min(); }), false},
        {with([&](Metronome& m) { m.volume = nan; }), false},
        {with([](Metronome& m) { m.drop = 1; }), true},
        {with([](Metronome& m) { m.drop = -0.0f; }), true},
        {with([](Metronome& m) { m.drop = std::nextafter(1.0f, 2.0f); }), false},
        {with([](Metronome& m) { m.drop = -1e-30f; }), false},
        {with([&](Metronome& m) { m.drop = nan; }), false},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) EXPECT_EQ(rows[i].m.is_valid(), rows[i].valid) << "row " << i;
}

}  // namespace
}  // namespace ondrel::protocol

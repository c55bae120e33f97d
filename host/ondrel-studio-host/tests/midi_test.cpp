#include "ondrel-studio-host/midi.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <utility>

namespace ondrel::host {
namespace {

namespace p = ondrel::protocol;
using Bytes = std::vector<std::uint8_t>;

// The ports of a pretend MIDI system and what its connections did. Names that are none cannot be read.
struct FakeSystem {
    std::vector<std::optional<std::string>> inputs;
    std::vector<std::optional<std::string>> outputs;
    std::set<std::string> inputs_that_fail;
    std::set<std::string> outputs_that_fail;
    std::optional<std::string> send_failure;  // every send fails with this text
    std::multiset<std::string> open_inputs;
    std::multiset<std::string> open_outputs;
    std::map<std::string, MidiReceiver> receivers;
    std::vector<std::pair<std::string, Bytes>> sent;
    int clients_made = 0;
    std::vector<MidiFilter> filters;
    bool connections_lost = false;  // every connection went with the system (a server that ended)
    std::set<std::string> unlinked;  // ports whose connections the other side dropped
    std::vector<std::string> linked_elsewhere;  // links the system saw made since it was last asked
};

struct FakeInputConnection final : MidiInputConnection {
    FakeInputConnection(std::shared_ptr<FakeSystem> s, std::string n) : system(std::move(s)), name(std::move(n)) {
        system->open_inputs.insert(name);
    }
    bool lost() const override { return system->connections_lost || system->unlinked.count(name); }
    ~FakeInputConnection() override {
        system->open_inputs.erase(system->open_inputs.find(name));
        system->receivers.erase(name);
    }
    std::shared_ptr<FakeSystem> system;
    std::string name;
};

struct FakeOutputConnection final : MidiOutputConnection {
    FakeOutputConnection(std::shared_ptr<FakeSystem> s, std::string n) : system(std::move(s)), name(std::move(n)) {
        system->open_outputs.insert(name);
    }
    ~FakeOutputConnection() override { system->open_outputs.erase(system->open_outputs.find(name)); }
    bool lost() const override { return system->connections_lost || system->unlinked.count(name); }
    Result<void> send(std::span<const std::uint8_t> message) override {
        if (system->send_failure) return error(*system->send_failure);
        system->sent.emplace_back(name, Bytes(message.begin(), message.end()));
        return {};
    }
    std::shared_ptr<FakeSystem> system;
    std::string name;
};

struct FakeInputClient final : MidiInputClient {
    explicit FakeInputClient(std::shared_ptr<FakeSystem> s) : system(std::move(s)) {}
    std::size_t port_count() override { return system->inputs.size(); }
    std::optional<std::string> port_name(std::size_t i) override { return system->inputs.at(i); }
    void set_filter(MidiFilter f) override { system->filters.push_back(f); }
    Result<std::unique_ptr<MidiInputConnection>> connect(std::size_t i, const std::string& name,
                                                         MidiReceiver receiver) override {
        EXPECT_EQ(name, "Ondrel Studio");
        const std::string port = *system->inputs.at(i);
        if (system->inputs_that_fail.count(port)) return error("the port is busy");
        system->receivers[port] = std::move(receiver);
        return std::unique_ptr<MidiInputConnection>(std::make_unique<FakeInputConnection>(system, port));
    }
    std::shared_ptr<FakeSystem> system;
};

struct FakeOutputClient final : MidiOutputClient {
    explicit FakeOutputClient(std::shared_ptr<FakeSystem> s) : system(std::move(s)) {}
    std::size_t port_count() override { return system->outputs.size(); }
    std::optional<std::string> port_name(std::size_t i) override { return system->outputs.at(i); }
    Result<std::unique_ptr<MidiOutputConnection>> connect(std::size_t i, const std::string& name) override {
        EXPECT_EQ(name, "Ondrel Studio");
        const std::string port = *system->outputs.at(i);
        if (system->outputs_that_fail.count(port)) return error("the port is busy");
        return std::unique_ptr<MidiOutputConnection>(std::make_unique<FakeOutputConnection>(system, port));
    }
    std::shared_ptr<FakeSystem> system;
};

struct FakeFacility final : MidiFacility {
    explicit FakeFacility(std::shared_ptr<FakeSystem> s) : system(std::move(s)) {}
    std::unique_ptr<MidiInputClient> input_client() override {
        ++system->clients_made;
        return std::make_unique<FakeInputClient>(system);
    }
    std::unique_ptr<MidiOutputClient> output_client() override {
        ++system->clients_made;
        return std::make_unique<FakeOutputClient>(system);
    }
    std::vector<std::string> take_linked() override { return std::exchange(system->linked_elsewhere, {}); }
    std::shared_ptr<FakeSystem> system;
};

struct MidiPortsTest : ::testing::Test {
    std::shared_ptr<FakeSystem> system = std::make_shared<FakeSystem>();
    EventChannel channel = make_event_channel();
    std::unique_ptr<MidiConnections> midi;

    void make() { midi = std::make_unique<MidiConnections>(std::make_unique<FakeFacility>(system), channel.sender); }
    std::optional<std::vector<p::MidiDevice>> ports_logging(std::string& log) {
        ::testing::internal::CaptureStderr();
        auto list = midi->ports();
        log = ::testing::internal::GetCapturedStderr();
        return list;
    }
};

TEST_F(MidiPortsTest, ConnectionsLostWithTheirSystemAreMadeAgainWhenTheirPortsAreListed) {
    system->inputs = {"Pad"};
    system->outputs = {"Pad"};
    make();
    ASSERT_TRUE(midi->ports());
    const int made = system->clients_made;
    system->connections_lost = true;
    (void)midi->ports();  // the same names: no list, but the connections are made again
    system->connections_lost = false;
    EXPECT_EQ(system->clients_made, made + 2);  // one new input and one new output connection
    EXPECT_EQ(system->open_inputs, (std::multiset<std::string>{"Pad"}));
    EXPECT_EQ(system->open_outputs, (std::multiset<std::string>{"Pad"}));
    (void)midi->ports();
    EXPECT_EQ(system->clients_made, made + 2);  // kept while they work
}

TEST_F(MidiPortsTest, ThePortsLinkedSinceTheLastCallAreTold) {
    using Names = std::vector<std::string>;
    system->inputs = {"Pad", "Knobs"};
    system->outputs = {"Pad"};
    make();
    ASSERT_TRUE(midi->ports());
    EXPECT_EQ(midi->take_linked(), (Names{"Knobs", "Pad"}));  // new ones, each once
    (void)midi->ports();
    EXPECT_EQ(midi->take_linked(), Names{});

    // The other side dropped its link (its ports made anew): the connections are made again.
    system->unlinked = {"Pad"};
    (void)midi->ports();
    system->unlinked.clear();
    EXPECT_EQ(system->open_inputs, (std::multiset<std::string>{"Knobs", "Pad"}));
    EXPECT_EQ(system->open_outputs, (std::multiset<std::string>{"Pad"}));
    EXPECT_EQ(midi->take_linked(), Names{"Pad"});

    // A link that someone else made again, as the MIDI system tells.
    system->linked_elsewhere = {"Knobs"};
    (void)midi->ports();
    EXPECT_EQ(midi->take_linked(), Names{"Knobs"});
}

TEST_F(MidiPortsTest, OneDevicePerNameWithItsDirections) {
    system->inputs = {"Pad", "Keys", "Pad", std::nullopt, "Ondrel Studio"};
    system->outputs = {"Pad", "Lights"};
    make();
    const auto list = midi->ports();
    ASSERT_TRUE(list);
    EXPECT_EQ(*list, (std::vector<p::MidiDevice>{
                         {"Keys", true, false}, {"Lights", false, true}, {"Ondrel Studio", true, false}, {"Pad", true, true}}));
    EXPECT_EQ(system->open_inputs, (std::multiset<std::string>{"Keys", "Ondrel Studio", "Pad"}));
    EXPECT_EQ(system->open_outputs, (std::multiset<std::string>{"Lights", "Pad"}));
    for (const MidiFilter& f : system->filters) {
        EXPECT_TRUE(f.sysex && f.timing && f.active_sensing);
    }
    EXPECT_EQ(system->filters.size(), 3u);
}

TEST(PairPorts, AControllersPortsAreOneDeviceNamedAfterItsClient) {
    using Names = std::vector<std::string>;
    struct Case {
        const char* what;
        Names inputs;   // the ports we read: the controllers' outputs
        Names outputs;  // the ports we write: their inputs
        std::vector<MidiController> devices;
    };
    const std::vector<Case> cases{
        {"a JACK client with an in and an out", {"FootCtl:out"}, {"FootCtl:in"}, {{"FootCtl", "FootCtl:out", "FootCtl:in"}}},
        {"a client's only two ports, whatever their names", {"Pedal:knobs"}, {"Pedal:lights"},
         {{"Pedal", "Pedal:knobs", "Pedal:lights"}}},
        {"an ALSA port open both ways keeps its name", {"Pad:Pad MIDI 1 20:0"}, {"Pad:Pad MIDI 1 20:0"},
         {{"Pad:Pad MIDI 1 20:0", "Pad:Pad MIDI 1 20:0", "Pad:Pad MIDI 1 20:0"}}},
        {"an ALSA client's two directions", {"FootCtl:FootCtl out 128:1"}, {"FootCtl:FootCtl in 128:0"},
         {{"FootCtl", "FootCtl:FootCtl out 128:1", "FootCtl:FootCtl in 128:0"}}},
        {"two ALSA clients of one name keep their ports' names", {"Twin:out 20:0", "Twin:out 24:0"},
         {"Twin:in 20:1", "Twin:in 24:1"},
         {{"Twin:in 20:1", std::nullopt, "Twin:in 20:1"},
          {"Twin:in 24:1", std::nullopt, "Twin:in 24:1"},
          {"Twin:out 20:0", "Twin:out 20:0", std::nullopt},
          {"Twin:out 24:0", "Twin:out 24:0", std::nullopt}}},
        {"several pairs by the names of their ports", {"system:midi_capture_1", "system:midi_capture_2"},
         {"system:midi_playback_2", "system:midi_playback_1"},
         {{"system:midi_1", "system:midi_capture_1", "system:midi_playback_1"},
          {"system:midi_2", "system:midi_capture_2", "system:midi_playback_2"}}},
        {"a pair among other ports, and one left alone", {"Keys:out", "Keys:aux out", "Keys:MIDI 1 Output"},
         {"Keys:in", "Keys:MIDI 1 Input"},
         {{"Keys", "Keys:out", "Keys:in"},
          {"Keys:MIDI 1", "Keys:MIDI 1 Output", "Keys:MIDI 1 Input"},
          {"Keys:aux out", "Keys:aux out", std::nullopt}}},
        {"a bridge's bracketed directions", {"a2j:Pad [20] (capture): Pad MIDI 1", "a2j:Keys [24] (capture): Keys"},
         {"a2j:Pad [20] (playback): Pad MIDI 1"},
         {{"a2j:Keys [24] (capture): Keys", "a2j:Keys [24] (capture): Keys", std::nullopt},
          {"a2j:Pad [20]: Pad MIDI 1", "a2j:Pad [20] (capture): Pad MIDI 1", "a2j:Pad [20] (playback): Pad MIDI 1"}}},
        {"ports that do not match stay apart", {"Box:a", "Box:b"}, {"Box:c"},
         {{"Box:a", "Box:a", std::nullopt}, {"Box:b", "Box:b", std::nullopt}, {"Box:c", std::nullopt, "Box:c"}}},
        {"two ports matching one stay apart", {"Box:out", "Box:output"}, {"Box:in"},
         {{"Box:in", std::nullopt, "Box:in"}, {"Box:out", "Box:out", std::nullopt}, {"Box:output", "Box:output", std::nullopt}}},
        {"a pair whose name a port has keeps its ports' names", {"Sys:out", "Sys"}, {"Sys:in"},
         {{"Sys", "Sys", std::nullopt}, {"Sys:in", std::nullopt, "Sys:in"}, {"Sys:out", "Sys:out", std::nullopt}}},
        {"names without a client are never paired", {"Keys"}, {"Lights"},
         {{"Keys", "Keys", std::nullopt}, {"Lights", std::nullopt, "Lights"}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pair_ports(c.inputs, c.outputs), c.devices) << c.what;
        // The order the system lists its ports in does not matter.
        EXPECT_EQ(pair_ports(Names(c.inputs.rbegin(), c.inputs.rend()), Names(c.outputs.rbegin(), c.outputs.rend())),
                  c.devices)
            << c.what;
    }
}

TEST_F(MidiPortsTest, AControllersTwoPortsAreOneDeviceThatReadsAndIsWritten) {
    using Names = std::vector<std::string>;
    system->inputs = {"FootCtl:out", "Keys:out"};
    system->outputs = {"FootCtl:in"};
    make();
    const auto list = midi->ports();
    ASSERT_TRUE(list);
    EXPECT_EQ(*list, (std::vector<p::MidiDevice>{{"FootCtl", true, true, {"FootCtl:out", "FootCtl:in"}},
                                                 {"Keys:out", true, false}}));
    EXPECT_EQ(midi->take_linked(), (Names{"FootCtl", "Keys:out"}));

    // What it plays comes under its name, and what is sent to that name reaches its input port.
    system->receivers["FootCtl:out"](Bytes{0xB0, 0x07, 0x40});
    const Received got = channel.receiver.receive(Clock::now());
    ASSERT_EQ(got.kind, Received::Kind::event);
    EXPECT_EQ(std::get<MidiInEvent>(got.event).port, "FootCtl");
    midi->send("FootCtl", {0xB0, 0x07, 0x41});
    EXPECT_EQ(system->sent, (std::vector<std::pair<std::string, Bytes>>{{"FootCtl:in", {0xB0, 0x07, 0x41}}}));
    system->linked_elsewhere = {"FootCtl:in"};
    (void)midi->ports();
    EXPECT_EQ(midi->take_linked(), Names{"FootCtl"});

    // A port that joins a client changes what its ports pair into: the input whose device is
    // named anew is opened again, so that what it plays comes under the new name.
    system->outputs = {"FootCtl:in", "Keys:in"};
    const auto paired = midi->ports();
    ASSERT_TRUE(paired);
    EXPECT_EQ(*paired, (std::vector<p::MidiDevice>{{"FootCtl", true, true, {"FootCtl:out", "FootCtl:in"}},
                                                   {"Keys", true, true, {"Keys:out", "Keys:in"}}}));
    system->receivers["Keys:out"](Bytes{0x90, 0x3C, 0x7F});
    const Received keys = channel.receiver.receive(Clock::now());
    ASSERT_EQ(keys.kind, Received::Kind::event);
    EXPECT_EQ(std::get<MidiInEvent>(keys.event).port, "Keys");
    EXPECT_EQ(system->open_inputs, (std::multiset<std::string>{"FootCtl:out", "Keys:out"}));

    // Unplugged, it goes whole; plugged in again, it is the same device.
    system->inputs = {"Keys:out"};
    system->outputs = {"Keys:in"};
    ASSERT_TRUE(midi->ports());
    EXPECT_EQ(system->open_inputs, (std::multiset<std::string>{"Keys:out"}));
    EXPECT_EQ(system->open_outputs, (std::multiset<std::string>{"Keys:in"}));
    system->inputs = {"FootCtl:out", "Keys:out"};
    system->outputs = {"FootCtl:in", "Keys:in"};
    EXPECT_EQ(midi->ports(), paired);
}

TEST_F(MidiPortsTest, OurOwnPortsAreNeverListedNorOpened) {
    for (const char* own : {"Ondrel Studio:", "Ondrel Studio:Ondrel Studio", "Ondrel Studio-01:Ondrel Studio",
                            "Ondrel Studio-123:out 128:0"}) {
        EXPECT_TRUE(is_own_port(own)) << own;
    }
    for (const char* other : {"Ondrel Studio", "Ondrel Studio-:x", "Ondrel Studio-01", "Ondrel Studio-1a:x",
                              "ondrel studio:x", "My Ondrel Studio:x", "Ondrel Studio 2:x"}) {
        EXPECT_FALSE(is_own_port(other)) << other;
    }
    system->inputs = {"Ondrel Studio:Ondrel Studio", "Ondrel Studio-02:Ondrel Studio", "Ondrel Studio"};
    system->outputs = {"Ondrel Studio-01:Ondrel Studio"};
    make();
    const auto list = midi->ports();
    ASSERT_TRUE(list);
    EXPECT_EQ(*list, (std::vector<p::MidiDevice>{{"Ondrel Studio", true, false}}));
    EXPECT_EQ(system->open_inputs, (std::multiset<std::string>{"Ondrel Studio"}));
    EXPECT_TRUE(system->open_outputs.empty());
}

TEST_F(MidiPortsTest, AListOnlyWhenItChangedAndConnectionsFollowThePorts) {
    system->inputs = {"Pad", "Keys"};
    system->outputs = {"Pad"};
    make();
    ASSERT_TRUE(midi->ports());
    const int clients = system->clients_made;
    EXPECT_FALSE(midi->ports());
    EXPECT_EQ(system->clients_made, clients);  // nothing new to open

    system->inputs = {"Keys"};  // the pad is unplugged
    system->outputs = {};
    const auto shorter = midi->ports();
    ASSERT_TRUE(shorter);
    EXPECT_EQ(*shorter, (std::vector<p::MidiDevice>{{"Keys", true, false}}));
    EXPECT_EQ(system->open_inputs, (std::multiset<std::string>{"Keys"}));
    EXPECT_TRUE(system->open_outputs.empty());

    system->inputs = {"Keys", "Pad"};  // and plugged in again
    ASSERT_TRUE(midi->ports());
    EXPECT_EQ(system->open_inputs, (std::multiset<std::string>{"Keys", "Pad"}));

    // Dropping the object closes every connection.
    midi.reset();
    EXPECT_TRUE(system->open_inputs.empty());
    EXPECT_TRUE(system->receivers.empty());
}

TEST_F(MidiPortsTest, AnOutputThatFailsToOpenIsListedLoggedAtEachCallAndSendsToItAreDropped) {
    system->outputs = {"Lights"};
    system->outputs_that_fail = {"Lights"};
    make();
    std::string log;
    const auto list = ports_logging(log);
    ASSERT_TRUE(list);
    EXPECT_EQ(*list, (std::vector<p::MidiDevice>{{"Lights", false, true}}));
    EXPECT_EQ(log, "ondrel-studio-host: cannot write Lights: the port is busy\n");
    EXPECT_FALSE(ports_logging(log));
    EXPECT_EQ(log, "ondrel-studio-host: cannot write Lights: the port is busy\n");

    ::testing::internal::CaptureStderr();
    midi->send("Lights", {0x90, 0x3C, 0x7F});
    midi->send("Nowhere", {0x90, 0x3C, 0x7F});
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(system->sent.empty());

    system->outputs_that_fail.clear();  // tried again, and now it opens
    EXPECT_FALSE(ports_logging(log));
    EXPECT_EQ(log, "");
    midi->send("Lights", {0x90, 0x3C, 0x7F});
    EXPECT_EQ(system->sent.size(), 1u);
}

TEST_F(MidiPortsTest, AnInputThatFailsToOpenIsListedAndTriedAgainAtEachCall) {
    system->inputs = {"Keys"};
    system->inputs_that_fail = {"Keys"};
    make();
    std::string log;
    const auto list = ports_logging(log);
    ASSERT_TRUE(list);
    EXPECT_EQ(*list, (std::vector<p::MidiDevice>{{"Keys", true, false}}));
    EXPECT_EQ(log, "ondrel-studio-host: cannot read Keys: the port is busy\n");
    EXPECT_FALSE(ports_logging(log));
    EXPECT_EQ(log, "ondrel-studio-host: cannot read Keys: the port is busy\n");
    system->inputs_that_fail.clear();
    EXPECT_FALSE(ports_logging(log));
    EXPECT_EQ(log, "");
    EXPECT_EQ(system->open_inputs, (std::multiset<std::string>{"Keys"}));
}

TEST_F(MidiPortsTest, SendCutsTheBytesIntoWholeMessages) {
    system->outputs = {"Pad"};
    make();
    ASSERT_TRUE(midi->ports());
    struct Case {
        Bytes bytes;
        std::vector<Bytes> messages;
    };
    const std::vector<Case> cases{
        {{0xB0, 0x07, 0x64, 0x90, 0x3C, 0x7F}, {{0xB0, 0x07, 0x64}, {0x90, 0x3C, 0x7F}}},
        {{0xF0, 0x47, 0x00, 0x10, 0xF7, 0xB0, 0x07, 0x64}, {{0xF0, 0x47, 0x00, 0x10, 0xF7}, {0xB0, 0x07, 0x64}}},
        {{0x3C, 0x7F, 0x90, 0x3C, 0x7F}, {{0x3C, 0x7F}, {0x90, 0x3C, 0x7F}}},
        {{0xF8, 0xFA}, {{0xF8}, {0xFA}}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        system->sent.clear();
        midi->send("Pad", c.bytes);
        std::vector<Bytes> got;
        for (auto& [port, bytes] : system->sent) {
            EXPECT_EQ(port, "Pad");
            got.push_back(bytes);
        }
        EXPECT_EQ(got, c.messages);
    }
}

TEST_F(MidiPortsTest, AFailingSendIsLoggedAndDropsTheRest) {
    system->outputs = {"Pad"};
    make();
    ASSERT_TRUE(midi->ports());
    system->send_failure = "the port went away";
    ::testing::internal::CaptureStderr();
    midi->send("Pad", {0xB0, 0x07, 0x64, 0x90, 0x3C, 0x7F});
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "ondrel-studio-host: cannot send to Pad: the port went away\n");
    EXPECT_TRUE(system->sent.empty());
    system->send_failure.reset();  // the next call starts afresh
    midi->send("Pad", {0xB0, 0x07, 0x64, 0x90, 0x3C, 0x7F});
    EXPECT_EQ(system->sent.size(), 2u);
}

TEST_F(MidiPortsTest, InputArrivesOnTheChannelWithItsPortsName) {
    system->inputs = {"Keys"};
    make();
    ASSERT_TRUE(midi->ports());
    ASSERT_EQ(system->receivers.count("Keys"), 1u);
    const Bytes note{0x90, 0x3C, 0x7F};
    system->receivers["Keys"](note);
    const Received got = channel.receiver.receive(Clock::now());
    ASSERT_EQ(got.kind, Received::Kind::event);
    const auto* event = std::get_if<MidiInEvent>(&got.event);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->port, "Keys");
    EXPECT_EQ(event->bytes, note);
}

TEST_F(MidiPortsTest, WithoutAClientTheListIsEmpty) {
    struct NoFacility final : MidiFacility {
        std::unique_ptr<MidiInputClient> input_client() override { return nullptr; }
        std::unique_ptr<MidiOutputClient> output_client() override { return nullptr; }
    };
    MidiConnections none(std::make_unique<NoFacility>(), channel.sender);
    const auto list = none.ports();
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->empty());
    EXPECT_FALSE(none.ports());
}

// A temporary folder of profile files, removed afterwards.
struct ProfileFolder {
    std::filesystem::path path;
    ProfileFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "midi-profiles-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~ProfileFolder() { std::filesystem::remove_all(path); }
    void write(const std::string& name, const std::string& text) const {
        std::ofstream(path / name, std::ios::binary) << text;
    }
};

std::string profile_named(const std::string& name, const std::string& port = "Pad") {
    return R"({"format":"ondrel-midi-profile","version":1,"name":")" + name + R"(","ports":[")" + port + R"("]})";
}

std::pair<std::vector<engine::MidiProfile>, std::string> load_logging(const std::string& folder) {
    ::testing::internal::CaptureStderr();
    auto profiles = load_midi_profiles(folder);
    return {std::move(profiles), ::testing::internal::GetCapturedStderr()};
}

TEST(LoadMidiProfiles, AFolderThatCannotBeListedGivesOneLine) {
    const ProfileFolder folder;
    const std::string missing = (folder.path / "none").string();
    const auto [profiles, log] = load_logging(missing);
    EXPECT_TRUE(profiles.empty());
    EXPECT_EQ(log, "ondrel-studio-host: no MIDI profiles in " + missing + "\n");
}

TEST(LoadMidiProfiles, TakesOnlyLowerCaseJsonFilesQuietlyWhenThereAreNone) {
    const ProfileFolder folder;
    auto [empty, quiet] = load_logging(folder.path.string());
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(quiet, "");
    folder.write("notes.txt", profile_named("Text"));
    folder.write("upper.JSON", profile_named("Upper"));
    folder.write("json", profile_named("Bare"));
    folder.write("tail.json.bak", profile_named("Backup"));
    auto [none, still_quiet] = load_logging(folder.path.string());
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(still_quiet, "");
}

TEST(LoadMidiProfiles, ReadsInByteOrderAndLogsEachFile) {
    const ProfileFolder folder;
    const std::string dir = folder.path.string();
    folder.write("pad.json", profile_named("lower pad", "Pad"));
    folder.write("Pad.json", profile_named("upper pad", "Pad"));
    folder.write("b-refused.json", R"({"format":"ondrel-midi-profile","version":1.0})");
    folder.write("c-broken.json", "{");
    folder.write("d-latin1.json", "\xE9");
    std::filesystem::create_directory(folder.path / "e-folder.json");
    folder.write("f-pads.json", R"({"format":"ondrel-midi-profile","version":1,"name":"pads","ports":["Pad"],
        "pad_colour":"F0 {pad} {r} {g} {b} F7"})");
    const auto [profiles, log] = load_logging(dir);
    ASSERT_EQ(profiles.size(), 3u);
    EXPECT_EQ(profiles[0].name, "upper pad");
    EXPECT_EQ(profiles[1].name, "pads");
    EXPECT_EQ(profiles[2].name, "lower pad");

    std::vector<std::string> lines;
    for (std::size_t at = 0; at < log.size();) {
        const auto end = log.find('\n', at);
        lines.push_back(log.substr(at, end - at));
        at = end + 1;
    }
    ASSERT_EQ(lines.size(), 7u) << log;
    EXPECT_EQ(lines[0], "ondrel-studio-host: MIDI profile upper pad");
    EXPECT_EQ(lines[1], "ondrel-studio-host: " + dir + "/b-refused.json: version 1.0 is not read here");
    EXPECT_EQ(lines[2].rfind("ondrel-studio-host: " + dir + "/c-broken.json: [json.exception.parse_error", 0), 0u) << lines[2];
    EXPECT_EQ(lines[3], "ondrel-studio-host: " + dir + "/d-latin1.json: the file is not UTF-8 text");
    EXPECT_EQ(lines[4], "ondrel-studio-host: " + dir + "/e-folder.json: Is a directory");
    EXPECT_EQ(lines[5], "ondrel-studio-host: MIDI profile pads");
    EXPECT_EQ(lines[6], "ondrel-studio-host: MIDI profile lower pad");

    // The first fitting profile is the port's, even where a later one has the template it lacks.
    const auto first = std::find_if(profiles.begin(), profiles.end(), [](const auto& pr) { return pr.fits("My Pad 1"); });
    ASSERT_NE(first, profiles.end());
    EXPECT_EQ(first->name, "upper pad");
    EXPECT_FALSE(first->pad_colour);
}

TEST(LoadMidiProfiles, AnEntryThatCannotBeReadIsNamedAndTheRestAreRead) {
    const ProfileFolder folder;
    folder.write("a.json", profile_named("first"));
    folder.write("c.json", profile_named("last"));
    const auto listed = list_folder(folder.path.string());
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->size(), 2u);
    EXPECT_FALSE((*listed)[0].error);
    std::vector<FolderEntry> entries = *listed;
    const auto gone = folder.path / "b.json";
    entries.insert(entries.begin() + 1, {gone, std::make_error_code(std::errc::io_error)});
    // A listing that fails part way keeps what it gave before, with the folder named.
    entries.push_back({folder.path, std::make_error_code(std::errc::io_error)});
    ::testing::internal::CaptureStderr();
    const auto profiles = load_midi_profiles(entries);
    const std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(profiles.size(), 2u);
    EXPECT_EQ(profiles[0].name, "first");
    EXPECT_EQ(profiles[1].name, "last");
    const std::string io = std::make_error_code(std::errc::io_error).message();
    EXPECT_NE(log.find("ondrel-studio-host: " + gone.string() + ": " + io + "\n"), std::string::npos) << log;
    EXPECT_NE(log.find("ondrel-studio-host: " + folder.path.string() + ": " + io + "\n"), std::string::npos) << log;
}

}  // namespace
}  // namespace ondrel::host

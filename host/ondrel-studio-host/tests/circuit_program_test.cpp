// A circuit block through the real program: a netlist sent as an asset and added to the rig builds,
// and learned laws sent as an asset are set on the running block and switched off again.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include <nlohmann/json.hpp>

#include "host_process.hpp"
#include "ondrel-spice/tests/chain_netlist.hpp"
#include "ondrel-studio/asset_id.hpp"

namespace ondrel::host::testing {
namespace {

TEST(HostProgram, ANetlistAddedToTheRigBuildsWithoutError) {
    const std::string netlist =
        "diode clipper\n.model si D(IS=2.52n N=1.752)\nVin in 0\nR1 in clip 1k\nD1 clip 0 si\nD2 0 clip si\n"
        "Pvol clip out 0 100k pos=0.5\n.input Vin\n.output out\n";
    const std::string id = protocol::asset_id(netlist);
    HostProcess host;
    host.write_line(
        nlohmann::json{{"id", 1}, {"type", "put_asset"}, {"asset", id}, {"format", "netlist"}, {"text", netlist}}
            .dump());
    ASSERT_EQ(host.read_line(), R"({"type":"done","request":1})");
    host.write_line(nlohmann::json{{"id", 2}, {"type", "add_block"}, {"at", 0}, {"asset", id}}.dump());
    nlohmann::json state;
    for (;;) {
        const std::optional<std::string> line = host.read_line();
        ASSERT_TRUE(line) << host.error_text();
        const nlohmann::json m = nlohmann::json::parse(*line);
        if (m["type"] == "state") state = m["state"];
        if (m["type"] == "done") break;
        ASSERT_NE(m["type"], "refused") << *line;
    }
    const nlohmann::json& blocks = state["rig"]["blocks"];
    ASSERT_EQ(blocks.size(), 1u) << state.dump();
    EXPECT_TRUE(blocks[0]["build"]["error"].is_null()) << blocks[0].dump();
    EXPECT_EQ(blocks[0]["controls"], nlohmann::json::parse(R"([{"name":"vol","value":0.5}])")) << blocks[0].dump();
}

// Sends one request and reads its lines up to "done" or "refused"; gives the last state message's
// "state" (null when none came) and the refusal's detail (empty when it was done).
std::pair<nlohmann::json, std::string> ask(HostProcess& host, const nlohmann::json& request) {
    host.write_line(request.dump());
    nlohmann::json state;
    for (;;) {
        const std::optional<std::string> line = host.read_line();
        if (!line) {
            ADD_FAILURE() << "no answer to " << request.dump() << ": " << host.error_text();
            return {state, "no answer"};
        }
        const nlohmann::json m = nlohmann::json::parse(*line);
        if (m["type"] == "state") state = m["state"];
        if (m["type"] == "done") return {state, ""};
        if (m["type"] == "refused") return {state, m["detail"].get<std::string>()};
    }
}

// A delay of more than ten seconds would hold its whole length in memory: the block is added, but
// its build reports the refusal instead of allocating the line.
TEST(HostProgram, ADelayLongerThanTenSecondsIsRefusedAtBuild) {
    using nlohmann::json;
    const std::string netlist = "echo\nVin in 0\nR0 in 0 1k\nA1 out 0 in 0 delay=20833.4\nR1 out 0 1k\n.input Vin\n.output out\n";
    const std::string id = protocol::asset_id(netlist);
    HostProcess host;
    ASSERT_EQ(ask(host, json{{"id", 1}, {"type", "put_asset"}, {"asset", id}, {"format", "netlist"}, {"text", netlist}})
                  .second,
              "");
    const auto [state, refusal] = ask(host, json{{"id", 2}, {"type", "add_block"}, {"at", 0}, {"asset", id}});
    const json& blocks = state["rig"]["blocks"];
    ASSERT_EQ(blocks.size(), 1u) << state.dump() << refusal;
    EXPECT_EQ(blocks[0]["build"]["error"], "unsupported circuit: delay `A1` is longer than 10 s") << blocks[0].dump();
}

// A beat grid that is not finite cannot place a beat: the take is refused before it starts.
TEST(HostProgram, AVoiceTargetWhoseBeatIsNotFiniteIsRefused) {
    HostProcess host;
    const struct {
        const char* beat;
        const char* detail;
    } cases[] = {
        {R"({"first":1e39,"period":0.5})", "a beat every 0.5 s is not a beat (more than 0.1 s)"},
        {R"({"first":0,"period":1e39})", "a beat every inf s is not a beat (more than 0.1 s)"},
        {R"({"first":0,"period":-1e39})", "a beat every -inf s is not a beat (more than 0.1 s)"},
    };
    int id = 1;
    for (const auto& c : cases) {
        const auto [state, refusal] =
            ask(host, nlohmann::json::parse(std::string(R"({"type":"record_voice","recording":true,"target":{"notes":[],"beat":)") +
                                            c.beat + "}, \"id\":" + std::to_string(id++) + "}"));
        EXPECT_EQ(refusal, c.detail) << c.beat;
    }
}

TEST(HostProgram, LearnedLawsAreSetOnARunningCircuitAndSwitchedOff) {
    const std::string netlist =
        "diode clipper\n.model si D(IS=2.52n N=1.752)\nVin in 0\nR1 in clip 1k\nD1 clip 0 si\nD2 0 clip si\n"
        "Pvol clip out 0 100k pos=0.5\n.input Vin\n.output out\n";
    const std::string laws =
        "ondrel-spice micro 1\nnets 2\n"
        "signature diode-pair D1 #0\nports 1\ninput_mean 0\ninput_scale 1\noutput_scale 0.001\nlow -2\nhigh 2\n"
        "layers 1\nlayer 1 1\nw 5\nb 0\n"
        "signature diode D3 #4\nports 1\ninput_mean 0\ninput_scale 1\noutput_scale 0.001\nlow -2\nhigh 2\n"
        "layers 1\nlayer 1 1\nw 5\nb 0\n";
    const std::string circuit = protocol::asset_id(netlist);
    const std::string learned = protocol::asset_id(laws);
    HostProcess host;
    using nlohmann::json;
    ASSERT_EQ(ask(host, json{{"id", 1}, {"type", "put_asset"}, {"asset", circuit}, {"format", "netlist"},
                                  {"text", netlist}})
                  .second,
              "");
    ASSERT_EQ(ask(host, json{{"id", 2}, {"type", "put_asset"}, {"asset", learned}, {"format", "laws"}, {"text", laws}})
                  .second,
              "");
    const auto [added, added_refusal] = ask(host, json{{"id", 3}, {"type", "add_block"}, {"at", 0}, {"asset", circuit}});
    ASSERT_EQ(added_refusal, "");
    const json id = added["rig"]["blocks"][0]["id"];

    const auto [on, on_refusal] = ask(host, json{{"id", 4}, {"type", "set_laws"}, {"block", id}, {"laws", learned}});
    ASSERT_EQ(on_refusal, "");
    const json& block = on["rig"]["blocks"][0];
    EXPECT_EQ(block["laws"], learned) << block.dump();
    EXPECT_EQ(block["learned"], true) << block.dump();
    EXPECT_EQ(block["build"]["learned"], 1) << block.dump();
    EXPECT_TRUE(block["build"]["error"].is_null()) << block.dump();
    EXPECT_EQ(block["build"]["warnings"],
              json::array({"learned law `diode D3 #4` left out: unsupported circuit: micro network: the circuit has no "
                           "device 4"}))
        << block.dump();

    const auto [off, off_refusal] = ask(host, json{{"id", 5}, {"type", "set_laws"}, {"block", id}, {"laws", nullptr}});
    ASSERT_EQ(off_refusal, "");
    EXPECT_FALSE(off["rig"]["blocks"][0].value("learned", false)) << off.dump();
    EXPECT_EQ(off["rig"]["blocks"][0]["laws"], learned) << off.dump();

    EXPECT_EQ(ask(host, json{{"id", 6}, {"type", "set_laws"}, {"block", id}, {"laws", circuit}}).second,
              circuit + " is not a set of learned laws");
}

}  // namespace
}  // namespace ondrel::host::testing

namespace ondrel::host::testing {
namespace {

using ondrel::spice::testing::resistor_chain;

// A netlist past the node bound is refused at its build, at once, and the host goes on answering;
// a looper's 46 MB come without a pass over them. The times these take are figures of the benches
// (the largest chain allowed, a looper's preparation), not of this test.
TEST(HostProgram, AnOversizedCircuitIsRefusedAtBuildAndTheHostGoesOnAnswering) {
    using nlohmann::json;
    const std::string netlist = resistor_chain(4000, 0);
    const std::string id = protocol::asset_id(netlist);
    HostProcess host;
    ASSERT_EQ(ask(host, json{{"id", 1}, {"type", "put_asset"}, {"asset", id}, {"format", "netlist"}, {"text", netlist}})
                  .second,
              "");
    const auto [state, refusal] = ask(host, json{{"id", 2}, {"type", "add_block"}, {"at", 0}, {"asset", id}});
    ASSERT_EQ(refusal, "");
    ASSERT_EQ(state["rig"]["blocks"].size(), 1u) << state.dump();
    // Refused at the first node past the bound: the rest of the chain is never read.
    EXPECT_EQ(state["rig"]["blocks"][0]["build"]["error"],
              "unsupported circuit: the circuit has 401 nodes, more than the 400 it may have")
        << state["rig"]["blocks"][0].dump();
    const std::string looper = protocol::asset_id("looper");
    ASSERT_EQ(ask(host, json{{"id", 3}, {"type", "put_asset"}, {"asset", looper}, {"format", "looper"}, {"text", "looper"}})
                  .second,
              "");
    const auto [looped, looper_refusal] = ask(host, json{{"id", 5}, {"type", "add_block"}, {"at", 1}, {"asset", looper}});
    EXPECT_EQ(looped["rig"]["blocks"].size(), 2u) << looper_refusal;
    const auto [now, none] = ask(host, json{{"id", 6}, {"type", "get_state"}});
    EXPECT_EQ(none, "");
    EXPECT_FALSE(now.is_null());
}

// A netlist far past its bounds is refused before it is read whole, and a request written right
// behind its block is answered once the refusal is made. How soon is a figure of the heavy
// request bench; here the limit is only one against a hang.
TEST(HostProgram, ARequestRightAfterARefusedNetlistIsAnswered) {
    using nlohmann::json;
    const std::string far = resistor_chain(20000, 0);
    const struct Case {
        std::string netlist;
        std::string error;
    } cases[] = {
        {far, "unsupported circuit: the netlist has " + std::to_string(far.size()) +
                  " bytes, more than the 262144 it may have"},
        {resistor_chain(4000, 0), "unsupported circuit: the circuit has 401 nodes, more than the 400 it may have"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        const std::string& netlist = c.netlist;
        const std::string id = protocol::asset_id(netlist);
        HostProcess host;
        ASSERT_EQ(
            ask(host, json{{"id", 1}, {"type", "put_asset"}, {"asset", id}, {"format", "netlist"}, {"text", netlist}})
                .second,
            "");
        host.write_raw(json{{"id", 2}, {"type", "add_block"}, {"at", 0}, {"asset", id}}.dump() + "\n" +
                       json{{"id", 3}, {"type", "set_levels"}, {"input_db", -6}, {"output_db", 0}}.dump() + "\n");
        json built;
        bool levels_done = false;
        while (!levels_done) {
            const std::optional<std::string> line = host.read_line(std::chrono::milliseconds(120000));
            ASSERT_TRUE(line) << host.error_text();
            const json m = json::parse(*line);
            if (m["type"] == "state" && m["state"]["rig"]["blocks"].size() == 1) built = m["state"]["rig"]["blocks"][0];
            if (m["type"] == "refused") FAIL() << *line;
            if (m["type"] == "done" && m["request"] == 3) levels_done = true;
        }
        EXPECT_EQ(built["build"]["error"], c.error) << built.dump();
        const auto [now, refusal] = ask(host, json{{"id", 4}, {"type", "get_state"}});
        EXPECT_EQ(refusal, "");
        EXPECT_EQ(now["rig"]["input_db"], -6) << now.dump();
    }
}

// The largest circuit a netlist may hold takes long to build; "get_state" sent right behind it is
// answered first, with the rig as it was, and a request after that waits its turn, so the rig
// still changes in the order asked.
TEST(HostProgram, GetStateIsAnsweredWhileALargeCircuitBuilds) {
    using nlohmann::json;
    const std::string netlist = resistor_chain(399, 199);
    const std::string id = protocol::asset_id(netlist);
    HostProcess host;
    ASSERT_EQ(ask(host, json{{"id", 1}, {"type", "put_asset"}, {"asset", id}, {"format", "netlist"}, {"text", netlist}})
                  .second,
              "");
    host.write_raw(json{{"id", 2}, {"type", "add_block"}, {"at", 0}, {"asset", id}}.dump() + "\n" +
                   json{{"id", 3}, {"type", "get_state"}}.dump() + "\n" +
                   json{{"id", 4}, {"type", "set_bypass"}, {"block", 1}, {"bypassed", true}}.dump() + "\n");
    std::vector<std::string> order;
    std::vector<json> states;
    while (order.size() < 3) {
        const std::optional<std::string> line = host.read_line(std::chrono::milliseconds(120000));
        ASSERT_TRUE(line) << host.error_text();
        const json m = json::parse(*line);
        if (m["type"] == "state") states.push_back(m["state"]);
        if (m["type"] == "done" || m["type"] == "refused") order.push_back(m["type"].get<std::string>() + " " + m["request"].dump());
    }
    EXPECT_EQ(order, (std::vector<std::string>{"done 3", "done 2", "done 4"}));
    ASSERT_EQ(states.size(), 3u);
    EXPECT_EQ(states[0]["rig"]["blocks"].size(), 0u) << states[0].dump();
    EXPECT_EQ(states[1]["rig"]["blocks"].size(), 1u);
    EXPECT_EQ(states[2]["rig"]["blocks"][0]["bypassed"], true) << states[2].dump();
}

}  // namespace
}  // namespace ondrel::host::testing

// A circuit block through the real program: a netlist sent as an asset and added to the rig builds.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "host_process.hpp"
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

}  // namespace
}  // namespace ondrel::host::testing

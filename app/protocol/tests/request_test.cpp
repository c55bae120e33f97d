#include "app/protocol/request.hpp"
#include "app/protocol/tests/request_samples.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

namespace ondrel::app {
namespace {

TEST(Request, goldenLinesOfEveryCommand) {
    std::set<std::string_view> types;
    for (const RequestSample& row : requestSamples()) {
        SCOPED_TRACE(row.name);
        Request request{7, row.command};
        std::string head = std::string(R"({"id":7,"type":")") + std::string(row.command.type()) + "\"";
        std::string fields = row.fields;
        EXPECT_EQ(request.toLine(), head + (fields.empty() ? "" : "," + fields) + "}");
        types.insert(row.command.type());
    }
    EXPECT_EQ(types.size(), 41u);
    EXPECT_EQ(std::variant_size_v<Command::variant>, 41u);
}

TEST(Request, headIsIdThenType) {
    EXPECT_EQ((Request{7, GetState{}}.toLine()), R"({"id":7,"type":"get_state"})");
    Json json = Request{12, SetBypass{3, true}}.toJson();
    std::vector<std::string> keys;
    for (auto& [key, value] : json.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "type", "block", "bypassed"}));
}

TEST(Request, lineBreakInsideATextIsEscaped) {
    std::string line = Request{1, LoadVoice{"a\nb", ""}}.toLine();
    EXPECT_EQ(line.find('\n'), std::string::npos);
    EXPECT_NE(line.find(R"("a\nb")"), std::string::npos);
}

TEST(Request, doublesReadBackExactly) {
    for (double value : {0.1, 1.0 / 3.0, 1e-300, 123456789.125, -0.0, 5e20}) {
        Json json = Json::parse(Request{1, SetControl{0, 0, value}}.toLine());
        ASSERT_TRUE(json["value"].is_number_float()) << value;
        EXPECT_EQ(json["value"].get<double>(), value);
    }
}

TEST(Request, nonFiniteValuesCannotBeWritten) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_THROW((Request{1, SetControl{0, 0, nan}}.toLine()), WriteError);
    EXPECT_THROW((Request{1, SetLevels{-inf, 0}}.toLine()), WriteError);
    SetRig nested{RigSetup{0, 0, {SetupBlock{"aa", false, 1, {Control{"Gain", inf}}, std::nullopt, false}}}};
    EXPECT_THROW((Request{1, nested}.toLine()), WriteError);
    EXPECT_THROW((Request{1, PlayGuitar{120, {Json{{"tick", nan}}}, false, 0, {}, {}, false}}.toLine()), WriteError);
}

}  // namespace
}  // namespace ondrel::app

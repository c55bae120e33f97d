// The controller's takes and their reports on the simulated engine, on virtual time.
#include "app/engine/mock_engine.hpp"
#include "app/engine/mock_voice.hpp"
#include "app/engine/tests/mock_session.hpp"
#include "app/rig/rig_controller.hpp"

#include <QString>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ondrel::app::testing {
namespace {

std::vector<QString>& logged() {
    static std::vector<QString> lines;
    return lines;
}

void keepLine(QtMsgType, const QMessageLogContext&, const QString& line) {
    logged().push_back(line);
}

// Collects the app's log lines while it lives.
struct LogCapture {
    LogCapture() : previous(qInstallMessageHandler(keepLine)) { logged().clear(); }
    ~LogCapture() { qInstallMessageHandler(previous); }
    QtMessageHandler previous;
};

struct TakesOnMockEngine : ::testing::Test {
    TakesOnMockEngine() {
        ensureQtApp();
        engine.setDelay(Millis{10});
        clock.advance(Millis{20});
    }

    // One take sung live for five seconds, with its report arrived.
    std::shared_ptr<SungTake> singAndWait() {
        rig.recordVoice(true);
        clock.advance(Millis{5000});
        rig.recordVoice(false);
        clock.advance(Millis{500});
        return rig.sungTakes().back();
    }

    // A line from the engine, as the transport hands it on.
    void engineSays(const std::string& line) { emit engine.incoming(line); }

    VirtualClock clock;
    MockEngine engine{clock, demoSeeds()};
    RigController rig{engine, clock};
};

TEST_F(TakesOnMockEngine, aReportIsReadWithItsStandingsUnderStyles) {
    const std::shared_ptr<SungTake> take = singAndWait();
    ASSERT_TRUE(take);
    EXPECT_FALSE(take->name);
    ASSERT_TRUE(take->report);
    const TakeReport& report = *take->report;
    EXPECT_FALSE(report.notes().empty());
    EXPECT_FALSE(report.track().empty());

    // The standings sent beside the report are part of the report object and of its reading.
    ASSERT_TRUE(report.report().contains("styles"));
    ASSERT_EQ(report.report()["styles"].size(), mockStyles().size());
    EXPECT_EQ(report.report()["styles"][0], mockStyles()[0].toJson());
    ASSERT_EQ(report.styles().size(), mockStyles().size());
    EXPECT_EQ(report.styles()[0].style, mockStyles()[0].style);
    EXPECT_TRUE(report.styles().back().profile);
    EXPECT_EQ(report.section("rhythm"), mockVoiceReport(take->seconds).at("rhythm"));
}

TEST_F(TakesOnMockEngine, aLaterReportReplacesTheFirstOnTheSameTake) {
    const std::shared_ptr<SungTake> take = singAndWait();
    ASSERT_TRUE(take && take->report);
    const std::shared_ptr<const Json> first = take->report->reportObject();

    engineSays(R"({"type":"voice_report","take":)" + std::to_string(take->take) +
               R"(,"report":{"notes":[{"start":0,"end":0.5}]}})");
    ASSERT_EQ(rig.sungTakes().size(), 1u);
    EXPECT_EQ(rig.sungTakes()[0], take);  // the same shared take
    ASSERT_TRUE(take->report);
    EXPECT_NE(take->report->reportObject(), first);
    EXPECT_EQ(take->report->notes().size(), 1u);
    EXPECT_FALSE(take->report->report().contains("styles"));

    // A report for a take the controller does not have changes nothing.
    engineSays(R"({"type":"voice_report","take":999,"report":{}})");
    EXPECT_EQ(take->report->notes().size(), 1u);
}

TEST_F(TakesOnMockEngine, aReportThatCannotBeReadIsLoggedAndLeftOut) {
    const std::shared_ptr<SungTake> take = singAndWait();
    ASSERT_TRUE(take && take->report);
    const std::shared_ptr<const TakeReport> kept = take->report;

    LogCapture log;
    engineSays(R"({"type":"voice_take","take":77,"seconds":1.5,"peaks":[0.1]})");
    engineSays(R"({"type":"voice_report","take":77,"report":{"notes":[{"start":"0.5"}]}})");
    ASSERT_EQ(rig.sungTakes().size(), 2u);
    EXPECT_FALSE(rig.sungTakes()[1]->report);
    ASSERT_EQ(logged().size(), 1u);
    EXPECT_TRUE(logged()[0].startsWith("voice: ")) << logged()[0].toStdString();

    // A standing of the wrong kind inside the report object fails the same way; the take's earlier
    // report stays.
    engineSays(R"({"type":"voice_report","take":)" + std::to_string(take->take) +
               R"(,"report":{"phrase_spans":[[1]]},"styles":[{"style":"pop"}]})");
    EXPECT_EQ(take->report, kept);
    EXPECT_EQ(logged().size(), 2u);

    // The controller goes on: the next good report is read.
    engineSays(R"({"type":"voice_report","take":77,"report":{"cautions":["fine"]}})");
    ASSERT_TRUE(rig.sungTakes()[1]->report);
    EXPECT_EQ(rig.sungTakes()[1]->report->cautions(), (std::vector<std::string>{"fine"}));
}

TEST_F(TakesOnMockEngine, aLoadedVoiceIsTheControllersOwnTake) {
    const std::vector<double> samples(8000, 0.25);
    auto loaded = std::make_shared<std::shared_ptr<SungTake>>();
    [](RigController& rig, std::vector<std::uint8_t> wav,
       std::shared_ptr<std::shared_ptr<SungTake>> out) -> QCoro::Task<> {
        auto loading = rig.loadVoice("Reference", std::move(wav));
        *out = co_await loading;
    }(rig, wavOf(samples, 8000), loaded);
    clock.advance(Millis{20});
    ASSERT_TRUE(*loaded);
    ASSERT_EQ(rig.sungTakes().size(), 1u);
    EXPECT_EQ(rig.sungTakes()[0], *loaded);

    // What the shelves set on it is the controller's.
    (*loaded)->itemId = "k1";
    (*loaded)->annotations.push_back(Annotation{.start = 0.5, .end = std::nullopt, .text = "in"});
    EXPECT_EQ(rig.sungTakes()[0]->itemId, "k1");
    EXPECT_EQ(rig.sungTakes()[0]->annotations.size(), 1u);
    EXPECT_FALSE((*loaded)->report);
    clock.advance(Millis{500});
    EXPECT_TRUE((*loaded)->report);
}

}  // namespace
}  // namespace ondrel::app::testing

// The protocol log's model: newest first, meters left out by default and shown again from the
// kept lines, long lines cut, the 400-line bound, and the simulated engine's delay.
#include "app/engine/mock_engine.hpp"
#include "app/ui/protocol_log/protocol_log.hpp"
#include "app/ui/tests/io_bar_fixture.hpp"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace ondrel::app {
namespace {

using testing::RigScreenTest;
using testing::doneLine;
using testing::refusedLine;

class ProtocolLogTest : public RigScreenTest {
  protected:
    // A member of the derived fixture, so it is destroyed before the members of the base, the rig
    // among them.
    ProtocolLogModel log;
    void SetUp() override {
        // The base must run first, as it makes the rig that the log is then given.
        RigScreenTest::SetUp();
        log.setRig(rig.get());
    }
    QString textAt(int row) const { return log.data(log.index(row), ProtocolLogModel::textRole).toString(); }
    bool outgoingAt(int row) const { return log.data(log.index(row), ProtocolLogModel::outgoingRole).toBool(); }
    // The number becomes the decimals of the load, so each n gives a different line: 1 gives 0.1
    // and 449 gives 0.449. That lets a test tell exactly which lines were kept.
    std::string meterLine(int n) const {
        return R"({"type":"meters","input_peak":0,"output_peak":0,"load":0.)" + std::to_string(n) + "}";
    }
};

TEST_F(ProtocolLogTest, newestFirstWithItsDirection) {
    ASSERT_EQ(log.rowCount(), 1);  // the hello
    EXPECT_TRUE(outgoingAt(0));
    EXPECT_TRUE(textAt(0).contains("\"hello\""));
    // The spies start after the hello, so they count only the two lines that follow. Each must
    // come as an inserted row; a reset would make a view rebuild all its rows.
    QSignalSpy inserted(&log, &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(&log, &QAbstractItemModel::modelReset);
    // Answering the hello makes the controller send its watch at once, so one delivery adds two
    // lines.
    engine.deliver(doneLine(1));
    ASSERT_EQ(log.rowCount(), 3);  // hello, its done, then watch
    EXPECT_TRUE(outgoingAt(0));
    EXPECT_TRUE(textAt(0).contains("\"watch\""));
    EXPECT_FALSE(outgoingAt(1));
    EXPECT_EQ(textAt(1).toStdString(), doneLine(1));
    EXPECT_EQ(inserted.count(), 2);
    EXPECT_EQ(reset.count(), 0);
    EXPECT_FALSE(log.simulated());
    EXPECT_EQ(log.delay(), 0);
}

TEST_F(ProtocolLogTest, aLongPutAssetIsCutWithItsLength) {
    const std::string text(5000, 'A');
    // The text alone is 5000 characters, so the line is far past the cut at 260. The suffix gives
    // the length of the whole line, not of the part left out.
    rig->request(PutAsset{.asset = "00000000000000aa", .name = "Clip", .form = Form::pedal, .finish = Finish{}, .layout = {}, .format = Format::wav, .text = text});
    const std::string& line = rig->log().back().line;
    const QString shown = textAt(0);
    EXPECT_EQ(shown, QString::fromStdString(line.substr(0, 260)) + "... (" + QString::number(line.size()) + " characters)");
    EXPECT_EQ(ProtocolLogModel::_lineText(S(true), line),
              QString::fromStdString(line.substr(0, 260)) + "… (" + QString::number(line.size()) + " caractères)");
    // Exactly 260 is still shown whole; the cut begins at 261.
    EXPECT_EQ(ProtocolLogModel::_lineText(S(false), std::string(260, 'x')), QString(260, u'x'));
}

TEST(ProtocolLogLines, neverCutInsideASurrogatePair) {
    // 259 units, then a character outside the basic plane (two UTF-16 units): 261 units in all.
    const std::string line = std::string(259, 'x') + "\xF0\x9F\x8E\xB8";
    // A cut at 260 would keep the first half of the pair and lose the second, so it moves back to
    // 259. The length given still counts both halves: 259 + 2 = 261.
    const QString shown = ProtocolLogModel::_lineText(S(false), line);
    EXPECT_EQ(shown, QString(259, u'x') + "... (261 characters)");
    // Counted in UTF-16 units, not bytes: 200 two-byte characters are 200 long.
    std::string accents;
    for (int i = 0; i < 200; ++i) accents += "\xC3\xA9";
    // These are 400 bytes, which would be cut if bytes were counted.
    EXPECT_EQ(ProtocolLogModel::_lineText(S(false), accents).size(), 200);
}

TEST_F(ProtocolLogTest, metersHiddenByDefaultThenShownFromTheKeptLines) {
    engine.deliver(meterLine(1));
    engine.deliver(doneLine(1));
    engine.deliver(meterLine(2));
    EXPECT_FALSE(log.meters());
    for (int row = 0; row < log.rowCount(); ++row) EXPECT_FALSE(textAt(row).startsWith(R"({"type":"meters")"));
    const int without = log.rowCount();
    log.setMeters(true);
    // The lines were hello, meters 1, done, watch and meters 2: three rows without the meters,
    // five with them. The first meters line came before the switch and must still be there.
    EXPECT_EQ(log.rowCount(), without + 2);
    EXPECT_EQ(textAt(0).toStdString(), meterLine(2));  // the newest, after the watch that the done sent
    EXPECT_TRUE(textAt(1).contains("\"watch\""));
    log.setMeters(false);
    EXPECT_EQ(log.rowCount(), without);
}

TEST_F(ProtocolLogTest, pastFourHundredLinesTheOldestGo) {
    log.setMeters(true);
    for (int i = 0; i < 450; ++i) engine.deliver(meterLine(i));
    // The hello and 450 meters make 451 lines, so the hello and meters 0 to 49 are dropped and 50
    // to 449 remain.
    ASSERT_EQ(log.rowCount(), 400);
    EXPECT_EQ(textAt(0).toStdString(), meterLine(449));
    EXPECT_EQ(textAt(399).toStdString(), meterLine(50));
    // Filtered rows leave at the end as their lines leave the log.
    log.setMeters(false);
    // The bound counts hidden lines too: the hello was pushed out by meters, so nothing is left to
    // show.
    EXPECT_EQ(log.rowCount(), 0);
    engine.deliver(doneLine(77));
    EXPECT_EQ(log.rowCount(), 1);
    for (int i = 0; i < 400; ++i) engine.deliver(meterLine(i));
    // The done was the only visible row, and 400 hidden lines after it are enough to push it out.
    EXPECT_EQ(log.rowCount(), 0);
}

TEST(ProtocolLogSimulated, theDelayControlSetsTheSimulatedEngine) {
    testing::ensureQtApp();
    VirtualClock clock;
    MockEngine engine(clock);
    RigController rig(engine, clock);
    // Declared after the rig and the engine, so it is destroyed before them.
    ProtocolLogModel log;
    log.setRig(&rig);
    EXPECT_TRUE(log.simulated());
    EXPECT_EQ(log.delay(), 0);
    EXPECT_EQ(log.delayIndex(), 0);
    EXPECT_EQ(log.delayTexts(), (QStringList{"0 ms", "50 ms", "200 ms", "1000 ms"}));
    QSignalSpy changed(&log, &ProtocolLogModel::delayChanged);
    // The argument is a place in delayTexts and not a time: 2 is the third entry, 200 ms. The
    // choice must reach the engine itself and be announced once.
    log.chooseDelay(2);
    EXPECT_EQ(engine.delay(), Millis(200));
    EXPECT_EQ(log.delay(), 200);
    EXPECT_EQ(log.delayIndex(), 2);
    EXPECT_EQ(changed.count(), 1);
}

}  // namespace
}  // namespace ondrel::app

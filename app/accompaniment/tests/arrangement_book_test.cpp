/*
 * Checks the book of named arrangements against a real store folder: saving, replacing, removing
 * and loading, and which plan is current afterwards. Most tests pass each task to finish and then
 * compare the book in memory with the JSON record on disk. The last test uses a store whose read
 * is still pending when load returns, to destroy the book in between.
 */
#include "app/accompaniment/arrangement_book.hpp"

#include "app/rig/tests/store_fixture.hpp"

#include <QSignalSpy>

#include <memory>

#include <gtest/gtest.h>

namespace ondrel::app::accompaniment {
namespace {

using testing::finish;

class ArrangementBookTest : public app::testing::FileStoreTest {
  public:
    // The section name is what tells two plans apart in a comparison. It is public and static so
    // the test without the fixture can use it too.
    static Json planNamed(const std::string& name) {
        return Json{{"version", 1}, {"tempo", 96}, {"sections", Json::array({Json{{"name", name}, {"bars", 1}, {"chords", "C"}}})}};
    }

  protected:
    // Reads the record from disk, so a check on it can't be satisfied by the book's memory alone.
    Json written() const { return Json::parse(read(QStringLiteral("data/arrangements.json")).toStdString()); }
};

TEST_F(ArrangementBookTest, SavesInNameOrderWithTheLastSavedCurrent) {
    ArrangementBook book(*store);
    QSignalSpy changed(&book, &ArrangementBook::changed);
    finish(book.save("B", planNamed("b")));
    finish(book.save("a", planNamed("lower")));
    finish(book.save("A", planNamed("upper")));
    EXPECT_EQ(changed.count(), 3);
    // The order is by character code, so capitals come before lower case, whatever the order of
    // saving.
    EXPECT_EQ(book.names(), (std::vector<std::string>{"A", "B", "a"}));
    EXPECT_EQ(book.current(), "A");

    const Json record = written();
    // The 38 characters end just inside the key that follows the first plan's name.
    EXPECT_EQ(record.dump().substr(0, 38), R"({"current":"A","plans":[{"name":"A","p)");
    std::vector<std::string> names;
    for (const Json& entry : record["plans"]) names.push_back(entry["name"]);
    EXPECT_EQ(names, (std::vector<std::string>{"A", "B", "a"}));
    EXPECT_EQ(record["plans"][2]["plan"], planNamed("lower"));

    // A later run reads the same book back.
    restart();
    ArrangementBook again(*store);
    finish(again.load());
    EXPECT_EQ(again.names(), book.names());
    EXPECT_EQ(again.current(), "A");
    EXPECT_EQ(again.plan("B"), planNamed("b"));
    EXPECT_EQ(again.plan("C"), std::nullopt);
}

// Saving "Song" again leaves two plans, not three, and moves current back from "Other" to "Song".
TEST_F(ArrangementBookTest, SavingAnExistingNameReplacesItAndMakesItCurrent) {
    ArrangementBook book(*store);
    finish(book.save("Song", planNamed("first")));
    finish(book.save("Other", planNamed("other")));
    finish(book.save("Song", planNamed("second")));
    EXPECT_EQ(book.names(), (std::vector<std::string>{"Other", "Song"}));
    EXPECT_EQ(book.current(), "Song");
    EXPECT_EQ(book.plan("Song"), planNamed("second"));
    EXPECT_EQ(written()["plans"].size(), 2u);
    EXPECT_EQ(written()["plans"][1]["plan"], planNamed("second"));
}

TEST_F(ArrangementBookTest, DeletingTheCurrentPlanDropsCurrent) {
    ArrangementBook book(*store);
    finish(book.save("One", planNamed("1")));
    finish(book.save("Two", planNamed("2")));
    finish(book.remove("One"));  // not the current one
    // Removing another plan leaves current as it was.
    EXPECT_EQ(written()["current"], "Two");
    QSignalSpy changed(&book, &ArrangementBook::changed);
    finish(book.remove("Two"));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(book.current(), std::nullopt);
    EXPECT_TRUE(book.names().empty());
    // No other plan takes over as current, and the record then has no "current" key at all rather
    // than a null.
    EXPECT_EQ(written(), (Json{{"plans", Json::array()}}));
}

TEST_F(ArrangementBookTest, MalformedEntriesAreDroppedOnLoad) {
    ArrangementBook book(*store);
    finish(book.save("stale", planNamed("s")));  // load replaces the whole book
    // One entry has a number for a name, one has no plan and one is not an object, so just "y"
    // stays. Its empty plan is kept, so loading doesn't check the plan's content. The record's
    // current, "x", names a dropped entry and goes with it.
    put(QStringLiteral("data/arrangements.json"),
        R"({"current":"x","plans":[{"name":1,"plan":{}},{"name":"x"},{"name":"y","plan":{}},7]})");
    finish(book.load());
    EXPECT_EQ(book.names(), (std::vector<std::string>{"y"}));
    EXPECT_EQ(book.plan("y"), Json::object());
    EXPECT_EQ(book.current(), std::nullopt);
}

TEST_F(ArrangementBookTest, AMissingOrUnreadableRecordGivesAnEmptyBook) {
    ArrangementBook book(*store);
    QSignalSpy changed(&book, &ArrangementBook::changed);
    finish(book.load());
    // Loading signals a change even when the book was empty and stays empty.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(book.names().empty());
    EXPECT_EQ(book.current(), std::nullopt);

    put(QStringLiteral("data/arrangements.json"), "{not json");
    finish(book.load());
    EXPECT_EQ(changed.count(), 2);
    EXPECT_TRUE(book.names().empty());
    // The unreadable text is set aside under a second name, not lost.
    EXPECT_TRUE(has(QStringLiteral("data/arrangements.json.damaged")));
}

TEST_F(ArrangementBookTest, AFailedWriteFailsTheSaveAndKeepsTheChange) {
    // A plain file named like the folder makes it impossible to write the record below it.
    put(QStringLiteral("data"), "a file where the folder should be");
    ArrangementBook book(*store);
    EXPECT_THROW(finish(book.save("Song", planNamed("s"))), FileSystemError);
    EXPECT_EQ(book.names(), (std::vector<std::string>{"Song"}));
    EXPECT_EQ(book.current(), "Song");
}

TEST(ArrangementBookLoad, ABookGoneWhileItsRecordIsReadIsLeftAlone) {
    testing::ensureQtApp();
    testing::LateReadStore store;
    finish(ArrangementBook(store).save("Song", ArrangementBookTest::planNamed("s")));
    auto book = std::make_unique<ArrangementBook>(store);
    QCoro::Task<> loading = book->load();
    // The read must still be pending here; otherwise the reset below wouldn't fall between its
    // start and its end.
    ASSERT_FALSE(loading.isReady());
    book.reset();
    finish(loading);  // the read ends after the book went; nothing of the book is touched
}

}  // namespace
}  // namespace ondrel::app::accompaniment

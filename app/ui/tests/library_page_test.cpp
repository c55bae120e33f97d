// The gear library page's model on a scripted engine: what is offered, the shelves, the search in
// both languages, the kept selection, and the taps on the injected clock.
#include "app/rig/library_item.hpp"
#include "app/ui/library_page/library_page.hpp"
#include "app/ui/tests/io_bar_fixture.hpp"

#include <QSignalSpy>

namespace ondrel::app::testing {
namespace {

// The name also goes into the text, so no two items here have the same content. An empty French
// description means there is none, and the search then reads the English one.
LibraryItem item(std::string name, Format format, Category category, std::string description = {},
                 std::string descriptionFr = {}) {
    LibraryItem::Details d;
    d.category = category;
    d.description = std::move(description);
    d.descriptionFr = std::move(descriptionFr);
    return LibraryItem(Form::pedal, format, name, "text of " + name, d);
}

// The order is part of the contract: tests reach items by index through asset(), where 0 is Tumnus
// and 2 is Chorus. The Plexi is the one nam item, and the two without a French description are the
// Plexi and the Big Muff Pi.
std::vector<LibraryItem> shelfOfGear() {
    return {item("Tumnus", Format::netlist, Category::drive, "A transparent overdrive.", "Une saturation transparente."),
            item("Captured Plexi", Format::nam, Category::amp, "A captured amplifier."),
            item("Chorus", Format::netlist, Category::modulation, "A warm chorus.", "Un chœur chaud."),
            item("Big Muff Pi", Format::netlist, Category::fuzz, "A violin-like fuzz.")};
}

class LibraryPageTest : public RigScreenTest {
  protected:
    // The base fixture goes first because the model takes rig.get(). A width of 1400 lies above
    // the 1300 limit, so each test starts with the side pane and the details pane.
    void SetUp() override {
        RigScreenTest::SetUp();
        gear = std::make_unique<GearList>(shelfOfGear());
        model = std::make_unique<LibraryPageModel>();
        model->setController(rig.get());
        model->setLibrary(gear.get());
        model->setPageWidth(1400);
    }
    // The model holds plain pointers to the rig and the gear, so it goes before the base fixture
    // is torn down. The gear lives on until the fixture itself is destroyed.
    void TearDown() override {
        model.reset();
        RigScreenTest::TearDown();
    }
    // Keeps the order of the items, so a comparison with a list of names checks the order as well
    // as the content.
    static std::vector<std::string> names(const std::vector<const LibraryItem*>& items) {
        std::vector<std::string> out;
        for (const LibraryItem* i : items) out.push_back(i->name);
        return out;
    }
    const std::string& asset(int i) const { return gear->items()[static_cast<std::size_t>(i)].asset; }

    std::unique_ptr<GearList> gear;
    std::unique_ptr<LibraryPageModel> model;
};

TEST_F(LibraryPageTest, AnEngineWithoutCapturesOffersNoneAndNoShelfCountsOne) {
    // Before the welcome every item is offered.
    EXPECT_EQ(model->offered().size(), 4u);
    welcome({});  // formats netlist and wav
    // The nam item is the one left out, which takes the four items down to three.
    EXPECT_EQ(names(model->offered()), (std::vector<std::string>{"Tumnus", "Chorus", "Big Muff Pi"}));
    const std::vector<Shelf> shelves = model->shelves();
    ASSERT_EQ(shelves.size(), 4u);  // everything, drive, fuzz, modulation; no empty amp shelf
    // The shelf of everything has no category, so the optional is empty.
    EXPECT_FALSE(shelves[0].category);
    EXPECT_EQ(shelves[0].count, 3);
    EXPECT_EQ(shelves[1].category, Category::drive);
    EXPECT_EQ(shelves[2].category, Category::fuzz);
    EXPECT_EQ(shelves[3].category, Category::modulation);
    for (const Shelf& s : shelves) EXPECT_NE(s.category, Category::amp);
    // Counts ignore the search.
    model->setQuery("muff");
    // The query alone would leave one item, the Big Muff Pi, yet the count stays at 3.
    EXPECT_EQ(model->shelves()[0].count, 3);
    EXPECT_EQ(model->shelfList()[0].toMap()["label"].toString(), "Everything");
}

TEST_F(LibraryPageTest, TheSearchReadsNamesAndTheDescriptionOfTheLanguage) {
    // With a null second argument nothing is left out, so the captured Plexi is in the list too,
    // as the row with the empty query shows.
    const std::vector<const LibraryItem*> all = offeredItems(gear->items(), nullptr);
    struct Case {
        QString query;
        bool french;
        std::vector<std::string> found;
    };
    // The first row shows that blanks around the query and its case don't matter. The next two use
    // one word under both languages: it stands only in the French text, so it finds nothing in
    // English.
    const Case cases[] = {
        {"  TUMNUS ", false, {"Tumnus"}},
        {"saturation", false, {}},
        {"saturation", true, {"Tumnus"}},
        {"overdrive", true, {"Tumnus"}},  // the English one matches in both
        {"fuzz", true, {"Big Muff Pi"}},  // no French description: the English one
        {"chaud", true, {"Chorus"}},
        {"", false, {"Tumnus", "Captured Plexi", "Chorus", "Big Muff Pi"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(names(shownItems(all, std::nullopt, c.query, c.french)), c.found) << c.query.toStdString();
    // An empty query with a category narrows by shelf alone.
    EXPECT_EQ(names(shownItems(all, Category::fuzz, "", false)), (std::vector<std::string>{"Big Muff Pi"}));
}

TEST_F(LibraryPageTest, ASelectionHiddenByTheSearchComesBack) {
    welcome({});
    // Selects Tumnus, a drive item, which both the query and the shelf below will hide.
    model->tap(asset(0), false, false);
    ASSERT_NE(model->inView(), nullptr);
    model->setQuery("chorus");
    // Nothing is in view while the selected item is filtered out, but the selection itself is
    // kept: clearing the query brings Tumnus back without another tap.
    EXPECT_EQ(model->inView(), nullptr);
    EXPECT_EQ(model->details(QString()).value("empty").toString(), "Pick a piece of gear to look at it.");
    model->setQuery("");
    ASSERT_NE(model->inView(), nullptr);
    EXPECT_EQ(model->inView()->name, "Tumnus");
    // The shelf hides the selection in the same way, since Tumnus is not a fuzz. The value -1
    // below stands for the shelf of everything.
    model->chooseShelf(static_cast<int>(Category::fuzz));
    EXPECT_EQ(model->inView(), nullptr);
    model->chooseShelf(-1);
    EXPECT_NE(model->inView(), nullptr);
}

// The second argument of tap() says that the rig is full, the third that the page is narrow. Time
// moves only through clock.advance(), so the limits are hit to the millisecond.
TEST_F(LibraryPageTest, WideTapsSelectAndASecondWithinFourTenthsAdds) {
    welcome({});
    QSignalSpy closed(model.get(), &LibraryPageModel::closed);
    EXPECT_EQ(model->tap(asset(0), false, false), LibraryTap::selected);
    clock.advance(Millis(500));
    EXPECT_EQ(model->tap(asset(0), false, false), LibraryTap::selected);
    // The time counts from the latest tap, not the first: this tap comes 899 ms after the first
    // and 399 ms after the second, and it adds.
    clock.advance(Millis(399));
    EXPECT_EQ(model->tap(asset(0), false, false), LibraryTap::added);
    ASSERT_EQ(closed.count(), 1);
    // The signal carries the asset of the item to add.
    EXPECT_EQ(closed[0][0].toString().toStdString(), asset(0));

    // Another tile first, then the same one quickly: only selects.
    EXPECT_EQ(model->tap(asset(2), false, false), LibraryTap::selected);
    clock.advance(Millis(100));
    // Tumnus was last tapped only 100 ms ago, but the tap on Chorus came between, so this counts
    // as a first tap.
    EXPECT_EQ(model->tap(asset(0), false, false), LibraryTap::selected);
    // Exactly 400 ms is already too late, where 399 ms was still in time.
    clock.advance(Millis(400));
    EXPECT_EQ(model->tap(asset(0), false, false), LibraryTap::selected);
    // The rig full: a quick second tap only selects.
    clock.advance(Millis(100));
    EXPECT_EQ(model->tap(asset(0), true, false), LibraryTap::selected);
    EXPECT_EQ(closed.count(), 1);
    // Narrow: a tap opens the sheet.
    EXPECT_EQ(model->tap(asset(2), false, true), LibraryTap::sheet);
    // The tap that opens the sheet also moves the selection, so the sheet has its item in view.
    EXPECT_EQ(model->inView()->name, "Chorus");
}

TEST_F(LibraryPageTest, AFullRigOffersNoAdd) {
    // Until the engine has told its limits, the model reports a full rig, so nothing can be added
    // too early.
    EXPECT_TRUE(model->full());  // before the welcome
    EXPECT_EQ(model->addText(), "THE RIG IS FULL");
    welcome({{"max_blocks", 1}});
    EXPECT_FALSE(model->full());
    EXPECT_EQ(model->addText(), "ADD TO THE RIG");
    Json blocks = Json::array({blockJson(BlockOf{.id = 1})});
    // One block reaches the limit of 1 from the welcome, which turns full() from false to true.
    state(Json::object(), {{"rig", {{"input_db", 0.0}, {"output_db", 0.0}, {"blocks", blocks}}}});
    EXPECT_TRUE(model->full());
    EXPECT_EQ(model->addText(), "THE RIG IS FULL");
    // Puts an item in view, so that only the full rig can keep addInView() from closing the page
    // with it.
    model->tap(asset(0), false, false);
    QSignalSpy closed(model.get(), &LibraryPageModel::closed);
    model->addInView();
    EXPECT_EQ(closed.count(), 0);
    EXPECT_FALSE(model->details(QString::fromStdString(asset(0)))["canAdd"].toBool());
}

TEST_F(LibraryPageTest, LayoutByWidth) {
    struct Case {
        double width;
        bool side;
        bool details;
        double search;
        double chips;
    };
    // The rows stand on both sides of each limit: the details pane needs 1300, the side pane 700.
    // Below 700 the search shrinks from 240 to 130 and the chips take 48.
    for (const Case& c : {Case{1400, true, true, 240, 0}, Case{1300, true, true, 240, 0},
                          Case{1299, true, false, 240, 0}, Case{700, true, false, 240, 0},
                          Case{699, false, false, 130, 48}, Case{600, false, false, 130, 48}}) {
        const LibraryLayout l = libraryLayout(c.width, false);
        EXPECT_EQ(l.sidePane, c.side) << c.width;
        EXPECT_EQ(l.details, c.details) << c.width;
        EXPECT_EQ(l.searchWidth, c.search) << c.width;
        EXPECT_EQ(l.chipsHeight, c.chips) << c.width;
    }
    EXPECT_EQ(libraryLayout(600, true).chipsHeight, 64);
    // A wide 16:10 window: its canvas is 1280 wide, and the details pane still stands.
    EXPECT_TRUE(libraryLayout(1208, false, 1728).details);
    // The third argument decides here: at the same page width of 1208, 1728 keeps the details pane
    // and 1280 does not. A page of 1000 is too narrow for it even with 1728.
    EXPECT_FALSE(libraryLayout(1208, false, 1280).details);
    EXPECT_FALSE(libraryLayout(1000, false, 1728).details);
}

// The tiles and shelves are made anew only when their lists change: a tap, a width or an
// inspection coming back leaves them (and the view under the pointer) as they are.
TEST_F(LibraryPageTest, TheTilesAndShelvesNotifyOnlyWhenTheirListsChange) {
    welcome({});
    model->setQuery("x");
    model->setQuery("");
    // The spies are attached after the query has been set and cleared, so they count only what
    // follows.
    QSignalSpy items(model.get(), &LibraryPageModel::itemsChanged);
    QSignalSpy shelves(model.get(), &LibraryPageModel::shelvesChanged);
    QSignalSpy inspections(model.get(), &LibraryPageModel::inspectionsChanged);
    QSignalSpy changed(model.get(), &LibraryPageModel::changed);

    model->tapTile(QString::fromStdString(asset(0)));
    model->tapTile(QString::fromStdString(asset(2)));
    // At 800 there is no details pane, so the next tap opens the sheet, although the clock has not
    // moved since the last tap on the same tile.
    model->setPageWidth(800);
    EXPECT_EQ(model->tapTile(QString::fromStdString(asset(2))), "sheet");
    // Three taps and one new width make at least four notices; more are allowed.
    EXPECT_GE(changed.count(), 4);
    EXPECT_EQ(model->selectedAsset().toStdString(), asset(2));

    model->inspect(QString::fromStdString(asset(0)));
    ASSERT_EQ(engine.last()["type"], "inspect");
    const Json block = {{"id", 0}, {"name", "Tumnus"}, {"format", "netlist"}, {"asset", asset(0)}, {"build", Json::object()}};
    // The answer comes in two lines: the inspected block, then the done line with the id of the
    // request, which is still the last one sent.
    engine.deliver(line({{"type", "inspected"}, {"block", block}}));
    engine.deliver(doneLine(engine.last()["id"].get<std::int64_t>()));
    EXPECT_EQ(inspections.count(), 1);
    EXPECT_EQ(model->inspections(), 1);
    EXPECT_TRUE(model->inspected(QString::fromStdString(asset(0))));
    EXPECT_EQ(items.count(), 0);
    EXPECT_EQ(shelves.count(), 0);

    model->setQuery("chorus");
    EXPECT_EQ(items.count(), 1);
    EXPECT_EQ(shelves.count(), 0);  // the counts ignore the search
    // No fuzz matches "chorus", so the list goes from one item to none and notifies again. The
    // counts stay the same; the one shelf notice comes with the choice of shelf.
    model->chooseShelf(static_cast<int>(Category::fuzz));
    EXPECT_EQ(items.count(), 2);
    EXPECT_EQ(shelves.count(), 1);
}

TEST_F(LibraryPageTest, NothingShownWhenNoNameMatches) {
    // No welcome came, so all four items are offered and the query alone empties the list.
    model->setQuery("no such gear");
    EXPECT_TRUE(model->itemList().isEmpty());
}

}  // namespace
}  // namespace ondrel::app::testing

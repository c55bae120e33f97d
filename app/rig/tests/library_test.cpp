// The gear library: loading from real files in a temporary folder, grades read from netlist
// comments, look-up by asset id, places along the chain and the cabinet for an amplifier.
#include "app/engine/asset_id.hpp"
#include "app/engine/tests/qt_app.hpp"
#include "app/engine/wav.hpp"
#include "app/rig/library.hpp"

#include <gtest/gtest.h>

#include <QCoroTask>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace ondrel::app::testing {
namespace {

// Drives the gear library from its files up to the rig. The LibraryFolder tests write gear files
// and a library.json into a temporary folder and check the items readLibrary builds from them, or
// that it throws. The GradeComment and CategoryName tests call the parsers on strings. The Chain
// tests work on items and blocks built in memory: a block points back to its item by asset id,
// which is derived from the item's text, and that link decides its rank, its place and whether a
// cabinet comes along. The last tests read the shipped library and watch GearList for its change
// signal.
class LibraryFolder : public ::testing::Test {
  protected:
    // Opening with WriteOnly truncates, so writing the same name again replaces the whole file,
    // which the loop over bad libraries needs. The file closes when the function returns, so the
    // bytes are on disk before the next read. A failed ASSERT_TRUE ends this helper but not the
    // test that called it.
    void write(const QString& name, const QByteArray& bytes) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    std::vector<LibraryItem> read() { return readLibrary(dir.path()); }

    // gtest builds a new fixture for each test, so each starts with an empty folder, and
    // QTemporaryDir deletes it with the fixture.
    QTemporaryDir dir;
};

TEST_F(LibraryFolder, formatsTextsAndVersionsFollowTheEntries) {
    // The length is given because the bytes hold zeros: without it the array would end at the
    // first one, after 5 of the 14 bytes.
    const QByteArray wav("RIFF\x04\x00\x00\x00WAVE\xff\x00", 14);
    write("fuzz.cir", "* fuzz\n* grade: silver\nVin in 0\n");
    write("fuzz-v2.cir", "* fuzz two\nVin in 0\n");
    write("fuzz-v3.cir", "* fuzz three\nVin in 0\n");
    write("amp.nam", "{\"nam\":1}");
    write("cab.wav", wav);
    write("sch.schx", "<schematic/>");
    // The first and last entries name no file, so their text cannot come from disk. The others
    // name files of four kinds and leave the format to be found from the extension.
    write("library.json", R"([
      {"name": "Loop"},
      {"name": "Fuzz", "file": "fuzz.cir", "form": "pedal_double", "category": "fuzz",
       "description": "A fuzz", "description_fr": "Une fuzz", "version": "first", "cabinet": "Cab",
       "finish": {"color": "#112233", "surface": "matt"},
       "layout": [{"control": "Sustain", "x": 0.25, "y": 0.5}],
       "versions": [{"file": "fuzz-v2.cir", "version": "second", "description": "Brighter"},
                    {"file": "fuzz-v3.cir"}]},
      {"name": "Amp", "file": "amp.nam", "form": "head", "category": "amp"},
      {"name": "Cab", "file": "cab.wav", "form": "cabinet_2x12", "category": "cabinet"},
      {"name": "Drawn", "file": "sch.schx", "category": "no such shelf"},
      {"name": "Octave", "format": "octaver", "form": "pedal_mini", "category": "pitch"}
    ])");
    const std::vector<LibraryItem> items = read();
    ASSERT_EQ(items.size(), 6u);

    // With neither a file nor a format the entry becomes a looper. Built-in gear has no file to
    // hash, so its format's key serves as the text and the id is taken from that.
    EXPECT_EQ(items[0].format, Format::looper);
    EXPECT_EQ(items[0].text, "looper");
    EXPECT_EQ(items[0].asset, assetIdOf("looper"));
    // A missing category reads as drive, the same fallback as for an unknown one further down.
    EXPECT_EQ(items[0].category, Category::drive);
    // No grade at all is different from Grade::unknown: gear that is not a netlist has none, while
    // a netlist without a grade comment is unknown.
    EXPECT_FALSE(items[0].grade);

    const LibraryItem& fuzz = items[1];
    EXPECT_EQ(fuzz.format, Format::netlist);
    EXPECT_EQ(fuzz.form, Form::pedalDouble);
    EXPECT_EQ(fuzz.category, Category::fuzz);
    EXPECT_EQ(fuzz.text, "* fuzz\n* grade: silver\nVin in 0\n");
    // The id comes from the text alone, so changing one character of a circuit gives it another
    // id.
    EXPECT_EQ(fuzz.asset, assetIdOf(fuzz.text));
    EXPECT_EQ(fuzz.grade, Grade::silver);
    EXPECT_FALSE(fuzz.facts);
    EXPECT_EQ(fuzz.version, "first");
    EXPECT_EQ(fuzz.cabinet, "Cab");
    EXPECT_EQ(fuzz.finish.color, "#112233");
    EXPECT_EQ(fuzz.finish.surface, Surface::matt);
    ASSERT_EQ(fuzz.layout.size(), 1u);
    EXPECT_EQ(fuzz.layout[0].control, "Sustain");
    ASSERT_EQ(fuzz.versions.size(), 2u);
    // A version is a full item: it takes name, form, category, cabinet and layout from its entry,
    // and its text from its own file.
    const LibraryItem& second = fuzz.versions[0];
    EXPECT_EQ(second.name, "Fuzz");
    EXPECT_EQ(second.format, Format::netlist);
    EXPECT_EQ(second.form, Form::pedalDouble);
    EXPECT_EQ(second.category, Category::fuzz);
    EXPECT_EQ(second.cabinet, "Cab");
    EXPECT_EQ(second.layout.size(), 1u);
    EXPECT_EQ(second.version, "second");
    EXPECT_EQ(second.text, "* fuzz two\nVin in 0\n");
    // The grade is read from the version's own text, so the silver of fuzz.cir does not pass on to
    // it.
    EXPECT_EQ(second.grade, Grade::unknown);
    // Its own description without a French one: the French one is empty.
    EXPECT_EQ(second.description, "Brighter");
    EXPECT_EQ(second.descriptionFr, "");
    EXPECT_TRUE(second.versions.empty());
    // The version label is not inherited: it is empty here, not "first". With no description of
    // its own, this version takes both languages from the entry.
    const LibraryItem& third = fuzz.versions[1];
    EXPECT_EQ(third.version, "");
    EXPECT_EQ(third.description, "A fuzz");
    EXPECT_EQ(third.descriptionFr, "Une fuzz");

    EXPECT_EQ(items[2].format, Format::nam);
    EXPECT_EQ(items[2].text, "{\"nam\":1}");
    EXPECT_FALSE(items[2].grade);
    EXPECT_EQ(items[3].format, Format::wav);
    // Binary captures are kept as base64 so that the text stays printable. 14 bytes make four
    // groups of three and two left over: 16 characters, then 4 more ending in one "=".
    EXPECT_EQ(items[3].text, base64Of(std::span(reinterpret_cast<const std::uint8_t*>(wav.constData()), 14)));
    EXPECT_EQ(items[3].text, "UklGRgQAAABXQVZF/wA=");
    EXPECT_EQ(items[4].format, Format::schematic);
    // An unknown category does not fail the load; it falls back to drive, and the missing form
    // falls back to pedal.
    EXPECT_EQ(items[4].category, Category::drive);
    EXPECT_EQ(items[4].form, Form::pedal);
    EXPECT_EQ(items[5].format, Format::octaver);
    EXPECT_EQ(items[5].text, "octaver");
    EXPECT_EQ(items[5].category, Category::pitch);
}

TEST_F(LibraryFolder, oneBadEntryFailsTheWholeLoad) {
    // This file exists, so each case below fails for its stated fault and not for the file it
    // shares.
    write("here.cir", "* here\nVin in 0\n");
    struct Case {
        const char* library;
        const char* why;
    };
    // Most cases put a sound entry named Here beside the fault. A loader that skipped bad entries
    // would return that one item, so the expected throw shows that no partial list comes back.
    const std::vector<Case> cases = {
        {R"([{"name": "Here", "file": "here.cir"}, {"name": "Gone", "file": "gone.cir"}])", "missing file"},
        {R"([{"name": "Here", "file": "here.cir", "versions": [{"file": "gone.cir"}]}])", "missing version file"},
        {R"([{"name": "Here", "file": "here.cir"}, {"file": "here.cir"}])", "entry without a name"},
        {R"([{"name": "Here", "file": "here.cir", "versions": [{"version": "b"}]}])", "version without a file"},
        {R"([{"name": "Odd", "format": "reverb"}])", "unknown format"},
        {R"({"name": "Here", "file": "here.cir"})", "not a list"},
        {R"([{"name": "Here", "file": "here.cir"},)", "not JSON"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        write("library.json", c.library);
        EXPECT_THROW(read(), std::exception);
    }
    // A folder without library.json is an error too, not an empty library.
    QTemporaryDir empty;
    EXPECT_THROW(readLibrary(empty.path()), std::runtime_error);
}

TEST_F(LibraryFolder, loadLibraryGivesTheSameListAsReading) {
    // waitFor runs an event loop until the task is done, so the Qt application must exist first.
    ensureQtApp();
    write("library.json", R"([{"name": "Loop"}, {"name": "Octave", "format": "octaver"}])");
    const std::vector<LibraryItem> items = QCoro::waitFor(loadLibrary(dir.path()));
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1].asset, assetIdOf("octaver"));
}

TEST(GradeComment, isReadFromTheFirstEightLinesByItsExactKey) {
    const std::string seven = "t\n*\n*\n*\n*\n*\n*\n";  // seven lines before the comment
    struct Case {
        std::string netlist;
        Grade grade;
    };
    // The value must be one lower-case key: "Gold" and "gold silver" give unknown. Spaces and a
    // carriage return around it are dropped, and the last line needs no newline. The start of the
    // line must match exactly, so a missing space after the star, a space before it or the longer
    // key grade-facts does not count. When two grade comments stand in the text the first decides:
    // broken, then gold, gives broken.
    const std::vector<Case> cases = {
        {"* grade: silver\nVin in 0\n", Grade::silver},
        {seven + "* grade: platinum\nVin in 0\n", Grade::platinum},
        {seven + "*\n* grade: silver\n", Grade::unknown},  // line 9
        {"* grade: Gold\n", Grade::unknown},
        {"* grade:   bronze \r\n", Grade::bronze},
        {"* grade: tin", Grade::tin},
        {"* grade: gold silver\n", Grade::unknown},
        {"*grade: gold\n", Grade::unknown},
        {" * grade: gold\n", Grade::unknown},
        {"* grade-facts: score=1\n", Grade::unknown},
        {"", Grade::unknown},
        {"* grade: broken\n* grade: gold\n", Grade::broken},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.netlist);
        EXPECT_EQ(gradeFromNetlist(c.netlist), c.grade);
    }
    EXPECT_EQ(keyOf(Grade::silver), "silver");
}

TEST(GradeComment, factsTakeEachWordWithOneEqualsSign) {
    const auto facts = [](const std::string& words) { return GradeFacts::fromNetlist("t\n* grade-facts: " + words + "\n"); };
    // No measured word is given, yet the result is measured: a facts comment counts as measured
    // unless it says no.
    EXPECT_EQ(facts("score=88"), (GradeFacts{.measured = true, .score = 88, .ngspice = {}, .compared = 0, .close = 0}));
    EXPECT_EQ(facts("measured=yes score=71 ngspice=-32.5 compared=2 close=1"),
              (GradeFacts{.measured = true, .score = 71, .ngspice = -32.5, .compared = 2, .close = 1}));
    EXPECT_EQ(facts("measured=no"), (GradeFacts{.measured = false}));
    // A value that does not parse leaves its field as if the word were absent: 7.5 is no whole
    // score, and "loud" and "x" are no numbers. "junk" has no equals sign and a=b=c has two, so
    // both are skipped, while close=3 between them still counts.
    EXPECT_EQ(facts("score=7.5 ngspice=loud compared=x close=3 junk a=b=c"),
              (GradeFacts{.measured = true, .score = {}, .ngspice = {}, .compared = 0, .close = 3}));
    // The later word for a key wins: score=1 then score=2 gives 2. "maybe" after "no" turns
    // measured back on.
    EXPECT_EQ(facts("score=1 score=2 measured=no measured=maybe"), (GradeFacts{.measured = true, .score = 2}));
    // Two spaces leave an empty word between them; the words on either side still count.
    EXPECT_EQ(facts("score=5  close=4"), (GradeFacts{.measured = true, .score = 5, .close = 4}));
    // No facts comment gives nullopt, not a GradeFacts with default values.
    EXPECT_EQ(GradeFacts::fromNetlist("t\n* grade: gold\n"), std::nullopt);
    EXPECT_EQ(GradeFacts::fromNetlist("1\n2\n3\n4\n5\n6\n7\n8\n* grade-facts: score=9\n"), std::nullopt);

    // The constructor reads grade and facts out of the text, but just for netlists: the capture
    // below holds the same two comments and gets neither.
    const LibraryItem netlist(Form::pedal, Format::netlist, "N", "t\n* grade: gold\n* grade-facts: score=90\n");
    EXPECT_EQ(netlist.grade, Grade::gold);
    EXPECT_EQ(netlist.facts->score, 90);
    const LibraryItem capture(Form::head, Format::nam, "C", "* grade: gold\n* grade-facts: score=90\n");
    EXPECT_FALSE(capture.grade);
    EXPECT_FALSE(capture.facts);
}

// The match is exact and case-sensitive. A null or a number gives drive instead of throwing, so a
// bad category in library.json cannot stop the load.
TEST(CategoryName, parsesItsOwnNamesOnly) {
    EXPECT_EQ(parseCategory(Json("modulation")), Category::modulation);
    EXPECT_EQ(parseCategory(Json("looping")), Category::looping);
    EXPECT_EQ(parseCategory(Json("Modulation")), Category::drive);
    EXPECT_EQ(parseCategory(Json()), Category::drive);
    EXPECT_EQ(parseCategory(Json(3)), Category::drive);
    EXPECT_EQ(labelOf(Category::space), "Delay & reverb");
    EXPECT_EQ(labelOf(Category::cabinet), "Cabinets");
}

// The text is made from the name, so different names give different asset ids and two items of the
// same name share one, whatever their form, format or versions. The tests below rely on both.
LibraryItem gear(std::string name, Category category, Form form = Form::pedal, Format format = Format::netlist,
                 std::vector<LibraryItem> versions = {}, std::optional<std::string> cabinet = {}) {
    return LibraryItem(form, format, name, "* " + name + "\n",
                       LibraryItem::Details{.category = category, .versions = std::move(versions),
                                            .cabinet = std::move(cabinet)});
}

// The copied asset id ties the block to its library item; rankOf needs it to find the item's
// category.
Block libraryBlockOf(const LibraryItem& item) {
    Block block;
    block.name = item.name;
    block.form = item.form;
    block.format = item.format;
    block.asset = item.asset;
    return block;
}

// The id belongs to no item of the library, so rankOf has just the form and format to go on.
Block stranger(Form form, Format format) {
    Block block;
    block.form = form;
    block.format = format;
    block.asset = "00000000000000ff";
    return block;
}

// Members are initialised in the order they are declared, and library and rig copy the items, so
// they must stay below them. The rig's places are 0 humbucker, 1 drive, 2 amp, 3 cab and 4 reverb.
class Chain : public ::testing::Test {
  protected:
    const LibraryItem humbucker{Form::other, Format::humbucker, "Humbucker", "humbucker"};
    const LibraryItem drive = gear("Drive", Category::drive);
    const LibraryItem amp = gear("Amp", Category::amp, Form::head, Format::nam, {}, "Cab");
    const LibraryItem cab = gear("Cab", Category::cabinet, Form::cabinet2x12, Format::wav);
    const LibraryItem reverb = gear("Reverb", Category::space);
    // Shares its name, and so its asset id, with fuzz but has no versions. It stays out of library
    // and serves the test of two items with one id.
    const LibraryItem fuzzTwo = gear("Fuzz", Category::fuzz);
    const LibraryItem fuzz = gear("Fuzz", Category::fuzz, Form::pedal, Format::netlist,
                                  {gear("Fuzz 2", Category::fuzz), gear("Fuzz 3", Category::fuzz)});
    const std::vector<LibraryItem> library{humbucker, drive, amp, cab, reverb, fuzz};
    const std::vector<Block> rig{libraryBlockOf(humbucker), libraryBlockOf(drive), libraryBlockOf(amp), libraryBlockOf(cab), libraryBlockOf(reverb)};
};

TEST_F(Chain, newGearGoesWhereItsRankFits) {
    // Fuzz ranks behind the pickup and ahead of the drive, so it goes between places 0 and 1.
    EXPECT_EQ(placeFor(gear("F", Category::fuzz), rig, library), 1u);
    EXPECT_EQ(placeFor(gear("C", Category::dynamics), rig, library), 1u);
    EXPECT_EQ(placeFor(gear("M", Category::modulation), rig, library), 4u);
    // The new gear ties with the reverb at place 4, and a tie goes behind it: 5, the end of the
    // rig.
    EXPECT_EQ(placeFor(gear("S", Category::space), rig, library), 5u);
    EXPECT_EQ(placeFor(gear("L", Category::looping), rig, library), 5u);
    // A pickup ranks 0 whatever its shelf: it goes beside the humbucker, the later of the two places.
    EXPECT_EQ(placeFor(LibraryItem(Form::other, Format::p90, "P-90", "p90",
                                   LibraryItem::Details{.category = Category::space}),
                       rig, library),
              1u);
    // The same pickup with the humbucker taken off the rig: nothing else ranks as low, so it goes
    // to the front.
    EXPECT_EQ(placeFor(LibraryItem(Form::other, Format::p90, "P-90", "p90",
                                   LibraryItem::Details{.category = Category::space}),
                       std::vector<Block>(rig.begin() + 1, rig.end()), library),
              0u);
    EXPECT_EQ(placeFor(gear("F", Category::fuzz), {}, library), 0u);

    // A pedal the library does not know has no rank and changes nothing.
    std::vector<Block> withStranger = rig;
    // The stranger stands between amp and cab, making the rig six blocks long.
    withStranger.insert(withStranger.begin() + 3, stranger(Form::pedal, Format::netlist));
    EXPECT_EQ(rankOf(withStranger[3], library), std::nullopt);
    EXPECT_EQ(placeFor(gear("F", Category::fuzz), withStranger, library), 1u);
    // The stranger has no say in the order but still takes up a place, so the end of the rig is
    // now 6, not 5.
    EXPECT_EQ(placeFor(gear("S", Category::space), withStranger, library), 6u);
    // Unknown gear of other forms: a pickup format ranks 0, anything else as an amplifier.
    EXPECT_EQ(rankOf(stranger(Form::other, Format::p90), library), 0);
    EXPECT_EQ(rankOf(stranger(Form::cabinet4x12, Format::wav), library), 6);
    EXPECT_EQ(rankOf(stranger(Form::combo1x12, Format::nam), library), 6);
    // Form::other says nothing about where gear belongs, so without a pickup format there is no
    // rank.
    EXPECT_EQ(rankOf(stranger(Form::other, Format::nam), library), std::nullopt);
    // A cabinet the library knows ranks 7 by its category, one behind the unknown cabinet above.
    EXPECT_EQ(rankOf(libraryBlockOf(cab), library), 7);
}

// Each place is judged by how many ranked blocks would end up on the wrong side of the new gear,
// and the last of the best places is taken. An empty entry is never on the wrong side.
TEST(LikelyPlace, countsOnlyRankedBlocksAndPrefersTheLaterPosition) {
    EXPECT_EQ(likelyPlace(5, {}), 0u);
    EXPECT_EQ(likelyPlace(5, {5, 5, 5}), 3u);
    EXPECT_EQ(likelyPlace(1, {9, 8}), 0u);
    EXPECT_EQ(likelyPlace(4, {std::nullopt, std::nullopt}), 2u);
    // Rank 4 fits anywhere between 2 and 6, that is at place 1 or 2, and the unranked block
    // between them does not decide: the later place, 2, is taken.
    EXPECT_EQ(likelyPlace(4, {2, std::nullopt, 6}), 2u);
    // Place 0 leaves the 2 behind the new gear and place 2 leaves the 6 ahead of it, one fault
    // each; place 1 has both faults. The tie goes to place 2.
    EXPECT_EQ(likelyPlace(4, {6, 2}), 2u);  // one out of order wherever it goes: the last
}

TEST_F(Chain, cabinetComesWithAnAmplifierOnlyWhenTheRigHasNone) {
    const std::vector<Block> bare{libraryBlockOf(humbucker), libraryBlockOf(drive)};
    // An ASSERT, because the next line follows the pointer.
    ASSERT_NE(cabinetFor(amp, library, bare), nullptr);
    EXPECT_EQ(cabinetFor(amp, library, bare)->asset, cab.asset);
    EXPECT_EQ(cabinetFor(amp, library, rig), nullptr);
    // Either sign is enough for a block to count as a cabinet: the wav format here, the cabinet
    // form on the next line. Neither block is known to the library.
    EXPECT_EQ(cabinetFor(amp, library, {stranger(Form::other, Format::wav)}), nullptr);
    EXPECT_EQ(cabinetFor(amp, library, {stranger(Form::cabinet1x12, Format::nam)}), nullptr);
    EXPECT_EQ(cabinetFor(drive, library, bare), nullptr);
    // The amplifier names a cabinet that the library does not hold: the answer is null, not an
    // error.
    EXPECT_EQ(cabinetFor(gear("A", Category::amp, Form::head, Format::nam, {}, "Nowhere"), library, bare), nullptr);
}

TEST_F(Chain, assetIdsFindItemsAndTheirVersions) {
    const LibraryItem* found = itemOf(library, fuzz.versions[1].asset);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->name, "Fuzz 3");
    // The pointer leads into the vector that was passed in, here library's own copy and not the
    // fixture's fuzz, so it lasts no longer than that vector's contents.
    EXPECT_EQ(found, &library[5].versions[1]);
    EXPECT_EQ(itemOf(library, drive.asset), &library[1]);
    EXPECT_EQ(itemOf(library, "0123456789abcdef"), nullptr);

    // Asking with the id of any member gives the whole family, the main item first and then its
    // versions in their order.
    const std::vector<LibraryItem> versions = versionsOf(library, fuzz.versions[1].asset);
    ASSERT_EQ(versions.size(), 3u);
    EXPECT_EQ(versions[0].asset, fuzz.asset);
    EXPECT_EQ(versions[1].asset, fuzz.versions[0].asset);
    EXPECT_EQ(versions[2].asset, fuzz.versions[1].asset);
    EXPECT_EQ(versionsOf(library, fuzz.asset).size(), 3u);
    EXPECT_EQ(versionsOf(library, drive.asset).size(), 1u);
    EXPECT_TRUE(versionsOf(library, "0123456789abcdef").empty());
    // The first item holding the id wins.
    const std::vector<LibraryItem> twice{fuzzTwo, fuzz};
    EXPECT_EQ(versionsOf(twice, fuzz.asset).size(), 1u);
}

TEST(ShippedLibrary, holdsTheGearOfEveryFactoryRigWithCabinetsAndDescriptions) {
    ensureQtApp();
    const std::vector<LibraryItem> items = readLibrary();
    // Names are counted instead of looked up, since presets and cabinets refer to gear by name and
    // a double would make that ambiguous.
    const auto named = [&](const std::string& name) {
        return std::count_if(items.begin(), items.end(), [&](const LibraryItem& i) { return i.name == name; });
    };
    for (const char* name : {"Humbucker", "Big Muff Pi", "Tumnus", "ODS 1997", "AC30 Top Boost", "Treble Booster",
                             "Chorus", "Analog Delay", "Tape Echo", "Room Reverb", "Ambient Reverb", "Swell",
                             "Mesa 2x12 V30", "Mesa 2x12 V30 Cone", "Greenback Open Back", "Looper", "Octaver",
                             "Harmonizer", "P-90"}) {
        EXPECT_EQ(named(name), 1) << name;
    }
    for (const LibraryItem& item : items) {
        SCOPED_TRACE(item.name);
        EXPECT_FALSE(item.description.empty());
        EXPECT_FALSE(item.descriptionFr.empty());
        if (item.category == Category::amp) {
            // An ASSERT, because the next line reads the optional. The cabinet's name must match
            // exactly one item, or cabinetFor could not settle on it.
            ASSERT_TRUE(item.cabinet);
            EXPECT_EQ(named(*item.cabinet), 1);
        }
        // Nothing here has been measured against a reference yet.
        if (item.format == Format::netlist) {
            EXPECT_EQ(item.grade, Grade::unknown);
        }
        // A version with the same text as its item would have the same id, and itemOf could not
        // tell the two apart.
        for (const LibraryItem& version : item.versions) EXPECT_NE(version.asset, item.asset);
    }
    ASSERT_NE(itemOf(items, assetIdOf("humbucker")), nullptr);
    EXPECT_EQ(itemOf(items, assetIdOf("humbucker"))->name, "Humbucker");
}

TEST(GearListObject, appendingNotifiesAndKeepsOneList) {
    ensureQtApp();
    GearList list({LibraryItem(Form::other, Format::looper, "Looper", "looper")});
    // The spy is attached after the list is built, so it counts just the append.
    QSignalSpy changed(&list, &GearList::changed);
    list.append(LibraryItem(Form::pedal, Format::octaver, "Octaver", "octaver"));
    EXPECT_EQ(changed.count(), 1);
    ASSERT_EQ(list.items().size(), 2u);
    EXPECT_EQ(list.items()[1].name, "Octaver");
}

}  // namespace
}  // namespace ondrel::app::testing

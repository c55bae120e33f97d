// Gear without a window: drawn sizes, the block menu's entries and the requests behind them, the
// gear view's choice of drawing and menu, and the chain tile's look.
#include "app/l10n/strings.hpp"
#include "app/ui/gear/gear.hpp"
#include "app/ui/lit/lit_amp.hpp"
#include "app/ui/tests/gear_fixture.hpp"

namespace ondrel::app::testing {
namespace {

// Writes a divider as "|", so one comparison with a list checks the entries, their order and the
// groups between them.
std::vector<QString> keysOf(const std::vector<MenuEntry>& entries) {
    std::vector<QString> keys;
    for (const MenuEntry& entry : entries) keys.push_back(entry.divider() ? QStringLiteral("|") : entry.key);
    return keys;
}

// The pointer leads into `entries`. Calls on a temporary list below either compare it with null or
// read it within the same expression, while the list still lives. An absent key gives null.
const MenuEntry* entryOf(const std::vector<MenuEntry>& entries, const QString& key) {
    for (const MenuEntry& entry : entries)
        if (entry.key == key) return &entry;
    return nullptr;
}

// Two versions made here are alike but for label and text. Their assets differ, as the ticks below
// show, and the asset is what ties a block to its version.
LibraryItem version(const std::string& label, const std::string& text) {
    LibraryItem::Details details;
    details.version = label;
    return LibraryItem(Form::pedal, Format::netlist, "Fuzz", text, details);
}

TEST(GearSizes, FormsAndTheLooper) {
    EXPECT_EQ(gearSize(Form::pedalMini), QSizeF(122, 226));
    EXPECT_EQ(gearSize(Form::other), QSizeF(172, 256));
    EXPECT_EQ(gearSize(Form::head), QSizeF(440, 178));
    EXPECT_EQ(gearSize(Form::combo2x12), QSizeF(570, 392));
    EXPECT_EQ(gearSize(Form::fullStack), QSizeF(450, 672));
    EXPECT_EQ(gearSize(Form::cabinet4x12), QSizeF(450, 440));
    // A looper is the looper whatever its form.
    EXPECT_EQ(blockSize(Format::looper, Form::pedal), QSizeF(560, 256));
    EXPECT_EQ(blockSize(Format::netlist, Form::lunchbox), QSizeF(300, 156));
    // A light fill swaps the given colour for a dark one; on a dark fill the given colour comes
    // back unchanged.
    EXPECT_EQ(onSurface(QColor::fromRgba(0xFFEDE8DC), Qt::white), QColor::fromRgba(0xFF1A1A1C));
    EXPECT_EQ(onSurface(QColor::fromRgba(0xFF1B1B1D), Qt::white), QColor(Qt::white));
}

// Each factor in the list becomes one entry, and `true` lets the capture entry in. With no
// versions handed in, the menu starts with the capture and has no divider before it.
TEST(BlockMenu, EntriesInOrder) {
    const S en(false);
    const Block block = pedal({});
    EXPECT_EQ(keysOf(blockMenuEntries(block, {}, std::vector<std::int64_t>{1, 2, 4}, true, en)),
              (std::vector<QString>{"capture", "move-input", "move-output", "|", "oversampling-1", "oversampling-2",
                                    "oversampling-4", "|", "remove"}));
    const auto entries = blockMenuEntries(block, {}, std::vector<std::int64_t>{1, 2}, true, en);
    EXPECT_EQ(entryOf(entries, "capture")->text, "Choose TONE3000 capture");
    EXPECT_EQ(entryOf(entries, "oversampling-2")->text, "Runs at 2 times the sample rate");
    // S(true) turns the text French while the key stays the same, so entries can be looked up by
    // key in either language.
    EXPECT_EQ(entryOf(blockMenuEntries(block, {}, std::nullopt, true, S(true)), "capture")->text,
              "Choisir la capture TONE3000");
}

TEST(BlockMenu, Versions) {
    const S en(false);
    Block block = pedal({});
    const LibraryItem generic = version("Generic", "netlist one");
    const LibraryItem nexperia = version("Nexperia", "netlist two");
    block.asset = nexperia.asset;
    // One version: no entries.
    EXPECT_EQ(entryOf(blockMenuEntries(block, {generic}, std::nullopt, false, en), "version-Generic"), nullptr);
    // Versions stand first, closed by a divider. The tick goes by asset: the block was given the
    // second item's.
    const auto entries = blockMenuEntries(block, {generic, nexperia}, std::nullopt, false, en);
    EXPECT_EQ(keysOf(entries)[0], "version-Generic");
    EXPECT_EQ(keysOf(entries)[1], "version-Nexperia");
    EXPECT_EQ(keysOf(entries)[2], "|");
    EXPECT_EQ(entries[0].text, "Generic SPICE models");
    EXPECT_EQ(entries[1].text, "Nexperia models");
    EXPECT_FALSE(entries[0].ticked);
    EXPECT_TRUE(entries[1].ticked);
}

TEST(BlockMenu, OversamplingOnlyForBlocksThatCanRunOversampled) {
    const S en(false);
    for (const char* format : {"nam", "wav", "looper", "octaver", "harmonizer", "humbucker", "p90"}) {
        // Factors are handed in, so it is the format that keeps their entries out. The groups left
        // empty bring no divider of their own.
        const auto entries = blockMenuEntries(pedal({.format = format}), {}, std::vector<std::int64_t>{1, 2}, false, en);
        EXPECT_EQ(entryOf(entries, "oversampling-1"), nullptr) << format;
        EXPECT_EQ(keysOf(entries), (std::vector<QString>{"move-input", "move-output", "|", "remove"})) << format;
    }
    // Before the capabilities: the single factor 1, ticked.
    const auto early = blockMenuEntries(pedal({.format = "netlist"}), {}, std::nullopt, false, en);
    const MenuEntry* one = entryOf(early, "oversampling-1");
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->text, "Runs at the sample rate");
    EXPECT_TRUE(one->ticked);
    EXPECT_EQ(entryOf(early, "oversampling-2"), nullptr);
}

TEST(BlockMenu, LawEntriesOnlyWithLaws) {
    const S en(false);
    Block schematic = pedal({.format = "schematic"});
    EXPECT_EQ(entryOf(blockMenuEntries(schematic, {}, std::nullopt, false, en), "laws-exact"), nullptr);
    // Setting the laws brings in the pair of entries; `learned` then decides which of the two is
    // ticked. The list is a snapshot, so it is built anew after each change to the block.
    schematic.laws = "00000000000000bb";
    schematic.learned = false;
    auto entries = blockMenuEntries(schematic, {}, std::nullopt, false, en);
    ASSERT_NE(entryOf(entries, "laws-exact"), nullptr);
    EXPECT_EQ(entryOf(entries, "laws-exact")->text, "Exact laws");
    EXPECT_TRUE(entryOf(entries, "laws-exact")->ticked);
    EXPECT_FALSE(entryOf(entries, "laws-learned")->ticked);
    schematic.learned = true;
    entries = blockMenuEntries(schematic, {}, std::nullopt, false, S(true));
    EXPECT_EQ(entryOf(entries, "laws-learned")->text, "Lois apprises");
    EXPECT_TRUE(entryOf(entries, "laws-learned")->ticked);
    // A capture with laws named shows none: only circuits have laws.
    Block nam = pedal({.format = "nam"});
    nam.laws = "00000000000000bb";
    EXPECT_EQ(entryOf(blockMenuEntries(nam, {}, std::nullopt, false, en), "laws-exact"), nullptr);
}

// Gives these tests a controller over a fake transport, so a choice in the menu can be followed to
// the lines it sends.
class BlockMenuModelTest : public GearModelTest {};

TEST_F(BlockMenuModelTest, EntriesSendThroughTheController) {
    // Block 1 comes first in the chain, which is what rules out move-input for it. Block 2 carries
    // laws with the learned ones in use, so exact laws are a real change there.
    greet({gearJson({.base = {.id = 1}}), gearJson({.base = {.id = 2, .name = "Delay"},
                                                    .extra = {{"laws", "00000000000000bb"}, {"learned", true}}})});
    BlockMenuModel first;
    first.setController(rig.get());
    first.setBlockId(1);
    // Counted after the welcome, so lines sent while connecting do not matter.
    const std::size_t before = transport.sent.size();
    // The first block cannot move towards the input.
    first.choose(QStringLiteral("move-input"));
    EXPECT_EQ(transport.sent.size(), before);
    first.choose(QStringLiteral("move-output"));
    EXPECT_EQ(sentOf("move_block").size(), 1u);

    BlockMenuModel second;
    second.setController(rig.get());
    second.setBlockId(2);
    // The welcome's capabilities offer 1 and 2.
    std::vector<QString> keys;
    for (const MenuEntry& entry : second.menu()) keys.push_back(entry.key);
    EXPECT_NE(std::find(keys.begin(), keys.end(), "oversampling-2"), keys.end());
    second.choose(QStringLiteral("oversampling-2"));
    ASSERT_EQ(sentOf("set_oversampling").size(), 1u);
    EXPECT_EQ(sentOf("set_oversampling")[0]["factor"], 2);
    second.choose(QStringLiteral("laws-exact"));
    EXPECT_FALSE(transport.sent.empty());
    second.choose(QStringLiteral("remove"));
    ASSERT_EQ(sentOf("remove_block").size(), 1u);
    EXPECT_EQ(sentOf("remove_block")[0]["block"], 2);

    // The capture entry only asks for the chooser.
    int asked = 0;
    // Connected without a context object, the lambda runs inside the signal's emission, so `asked`
    // can be read right after choose().
    QObject::connect(&second, &BlockMenuModel::captureChosen, [&] { ++asked; });
    second.setCanChooseCapture(true);
    const std::size_t sent = transport.sent.size();
    second.choose(QStringLiteral("capture"));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(transport.sent.size(), sent);
}

TEST_F(BlockMenuModelTest, GearPicksItsDrawingAndMenuCorner) {
    // Block 1 has a pedal's form but a looper's format, and the format decides its drawing. Block
    // 4's build error comes in through `extra`, which replaces the block's whole "build" value.
    greet({gearJson({.base = {.id = 1, .form = "pedal", .format = "looper"}}),
           gearJson({.base = {.id = 2, .form = "combo_1x12"}}), gearJson({.base = {.id = 3, .form = "head"}}),
           gearJson({.base = {.id = 4, .form = "pedal_mini"}, .extra = {{"build", {{"error", "bad netlist"}}}}})});
    GearModel gear;
    gear.setController(rig.get());
    gear.setBlockId(1);
    EXPECT_EQ(gear.drawing(), GearModel::looper);
    EXPECT_EQ(gear.size(), QSizeF(560, 256));
    // One model is pointed at block after block, so the values read have to follow setBlockId()
    // and not stay from the previous block.
    gear.setBlockId(2);
    EXPECT_EQ(gear.drawing(), GearModel::amplifier);
    EXPECT_EQ(gear.menuTop(), 14);
    EXPECT_EQ(gear.menuRight(), 12);
    EXPECT_DOUBLE_EQ(gear.menuOpacity(), 0.55);
    gear.setBlockId(3);
    EXPECT_EQ(gear.menuTop(), 12);
    // A failed block is still drawn in its form; the error is a value beside the drawing and does
    // not replace it.
    gear.setBlockId(4);
    EXPECT_EQ(gear.drawing(), GearModel::pedal);
    EXPECT_EQ(gear.menuRight(), 2);
    EXPECT_TRUE(gear.failed());
    EXPECT_EQ(gear.error(), "bad netlist");
}

TEST(ChainTile, Looks) {
    const S en(false);
    const QColor danger = QColor::fromRgba(0xFFE5484D);
    // The widths fall into four steps, 30, 40, 70 and 92, while the height stays at 52.
    const std::pair<const char*, double> widths[] = {{"pedal_mini", 30}, {"pedal", 40}, {"other", 40},
                                                     {"pedal_double", 70}, {"lunchbox", 70}, {"head", 92},
                                                     {"cabinet_1x12", 92}, {"full_stack", 92}};
    for (const auto& [form, width] : widths) {
        const TileLook look = tileLook(pedal({.form = form}), false, danger, en);
        EXPECT_EQ(look.width, width) << form;
        EXPECT_EQ(look.height, 52) << form;
    }
    // A head and a 1x12 cabinet are equally wide; the bar and the grille tell heads from cabinets.
    const TileLook head = tileLook(pedal({.form = "head"}), false, danger, en);
    EXPECT_TRUE(head.bar);
    EXPECT_FALSE(head.grille);
    EXPECT_EQ(head.radius, 4);
    const TileLook cabinet = tileLook(pedal({.form = "cabinet_2x12"}), false, danger, en);
    EXPECT_FALSE(cabinet.bar);
    EXPECT_TRUE(cabinet.grille);

    // Bypassed: 40 %; failed: a 2 px danger outline whether highlighted or not.
    EXPECT_DOUBLE_EQ(tileLook(pedal({.form = "combo_1x12", .bypassed = true}), false, danger, en).opacity, 0.4);
    Block failed = pedal({.form = "combo_1x12"});
    failed.build.error = "no such asset";
    for (const bool highlighted : {false, true}) {
        // Failure outranks the highlight: the outline is the same for both values. The tooltip
        // joins the block's name and the error.
        const TileLook look = tileLook(failed, highlighted, danger, en);
        EXPECT_EQ(look.outline, danger);
        EXPECT_EQ(look.outlineWidth, 2);
        EXPECT_EQ(look.tooltip, "Drive: no such asset");
    }
    const TileLook lit = tileLook(pedal({}), true, danger, en);
    EXPECT_EQ(lit.outline, QColor::fromRgba(0xFFFFB84A));
    EXPECT_EQ(lit.outlineWidth, 2);
    const TileLook plain = tileLook(pedal({}), false, danger, en);
    // With neither highlight nor failure the outline comes from the tile's own fill, so the
    // expected colour is computed from `fill` too, and it is one pixel wide instead of two.
    EXPECT_EQ(plain.outline, darker(plain.fill, 0.45));
    EXPECT_EQ(plain.outlineWidth, 1);
    // An empty name falls back to one made from the id.
    EXPECT_EQ(tileLook(pedal({.id = 7, .name = ""}), false, danger, en).label, "Block 7");
}

}  // namespace
}  // namespace ondrel::app::testing

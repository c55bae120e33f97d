// The lit amplifier without a window: the dress, the parts of each form, the control panel's
// layout, the power column's request, and its surfaces painted on an image.
#include "app/ui/lit/lit_amp.hpp"
#include "app/ui/tests/gear_fixture.hpp"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <thread>

namespace ondrel::app::testing {
namespace {

// The dress tests often leave the form out, since the dress comes from the name and the finish;
// the layout tests set it, because the form decides the parts.
Block ampBlock(PedalOf of) {
    return pedal(of);
}

TEST(AmpDress, NameHashPicksTheDressWithoutColours) {
    const auto& dresses = builtInDresses();
    // Pins the hash itself: "A" must give index 2 and the empty name index 3. A change to the hash
    // or to the order of the dresses would give existing amps another look, and fails here.
    EXPECT_EQ(ampDress(ampBlock({.name = "A", .form = "head"})), dresses[2]);
    EXPECT_EQ(ampDress(ampBlock({.name = "", .form = "head"})), dresses[3]);
    EXPECT_EQ(dresses[2].tolex, QColor::fromRgba(0xFFD9661F));
    EXPECT_EQ(dresses[2].panel, QColor::fromRgba(0xFFEDE8DC));
    EXPECT_EQ(dresses[2].weave, Weave::basket);
    // Renaming moves the dress.
    EXPECT_NE(ampDress(ampBlock({.name = "B", .form = "head"})), dresses[2]);
}

TEST(AmpDress, FinishColoursAndTheNearestBuiltInDress) {
    const auto& dresses = builtInDresses();
    // The name "A" alone would give dress 2, so getting dress 0 shows that a valid colour goes
    // before the name. A colour equal to a built-in tolex gives that whole dress, whatever the
    // case of its hex digits.
    EXPECT_EQ(ampDress(ampBlock({.name = "A", .finish = {{"color", "#1B1B1D"}}})), dresses[0]);
    EXPECT_EQ(ampDress(ampBlock({.name = "A", .finish = {{"color", "#1b1b1d"}}})), dresses[0]);
    EXPECT_EQ(ampDress(ampBlock({.name = "Z", .finish = {{"color", "#d9661f"}}})), dresses[2]);
    // Not a six-digit colour: the name decides.
    for (const char* text : {"#123", "#FF1B1B1D", "1B1B1D", "black"})
        EXPECT_EQ(ampDress(ampBlock({.name = "A", .finish = {{"color", text}}})), dresses[2]) << text;

    // #202020 differs from the #1B1B1D of dress 0 by 5, 5 and 3, which makes that dress the
    // nearest. The tolex keeps the exact colour asked for and the other parts are borrowed, while
    // the badge stays unset until a finish names one.
    const AmpDress own = ampDress(ampBlock({.name = "A", .finish = {{"color", "#202020"}}}));
    EXPECT_EQ(own.tolex, QColor::fromRgba(0xFF202020));
    EXPECT_EQ(own.panel, dresses[0].panel);
    EXPECT_EQ(own.grille, dresses[0].grille);
    EXPECT_EQ(own.thread, dresses[0].thread);
    EXPECT_EQ(own.piping, dresses[0].piping);
    EXPECT_EQ(own.weave, dresses[0].weave);
    EXPECT_FALSE(own.badge.has_value());

    // Each part named in the finish replaces the borrowed one.
    const AmpDress dressed = ampDress(ampBlock({.finish = {{"color", "#202020"}, {"panel", "#FFFFFF"}, {"grille", "#102030"},
                                                           {"badge", "#C0C0C0"}, {"weave", "diamond"}}}));
    EXPECT_EQ(dressed.panel, QColor(Qt::white));
    EXPECT_EQ(dressed.grille, QColor::fromRgba(0xFF102030));
    EXPECT_EQ(dressed.badge, QColor::fromRgba(0xFFC0C0C0));
    EXPECT_EQ(dressed.weave, Weave::diamond);
    // A weave that names no weave is read as the fine weave.
    EXPECT_EQ(ampDress(ampBlock({.finish = {{"color", "#202020"}, {"weave", "tweed"}}})).weave, Weave::fine);
}

TEST(AmpDress, InkAndRowsAndName) {
    // The ink follows the brightness of the ground: near black on the cream panel, near white on
    // the dark one.
    EXPECT_EQ(inkOn(QColor::fromRgba(0xFFEDE8DC)), QColor::fromRgba(0xFF1A1A1C));
    EXPECT_EQ(inkOn(QColor::fromRgba(0xFF1B1B1D)), QColor::fromRgba(0xFFF1F1F3));
    // Heights of 0.3 and 0.7 make two rows, while 0.45 and 0.55 are close enough to count as one.
    EXPECT_TRUE(twoRows(ampBlock({.form = "head", .layout = {placeJson("Gain", 0.3, 0.3), placeJson("Tone", 0.5, 0.7)}})));
    EXPECT_FALSE(twoRows(ampBlock({.form = "head", .layout = {placeJson("Gain", 0.3, 0.45), placeJson("Tone", 0.5, 0.55)}})));
    // Without a name the block's id stands in for it.
    EXPECT_EQ(ampName(ampBlock({.id = 7, .name = ""})), "Block 7");
    EXPECT_EQ(ampName(ampBlock({.name = "Plexi"})), "Plexi");
}

// A head's panel grows from 78 to 100 for two rows of controls. A lunchbox stays at 70 even with
// the two-row layout that makes the head taller.
TEST(AmpLayout, HeadPanelHeights) {
    const Block tall = ampBlock({.form = "head", .layout = {placeJson("Gain", 0.3, 0.3), placeJson("Tone", 0.5, 0.7)}});
    const Block flat = ampBlock({.form = "head", .layout = {placeJson("Gain", 0.3, 0.45), placeJson("Tone", 0.5, 0.55)}});
    const Block lunchbox = ampBlock({.form = "lunchbox", .layout = {placeJson("Gain", 0.3, 0.3), placeJson("Tone", 0.5, 0.7)}});
    EXPECT_EQ(ampLayout(tall, ampDress(tall), {440, 178}).panel->height(), 100);
    EXPECT_EQ(ampLayout(flat, ampDress(flat), {440, 178}).panel->height(), 78);
    EXPECT_EQ(ampLayout(lunchbox, ampDress(lunchbox), {300, 156}).panel->height(), 70);
}

TEST(AmpLayout, FormsAndTheirParts) {
    // A full stack 240 high: the head takes 168, each cabinet 36, with four speakers.
    const Block stack = ampBlock({.form = "full_stack"});
    // The parts fill the height exactly: 168 + 36 + 36 = 240, so the second cabinet starts at 168
    // + 36 = 204. The list of cabinets starts with the head, which is why it holds three while
    // there are only two grilles.
    const AmpLayout full = ampLayout(stack, ampDress(stack), {450, 240});
    ASSERT_EQ(full.cabinets.size(), 3u);
    EXPECT_EQ(full.cabinets[0], QRectF(0, 0, 450, 168));
    EXPECT_EQ(full.cabinets[1], QRectF(0, 168, 450, 36));
    EXPECT_EQ(full.cabinets[2], QRectF(0, 204, 450, 36));
    ASSERT_EQ(full.grilles.size(), 2u);
    for (const AmpGrille& grille : full.grilles) EXPECT_EQ(grille.speakers, 4);

    // A head without a grille colour: the logo on the tolex, no cloth; with one, cloth across the front.
    const Block bare = ampBlock({.name = "Plexi", .form = "head"});
    const AmpLayout plain = ampLayout(bare, ampDress(bare), {440, 178});
    EXPECT_TRUE(plain.grilles.empty());
    ASSERT_TRUE(plain.name);
    EXPECT_FALSE(plain.name->plate);
    EXPECT_EQ(plain.name->colour, ampDress(bare).tolex);
    // The logo gets what the 11 wide border and the 78 high panel leave: it starts at x = 17, is
    // 440 - 22 - 40 = 378 wide and 178 - 22 - 78 = 78 high.
    EXPECT_EQ(plain.name->area, QRectF(11 + 6, 11, 440 - 22 - 40, 178 - 22 - 78));
    const Block cloth = ampBlock({.form = "head", .finish = {{"grille", "#806040"}, {"badge", "#D0D0D0"}}});
    const AmpLayout front = ampLayout(cloth, ampDress(cloth), {440, 178});
    ASSERT_EQ(front.grilles.size(), 1u);
    // The cloth on a head is only a front: it has no speakers, and it ends 7 above the panel.
    EXPECT_EQ(front.grilles[0].speakers, 0);
    EXPECT_EQ(front.grilles[0].rect.bottom() + 7, front.panel->top());
    EXPECT_TRUE(front.name->plate);
    EXPECT_TRUE(front.name->centred);

    // A combo: panel 78 high with the 34 inset, a gap of 9, then the grille with its speakers.
    const Block combo = ampBlock({.form = "combo_2x12"});
    const AmpLayout two = ampLayout(combo, ampDress(combo), {570, 392});
    EXPECT_EQ(*two.panel, QRectF(11, 11, 548, 78));
    EXPECT_EQ(two.panelInset, 34);
    ASSERT_EQ(two.grilles.size(), 1u);
    // The top is 11 + 78 + 9 = 98, and the height is 392 less both borders (22) and the panel with
    // its gap (87), which gives 283.
    EXPECT_EQ(two.grilles[0].rect, QRectF(11, 98, 548, 392 - 22 - 87));
    EXPECT_EQ(two.grilles[0].speakers, 2);
    // A cabinet: all grille, no panel.
    const Block cabinet = ampBlock({.form = "cabinet_4x12"});
    const AmpLayout four = ampLayout(cabinet, ampDress(cabinet), {450, 440});
    // The panel is optional, so code that handles every form must test it before reading its size.
    EXPECT_FALSE(four.panel);
    EXPECT_EQ(four.grilles[0].speakers, 4);
}

TEST(AmpPanel, UnplacedControlsShareTheWidth) {
    const Block block = ampBlock({.form = "head", .controls = {"Gain", "Bass", "Middle", "Treble"}});
    // The inset is 0 here, so the numbers below come from the width and the power column alone.
    const PanelLayout panel = panelLayout(block, ampDress(block), {300, 78}, 0, {});
    // Four slots of 59.5 take 238 of the 300. They run from 52, clear of the power column that
    // ends at 40, to 290.
    EXPECT_DOUBLE_EQ(panel.slot, 59.5);
    EXPECT_DOUBLE_EQ(panel.defaultRadius, 16);
    // Each centre is the middle of its slot: 52 + 59.5 / 2 = 81.75, then 59.5 further each time.
    const double xs[] = {81.75, 141.25, 200.75, 260.25};
    ASSERT_EQ(panel.controls.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        const auto knob = panel.knobOf(i);
        ASSERT_TRUE(knob);
        EXPECT_DOUBLE_EQ(knob->first.x(), xs[i]);
        EXPECT_DOUBLE_EQ(knob->first.y(), 78.0 / 2 - 6);
        EXPECT_DOUBLE_EQ(knob->second, 16);
    }
    // Each with its label below it.
    ASSERT_EQ(panel.labels.size(), 4u);
    // The label box starts 28 to the left of the knob's centre and 2 below its edge: the centre is
    // at y = 33 and the radius is 16, so its top is at 51.
    EXPECT_EQ(panel.labels[0].box.topLeft(), QPointF(81.75 - 28, 33 + 16 + 2));
    EXPECT_EQ(panel.labels[0].text, "Gain");
    EXPECT_EQ(panel.ink, inkOn(ampDress(block).panel));
    // The power column.
    EXPECT_EQ(panel.power, QRectF(12, 0, 28, 78));
    EXPECT_EQ(panel.lamp.size(), QSizeF(12, 12));
    EXPECT_EQ(panel.toggle.size(), QSizeF(24, 38));
    // Lamp, gap and toggle stand in one column, 12 + 4 + 38 = 54 high, which fits the panel's 78.
    EXPECT_DOUBLE_EQ(panel.toggle.top() - panel.lamp.bottom(), 4);
}

TEST(AmpPanel, PlacedControls) {
    // The places are matched to the controls without regard to case: "gain" finds Gain and "TONE"
    // finds Tone.
    const Block block = ampBlock({.form = "head",
                                  .controls = {"Gain", "Tone", "Bright", "Voice"},
                                  .layout = {placeJson("gain", 0.5, 0.5, 0.25), placeJson("TONE", 0.7, 0.5, 2),
                                             placeJson("Bright", 0.8, 0.4, 1, "switch", "BRT"),
                                             placeJson("Voice", 0.9, 0.4, 1, "selector")}});
    const PanelLayout panel = panelLayout(block, ampDress(block), {400, 78}, 0, {});
    // Size 0.25 gets the lower clamp and no label; size 2 on a 78-high panel 32.
    EXPECT_EQ(panel.knobOf(0)->second, 6);
    // A place is a fraction of the panel: 0.5 of 400 and 0.5 of 78 give (200, 39).
    EXPECT_EQ(panel.knobOf(0)->first, QPointF(200, 39));
    EXPECT_EQ(panel.knobOf(1)->second, 32);
    EXPECT_EQ(panel.controls[2].kind, PlaceKind::switch_);
    // A place may bring its own label, which then replaces the control's name.
    EXPECT_EQ(panel.controls[2].label, "BRT");
    // A selector place is drawn as a plain knob without stops.
    EXPECT_EQ(panel.controls[3].kind, PlaceKind::knob);
    EXPECT_TRUE(panel.controls[3].stops.isEmpty());
    std::vector<QString> labelled;
    for (const SilkLabel& label : panel.labels) labelled.push_back(label.text);
    // Gain is missing because its knob is too small for a label. Tone is spelled as the control
    // has it, not as the place does, so a label's text comes from the control unless the place
    // gives one.
    EXPECT_EQ(labelled, (std::vector<QString>{"Tone", "BRT", "Voice"}));
}

class LitAmpModelTest : public GearModelTest {};

TEST_F(LitAmpModelTest, ThePowerColumnOfABypassedAmpTurnsItOn) {
    // The block starts out bypassed, so the toggle below has to ask for the opposite.
    greet({pedalJson({.id = 3, .form = "combo_1x12", .bypassed = true})});
    LitAmpModel model;
    model.setController(rig.get());
    model.setBlockId(3);
    // Without a size there is nothing to lay out; the panel and the grille asked for below depend
    // on it.
    model.setSize({390, 372});
    EXPECT_TRUE(model.known());
    EXPECT_FALSE(model.on());
    EXPECT_TRUE(model.hasPanel());
    EXPECT_EQ(model.grilles().size(), 1);
    model.toggleBypass();
    const std::vector<Json> sent = sentOf("set_bypass");
    // One toggle sends exactly one request, and it carries the new state rather than a bare
    // "toggle".
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["block"], 3);
    EXPECT_EQ(sent[0]["bypassed"], false);
}

TEST_F(LitAmpModelTest, ATurnedKnobShowsItsPendingValue) {
    greet({pedalJson({.id = 3, .form = "head"})});
    LitAmpModel model;
    model.setController(rig.get());
    model.setBlockId(3);
    model.setSize({440, 178});
    model.setControl(1, 0.8);
    // The engine has been sent the change but has given no answer in this test, so the value read
    // below can only be the pending one.
    ASSERT_EQ(sentOf("set_control").size(), 1u);
    auto* controls = qobject_cast<QAbstractItemModel*>(model.controls());
    // The rows of the list follow the control numbers: control 1 is row 1.
    EXPECT_DOUBLE_EQ(controls->data(controls->index(1, 0), LitControlList::valueRole).toDouble(), 0.8);
}

TEST(AmpPainting, EverySurfaceDrawsAndAnUnknownWeaveDrawsFine) {
    // The amp's name and the labels are text, which Qt paints only with an application object in
    // place, even on an image.
    ensureQtApp();
    for (const char* weave : {"fine", "basket", "striped", "bright", "diamond", "tweed"}) {
        const Block block = ampBlock({.form = "combo_2x12", .finish = {{"color", "#D9661F"}, {"weave", weave}}});
        const AmpDress dress = ampDress(block);
        const AmpLayout layout = ampLayout(block, dress, {570, 392});
        // The panel is laid out in its own size and not the amp's, so its coordinates start at the
        // panel's corner. Reading layout.panel directly is fine for a combo, which has one.
        const PanelLayout panel = panelLayout(block, dress, layout.panel->size(), layout.panelInset, {});
        QImage image(570, 392, QImage::Format_ARGB32_Premultiplied);
        // Starting from a transparent image lets the alpha check below prove that the cloth was
        // really painted.
        image.fill(Qt::transparent);
        {
            // The inner block ends the painter before any pixel is read.
            QPainter painter(&image);
            drawAmp(painter, layout, &panel, dress);
        }
        // Tolex at the border, the panel's cream, the grille cloth between the speakers.
        EXPECT_EQ(image.pixel(5, 200), QColor::fromRgba(0xFFD9661F).rgba()) << weave;
        // The point (300, 60) lies in the panel, which reaches from y = 11 to 89. The check is for
        // brightness only, since the panel need not be one flat colour.
        EXPECT_GT(qGray(image.pixel(300, 60)), 200) << weave;
        // The point is in the middle of the width and 12 below the top of the grille at 98. Each
        // weave colours it differently, so only its opacity is checked.
        const QRgb cloth = image.pixel(285, 110);
        EXPECT_EQ(qAlpha(cloth), 255) << weave;
    }
}

TEST(AmpPainting, KeptShadowsPaintAsFreshOnesWhereverTheAmpStands) {
    ensureQtApp();
    const Block stack = ampBlock({.form = "full_stack", .finish = {{"color", "#D9661F"}}});
    const Block head = ampBlock({.form = "head"});
    // Works only for forms with a panel, since it reads layout.panel without a test. The stack's
    // canvases leave 60 on every side (450 + 120 = 570, 672 + 120 = 792), so what falls outside
    // the amp is compared too.
    const auto paint = [](const Block& block, QSizeF size, QPointF at, QSize canvas, double scale) {
        const AmpDress dress = ampDress(block);
        const AmpLayout layout = ampLayout(block, dress, size);
        const PanelLayout panel = panelLayout(block, dress, layout.panel->size(), layout.panelInset, {});
        QImage image(canvas, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        // The scale is set before the move, so the position is scaled too: 60 at scale 2 is 120
        // pixels, and the canvas doubles to 1140 by 1584.
        painter.scale(scale, scale);
        painter.translate(at);
        drawAmp(painter, layout, &panel, dress);
        painter.end();
        return image;
    };
    // Compares each pixel of a with the one in b moved by the offset and returns the largest step
    // on any channel. The second image must be at least as large as the first plus the offset: 570
    // + 7 fits into 580 and 792 + 5 into 800.
    const auto largestDifference = [](const QImage& a, const QImage& b, QPoint offset) {
        int largest = 0;
        for (int y = 0; y < a.height(); ++y) {
            for (int x = 0; x < a.width(); ++x) {
                const QRgb p = a.pixel(x, y);
                const QRgb q = b.pixel(x + offset.x(), y + offset.y());
                largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                    std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
            }
        }
        return largest;
    };
    // Each thread keeps its own shadows: one started for a paint blurs them all afresh.
    const auto fresh = [&](const Block& block, QSizeF size, QPointF at, QSize canvas, double scale) {
        QImage out;
        // The join comes before the return because the thread writes to a local by reference.
        std::thread([&] { out = paint(block, size, at, canvas, scale); }).join();
        return out;
    };
    // The later paints, elsewhere, at another scale and between other amps' paints, draw the
    // shadows kept from the first.
    const QImage first = paint(stack, {450, 672}, {60, 60}, {570, 792}, 1);
    EXPECT_EQ(first, fresh(stack, {450, 672}, {60, 60}, {570, 792}, 1));
    (void)paint(head, {440, 178}, {0, 0}, {440, 178}, 1);
    // The stack stands 7 further right and 5 further down than in the first paint, the same offset
    // as in the comparison. One step per channel is allowed here, while paints at the same place
    // must match exactly.
    const QImage moved = paint(stack, {450, 672}, {67, 65}, {580, 800}, 1);
    EXPECT_LE(largestDifference(first, moved, {7, 5}), 1);
    // A shadow kept from scale 1 must not be reused at scale 2, nor, in the next line, one kept
    // for a height of 672 at a height of 600; either would differ from the fresh paint.
    EXPECT_EQ(paint(stack, {450, 672}, {60, 60}, {1140, 1584}, 2), fresh(stack, {450, 672}, {60, 60}, {1140, 1584}, 2));
    EXPECT_EQ(paint(stack, {450, 600}, {60, 60}, {570, 720}, 1), fresh(stack, {450, 600}, {60, 60}, {570, 720}, 1));
    // The head was painted before at (0, 0) and is now at (3, 3), with two more stack paints since
    // then.
    EXPECT_EQ(paint(head, {440, 178}, {3, 3}, {446, 184}, 1), fresh(head, {440, 178}, {3, 3}, {446, 184}, 1));
}

}  // namespace
}  // namespace ondrel::app::testing

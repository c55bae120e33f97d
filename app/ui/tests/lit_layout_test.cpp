// The lit pedal's layout and paint: where controls sit, which labels print, the paint colour.
#include "app/ui/lit/lit_lever.hpp"
#include "app/ui/lit/lit_look.hpp"
#include "app/ui/lit/lit_pedal.hpp"
#include "app/ui/tests/lit_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace ondrel::app {
namespace {

using testing::PedalOf;
using testing::pedal;
using testing::placeJson;

constexpr QSizeF pedalSize{172, 256};

// The block's own name is handed over as the plate's text, so a default pedal's plate reads
// "Drive".
PedalLayout layoutOf(const PedalOf& of, QSizeF size = pedalSize) {
    const Block block = pedal(of);
    return pedalLayout(block, size, {}, QString::fromStdString(block.name));
}

// Keeps the layout's label order, which the tests rely on: stop labels, then the control's name,
// and the plate last.
std::vector<QString> texts(const PedalLayout& layout) {
    std::vector<QString> out;
    for (const SilkLabel& label : layout.labels) out.push_back(label.text);
    return out;
}

TEST(LitPedalLayout, ThreeFreeKnobsSitInOneRow) {
    const PedalLayout layout = layoutOf({});
    ASSERT_EQ(layout.controls.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        const auto [centre, radius] = *layout.knobOf(i);
        EXPECT_DOUBLE_EQ(radius, 21);
        // Knobs in a row divide the width into one part more than their number: 172 / 4 = 43,
        // giving centres at 43, 86 and 129.
        EXPECT_DOUBLE_EQ(centre.x(), 172.0 / 4 * (i + 1));
        // The row starts at 22, and the centre lies a radius and 4 more below that: 22 + 21 + 4 =
        // 47.
        EXPECT_DOUBLE_EQ(centre.y(), 47);
        EXPECT_EQ(layout.controls[i].kind, PlaceKind::knob);
    }
    // The name label 3 under the rim, centred, 60 wide but for its neighbours 43 away: it keeps
    // half the way to each (20.5 a side); then the plate, the lamp, the footswitch.
    ASSERT_EQ(layout.labels.size(), 4u);
    EXPECT_EQ(layout.labels[1].box, QRectF(86 - 20.5, 47 + 21 + 3, 41, 11.5));
    // The midpoint between neighbours is 21.5 from each centre, so a half width of 20.5 leaves 1
    // free on each side.
    EXPECT_FALSE(layout.labels[0].box.intersects(layout.labels[1].box));
    EXPECT_FALSE(layout.labels[1].box.intersects(layout.labels[2].box));
    EXPECT_EQ(layout.labels[1].text, QStringLiteral("Tone"));
    EXPECT_EQ(layout.labels[1].size, 11.5);
    // Worked up from the bottom edge: the 48 high footswitch, its margin of 8, then 20 for the
    // lamp, which puts the lamp's top at 180.
    EXPECT_DOUBLE_EQ(layout.lampTop, 256 - 48 - 8 - 20);
    const SilkLabel& plate = layout.labels.back();
    // The plate is inset 8 on both sides and ends 6 above the lamp, so it spans 138 to 174.
    EXPECT_EQ(plate.box, QRectF(8, 180 - 36 - 6, 156, 36));
    EXPECT_TRUE(plate.bold);
    EXPECT_EQ(plate.lines, 2);
    EXPECT_EQ(plate.size, 21);
    EXPECT_EQ(layout.lamp, QRectF(86 - 7, 180, 14, 14));
    EXPECT_EQ(layout.footswitch, QRectF((172 - 48) / 2.0, 256 - 48 - 8, 48, 48));
}

TEST(LitPedalLayout, SevenFreeKnobsTakeThreeColumnsWithTheLastCentred) {
    const PedalLayout layout = layoutOf({.controls = {"a", "b", "c", "d", "e", "f", "g"}});
    EXPECT_EQ(layout.columns, 3);
    EXPECT_EQ(layout.rows, 3);
    // Two full rows take six knobs and leave the seventh alone. A row is spaced by the knobs it
    // holds, so this one sits at 172 / 2, while index 3 opens a full row at 172 / 4.
    const auto [last, radius] = *layout.knobOf(6);
    EXPECT_DOUBLE_EQ(last.x(), 86);
    // The free knobs have the height from 22 down to the plate's top at 138, which is 116. Each of
    // three rows gets 38.67; less 16 and halved, that is a radius of about 11.33, well under the
    // 21 of a single row.
    EXPECT_DOUBLE_EQ(radius, (116.0 / 3 - 16) / 2);
    EXPECT_DOUBLE_EQ(layout.knobOf(3)->first.x(), 43);
    EXPECT_DOUBLE_EQ(last.y(), 2 * 116.0 / 3 + 22 + radius + 4);
}

TEST(LitPedalLayout, APlacesSizeScalesTheDefaultRadiusWithinBounds) {
    struct Case {
        double size;
        double radius;
    };
    // The place's size multiplies the default radius of 21: 3 gives 63. 0.1 would give 2.1 and is
    // raised to 6; 9 would give 189 and is held to 86, here half the pedal's width.
    for (const Case& c : {Case{3, 63}, Case{0.1, 6}, Case{1, 21}, Case{9, 86}}) {
        const PedalLayout layout = layoutOf({.controls = {"Gain"}, .layout = Json::array({placeJson("Gain", 0.5, 0.3, c.size)})});
        EXPECT_DOUBLE_EQ(layout.knobOf(0)->second, c.radius) << "size " << c.size;
        // A place holds the knob's centre as fractions of the pedal's size, and the radius does
        // not shift it.
        EXPECT_EQ(layout.knobOf(0)->first, QPointF(86, 0.3 * 256));
    }
    // The mini pedal's default radius, footswitch and plate.
    const PedalLayout mini = layoutOf({.form = "pedal_mini", .controls = {"Gain"},
                                       .layout = Json::array({placeJson("Gain", 0.5, 0.3, 1)})}, {120, 200});
    // A place of size 1 shows the default radius unscaled: 17 here against 21 on the full pedal.
    EXPECT_DOUBLE_EQ(mini.knobOf(0)->second, 17);
    EXPECT_EQ(mini.footswitch.width(), 40);
    EXPECT_EQ(mini.labels.back().size, 15);
    EXPECT_EQ(mini.labels.front().size, 10);
}

TEST(LitPedalLayout, SmallFreeKnobsPrintNoLabels) {
    PedalOf many{.format = "humbucker"};
    // Thirteen knobs push the free radius below the labelling limit. The humbucker format gives
    // the first knob stops, so this also shows that stop labels vanish along with the names.
    many.controls = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m"};
    const PedalLayout layout = layoutOf(many);
    EXPECT_LT(layout.freeRadius, labelledRadius);
    EXPECT_EQ(texts(layout), std::vector<QString>{QStringLiteral("Drive")});  // only the plate
}

TEST(LitPedalLayout, PlacesMatchWithoutCaseAndTheFirstWins) {
    const PedalLayout layout = layoutOf({.controls = {"Gain", "Tone"},
                                         .layout = Json::array({placeJson("gAIN", 0.2, 0.2, 1, "knob", "Drive"),
                                                                placeJson("Gain", 0.8, 0.8),
                                                                placeJson("Nothing", 0.5, 0.5)})});
    // "gAIN" comes first and matches Gain, so the later exact "Gain" at 0.8 is passed over. The
    // place named "Nothing" has no control and adds no knob.
    EXPECT_EQ(layout.knobOf(0)->first, QPointF(0.2 * 172, 0.2 * 256));
    // The knob keeps the control's name; its silkscreen prints the place's label.
    EXPECT_EQ(layout.controls[0].label, QStringLiteral("Gain"));
    EXPECT_EQ(layout.controls[0].nameLabel, QStringLiteral("Drive"));
    // Tone is free: the only knob of its row.
    EXPECT_EQ(layout.knobOf(1)->first, QPointF(86, 47));
}

TEST(LitPedalLayout, PickupStopsBecomeDetentOrStopLabels) {
    // A humbucker's first knob prints its three voices around it.
    const PedalLayout knob = layoutOf({.format = "humbucker", .controls = {"Voice", "Tone"}});
    // The stops come from the pedal's format and the control's position, not from its name.
    EXPECT_EQ(knob.controls[0].stops, (QStringList{"Vintage", "Modern", "PAF"}));
    EXPECT_TRUE(knob.controls[1].stops.isEmpty());
    const std::vector<QString> printed = texts(knob);
    // Stop labels come before the control's own name in the list; the plate and the second knob's
    // label follow and are left out here.
    EXPECT_EQ(std::vector<QString>(printed.begin(), printed.begin() + 4),
              (std::vector<QString>{"Vintage", "Modern", "PAF", "Voice"}));
    // Vintage at 135° (lower left: right-aligned), Modern at the top (centred), PAF lower right.
    const auto [c, r] = *knob.knobOf(0);
    EXPECT_EQ(knob.labels[0].align, Qt::AlignRight);
    // The label's anchor lies 3 outside the rim. At 45° below the horizontal its sideways share is
    // √0.5 of r + 3, and right alignment puts the box's right edge there, so the text grows away
    // from the knob.
    EXPECT_NEAR(knob.labels[0].box.right(), c.x() - (r + 3) * std::sqrt(0.5), 1e-9);
    EXPECT_EQ(knob.labels[1].align, Qt::AlignHCenter);
    // The top label is 9 high and stands on its anchor, so its top is that much further up.
    EXPECT_NEAR(knob.labels[1].box.top(), c.y() - (r + 3) - 9, 1e-9);
    EXPECT_EQ(knob.labels[2].align, Qt::AlignLeft);

    // As a lever: the stop facing the lever is full, the others dimmed.
    const PedalLayout lever = layoutOf({.format = "p90", .controls = {"Voice"}, .values = {1.0},
                                        .layout = Json::array({placeJson("voice", 0.5, 0.3, 1, "selector")})});
    EXPECT_EQ(lever.controls[0].options, (QStringList{"Soapbar", "Dog Ear", "Hot"}));
    // The value 1.0 faces the third stop, so the first is dimmed to 0.55 and the third stays full.
    EXPECT_EQ(lever.labels[0].opacity, 0.55);
    EXPECT_EQ(lever.labels[2].opacity, 1.0);
    // Stop labels stand right of the lever, 0.55 of the radius plus 4 from the centre. The last
    // stop lies half the travel of 1.3 radii below the centre: 76.8 + 13.65, less half the label's
    // height of 10, puts the box's top at 85.45.
    EXPECT_EQ(lever.labels[2].box, QRectF(86 + 0.55 * 21 + 4, 0.3 * 256 + 1.3 * 21 * 0.5 - 5, 52, 10));

    // A lever without stops offers Off and On, and prints no stop labels.
    const PedalLayout plain = layoutOf({.controls = {"Boost"}, .layout = Json::array({placeJson("Boost", 0.5, 0.3, 1, "selector", "Kick")})});
    EXPECT_EQ(plain.controls[0].options, (QStringList{"Off", "On"}));
    // Unlike a knob, a lever takes the place's label as its own.
    EXPECT_EQ(plain.controls[0].label, QStringLiteral("Kick"));
    EXPECT_EQ(texts(plain), (std::vector<QString>{"Kick", "Drive"}));
}

TEST(LitPedalLayout, FixedStopsBelongToTheFirstPickupControlOnly) {
    EXPECT_EQ(selector(Format::humbucker, 0), (QStringList{"Vintage", "Modern", "PAF"}));
    EXPECT_EQ(selector(Format::p90, 0), (QStringList{"Soapbar", "Dog Ear", "Hot"}));
    EXPECT_TRUE(selector(Format::humbucker, 1).isEmpty());
    EXPECT_TRUE(selector(Format::nam, 0).isEmpty());
}

TEST(LitPaint, FinishColourOrTheNameHash) {
    struct Case {
        Json finish;
        std::string name;
        QRgb paint;
    };
    const Json none = nullptr;
    // Repeats the fallback's choice: the name's hash modulo 9 picks one of the default paints.
    const QRgb hashed = defaultPedalPaints[static_cast<std::size_t>(nameHash("Fuzz")) % 9];
    // Only # and six hex digits, in either case, count as a colour, and the result is opaque.
    // Three, five or eight digits, or no #, fall back to the name's paint; an empty name with no
    // finish gets a fixed grey.
    for (const Case& c : {
             Case{none, "", 0xFFB8B8BC},
             Case{{{"color", "#1a2B3c"}}, "Fuzz", 0xFF1A2B3C},
             Case{{{"color", "#1A2B3C"}}, "Fuzz", 0xFF1A2B3C},
             Case{{{"color", "#1A2B3"}}, "Fuzz", hashed},
             Case{{{"color", "1A2B3C"}}, "Fuzz", hashed},
             Case{{{"color", "#1A2B3CFF"}}, "Fuzz", hashed},
             Case{{{"color", "#abc"}}, "Fuzz", hashed},
         }) {
        EXPECT_EQ(pedalPaint(pedal({.name = c.name, .finish = c.finish})).rgba(), c.paint) << c.finish.dump();
    }
    // h = 7 × 31 + 65 = 282 for "A".
    EXPECT_EQ(nameHash("A"), 282);
    // With no characters to add, the starting value 7 comes back unchanged.
    EXPECT_EQ(nameHash(""), 7);
}

TEST(LitPaint, InkFollowsThePaintsLuminance) {
    EXPECT_EQ(inkFor(QColor::fromRgba(0xFFD9D4C7)).rgba(), darkInk);
    EXPECT_EQ(inkFor(QColor::fromRgba(0xFF2B2D31)).rgba(), lightInk);
    // A mid blue still counts as dark and takes the light ink.
    EXPECT_EQ(inkFor(QColor::fromRgba(0xFF3F7CAC)).rgba(), lightInk);
}

TEST(LitPaint, ColourMixesAreLinearOnEveryChannel) {
    const QColor half = QColor::fromRgba(0x80402000);
    // Alpha is mixed like the colours: 0x80 is 128, halfway to 255 is 191.5, which rounds to 0xC0.
    // In the same way red goes from 0x40 to 0xA0.
    EXPECT_EQ(lightFromer(half, 0.5).rgba(), 0xC0A09080u);  // halfway to 255, rounded
    EXPECT_EQ(darker(QColor::fromRgba(0xFFFFFFFF), 0.25).rgba(), QColor::fromRgbF(0.75f, 0.75f, 0.75f, 1).rgba());
    EXPECT_EQ(lightFromer(half, 0).rgba(), half.rgba());
    // Darkening mixes towards opaque black, so a full mix ends at alpha 255 even from a half
    // transparent colour.
    EXPECT_EQ(darker(half, 1).rgba(), 0xFF000000u);
}

TEST(LitPaint, TheProgramsEighteenInputsInOrder) {
    const LitUniforms u = litShader({.size = {40, 30}, .colour = QColor::fromRgba(0x80FF0000), .bevel = 3, .gloss = 0.7,
                                     .radius = 5, .kind = litKind::flutedSkirt, .grain = 0.1, .material = LitMaterial::chrome,
                                     .turn = 1.5, .pattern = 2, .colour2 = QColor::fromRgba(0xFF0000FF)});
    // The array's order is not the struct's: size, colour, radius, bevel, kind, gloss, grain,
    // material, turn, pattern, second colour. The colour is not multiplied by its alpha, so red
    // stays 1 at alpha 128/255. The painter tests read these slots by index, so a reordering here
    // breaks them too.
    const LitUniforms expected{40, 30, 1, 0, 0, 128.0f / 255, 5, 3, 4, 0.7f, 0.1f, 3, 1.5f, 2, 0, 0, 1, 1};
    for (std::size_t i = 0; i < u.size(); ++i) EXPECT_FLOAT_EQ(u[i], expected[i]) << "input " << i;
    // The material reaches the program as a plain number, so the enum's values are part of that
    // contract.
    EXPECT_EQ(static_cast<int>(LitMaterial::cloth), 5);
}

TEST(LitPaint, ShaderLightingNeedsTheProgramAndAGpuSceneGraph) {
    EXPECT_EQ(lightingFor(true, false), Lighting::shader);
    // A true second argument rules the shader out even when the program is there.
    EXPECT_EQ(lightingFor(true, true), Lighting::drawn);
    EXPECT_EQ(lightingFor(false, false), Lighting::drawn);
}

}  // namespace
}  // namespace ondrel::app

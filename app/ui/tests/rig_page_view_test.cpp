// The rig page and the gear library page drawn offscreen: the room with three pedals (the island
// and the chain bar 10 inside the insets), the rack on a tall screen, and the library at three
// widths with its panes, chips and tiles.
#include "app/rig/library_item.hpp"
#include "app/rig/tests/fake_engine.hpp"
#include "app/ui/gear/gear.hpp"
#include "app/ui/glass.hpp"
#include "app/ui/icons.hpp"
#include "app/ui/rack_view/rack_view.hpp"
#include "app/ui/rig_page/rig_page.hpp"
#include "app/ui/tests/view_fixture.hpp"

#include "app/ui/studio_room.hpp"

#include <QDir>
#include <QQmlContext>
#include <QQuickItemGrabResult>
#include <QScopeGuard>
#include <QWheelEvent>

#include <cmath>
#include <functional>
#include <map>
#include <tuple>

namespace ondrel::app::testing {
namespace {

// A state at revision 1 whose chain is three pedals with the ids 1 to 3, the ids that the pedal
// and rack module names are built from.
Json threePedals() {
    Json state = stateJson(1);
    for (std::int64_t id = 1; id <= 3; ++id) state["rig"]["blocks"].push_back(blockJson(BlockOf{.id = id}));
    return state;
}

// A welcome whose capabilities offer every rig tool, with that state.
std::string toolsWelcome(const Json& state) {
    // The flags are set on top of the usual capabilities. Without them the page would leave tools
    // out, and the tests of the crowded top line would measure a shorter one.
    Json caps = capabilitiesJson({.midi = true});
    for (const char* flag : {"tuner", "metronome", "input_mute", "snapshots"}) caps[flag] = true;
    caps["recording_seconds"] = 300;
    return line({{"type", "welcome"}, {"protocol", 1}, {"engine", "test engine"}, {"capabilities", caps}, {"state", state}});
}

// The WCAG contrast ratio of two opaque colours.
double contrast(QColor a, QColor b) {
    // Relative luminance, 0 for black and 1 for white. Alpha is not looked at, so both colours
    // must already be blended.
    const auto luminance = [](QColor c) {
        // Undoes the sRGB curve, because luminance is a sum of linear light: near black it is a
        // straight line, above that a power.
        const auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    // The lighter goes on top, so the order of the arguments does not matter. White on black is
    // 1.05 / 0.05 = 21, and two equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A real controller on a fake transport, with a small library, shown through the QML pages in an
// offscreen window. Tests deliver engine messages, resize the window, call show with a page and
// then look items up by object name.
class RigPageViewTest : public ViewTest {
  protected:
    void SetUp() override {
        ViewTest::SetUp();
        // One fixed size for every block keeps the layout tests free of the drawings. It is a
        // global setting, so TearDown clears it.
        setBlockSizer([](Format, Form) { return QSizeF(172, 256); });
        rig = std::make_unique<RigController>(transport, clock);
        std::vector<LibraryItem> items;
        // Each item gets a text of its own, so that the tiles, which are named after the asset,
        // can be told apart.
        for (const char* name : {"Tumnus", "Big Muff Pi", "Chorus", "Analog Delay", "Swell"}) {
            LibraryItem::Details d;
            d.category = Category::drive;
            d.description = std::string("The ") + name + ".";
            items.emplace_back(Form::pedal, Format::netlist, name, std::string("* ") + name, d);
        }
        gear = std::make_unique<GearList>(std::move(items));
        // The QML snippets in the tests refer to the controller and the library by these names, so
        // both are set before a page is shown.
        engine->rootContext()->setContextProperty(QStringLiteral("testRig"), rig.get());
        engine->rootContext()->setContextProperty(QStringLiteral("testGear"), gear.get());
    }
    void TearDown() override {
        // The view is torn down first, because its pages hold the rig; the rig goes last.
        ViewTest::TearDown();
        setBlockSizer(nullptr);
        rig.reset();
    }
    // Searches from the page's root and returns the first visible item of that name, or null. A
    // hidden item of the same name is passed over, so null also means that a part exists but is
    // not shown. Items outside the root are not found.
    QQuickItem* named(const QString& name) const {
        std::vector<QQuickItem*> open{root.get()};
        while (!open.empty()) {
            QQuickItem* item = open.back();
            open.pop_back();
            if (item == nullptr) continue;
            if (item->objectName() == name && item->isVisible()) return item;
            for (QQuickItem* child : item->childItems()) open.push_back(child);
        }
        return nullptr;
    }
    // Every text shown and enabled in the window whose contrast against what lies behind it is
    // under 4.5 : 1 (3 : 1 for an icon), as "text (where): ratio". The window is grabbed with the texts and without them: the
    // pixels a text changes are its own, the same pixels without it what lies behind it.
    std::vector<std::string> lowContrast() {
        std::vector<QQuickItem*> texts;
        // The walk starts at the window's content and not at the page's root, so an open menu,
        // which lies outside the page, is read too.
        std::vector<QQuickItem*> open{window->contentItem()};
        while (!open.empty()) {
            QQuickItem* item = open.back();
            open.pop_back();
            // A hidden or fully faded item takes its children with it: nothing below it can be
            // seen.
            if (!item->isVisible() || item->opacity() <= 0.01) continue;
            // Disabled texts are left out, as the contrast rule does not cover inactive controls,
            // and blank ones have no pixels to compare.
            if (item->inherits("QQuickText") && item->isEnabled() && !item->property("text").toString().trimmed().isEmpty())
                texts.push_back(item);
            for (QQuickItem* child : item->childItems()) open.push_back(child);
        }
        const QImage with = grab().convertToFormat(QImage::Format_RGB32);
        std::map<QQuickItem*, qreal> opacities;
        for (QQuickItem* text : texts) {
            // A text may have an opacity of its own, so each is remembered and put back rather
            // than set to 1. Opacity is used and not visibility because a hidden item could drop
            // out of its layout and move the others.
            opacities[text] = text->opacity();
            text->setOpacity(0);
        }
        // The window has to be drawn again before the second picture, or both would show the
        // texts.
        settle();
        const QImage without = grab().convertToFormat(QImage::Format_RGB32);
        for (QQuickItem* text : texts) text->setOpacity(opacities[text]);
        settle();
        // Pixels of the picture per unit of the window: on a display at scale 2 a window 1280 wide
        // gives a picture of 2560, so 2.
        const double ratio = with.width() / double(window->width());
        std::vector<std::string> faults;
        for (QQuickItem* text : texts) {
            // The text's box in picture pixels, cut to the picture, so that a text partly outside
            // the window does not read past the edge.
            const QRect box = QRectF(rectOf(text).topLeft() * ratio, rectOf(text).size() * ratio).toAlignedRect() & with.rect();
            // The text's strongest pixel against the mean of what lies behind the text's pixels.
            double r = 0, g = 0, b = 0;
            int count = 0;
            QColor strongest;
            int strongestDistance = -1;
            for (int y = box.top(); y <= box.bottom(); ++y)
                for (int x = box.left(); x <= box.right(); ++x) {
                    const QRgb a = with.pixel(x, y);
                    const QRgb back = without.pixel(x, y);
                    // The sum of the three channel differences, from 0 for an unchanged pixel to
                    // 765 for black against white.
                    const int distance = std::abs(qRed(a) - qRed(back)) + std::abs(qGreen(a) - qGreen(back)) +
                                         std::abs(qBlue(a) - qBlue(back));
                    // Faint differences, such as the outermost smoothing of a letter's edge, do
                    // not count as the text's own pixels.
                    if (distance < 24) continue;
                    // The sums take the picture without the texts, so the mean is that of the
                    // background under the letters and not of the whole box.
                    r += qRed(back);
                    g += qGreen(back);
                    b += qBlue(back);
                    ++count;
                    // Edge pixels are a mix of the text and its background. The pixel farthest
                    // from its background is closest to the true text colour.
                    if (distance > strongestDistance) {
                        strongestDistance = distance;
                        strongest = QColor(a);
                    }
                }
            // This also keeps the mean below from dividing by 0.
            if (count < 4) continue;  // drawn elsewhere, clipped away or too small to read
            // The sums become a mean by the count, and dividing by 255 brings it into the range 0
            // to 1 that the colour expects.
            const QColor behind = QColor::fromRgbF(r / count / 255, g / count / 255, b / count / 255);
            // Texts need 4.5 : 1; an icon, a graphical object, 3 : 1.
            const bool icon = text->property("font").value<QFont>().family() == QLatin1String(iconFontFamily);
            const double measured = contrast(strongest, behind);
            if (measured < (icon ? 3.0 : 4.5))
                faults.push_back(text->property("text").toString().toStdString() + " (" +
                                 (text->parentItem() ? text->parentItem()->objectName().toStdString() : std::string()) +
                                 " at " + std::to_string(int(rectOf(text).x())) + "," + std::to_string(int(rectOf(text).y())) +
                                 " " + text->property("color").value<QColor>().name(QColor::HexArgb).toStdString() + "): " +
                                 std::to_string(measured));
        }
        return faults;
    }
    // Writes the picture into the temporary folder, over one of the same name from an earlier run,
    // and prints its path for a look by eye.
    void keep(const QImage& image, const QString& name) {
        const QString path = QDir::temp().filePath(name);
        image.save(path);
        std::cout << "screenshot: " << path.toStdString() << "\n";
    }

    // The controller keeps working with the transport and the clock, so they are declared before
    // it and outlive it.
    FakeTransport transport;
    VirtualClock clock;
    std::unique_ptr<RigController> rig;
    std::unique_ptr<GearList> gear;
};

TEST_F(RigPageViewTest, TheRoomWithThreePedalsKeepsItsBarsTenInsideTheInsets) {
    transport.deliver(welcomeLine({}, threePedals()));
    transport.deliver(doneLine(1));
    window->resize(1280, 800);
    ASSERT_NE(show("RigPage { width: 1280; height: 800; rig: testRig; library: testGear;"
                   " safeLeft: 24; safeTop: 12; safeRight: 24; safeBottom: 16 }"),
              nullptr);
    settle();
    ASSERT_NE(named("room"), nullptr);
    EXPECT_EQ(named("rack"), nullptr);
    QQuickItem* island = named("island");
    QQuickItem* chainBar = named("chain-bar");
    ASSERT_NE(island, nullptr);
    ASSERT_NE(chainBar, nullptr);
    const QRectF i = rectOf(island);
    const QRectF c = rectOf(chainBar);
    // The top inset of 12 and the margin of 10 put the island at 22. Its sides are tested as
    // limits, since a bar may be narrower than the room it has.
    EXPECT_DOUBLE_EQ(i.top(), 12 + 10);
    EXPECT_GE(i.left(), 24 + 10);
    EXPECT_LE(i.right(), 1280 - 24 - 10);
    // Measured from below: 800 less the inset of 16 and the margin of 10 is 774.
    EXPECT_DOUBLE_EQ(c.bottom(), 800 - 16 - 10);
    EXPECT_GE(c.left(), 24 + 10);
    EXPECT_LE(c.right(), 1280 - 24 - 10);
    // The page measured them: the scene keeps out of their way.
    auto* model = root->property("model").value<RigPageModel*>();
    ASSERT_NE(model, nullptr);
    // The heights reach the model from the laid out bars. If they did not, the scene would be
    // placed as though the bars had another size, and the pedals checked next could slide under
    // them.
    EXPECT_DOUBLE_EQ(model->islandHeight(), island->implicitHeight());
    EXPECT_DOUBLE_EQ(model->chainHeight(), chainBar->height());
    for (int id = 1; id <= 3; ++id) {
        QQuickItem* pedal = named(QStringLiteral("pedal-%1").arg(id));
        ASSERT_NE(pedal, nullptr) << id;
        const QRectF p = rectOf(pedal);
        EXPECT_GE(p.top(), i.bottom());
        EXPECT_LE(p.bottom(), c.top());
    }
    EXPECT_EQ(named("add-label")->property("text").toString(), "ADD BLOCK");
    keep(grab(), "rig-room-1280x800.png");
}

// At the runner's smallest size the line of the rig tools and the io bar does not fit: a mouse's
// wheel over it brings its end, with the controls there, into reach, and back.
TEST_F(RigPageViewTest, AtTheSmallestSizeTheWheelBringsTheTopBarsLineEndIntoReach) {
    // A clip as the source, with its length, gives the io bar its playing controls, which makes
    // the line long enough to overflow.
    const Json io = {{"source", {{"kind", "clip"}, {"asset", "00000000000000bb"}}}, {"clip_seconds", 90.0},
                     {"sample_rate", 48000}, {"buffer_size", 128}, {"takes", Json::array()}};
    transport.deliver(toolsWelcome(stateJson(1, {BlockOf{.id = 1}}, io)));
    transport.deliver(doneLine(1));
    transport.deliver(line({{"type", "meters"}, {"input_peak", 0.0}, {"output_peak", 0.0}, {"load", 0.1},
                            {"position", 5.0}, {"recorded", 0.0}, {"latency", 9.3}}));
    window->resize(640, 400);
    ASSERT_NE(show("RigPage { width: 640; height: 400; rig: testRig; library: testGear }"), nullptr);
    settle();
    QQuickItem* midi = named("midi");
    ASSERT_NE(midi, nullptr);
    // Climbs from the button to the line it sits in, so the test does not depend on which line of
    // the island holds it.
    QQuickItem* row = midi;  // the line that holds the MIDI button
    while (row != nullptr && !row->objectName().startsWith(QStringLiteral("island-line-"))) row = row->parentItem();
    ASSERT_NE(row, nullptr);
    const double shown = row->width();
    // The whole length of the line's content, against the width shown. The difference is the
    // farthest it can scroll.
    const double whole = row->property("contentWidth").toDouble();
    // The full button has to lie inside the visible part of the line; a button cut at the edge
    // does not count.
    const auto inReach = [&] { return rectOf(row).contains(rectOf(midi)); };
    ASSERT_GT(whole, shown) << "the line fits: nothing to bring into reach";
    EXPECT_FALSE(inReach());
    const QPointF at = rectOf(row).center();
    // Sends single notches of 120 over the middle of the line and returns how far it has scrolled.
    // A negative count turns the wheel down, which moves towards the line's end. The turn is
    // vertical, as an ordinary mouse has no other, and the line must turn it into a sideways move.
    const auto wheel = [&](int steps) {
        for (int i = 0; i < std::abs(steps); ++i) {
            QWheelEvent event(at, window->mapToGlobal(at), QPoint(), QPoint(0, steps < 0 ? -120 : 120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(window.get(), &event);
        }
        settle();
        return row->property("contentX").toDouble();
    };
    // One notch moves the line by 120, or by less when less is left to scroll.
    EXPECT_DOUBLE_EQ(wheel(-1), std::min(120.0, whole - shown));
    // Twenty more notches overshoot on purpose: the line must stop at its end. The same number the
    // other way must stop at 0.
    EXPECT_DOUBLE_EQ(wheel(-20), whole - shown);
    EXPECT_TRUE(inReach());
    EXPECT_DOUBLE_EQ(wheel(20), 0.0);
}

TEST_F(RigPageViewTest, ATallScreenShowsTheRack) {
    transport.deliver(welcomeLine({}, threePedals()));
    transport.deliver(doneLine(1));
    // Taller than wide: the rack takes the place of the room and of the chain bar, while the
    // island stays.
    window->resize(800, 1280);
    ASSERT_NE(show("RigPage { width: 800; height: 1280; rig: testRig; library: testGear }"), nullptr);
    EXPECT_NE(named("rack"), nullptr);
    EXPECT_EQ(named("room"), nullptr);
    EXPECT_NE(named("island"), nullptr);
    EXPECT_EQ(named("chain-bar"), nullptr);
    keep(grab(), "rig-rack-800x1280.png");
}

TEST_F(RigPageViewTest, TheLibraryAtThreeWidths) {
    transport.deliver(welcomeLine({}, stateJson(1)));
    transport.deliver(doneLine(1));
    struct Case {
        int width;
        bool pane;
        bool details;
        bool chips;
    };
    // At 1400 both side panes fit. At 1000 the details go, and at 600 the shelves turn into a row
    // of chips, so shelves and chips are not shown together at these widths.
    for (const Case& c : {Case{1400, true, true, false}, Case{1000, true, false, false}, Case{600, false, false, true}}) {
        window->resize(c.width, 800);
        ASSERT_NE(show(QStringLiteral("LibraryPage { width: %1; height: 800; controller: testRig; library: testGear }")
                           .arg(c.width)
                           .toUtf8()),
                  nullptr);
        QQuickItem* pane = named("library-shelves");
        QQuickItem* details = named("library-details");
        QQuickItem* chips = named("library-chips");
        EXPECT_EQ(pane != nullptr, c.pane) << c.width;
        EXPECT_EQ(details != nullptr, c.details) << c.width;
        EXPECT_EQ(chips != nullptr, c.chips) << c.width;
        // The sizes are read where the part is shown; the checks above have already settled
        // whether it should be.
        if (pane) {
            EXPECT_DOUBLE_EQ(pane->width(), 220);
        }
        if (details) {
            EXPECT_DOUBLE_EQ(details->width(), 360);
        }
        if (chips) {
            EXPECT_DOUBLE_EQ(chips->height(), 48);
        }
        QQuickItem* first = named(QStringLiteral("tile-") + QString::fromStdString(gear->items()[0].asset));
        QQuickItem* second = named(QStringLiteral("tile-") + QString::fromStdString(gear->items()[1].asset));
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        EXPECT_DOUBLE_EQ(first->width(), 190);
        EXPECT_DOUBLE_EQ(first->height(), 236);
        // From one tile's left edge to the next is its width of 190 and a gap of 14, so 204. Two
        // tiles need 394, which fits side by side at 600 as well.
        EXPECT_DOUBLE_EQ(rectOf(second).left() - rectOf(first).left(), 190 + 14) << c.width;
        keep(grab(), QStringLiteral("library-%1.png").arg(c.width));
        // The page is dropped before the next width, so that the next search cannot find tiles of
        // the old one.
        root.reset();
    }
}

TEST_F(RigPageViewTest, TheLibrarySaysWhenNothingMatches) {
    // No welcome is delivered here: searching the library does not need an engine.
    window->resize(1000, 800);
    ASSERT_NE(show("LibraryPage { width: 1000; height: 800; controller: testRig; library: testGear }"), nullptr);
    // The text must be missing while the search is empty, otherwise its presence later would prove
    // nothing.
    EXPECT_EQ(named("library-nothing"), nullptr);
    auto* model = root->property("model").value<QObject*>();
    ASSERT_NE(model, nullptr);
    model->setProperty("query", QStringLiteral("no such gear"));
    settle();
    QQuickItem* nothing = named("library-nothing");
    ASSERT_NE(nothing, nullptr);
    EXPECT_EQ(nothing->property("text").toString(), "Nothing by that name.");
}

TEST_F(RigPageViewTest, TheRacksModulesGetTheirVersionsAndADownloadedCapturesLine) {
    // A circuit in two versions and a capture from TONE3000, both in the rig.
    LibraryItem::Details nexperia;
    nexperia.version = "Nexperia";
    LibraryItem::Details generic;
    generic.version = "Generic";
    // The second version is built in place as an item of its own, with its own text and therefore
    // its own asset. The outer item is the generic version.
    generic.versions.emplace_back(Form::pedal, Format::netlist, "Fuzz", "* fuzz, nexperia", nexperia);
    LibraryItem fuzz(Form::pedal, Format::netlist, "Fuzz", "* fuzz, generic", generic);
    LibraryItem::Details downloaded;
    downloaded.external = true;
    downloaded.toneReference = ToneReference{.toneId = 12, .modelId = 34, .creator = "Ana", .license = "CC-BY"};
    LibraryItem capture(Form::pedal, Format::nam, "Plexi : Crunch", "{\"capture\": 1}", downloaded);
    // Block 1 will run this version and not the one the library item itself stands for, so the
    // menu has to find the item through its versions.
    const std::string nexperiaAsset = fuzz.versions[0].asset;
    gear = std::make_unique<GearList>(std::vector<LibraryItem>{fuzz, capture});
    // The assignment above deleted the list made in SetUp. The name must point to the new one
    // before a page is shown.
    engine->rootContext()->setContextProperty(QStringLiteral("testGear"), gear.get());
    Json state = stateJson(1);
    state["rig"]["blocks"].push_back(blockJson(BlockOf{.id = 1, .asset = nexperiaAsset}));
    Json captureBlock = blockJson(BlockOf{.id = 2, .asset = capture.asset});
    // The format is overwritten so that the block matches the library's capture and is treated as
    // one.
    captureBlock["format"] = "nam";
    state["rig"]["blocks"].push_back(captureBlock);
    transport.deliver(welcomeLine({}, state));
    transport.deliver(doneLine(1));
    window->resize(800, 1280);
    ASSERT_NE(show("RigPage { width: 800; height: 1280; rig: testRig; library: testGear }"), nullptr);
    QQuickItem* rack = named("rack");
    ASSERT_NE(rack, nullptr);
    // Finds the menu inside one rack module and returns its entries. Every module has a menu of
    // the same name, so the search must start at the module. A missing part gives an empty list,
    // which the checks of the callers then report.
    const auto menuOf = [&](int id) -> QVariantList {
        QQuickItem* module = named(QStringLiteral("rack-module-%1").arg(id));
        if (module == nullptr) return {};
        auto* menu = module->findChild<QQuickItem*>(QStringLiteral("block-menu"));
        if (menu == nullptr) return {};
        return menu->property("model").value<QObject*>()->property("entries").toList();
    };
    const auto keys = [](const QVariantList& entries) {
        QStringList out;
        for (const QVariant& entry : entries) out << entry.toMap()["key"].toString();
        return out;
    };
    // The fuzz: both versions, the one running ticked; no capture choice.
    const QVariantList fuzzMenu = menuOf(1);
    ASSERT_GE(fuzzMenu.size(), 2);
    // The item's own version comes first and the other one after it. The tick belongs to the
    // second, as that is the asset in the chain.
    EXPECT_EQ(keys(fuzzMenu).mid(0, 2), (QStringList{"version-Generic", "version-Nexperia"}));
    EXPECT_FALSE(fuzzMenu[0].toMap()["ticked"].toBool());
    EXPECT_TRUE(fuzzMenu[1].toMap()["ticked"].toBool());
    EXPECT_FALSE(keys(fuzzMenu).contains("capture"));
    // The capture: one version (no entries), and the choice of another capture.
    const QStringList captureKeys = keys(menuOf(2));
    EXPECT_EQ(captureKeys.first(), "capture");
    EXPECT_FALSE(captureKeys.join(',').contains("version-"));

    auto* rackModel = root->findChild<RackModel*>();
    ASSERT_NE(rackModel, nullptr);
    // Calls the rack as QML does. The method is found by its name and argument types, so the id
    // has to be passed as qint64 and not as a plain int.
    QMetaObject::invokeMethod(rackModel, "toggle", Q_ARG(qint64, 2));
    settle();
    // Open, the capture's module shows its capture line rather than the text button.
    QQuickItem* line = named(QStringLiteral("capture-2"));
    ASSERT_NE(line, nullptr);
    // The line's model belongs to the item around the named one, hence the step up to the parent.
    auto* lineModel = line->parentItem()->property("model").value<QObject*>();
    ASSERT_NE(lineModel, nullptr);
    EXPECT_TRUE(lineModel->property("label").toString().endsWith("Crunch")) << lineModel->property("label").toString().toStdString();
    // The creator comes from the tone reference of the library item; the block in the engine's
    // state does not carry it.
    EXPECT_EQ(lineModel->property("attribution").toString().contains("Ana"), true);
    EXPECT_EQ(named("rack-choose-capture"), nullptr);
    // Opening the fuzz closes the capture's module, as one module is open at a time.
    QMetaObject::invokeMethod(rackModel, "toggle", Q_ARG(qint64, 1));
    settle();
    // The fuzz came from no capture service: neither a line nor a button.
    EXPECT_EQ(named(QStringLiteral("capture-1")), nullptr);
    EXPECT_EQ(named("rack-choose-capture"), nullptr);
    keep(grab(), "rig-rack-versions-800x1280.png");

    // In the room the capture's line fills the 48 kept under its pedal.
    root.reset();
    // The same rig on a wide window, where the room replaces the rack.
    window->resize(1280, 800);
    ASSERT_NE(show("RigPage { width: 1280; height: 800; rig: testRig; library: testGear }"), nullptr);
    QQuickItem* pedal = named(QStringLiteral("pedal-2"));
    QQuickItem* roomLine = named(QStringLiteral("capture-2"));
    ASSERT_NE(pedal, nullptr);
    ASSERT_NE(roomLine, nullptr);
    EXPECT_TRUE(rectOf(pedal).contains(rectOf(roomLine).center()));
    // The line must begin in the lowest 48 of the pedal's box. The factor 1.01 and the 1 allow for
    // a slight scaling and for rounding: its top may lie up to 49.48 above the bottom edge.
    EXPECT_GT(rectOf(roomLine).top(), rectOf(pedal).bottom() - 48 * 1.01 - 1);
    EXPECT_EQ(named(QStringLiteral("capture-1")), nullptr);
}

TEST_F(RigPageViewTest, TheFarAmplifierIsDrawnWholeAndEveryFocusShowsItsBlockAtOnce) {
    // This test compares with the real drawings, so the fixed size from SetUp is taken away.
    setBlockSizer(nullptr);
    StudioScene::instance().setOn(true);
    Json state = stateJson(1);
    for (const auto& [id, form] : std::vector<std::pair<int, const char*>>{{1, "pedal"}, {2, "pedal"}, {3, "head"}, {4, "cabinet_2x12"}}) {
        // Controls are given so that the gear has knobs to draw, as it would in use.
        Json block = blockJson(BlockOf{.id = id, .controls = {0.5, 0.5, 0.5}});
        block["form"] = form;
        state["rig"]["blocks"].push_back(block);
    }
    transport.deliver(welcomeLine({}, state));
    transport.deliver(doneLine(1));
    window->resize(1280, 800);
    ASSERT_NE(show("RigPage { width: 1280; height: 800; rig: testRig; library: testGear }"), nullptr);
    // A failed ASSERT leaves the test at once. From here on the guard still sets the shared scene
    // back to its default, so that later tests do not run with it on.
    const auto cleanup = qScopeGuard([] { StudioScene::instance().setOn(studioSceneDefault()); });
    // The far amplifier: its picture covers most of its box (tolex, grille, panel), not a few dots.
    auto* farAmp = root->findChild<DistantBase*>(QStringLiteral("far-amp-picture"));
    ASSERT_NE(farAmp, nullptr);
    // The distant picture is not there as soon as the page is, so the test waits for it, for at
    // most 5 seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return farAmp->hasImage(); }, 5000));
    // The share of pixels that are more than about half opaque: 0 for an empty picture, 1 for a
    // fully covered one. It catches a picture that exists but holds next to nothing.
    const auto covered = [](const QImage& image) {
        int opaque = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) opaque += qAlpha(image.pixel(x, y)) > 128;
        return double(opaque) / (image.width() * image.height());
    };
    EXPECT_GT(covered(*farAmp->image()), 0.8);
    const QImage board = grab();
    keep(board, "rig-board-far-amp.png");
    // The far amplifier's shadow: a radial fill, darkest at its centre and clear at its ends.
    const auto radialShadow = [&](const QImage& image, const QString& name) {
        QQuickItem* shadow = named(name);
        ASSERT_NE(shadow, nullptr) << name.toStdString();
        const QRectF at = rectOf(shadow);
        EXPECT_EQ(at.height(), 18);
        const QRgb centre = image.pixel(at.center().toPoint());
        const QRgb end = image.pixel(QPoint(int(at.left()) + 1, int(at.center().y())));
        // The centre has to be more than 10 grey levels darker than the end, so small differences
        // in the floor behind it do not pass as a shadow.
        EXPECT_LT(qGray(centre) + 10, qGray(end)) << name.toStdString();
    };
    radialShadow(board, "far-amp-shadow");
    // The wires of the chain bar are drawn in the glass edge colour.
    int wires = 0;
    // The wires share one name, so the whole tree is walked; a search by name would stop at the
    // first.
    for (std::vector<QQuickItem*> open{root.get()}; !open.empty();) {
        QQuickItem* item = open.back();
        open.pop_back();
        if (item->objectName() == QStringLiteral("chain-wire")) {
            // Compared with alpha, since the edge colour of the glass may be translucent and a
            // match in red, green and blue alone would miss that.
            EXPECT_EQ(item->property("color").value<QColor>().rgba(), glassEdge);
            ++wires;
        }
        for (QQuickItem* child : item->childItems()) open.push_back(child);
    }
    EXPECT_EQ(wires, 5);  // before each of the four blocks and after the last

    // A click on it focuses the amplifier: the far board pictures the two pedals.
    const auto clickOn = [&](const QString& name) {
        QQuickItem* item = named(name);
        ASSERT_NE(item, nullptr) << name.toStdString();
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, rectOf(item).center().toPoint());
        settle();
    };
    // Returns the id of the gear that is really visible in the focused place, or -1. The name must
    // match the item's own block and the width must be above 0, so a piece left over from the
    // block before, or one not yet sized, does not pass.
    const auto shownGear = [&]() -> int {
        QQuickItem* focused = named("focused-block");
        if (focused == nullptr) return -1;
        for (QQuickItem* gearItem : focused->findChildren<QQuickItem*>())
            if (gearItem->objectName() == QStringLiteral("gear-%1").arg(gearItem->property("block").toInt()) &&
                gearItem->isVisible() && gearItem->width() > 0)
                return gearItem->property("block").toInt();
        return -1;
    };
    clickOn("far-amp-tap");
    EXPECT_EQ(shownGear(), 3);
    auto* farBoard = root->findChild<DistantBase*>(QStringLiteral("far-board-picture"));
    ASSERT_NE(farBoard, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return farBoard->hasImage(); }, 5000));
    // The limit is lower than for the amplifier because the far board has gaps between its pedals
    // and at its ends.
    EXPECT_GT(covered(*farBoard->image()), 0.5);
    const QImage focusedAmp = grab();
    keep(focusedAmp, "rig-focused-amp.png");
    radialShadow(focusedAmp, "far-board-shadow");
    // The amplifier stands grounded: its contact shadow reaches 16 (scaled) below its foot and
    // overhangs it on both sides.
    {
        QQuickItem* contact = named("focused-contact");
        ASSERT_NE(contact, nullptr);
        const QRectF place = rectOf(named("focused-block"));
        const QRectF shadow = rectOf(contact);
        // The scale of the focused block, by which the shadow's measures must grow and shrink too.
        const double s = named("focused-block")->property("place").toMap().value("scale").toDouble();
        EXPECT_NEAR(shadow.bottom(), place.bottom() + 16 * s, 0.01);
        // The shadow is 24 wider than the block and starts 5.28 to its left, which leaves 18.72 on
        // the right: it falls to one side.
        EXPECT_NEAR(shadow.left(), place.left() - 5.28 * s, 0.01);
        EXPECT_NEAR(shadow.width(), place.width() + 24 * s, 0.01);
    }
    // The cabinet's tile, the amplifier's again: each shows at once, in its own size.
    for (const int id : {4, 3, 4}) {
        clickOn(QStringLiteral("chain-tile-%1").arg(id));
        EXPECT_EQ(shownGear(), id);
        const QRectF place = rectOf(named("focused-block"));
        const QSizeF drawn = blockSize(Format::netlist, id == 3 ? Form::head : Form::cabinet2x12);
        // Proportions are compared because the scale differs from block to block. A block drawn in
        // the frame of the one before it would have the wrong shape.
        EXPECT_NEAR(place.width() / place.height(), drawn.width() / drawn.height(), 0.02) << id;
    }
    clickOn("chain-tile-1");
    EXPECT_EQ(named("focused-block"), nullptr);
    EXPECT_NE(named("board"), nullptr);
}

TEST_F(RigPageViewTest, NoTopBarButtonMovesWhileItsTextsChange) {
    // Starts from the same io values on every call and lays the given changes over them, so what
    // one step changes is gone in the next.
    const auto io = [](Json changes) {
        Json io = {{"source", {{"kind", "clip"}, {"asset", "00000000000000bb"}}}, {"clip_seconds", 90.0},
                   {"sample_rate", 48000}, {"buffer_size", 128}, {"takes", Json::array()}};
        for (const auto& [key, value] : changes.items()) io[key] = value;
        return io;
    };
    Json state = stateJson(1, {BlockOf{.id = 1}}, io(Json::object()));
    transport.deliver(toolsWelcome(state));
    transport.deliver(doneLine(1));
    const auto meters = [&](double latency, double position, double recorded) {
        transport.deliver(line({{"type", "meters"}, {"input_peak", 0.0}, {"output_peak", 0.0}, {"load", 0.1},
                                {"position", position}, {"recorded", recorded}, {"latency", latency}}));
    };
    // A first report before the page is shown, so the texts already hold normal values when the
    // places are taken.
    meters(9.3, 5, 0);
    window->resize(1280, 800);
    ASSERT_NE(show("RigPage { width: 1280; height: 800; rig: testRig; library: testGear }"), nullptr);
    settle();
    const QStringList buttons{"tuner", "metronome", "cabinets", "record", "takes", "audio", "play", "loop",
                              "input-mute", "midi", "protocol-log-toggle"};
    // A button that is not found gives an empty box. The check below rejects that at the start,
    // and later it differs from the place remembered.
    const auto places = [&] {
        std::map<QString, QRectF> out;
        for (const QString& name : buttons) {
            QQuickItem* item = named(name);
            out[name] = item ? rectOf(item) : QRectF();
        }
        return out;
    };
    const std::map<QString, QRectF> before = places();
    for (const auto& [name, place] : before) EXPECT_FALSE(place.isEmpty()) << name.toStdString();
    struct Change {
        const char* what;
        std::function<void()> make;
    };
    std::int64_t revision = 1;
    // Every state gets a higher revision than the one before, starting after the 1 of the welcome,
    // so that it counts as newer.
    const auto next = [&](Json changes) { transport.deliver(stateLine(stateJson(++revision, {BlockOf{.id = 1}}, io(changes)))); };
    const Json take = {{"asset", "00000000000000cc"}, {"name", "Take 1"}, {"seconds", 3.0}};
    // Each step makes one text longer or switches a state. A position of 605 seconds reads 10:05
    // against the clip's 90 seconds, 1:30, and the latency grows from one digit before the point
    // to three.
    const std::vector<Change> changes{
        {"latency 17.3 ms", [&] { meters(17.3, 5, 0); }},
        {"latency 114.7 ms", [&] { meters(114.7, 5, 0); }},
        {"clock 10:05 / 1:30", [&] { meters(9.3, 605, 0); }},
        {"cabinets left out", [&] { next({{"cabinets_off", true}}); }},
        {"recording 12:34", [&] {
             next({{"recording", true}});
             // 754 seconds are 12 minutes and 34 seconds. The state has to say that it is
             // recording first, as the recorded time belongs to a running recording.
             meters(9.3, 5, 754);
         }},
        {"one take", [&] { next({{"takes", Json::array({take})}}); }},
        {"twelve takes", [&] { next({{"takes", Json(std::vector<Json>(12, take))}}); }},
    };
    for (const Change& change : changes) {
        change.make();
        settle();
        const std::map<QString, QRectF> now = places();
        // Every box is compared with the first one and not with the step before, so small shifts
        // cannot add up unnoticed. Position and size must both be equal.
        for (const auto& [name, place] : before) EXPECT_EQ(now.at(name), place) << name.toStdString() << " after " << change.what;
    }
    // The takes button holds its place from the start, when there are no takes. Now that there are
    // twelve it must also be fully visible.
    EXPECT_EQ(named("takes")->opacity(), 1);
}

TEST_F(RigPageViewTest, EveryTextOfTheRoomTheRackAndTheLooperStandsOutInBothAppearances) {
    Json state = stateJson(1);
    for (const auto& [id, form, format] : std::vector<std::tuple<int, const char*, const char*>>{
             {1, "pedal", "netlist"}, {2, "head", "netlist"}, {3, "pedal_double", "looper"}}) {
        // Two controls at different values, so knobs and their texts are drawn in more than one
        // position.
        Json block = blockJson(BlockOf{.id = id, .controls = {0.5, 0.2}});
        block["form"] = form;
        block["format"] = format;
        state["rig"]["blocks"].push_back(block);
    }
    state["io"] = {{"sample_rate", 48000}, {"buffer_size", 128}};
    transport.deliver(toolsWelcome(state));
    transport.deliver(doneLine(1));
    for (const bool light : {false, true}) {
        // The palette is set before the page is made, so nothing is drawn in the colours of the
        // round before.
        CurrentPalette::instance().set(light ? lightPalette : darkPalette);
        // The wide size gives the room and the tall one the rack, so with both palettes there are
        // four pictures to read.
        for (const QSize size : {QSize(1280, 800), QSize(800, 1280)}) {
            window->resize(size);
            ASSERT_NE(show(QStringLiteral("RigPage { width: %1; height: %2; rig: testRig; library: testGear }")
                               .arg(size.width())
                               .arg(size.height())
                               .toUtf8()),
                      nullptr);
            if (size.height() > size.width()) {
                // The rack with the looper's module open.
                auto* rackModel = root->findChild<RackModel*>();
                ASSERT_NE(rackModel, nullptr);
                // The looper has texts of its own that show when its module is open; closed, they
                // would go unread.
                QMetaObject::invokeMethod(rackModel, "toggle", Q_ARG(qint64, 3));
            } else {
                // Block 3 is a pedal form, so the tap keeps the board in view and marks its tile.
                // The highlighted tile's text is then read as well.
                root->property("model").value<RigPageModel*>()->tapTile(3);
            }
            settle();
            const std::vector<std::string> faults = lowContrast();
            // All faults are joined into the message, so that one run tells every text that is too
            // faint and not the first alone.
            EXPECT_TRUE(faults.empty()) << (light ? "light " : "dark ") << size.width() << " × " << size.height() << ": "
                                        << QStringList([&] {
                                               QStringList out;
                                               for (const std::string& f : faults) out << QString::fromStdString(f);
                                               return out;
                                           }()).join(" | ").toStdString();
            keep(grab(), QStringLiteral("rig-contrast-%1-%2.png").arg(light ? "light" : "dark").arg(size.width()));
            // The old page goes before the next is shown, otherwise its texts could be read a
            // second time.
            root.reset();
        }
    }
}

TEST_F(RigPageViewTest, EveryBlockMenuReadsAndOpensWholeInsideTheWindow) {
    // Eight oversampling lines make the longest menu; the French ones are the widest.
    Json state = threePedals();
    // A head joins the three pedals, so the menus of both kinds of block are opened.
    Json head = blockJson(BlockOf{.id = 4});
    head["form"] = "head";
    state["rig"]["blocks"].push_back(head);
    Json caps = capabilitiesJson();
    // The choices of oversampling add lines to the block menu, which makes it tall enough to test
    // the window's edge.
    caps["oversampling"] = Json::array({1, 2, 4, 8});
    transport.deliver(line({{"type", "welcome"}, {"protocol", 1}, {"engine", "test engine"}, {"capabilities", caps}, {"state", state}}));
    transport.deliver(doneLine(1));
    for (const bool light : {false, true}) {
        CurrentPalette::instance().set(light ? lightPalette : darkPalette);
        for (const bool french : {false, true}) {
            window->resize(1280, 800);
            // The locale is set on a control around the page and is inherited from there, the way
            // the language reaches the page without a setting of its own.
            ASSERT_NE(show(QStringLiteral("Control { width: 1280; height: 800; locale: Qt.locale(\"%1\");"
                                          " contentItem: RigPage { rig: testRig; library: testGear } }")
                               .arg(french ? "fr_FR" : "en_GB")
                               .toUtf8()),
                      nullptr);
            const std::string where = std::string(light ? "light" : "dark") + (french ? " French" : " English");
            std::vector<QQuickItem*> menus;
            // The menu buttons of all blocks have the same name, so they are collected here; a
            // search by name would return one.
            std::vector<QQuickItem*> open{root.get()};
            while (!open.empty()) {
                QQuickItem* item = open.back();
                open.pop_back();
                if (item->objectName() == QLatin1String("block-menu") && item->isVisible()) menus.push_back(item);
                for (QQuickItem* child : item->childItems()) open.push_back(child);
            }
            // Fewer than three would mean that buttons are hidden, and the loop below would pass
            // without having tested much.
            ASSERT_GE(menus.size(), 3U) << where;
            for (QQuickItem* button : menus) {
                // Opened by a click, so the popup is placed by its own rules next to the button,
                // which is the very thing being tested.
                QTest::mouseClick(window.get(), Qt::LeftButton, {}, rectOf(button).center().toPoint());
                settle();
                auto* popup = button->property("menu").value<QObject*>();
                ASSERT_TRUE(popup->property("opened").toBool()) << where;
                // The parent of the popup's content is the drawn surface with its padding. The
                // content alone could fit while the frame around it runs out of the window.
                auto* surface = popup->property("contentItem").value<QQuickItem*>()->parentItem();
                const QRectF drawn = rectOf(surface);
                EXPECT_TRUE(QRectF(0, 0, 1280, 800).contains(drawn)) << where << " menu at " << drawn.x() << ","
                                                                     << drawn.y() << " " << drawn.width() << " × " << drawn.height();
                // The search for faint texts covers the whole window, so it reads the open menu
                // together with the page behind it.
                const std::vector<std::string> faults = lowContrast();
                EXPECT_TRUE(faults.empty()) << where << ": " << (faults.empty() ? std::string() : faults.front());
                // One picture for each palette is enough: the last menu in French.
                if (french && button == menus.back()) keep(grab(), QStringLiteral("rig-block-menu-%1.png").arg(light ? "light" : "dark"));
                // Closed before the next button is clicked, so that each menu is placed and read
                // on its own.
                QMetaObject::invokeMethod(popup, "close");
                settle();
            }
            root.reset();
        }
    }
}

}  // namespace
}  // namespace ondrel::app::testing

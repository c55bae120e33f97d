// Gear: one paint of a whole full stack with drawn lighting (two cabinets of four speakers and
// the head with its panel) on an image, and one rebuild of a 16-block rack's modules (head rows,
// controls and block menus).
#include "app/l10n/strings.hpp"
#include "app/ui/gear/gear.hpp"
#include "app/ui/lit/lit_amp.hpp"
#include "app/ui/rack_view/rack_view.hpp"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace {

using namespace ondrel::app;

void application() {
    static int argc = 1;
    static char name[] = "ondrel_app_gear_bench";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr) new QGuiApplication(argc, argv);  // lives until the end
}

Block block(std::int64_t id, Form form) {
    Block b;
    b.id = id;
    b.name = "Block " + std::to_string(id);
    b.form = form;
    b.finish.color = "#D9661F";
    b.controls = {{"Gain", 0.5}, {"Bass", 0.5}, {"Middle", 0.5}, {"Treble", 0.5}, {"Presence", 0.5}};
    Place gain;
    gain.control = "gain";
    gain.x = 0.2;
    gain.y = 0.5;
    Place treble = gain;
    treble.control = "Treble";
    treble.x = 0.6;
    treble.kind = PlaceKind::selector;
    b.layout = {gain, treble};
    return b;
}

void drawnFullStack(benchmark::State& state) {
    application();
    const Block stack = block(1, Form::fullStack);
    const AmpDress dress = ampDress(stack);
    QImage image(450, 672, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        const AmpLayout layout = ampLayout(stack, dress, {450, 672});
        const PanelLayout panel = panelLayout(stack, dress, layout.panel->size(), layout.panelInset, {});
        image.fill(Qt::transparent);
        QPainter painter(&image);
        drawAmp(painter, layout, &panel, dress);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(drawnFullStack)->Unit(benchmark::kMicrosecond);

void rackRebuild16(benchmark::State& state) {
    application();
    std::vector<Block> blocks;
    const Form forms[] = {Form::pedal, Form::pedalMini, Form::head, Form::combo1x12};
    for (int i = 0; i < 16; ++i) blocks.push_back(block(i + 1, forms[i % 4]));
    const S texts(false);
    const std::vector<std::int64_t> factors{1, 2, 4, 8};
    for (auto _ : state) {
        for (const Block& b : blocks) {
            RackHead head = rackHead(b, texts);
            std::vector<ControlSpot> controls = rackControls(b, {});
            std::vector<MenuEntry> menu = blockMenuEntries(b, {}, factors, false, texts);
            benchmark::DoNotOptimize(head);
            benchmark::DoNotOptimize(controls);
            benchmark::DoNotOptimize(menu);
        }
    }
}
BENCHMARK(rackRebuild16)->Unit(benchmark::kMicrosecond);

}  // namespace

// The lit pedal's drawn lighting: one paint of a whole four-knob pedal (enclosure, knobs,
// footswitch and lamp, each at its painter's size) and one repaint of a single knob, on images.
#include "app/ui/lit/lit_painters.hpp"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace {

using namespace ondrel::app;

void application() {
    static int argc = 1;
    static char name[] = "ondrel_app_lit_bench";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr) new QGuiApplication(argc, argv);  // lives until the end
}

QImage canvas(double width, double height, double margin) {
    QImage image(static_cast<int>(width + 2 * margin), static_cast<int>(height + 2 * margin), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

void paintKnob(QImage& image, double value) {
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    LitCanvas on(&painter, Lighting::drawn);
    const double m = LitKnobPainter::marginOf;
    drawKnob(on, {m + 21, m + 21}, 21, value, KnobModel::plain, Qt::white);
}

void drawnFourKnobPedal(benchmark::State& state) {
    application();
    QImage enclosure = canvas(172, 256, LitEnclosurePainter::marginOf);
    std::vector<QImage> knobs(4, canvas(42, 42, LitKnobPainter::marginOf));
    QImage footswitch = canvas(48, 48, LitFootswitchPainter::marginOf);
    QImage lamp = canvas(14, 14, LitLamp::marginOf);
    for (auto _ : state) {
        {
            enclosure.fill(Qt::transparent);
            QPainter painter(&enclosure);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            LitCanvas on(&painter, Lighting::drawn);
            const double m = LitEnclosurePainter::marginOf;
            drawEnclosure(on, {m, m, 172, 256}, QColor::fromRgba(0xFF3F7CAC), Surface::paint);
        }
        for (std::size_t i = 0; i < knobs.size(); ++i) paintKnob(knobs[i], 0.2 * static_cast<double>(i));
        {
            footswitch.fill(Qt::transparent);
            QPainter painter(&footswitch);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            LitCanvas on(&painter, Lighting::drawn);
            const double m = LitFootswitchPainter::marginOf;
            drawFootswitch(on, {m + 24, m + 24}, 24);
        }
        {
            lamp.fill(Qt::transparent);
            QPainter painter(&lamp);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            drawLamp(painter, {LitLamp::marginOf + 7, LitLamp::marginOf + 7}, 7, true, QColor::fromRgba(0xFFFF4332));
        }
        benchmark::DoNotOptimize(enclosure.constBits());
    }
}
BENCHMARK(drawnFourKnobPedal)->Unit(benchmark::kMicrosecond);

void drawnKnobRepaint(benchmark::State& state) {
    application();
    QImage knob = canvas(42, 42, LitKnobPainter::marginOf);
    double value = 0;
    for (auto _ : state) {
        value = value >= 1 ? 0 : value + 0.01;
        paintKnob(knob, value);
        benchmark::DoNotOptimize(knob.constBits());
    }
}
BENCHMARK(drawnKnobRepaint)->Unit(benchmark::kMicrosecond);

}  // namespace

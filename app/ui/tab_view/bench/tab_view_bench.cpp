// One paint of the tab view's whole picture (sheet, judged bars, staff and strip) and of a full
// neck window, each against a 16 ms frame.
#include "app/lessons/tab.hpp"
#include "app/protocol/json.hpp"
#include "app/ui/fretboard_view/fretboard_view.hpp"
#include "app/ui/tab_view/tab_paint.hpp"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace {

using namespace ondrel::app;

void application() {
    static int argc = 1;
    static char name[] = "ondrel_app_tab_view_bench";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr) new QGuiApplication(argc, argv);  // lives until the end
}

// A strip of 1280 × 300 with the staff: eighths, beamed pairs, chords, ties, a ring, bends.
void paintTabStrip(benchmark::State& state) {
    application();
    const Tab tab = Tab::fromJson(Json::parse(R"({"key":"D","bars":[
        "6.0/2 5.2/2 4.2/2 3.2/2 2.3/2 1.2/2 2.3/2 3.2/2",
        "6.0+5.2+4.2 1.5r 1.7h/2 1.5/2 2.7b1",
        "2.7t 1.4/4 1.5/4 1.7/2 1.9n 1.12n",
        "5.0/3 5.2/3 5.4/3 4.2*3"]})"));
    std::map<std::int64_t, BarHeard> heard;
    heard[0] = BarHeard{{NoteHeard::right, NoteHeard::right, NoteHeard::wrong, NoteHeard::right,
                         NoteHeard::off, NoteHeard::right, NoteHeard::missed, NoteHeard::right}};
    QImage image(1320, 340, QImage::Format_ARGB32_Premultiplied);
    double c = 0.37;
    for (auto _ : state) {
        QPainter p(&image);
        tab_paint::paintView(p, QSizeF(1320, 340), {&tab, c, true, &heard, std::pair{1.0, 5.0}});
        p.end();
        c += 0.05;
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(paintTabStrip)->Unit(benchmark::kMillisecond);

// Frets 0 … 24 at the narrowest scale, six strings, a scale's worth of marks.
void paintFretboard(benchmark::State& state) {
    application();
    const fretboard::Neck neck(0, 24, 1280);
    std::vector<FretNote> notes;
    for (int string = 0; string < 6; ++string)
        for (int fret = 0; fret <= 24; fret += 2) notes.push_back({string, fret, "C#", fret % 12, "b3"});
    const QStringList strings{"E2", "A2", "D3", "G3", "B3", "E4"};
    QImage image(static_cast<int>(neck.width()) + 1, static_cast<int>(neck.height()) + 1, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter p(&image);
        fretboard::paint(p, neck, strings, notes, {0xFF1B1D22, 0xFF495058});
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(paintFretboard)->Unit(benchmark::kMillisecond);

}  // namespace

// One repaint of the take canvas (1200 x 400) for a five-minute take with its report, zoomed to
// 10 s and showing the whole take, and one of its overview strip.
#include "app/ui/voice/voice_take_painter.hpp"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace {

using namespace ondrel::app;

// QGuiApplication needs argc and argv to stay valid for its whole life, so both are static. Each
// benchmark calls this first, and only the first call creates the application.
void application() {
    static int argc = 1;
    static char name[] = "ondrel_app_take_painter_bench";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr) new QGuiApplication(argc, argv);  // lives until the end
}

// Five minutes: peaks every 10 ms, a voiced track every 20 ms but for breaths, a sung note every
// 0.8 s, a phrase every 8 s, a target note under every note, a register break a minute and a
// remark every 4 s, with a few annotations.
std::shared_ptr<SungTake> fiveMinuteTake() {
    constexpr double seconds = 300;
    std::vector<double> peaks;
    for (int i = 0; i < 30000; ++i) peaks.push_back(0.5 + 0.4 * std::sin(i * 0.013));
    auto take = std::make_shared<SungTake>(1, seconds, peaks);
    Json track = Json::array();
    for (int j = 0; j < 15000; ++j) {
        // Samples 381 to 399 of each 400 are null: a gap from about 7.6 s to 8 s, which matches
        // the end of each phrase span below.
        if (j % 400 > 380) track.push_back(nullptr);
        else track.push_back(60 + 5 * std::sin(j * 0.004) + 0.2 * std::sin(j * 0.7));
    }
    Json notes = Json::array(), targets = Json::array(), phrases = Json::array(), breaks = Json::array();
    for (int k = 0; k < 375; ++k) {
        const double start = k * 0.8;
        const double pitch = std::round(60 + 5 * std::sin(start / 0.08 * 0.004));
        // The errors cycle through -20, -12, -4, 4, 12, 20 and 28, so neighbouring notes differ;
        // the name stays C4 whatever the pitch.
        notes.push_back({{"start", start}, {"end", start + 0.7}, {"pitch", pitch + 0.1}, {"name", "C4"}, {"error", (k % 7) * 8.0 - 20}});
        targets.push_back(Json::array({start, start + 0.7, pitch}));
    }
    for (int p = 0; p < 37; ++p) phrases.push_back(Json::array({p * 8.0, p * 8.0 + 7.6}));
    for (int b = 0; b < 5; ++b) breaks.push_back(Json::array({b * 60.0 + 30, 2.0, 64.0, 66.0}));
    take->report = std::make_shared<const TakeReport>(
        Json{{"notes", notes}, {"track", track}, {"target_notes", targets}, {"phrase_spans", phrases}, {"tone", {{"breaks", breaks}}}});
    for (int a = 0; a < 10; ++a) take->annotations.push_back(Annotation{a * 30.0 + 1, a * 30.0 + 4, "breathe before the phrase"});
    return take;
}

// Needs a take whose report holds at least 188 notes. The position, selection, playhead and chosen
// note (187 × 0.8 = 149.6 s) lie between 145 and 155 s, so they fall inside both the zoomed view
// and the whole take.
TakePicture pictureOf(const std::shared_ptr<SungTake>& take, std::pair<double, double> view) {
    TakePicture picture;
    picture.take = take;
    picture.report = take->report;
    picture.view = view;
    picture.position = 150;
    picture.selection = std::pair{149.0, 152.0};
    picture.playhead = 151;
    picture.note = take->report->notes()[187];
    // 75 remarks 4 s apart cover the 300 s, each starting with a fifth note; one in three is good
    // and the rest are work.
    for (int r = 0; r < 75; ++r)
        picture.remarks.push_back({Remark{RemarkCode::offPitch, r % 3 == 0 ? RemarkKind::good : RemarkKind::work, r * 4.0, r * 4.0 + 0.7},
                                   QStringLiteral("Off pitch")});
    return picture;
}

void paintCanvas(benchmark::State& state, std::pair<double, double> view) {
    application();
    const auto take = fiveMinuteTake();
    const TakePicture picture = pictureOf(take, view);
    QImage image(1200, 400, QImage::Format_ARGB32_Premultiplied);
    // The take, the picture and the image are built before the loop and stay out of the timing.
    // Each pass times the clearing of the image, the making of a TakePainter and its painting.
    for (auto _ : state) {
        image.fill(Qt::black);
        QPainter painter(&image);
        TakePainter(picture).paint(painter, QSizeF(1200, 400));
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}

void paintZoomedTo10s(benchmark::State& state) { paintCanvas(state, {145, 155}); }
void paintWholeTake(benchmark::State& state) { paintCanvas(state, {0, 300}); }

void paintOverview(benchmark::State& state) {
    application();
    const auto take = fiveMinuteTake();
    QImage image(1200, 28, QImage::Format_ARGB32_Premultiplied);
    // Built once before the loop, so its construction is not timed, unlike that of TakePainter
    // above. The window from 145 to 155 s and the 151 match the zoomed canvas.
    const OverviewPainter overview(take->peaks, take->seconds, {{10.0, 0.004}, {100.0, 0.5}}, std::pair{145.0, 155.0}, 151.0);
    for (auto _ : state) {
        image.fill(Qt::black);
        QPainter painter(&image);
        overview.paint(painter, QSizeF(1200, 28));
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}

// Registration happens before main() starts, when there is no application yet, so each benchmark
// body calls application() itself.
BENCHMARK(paintZoomedTo10s)->Unit(benchmark::kMicrosecond);
BENCHMARK(paintWholeTake)->Unit(benchmark::kMicrosecond);
BENCHMARK(paintOverview)->Unit(benchmark::kMicrosecond);

}  // namespace

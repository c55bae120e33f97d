// Building the take report panel for a five-minute take: every card, with a picked note, a
// selected stretch, remarks, style statistics and a reference voice. The panel is built again
// after every engine message, so this is the cost of one rebuild.
#include "app/l10n/strings.hpp"
#include "app/ui/voice/voice_report_cards.hpp"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace ondrel::app {
namespace {

// The percentiles sit at equal distance on both sides of the median: stats(10, 5) gives p10 5 and
// p90 15, and stats(-11, 2) gives -13 and -9.
Json stats(double median, double spread) {
    return Json{{"median", median}, {"p10", median - spread}, {"p90", median + spread}, {"count", 40}};
}

// A report as the engine writes one for five minutes of singing: 600 notes, a pitch track every
// 20 ms, 60 phrases, every section filled.
Json fiveMinuteReport() {
    Json notes = Json::array();
    for (int i = 0; i < 600; ++i) {
        // Notes start half a second apart and last 0.42 s, so the last one runs from 299.5 to
        // 299.92 and stays inside the 300 s given to the take.
        const double start = i * 0.5;
        // Seven and twelve share no factor, so i * 7 % 12 visits all twelve semitones before it
        // repeats (57, 64, 59 and so on), each moved by at most 0.1.
        const double pitch = 57 + (i * 7 % 12) + 0.1 * std::sin(i);
        Json note{{"start", start}, {"end", start + 0.42}, {"pitch", pitch}, {"name", "A3"},
                  {"error", 30 * std::sin(i * 0.7)}, {"spread", 8 + i % 13}, {"attack", -20 + i % 40},
                  {"level", -14.0}, {"cpps", 14.0}, {"release", -10.0}, {"glide", 80.0}};
        // 200 of the 600 notes get this key, in line with the 0.33 share below; the rest go
        // without it.
        if (i % 3 == 0) note["vibrato"] = {5.5, 80.0};
        note["vowel"] = {{"vowel", "a"}, {"probabilities", {0.6, 0.3, 0.1}}};
        notes.push_back(note);
    }
    Json track = Json::array();
    // 15000 points of 20 ms make 300 s. Every 25th is null, one gap per half second, and the
    // others climb to 68.98 over 600 points before starting again at the bottom.
    for (int i = 0; i < 15000; ++i) track.push_back(i % 25 == 0 ? Json(nullptr) : Json(57 + (i % 600) / 50.0));
    Json spans = Json::array();
    for (int i = 0; i < 60; ++i) spans.push_back({i * 5.0, i * 5.0 + 4.2});
    Json breaks = Json::array();
    for (int i = 0; i < 20; ++i) breaks.push_back({i * 15.0, 300.0, 700.0, -2.0});
    return Json{
        {"quality", {{"peak_dbfs", -3.2}, {"signal_to_noise", 40.0}, {"clipped", 0.0}, {"voiced", 0.7}}},
        {"intonation", {{"mean_error", 14.0}, {"within_25", 0.8}, {"bias", -3.0}, {"tuning", -5.0},
                        {"interval_error", 12.0}, {"interval_up", 11.0}, {"interval_down", 13.0}, {"drift", -1.0},
                        {"spread", stats(10, 5)}, {"attack", stats(-20, 30)}, {"release", stats(-10, 20)}}},
        {"vibrato", {{"share", 0.33}, {"rate", stats(5.5, 0.5)}, {"extent", stats(80, 20)}, {"regularity", stats(0.7, 0.1)}}},
        {"legato", {{"connected", 0.6}, {"glide_ms", stats(90, 30)}}},
        {"tone", {{"h1h2_corrected", stats(4, 2)}, {"alpha", stats(-11, 2)}, {"cpps", stats(14, 2)}, {"hnr", stats(18, 4)},
                  {"centroid", stats(1500, 400)}, {"subharmonics", stats(-24, 4)}, {"breaks", breaks}}},
        {"resonance", {{"spr", stats(-18, 3)}, {"ring_centre", stats(3000, 300)}, {"f1", stats(600, 150)},
                       {"f2", stats(1500, 400)}, {"r1_on_f0", 0.3}, {"r1_on_2f0", 0.1}}},
        {"pronunciation", {{"main_vowel", {"a", 0.6}}, {"clarity", 0.6}, {"consistency", 0.8}}},
        {"dynamics", {{"range", 18.0}, {"phrases", 60}, {"longest_phrase", 4.2}, {"audible_breaths", 40},
                      {"onset_rise_ms", stats(40, 20)}}},
        {"rhythm", {{"onsets", 600}, {"pulse", 0.5}, {"steadiness", 0.8}, {"deviation_ms", 35.0}}},
        {"range", {{"lowest", 57.0}, {"highest", 69.0}, {"tessitura", stats(63, 4)}}},
        {"notes", notes},
        {"track", track},
        {"phrase_spans", spans},
        {"styles", {{{"style", "pop"}, {"profile", true},
                     {"placements", {{{"measure", "vibrato.rate"}, {"value", 5.5}, {"percentile", 50.0},
                                      {"verdict", "expected"}, {"weight", 1.0}}}}}}},
        {"cautions", {"Little vibrato was heard."}},
    };
}

// Holds one fixed state for the cards to read. The actions have empty bodies, so nothing called
// during a rebuild can change the state and each pass does the same work.
class Holder : public TakeToolActions {
  public:
    Holder() {
        const Json report = fiveMinuteReport();
        state_.take = std::make_shared<SungTake>(1, 300.0);
        // The report goes in before the note is picked, since line by line the state is filled
        // from it: the note is read back out of its list, at an index that needs more than 100
        // notes.
        state_.take->report = std::make_shared<const TakeReport>(report);
        state_.take->annotations = {Annotation{10, 12, "breath"}, Annotation{40, std::nullopt, "here"}};
        state_.note = state_.take->report->notes()[100];
        state_.selection = std::pair{60.0, 90.0};
        for (const ProfileMeasure m : profileMeasures) state_.measures[m] = MeasureRange{1e9, -1e9, 0, 3};
        for (int i = 0; i < 100; ++i)
            remarks_.push_back(Remark{RemarkCode::offPitch, RemarkKind::work, i * 3.0, i * 3.0 + 0.4, 45});
        for (int i = 0; i < 5; ++i) {
            VoiceItem voice;
            voice.id = "v" + std::to_string(i);
            voice.name = "Voice " + std::to_string(i);
            // Each voice gets its own copy of the report, so no two share one document.
            voice.report = std::make_shared<const Json>(report);
            shelf_.push_back(voice);
        }
        // Must be one of the ids made just above, v0 to v4.
        state_.reference = "v2";
    }
    const TakeToolState& state() const override { return state_; }
    void select(std::optional<std::pair<double, double>>, std::optional<TakeNote>) override {}
    void unannotate(const Annotation&) override {}
    void keepRemark(const Remark&) override {}
    void hearIn(ReferenceStyle) override {}
    void compareWith(std::optional<std::string>) override {}
    // Hands back the prepared list whatever report is asked for, so computing remarks is not part
    // of the time measured.
    const std::vector<Remark>& remarksOf(const TakeReport&) override { return remarks_; }
    const std::vector<VoiceItem>& shelfVoices() const override { return shelf_; }

  private:
    TakeToolState state_;
    std::vector<Remark> remarks_;
    std::vector<VoiceItem> shelf_;
};

void BM_ReportCards(benchmark::State& state) {
    // Built once before the loop, so making the report and its copies is not timed. Each pass does
    // time both building the vector of cards and destroying it.
    Holder holder;
    const S s(false);
    for (auto _ : state) {
        std::vector<ReportCard> cards = reportCards(s, holder);
        benchmark::DoNotOptimize(cards.data());
    }
}
BENCHMARK(BM_ReportCards)->Unit(benchmark::kMicrosecond);

// The same, through the panel's list model: cards and their QML values, compared with the last.
void BM_ReportPanelRebuild(benchmark::State& state) {
    // QCoreApplication keeps a reference to argc and uses argv for as long as it lives, so these
    // locals are declared first and outlive it.
    int argc = 1;
    char name[] = "bench";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    Holder holder;
    TakeActionsObject handle(&holder);
    ReportPanelModel model;
    model.setActions(&handle);
    // This first build stays outside the timing, so that the measured rebuilds have earlier cards
    // to compare with.
    model.rebuild();
    for (auto _ : state) {
        model.rebuild();
        benchmark::DoNotOptimize(model.rowCount());
    }
}
BENCHMARK(BM_ReportPanelRebuild)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ondrel::app


// Speed of the whole voice report of a long sung take, in CPU seconds, and the report sections' share.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "ondrel-voice/analyse.hpp"
#include "ondrel-voice/bench/long_take.hpp"
#include "ondrel-voice/dynamics.hpp"
#include "ondrel-voice/intonation.hpp"
#include "ondrel-voice/legato.hpp"
#include "ondrel-voice/note_records.hpp"
#include "ondrel-voice/notes.hpp"
#include "ondrel-voice/pitch.hpp"
#include "ondrel-voice/rhythm.hpp"

namespace {

using namespace ondrel::voice;

// The take and the target are made once, outside the timed loop, so that each iteration measures
// analyse_take alone. The target stays as constructed, without the notes and beats that
// BM_ReportSections fills in.
void BM_AnalyseTake(benchmark::State& state) {
    const auto rate = std::uint32_t(state.range(0));
    const auto take = bench::long_take(rate);
    PitchScratch warm(PitchConfig(rate).frame);  // the process-wide plans are made before timing
    AnalysisTarget target;
    // Kept outside the loop because each report is gone at the end of its iteration, while the
    // counter is set after the last one.
    std::size_t notes = 0;
    for (auto _ : state) {
        const TakeReport report = analyse_take(take, rate, target);
        notes = report.notes.size();
        benchmark::DoNotOptimize(report.track.data());
    }
    state.counters["notes"] = double(notes);
    state.counters["take_s"] = double(take.size()) / rate;
}
// The count of three is fixed, since one run over the whole take is already long. Process CPU time
// adds up the work of every thread, so spreading the work over threads does not make the figure
// smaller.
BENCHMARK(BM_AnalyseTake)->Arg(48000)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime();

// The report sections alone (intonation, vibrato and legato, dynamics with its K-weighting and
// level tracks, rhythm, the note records) on the take's pitch points and notes made beforehand.
void BM_ReportSections(benchmark::State& state) {
    const auto rate = std::uint32_t(state.range(0));
    const auto take = bench::long_take(rate);
    const double r = rate;
    const auto points = track_pitch(PitchConfig(rate), take);
    // The hop is 10 ms in samples, 480 at 48 kHz.
    const auto levels = frame_levels(points, r, std::uint64_t(r * 0.01), take);
    const auto notes = segment_notes(NoteOptions{true, 5.0, 0.1, 90.0}, points, &levels);
    // The coarse track is made here and so stays out of the time, while the fine track is made
    // inside the loop and counts.
    const auto coarse = level_track(take, r, 0.05, 0.025);
    AnalysisTarget target;
    target.notes.emplace();
    target.beats.emplace();
    // The step of 1.7 s is one sung note of 1.5 s and its 0.2 s of silence in long_take, so
    // targets start where the notes do. That gives 49 of them, the last at 81.6 s.
    for (double t = 0; t < 83.0; t += 1.7) {
        target.notes->push_back({t, t + 1.5, 57});
        target.beats->push_back(t);
    }
    for (auto _ : state) {
        std::vector<std::optional<double>> releases;
        // The releases come first because both intonation_of and the note records take them.
        for (std::size_t i = 0; i < notes.size(); ++i) releases.push_back(note_release(notes, i, points));
        const auto intonation = intonation_of(notes, points, target, double(take.size()) / r, releases);
        const auto legato = legato_of(notes, points);
        const auto vibrato = vibrato_of(notes);
        const auto fine = level_track(take, r, 0.01, 0.005);
        const auto dynamics = dynamics_of(notes, take, rate, points, coarse, -60.0, fine);
        std::vector<double> onsets;
        for (const SungNote& note : notes) onsets.push_back(note.start);
        Rhythm rhythm = rhythm_of(onsets, target);
        // Timing is scored on the matches that intonation_of found, so this has to follow it.
        const auto onset_errors = score_timing(rhythm, notes, intonation.matches, *target.notes);
        NoteInputs inputs;
        inputs.errors = intonation.errors;
        inputs.onsets = dynamics.onsets;
        inputs.releases = releases;
        inputs.glides = legato.glides;
        inputs.matches = intonation.matches;
        inputs.onset_errors = onset_errors;
        inputs.levels = fine;
        const auto records = note_records(notes, inputs);
        benchmark::DoNotOptimize(records.data());
        benchmark::DoNotOptimize(vibrato.share);
    }
    state.counters["notes"] = double(notes.size());
}
BENCHMARK(BM_ReportSections)->Arg(48000)->Unit(benchmark::kMillisecond)->Iterations(5)->MeasureProcessCPUTime();

}  // namespace

#include "app/lessons/listening.hpp"

#include "app/lessons/tab_pitch.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ondrel::app {

namespace {

constexpr double slack = 1e-9;

std::optional<double> pitchOf(std::optional<double> hertz) {
    if (!hertz || !(*hertz > 0) || !std::isfinite(*hertz)) return std::nullopt;
    return 12.0 * std::log2(*hertz / 440.0) + 69.0;
}

}  // namespace

TabListening::TabListening(Tab tab, bool strikes) : tab_(std::move(tab)), strikes_(strikes) {
    facts_.reserve(tab_.bars().size());
    for (const TabBar& bar : tab_.bars()) {
        std::vector<StepFacts> steps;
        steps.reserve(bar.steps.size());
        for (const TabStep& step : bar.steps) {
            StepFacts facts;
            facts.struck = step.notes.size() > 1 || (step.notes.size() == 1 && !step.notes[0].tie());
            if (step.notes.size() == 1) {
                const TabNote& note = step.notes[0];
                facts.legato = note.letters.find_first_of("hps") != std::string::npos;
                if (!note.tie() && note.bend() == 0) {
                    // A tuning name that is no note leaves the step unjudged.
                    try {
                        facts.expected = TabPitch::midiOf(tab_, note) + TabPitch::centsOf(note) / 100.0;
                    } catch (const std::exception&) {
                        facts.expected.reset();
                    }
                }
            }
            steps.push_back(facts);
        }
        facts_.push_back(std::move(steps));
    }
}

const std::vector<TabListening::StepFacts>& TabListening::factsOf(std::int64_t bar) const {
    return facts_[static_cast<std::size_t>(tab_.indexOf(bar))];
}

std::optional<double> TabListening::expected(std::int64_t bar, std::int64_t step) const {
    if (bar < 0 || bar >= static_cast<std::int64_t>(facts_.size())) return std::nullopt;
    const auto& steps = facts_[static_cast<std::size_t>(bar)];
    if (step < 0 || step >= static_cast<std::int64_t>(steps.size())) return std::nullopt;
    return steps[static_cast<std::size_t>(step)].expected;
}

double TabListening::window() const {
    return std::max(0.25, 0.1 * rate_);
}

void TabListening::mark(std::optional<double> hertz, double at, double rate, double level) {
    rate_ = rate;
    if (lastAt_ && at < *lastAt_ - slack) {
        std::erase_if(onsets_, [&](const Onset& onset) { return onset.at > at; });
        if (lastOnset_ && *lastOnset_ > at) lastOnset_.reset();
    }
    const std::optional<double> pitch = pitchOf(hertz);
    const double quietest = levels_.empty() ? 0.0 : *std::min_element(levels_.begin(), levels_.end());
    const bool energy = !strikes_ && level >= 0.004 && level >= 1.8 * quietest;
    const bool moved = pitch && (!lastPitch_ || std::abs(*pitch - *lastPitch_) >= 0.8);
    if ((energy || moved) && (!lastOnset_ || at - *lastOnset_ >= 0.12 * rate_)) {
        onsets_.push_back(Onset{.at = at, .tolerance = window(), .fromStrike = false});
        lastOnset_ = at;
    }
    levels_.push_back(level);
    if (levels_.size() > 3) levels_.erase(levels_.begin());
    lastPitch_ = pitch;
}

void TabListening::struck(double at, std::optional<double> wrap) {
    // A strike placed by the audio clock can be told before the readings that lead up to it: on a
    // round's first click it already lies at the round's start while the readings are still at the
    // end of the last round. On their scale it lies a round further on, and the jump back to the
    // round's start carries it there.
    if (wrap && *wrap > 0 && lastAt_ && at < *lastAt_ - 0.5 * *wrap) at += *wrap;
    onsets_.push_back(Onset{.at = at, .tolerance = std::max(0.1, 0.05 * rate_), .fromStrike = true});
}

bool TabListening::hear(std::optional<double> hertz, double at, double rate, double level,
                        std::optional<double> wrap) {
    bool judged = false;
    if (lastAt_ && at < *lastAt_ - slack) {
        // A jump back (a loop or a move): judge what was played, carry the last onsets over. At the
        // end of a round the cursor moves back by the round's length, and the onsets go with it:
        // the readings either side lie a tick or two apart, and moving the onsets by their distance
        // would place a note struck on the round's first click that much late.
        const double w = window();
        const double back = *lastAt_ - at;
        const double shift = wrap && *wrap > 0 && std::abs(back - *wrap) < 0.5 * *wrap ? -*wrap : -back;
        std::vector<Onset> carried;
        for (const Onset& onset : onsets_) {
            if (*lastAt_ - onset.at <= w + slack) carried.push_back(Onset{onset.at + shift, onset.tolerance, onset.fromStrike});
        }
        judged = close();
        onsets_ = std::move(carried);
        if (!onsets_.empty()) lastOnset_ = onsets_.back().at;
    }
    mark(hertz, at, rate, level);
    lastAt_ = at;
    const std::int64_t g = tab_.barNumberAt(at);
    if (current_ && current_->bar != g) {
        judged = judge(previous_) || judged;
        previous_ = std::move(current_);
        current_.reset();
    }
    if (previous_ && at >= previous_->end + window() - slack) judged = judge(previous_) || judged;
    if (!current_) {
        const std::size_t steps = tab_.barOf(g).steps.size();
        current_ = Pass{.bar = g,
                        .round = round_,
                        .start = tab_.barStart(g),
                        .end = tab_.barStart(g + 1),
                        .reached = -1,
                        .readings = std::vector<int>(steps, 0),
                        .inTune = std::vector<int>(steps, 0)};
    }
    Pass& pass = *current_;
    const std::vector<TabStep>& steps = tab_.barOf(g).steps;
    std::size_t step = 0;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (steps[i].at <= at - pass.start + slack) step = i;
    }
    pass.reached = std::max(pass.reached, static_cast<int>(step));
    const std::optional<std::size_t> heardIn = stepHeard(pass, step, at);
    if (!heardIn) return judged;
    const StepFacts& facts = factsOf(g)[*heardIn];
    const std::optional<double> pitch = pitchOf(hertz);
    if (!facts.expected || !pitch) return judged;
    ++pass.readings[*heardIn];
    if (std::abs(100.0 * (*pitch - *facts.expected)) <= 50.0) ++pass.inTune[*heardIn];
    return judged;
}

// Whether the onset counts for a step at `time` by itself: within its tolerance (a picked note
// takes only a strike when the engine reports them).
bool TabListening::countsFor(const Onset& onset, double time, const StepFacts& facts) const {
    if (!facts.struck) return false;
    if (strikes_ && !facts.legato && !onset.fromStrike) return false;
    return std::abs(onset.at - time) <= onset.tolerance + slack;
}

// The step a reading at `at` counts for: the step its position lies in, unless an onset before it
// already counts for the next step and lies nearer to it. A note struck a little early, still in
// time for its step, rings for a moment in the step before, and those readings are that note's:
// counted there they would make a step left out "wrong". The next step of a bar's last is the
// first of the next bar; the readings it takes early count for no step (none).
std::optional<std::size_t> TabListening::stepHeard(const Pass& pass, std::size_t step, double at) const {
    const std::vector<TabStep>& steps = tab_.barOf(pass.bar).steps;
    const double time = pass.start + steps[step].at;
    const bool last = step + 1 >= steps.size();
    const std::int64_t nextBar = last ? pass.bar + 1 : pass.bar;
    const std::size_t nextStep = last ? 0 : step + 1;
    const std::vector<TabStep>& nextSteps = tab_.barOf(nextBar).steps;
    const std::vector<StepFacts>& nextFacts = factsOf(nextBar);
    if (nextStep >= nextSteps.size() || nextStep >= nextFacts.size()) return step;
    const double next = tab_.barStart(nextBar) + nextSteps[nextStep].at;
    for (const Onset& onset : onsets_) {
        if (onset.at > at + slack || next - onset.at >= onset.at - time) continue;
        if (countsFor(onset, next, nextFacts[nextStep])) return last ? std::nullopt : std::optional(nextStep);
    }
    return step;
}

bool TabListening::close() {
    bool judged = judge(previous_);
    judged = judge(current_) || judged;
    previous_.reset();
    current_.reset();
    lastAt_.reset();
    onsets_.clear();
    lastOnset_.reset();
    return judged;
}

bool TabListening::judge(std::optional<Pass>& pass) {
    if (!pass) return false;
    const bool judged = judgeKept(*pass);
    const double until = pass->end - window() - slack;
    std::erase_if(onsets_, [&](const Onset& onset) { return onset.at < until; });
    pass.reset();
    return judged;
}

bool TabListening::judgeKept(const Pass& pass) {
    const std::vector<StepFacts>& facts = factsOf(pass.bar);
    if (facts.empty() || pass.reached != static_cast<int>(facts.size()) - 1) return false;
    BarHeard heard;
    heard.verdicts.resize(facts.size());
    bool any = false;
    for (std::size_t j = 0; j < facts.size(); ++j) {
        if (!facts[j].expected) continue;
        any = true;
        if (pass.readings[j] == 0) {
            heard.verdicts[j] = NoteHeard::missed;
        } else if (2 * pass.inTune[j] <= pass.readings[j]) {
            heard.verdicts[j] = NoteHeard::wrong;
        } else {
            heard.verdicts[j] = inTime(pass, j) ? NoteHeard::right : NoteHeard::off;
        }
    }
    if (!any) return false;
    const std::int64_t index = tab_.indexOf(pass.bar);
    judged_.emplace_back(pass.round, heard);
    bars_.insert_or_assign(index, std::move(heard));
    lastBar_ = index;
    return true;
}

double TabListening::nearestStruck(std::int64_t bar, double at) const {
    double nearest = std::numeric_limits<double>::infinity();
    for (std::int64_t b = bar - 1; b <= bar + 1; ++b) {
        const double start = tab_.barStart(b);
        const std::vector<TabStep>& steps = tab_.barOf(b).steps;
        const std::vector<StepFacts>& facts = factsOf(b);
        for (std::size_t i = 0; i < steps.size(); ++i) {
            if (facts[i].struck) nearest = std::min(nearest, std::abs(at - (start + steps[i].at)));
        }
    }
    return nearest;
}

bool TabListening::inTime(const Pass& pass, std::size_t step) const {
    const double time = pass.start + tab_.barOf(pass.bar).steps[step].at;
    const bool legato = factsOf(pass.bar)[step].legato;
    for (const Onset& onset : onsets_) {
        if (strikes_ && !legato && !onset.fromStrike) continue;
        const double d = std::abs(onset.at - time);
        if (d <= onset.tolerance + slack && d <= nearestStruck(pass.bar, onset.at) + slack) return true;
    }
    return false;
}

// ---- the bridge from a run ----

RunListening::RunListening(WorkoutRun& run, QObject* parent)
    : QObject(parent), run_(run), rig_(run.controller()) {
    rigConnection_ = connect(&rig_, &RigController::changed, this, [this] { onReading(); });
    runConnection_ = connect(&run_, &WorkoutRun::changed, this, [this] { onRun(); });
    restartConnection_ = connect(&run_, &WorkoutRun::restarted, this, [this] { onRestart(); });
    if (!rig_.tunerWatched()) {
        watching_ = true;
        rig_.watchTuner(true, false);
    }
}

RunListening::~RunListening() {
    dispose();
}

TabListening& RunListening::heard() {
    if (!listening_ || heardFor_ != run_.exercise()) {
        const bool strikes = rig_.capabilities() && rig_.capabilities()->strikes;
        listening_ = std::make_unique<TabListening>(
            run_.exercises()[static_cast<std::size_t>(run_.exercise())].tab, strikes);
        heardFor_ = run_.exercise();
    }
    return *listening_;
}

void RunListening::dispose() {
    disconnect(rigConnection_);
    disconnect(runConnection_);
    disconnect(restartConnection_);
    rigConnection_ = {};
    runConnection_ = {};
    restartConnection_ = {};
    if (watching_) {
        watching_ = false;
        rig_.watchTuner(false);
    }
}

void RunListening::onReading() {
    if (rig_.tunerReceived() == lastReading_) return;
    lastReading_ = rig_.tunerReceived();
    const RunPhase phase = run_.phase();
    if (phase != RunPhase::countIn && phase != RunPhase::playing) return;
    const Tuner& reading = rig_.lastTuner();
    // What was heard is placed where the run stood when the engine heard it, by the engine's audio
    // clock: the analysis, the tick and a busy event loop all delay the reading's arrival. An
    // engine that does not tell its audio clock is placed by arrival.
    if (reading.strike && std::isfinite(*reading.strike)) {
        std::optional<double> at;
        if (reading.strikeClock) at = run_.cursorAtAudio(*reading.strikeClock);
        if (!at) at = run_.cursorAt(toMicroseconds(run_.now() - *reading.strike));
        if (at) heard().struck(*at, run_.roundLength());
    }
    std::optional<double> heardAt;
    if (reading.clock) heardAt = run_.cursorAtAudio(*reading.clock);
    const double at = heardAt.value_or(run_.cursor());
    const double rate = run_.bpm() / 60.0;
    if (phase == RunPhase::playing && at >= run_.startPosition() - 1e-9) started_ = true;
    if (phase == RunPhase::countIn || !started_) {
        heard().mark(reading.hertz, at, rate, reading.level);
        return;
    }
    TabListening& listening = heard();
    listening.setRound(run_.rep());
    const bool judged = listening.hear(reading.hertz, at, rate, reading.level, run_.roundLength());
    gather();
    if (judged) emit changed();
}

bool RunListening::gather() {
    if (!listening_ || !heardFor_) return false;
    const auto judged = listening_->takeJudged();
    for (const auto& [round, bar] : judged) {
        RoundHeard& heardRound = rounds_[{*heardFor_, round}];
        ++heardRound.bars;
        heardRound.notes += bar.notes();
        heardRound.inTune += bar.right() + bar.off();
        heardRound.right += bar.right();
    }
    return !judged.empty();
}

void RunListening::settle() {
    if (run_.phase() == RunPhase::playing || !listening_) return;
    started_ = false;
    const bool judged = listening_->close();
    gather();
    if (judged) emit changed();
}

void RunListening::onRun() { settle(); }

void RunListening::onRestart() {
    // The exercise is played again from its first round: its marks and rounds go.
    std::erase_if(rounds_, [&](const auto& entry) { return entry.first.first == run_.exercise(); });
    listening_.reset();
    heardFor_.reset();
    started_ = false;
    emit changed();
}

}  // namespace ondrel::app

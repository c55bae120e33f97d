/*
 * Takes a player through a list of exercises, rep by rep, on one of three clocks: a timer of its
 * own, the engine's metronome or the playback of a backing track. All three are turned into
 * numbered clicks for onClick, which moves the position, ends reps, records tempos and hands over
 * to the next exercise. roll() opens each stretch of playing with a count-in from start_, and
 * positions are counted in clicks from the start of the tab. start() must come first, as it saves
 * the player's metronome for stop() to restore and connects the engine's signals. Coroutines
 * waiting for the engine compare generation_ and the shared alive_ flag when they wake, and give
 * up if another action has overtaken them.
 */
#include "app/lessons/workout_run.hpp"

#include "app/lessons/engine_ask.hpp"

#include <algorithm>
#include <cmath>

namespace ondrel::app {

namespace {

// Positions are exact sums of written lengths: compared with this timeTolerance.
constexpr double timeTolerance = 1e-9;

// The phases in which clicks count. Starting is left out because the engine has not yet answered
// the requests of the new roll.
bool live(RunPhase phase) {
    return phase == RunPhase::countIn || phase == RunPhase::playing;
}

}  // namespace

// Nothing is sent or connected until start(). Without a clock of its own the run uses the
// controller's, so both live on the same time.
WorkoutRun::WorkoutRun(RigController& controller, std::vector<Exercise> exercises, std::optional<BackingTrack> track,
                       RunClock clock, int countInBars, double latency, double scale, double drop, Clock* time,
                       QObject* parent)
    : QObject(parent),
      controller_(controller),
      time_(time != nullptr ? *time : controller.clock()),
      exercises_(std::move(exercises)),
      track_(std::move(track)),
      clock_(clock),
      countInBars_(countInBars),
      latency_(latency),
      scale_(scale),
      drop_(drop) {}

// The flag goes down first, because coroutines and timer callbacks that outlive the run read it
// before they touch a member. Nothing is sent from here, so the saved metronome comes back only
// through stop().
WorkoutRun::~WorkoutRun() {
    *alive_ = false;
    dispose();
}

// ---- tempo and timing ----

double WorkoutRun::tempoOf(std::int64_t rep) const {
    // The exercise's tempo times the player's scale, before the limits that bpmAt applies.
    return current().tempoOf(rep) * scale_;
}

double WorkoutRun::tempoOfRound(std::int64_t exercise, std::int64_t rep) const {
    // This takes an index from outside, so one beyond the list gives 0 instead of a tempo.
    if (exercise < 0 || static_cast<std::size_t>(exercise) >= exercises_.size()) return 0;
    return exercises_[static_cast<std::size_t>(exercise)].tempoOf(rep) * scale_;
}

double WorkoutRun::rateOf(std::int64_t rep) const {
    const double tempo = track_ ? track_->tempo() : 0;
    // The playback speed that brings the track to the rep's tempo, kept between a quarter and
    // double: an exercise at 250 over a track at 100 gives 2.5, which becomes 2. It needs a track,
    // which the callers make sure of.
    return std::clamp(tempoOf(rep) / tempo, 0.25, 2.0);
}

double WorkoutRun::bpmAt(std::int64_t rep, std::int64_t bar) const {
    // A bar may have its own tempo, which scales with the rep: a bar written at 90 in a tab at 120
    // keeps a share of 0.75 at every rep tempo.
    const double share = tab().tempoAt(bar) / tab().tempo();
    // With a backing the real tempo is what the limited speed yields, so clicks stay with the
    // sound even when the exercise asks for more.
    if (clock_ == RunClock::backing && track_) return rateOf(rep) * track_->tempo() * share;
    return std::clamp(tempoOf(rep) * share, 20.0, 400.0);
}

double WorkoutRun::periodAt(std::int64_t rep, std::int64_t bar) const {
    // The tempo counts quarter notes, while a click is one unit of the bar: at 120 a quarter lasts
    // 0.5 s and an eighth 60 / 120 * 4 / 8 = 0.25 s.
    return 60.0 / bpmAt(rep, bar) * 4.0 / tab().unitOf(bar);
}

int WorkoutRun::countIn() const {
    // The meter is that of the bar at start_, so a jump into a bar with other beats changes the
    // length of the count-in.
    return tab().beatsOf(tab().barAt(start_)) * countInBars_;
}

double WorkoutRun::first() const {
    return current().bars ? tab().barStart(current().bars->first) : 0.0;
}

double WorkoutRun::end() const {
    // The end is exclusive: the last bar is part of the range, so the start of the bar after it is
    // taken. For bars 2 to 5 of four clicks that is 24.
    return current().bars ? tab().barStart(current().bars->second + 1) : tab().length();
}

std::pair<double, double> WorkoutRun::round() const {
    // A loop takes precedence over the exercise's own bars. Its last bar is included too, hence
    // the + 1.
    if (loop_) return {tab().barStart(loop_->first), tab().barStart(loop_->second + 1)};
    return {first(), end()};
}

double WorkoutRun::roundLength() const {
    const auto [from, to] = round();
    return to - from;
}

double WorkoutRun::now() const {
    return toMicroseconds(static_cast<double>(time_.now().count()) / 1000.0);
}

double WorkoutRun::practised() const {
    // Completed stretches plus the one still running. Count-ins are part of it, since the
    // stopwatch starts before the roll.
    return practised_ + (resumedAt_ ? now() - *resumedAt_ : 0.0);
}

double WorkoutRun::restLeft() const {
    if (phase_ != RunPhase::resting || !restEnd_) return 0;
    return std::max(0.0, *restEnd_ - now());
}

std::int64_t WorkoutRun::bar() const {
    // During a start, a count-in or a pause there is no position, and the bar comes from where
    // playing will begin.
    return tab().barAt(position_.value_or(start_));
}

double WorkoutRun::bpm() const {
    return bpmAt(rep_, bar());
}

// ---- cursor ----

std::optional<double> WorkoutRun::cursorAt(double time) const {
    if (phase_ == RunPhase::paused) return std::nullopt;
    // Free clicks are timed by the run itself, so no engine latency is taken off for them.
    return folded(clicks_.at(time, clock_ == RunClock::free ? 0.0 : latency_));
}

// Finds the cursor for a moment on the engine's audio clock. Metronome clicks may carry their own
// audio time and are looked up directly. Otherwise the moment is converted to the run's clock,
// using the pairs of times collected in onMeters, and goes through cursorAt.
std::optional<double> WorkoutRun::cursorAtAudio(double audio) const {
    if (phase_ == RunPhase::paused || !std::isfinite(audio)) return std::nullopt;
    if (clock_ == RunClock::click) {
        if (std::optional<double> at = clicks_.atAudio(audio, latency_)) return folded(at);
    }
    const std::optional<double> time = audio_.timeOf(audio);
    if (!time) return std::nullopt;
    return cursorAt(toMicroseconds(*time));
}

std::optional<double> WorkoutRun::folded(std::optional<double> at) const {
    if (!at) return std::nullopt;
    if (loop_ && position_) {
        const double from = tab().barStart(loop_->first);
        const double to = tab().barStart(loop_->second + 1);
        // Between clicks the cursor runs on from the last mark and can reach the loop's end before
        // the next click wraps it. In a loop from 8 to 24, 24.25 becomes 8.25. During a count-in
        // there is no position and nothing is folded.
        if (*at >= to - timeTolerance) *at -= to - from;
    }
    return at;
}

double WorkoutRun::cursor() const {
    if (phase_ == RunPhase::paused) return start_;
    // Until the first click is marked the cursor waits at the first count-in click: with start 8
    // and four clicks, at 4.
    return cursorAt(now()).value_or(start_ - countIn());
}

// ---- engine requests ----

Metronome WorkoutRun::metronomeOff() const {
    // A copy of the current state with only the switch changed, so tempo and meter are not lost by
    // silencing it.
    Metronome off = controller_.state().metronome;
    off.on = false;
    return off;
}

QCoro::Task<std::optional<Reply>> WorkoutRun::playBacking(std::optional<double> at) {
    // Stored before the wait, so that onClick does not see the old speed on the next click and ask
    // again. roll() passes a place to start from; a change of speed or range during playback
    // leaves it empty. The map must have been made by then.
    rate_ = rateOf(rep_);
    const auto [from, to] = round();
    const BackingMap& map = *map_;
    PlayBacking play{.asset = track_->asset(),
                     .at = at,
                     .from = map.secondsOf(from),
                     .to = map.secondsOf(to),
                     .speed = rate_};
    auto asked = askEngine(controller_, std::move(play), true);
    std::optional<Reply> reply = co_await asked;
    co_return reply;
}

// ---- start and rolls ----

QCoro::Task<> WorkoutRun::start(std::int64_t exercise, std::int64_t rep) {
    // The local copy keeps the flag readable after a wait, when the run itself may be gone.
    auto alive = alive_;
    // This has to happen before the first roll, which silences or reprograms the metronome.
    saved_ = controller_.state().metronome;
    startStopwatch();
    listen();
    const std::uint64_t generation = generation_;
    if (clock_ == RunClock::backing && track_) {
        PutAsset put{.asset = track_->asset(),
                     .name = track_->name(),
                     .form = Form::pedal,
                     .finish = Finish{},
                     .layout = {},
                     .format = Format::wav,
                     .text = track_->text()};
        auto asked = askEngine(controller_, std::move(put));
        std::optional<Reply> reply = co_await asked;
        // Whatever the answer: a track the engine lacks shows as the refusal of play_backing.
        if (!*alive || generation != generation_ || phase_ == RunPhase::done) co_return;
    }
    const auto last = static_cast<std::int64_t>(exercises_.size()) - 1;
    const std::int64_t e = std::clamp<std::int64_t>(exercise, 0, last);
    const std::int64_t reps = exercises_[static_cast<std::size_t>(e)].reps;
    // An exercise with 0 reps would give an upper bound of -1, so the bound is raised to 0.
    const std::int64_t r = std::clamp<std::int64_t>(rep, 0, std::max<std::int64_t>(reps - 1, 0));
    auto begun = begin(e, r);
    co_await begun;
}

QCoro::Task<> WorkoutRun::begin(std::int64_t exercise, std::int64_t rep) {
    exercise_ = exercise;
    rep_ = rep;
    // A loop belongs to the exercise it was set in. exercise_ is already the new one here, because
    // first() reads its bars.
    loop_.reset();
    start_ = first();
    auto rolled = roll();
    co_await rolled;
}

QCoro::Task<> WorkoutRun::roll() {
    auto alive = alive_;
    // The new number makes every earlier roll still waiting for a reply give up, so of several
    // quick jumps only the last goes on.
    const std::uint64_t generation = ++generation_;
    // The flag is tested first, since generation_ may be read only while the run exists.
    auto overtaken = [&] { return !*alive || generation != generation_; };
    lastClick_ = 0;
    position_.reset();
    clicks_.clear();
    clickTimer_ = 0;
    phase_ = RunPhase::starting;
    emit changed();

    if (clock_ == RunClock::free || clock_ == RunClock::backing) {
        // The metronome would sound over the player's free time or the track. One that is already
        // off needs no request.
        if (controller_.state().metronome.on) {
            auto asked = askEngine(controller_, SetMetronome{metronomeOff()});
            std::optional<Reply> reply = co_await asked;
            if (!reply || overtaken()) co_return;
        }
    }

    if (clock_ == RunClock::free) {
        phase_ = RunPhase::countIn;
        emit changed();
        clickCount_ = 0;
        nextClickAt_ = now();
        startClickTimer();
        // The first click is due now, so it is marked before roll() returns instead of a timer
        // step later.
        tick();
        co_return;
    }

    if (clock_ == RunClock::backing) {
        if (!track_) co_return;
        map_ = track_->mapFor(tab());
        // A track with a short lead-in cannot hold the whole count-in: with 1 s at 60 and four
        // clicks the start would be -3 s, which becomes 0.
        const double at = std::clamp(map_->secondsOf(start_ - countIn()), 0.0, track_->seconds());
        // Counting begins where playback really begins. From click -1 with a count-in at -4, three
        // clicks are taken as past and the first one delivered is number 4.
        lastBacking_ = counted_ = map_->clickAt(at);
        auto played = playBacking(at);
        std::optional<Reply> reply = co_await played;
        if (!reply || overtaken()) co_return;
        if (const Refused* refused = refusalOf(*reply)) {
            error_ = refused->detail;
            auto stopped = stop();
            co_await stopped;
            co_return;
        }
        // Meters received up to now may still describe the time before this roll, so onMeters
        // waits for a newer report.
        rolledMeters_ = controller_.metersReceived();
        phase_ = RunPhase::countIn;
        emit changed();
        co_return;
    }

    // The engine's metronome, restarted so that its click 1 is the first count-in click.
    const std::int64_t bar = tab().barAt(start_);
    // Notes what is about to be sent, so that prepare() does not send the same setting again on
    // the first clicks.
    prepared_ = Setting{tab().beatsOf(bar), bpmAt(rep_, bar), tab().unitOf(bar)};
    // Starting from the saved metronome keeps the player's settings in the fields that are not set
    // below.
    Metronome metronome = saved_.value_or(Metronome{});
    metronome.bpm = bpmAt(rep_, bar);
    metronome.beats = tab().beatsOf(bar);
    metronome.unit = tab().unitOf(bar);
    metronome.drop = drop_;
    metronome.keepOne = current().keepOne;
    metronome.on = false;
    auto off = askEngine(controller_, SetMetronome{metronome});
    std::optional<Reply> offReply = co_await off;
    if (!offReply || overtaken()) co_return;
    metronome.on = true;
    auto on = askEngine(controller_, SetMetronome{metronome});
    std::optional<Reply> onReply = co_await on;
    if (!onReply || overtaken()) co_return;
    rolledMeters_ = controller_.metersReceived();
    phase_ = RunPhase::countIn;
    emit changed();
}

// ---- click sources ----

void WorkoutRun::tick() {
    // The timer may come late and find several clicks due. If it is 1.2 s behind with a period of
    // 0.5 s, three are delivered, each marked at its own due time.
    while (live(phase_) && now() >= nextClickAt_) {
        const std::uint64_t generation = generation_;
        ++clickCount_;
        // Marked when it was due, not when the timer came round to it (late on a busy machine).
        onClick(clickCount_, 0, std::max(0.0, now() - nextClickAt_));
        // The click may have ended the exercise and begun another roll, which has set its own
        // nextClickAt_. Adding a period to that would shift the new count-in.
        if (generation != generation_) return;
        // The period is read after onClick, which has set it for the click just played, so a new
        // tempo holds from its first gap.
        nextClickAt_ = toMicroseconds(nextClickAt_ + period_);
    }
}

void WorkoutRun::onMeters() {
    const Meters& meters = controller_.meters();
    // Both signals of the controller lead here, so the same report can be seen twice and is
    // counted once. This comes before the phase checks, so the audio clock is followed in every
    // phase and on every clock.
    if (meters.clock && controller_.metersReceived() != heardMeters_) {
        heardMeters_ = controller_.metersReceived();
        audio_.arrived(now(), *meters.clock);
    }
    if (clock_ == RunClock::free || !live(phase_)) return;
    if (controller_.metersReceived() == rolledMeters_) return;
    if (clock_ == RunClock::backing) {
        if (meters.backingPosition && std::isfinite(*meters.backingPosition)) onBacking(*meters.backingPosition);
        return;
    }
    // A report repeats the latest click until the next one falls, so an unchanged count is no
    // news.
    if (!meters.click || meters.click->count == lastClick_) return;
    const double ago = meters.click->ago.value_or(0.0);
    if (!std::isfinite(ago)) return;
    std::optional<double> audio;
    // The click's own time on the audio clock: the report's time less how long ago the click was.
    if (meters.clock && std::isfinite(*meters.clock)) audio = *meters.clock - ago;
    onClick(meters.click->count, 0, ago, audio);
}

void WorkoutRun::onBacking(double seconds) {
    if (!map_) return;
    const double at = map_->clickAt(seconds);
    double d = at - lastBacking_;
    if (d < -0.000001) {
        // Playback went back to the start of the played range.
        const auto [from, to] = round();
        // The way to the end of the range plus the way from its start: in a range from 0 to 4,
        // going from 3.9 to 0.1 is 0.1 + 0.1 = 0.2 clicks.
        d = to - lastBacking_ + (at - from);
    }
    if (d < 0 || d > 4) return;  // a jump: wait for playback to come back into step
    lastBacking_ = at;
    // Unlike lastBacking_ this never goes back when playback wraps, so click numbers keep rising
    // through all reps.
    counted_ += d;
    const double f = counted_ - (start_ - countIn());
    // The clicks begun since the count-in's first. With a start at 0, a count-in of 4 and counted_
    // at 1.25, f is 5.25: click 6 fell a quarter of a click ago. The small addition keeps a value
    // just under a whole number from losing its click.
    const double g = std::floor(f + 0.000001);
    if (static_cast<double>(lastClick_) >= g + 1) return;
    onClick(static_cast<std::int64_t>(g) + 1, std::max(0.0, f - g));
}

// Every clock ends here. n counts from 1 at the first count-in click of the roll and may skip
// numbers. The age of the click comes either in clicks, from the backing, or in seconds, from the
// other two.
void WorkoutRun::onClick(std::int64_t n, double ago, double agoSeconds, std::optional<double> audio) {
    const double moment = toMicroseconds(now() - (ago * period_ + agoSeconds));
    const std::int64_t previous = lastClick_;
    lastClick_ = n;
    const int counting = countIn();
    if (n <= counting) {
        period_ = periodAt(rep_, tab().barAt(start_));
        // With a start at 8 and a count-in of four, clicks 1 to 4 lie at 4, 5, 6 and 7, so click 5
        // is the start.
        clicks_.mark(moment, start_ - counting + static_cast<double>(n) - 1, period_, audio);
        return;
    }
    bool change = false;
    if (!position_) {
        position_ = start_;
        phase_ = RunPhase::playing;
        change = true;
    } else {
        // Clicks missed between two reports are walked one at a time, so each bar, rep or loop end
        // on the way is still handled.
        for (std::int64_t i = 0; i < n - previous; ++i) {
            *position_ += 1;
            if (loop_) {
                // A loop repeats without ending reps: the rep, its tempo and the recorded best
                // stay as they are until the loop is removed.
                if (*position_ >= tab().barStart(loop_->second + 1) - timeTolerance)
                    *position_ = tab().barStart(loop_->first);
            } else if (*position_ >= end() - timeTolerance) {
                const double tempo = tempoOf(rep_);
                const double* best = reached_.find(exercise_);
                // Only a better tempo replaces the recorded one, so repeating an exercise more
                // slowly does not lower it.
                if (tempo > (best ? *best : 0.0)) reached_.put(exercise_, tempo);
                ++rep_;
                if (rep_ >= current().reps) {
                    // The next exercise, the rest or the stop has already reset the position and
                    // the marks, so nothing below may run.
                    next();
                    return;
                }
                *position_ -= end() - first();
                change = true;
            }
        }
    }
    // Taken from the new position, as the click may have entered a rep or bar with another tempo.
    period_ = periodAt(rep_, tab().barAt(*position_));
    clicks_.mark(moment, *position_, period_, audio);
    prepare(*position_);
    // A new rep tempo changes the speed of the playback under way. Reps at the same speed send
    // nothing.
    if (clock_ == RunClock::backing && map_ && rateOf(rep_) != rate_) {
        auto played = playBacking(std::nullopt);  // a refused rate change is ignored
        (void)played;
    }
    // Listeners hear of the start of playing and of each new rep, not of every click.
    if (change) emit changed();
}

void WorkoutRun::prepare(double position) {
    // Works out the setting of the click after this one and sends it now, so that it is in place
    // when that click falls. On the last click of a rep at 60 the metronome already gets the 70 of
    // the next rep.
    double next = position + 1;
    std::int64_t rep = rep_;
    if (loop_) {
        if (next >= tab().barStart(loop_->second + 1) - timeTolerance) next = tab().barStart(loop_->first);
    } else if (next >= end() - timeTolerance) {
        next -= end() - first();
        // After the last rep the exercise is over, and the next roll sends its own setting.
        if (++rep >= current().reps) return;
    }
    const std::int64_t bar = tab().barAt(next);
    const Setting setting{tab().beatsOf(bar), bpmAt(rep, bar), tab().unitOf(bar)};
    if (prepared_ == setting) return;
    prepared_ = setting;
    if (clock_ != RunClock::click) return;
    // Builds on the engine's current metronome, so only beats, tempo and unit change in the middle
    // of playing.
    Metronome metronome = controller_.state().metronome;
    metronome.on = true;
    metronome.beats = std::get<0>(setting);
    metronome.bpm = std::get<1>(setting);
    metronome.unit = std::get<2>(setting);
    controller_.request(SetMetronome{metronome});
}

void WorkoutRun::next() {
    if (exercise_ + 1 < static_cast<std::int64_t>(exercises_.size())) {
        const auto seconds = static_cast<double>(current().rest);
        // A rest under one second is skipped, and the stopwatch runs on into the next count-in.
        if (seconds < 1) {
            auto begun = begin(exercise_ + 1, 0);
            (void)begun;
        } else {
            auto resting = rest(seconds);
            (void)resting;
        }
        return;
    }
    auto stopped = stop(true);
    (void)stopped;
}

// ---- rests, pauses, jumps and loops ----

QCoro::Task<> WorkoutRun::rest(double seconds) {
    auto alive = alive_;
    // Makes waiting coroutines and a tick() in progress give up, as they belong to the exercise
    // that has ended.
    ++generation_;
    clickTimer_ = 0;
    position_.reset();
    clicks_.clear();
    stopStopwatch();
    phase_ = RunPhase::resting;
    if (clock_ == RunClock::backing) controller_.request(StopBacking{});
    // Set before the timer and the signal, since restLeft() reads it and gives 0 without it.
    restEnd_ = now() + seconds;
    startRestTimer();
    emit changed();
    // On the free clock the roll has already silenced the metronome.
    if (clock_ != RunClock::free) {
        auto asked = askEngine(controller_, SetMetronome{metronomeOff()});
        std::optional<Reply> reply = co_await asked;
        (void)reply;
    }
}

// Serves both the player who cuts a rest short and the rest timer when the time is up.
QCoro::Task<> WorkoutRun::skipRest() {
    if (phase_ != RunPhase::resting) co_return;
    restTimer_ = 0;
    restEnd_.reset();
    startStopwatch();
    auto begun = begin(exercise_ + 1, 0);
    co_await begun;
}

QCoro::Task<> WorkoutRun::pause() {
    // A start still waiting for the engine can be paused too; its roll then finds a newer
    // generation and ends.
    if (phase_ != RunPhase::starting && !live(phase_)) co_return;
    ++generation_;
    clickTimer_ = 0;
    // Must come before the position is cleared, because bar() reads it. From position 6 in bars of
    // four clicks the run goes back to 4.
    start_ = tab().barStart(bar());
    position_.reset();
    clicks_.clear();
    phase_ = RunPhase::paused;
    stopStopwatch();
    emit changed();
    if (clock_ == RunClock::backing) {
        auto asked = askEngine(controller_, StopBacking{});
        std::optional<Reply> reply = co_await asked;
        (void)reply;
    } else if (clock_ == RunClock::click) {
        auto asked = askEngine(controller_, SetMetronome{metronomeOff()});
        std::optional<Reply> reply = co_await asked;
        (void)reply;
    }
}

QCoro::Task<> WorkoutRun::resume() {
    if (phase_ != RunPhase::paused) co_return;
    startStopwatch();
    auto rolled = roll();
    co_await rolled;
}

QCoro::Task<> WorkoutRun::restart() {
    if (phase_ == RunPhase::resting || phase_ == RunPhase::done) co_return;
    rep_ = 0;
    start_ = loop_ ? tab().barStart(loop_->first) : first();
    // Only after a pause is the stopwatch halted. Starting it again while it runs would lose the
    // time since it last started.
    if (!resumedAt_) startStopwatch();
    emit restarted();
    auto rolled = roll();
    co_await rolled;
}

QCoro::Task<> WorkoutRun::jumpTo(std::int64_t bar) {
    if (phase_ == RunPhase::resting || phase_ == RunPhase::done) co_return;
    // A jump within the loop keeps it.
    if (loop_ && (bar < loop_->first || bar > loop_->second)) loop_.reset();
    start_ = tab().barStart(bar);
    // While paused only the start moves, and resume() rolls from there.
    if (phase_ == RunPhase::paused) {
        emit changed();
        co_return;
    }
    auto rolled = roll();
    co_await rolled;
}

QCoro::Task<> WorkoutRun::step(std::int64_t bars) {
    if (phase_ != RunPhase::paused) co_return;
    const auto count = static_cast<std::int64_t>(tab().bars().size());
    // In C++ the remainder of a negative number is negative, so the count is added and the
    // remainder taken again: from bar 0 of 6, one step back gives -1, then 5.
    const std::int64_t target = ((bar() + bars) % count + count) % count;
    auto jumped = jumpTo(target);
    co_await jumped;
}

QCoro::Task<> WorkoutRun::setLoop(std::int64_t a, std::int64_t b) {
    loop_ = std::pair{std::min(a, b), std::max(a, b)};
    const std::int64_t at = bar();
    // If the current bar lies inside the new loop, playing goes on without another count-in.
    // Otherwise the run jumps to the loop's first bar.
    if (at >= loop_->first && at <= loop_->second) {
        emit changed();
        auto reshaped = reshape();
        co_await reshaped;
        co_return;
    }
    auto jumped = jumpTo(loop_->first);
    co_await jumped;
}

void WorkoutRun::clearLoop() {
    loop_.reset();
    emit changed();
    auto reshaped = reshape();
    (void)reshaped;
}

QCoro::Task<> WorkoutRun::reshape() {
    // Only a backing has its range held by the engine; the other clocks wrap in onClick. While
    // paused there is no playback to change, and the next roll sends the range.
    if (clock_ != RunClock::backing || !map_ || !live(phase_)) co_return;
    auto played = playBacking(std::nullopt);
    std::optional<Reply> reply = co_await played;
    (void)reply;
}

QCoro::Task<> WorkoutRun::stop(bool finished) {
    // Makes a second stop harmless. The phase is set before the first wait, so this also holds
    // while the first stop is still waiting for the engine.
    if (phase_ == RunPhase::done) co_return;
    auto alive = alive_;
    ++generation_;
    cancelTimers();
    stopListening();
    stopStopwatch();
    phase_ = RunPhase::done;
    finished_ = finished;
    emit changed();
    if (clock_ == RunClock::backing) {
        auto asked = askEngine(controller_, StopBacking{});
        std::optional<Reply> reply = co_await asked;
        // The run may be destroyed during the wait, so the flag is checked before saved_ is read.
        if (!reply || !*alive) co_return;
    }
    // A run stopped before start() has saved nothing and leaves the metronome alone.
    if (!saved_) co_return;
    auto restored = restoreMetronome(controller_, *saved_, alive);
    co_await restored;
}

void WorkoutRun::dispose() {
    cancelTimers();
    stopListening();
}

// ---- listening, stopwatch and timers ----

void WorkoutRun::listen() {
    // A second call must not connect again, or every signal would be handled twice.
    if (listening_) return;
    listening_ = connect(&controller_, &RigController::changed, this, &WorkoutRun::onRig);
    listeningMeters_ = connect(&controller_, &RigController::metersChanged, this, &WorkoutRun::onRig);
}

void WorkoutRun::onRig() {
    // An engine that ended clicks and hears nothing: rather than run on and judge bars no one
    // could play, the run pauses at the start of its bar and waits for the player's Play.
    if (!controller_.engineLive()) {
        // pause() changes the phase before it first waits, so further signals from the ended
        // engine do not pause again.
        if (phase_ == RunPhase::starting || live(phase_)) {
            QCoro::Task<> pausing = pause();  // runs on by itself once dropped
            (void)pausing;
        }
        return;
    }
    onMeters();
}

void WorkoutRun::stopListening() {
    if (listening_) disconnect(listening_);
    if (listeningMeters_) disconnect(listeningMeters_);
    listening_ = {};
    listeningMeters_ = {};
}

void WorkoutRun::startStopwatch() {
    resumedAt_ = now();
}

void WorkoutRun::stopStopwatch() {
    // Pause, rest and stop can follow one another, so a stopwatch already halted adds nothing.
    if (!resumedAt_) return;
    practised_ += now() - *resumedAt_;
    resumedAt_.reset();
}

void WorkoutRun::startClickTimer() {
    // Each start takes a new id, which turns callbacks scheduled for the previous one into no-ops.
    clickTimer_ = ++timerIds_;
    scheduleClickTimer(clickTimer_);
}

void WorkoutRun::scheduleClickTimer(std::uint64_t id) {
    // The callback holds the flag weakly and tests it before touching a member, because it may
    // fire after the run is gone.
    std::weak_ptr<bool> alive = alive_;
    time_.at(time_.now() + Millis{4}, [this, alive, id] {
        const auto held = alive.lock();
        if (!held || !*held || clickTimer_ != id) return;
        tick();
        // The tick may have paused or ended the run, or started another timer. Only the timer
        // still in charge schedules itself again.
        if (clickTimer_ == id) scheduleClickTimer(id);
    });
}

void WorkoutRun::startRestTimer() {
    restTimer_ = ++timerIds_;
    scheduleRestTimer(restTimer_);
}

void WorkoutRun::scheduleRestTimer(std::uint64_t id) {
    std::weak_ptr<bool> alive = alive_;
    // Each step emits changed() so that the remaining time can be shown. The end is noticed on a
    // step, so a rest can run over by up to 200 ms.
    time_.at(time_.now() + Millis{200}, [this, alive, id] {
        const auto held = alive.lock();
        if (!held || !*held || restTimer_ != id) return;
        if (restLeft() > 0) {
            emit changed();
            scheduleRestTimer(id);
            return;
        }
        auto skipped = skipRest();
        (void)skipped;
    });
}

void WorkoutRun::cancelTimers() {
    // Nothing is taken off the clock: callbacks already scheduled still fire, find that their id
    // no longer matches and return.
    clickTimer_ = 0;
    restTimer_ = 0;
}

}  // namespace ondrel::app

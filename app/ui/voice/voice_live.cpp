/*
 * Carries the voice from the rig to the texts of the live tool. The owner calls take(), which
 * stamps new voice messages with stopwatch seconds and stores them, then raise(), whose signal
 * makes a connected LiveTool go over the feed again. The tool remembers the time of the newest
 * reading it used, so a second pass over the same list counts nothing twice. Readings must
 * therefore enter a feed in rising time order.
 */
#include "app/ui/voice/voice_live.hpp"

#include "app/l10n/strings.hpp"

#include <algorithm>
#include <cmath>

namespace ondrel::app {

namespace {

// The clock holds only a weak pointer, so dropping the action ends the chain at its next tick, and
// the locked copy keeps the function alive while it stops its own ticker. The period is added to
// the planned time, not to now, so a late tick does not shift the later ones.
void schedule(Clock& clock, Millis at, Millis period, std::weak_ptr<std::function<void()>> action) {
    clock.at(at, [&clock, at, period, action] {
        std::shared_ptr<std::function<void()>> run = action.lock();
        if (!run) return;
        schedule(clock, at + period, period, action);
        (*run)();
    });
}

QString oneDecimal(double value) { return QString::number(value, 'f', 1); }

}  // namespace

void Ticker::start(Clock& clock, Millis period, std::function<void()> action) {
    action_ = std::make_shared<std::function<void()>>(std::move(action));
    schedule(clock, clock.now() + period, period, action_);
}

PitchFeed::PitchFeed(Clock& clock, QObject* parent) : QObject(parent), clock_(clock), started_(clock.now()) {}

double PitchFeed::seconds() const {
    return static_cast<double>((clock_.now() - started_).count()) / 1000.0;
}

std::optional<double> PitchFeed::midiOf(const Voice& voice) {
    // The negated test also turns away NaN. 440 Hz gives 69, and 220 Hz, an octave lower, 57.
    if (!voice.hertz || !(*voice.hertz > 0) || !std::isfinite(*voice.hertz)) return std::nullopt;
    return 12.0 * std::log2(*voice.hertz / 440.0) + 69.0;
}

void PitchFeed::append(PitchSample reading) {
    // Times are whole milliseconds in seconds: a reading exactly 10 s old stays despite rounding.
    const double since = reading.time - window - 1e-9;
    readings_.push_back(reading);
    // The list is in time order, so the scan stops at the first reading to keep: after one at 12.5
    // s, those before 2.5 s go.
    std::size_t old = 0;
    while (old < readings_.size() && readings_[old].time < since) ++old;
    if (old > 0) readings_.erase(readings_.begin(), readings_.begin() + static_cast<std::ptrdiff_t>(old));
}

std::vector<PitchSample> PitchFeed::take(const RigController& rig) {
    std::vector<PitchSample> taken;
    const std::uint64_t heard = rig.voicesHeard();
    // The rig's list may hold fewer messages than were heard since the last take: with 7 heard and
    // 5 held, the last 5 are looked at.
    const std::uint64_t fresh = std::min<std::uint64_t>(heard - voicesTaken_, rig.heardVoices().size());
    voicesTaken_ = heard;
    if (!rig.voice().clock) {
        taken.push_back(PitchSample{midiOf(rig.voice()), seconds()});
        append(taken.back());
        return taken;
    }
    const double started = static_cast<double>(started_.count()) / 1000.0;
    const auto& voices = rig.heardVoices();
    for (std::size_t i = voices.size() - fresh; i < voices.size(); ++i) {
        const double time = voices[i].time - started;
        if (time < 0 || (!readings_.empty() && time <= readings_.back().time)) continue;
        taken.push_back(PitchSample{midiOf(voices[i].voice), time});
        append(taken.back());
    }
    return taken;
}

void PitchFeed::raise() {
    ++heard_;
    emit heardChanged();
}

LiveTool::LiveTool(QObject* parent) : QObject(parent) {}

QObject* LiveTool::feedObject() const { return feed_.data(); }

// An object of another type casts to null, which detaches the tool from its feed.
void LiveTool::setFeed(QObject* feed) { setFeed(qobject_cast<PitchFeed*>(feed)); }

void LiveTool::setFeed(PitchFeed* feed) {
    if (feed == feed_) return;
    QObject::disconnect(heard_);
    feed_ = feed;
    if (feed) heard_ = connect(feed, &PitchFeed::heardChanged, this, &LiveTool::_catchUp);
    emit feedChanged();
    _catchUp();
}

void LiveTool::_catchUp() {
    if (!feed_) return;
    voice_.setReadingSpan(feed_->readingSpan());
    bool any = false;
    for (const PitchSample& reading : feed_->readings()) {
        if (reading.time > last_) {
            voice_.hear(reading);
            last_ = reading.time;
            any = true;
        }
    }
    if (any) emit changed();
}

// last_ stays as it is, so readings still in the feed are not measured again.
void LiveTool::reset() {
    voice_.reset();
    emit changed();
}

QString LiveTool::range() const {
    if (!hasRange()) return {};
    return QString::fromStdString(rangeName(*voice_.lowest(), *voice_.highest()));
}

QString LiveTool::semitones() const {
    if (!hasRange()) return {};
    return S::of(this).liveSemitones(*voice_.highest() - *voice_.lowest());
}

QString LiveTool::vibrato() const {
    const std::optional<LiveVibrato> vibrato = voice_.vibrato();
    if (!vibrato) return {};
    return S::of(this).liveVibratoReading(oneDecimal(vibrato->rate), static_cast<int>(std::lround(vibrato->extent)));
}

QString LiveTool::phrase() const { return S::of(this).livePhrase(oneDecimal(voice_.phrase())); }

QString LiveTool::longest() const { return S::of(this).liveLongest(oneDecimal(voice_.longest())); }

}  // namespace ondrel::app

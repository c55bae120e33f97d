/*
 * Runs the voice screen from a poll on the rig's clock. Setting the rig or the active flag only
 * queues _sync, which starts or stops the polling; a poll then moves new readings into the feed
 * and the score, looks for the finished take and ends a melody that has run out. Following is a
 * coroutine that prepares the metronome and the take, waiting for replies, and sets the start time
 * last. Changing the melody, leaving the section and pressing the button again all end it through
 * _stopFollowing.
 */
#include "app/ui/voice/voice_page.hpp"

#include "app/l10n/strings.hpp"
#include "app/ui/app_shell_services.hpp"
#include "app/ui/discard.hpp"

namespace ondrel::app {

namespace {

constexpr Millis pollPeriod{50};
constexpr int defaultNote = 57;
constexpr double countIn = 4;  // seconds: four clicks at 60 per minute

}  // namespace

VoicePage::VoicePage(QObject* parent) : QObject(parent) {}

VoicePage::~VoicePage() {
    // The engine hears of the follow take and the metronome once the page is gone, after the
    // watch flag that releasing sends at once.
    QPointer<RigController> rig = rig_;
    // Clearing the flag here, and metronome_ below, keeps _stopFollowing from sending the same
    // requests at once when _release runs. The queued calls hold their own guarded pointer and a
    // copy of the settings, as the page is gone by then.
    if (rig && recording_) {
        recording_ = false;
        QMetaObject::invokeMethod(rig.data(), [rig] { if (rig) rig->recordVoice(false); }, Qt::QueuedConnection);
    }
    if (rig && metronome_) {
        const Metronome metronome = *metronome_;
        metronome_.reset();
        QMetaObject::invokeMethod(
            rig.data(), [rig, metronome] { if (rig) rig->request(SetMetronome{metronome}, true); }, Qt::QueuedConnection);
    }
    if (polling()) _release();
}

void VoicePage::setRig(RigController* rig) {
    if (rig == rig_) return;
    // Runs before rig_ changes, so the watch flag, the take and the metronome go back to the rig
    // they came from.
    if (polling()) _release();
    rig_ = rig;
    feed_ = rig ? std::make_unique<PitchFeed>(rig->clock()) : nullptr;
    emit rigChanged();
    _later();
}

void VoicePage::setActive(bool active) {
    if (active == active_) return;
    active_ = active;
    emit activeChanged();
    _later();
}

void VoicePage::setTab(int tab) {
    if (tab == tab_ || tab < 0 || tab > 5) return;
    tab_ = tab;
    emit tabChanged();
}

// The page may be destroyed before the clock runs this, hence the guarded pointer. _sync compares
// the wanted state with the actual one, so a second queued call changes nothing.
void VoicePage::_later() {
    if (!rig_) return;
    QPointer<VoicePage> self = this;
    rig_->clock().at(rig_->clock().now(), [self] {
        if (self) self->_sync();
    });
}

void VoicePage::_sync() {
    if (!rig_) return;
    if (active_ && !polling()) {
        // The old flag must be read before it is overwritten; its presence is also what polling()
        // tests.
        watchedBefore_ = rig_->voiceWatched();
        rig_->watchVoice(true);
        if (feed_) feed_->skipHeard(*rig_);
        poll_.start(rig_->clock(), pollPeriod, [this] { _read(); });
    } else if (!active_ && polling()) {
        _release();
    }
}

void VoicePage::_release() {
    poll_.stop();
    if (rig_ && watchedBefore_) rig_->watchVoice(*watchedBefore_);
    watchedBefore_.reset();
    _stopFollowing();
}

void VoicePage::_read() {
    if (!rig_ || !feed_) return;
    const double now = feed_->seconds();
    feed_->setReadingSpan(pitchReadingSpan(rig_->state().io.sampleRate));
    for (const PitchSample& reading : feed_->take(*rig_)) {
        if (score_) score_->hear(reading);
    }
    // The take counts as finished once recording has stopped and the rig's list is longer than
    // before the start. Clearing takesBefore_ makes this happen once per recording.
    if (takesBefore_ && !recording_ && rig_->sungTakes().size() > *takesBefore_) {
        followTake_ = rig_->sungTakes().back()->take;
        takesBefore_.reset();
    }
    // A melody that ends at 20 s is stopped at the first poll past 20.1 s. start_ is empty while
    // followMelody waits for its replies, so nothing ends here during that time.
    if (following_ && start_) {
        if (const std::optional<TimedMelody> melody = tune(); melody && now > Follow::end(*melody, *start_) + 0.1)
            _stopFollowing();
    }
    feed_->raise();
    emit polled();
}

// Clearing following_ also ends a followMelody that is still waiting, as its check fails when the
// reply comes. start_ and score_ are kept for the readout.
void VoicePage::_stopFollowing() {
    const bool was = following_;
    following_ = false;
    if (recording_) {
        recording_ = false;
        if (rig_) rig_->recordVoice(false);
    }
    if (metronome_) {
        if (rig_) rig_->request(SetMetronome{*metronome_}, true);
        metronome_.reset();
    }
    if (was) emit changed();
}

// The score was made for the old melody and goes with it. Both signals are needed: the menus
// follow changed, the readout follows polled.
void VoicePage::_changeMelody(std::optional<Figure> figure, std::optional<int> target) {
    _stopFollowing();
    figure_ = figure;
    target_ = target;
    start_.reset();
    score_.reset();
    emit changed();
    emit polled();
}

// An index outside the list means no melody. A melody chosen without a target gets note 57, while
// going back to none keeps the target. figureIndex() reports the enum value, so figures must stay
// in enum order.
void VoicePage::setFigureIndex(int figure) {
    std::optional<Figure> chosen;
    if (figure >= 0 && figure < static_cast<int>(figures.size())) chosen = figures[static_cast<std::size_t>(figure)];
    std::optional<int> target = target_;
    if (chosen && !target) target = defaultNote;
    _changeMelody(chosen, target);
}

void VoicePage::setTargetNote(int note) {
    std::optional<int> target;
    if (note >= lowestNote && note <= highestNote) target = note;
    // A melody always starts somewhere: its note menu has no "None".
    if (figure_ && !target) return;
    _changeMelody(figure_, target);
}

QStringList VoicePage::melodies() const {
    const S s = S::of(this);
    QStringList items{s.voiceNoTarget()};
    for (Figure figure : figures) items << s.followFigure(figure);
    return items;
}

// Must match noteValues row for row: 49 notes from 36 to 84, with the "None" row in front only
// while no melody is chosen.
QStringList VoicePage::notes() const {
    QStringList items;
    if (!figure_) items << S::of(this).voiceNoTarget();
    for (int note = lowestNote; note <= highestNote; ++note) items << QString::fromStdString(noteName(note));
    return items;
}

QVariantList VoicePage::noteValues() const {
    QVariantList values;
    if (!figure_) values << -1;
    for (int note = lowestNote; note <= highestNote; ++note) values << note;
    return values;
}

std::optional<TimedMelody> VoicePage::tune() const {
    if (!figure_) return std::nullopt;
    return Follow::melody(*figure_, target_.value_or(defaultNote));
}

TraceFrame VoicePage::traceFrame() const {
    TraceFrame frame;
    if (feed_) {
        frame.readings = feed_->readings();
        frame.now = feed_->seconds();
    }
    frame.melody = tune();
    frame.target = frame.melody ? std::nullopt : target_;
    frame.start = start_.value_or(frame.now);
    return frame;
}

QString VoicePage::readout() const {
    static const std::vector<PitchSample> none;
    const std::vector<PitchSample>& readings = feed_ ? feed_->readings() : none;
    const std::optional<TimedMelody> melody = tune();
    // With a melody the target is only where the figure starts, so the readout uses the note
    // sounding now, or none before a start time is set.
    std::optional<int> note = target_;
    if (melody) {
        note.reset();
        if (start_ && feed_) {
            if (const std::optional<TimedNote> sounding = Follow::sounding(*melody, *start_, feed_->seconds()))
                note = sounding->midi;
        }
    }
    const std::optional<int> percent = score_ ? score_->percent() : std::nullopt;
    return readoutOf(S::of(this), readings, note, melody.has_value(), percent);
}

QCoro::Task<> VoicePage::followMelody() {
    const std::optional<TimedMelody> melody = tune();
    if (!melody || !rig_ || !feed_) co_return;
    start_.reset();
    score_.reset();
    following_ = true;
    // Each run takes a new number, so an older run that wakes from a wait sees that it is no
    // longer current. The check tests self first because the page may be gone by then.
    const std::uint64_t run = ++followRun_;
    emit changed();
    emit polled();
    QPointer<VoicePage> self = this;
    const auto current = [&self, run] { return self && self->rig_ && self->following_ && self->followRun_ == run; };

    if (recording_) {
        recording_ = false;
        if (std::optional<PendingReply> stopping = rig_->recordVoice(false)) {
            PendingReply reply = *stopping;
            try {
                co_await reply;
            } catch (const ReplyLost&) {
                co_return;
            }
            if (!current()) co_return;
        }
    }

    // The count-in: the click at 60 per minute, restarted so that it counts from now.
    if (rig_->capabilities() && rig_->capabilities()->metronome) {
        // Settings saved earlier are kept: on a repeated follow the rig's state may already hold
        // the count-in's 60 per minute, which must not be given back as the settings from before.
        if (!metronome_) metronome_ = rig_->state().metronome;
        Metronome click = *metronome_;
        click.bpm = 60;
        click.beats = 4;
        click.unit = 4;
        click.drop = 0;
        for (const bool on : {false, true}) {
            click.on = on;
            PendingReply reply = rig_->request(SetMetronome{click});
            try {
                co_await reply;
            } catch (const ReplyLost&) {
                co_return;
            }
            if (!current()) co_return;
        }
    }

    // A take against the melody, where the engine keeps takes and none is being recorded.
    const std::int64_t voiceTakes = rig_->capabilities() ? rig_->capabilities()->voiceTakes : 0;
    if (voiceTakes > 0 && !rig_->recordingVoice()) {
        // The count is taken before recording starts, so _read can see the list grow. Note times
        // are shifted by the 4 s count-in: a note at 2 lasting 1 is expected from 6 to 7.
        takesBefore_ = rig_->sungTakes().size();
        followTake_.reset();
        recording_ = true;
        VoiceTarget target;
        for (const TimedNote& note : *melody)
            target.notes.push_back(TargetNote{countIn + note.at, countIn + note.at + note.beats, static_cast<double>(note.midi)});
        target.first = 0;
        target.period = 1;
        target.subdivision = 1;
        emit polled();
        if (std::optional<PendingReply> recordingReply = rig_->recordVoice(true, std::move(target))) {
            PendingReply reply = *recordingReply;
            try {
                co_await reply;
            } catch (const ReplyLost&) {
                co_return;
            }
            if (!current()) co_return;
        }
    }

    // Counted from the last reply: with the stopwatch at 12.3 s the melody starts at 16.3 s. The
    // trace and the score must share this start.
    start_ = feed_->seconds() + countIn;
    score_.emplace(*melody, *start_);
    emit changed();
    emit polled();
}

void VoicePage::followPressed() {
    // While a melody is followed the button stops it; the score so far stays on the readout.
    if (following_) {
        _stopFollowing();
        emit polled();
        return;
    }
    discard(followMelody());
}

void registerVoicePage() {
    ShellPages::registerPage(QStringLiteral("voice"), QUrl(QStringLiteral("qrc:/Ondrel/ui/voice/voice_section.qml")));
}

}  // namespace ondrel::app

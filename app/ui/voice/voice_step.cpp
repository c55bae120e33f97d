/*
 * Ties a lesson's voice set-up to one rig controller at a time. setRig takes down the old rig's
 * poll, connection and watching, then builds a new feed; after that the timer drives _read, while
 * the rig's change signal drives _changed, which tries again to watch and tracks availability.
 * watching_ remembers whether the step itself switched watching on.
 */
#include "app/ui/voice/voice_step.hpp"

#include "app/l10n/strings.hpp"
#include "app/ui/voice/voice_drill.hpp"

namespace ondrel::app {

VoiceStep::VoiceStep(QObject* parent) : QObject(parent) {}

VoiceStep::~VoiceStep() {
    timer_.stop();
    QObject::disconnect(changes_);
    if (watching_ && rig_) rig_->watchVoice(false);
}

RigController* VoiceStep::rig() const { return rig_.data(); }

void VoiceStep::setRig(RigController* rig) {
    if (rig == rig_) return;
    timer_.stop();
    QObject::disconnect(changes_);
    // This has to come before rig_ is replaced, because watching_ speaks of the old rig.
    if (watching_ && rig_) rig_->watchVoice(false);
    watching_ = false;
    rig_ = rig;
    feed_.reset();
    if (rig) {
        feed_ = std::make_unique<PitchFeed>(rig->clock());
        feed_->skipHeard(*rig);
        changes_ = connect(rig, &RigController::changed, this, &VoiceStep::_changed);
        timer_.start(rig->clock(), Millis(50), [this] { _read(); });
        // The queued call may outlive the step, so it holds a QPointer and does nothing once the
        // step is gone.
        QPointer<VoiceStep> self = this;
        rig->clock().at(rig->clock().now(), [self] {
            if (self) self->_watch();
        });
    }
    shown_ = available();
    emit rigChanged();
    emit availableChanged();
}

void VoiceStep::setSetup(VoiceSetup setup) {
    setup_ = std::move(setup);
    emit setupChanged();
}

void VoiceStep::setGiven(const QVariant& value) {
    if (value.metaType() == QMetaType::fromType<VoiceSetup>()) setSetup(value.value<VoiceSetup>());
}

void VoiceStep::setSetupJson(const QString& json) {
    try {
        setSetup(VoiceSetup::fromJson(Json::parse(json.toStdString())));
    } catch (const std::exception&) {
        // Unreadable JSON resets the set-up to its defaults, unlike setGiven, which keeps the
        // present one when the type is wrong.
        setSetup(VoiceSetup{});
    }
}

QString VoiceStep::where() const {
    const S s = S::of(this);
    QString tab;
    switch (setup_.tool) {
    case VoiceTool::repeat: tab = s.voiceRepeat(); break;
    case VoiceTool::intervals: tab = s.voiceIntervals(); break;
    case VoiceTool::live: tab = s.liveTab(); break;
    }
    return s.voiceStepWhere(s.voiceSection(), tab);
}

bool VoiceStep::available() const { return rig_ && rig_->capabilities() && rig_->capabilities()->voice; }

void VoiceStep::setUp(QObject* drill) const {
    auto* tool = qobject_cast<DrillTool*>(drill);
    if (!tool) return;
    // Every tool but intervals, the live one included, gives the repeat kind.
    tool->setKind(setup_.tool == VoiceTool::intervals ? DrillKind::intervals : DrillKind::repeat);
    tool->setFirstChoices(setup_.figure, setup_.inTime,
                          setup_.intervals.empty() ? std::nullopt : std::optional(setup_.intervals), setup_.relative);
}

void VoiceStep::_watch() {
    if (watching_ || !available()) return;
    // Another screen's watching stays that screen's.
    if (!rig_->voiceWatched()) {
        watching_ = true;
        rig_->watchVoice(true);
    }
}

void VoiceStep::_changed() {
    _watch();
    // The rig signals many kinds of change; only a flip of availability is passed on.
    if (available() != shown_) {
        shown_ = available();
        emit availableChanged();
    }
}

void VoiceStep::_read() {
    if (!rig_ || !feed_) return;
    feed_->setReadingSpan(pitchReadingSpan(rig_->state().io.sampleRate));
    feed_->take(*rig_);
    feed_->raise();
}

}  // namespace ondrel::app

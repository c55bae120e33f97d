/*
 * Derives the tool row and the takes menu from the rig controller afresh at each read, and turns
 * taps into requests to that controller. setRig ties the controller's two signals to _follow,
 * which decides whether changed goes out and the view reads again. signs builds the row as
 * ToolSign values that signList turns into maps for QML; a tap comes back with the sign's key, a
 * take to save with its index in the controller's list. _save runs on as a coroutine across the
 * fetch and the file chooser.
 */
#include "app/ui/io_bar/rig_tools.hpp"

#include "app/rig/file_writer.hpp"
#include "app/ui/io_bar/io_bar.hpp"
#include "app/ui/io_bar/sound_files.hpp"
#include "app/ui/metronome_dialog/metronome_dialog.hpp"
#include "app/ui/metronome_dialog/metronome_panel.hpp"
#include "app/ui/theme.hpp"

#include <QRegularExpression>

#include <cmath>
#include <exception>
#include <ranges>
#include <utility>

namespace ondrel::app {

QVariantMap ToolSign::toMap() const {
    // An empty slot falls back to the text: a sign that sets none reserves just the width of what
    // it shows now.
    return {{QStringLiteral("key"), key},         {QStringLiteral("icon"), icon},
            {QStringLiteral("on"), on},           {QStringLiteral("text"), text},
            {QStringLiteral("tooltip"), tooltip}, {QStringLiteral("colour"), colour},
            {QStringLiteral("iconColour"), iconColour}, {QStringLiteral("slot"), slot.isEmpty() ? text : slot},
            {QStringLiteral("shown"), shown}};
}

RigToolsModel::RigToolsModel(QObject* parent) : QObject(parent) {}

void RigToolsModel::setRig(RigController* rig) {
    if (rig == rig_) return;
    // Both old connections go before the pointer changes: _follow reads rig_ without a null check,
    // so no message from a former controller may reach it once rig_ is null.
    disconnect(listener_);
    disconnect(metersListener_);
    rig_ = rig;
    if (rig_) {
        listener_ = connect(rig_, &RigController::changed, this, [this] { _follow(false); });
        metersListener_ = connect(rig_, &RigController::metersChanged, this, [this] { _follow(true); });
    }
    emit changed();
}

void RigToolsModel::_follow(bool metersAlone) {
    const QString clock = rig_->state().io.recording ? IoBarModel::_clock(rig_->meters().recorded) : QString();
    // Meters messages within one second give the same clock: 12.3 s and 12.7 s both read "0:12",
    // and the second passes nothing on. With no recording the clock is empty, so the meters stay
    // silent once that has been noted.
    if (metersAlone && clock == recordedClock_) return;
    recordedClock_ = clock;
    emit changed();
}

void RigToolsModel::setTunerShown(bool shown) {
    if (shown == tunerShown_) return;
    tunerShown_ = shown;
    emit changed();
}

bool RigToolsModel::known() const { return rig_ && rig_->capabilities().has_value(); }

ToolSign RigToolsModel::_sign(QString icon, QString key, bool on, QString tooltip, QString text,
                              std::optional<QColor> tint) {
    // Off, the text is grey while a tint still colours the icon: the record sign keeps its danger
    // colour there when idle. On, both take the tint, or the accent without one.
    const QColor state = on ? tint.value_or(QColor::fromRgba(toolAccent)) : QColor::fromRgba(withOpacity(lightGrey, 0.85));
    return ToolSign{std::move(key), std::move(icon), on, std::move(text), std::move(tooltip), state,
                    tint.value_or(state), QString()};
}

QString RigToolsModel::metronomeLabel(const S& texts, double beatTempo, const QString& beatUnit, std::int64_t beats,
                                      std::int64_t unit) {
    return QString::number(std::lround(beatTempo)) + texts.tempoUnitMark(beatUnit) + QStringLiteral("  ") +
           QString::number(beats) + QStringLiteral("/") + QString::number(unit);
}

QString RigToolsModel::takeFileName(const std::string& takeName) {
    QString name = QString::fromStdString(takeName).toLower();
    // The engine names its takes: the suggestion stays one file name whatever the name holds.
    for (QChar& c : name) {
        // One character replaces one, so "Solo/Take 2" is offered as "solo-take-2.wav".
        if (c == u' ' || c == u'/' || c == u'\\' || c.category() == QChar::Other_Control) c = u'-';
    }
    return name + QStringLiteral(".wav");
}

std::vector<ToolSign> RigToolsModel::signs() const {
    std::vector<ToolSign> shown;
    if (!known()) return shown;
    const S t = texts();
    const Capabilities& caps = *rig_->capabilities();
    const Io& io = rig_->state().io;
    if (caps.tuner) {
        shown.push_back(_sign(QStringLiteral("equalizer"), QStringLiteral("tuner"), tunerShown_, t.audioTuner()));
        const bool mute = rig_->tunerMute();
        shown.push_back(_sign(mute ? QStringLiteral("volume-off") : QStringLiteral("volume-up"),
                              QStringLiteral("tuner-mute"), mute,
                              mute ? t.audioTunerMutedHint() : t.audioTunerSoundHint()));
        // The silence sign is pushed even with the tuner hidden and merely flagged as not shown;
        // tap ignores its key then too.
        shown.back().shown = tunerShown_;
    }
    if (caps.metronome) {
        const Metronome& metronome = rig_->state().metronome;
        const QString label = metronomeLabel(t, MetronomeBeat::beatTempo(metronome),
                                             QString::fromStdString(MetronomeBeat::beat(metronome)), metronome.beats,
                                             metronome.unit);
        shown.push_back(_sign(QStringLiteral("timer"), QStringLiteral("metronome"), metronome.on, t.audioMetronome(),
                              label));
    }
    // The cabinet sign's texts belong to this view; "CAB" and "NO CAB" are the same in French.
    const bool off = io.cabinetsOff;
    const QString cabinetTip =
        off ? (t.french() ? QStringLiteral("Baffles coupés : toucher pour les remettre")
                          : QStringLiteral("Cabinets left out: tap to put them back"))
            : (t.french() ? QStringLiteral("Couper tous les baffles, pour jouer dans un vrai")
                          : QStringLiteral("Leave every cabinet out, to play through a real one"));
    // The on flag is the cabinets' off state: the sign takes the accent while they are left out.
    shown.push_back(_sign(QStringLiteral("speaker"), QStringLiteral("cabinets"), off, cabinetTip,
                          off ? QStringLiteral("NO CAB") : QStringLiteral("CAB")));
    // Set in both states, so that the shorter "CAB" already reserves the room of "NO CAB".
    shown.back().slot = QStringLiteral("NO CAB");
    if (caps.recordingSeconds > 0) {
        const bool recording = io.recording;
        shown.push_back(_sign(recording ? QStringLiteral("stop-circle") : QStringLiteral("record"),
                              QStringLiteral("record"), recording, t.audioRecord(),
                              recording ? t.audioRecording(IoBarModel::_clock(rig_->meters().recorded)) : QString(),
                              QColor::fromRgba(paletteOf(this).danger)));
        // Room for the clock of the longest recording the engine makes.
        static const QRegularExpression digit(QStringLiteral("[0-9]"));
        // A limit of 754 s gives "12:34", turned into "00:00": the room then depends on how many
        // digits the clock has, not on which digits the limit happens to hold.
        shown.back().slot =
            t.audioRecording(IoBarModel::_clock(static_cast<double>(caps.recordingSeconds)).replace(digit, QStringLiteral("0")));
    }
    return shown;
}

QVariantList RigToolsModel::signList() const {
    QVariantList list;
    for (const ToolSign& sign : signs()) list.push_back(sign.toMap());
    return list;
}

bool RigToolsModel::showTakes() const {
    return known() && rig_->capabilities()->recordingSeconds > 0 && !rig_->state().io.takes.empty();
}

bool RigToolsModel::takesSlot() const { return known() && rig_->capabilities()->recordingSeconds > 0; }

int RigToolsModel::takeCount() const { return rig_ ? static_cast<int>(rig_->state().io.takes.size()) : 0; }

QVariantList RigToolsModel::takeList() const {
    QVariantList list;
    if (!showTakes()) return list;
    const std::vector<Take>& takes = rig_->state().io.takes;
    // The counter is signed, since an unsigned one could not fall below 0 to end the loop. Three
    // takes give entries with index 2, 1, 0, which saveTake can use directly although the menu is
    // reversed.
    for (int i = static_cast<int>(takes.size()) - 1; i >= 0; --i) {
        const Take& take = takes[static_cast<std::size_t>(i)];
        list.push_back(QVariantMap{{QStringLiteral("name"), QString::fromStdString(take.name)},
                                   {QStringLiteral("clock"), IoBarModel::_clock(take.seconds)},
                                   {QStringLiteral("index"), i}});
    }
    return list;
}

QCoro::Task<> RigToolsModel::_save(S texts, Take take) {
    // The model or the controller may be destroyed while the coroutine waits. After the first
    // co_await the model is reached through self alone, and takeFileName is static, so it needs no
    // living model.
    QPointer<RigToolsModel> self(this);
    QPointer<RigController> rig = rig_;
    if (!rig) co_return;
    const QString name = QString::fromStdString(take.name);
    std::optional<std::vector<std::uint8_t>> bytes;
    try {
        auto fetching = rig->fetchTake(take);
        bytes = co_await fetching;
    } catch (const std::exception&) {
        // An engine gone meanwhile hands nothing back.
        bytes.reset();
    }
    std::optional<QString> told;
    if (!bytes) {
        told = texts.audioTakeNotFetched(name);
    } else {
        // A write the system refuses is told with its reason, so that the user can mend it and
        // save the take again.
        try {
            auto saving = saveSound(takeFileName(take.name).toStdString(), *bytes);
            // False means that the user cancelled the chooser: told stays empty and no notice is
            // sent.
            const bool saved = co_await saving;
            if (saved) told = texts.audioTakeSaved(name);
        } catch (const std::exception& failure) {
            told = texts.fileNotSaved(name, writeFailureReason(failure, texts));
        }
    }
    if (told && self) emit self->notice(*told);
}

void RigToolsModel::tap(const QString& key, QQuickItem* context) {
    if (!rig_) return;
    const RigState& state = rig_->state();
    if (key == u"tuner") {
        emit tunerToggled();
    } else if (key == u"tuner-mute") {
        if (tunerShown_) rig_->setTunerMute(!rig_->tunerMute());
    } else if (key == u"metronome") {
        MetronomeDialog::show(context, *rig_);  // runs on until the dialog closes
    } else if (key == u"cabinets") {
        rig_->setCabinetsOff(!state.io.cabinetsOff);
    } else if (key == u"record") {
        rig_->record(!state.io.recording);
    }
}

void RigToolsModel::saveTake(int index) {
    // The menu may have been drawn from an older list, so an index past the present end is
    // dropped.
    if (!rig_ || index < 0 || static_cast<std::size_t>(index) >= rig_->state().io.takes.size()) return;
    // The take is copied into the coroutine, so a later change of the takes list does not touch
    // the one being saved.
    _save(texts(), rig_->state().io.takes[static_cast<std::size_t>(index)]);
}

}  // namespace ondrel::app

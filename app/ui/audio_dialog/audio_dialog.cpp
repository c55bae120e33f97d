/*
 * Serves the audio dialog by reading the rig controller afresh for each row and sending the user's
 * picks back to it. The model keeps no copy of the audio settings: the rig's signals are passed on
 * as changed, after which the rows can be built again from the rig's state. A pick comes in as a
 * row name and an index, is checked against a newly built Choice and ends in setSource or
 * setAudio. The actions that may wait, loading a file and calibrating, are coroutines started
 * through logged(). Without a rig the rows are empty and the actions do nothing.
 */
#include "app/ui/audio_dialog/audio_dialog.hpp"

#include "app/engine/asset_id.hpp"
#include "app/engine/interfaces.hpp"
#include "app/engine/wav.hpp"
#include "app/ui/audio_dialog/rig_dialog.hpp"
#include "app/ui/io_bar/io_bar.hpp"
#include "app/ui/io_bar/sound_files.hpp"

#include <QStringList>

#include <algorithm>
#include <exception>
#include <utility>

#include <fmt/format.h>

namespace ondrel::app {

namespace {

QString oneDecimal(double value) { return QString::fromStdString(fmt::format("{:.1f}", value)); }

// A dBu level as the interface table writes one: "+11.5 dBu", "+11,5 dBu".
QString dbuText(double dbu, bool french) {
    // Only the level and the unit are filled in, to borrow the table's own number format,
    // including the French comma.
    InterfaceSpec spec;
    spec.maxLevel = dbu;
    spec.unit = "dBu";
    return QString::fromStdString(spec.level(french));
}

// Runs an action started from QML; a failure (a file that cannot be read) ends it with a log line.
QCoro::Task<> logged(QCoro::Task<> action) {
    // The action is awaited inside the try block because a coroutine's exception comes out at
    // co_await, not at the call that made the task.
    try {
        co_await action;
    } catch (const std::exception& error) {
        qWarning("ui: audio dialog: %s", error.what());
    }
}

}  // namespace

QCoro::Task<> AudioDialog::show(QQuickItem* context, RigController* rig) {
    auto showing = showRigDialog(context, rig, QStringLiteral("AudioDialog"), true);
    co_await showing;
}

AudioDialogModel::AudioDialogModel(QObject* parent) : QObject(parent) {}

RigController* AudioDialogModel::rig() const { return rig_.data(); }

void AudioDialogModel::setRig(RigController* rig) {
    if (rig == rig_) return;
    // The links to the former rig are cut first, or its signals would still refresh a dialog that
    // shows another rig.
    disconnect(listener_);
    disconnect(metersListener_);
    rig_ = rig;
    if (rig_) {
        listener_ = connect(rig_, &RigController::changed, this, &AudioDialogModel::changed);
        // Meter updates share the same signal, since the latency line is read from the meters.
        metersListener_ = connect(rig_, &RigController::metersChanged, this, &AudioDialogModel::changed);
    }
    emit changed();
}

// Capabilities may not be there; until they are, clips count as unsupported.
bool AudioDialogModel::hasClips() const { return rig_ && rig_->capabilities() && rig_->capabilities()->clips; }

bool AudioDialogModel::clipSource() const {
    return rig_ && std::holds_alternative<ClipSource>(rig_->state().io.source);
}

// Each asset is listed once, at its first place: clips a, b and takes b, c give a, b, c. The order
// matters to chooseSource, which takes the last one.
std::vector<std::string> AudioDialogModel::knownSounds() const {
    std::vector<std::string> known;
    if (!rig_) return known;
    const auto add = [&known](const std::string& asset) {
        if (std::find(known.begin(), known.end(), asset) == known.end()) known.push_back(asset);
    };
    // Loaded clips in the order they were loaded, then the takes.
    for (const std::string& asset : rig_->clipOrder()) add(asset);
    for (const Take& take : rig_->state().io.takes) add(take.asset);
    return known;
}

Choice AudioDialogModel::fileChoice() const {
    Choice choice{texts().audioFile(), {}, std::nullopt};
    if (!rig_) return choice;
    for (const std::string& asset : knownSounds()) {
        choice.options.emplace_back(QString::fromStdString(asset),
                                    QString::fromStdString(rig_->sourceName(ClipSource{asset})));
    }
    // While an input is the source, current stays unset, so currentIndex is -1 and picking any
    // listed file counts as a change.
    if (const auto* clip = std::get_if<ClipSource>(&rig_->state().io.source)) {
        choice.current = QString::fromStdString(clip->asset);
    }
    return choice;
}

Choice AudioDialogModel::inputChoice() const {
    const S t = texts();
    Choice choice{t.audioDevice(), {}, std::nullopt};
    if (!rig_) return choice;
    const Io& io = rig_->state().io;
    for (const Port& port : io.inputDevices) {
        choice.options.emplace_back(QString::fromStdString(port.id), deviceLabel(port, t.french()));
    }
    // Set even when the device is not in the list, for example after it was unplugged. The index
    // is then -1, and a row without a drop-down shows the first device's name.
    choice.current = QString::fromStdString(io.inputDevice);
    return choice;
}

Choice AudioDialogModel::channelChoice() const {
    Choice choice{texts().audioChannel(), {}, std::nullopt};
    if (!rig_) return choice;
    const Io& io = rig_->state().io;
    for (const Port& input : io.inputs) {
        choice.options.emplace_back(QString::fromStdString(input.id), QString::fromStdString(input.name));
    }
    // A source with an empty port, as chooseSource sets it, is shown as the first input. With
    // inputs "1" and "2" the current value is then "1", and picking "1" changes nothing. A clip as
    // the source gives the first input too, and with no inputs the value is an empty string.
    std::string current;
    if (const auto* port = std::get_if<PortSource>(&io.source); port && !port->port.empty()) {
        current = port->port;
    } else if (!io.inputs.empty()) {
        current = io.inputs.front().id;
    }
    choice.current = QString::fromStdString(current);
    return choice;
}

Choice AudioDialogModel::outputChoice() const {
    Choice choice{texts().audioDevice(), {}, std::nullopt};
    if (!rig_) return choice;
    const Io& io = rig_->state().io;
    for (const Port& port : io.outputDevices) {
        choice.options.emplace_back(QString::fromStdString(port.id), QString::fromStdString(port.name));
    }
    choice.current = QString::fromStdString(io.outputDevice);
    return choice;
}

Choice AudioDialogModel::rateChoice() const {
    Choice choice{texts().audioSampleRate(), {}, std::nullopt};
    if (!rig_) return choice;
    const Io& io = rig_->state().io;
    for (const std::int64_t rate : io.sampleRates) {
        // Options and current are both stored as qlonglong, so they compare as the same type and
        // pick() can read them back with toLongLong.
        choice.options.emplace_back(QVariant::fromValue<qlonglong>(rate), IoBarModel::_rate(rate));
    }
    choice.current = QVariant::fromValue<qlonglong>(io.sampleRate);
    return choice;
}

// The time is frames × 1000 / rate in milliseconds: 256 frames at 48000 give 5.333, shown as
// "5.3". A rate below 1 is replaced by 48000, which also avoids dividing by zero.
QString AudioDialogModel::bufferText(const S& texts, std::int64_t frames, std::int64_t rate) {
    const double at = rate < 1 ? 48000.0 : static_cast<double>(rate);
    return texts.audioBufferChoice(static_cast<int>(frames), oneDecimal(static_cast<double>(frames) * 1000.0 / at));
}

Choice AudioDialogModel::bufferChoice() const {
    const S t = texts();
    Choice choice{t.audioBufferSize(), {}, std::nullopt};
    if (!rig_) return choice;
    const Io& io = rig_->state().io;
    for (const std::int64_t frames : io.bufferSizes) {
        // The times depend on the current sample rate: 128 frames read "2.7" at 48000 and "2.9" at
        // 44100.
        choice.options.emplace_back(QVariant::fromValue<qlonglong>(frames), bufferText(t, frames, io.sampleRate));
    }
    choice.current = QVariant::fromValue<qlonglong>(io.bufferSize);
    return choice;
}

QString AudioDialogModel::interfaceNoteText() const {
    if (!rig_) return {};
    const Io& io = rig_->state().io;
    // A device that is no longer listed gives null here, and so an empty note.
    const Port* port = portWithId(io.inputDevices, io.inputDevice);
    return interfaceNote(port ? std::optional<std::string>(port->name) : std::nullopt, texts());
}

QString AudioDialogModel::latencyLine() const {
    if (!rig_) return {};
    const S t = texts();
    if (const std::optional<Latency>& parts = rig_->meters().latency) {
        // The sum is made before rounding, so the total can differ from the parts as shown: four
        // parts of 1.04 read "1.0" each but add up to "4.2".
        const double total = parts->input + parts->waiting + parts->rig + parts->output;
        return t.audioLatencyMeasured(oneDecimal(total), oneDecimal(parts->input), oneDecimal(parts->waiting),
                                      oneDecimal(parts->rig), oneDecimal(parts->output));
    }
    // Without measured parts the line falls back to the rig's single latency figure.
    return t.audioLatencyNote(oneDecimal(rig_->latencyMs()));
}

// The calibration methods below call this first because they read the input device's name without
// checking it again. Dropping the name test here would let them dereference an empty optional.
bool AudioDialogModel::showCalibration() const {
    return rig_ && rig_->capabilities() && rig_->capabilities()->calibration && rig_->inputDeviceName().has_value();
}

bool AudioDialogModel::calibrated() const { return rig_ && rig_->calibration().has_value(); }

QString AudioDialogModel::guessedWarning() const {
    if (!showCalibration()) return {};
    const S t = texts();
    // There are three cases: a device missing from the table is warned about with the usual level,
    // an estimated entry with its maker's level, and an entry with a level of its own gets no
    // warning.
    const std::optional<InterfaceSpec> entry = interfaceFor(*rig_->inputDeviceName());
    if (!entry) return t.audioCalibrateUnknown(dbuText(usualDbu, t.french()));
    if (entry->estimate) {
        return t.audioCalibrateByMaker(QString::fromStdString(entry->maker),
                                       QString::fromStdString(entry->level(t.french())));
    }
    return {};
}

QString AudioDialogModel::offWarning() const {
    if (!showCalibration() || !calibrated()) return {};
    const std::optional<std::pair<double, double>>& pending = rig_->pendingLevels();
    // Levels still pending win over those in the rig's state, so the warning goes by the newest
    // value. Exactly 0 means no warning, while 0.5 or -0.5 brings it up.
    const double level = pending ? pending->first : rig_->state().rig.inputDb;
    if (level == 0) return {};
    return texts().audioOffCalibration(level);
}

QString AudioDialogModel::calibrationHint() const {
    if (!showCalibration()) return {};
    const S t = texts();
    QString hint;
    // The calibrated level leads the hint only when the state holds one; the general hint follows
    // in either case.
    if (calibrated() && rig_->state().io.inputDbu) {
        hint = t.audioCalibrated(dbuText(*rig_->state().io.inputDbu, t.french())) + QStringLiteral(" ");
    }
    return hint + t.audioCalibrateHint();
}

QVariantMap AudioDialogModel::textMap() const {
    const S t = texts();
    return {{QStringLiteral("title"), t.audioTitle()},
            {QStringLiteral("inputHeading"), t.audioInputHeading()},
            {QStringLiteral("outputHeading"), t.audioOutputHeading()},
            {QStringLiteral("engineHeading"), t.audioEngineHeading()},
            {QStringLiteral("anInput"), t.audioAnInput()},
            {QStringLiteral("anAudioFile"), t.audioAnAudioFile()},
            {QStringLiteral("chooseFile"), t.audioChooseFile()},
            {QStringLiteral("calibrate"), t.audioCalibrate()},
            {QStringLiteral("done"), t.audioDone()}};
}

// Switching to a file avoids the picker when a sound is already known: it takes the last of
// knownSounds(), so clip a and take b give b. The picker opens only when that list is empty.
QCoro::Task<> AudioDialogModel::chooseSource(bool file) {
    QPointer<RigController> rig = rig_;
    if (!rig) co_return;
    if (!file) {
        // An empty port names no channel; channelChoice() then shows the first input.
        rig->setSource(PortSource{""});
        co_return;
    }
    const std::vector<std::string> known = knownSounds();
    if (!known.empty()) {
        rig->setSource(ClipSource{known.back()});
        co_return;
    }
    auto loading = loadFile();
    co_await loading;
}

QCoro::Task<> AudioDialogModel::loadFile() {
    // Held from before the picker opens, since the dialog may get another rig or lose this one
    // while the user chooses. The clip goes to the rig that was set at the start, and a rig
    // destroyed meanwhile turns the pointer null.
    QPointer<RigController> rig = rig_;
    auto picking = pickSound();
    std::optional<PickedSound> picked = co_await picking;
    // Ends quietly when nothing was picked or the rig is gone.
    if (!picked || !rig) co_return;
    auto loading = rig->loadClip(std::move(picked->name), std::move(picked->bytes));
    co_await loading;
}

QCoro::Task<> AudioDialogModel::setCalibrate(bool on) {
    QPointer<RigController> rig = rig_;
    if (!rig || !showCalibration()) co_return;
    // Stays empty when switching off, and the empty level is what clears the calibration.
    // Switching on takes the table's level for the device, or usualDbu when the table does not
    // know it.
    std::optional<double> level;
    if (on) {
        const std::optional<InterfaceSpec> entry = interfaceFor(*rig->inputDeviceName());
        level = entry ? entry->dbu() : usualDbu;
    }
    auto setting = rig->setCalibration(level);
    co_await setting;
}

// The row is built again from the present state, so the index is read against the options as they
// are now, not as they were when QML drew them. An unknown row name gets the buffer options here
// but matches no branch below, so nothing is set.
void AudioDialogModel::pick(const QString& row, int index) {
    if (!rig_) return;
    const Choice choice = row == u"file"      ? fileChoice()
                          : row == u"input"   ? inputChoice()
                          : row == u"channel" ? channelChoice()
                          : row == u"output"  ? outputChoice()
                          : row == u"rate"    ? rateChoice()
                                              : bufferChoice();
    // This also rejects an index out of range, such as -1, which keeps the access to the options
    // below within bounds.
    if (!choice.changes(index)) return;
    const QVariant value = choice.options[static_cast<std::size_t>(index)].first;
    if (row == u"file") {
        rig_->setSource(ClipSource{value.toString().toStdString()});
    } else if (row == u"input") {
        // Only the picked field is given; the other fields of AudioChoice keep their defaults.
        rig_->setAudio(AudioChoice{.inputDevice = value.toString().toStdString()});
    } else if (row == u"channel") {
        rig_->setSource(PortSource{value.toString().toStdString()});
    } else if (row == u"output") {
        rig_->setAudio(AudioChoice{.outputDevice = value.toString().toStdString()});
    } else if (row == u"rate") {
        rig_->setAudio(AudioChoice{.sampleRate = value.toLongLong()});
    } else if (row == u"buffer") {
        rig_->setAudio(AudioChoice{.bufferSize = value.toLongLong()});
    }
}

// The three handlers return to QML at the first wait and do not hold on to the task, so a failure
// can be reported only by logged().
void AudioDialogModel::sourcePressed(bool file) { logged(chooseSource(file)); }

void AudioDialogModel::chooseFilePressed() { logged(loadFile()); }

void AudioDialogModel::calibrateToggled(bool on) { logged(setCalibrate(on)); }

}  // namespace ondrel::app

/*
 * Works out which input and output device to propose, lets the user's picks override them, and
 * sends both to the engine in one request. The choices shown and the request read the same two
 * functions, so what is displayed is what gets sent. While a request is waiting, the reply and the
 * end of the transport compete to settle it, and a shared attempt counter lets just one of them do
 * so. Success emits accepted(); failure leaves an error text and allows another press.
 */
#include "app/ui/audio_dialog/startup_audio_dialog.hpp"

#include "app/ui/audio_dialog/rig_dialog.hpp"

#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

namespace ondrel::app {

StartupAudioDialogModel::StartupAudioDialogModel(QObject* parent) : QObject(parent) {}

QCoro::Task<> StartupAudioDialogModel::show(QQuickItem* context, RigController* rig) {
    auto showing = showRigDialog(context, rig, QStringLiteral("StartupAudioDialog"), false);
    co_await showing;
}

RigController* StartupAudioDialogModel::rig() const { return rig_.data(); }

// The old connections are cut first, so a replaced rig can no longer signal this model or mark it
// as ended. ended_ describes the previous rig's transport and therefore starts again at false.
void StartupAudioDialogModel::setRig(RigController* rig) {
    if (rig == rig_) return;
    disconnect(listener_);
    disconnect(endListener_);
    disconnect(renewListener_);
    rig_ = rig;
    ended_ = false;
    if (rig_) {
        // The dialog shows nothing of the meters.
        listener_ = connect(rig_, &RigController::changed, this, &StartupAudioDialogModel::changed);
        endListener_ = connect(&rig_->transport(), &Transport::ended, this, &StartupAudioDialogModel::_ended);
        // A new engine in the place of the ended one answers again.
        renewListener_ = connect(&rig_->transport(), &Transport::renewed, this, [this] { ended_ = false; });
    }
    emit changed();
}

namespace {

// The device the last session ran with when the engine lists it, else the engine's own.
std::string keptOrEngines(const std::vector<Port>& listed, const std::string& kept, const std::string& engines) {
    return !kept.empty() && portWithId(listed, kept) ? kept : engines;
}

bool offers(const std::vector<std::int64_t>& list, std::int64_t value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

// A pick wins, then the last session's device if the engine still lists it, then the engine's own.
// This is worked out anew on each call, so until the user picks, the answer follows the engine's
// device list. Without a pick or a rig it is empty.
std::string StartupAudioDialogModel::currentInput() const {
    if (chosenInput_) return *chosenInput_;
    if (!rig_) return {};
    const Io& io = rig_->state().io;
    const std::optional<SetAudio>& kept = rig_->sessionAudio();
    return kept ? keptOrEngines(io.inputDevices, kept->inputDevice, io.inputDevice) : io.inputDevice;
}

std::string StartupAudioDialogModel::currentOutput() const {
    if (chosenOutput_) return *chosenOutput_;
    if (!rig_) return {};
    const Io& io = rig_->state().io;
    const std::optional<SetAudio>& kept = rig_->sessionAudio();
    return kept ? keptOrEngines(io.outputDevices, kept->outputDevice, io.outputDevice) : io.outputDevice;
}

// Each option pairs the port id, which is compared and sent, with a label for display. pick()
// rebuilds this list and indexes into it, so the order must stay that of the engine's ports.
Choice StartupAudioDialogModel::inputChoice() const {
    const S t = texts();
    Choice choice{t.audioDevice(), {}, QVariant(QString::fromStdString(currentInput()))};
    if (rig_) {
        for (const Port& port : rig_->state().io.inputDevices) {
            choice.options.emplace_back(QString::fromStdString(port.id), deviceLabel(port, t.french()));
        }
    }
    return choice;
}

Choice StartupAudioDialogModel::outputChoice() const {
    Choice choice{texts().audioDevice(), {}, QVariant(QString::fromStdString(currentOutput()))};
    if (rig_) {
        for (const Port& port : rig_->state().io.outputDevices) {
            choice.options.emplace_back(QString::fromStdString(port.id), QString::fromStdString(port.name));
        }
    }
    return choice;
}

QString StartupAudioDialogModel::interfaceNoteText() const {
    if (!rig_) return {};
    const Port* port = portWithId(rig_->state().io.inputDevices, currentInput());
    return interfaceNote(port ? std::optional<std::string>(port->name) : std::nullopt, texts());
}

// The devices cannot be sent before the engine's capabilities are known, and a running attempt
// blocks a second one.
bool StartupAudioDialogModel::canStart() const {
    return rig_ && rig_->capabilities().has_value() && !starting_;
}

QString StartupAudioDialogModel::buttonText() const {
    return starting_ ? texts().audioStarting() : texts().audioStart();
}

// Nothing is sent here; the id is just remembered until start(). Any row name other than "input"
// counts as the output. The index is used only after changes() has accepted it.
void StartupAudioDialogModel::pick(const QString& row, int index) {
    const Choice choice = row == u"input" ? inputChoice() : outputChoice();
    if (!choice.changes(index)) return;
    const std::string id = choice.options[static_cast<std::size_t>(index)].first.toString().toStdString();
    (row == u"input" ? chosenInput_ : chosenOutput_) = id;
    emit changed();
}

void StartupAudioDialogModel::startPressed() {
    if (canStart()) start();
}

// The model and the rig can both be destroyed while the reply is awaited, so both are held through
// QPointer and members are not touched after the wait until self has been checked.
QCoro::Task<> StartupAudioDialogModel::start() {
    QPointer<StartupAudioDialogModel> self(this);
    QPointer<RigController> rig = rig_;
    if (!rig) co_return;
    starting_ = true;
    error_.reset();
    // Each attempt remembers its own number. If this is attempt 3 and _ended() raises the counter
    // to 4, the late reply finds 3 != 4 and changes nothing.
    const std::uint64_t attempt = ++attempts_;
    emit changed();

    const Io io = rig->state().io;
    const std::string input = currentInput();
    const std::string output = currentOutput();
    // The engine's buffer size belongs to its current pair of devices, so it is sent along only
    // when neither differs. With 256 in io and a new output, the request carries 0 as the buffer
    // size but still io's sample rate.
    const bool unchanged = input == io.inputDevice && output == io.outputDevice;
    // Fetched before the wait, since texts() needs the model, which may be gone afterwards.
    const QString didNotStart = texts().audioEngineDidNotStart();
    bool done = false;
    std::optional<QString> failure;
    if (ended_) {
        // The engine's lines ended before the press: no answer can come.
        failure = didNotStart;
    } else {
        try {
            PendingReply reply = rig->request(Command{SetAudio{.inputDevice = input,
                                                               .outputDevice = output,
                                                               .sampleRate = io.sampleRate,
                                                               .bufferSize = unchanged ? io.bufferSize : 0}},
                                              true);
            const Reply answer = co_await reply;
            // A refusal shows the engine's own detail. An answer that is neither a refusal nor
            // done counts as a failed start, so a failed attempt does not end without a text.
            if (const Refused* refused = refusalOf(answer)) {
                failure = QString::fromStdString(refused->detail);
            } else {
                done = isDone(answer);
                if (!done) failure = didNotStart;
            }
        } catch (const ReplyLost&) {
            failure = didNotStart;
        } catch (const std::exception& error) {
            failure = QString::fromUtf8(error.what());
        }
    }
    // Closed meanwhile, or the end of the engine already answered this attempt.
    if (!self || attempt != attempts_) co_return;
    starting_ = false;
    if (done) {
        // On the devices the last session ran with, its rate and buffer size follow, where these
        // devices offer them (the engine's lists now are theirs).
        const std::optional<SetAudio> kept = rig ? rig->sessionAudio() : std::nullopt;
        // Suppose the session kept 48000 and 128 and the engine now runs at 44100 and 256. Both
        // kept values are sent if the engine's lists hold them; if 128 is not listed, only the
        // rate is. A value that already matches is left out, and with nothing left no second
        // request is made. accepted() does not wait for this request's outcome.
        if (kept && kept->inputDevice == input && kept->outputDevice == output) {
            const Io& now = rig->state().io;
            AudioChoice again;
            if (kept->sampleRate != now.sampleRate && offers(now.sampleRates, kept->sampleRate))
                again.sampleRate = kept->sampleRate;
            if (kept->bufferSize != 0 && kept->bufferSize != now.bufferSize && offers(now.bufferSizes, kept->bufferSize))
                again.bufferSize = kept->bufferSize;
            if (again.sampleRate || again.bufferSize) rig->setAudio(again);
        }
        emit changed();
        emit accepted();
        co_return;
    }
    error_ = failure;
    emit changed();
}

// Outside an attempt only the flag is set, and start() then fails without sending until the
// transport is renewed. During an attempt, raising the counter makes the waiting start() drop
// whatever it wakes up with, so the error set here stays.
void StartupAudioDialogModel::_ended() {
    ended_ = true;
    if (!starting_) return;
    // The request can no longer be answered: this attempt fails now.
    ++attempts_;
    starting_ = false;
    error_ = texts().audioEngineDidNotStart();
    emit changed();
}

}  // namespace ondrel::app

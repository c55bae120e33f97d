/*
 * Runs the take tool: it records through the rig, shows one take at a time, and lets the user
 * play, mark, keep and judge it. The data sits in state_, which the handlers change before they
 * emit changed; that signal also reaches the report panels through reportActions_. Signals from
 * the rig and the shelves enter by the connections _listen makes, and _follow picks up new takes
 * and the play head. record, keep and openKept are coroutines, so after a wait they test a
 * QPointer before touching the tool again. Recording against the click borrows the metronome, and
 * state_.borrowed holds its former setting until it is given back.
 */
#include "app/ui/voice/voice_take.hpp"

#include "app/l10n/strings.hpp"
#include "app/rig/store_failures.hpp"
#include "app/ui/voice/voice_take_editor.hpp"
#include "app/voice/import_check.hpp"
#include "app/voice/profile.hpp"
#include "app/voice/remarks.hpp"
#include "app/voice/wav_read.hpp"

#include <QByteArray>
#include <QMetaObject>

#include <algorithm>
#include <cmath>
#include <exception>

namespace ondrel::app {

TakeToolModel::TakeToolModel(QObject* parent) : QObject(parent), now_([] { return QDateTime::currentDateTime(); }) {
    connect(this, &TakeToolModel::changed, &reportActions_, &TakeActionsObject::notify);
}

const std::vector<VoiceItem>& TakeToolModel::shelfVoices() const {
    if (shelf_) return shelf_->voices();
    return TakeToolActions::shelfVoices();
}

TakeToolModel::~TakeToolModel() {
    // Cut by hand first, so that no rig or shelf signal reaches a tool that is partly destroyed.
    for (const QMetaObject::Connection& connection : listening_) disconnect(connection);
    // The borrowed metronome goes back once the tool is gone.
    QPointer<RigController> rig = rig_;
    // The request is queued on the rig, not on the dying tool, and carries its own copy of the
    // setting. The rig may go before the call runs, hence the second test inside the lambda.
    if (rig && state_.borrowed) {
        const Metronome metronome = *state_.borrowed;
        state_.borrowed.reset();
        QMetaObject::invokeMethod(
            rig.data(), [rig, metronome] { if (rig) rig->request(SetMetronome{metronome}, true); }, Qt::QueuedConnection);
    }
}

void TakeToolModel::setRig(RigController* rig) {
    if (rig == rig_) return;
    rig_ = rig;
    _listen();
}
QObject* TakeToolModel::shelfObject() const { return shelf_.data(); }
void TakeToolModel::setShelf(QObject* shelf) {
    auto* typed = qobject_cast<VoiceShelf*>(shelf);
    if (typed == shelf_) return;
    shelf_ = typed;
    _listen();
}
QObject* TakeToolModel::keptObject() const { return kept_.data(); }
void TakeToolModel::setKept(QObject* kept) {
    auto* typed = qobject_cast<VoiceShelf*>(kept);
    if (typed == kept_) return;
    kept_ = typed;
    _listen();
}

// Drops every connection and makes them all again, whichever input was replaced, so that no signal
// is handled twice.
void TakeToolModel::_listen() {
    for (const QMetaObject::Connection& connection : listening_) disconnect(connection);
    listening_.clear();
    if (rig_) {
        listening_.push_back(connect(rig_.data(), &RigController::changed, this, &TakeToolModel::_changed));
        listening_.push_back(connect(rig_.data(), &RigController::metersChanged, this, [this] { _follow(true); }));
    }
    if (shelf_) listening_.push_back(connect(shelf_.data(), &VoiceShelf::changed, this, &TakeToolModel::_changed));
    if (kept_) listening_.push_back(connect(kept_.data(), &VoiceShelf::changed, this, &TakeToolModel::_changed));
    emit inputsChanged();
    _changed();
}

// ---- following the engine ----

void TakeToolModel::_follow(bool metersAlone) {
    if (rig_) {
        // Recording can end without stop() being called. The metronome then goes back one
        // event-loop turn later, outside the rig's own signal; if several such calls queue up, the
        // first empties borrowed and the others do nothing.
        if (state_.borrowed && !rig_->recordingVoice()) {
            QPointer<TakeToolModel> self(this);
            QMetaObject::invokeMethod(this, [self] { if (self) self->_giveMetronomeBack(); }, Qt::QueuedConnection);
        }
        // Only the number of takes is compared. A new number shows the last take in the list, the
        // newest, and zero empties the editor; an unchanged number leaves the shown take alone,
        // even one opened from the library.
        const auto count = static_cast<std::int64_t>(rig_->sungTakes().size());
        if (count != state_.seenTakes) {
            state_.seenTakes = count;
            if (count == 0) {
                _show(nullptr);
            } else {
                _show(rig_->sungTakes().back());
            }
        }
        bool followed = false;
        if (const std::optional<double> head = rig_->meters().voicePosition; head && state_.take)
            followed = followPlayhead(state_, *head);
        // A meters message alone (thirty a second) changes only the time recorded and the play
        // head: the tool's bindings and its report cards run again only when one of them moved.
        const MetersShown shown{rig_->meters().recorded, rig_->meters().voicePosition, rig_->recordingVoice(), count};
        // Compared before metersShown_ is overwritten. A call that is not from the meters goes on
        // to emit even when these values are equal, since the change may be one they don't hold,
        // such as the tempo.
        const bool same = shown == metersShown_;
        metersShown_ = shown;
        if (metersAlone && same && !followed) return;
    }
    emit changed();
}

// Position, selection, note and view belong to the take being left, so they are reset together
// with it. The loop, the layers, the style and the reference voice carry over to the next take.
void TakeToolModel::_show(std::shared_ptr<SungTake> take) {
    state_.take = std::move(take);
    state_.position = 0;
    state_.selection.reset();
    state_.note.reset();
    state_.span.reset();
    state_.viewStart = 0;
}

// ---- the toolbar ----

bool TakeToolModel::hasTakes() const { return rig_ && !rig_->sungTakes().empty(); }

bool TakeToolModel::canRecord() const {
    return rig_ && rig_->capabilities() && rig_->capabilities()->voiceTakes >= 1;
}

bool TakeToolModel::recording() const { return rig_ && rig_->recordingVoice(); }

QString TakeToolModel::recordedTime() const {
    return QString::fromStdString(takeTime(rig_ ? rig_->meters().recorded : 0.0));
}

// Keeping needs the asset, by which the sound is fetched, and no item id, since an id marks a take
// that the library already holds.
bool TakeToolModel::keepable() const { return state_.take && state_.take->asset && !state_.take->itemId; }

// An item id alone is not enough: the library must still hold the item it names.
bool TakeToolModel::isKept() const {
    return state_.take && state_.take->itemId && kept_ && kept_->item(*state_.take->itemId).has_value();
}

bool TakeToolModel::hasKept() const { return kept_ && !kept_->voices().empty(); }

QStringList TakeToolModel::takeLabels() const {
    QStringList labels;
    if (!rig_) return labels;
    const S s = S::of(this);
    const auto& takes = rig_->sungTakes();
    // Newest first, so label i stands for takes[size - 1 - i]: with five takes, label 0 is
    // takes[4]. takeIndex and pick turn the index round in the same way, and the three must agree.
    for (auto it = takes.rbegin(); it != takes.rend(); ++it) {
        const SungTake& take = **it;
        const QString name = take.name ? QString::fromStdString(*take.name) : s.takeNumber(static_cast<int>(take.take));
        labels.push_back(name + QStringLiteral("  \u00B7  ") + QString::fromStdString(takeTime(take.seconds)));
    }
    return labels;
}

// Takes are matched by pointer, not by content, so a shown take that is not in the rig's list
// gives -1.
int TakeToolModel::takeIndex() const {
    if (!rig_ || !state_.take) return -1;
    const auto& takes = rig_->sungTakes();
    for (std::size_t i = 0; i < takes.size(); ++i)
        if (takes[i] == state_.take) return static_cast<int>(takes.size() - 1 - i);
    return -1;
}

int TakeToolModel::takeCount() const { return rig_ ? static_cast<int>(rig_->sungTakes().size()) : 0; }

// The click choice is offered only while the metronome is already running and nothing is being
// recorded.
bool TakeToolModel::againstShown() const {
    if (!rig_ || !rig_->capabilities()) return false;
    const Capabilities& capabilities = *rig_->capabilities();
    return capabilities.voiceTakes != 0 && !rig_->recordingVoice() && capabilities.metronome &&
           rig_->state().metronome.on;
}

void TakeToolModel::setAgainstClick(bool on) {
    if (state_.againstClick == on) return;
    state_.againstClick = on;
    emit changed();
}

int TakeToolModel::tempo() const { return rig_ ? static_cast<int>(std::lround(rig_->state().metronome.bpm)) : 0; }

bool TakeToolModel::playing() const { return rig_ && rig_->meters().voicePosition.has_value(); }

void TakeToolModel::recordPressed() {
    if (recording())
        stop();
    else
        record();
}

QCoro::Task<> TakeToolModel::record() {
    // canRecord has tested the rig and its capabilities, which the lines below use without asking
    // again.
    if (!canRecord()) co_return;
    QPointer<TakeToolModel> self(this);
    QPointer<RigController> rig = rig_;
    if (state_.againstClick && rig->capabilities()->metronome) {
        const Metronome borrowed = rig->state().metronome;
        // Switches the click off and then on, waiting for the reply each time, so that recording
        // begins only after the click has been started afresh. The loop changes nothing but the on
        // flag.
        for (const bool on : {false, true}) {
            Metronome click = borrowed;
            click.on = on;
            PendingReply reply = rig->request(SetMetronome{click});
            try {
                co_await reply;
            } catch (const ReplyLost&) {
                co_return;
            }
            if (!self || !rig) co_return;
        }
        // Set only once both replies have come. From here on the old setting is owed to the rig,
        // and stop, _follow or the destructor pays it back, whichever comes first.
        state_.borrowed = borrowed;
        VoiceTarget target;
        target.first = 0;
        // The length of one beat in seconds, with the tempo counted in quarter notes: 120 bpm
        // gives 0.5 s for a unit of 4 and 0.25 s for a unit of 8.
        target.period = 60.0 / borrowed.bpm * 4.0 / static_cast<double>(borrowed.unit);
        target.subdivision = 2;
        rig->recordVoice(true, std::move(target));
    } else {
        rig->recordVoice(true);
    }
    emit changed();
}

void TakeToolModel::stop() {
    if (!rig_) return;
    rig_->recordVoice(false);
    _giveMetronomeBack();
    emit changed();
}

// borrowed is emptied before the request goes out, so a call that _follow queued earlier finds
// nothing to return after stop has run.
void TakeToolModel::_giveMetronomeBack() {
    if (!state_.borrowed) return;
    const Metronome metronome = *state_.borrowed;
    state_.borrowed.reset();
    if (rig_) rig_->request(SetMetronome{metronome}, true);
}

void TakeToolModel::keepPressed() { keep(); }

QCoro::Task<> TakeToolModel::keep() {
    // The coroutine holds its own share of the take, so picking another one during the waits does
    // not change which take is stored.
    const std::shared_ptr<SungTake> take = state_.take;
    if (!take || !take->asset || !rig_) co_return;
    QPointer<TakeToolModel> self(this);
    QPointer<RigController> rig = rig_;
    QPointer<VoiceShelf> kept = kept_;
    state_.keeping = true;
    emit changed();
    // Both texts are made before the first wait, because S::of(this) and now_ need a living tool
    // and the tool may be gone afterwards.
    const QString name = S::of(this).keptTakeName(now_());
    const QString notHanded = S::of(this).keptNotHanded();
    const std::string asset = *take->asset;

    std::optional<AssetMessage> message;
    try {
        QCoro::Task<std::optional<AssetMessage>> fetching = rig->fetchAsset(asset);
        message = co_await fetching;
    } catch (const std::exception&) {
        message.reset();
    }
    std::optional<WavBytes> bytes;
    std::optional<MonoSound> sound;
    // An answer for another asset counts as no answer: sound stays empty, and the user gets the
    // notHanded text.
    if (message && message->asset == asset) {
        const QByteArray decoded = QByteArray::fromBase64(QByteArray::fromStdString(message->text));
        bytes = WavBytes(decoded.begin(), decoded.end());
        sound = readWav(*bytes);
    }
    if (sound && kept) {
        try {
            VoiceShelf::AddOptions options;
            options.wav = *bytes;
            QCoro::Task<std::optional<VoiceItem>> adding =
                kept->add(*sound, VoiceKind::raw, name.toStdString(), take, std::move(options));
            const std::optional<VoiceItem> item = co_await adding;
            // Annotations made before keeping are stored only now, when the library has an item
            // for the take. kept is tested again because the shelf may have gone during the wait.
            if (item && kept) {
                QCoro::Task<> saving = kept->saveAnnotations(take);
                co_await saving;
            }
        } catch (const FileSystemError& failure) {
            // A library that cannot write keeps nothing; the take stays keepable, and the user is
            // told why, so that keeping it again once the disk is mended works.
            if (self) self->_tell(QString::fromStdString(StoreNotices(S::of(self.data()).french()).takeNotKept(failure)));
        } catch (const std::exception&) {
            // A library that cannot write keeps nothing; the take stays keepable.
        }
    } else if (!sound && self) {
        self->_tell(notHanded);
    }
    if (!self) co_return;
    // Reached after a failed write as well as a successful one, since both handlers above fall
    // through to here.
    state_.keeping = false;
    emit changed();
}

void TakeToolModel::_tell(const QString& text) {
    message_ = text;
    emit told(text);
}

void TakeToolModel::pick(int index) {
    if (!rig_) return;
    const auto& takes = rig_->sungTakes();
    if (index < 0 || index >= static_cast<int>(takes.size())) return;
    // The playback belongs to the take being left, so it ends before _show brings in the other.
    if (playing()) rig_->stopVoice();
    _show(takes[takes.size() - 1 - static_cast<std::size_t>(index)]);
    emit changed();
}

void TakeToolModel::clear() {
    if (rig_) rig_->clearVoiceTakes();
    _changed();
}

void TakeToolModel::openKeptPressed(const QString& voiceId) { openKept(voiceId.toStdString()); }

QCoro::Task<> TakeToolModel::openKept(std::string voiceId) {
    if (!kept_ || !rig_) co_return;
    const std::optional<VoiceItem> item = kept_->item(voiceId);
    if (!item) co_return;
    QPointer<TakeToolModel> self(this);
    QPointer<VoiceShelf> kept = kept_;
    if (playing()) rig_->stopVoice();
    std::shared_ptr<SungTake> take;
    try {
        QCoro::Task<std::shared_ptr<SungTake>> opening = kept->open(*item);
        take = co_await opening;
    } catch (const SoundTooLarge&) {
        if (self) self->_tell(S::of(self.data()).keptTooLarge());
        co_return;
    } catch (const TakeTooLong& refused) {
        if (self)
            self->_tell(S::of(self.data()).keptTooLong(QString::fromStdString(takeTime(refused.seconds)),
                                                       QString::fromStdString(takeTime(refused.longest))));
        co_return;
    } catch (const std::exception&) {
        // Other failures end without a message, and the take shown before stays, because _show has
        // not been reached.
        co_return;
    }
    // self is tested first, since rig_ is a member and may only be read while the tool exists.
    if (!self || !take || !rig_) co_return;
    // Counts the rig's present takes as seen. Otherwise the next _follow could find a new number
    // and replace the opened take with the newest sung one.
    state_.seenTakes = static_cast<std::int64_t>(rig_->sungTakes().size());
    _show(take);
    rig_->playVoice(*take, 0, take->seconds, false);
    emit changed();
}

void TakeToolModel::deleteKept(const QString& voiceId) {
    if (!kept_) return;
    const std::string id = voiceId.toStdString();
    const std::optional<VoiceItem> item = kept_->item(id);
    // Takes of this session lose the id of the deleted item, which makes those with an asset
    // keepable again. The shown take is handled on its own below, as it need not be in the rig's
    // list. This happens even when the library no longer knows the item.
    if (rig_)
        for (const std::shared_ptr<SungTake>& take : rig_->sungTakes())
            if (take->itemId == id) take->itemId.reset();
    if (state_.take && state_.take->itemId == id) state_.take->itemId.reset();
    if (item) kept_->remove(*item);
    emit changed();
}

// ---- the editor ----

bool TakeToolModel::zoomed() const { return zoomedIn(state_); }
double TakeToolModel::viewSpan() const { return viewSpanOf(state_); }

void TakeToolModel::setLoop(bool loop) {
    if (state_.loop == loop) return;
    state_.loop = loop;
    // The looping flag is handed over when playback starts, so a running selection is started
    // again to take up the new value.
    if (playing() && state_.selection) play();
    emit changed();
}

QVariantList TakeToolModel::layerStates() const {
    QVariantList states;
    // One flag per layer in this fixed order, whichever layers are on, so the list has the same
    // length each time.
    for (TakeLayer layer : {TakeLayer::notes, TakeLayer::pitch, TakeLayer::breaks, TakeLayer::remarks})
        states.push_back(state_.layers.contains(layer));
    return states;
}

QString TakeToolModel::whereText() const {
    const S s = S::of(this);
    if (state_.selection)
        return s.takeSelection(QString::fromStdString(takeTime(state_.selection->first)),
                               QString::fromStdString(takeTime(state_.selection->second)));
    return s.takeAt(QString::fromStdString(takeTime(state_.position)));
}

QString TakeToolModel::gapsText() const {
    // The second value of each gap is added up as its length: gaps of 0.5 s and 1.2 s are shown as
    // 1.7 s lost. A take without gaps gives an empty text.
    if (!state_.take || state_.take->gaps.empty()) return {};
    double lost = 0;
    for (const auto& gap : state_.take->gaps) lost += gap.second;
    return S::of(this).takeGaps(QString::fromStdString(takeTime(lost)));
}

int TakeToolModel::phraseCount() const {
    return state_.take && state_.take->report ? static_cast<int>(state_.take->report->phraseSpans().size()) : 0;
}

void TakeToolModel::playPressed() {
    if (playing() && rig_)
        rig_->stopVoice();
    else
        play();
}

void TakeToolModel::play() {
    if (!rig_ || !state_.take) return;
    // When playOf gives no span, nothing is sent and any running playback goes on.
    if (const std::optional<TakePlay> span = playOf(state_))
        rig_->playVoice(*state_.take, span->from, span->to, span->looping);
}

void TakeToolModel::toStart() {
    state_.position = 0;
    state_.selection.reset();
    state_.note.reset();
    emit changed();
}

void TakeToolModel::zoomIn() {
    zoomView(state_, 0.5);
    emit changed();
}

void TakeToolModel::zoomOut() {
    zoomView(state_, 2);
    emit changed();
}

void TakeToolModel::zoomSelection() {
    zoomToSelection(state_);
    emit changed();
}

void TakeToolModel::wholeTake() {
    setView(state_, std::nullopt, 0);
    emit changed();
}

void TakeToolModel::toggleLayer(int layer) {
    // The index comes in as a plain int, so its range is checked before the cast to a layer.
    if (layer < 0 || layer > 3) return;
    const auto which = static_cast<TakeLayer>(layer);
    // erase returns the number removed; zero means that the layer was off, and it is then switched
    // on.
    if (!state_.layers.erase(which)) state_.layers.insert(which);
    emit changed();
}

// The sort is stable, so a new annotation, added at the back, lands after older ones with the same
// start. It uses state_.take without a test, so callers must have one.
void TakeToolModel::_sortAnnotations() {
    std::stable_sort(state_.take->annotations.begin(), state_.take->annotations.end(),
                     [](const Annotation& a, const Annotation& b) { return a.start < b.start; });
}

void TakeToolModel::annotate(const QString& text) {
    if (!state_.take) return;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return;
    Annotation annotation;
    // With a selection the annotation covers its span; without one it is a point at the position
    // and has no end.
    annotation.start = state_.selection ? state_.selection->first : state_.position;
    if (state_.selection) annotation.end = state_.selection->second;
    annotation.text = trimmed.toStdString();
    state_.take->annotations.push_back(std::move(annotation));
    _sortAnnotations();
    emit changed();
    _keepAnnotations();
}

void TakeToolModel::keepRemark(const Remark& remark) {
    if (!state_.take) return;
    Annotation annotation;
    annotation.start = remark.start;
    // A remark of 0.02 s or less becomes a point: one from 1.00 to 1.01 s loses its end, one from
    // 1.00 to 1.50 s keeps it.
    if (remark.end - remark.start > 0.02) annotation.end = remark.end;
    annotation.text = S::of(this).remarkTitle(remark.code).toStdString();
    state_.take->annotations.push_back(std::move(annotation));
    _sortAnnotations();
    emit changed();
    _keepAnnotations();
}

void TakeToolModel::unannotate(const Annotation& annotation) {
    if (!state_.take) return;
    auto& annotations = state_.take->annotations;
    // Found by value, and only the first match goes, so of two equal annotations one remains.
    if (auto it = std::find(annotations.begin(), annotations.end(), annotation); it != annotations.end())
        annotations.erase(it);
    emit changed();
    _keepAnnotations();
}

void TakeToolModel::_keepAnnotations() {
    if (!state_.take) return;
    // Not awaited: the list in memory is already changed.
    if (shelf_) shelf_->saveAnnotations(state_.take);
    if (kept_) kept_->saveAnnotations(state_.take);
}

void TakeToolModel::selectPhrase(int index) {
    if (!state_.take || !state_.take->report) return;
    const auto& phrases = state_.take->report->phraseSpans();
    if (index < 0 || index >= static_cast<int>(phrases.size())) return;
    select(phrases[static_cast<std::size_t>(index)], std::nullopt);
}

// Phrases, tapped notes and finished drags all end here. A span moves the position to its start
// and, during playback, starts playing again; no span clears the selection and leaves position and
// playback as they are.
void TakeToolModel::select(std::optional<std::pair<double, double>> span, std::optional<TakeNote> note) {
    state_.selection = span;
    state_.note = std::move(note);
    if (span) state_.position = span->first;
    // This comes after the fields are set, because play works out its span from state_.
    if (playing() && span) play();
    emit changed();
}

void TakeToolModel::tap(double x, double y, double width, double height) {
    const TakeTap tap = tapAt(state_, QPointF(x, y), QSizeF(width, height));
    // A tap on a note selects it with its span. Anywhere else it moves the position and clears the
    // selection and the note, without restarting playback.
    if (tap.note) {
        select(tap.span, tap.note);
        return;
    }
    state_.position = tap.time;
    state_.selection.reset();
    state_.note.reset();
    emit changed();
}

// The anchor is kept as a time, not a pixel. dragMove ignores moves until it is set, and dragEnd
// drops it.
void TakeToolModel::dragStart(double x, double width) { state_.anchor = timeUnder(state_, x, width); }

void TakeToolModel::dragMove(double x, double width) {
    if (!state_.anchor) return;
    // Written straight into state_ rather than through select, which would restart a running
    // playback at every move of the pointer. dragEnd calls select once, when the span is final.
    state_.selection = dragSpan(*state_.anchor, timeUnder(state_, x, width));
    state_.note.reset();
    emit changed();
}

void TakeToolModel::dragEnd() {
    state_.anchor.reset();
    select(dragResult(state_.selection), std::nullopt);
}

void TakeToolModel::overviewAt(double x, double width) {
    // With the whole take in view there is nothing to centre.
    if (!zoomedIn(state_)) return;
    centreViewAt(state_, x, width);
    emit changed();
}

// ---- remarks ----

void TakeToolModel::hearIn(ReferenceStyle style) {
    // Nothing is judged here: the style is part of the key in remarksOf, so the next reading
    // computes the remarks again.
    state_.style = style;
    emit changed();
}

void TakeToolModel::compareWith(std::optional<std::string> voiceId) {
    state_.reference = std::move(voiceId);
    emit changed();
}

// Gives back the stored remarks while the report's address, the style and the shelf's revision are
// the same as last time. Otherwise it judges again and refreshes state_.profile and
// state_.measures too, so code that reads those two must call this first. The result is a
// reference into state_, and the next recomputation overwrites it.
const std::vector<Remark>& TakeToolModel::remarksOf(const TakeReport& report) {
    // A revision of -1 stands for having no shelf.
    const std::int64_t revision = shelf_ ? shelf_->revision() : -1;
    if (state_.remarksReport == &report && state_.remarksStyle == state_.style && state_.remarksRevision == revision)
        return state_.remarks;
    ++remarksComputed_;
    std::vector<TakeReport> references;
    std::vector<SingingProfile> profiles;
    if (shelf_) {
        for (const VoiceItem& voice : shelf_->of(state_.style)) {
            if (!voice.report) continue;
            try {
                // The reading joins references only after its profile has been made. A report that
                // throws in either step is therefore left out of both lists, and they stay
                // matched.
                TakeReport reading(voice.report);
                profiles.push_back(SingingProfile::of(reading, voice.kind == VoiceKind::raw));
                references.push_back(std::move(reading));
            } catch (const std::exception&) {
                // A stored report that cannot be read judges nothing.
            }
        }
    }
    // The references may be empty, without a shelf or without any readable report, so the chosen
    // style's defaults go in with them.
    state_.profile = StyleProfile::fromReferences(references, StyleProfile::defaults(singingStyleOf(state_.style)));
    state_.measures = styleProfile(profiles);
    // The namespace is needed because the member function of the same name hides the free one.
    state_.remarks = ondrel::app::remarksOf(report, state_.profile);
    // The key is stored last, so an exception on the way does not mark unfinished results as
    // current.
    state_.remarksReport = &report;
    state_.remarksStyle = state_.style;
    state_.remarksRevision = revision;
    return state_.remarks;
}

// ---- painting ----

TakePicture TakeToolModel::picture() {
    TakePicture picture;
    picture.take = state_.take;
    if (!state_.take) return picture;
    picture.report = state_.take->report;
    picture.view = viewOf(state_);
    picture.position = state_.position;
    picture.selection = state_.selection;
    if (rig_) picture.playhead = rig_->meters().voicePosition;
    picture.note = state_.note;
    picture.layers = state_.layers;
    const S s = S::of(this);
    picture.breakLabel = s.takeBreak();
    // Remarks are fetched, and computed if need be, only when the take has a report and their
    // layer is on. That call may refresh the stored remarks, which is why picture is not const.
    if (picture.report && state_.layers.contains(TakeLayer::remarks))
        for (const Remark& remark : remarksOf(*picture.report)) picture.remarks.push_back({remark, s.remarkTitle(remark.code)});
    return picture;
}

OverviewPainter TakeToolModel::overview(const TakeInks& inks) {
    // Without a take the painter gets no peaks and a nominal length of 0.01 s instead of zero.
    if (!state_.take) return OverviewPainter({}, 0.01, {}, std::nullopt, std::nullopt, inks);
    std::optional<std::pair<double, double>> view;
    // The view is handed over only when zoomed in; with the whole take shown it stays empty.
    if (zoomedIn(state_)) view = viewOf(state_);
    return OverviewPainter(state_.take->peaks, state_.take->seconds, state_.take->gaps, view,
                           rig_ ? rig_->meters().voicePosition : std::nullopt, inks);
}

}  // namespace ondrel::app

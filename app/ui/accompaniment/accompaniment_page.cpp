/*
 * Turns the typed chords and tempo into a guitar plan, then either asks the rig to play it or
 * writes it out as MIDI bytes. Both paths start in plan(), which also owns the error notice: a
 * failed parse sets it, a good one clears it. Playing, stopping and exporting are coroutines that
 * can outlive the page, so after a wait they check a QPointer before touching it. The export asks
 * for its path through a replaceable platform; the default one sends a signal to the page's QML
 * and resumes when saveDialogClosed brings the answer.
 */
#include "accompaniment_page.hpp"

#include "app/accompaniment/arrangement_book.hpp"
#include "app/accompaniment/midi_file.hpp"
#include "app/l10n/strings.hpp"
#include "app/rig/file_writer.hpp"
#include "app/rig/rig_controller.hpp"
#include "app/ui/app_shell_services.hpp"
#include "app/ui/discard.hpp"

#include <QCoroSignal>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QUrl>

#include <coroutine>
#include <exception>
#include <utility>

namespace ondrel::app {

namespace {

// The answer of the page's save dialog: listens to saveDialogAnswered, then asks. A plain
// connection of our own, which the answer drops before resuming, so that nothing of the wait is
// left behind once the coroutine goes on (a signal awaiter with its own timer was, after a
// cancelled dialog).
struct DialogAnswer {
    QPointer<AccompanimentPage> page;
    QString typeLabel;
    QString extension;
    QString suggestedName;
    QUrl file;
    QMetaObject::Connection connection;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting) {
        AccompanimentPage* asked = page.data();
        connection = QObject::connect(asked, &AccompanimentPage::saveDialogAnswered, asked,
                                      [this, waiting](const QUrl& answered) {
                                          // The handle must be resumed once only, so the
                                          // connection goes first: a later answer, such as the one
                                          // the page's destructor emits, then finds nothing to
                                          // resume.
                                          QObject::disconnect(connection);
                                          file = answered;
                                          waiting.resume();
                                      });
        // A file is saved where the user keeps documents, not in the process's working folder.
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        QDir().mkpath(documents);
        // The dialog may answer at once: nothing of this awaiter is touched after asking.
        emit asked->saveDialogWanted(typeLabel, extension, suggestedName, QUrl::fromLocalFile(documents));
    }
    QUrl await_resume() const { return file; }
};

}  // namespace

// The page's own save dialog (a file dialog of the page's QML, asked through saveDialogWanted),
// the platform's temporary folder, and no sharing sheet.
class AccompanimentPage::PageDialog : public ExportPlatform {
public:
    explicit PageDialog(AccompanimentPage& page) : page_(&page) {}

    QCoro::Task<std::optional<QString>> savePath(QString typeLabel, QString extension, QString suggestedName) override {
        QPointer<AccompanimentPage> page = page_;
        // The awaiter below uses the page pointer unchecked, so a page that is gone or closing has
        // to be turned away here.
        if (!page || page->closing_) co_return std::nullopt;
        DialogAnswer answer{page, typeLabel, extension, suggestedName, {}, {}};
        const QUrl file = co_await answer;
        // An empty URL means the dialog was cancelled, which callers see as no path rather than as
        // an error.
        if (file.isEmpty()) co_return std::nullopt;
        co_return file.isLocalFile() ? file.toLocalFile() : file.toString();
    }

    QString temporaryFolder() const override { return QDir::tempPath(); }

    QCoro::Task<> share(QString, QString, QString, std::optional<QRectF>) override {
        throw NotImplemented();
        // Never reached, but it makes this a coroutine, so the exception travels in the task and
        // appears where the caller awaits it.
        co_return;
    }

private:
    // Guarded, because a running export shares ownership of this platform and may keep it alive
    // after the page has gone.
    QPointer<AccompanimentPage> page_;
};

AccompanimentPage::AccompanimentPage(QObject* parent)
    : QObject(parent), platform_(std::make_shared<PageDialog>(*this)) {}

AccompanimentPage::~AccompanimentPage() {
    // A save dialog still open is answered as cancelled, so that its export ends.
    closing_ = true;
    emit saveDialogAnswered(QUrl());
}

void AccompanimentPage::setRig(RigController* rig) {
    if (rig_ == rig) return;
    QObject::disconnect(following_);
    QObject::disconnect(followingMeters_);
    rig_ = rig;
    if (rig_) {
        following_ = connect(rig_.data(), &RigController::changed, this, &AccompanimentPage::_follow);
        followingMeters_ = connect(rig_.data(), &RigController::metersChanged, this, &AccompanimentPage::_follow);
    }
    // Playback belongs to the rig that was asked, so a new rig starts as not playing, and the
    // _follow() after this clears the old position text.
    playing_ = false;
    _follow();
    emit rigChanged();
}

// Runs on each meter update but signals only when the text differs, so updates within one beat
// stay silent. With no rig, no guitar meter or an ended part, the text is empty.
void AccompanimentPage::_follow() {
    QString text;
    const std::optional<GuitarMeter>& guitar = rig_ ? rig_->meters().guitar : std::nullopt;
    if (playing_ && guitar && !guitar->ended) {
        // The chord line is in 4/4: 480 ticks a beat.
        const std::int64_t tick = guitar->tick;
        // Both numbers count from one. Tick 4320 gives 4320 / 1920 = 2, so bar 3; the remainder
        // 480 / 480 = 1 gives beat 2.
        text = S::of(this).arrangementPosition(static_cast<int>(tick / 1920) + 1, static_cast<int>(tick % 1920 / 480) + 1,
                                               std::nullopt, std::nullopt);
    }
    if (text == playingText_) return;
    playingText_ = text;
    emit playingChanged();
}

void AccompanimentPage::_edited() {
    // Replans only while a notice is showing, so an error updates or disappears as the user types,
    // but a half-typed chord line does not raise a first one.
    if (!notice_.isEmpty()) (void)plan();
}

void AccompanimentPage::setPlatform(std::shared_ptr<ExportPlatform> platform) { platform_ = std::move(platform); }

void AccompanimentPage::setChords(const QString& text) {
    if (chords_ == text) return;
    chords_ = text;
    emit changed();
    _edited();
}

void AccompanimentPage::setTempo(const QString& text) {
    if (tempo_ == text) return;
    tempo_ = text;
    emit changed();
    _edited();
}

// This flag and muteInput_ are read when play() builds its command; changing them sends nothing to
// the rig.
void AccompanimentPage::setPlayThroughRig(bool on) {
    if (playThroughRig_ == on) return;
    playThroughRig_ = on;
    emit changed();
}

void AccompanimentPage::setMuteInput(bool on) {
    if (muteInput_ == on) return;
    muteInput_ = on;
    emit changed();
}

QString AccompanimentPage::throughRigLine() const {
    const S s = S::of(this);
    return playThroughRig_ ? s.toolsThroughRigOn() : s.toolsThroughRigOff();
}

QString AccompanimentPage::inputLine() const { return S::of(this).guitarInputIs(muteInput_, playThroughRig_); }

void AccompanimentPage::setMidiAnchor(QQuickItem* item) {
    if (midiAnchor_ == item) return;
    midiAnchor_ = item;
    emit anchorsChanged();
}

void AccompanimentPage::setEditorAnchor(QQuickItem* item) {
    if (editorAnchor_ == item) return;
    editorAnchor_ = item;
    emit anchorsChanged();
}

void AccompanimentPage::_setNotice(QString text) {
    if (notice_ == text) return;
    notice_ = std::move(text);
    emit changed();
}

bool AccompanimentPage::_hasGuitar() const {
    return rig_ && rig_->capabilities() && rig_->capabilities()->guitar;
}

std::optional<accompaniment::GuitarPlan> AccompanimentPage::plan() {
    const S s = S::of(this);
    bool whole = false;
    // The whole text must be a decimal integer: " 96 " passes after trimming, while "96.5" and an
    // empty field leave the flag false.
    const qlonglong bpm = tempo_.trimmed().toLongLong(&whole, 10);
    if (!whole) {
        _setNotice(s.toolsPlanError(QStringLiteral("Enter a whole-number tempo.")));
        return std::nullopt;
    }
    try {
        auto made = accompaniment::GuitarPlan::parse(chords_.toStdString(), bpm);
        _setNotice({});
        return made;
    } catch (const FormatError& e) {
        _setNotice(s.toolsPlanError(QString::fromStdString(e.what())));
        return std::nullopt;
    }
}

QCoro::Task<> AccompanimentPage::play() {
    const std::optional<accompaniment::GuitarPlan> made = plan();
    if (!made) co_return;
    if (!_hasGuitar()) {
        _setNotice(S::of(this).playerGuitarUnavailable());
        co_return;
    }
    PlayGuitar command;
    command.bpm = made->bpm();
    command.notes.reserve(made->notes().size());
    for (const accompaniment::GuitarNote& note : made->notes()) command.notes.push_back(note.toJson());
    command.throughRig = playThroughRig_;
    command.muteInput = muteInput_;
    // The rig is used before the first suspension, so the check in _hasGuitar() still holds here.
    PendingReply reply = rig_->request(Command{std::move(command)}, true);
    QPointer<AccompanimentPage> self = this;
    try {
        const Reply answer = co_await reply;
        if (!self) co_return;
        if (const Refused* refused = refusalOf(answer)) {
            _setNotice(QString::fromStdString(refused->detail));
        } else {
            // Set only once the rig has answered without refusing. A lost reply leaves the state
            // and the notice as they were.
            playing_ = true;
            _follow();
        }
    } catch (const ReplyLost&) {
    }
}

QCoro::Task<> AccompanimentPage::stop() {
    if (!_hasGuitar()) co_return;
    // Cleared before the rig answers, so the position disappears at once and stays away even if
    // the stop is refused.
    playing_ = false;
    _follow();
    PendingReply reply = rig_->request(Command{StopGuitar{}}, true);
    QPointer<AccompanimentPage> self = this;
    try {
        const Reply answer = co_await reply;
        if (!self) co_return;
        if (const Refused* refused = refusalOf(answer)) _setNotice(QString::fromStdString(refused->detail));
    } catch (const ReplyLost&) {
    }
}

QCoro::Task<> AccompanimentPage::exportChords() {
    const std::optional<accompaniment::GuitarPlan> made = plan();
    if (!made) co_return;
    QCoro::Task<> exporting = exportMidi(accompaniment::midi(*made), QStringLiteral("guitar.mid"), midiAnchor_);
    co_await exporting;
}

// The arguments are taken by value, and the platform and texts are copied into locals, because the
// coroutine can run on after its caller has returned or the page has been destroyed.
QCoro::Task<> AccompanimentPage::exportMidi(std::vector<std::uint8_t> bytes, QString name, QPointer<QQuickItem> anchor) {
    QPointer<AccompanimentPage> self = this;
    std::shared_ptr<ExportPlatform> platform = platform_;
    const S texts = S::of(this);
    QString failure;
    try {
        std::optional<QString> path;
        bool dialog = true;
        try {
            auto asking = platform->savePath(QStringLiteral("MIDI"), QStringLiteral("mid"), name);
            path = co_await asking;
        } catch (const ExportPlatform::NotImplemented&) {
            // C++ does not allow co_await inside a catch handler, so the fallback to sharing is
            // only noted here and carried out below.
            dialog = false;
        }
        if (dialog) {
            // A cancelled dialog leaves the path empty: nothing is written and no notice appears.
            if (path && self && !self->closing_) writeUserFile(*path, bytes);
        } else {
            const QString shared = QDir(platform->temporaryFolder()).filePath(temporaryName(name));
            writeUserFile(shared, bytes);
            std::optional<QRectF> rect;
            // The rectangle is in global coordinates, and is left out when the anchor is gone,
            // hidden or in no window.
            if (self && anchor && anchor->isVisible() && anchor->window()) {
                const QPointF corner = anchor->mapToGlobal(QPointF(0, 0));
                rect = QRectF(corner, QSizeF(anchor->width(), anchor->height()));
            }
            auto sharing = platform->share(shared, QStringLiteral("audio/midi"), name, rect);
            co_await sharing;
        }
    } catch (const std::exception& e) {
        failure = writeFailureReason(e, texts);
    }
    // A null string means no failure; the check is for null, not empty, so a failure with an empty
    // reason would still be reported.
    if (!failure.isNull() && self && !self->closing_) _setNotice(texts.toolsMidiExportFailed(failure));
}

void AccompanimentPage::playPressed() { discard(play()); }

void AccompanimentPage::stopPressed() { discard(stop()); }

void AccompanimentPage::midiPressed() { discard(exportChords()); }

void AccompanimentPage::exportMidiBytes(const QByteArray& bytes, const QString& name, QQuickItem* anchor) {
    discard(exportMidi(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), name, anchor));
}

// Has to be called for a cancelled dialog too, with an empty URL; otherwise the export stays
// suspended until the page is destroyed.
void AccompanimentPage::saveDialogClosed(const QUrl& file) { emit saveDialogAnswered(file); }

// Makes a single file name that is never empty and has no slash, backslash or leading dot.
// "../x.mid" first becomes ".._x.mid", then "___x.mid"; an empty name becomes "_".
QString AccompanimentPage::temporaryName(const QString& name) {
    QString out = name;
    out.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
    for (qsizetype i = 0; i < out.size() && out[i] == QLatin1Char('.'); ++i) out[i] = QLatin1Char('_');
    if (out.isEmpty()) out = QStringLiteral("_");
    return out;
}

void registerAccompanimentPage() {
    ShellPages::registerPage(QStringLiteral("guitar"),
                             QUrl(QStringLiteral("qrc:/Ondrel/ui/accompaniment/accompaniment_section.qml")));
    // Only the factory is registered here; a book is created each time it is called, with the
    // store and parent given then.
    ShellPages::registerArrangementBook([](PresetStore& store, QObject* parent) -> QObject* {
        return new accompaniment::ArrangementBook(store, parent);
    });
}

}  // namespace ondrel::app

/*
 * Lets the user pick a ZIP archive or several WAV files, choose and hear the sounds in them, and
 * add the chosen ones to a voice shelf. The openers end in _show, for a list of tracks, or
 * _showCorpus, for an archive that corpusOf recognises; each empties the other's state, so corpus_
 * being set decides which list is counted and added. _show starts _check, which judges the files
 * one after another, while listen and add go through _ready to get a row's sound and its take on
 * the rig. The list can be replaced or the model destroyed during a co_await, so the coroutines
 * keep a QPointer to the model and a row's serial, and look both up again on resuming.
 */
#include "app/ui/voice_import/voice_import.hpp"

#include "app/l10n/strings.hpp"
#include "app/rig/bounded_read.hpp"
#include "app/ui/discard.hpp"
#include "app/ui/io_bar/file_chooser.hpp"
#include "app/ui/voice_references/voice_references.hpp"
#include "app/voice/voice_store_io.hpp"

#include <QCoroSignal>
#include <QDesktopServices>
#include <QDir>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QVariantMap>

#include <algorithm>
#include <cmath>
#include <exception>

#ifndef ONDREL_CATALOGUE_ADDRESS
// A build that defines the macro itself replaces this default.
#define ONDREL_CATALOGUE_ADDRESS "https://www.cambridge-mt.com/ms/mtk/"
#endif

namespace ondrel::app {

namespace {

QString text(const std::string& value) { return QString::fromStdString(value); }

// The focused window wins; otherwise the first visible Qt Quick window serves, so a dialog can
// still open while the application has no focus. Null when there is neither.
QQuickWindow* shownWindow() {
    if (auto* focused = qobject_cast<QQuickWindow*>(QGuiApplication::focusWindow())) return focused;
    for (QWindow* window : QGuiApplication::topLevelWindows())
        if (auto* quick = qobject_cast<QQuickWindow*>(window); quick && quick->isVisible()) return quick;
    return nullptr;
}

// Where the WAV files dialog opens: where the last one was left, at first the music folder.
QUrl& lastWavFolder() {
    // Worked out at the first call and then kept for the life of the process; the returned
    // reference lets openFiles store a new folder in it.
    static QUrl folder = [] {
        QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
        // The platform may name no music folder, or name one that does not exist; the home folder
        // stands in for both.
        if (music.isEmpty() || !QDir(music).exists()) music = QDir::homePath();
        return QUrl::fromLocalFile(music);
    }();
    return folder;
}

// A window that was not itself created from QML has no engine of its own, so the direct children
// of its content item are asked next. Null when none of them has one.
QQmlEngine* engineOf(QQuickWindow* window) {
    if (QQmlEngine* engine = qmlEngine(window)) return engine;
    for (QQuickItem* item : window->contentItem()->childItems())
        if (QQmlEngine* engine = qmlEngine(item)) return engine;
    return nullptr;
}

// Carries the files dialog's answer.
class FilesRelay : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
  public slots:
    void accept() { emit answered(true); }
    void reject() { emit answered(false); }
  signals:
    void answered(bool accepted);
};

class DesktopImport final : public ImportPlatform {
  public:
    QCoro::Task<std::optional<PickedFile>> openZip() override {
        // A cancelled dialog gives no path and becomes nullopt, which the model takes as nothing
        // to do.
        auto asking = fileChooser().openPath(FileType{QStringLiteral("ZIP"), QStringLiteral("zip"), QStringLiteral("application/zip")});
        const std::optional<QString> path = co_await asking;
        if (!path) co_return std::nullopt;
        co_return PickedFile{*path, std::nullopt};
    }

    QCoro::Task<QStringList> openFiles() override {
        QQuickWindow* window = shownWindow();
        QQmlEngine* engine = window ? engineOf(window) : nullptr;
        // Without a window or an engine the result is an empty list, the same as a cancelled
        // dialog.
        if (engine == nullptr) co_return QStringList();
        QQmlComponent component(engine);
        component.setData("import QtQuick\nimport Ondrel\nWavFilesDialog {}", QUrl(QStringLiteral("qrc:/Ondrel/WavFilesChooser.qml")));
        // Initial properties are set before the component completes, so the dialog has its parent
        // and folder from the start. The QPointer matters because the dialog can be destroyed
        // while the answer is awaited.
        QPointer<QObject> dialog = component.createWithInitialProperties(
            {{QStringLiteral("parent"), QVariant::fromValue(static_cast<QObject*>(window->contentItem()))},
             {QStringLiteral("folder"), lastWavFolder()}});
        if (dialog.isNull()) {
            qWarning("ui: the WAV files dialog cannot be made: %s", qPrintable(component.errorString()));
            co_return QStringList();
        }
        FilesRelay relay;
        // The dialog's type exists only in QML, so its signals are reached by name, with the
        // string form of connect.
        QObject::connect(dialog.data(), SIGNAL(accepted()), &relay, SLOT(accept()));
        QObject::connect(dialog.data(), SIGNAL(rejected()), &relay, SLOT(reject()));
        // A dialog destroyed without an answer counts as rejected; otherwise the co_await below
        // would never resume.
        QObject::connect(dialog.data(), &QObject::destroyed, &relay, &FilesRelay::reject);
        auto answering = qCoro(&relay, &FilesRelay::answered);
        // Opened only once the relay is connected and the wait prepared, so that an early answer
        // is not lost.
        QMetaObject::invokeMethod(dialog.data(), "open");
        const bool accepted = co_await answering;
        QStringList paths;
        if (!dialog.isNull()) {
            // The next dialog opens where this one was left, chosen or cancelled.
            const QUrl folder = dialog->property("folder").toUrl();
            if (folder.isLocalFile()) lastWavFolder() = folder;
            if (accepted) paths = dialog->property("chosen").toStringList();
            // Deleted later rather than here, since this code may be running inside the dialog's
            // own accepted or rejected signal.
            dialog->deleteLater();
        }
        co_return paths;
    }

    void openAddress(const QUrl& address) override { QDesktopServices::openUrl(address); }
};

// The bytes of a picked file, read off the UI thread; throws when it cannot be read.
QCoro::Task<std::vector<std::uint8_t>> fileBytes(QString path) {
    // The closure owns a copy of the path and touches nothing of the model, so it can run on
    // another thread. A file above importLargestBytes becomes SoundTooLarge, which _check and
    // _ready tell apart from other failures to show its own refusal.
    auto reading = offThread<std::vector<std::uint8_t>>([path] {
        try {
            return readBoundedSound(path, importLargestBytes);
        } catch (const FileTooLarge&) {
            throw SoundTooLarge();
        } catch (const FileSystemError&) {
            throw std::runtime_error("the file cannot be read");
        }
    });
    std::vector<std::uint8_t> bytes = co_await reading;
    co_return bytes;
}

}  // namespace

QString catalogueAddress() { return QStringLiteral(ONDREL_CATALOGUE_ADDRESS); }

QString importLength(double seconds) {
    // Rounds to the nearest second and holds negative lengths at zero. Minutes do not roll over
    // into hours: 59.6 gives "1:00", 125.4 gives "2:05" and 3600 gives "60:00".
    const auto whole = std::max(0LL, static_cast<long long>(std::llround(seconds)));
    return QString::number(whole / 60) + u':' + QStringLiteral("%1").arg(whole % 60, 2, 10, QChar(u'0'));
}

QString pickedFileName(const QString& path) {
    // Both separators count and the later one wins. A path with neither gives -1 twice and is
    // returned whole; one that ends in a separator gives an empty name.
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return cut < 0 ? path : path.mid(cut + 1);
}

std::shared_ptr<ImportPlatform> defaultImportPlatform() { return std::make_shared<DesktopImport>(); }

VoiceImportPageModel::VoiceImportPageModel(QObject* parent) : QObject(parent), platform_(defaultImportPlatform()) {}

VoiceImportPageModel::~VoiceImportPageModel() {
    // Stops the rig only if this page started the playback, so that a sound begun elsewhere plays
    // on.
    if (playing_ && rig_) rig_->stopVoice();
}

RigController* VoiceImportPageModel::rig() const { return rig_.data(); }
void VoiceImportPageModel::setRig(RigController* rig) {
    if (rig == rig_) return;
    rig_ = rig;
    // The rig's capabilities set longest(), so the cut notes in rows() can change along with it.
    emit inputsChanged();
    emit changed();
}
QObject* VoiceImportPageModel::shelfObject() const { return shelf_.data(); }
// An object of another type casts to null and so clears the shelf.
void VoiceImportPageModel::setShelf(QObject* shelf) { setShelf(qobject_cast<VoiceShelf*>(shelf)); }
void VoiceImportPageModel::setShelf(VoiceShelf* shelf) {
    if (shelf == shelf_) return;
    shelf_ = shelf;
    emit inputsChanged();
    emit changed();
}

void VoiceImportPageModel::setStyle(int style) {
    // An index outside referenceStyles is ignored and the present style stays.
    if (style < 0 || style >= static_cast<int>(referenceStyles.size())) return;
    style_ = static_cast<ReferenceStyle>(style);
    emit changed();
}

void VoiceImportPageModel::setKind(int kind) {
    // Zero means raw; any other number means mixed.
    kind_ = kind == 0 ? VoiceKind::raw : VoiceKind::mixed;
    emit changed();
}

double VoiceImportPageModel::longest() const {
    // 300 seconds hold until the rig has reported its capabilities. After that the rig's own limit
    // applies, kept at 1 or more so that a cut never leaves an empty sound.
    if (!rig_ || !rig_->capabilities()) return 300;
    return static_cast<double>(std::max<std::int64_t>(1, rig_->capabilities()->voiceTakes));
}

std::pair<double, double> VoiceImportPageModel::listenSpan(const SungTake& take) {
    double loudest = 0;
    for (double peak : take.peaks) loudest = std::max(loudest, peak);
    std::size_t first = 0;
    for (std::size_t i = 0; i < take.peaks.size(); ++i)
        if (take.peaks[i] > 0.15 * loudest) {
            first = i;
            break;
        }
    const double start = static_cast<double>(first) / 100;
    return {start, std::min(take.seconds, start + 20)};
}

bool VoiceImportPageModel::chosen(int row) const {
    return row >= 0 && row < static_cast<int>(rows_.size()) && chosen_.count(rows_[static_cast<std::size_t>(row)].serial) > 0;
}

// Gives -1 when nothing plays, and also when the playing serial is not in the list.
int VoiceImportPageModel::playingRow() const {
    if (!playing_) return -1;
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].serial == *playing_) return static_cast<int>(i);
    return -1;
}

// The pointer holds only until rows_ changes, so callers ask again after each co_await. Null tells
// them that the list they worked on has been replaced.
VoiceImportPageModel::Row* VoiceImportPageModel::_row(std::uint64_t serial) {
    for (Row& row : rows_)
        if (row.serial == serial) return &row;
    return nullptr;
}

QVariantList VoiceImportPageModel::rows() const {
    const S s = S::of(this);
    QVariantList out;
    for (const Row& row : rows_) {
        const double score = row.track.leadScore();
        QStringList details;
        const bool refused = row.check && row.check->refusal;
        // The length comes from the best source at hand: the decoded sound, already cut if it was
        // too long, then the check's figure. A file refused as silent still shows its length,
        // while one refused for another reason falls through to its size in millions of bytes, so
        // 12,345,678 reads "12.3 MB".
        if (row.sound)
            details << importLength(row.sound->seconds());
        else if (row.check && (!refused || *row.check->refusal == ImportRefusal::silent))
            details << importLength(row.check->seconds);
        else if (row.track.size > 0)
            details << QString::number(static_cast<double>(row.track.size) / 1'000'000, 'f', 1) + QStringLiteral(" MB");
        // Once _ready has cut the sound, the limit used then is shown; before that, the cut is
        // foretold from the checked length and the present limit.
        if (row.cut)
            details << s.importCut(importLength(row.cutAt));
        else if (row.check && !refused && row.check->seconds > longest())
            details << s.importCut(importLength(longest()));
        // A known reason for the refusal is shown in preference to the general unreadable text,
        // which is left for rows marked without a check.
        if (refused)
            details << s.importRefused(*row.check->refusal);
        else if (row.unreadable)
            details << s.importUnreadable();
        const std::string& path = row.track.path;
        const std::size_t slash = path.rfind('/');
        // A score of 3 or more earns the lead badge, one above 0 the voice badge, and the rest get
        // none; _show proposes a track by the same two thresholds.
        out.append(QVariantMap{
            {QStringLiteral("key"), QStringLiteral("import-track-") + text(path)},
            {QStringLiteral("listenKey"), QStringLiteral("import-listen-") + text(path)},
            {QStringLiteral("name"), text(slash == std::string::npos ? path : path.substr(slash + 1))},
            {QStringLiteral("score"), score},
            {QStringLiteral("voiced"), score > 0},
            {QStringLiteral("strong"), score >= 3},
            {QStringLiteral("badge"), score >= 3 ? s.importLead() : score > 0 ? s.importVoice() : QString()},
            {QStringLiteral("details"), details.join(QStringLiteral("  \u00B7  "))},
            {QStringLiteral("peaks"), QVariant::fromValue(row.take ? peaksOf(row.take->peaks) : QList<double>())},
            {QStringLiteral("loaded"), row.take != nullptr},
            {QStringLiteral("chosen"), chosen_.count(row.serial) > 0},
            {QStringLiteral("unreadable"), row.unreadable},
            {QStringLiteral("loading"), row.loading},
            {QStringLiteral("playing"), playing_ == row.serial},
        });
    }
    return out;
}

QVariantList VoiceImportPageModel::corpusRows() const {
    QVariantList out;
    if (!corpus_) return out;
    const S s = S::of(this);
    for (std::size_t i = 0; i < corpus_->size(); ++i) {
        const VoiceItem& item = (*corpus_)[i].item;
        // Held means that the shelf already has an item with this id; toggleCorpus refuses such
        // rows.
        const bool held = shelf_ && shelf_->item(item.id).has_value();
        QStringList parts{s.referenceStyleName(item.style), item.kind == VoiceKind::raw ? s.voiceKindRaw() : s.voiceKindMixed(),
                          importLength(item.seconds)};
        if (item.report) parts << s.importAnalysed();
        if (!item.annotations.empty()) parts << s.importAnnotations(static_cast<int>(item.annotations.size()));
        if (held) parts << s.importHave();
        out.append(QVariantMap{
            {QStringLiteral("key"), QStringLiteral("import-corpus-") + text(item.id)},
            {QStringLiteral("id"), text(item.id)},
            {QStringLiteral("name"), text(item.name)},
            {QStringLiteral("subtitle"), parts.join(QStringLiteral("  \u00B7  "))},
            {QStringLiteral("peaks"), QVariant::fromValue(peaksOf(item.peaks))},
            {QStringLiteral("chosen"), chosenCorpus_.count(i) > 0},
            {QStringLiteral("held"), held},
        });
    }
    return out;
}

QString VoiceImportPageModel::corpusLine() const {
    if (!corpus_) return {};
    return title() + QStringLiteral("  \u00B7  ") + S::of(this).importCorpus(static_cast<int>(corpus_->size()));
}

int VoiceImportPageModel::addCount() const {
    if (corpus_) return static_cast<int>(chosenCorpus_.size());
    return static_cast<int>(chosen_.size());
}

QString VoiceImportPageModel::addText() const { return S::of(this).importAdd(addCount()); }

void VoiceImportPageModel::stop() {
    // The rig is told to stop only when this page's own playback is on, but changed goes out in
    // either case.
    if (playing_ && rig_) rig_->stopVoice();
    playing_.reset();
    emit changed();
}

void VoiceImportPageModel::_show(std::vector<ImportTrack> tracks, QString title, VoiceKind kind) {
    stop();
    opening_ = false;
    corpus_.reset();
    chosenCorpus_.clear();
    title_ = std::move(title);
    kind_ = kind;
    rows_.clear();
    chosen_.clear();
    for (ImportTrack& track : tracks) {
        Row row;
        row.track = std::move(track);
        // The count runs on from list to list and never restarts, so a serial kept by a suspended
        // coroutine cannot match a row of a later list.
        row.serial = ++serials_;
        // A file that is no WAV file by its name says so at once, rather than when it is read.
        row.unreadable = row.track.leadScore() <= -9;
        rows_.push_back(std::move(row));
    }
    // At most one proposal: the first strong lead, else the first voiced stem.
    auto proposed = std::find_if(rows_.begin(), rows_.end(), [](const Row& row) { return row.track.leadScore() >= 3; });
    if (proposed == rows_.end())
        proposed = std::find_if(rows_.begin(), rows_.end(), [](const Row& row) { return row.track.leadScore() > 0; });
    if (proposed != rows_.end()) chosen_.insert(proposed->serial);
    emit changed();
    std::vector<std::uint64_t> serials;
    for (const Row& row : rows_) serials.push_back(row.serial);
    // Runs on by itself, not awaited, so the list is on the screen before its files have been
    // read.
    discard(_check(std::move(serials)));
}

// True once no row is waiting for a verdict. Rows without a loader count as done because _check
// passes them over, and an empty list is done at once.
bool VoiceImportPageModel::checked() const {
    return std::all_of(rows_.begin(), rows_.end(), [](const Row& row) {
        return row.check || row.unreadable || row.sound || !row.track.load;
    });
}

// Stores the verdict and returns whether the file passed. A refused row also leaves the choice, so
// a track that _show proposed may lose its mark once it has been read.
bool VoiceImportPageModel::_checked(Row& row, const ImportCheck& check) {
    row.check = check;
    if (!check.refusal) return true;
    row.unreadable = true;
    chosen_.erase(row.serial);
    return false;
}

QCoro::Task<> VoiceImportPageModel::_check(std::vector<std::uint64_t> serials) {
    QPointer<VoiceImportPageModel> self(this);
    for (const std::uint64_t serial : serials) {
        Row* row = _row(serial);
        if (!row) co_return;  // another list replaced this one
        // A row that listen or add has dealt with in the meantime needs no second reading.
        if (row->unreadable || row->check || row->sound || !row->track.load) continue;
        // Copied out of the row, because the row may be gone while the loader is still running.
        std::function<QCoro::Task<std::vector<std::uint8_t>>()> load = row->track.load;
        ImportCheck check{.refusal = ImportRefusal::unreadable};
        try {
            // An archive's entry tells its size: one too large is not read at all.
            if (row->track.size > importLargestBytes) throw SoundTooLarge();
            auto reading = load();
            const std::vector<std::uint8_t> bytes = co_await reading;
            check = checkImport(bytes);
        } catch (const SoundTooLarge&) {
            check = ImportCheck{.refusal = ImportRefusal::tooLarge};
        } catch (const std::exception&) {
            check = ImportCheck{.refusal = ImportRefusal::unreadable};
        }
        if (!self) co_return;
        // The earlier pointer may dangle after the wait, so the row is looked up afresh by serial.
        row = _row(serial);
        if (!row) co_return;
        // _ready may have judged the same row during the wait; the first verdict stands.
        if (!row->check) _checked(*row, check);
        emit changed();
    }
}

void VoiceImportPageModel::_showCorpus(std::vector<CorpusEntry> entries, QString title) {
    stop();
    opening_ = false;
    title_ = std::move(title);
    rows_.clear();
    chosen_.clear();
    chosenCorpus_.clear();
    // Entries the shelf does not hold yet start out chosen. The choice is kept by position in the
    // list, so this loop must run before the entries are moved into corpus_.
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (!shelf_ || !shelf_->item(entries[i].item.id)) chosenCorpus_.insert(i);
    corpus_ = std::move(entries);
    emit changed();
}

void VoiceImportPageModel::openZipPressed() { openZip(); }

QCoro::Task<> VoiceImportPageModel::openZip() {
    // No new list may be opened while another is opening or while rows are being added, since
    // showing one clears the rows in use.
    if (opening_ || adding_) co_return;
    QPointer<VoiceImportPageModel> self(this);
    // A shared copy keeps the platform alive for as long as its dialog is open, even if the model
    // is destroyed meanwhile.
    std::shared_ptr<ImportPlatform> platform = platform_;
    std::optional<PickedFile> picked;
    try {
        auto asking = platform->openZip();
        picked = co_await asking;
    } catch (const std::exception&) {
        picked.reset();
    }
    if (!self || !picked) co_return;
    const QString name = pickedFileName(picked->path.isEmpty() ? QStringLiteral("archive.zip") : picked->path);
    opening_ = true;
    emit changed();
    std::vector<ImportTrack> tracks;
    bool failed = false;
    try {
        auto opening = ondrel::app::openZip(std::move(*picked));
        std::shared_ptr<ZipArchive> archive = co_await opening;
        auto reading = corpusOf(archive);
        // An empty optional means an ordinary archive, whose tracks are then listed and sorted.
        std::optional<std::vector<CorpusEntry>> corpus = co_await reading;
        if (!self) co_return;
        if (corpus) {
            _showCorpus(std::move(*corpus), name);
            co_return;
        }
        tracks = sortForImport(tracksIn(archive, name.toStdString()));
    } catch (const std::exception&) {
        failed = true;
    }
    if (!self) co_return;
    // An archive that cannot be opened shows as an empty list under its name and leaves the kind
    // as it was; a readable one starts as raw.
    if (failed)
        _show({}, name, kind_);
    else
        _show(std::move(tracks), name, VoiceKind::raw);
}

void VoiceImportPageModel::openWavsPressed() { openWavs(); }

QCoro::Task<> VoiceImportPageModel::openWavs() {
    if (opening_ || adding_) co_return;
    QPointer<VoiceImportPageModel> self(this);
    std::shared_ptr<ImportPlatform> platform = platform_;
    QStringList paths;
    try {
        auto asking = platform->openFiles();
        paths = co_await asking;
    } catch (const std::exception&) {
        paths.clear();
    }
    if (!self || paths.isEmpty()) co_return;
    std::vector<ImportTrack> tracks;
    for (const QString& path : paths) {
        ImportTrack track;
        track.path = pickedFileName(path).toStdString();
        // Only the path is captured here; the file is read when the loader is called. fileBytes
        // applies the size limit itself, as no size is set on these tracks.
        track.load = [path]() { return fileBytes(path); };
        tracks.push_back(std::move(track));
    }
    _show(sortForImport(tracks), pickedFileName(paths.front()), VoiceKind::mixed);
}

void VoiceImportPageModel::toggle(int row) {
    if (row < 0 || row >= static_cast<int>(rows_.size())) return;
    const Row& listed = rows_[static_cast<std::size_t>(row)];
    if (listed.unreadable) return;
    // erase returns how many it removed, so zero means the row was not chosen and is added now.
    if (!chosen_.erase(listed.serial)) chosen_.insert(listed.serial);
    emit changed();
}

void VoiceImportPageModel::toggleCorpus(int row) {
    if (!corpus_ || row < 0 || row >= static_cast<int>(corpus_->size())) return;
    const auto index = static_cast<std::size_t>(row);
    if (shelf_ && shelf_->item((*corpus_)[index].item.id)) return;
    if (!chosenCorpus_.erase(index)) chosenCorpus_.insert(index);
    emit changed();
}

// Brings a row to the point where it can be played: reads and checks the file, decodes it, cuts it
// to the limit and loads it into the rig. True only when a take resulted. Each stage is kept on
// the row, so a second call with a take returns at once, and one with only the sound goes straight
// to the rig.
QCoro::Task<bool> VoiceImportPageModel::_ready(std::uint64_t serial) {
    Row* row = _row(serial);
    if (!row) co_return false;
    if (row->take) co_return true;
    if (row->unreadable) co_return false;
    QPointer<VoiceImportPageModel> self(this);
    // The rig set at the start is used throughout, even if setRig changes it during the wait; the
    // QPointer turns null if that rig is destroyed.
    QPointer<RigController> rig = rig_;
    row->loading = true;
    emit changed();

    std::optional<MonoSound> sound = row->sound;
    if (!sound) {
        try {
            std::function<QCoro::Task<std::vector<std::uint8_t>>()> load = row->track.load;
            if (row->track.size > importLargestBytes) throw SoundTooLarge();
            if (load) {
                auto reading = load();
                const std::vector<std::uint8_t> bytes = co_await reading;
                const ImportCheck check = checkImport(bytes);
                // Decoding is tried only on bytes that passed the check. The verdict is then
                // stored unless _check got there first.
                if (!check.refusal) sound = readWav(bytes);
                if (self) {
                    if (Row* checked = _row(serial); checked && !checked->check) _checked(*checked, check);
                }
            }
        } catch (const SoundTooLarge&) {
            sound.reset();
            if (self) {
                if (Row* checked = _row(serial); checked && !checked->check)
                    _checked(*checked, ImportCheck{.refusal = ImportRefusal::tooLarge});
            }
        } catch (const std::exception&) {
            sound.reset();
        }
    }
    if (!self) co_return false;
    row = _row(serial);
    if (!row) co_return false;
    // A row without a loader, a refused or failed file and an empty sound all end here: marked
    // unreadable, no longer loading and no longer chosen.
    if (!sound || sound->size() == 0) {
        row->unreadable = true;
        row->loading = false;
        chosen_.erase(serial);
        emit changed();
        co_return false;
    }
    const double limit = longest();
    // With a limit of 300, a 400-second sound keeps its first 300 and cutAt records 300, so the
    // row goes on showing the limit that was applied.
    if (sound->seconds() > limit) {
        sound = sound->cut(limit);
        row->cut = true;
        row->cutAt = limit;
    }
    // Stored before the rig is asked, so the decoded sound survives a failed load and need not be
    // read again.
    row->sound = sound;
    std::shared_ptr<SungTake> take;
    if (rig) {
        try {
            auto loading = rig->loadVoice(row->track.name(), sound->toWav());
            take = co_await loading;
        } catch (const std::exception&) {
            take = nullptr;
        }
    }
    // With the model gone there is no row to update, but the caller still learns whether the take
    // was made.
    if (!self) co_return take != nullptr;
    row = _row(serial);
    if (!row) co_return false;
    row->take = take;
    row->loading = false;
    emit changed();
    co_return take != nullptr;
}

void VoiceImportPageModel::listenPressed(int row) { listen(row); }

QCoro::Task<> VoiceImportPageModel::listen(int index) {
    if (index < 0 || index >= static_cast<int>(rows_.size())) co_return;
    const std::uint64_t serial = rows_[static_cast<std::size_t>(index)].serial;
    // Pressing the row that is playing stops it.
    if (playing_ == serial) {
        stop();
        co_return;
    }
    // Whatever was playing falls silent now, not after the new row has been read and loaded.
    stop();
    QPointer<VoiceImportPageModel> self(this);
    auto readying = _ready(serial);
    const bool ready = co_await readying;
    // The wait may have outlived the model or the rig, or ended without a take; nothing is played
    // then.
    if (!self || !ready || !rig_) co_return;
    const Row* row = _row(serial);
    if (!row || !row->take) co_return;
    const auto [from, to] = listenSpan(*row->take);
    rig_->playVoice(*row->take, from, to, false);
    playing_ = serial;
    emit changed();
}

void VoiceImportPageModel::addPressed() {
    if (corpus_)
        addCorpus();
    else
        add();
}

QCoro::Task<> VoiceImportPageModel::add() {
    if (!canAdd()) co_return;
    QPointer<VoiceImportPageModel> self(this);
    QPointer<VoiceShelf> shelf = shelf_;
    // Keeps openZip and openWavs from replacing the list while its rows are being added.
    adding_ = true;
    emit changed();
    // The choice is copied in list order, and kind and style with it, so changes made on the page
    // during the waits do not affect this run.
    std::vector<std::uint64_t> order;
    for (const Row& row : rows_)
        if (chosen_.count(row.serial)) order.push_back(row.serial);
    const VoiceKind kind = kind_;
    const ReferenceStyle style = style_;
    int count = 0;
    for (std::uint64_t serial : order) {
        auto readying = _ready(serial);
        const bool ready = co_await readying;
        if (!self) co_return;
        const Row* row = _row(serial);
        // A row that could not be made ready is passed over and the remaining ones still go on.
        if (!ready || !row || !row->sound || !shelf) continue;
        VoiceShelf::AddOptions options;
        // A track from an archive names the archive as its source, one picked directly its own
        // file name.
        options.source = row->track.archive.empty() ? row->track.path : row->track.archive;
        options.style = style;
        try {
            auto adding = shelf->add(*row->sound, kind, row->track.name(), row->take, options);
            const std::optional<VoiceItem> item = co_await adding;
            if (item) ++count;
        } catch (const std::exception&) {
        }
        if (!self) co_return;
    }
    stop();
    // The count is of items really added, so it can be lower than the number chosen, even 0.
    emit finished(count);
}

QCoro::Task<> VoiceImportPageModel::addCorpus() {
    if (!corpus_ || !canAdd()) co_return;
    QPointer<VoiceImportPageModel> self(this);
    QPointer<VoiceShelf> shelf = shelf_;
    adding_ = true;
    emit changed();
    // Copies of the chosen entries, so the loop does not depend on corpus_ staying the same during
    // its waits.
    std::vector<CorpusEntry> entries;
    for (std::size_t i = 0; i < corpus_->size(); ++i)
        if (chosenCorpus_.count(i)) entries.push_back((*corpus_)[i]);
    int count = 0;
    for (const CorpusEntry& entry : entries) {
        if (!shelf) break;
        try {
            auto reading = entry.wav();
            WavBytes bytes = co_await reading;
            // The shelf may have been destroyed while the entry was read. Leaving the loop still
            // reports what was restored up to then.
            if (!shelf) break;
            auto restoring = shelf->restore(entry.item, std::move(bytes));
            const bool restored = co_await restoring;
            // An entry that fails or is not restored is left out of the count without ending the
            // run.
            if (restored) ++count;
        } catch (const std::exception&) {
        }
        if (!self) co_return;
    }
    // The breaks above skip the check at the end of the loop body, so the model must be tested
    // once more before it is used.
    if (!self) co_return;
    stop();
    emit finished(count);
}

void VoiceImportPageModel::openCatalogue() {
    if (platform_) platform_->openAddress(QUrl(catalogueAddress()));
}

}  // namespace ondrel::app

#include "voice_import.moc"

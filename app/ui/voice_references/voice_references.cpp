/*
 * Backs a tab that lists reference voices by style and lets the user open, restyle, remove and
 * export them. Lists are built from the shelf at each read; the model itself keeps only the
 * filter, the unfolded ids, the busy states and the last message. _listen ties it to the rig and
 * the shelf, whose signals drive the refreshes. The helpers at the top also serve the kept takes.
 * The coroutines hold guarded pointers and test them after a wait before touching members.
 */
#include "app/ui/voice_references/voice_references.hpp"

#include "app/l10n/strings.hpp"
#include "app/rig/file_writer.hpp"
#include "app/rig/store_failures.hpp"
#include "app/ui/io_bar/file_chooser.hpp"
#include "app/ui/voice/voice_trace.hpp"
#include "app/voice/corpus.hpp"

#include <QDir>
#include <QVariantMap>

#include <cmath>
#include <exception>

namespace ondrel::app {

namespace {

QString text(const std::string& value) { return QString::fromStdString(value); }
QString text(std::string_view value) { return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())); }

// The app's file dialog for the save location; no sharing sheet on this platform.
class DialogExport final : public ExportPlatform {
  public:
    QCoro::Task<std::optional<QString>> savePath(QString typeLabel, QString extension, QString suggestedName) override {
        auto asking = fileChooser().savePath(FileType{typeLabel, extension, QStringLiteral("application/zip")},
                                             std::move(suggestedName));
        std::optional<QString> path = co_await asking;
        co_return path;
    }
    QString temporaryFolder() const override { return QDir::tempPath(); }
    QCoro::Task<> share(QString, QString, QString, std::optional<QRectF>) override {
        // The co_return below, though never reached, makes this a coroutine, so the exception is
        // kept in the task and thrown where it is awaited.
        throw NotImplemented();
        co_return;
    }
};

// A failure that says the platform cannot do it at all.
bool isUnavailable(const std::exception& failure) {
    if (dynamic_cast<const ExportPlatform::NotImplemented*>(&failure)) return true;
    // Other exception types are judged by their message, whatever its letter case.
    const QString what = QString::fromUtf8(failure.what()).toLower();
    return what.contains(QStringLiteral("not supported")) || what.contains(QStringLiteral("not implemented")) ||
           what.contains(QStringLiteral("no implementation"));
}

}  // namespace

QString voiceLength(double seconds) {
    // Rounded before the comparison with 60, so 59.6 becomes "1:00" and not "60 s"; 75.2 gives
    // "1:15".
    const auto whole = static_cast<long long>(std::llround(seconds));
    if (whole < 60) return QString::number(whole) + QStringLiteral(" s");
    return QString::number(whole / 60) + u':' + QStringLiteral("%1").arg(whole % 60, 2, 10, QChar(u'0'));
}

QString withZipExtension(const QString& path) {
    if (path.endsWith(QStringLiteral(".zip"), Qt::CaseInsensitive)) return path;
    return path + QStringLiteral(".zip");
}

QVariantList measureRows(std::vector<std::pair<ProfileMeasure, QString>> measures, QObject* context) {
    // The list model serves only to work out labels, values and headings; they are copied into
    // plain maps, so nothing refers to it once it is destroyed on return.
    ProfileMeasures rows(context);
    rows.setMeasures(std::move(measures));
    QVariantList out;
    for (int row = 0; row < rows.rowCount(); ++row) {
        const QModelIndex index = rows.index(row);
        out.append(QVariantMap{{QStringLiteral("label"), rows.data(index, ProfileMeasures::labelRole)},
                               {QStringLiteral("value"), rows.data(index, ProfileMeasures::valueRole)},
                               {QStringLiteral("heading"), rows.data(index, ProfileMeasures::headingRole)}});
    }
    return out;
}

std::vector<std::pair<ProfileMeasure, QString>> profileRows(const SingingProfile& profile) {
    std::vector<std::pair<ProfileMeasure, QString>> rows;
    // A measure without a value in the profile gets no row.
    for (ProfileMeasure measure : profileMeasures)
        if (const std::optional<double> value = profile[measure]) rows.emplace_back(measure, text(formatMeasure(measure, *value)));
    return rows;
}

std::optional<SingingProfile> storedProfile(const VoiceItem& item, bool tone) {
    if (!item.report) return std::nullopt;
    // Both reading the report and deriving the profile may throw. Answering none lets one bad
    // report show as a voice not analysed instead of stopping the whole list.
    try {
        return SingingProfile::of(TakeReport(item.report), tone);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

QList<double> peaksOf(const std::vector<double>& peaks) { return QList<double>(peaks.begin(), peaks.end()); }

std::shared_ptr<ExportPlatform> defaultExportPlatform() { return std::make_shared<DialogExport>(); }

ReferencesToolModel::ReferencesToolModel(QObject* parent)
    : QObject(parent), platform_(defaultExportPlatform()), now_([] { return QDateTime::currentDateTime(); }) {}

ReferencesToolModel::~ReferencesToolModel() {
    // The base class would cut these connections only after this class's members are destroyed;
    // cutting them here keeps a late signal from reaching a half-destroyed model.
    for (const QMetaObject::Connection& connection : listening_) disconnect(connection);
}

RigController* ReferencesToolModel::rig() const { return rig_.data(); }
void ReferencesToolModel::setRig(RigController* rig) {
    if (rig == rig_) return;
    rig_ = rig;
    _listen();
}
QObject* ReferencesToolModel::shelfObject() const { return shelf_.data(); }
void ReferencesToolModel::setShelf(QObject* shelf) { setShelf(qobject_cast<VoiceShelf*>(shelf)); }
void ReferencesToolModel::setShelf(VoiceShelf* shelf) {
    if (shelf == shelf_) return;
    shelf_ = shelf;
    _listen();
}
void ReferencesToolModel::setExportAnchor(QQuickItem* anchor) {
    if (anchor == exportAnchor_) return;
    exportAnchor_ = anchor;
    emit inputsChanged();
}

// Rebuilds every connection from the current rig and shelf, so it must run after either pointer
// changes. It then announces everything at once, and canImportChanged is sent even when the value
// is the same.
void ReferencesToolModel::_listen() {
    for (const QMetaObject::Connection& connection : listening_) disconnect(connection);
    listening_.clear();
    if (rig_) listening_.push_back(connect(rig_, &RigController::changed, this, &ReferencesToolModel::_engineChanged));
    if (shelf_) listening_.push_back(connect(shelf_, &VoiceShelf::changed, this, &ReferencesToolModel::_changed));
    emit inputsChanged();
    _changed();
    canImport_ = canImport();
    emit canImportChanged();
}

void ReferencesToolModel::_changed() { emit changed(); }

void ReferencesToolModel::_engineChanged() {
    // Compares with the last announced value, so the rig's changed signal is passed on only when
    // importing becomes possible or stops being so.
    if (canImport() == canImport_) return;
    canImport_ = canImport();
    emit canImportChanged();
}

void ReferencesToolModel::_tell(QString text) {
    // Stored before the signal, because told is also the notification of the message property. The
    // same text twice is told twice.
    message_ = std::move(text);
    emit told(message_);
}

bool ReferencesToolModel::canImport() const {
    // Stays false until the rig's capabilities are known, then needs room for at least one voice
    // take.
    return rig_ && rig_->capabilities().has_value() && rig_->capabilities()->voiceTakes > 0;
}

bool ReferencesToolModel::empty() const { return !shelf_ || shelf_->voices().empty(); }

bool ReferencesToolModel::canExport() const { return !empty() && !exporting_; }

QString ReferencesToolModel::exportText() const {
    QString label = S::of(this).referencesExport();
    // The number is that of the voices the filter lets through, which are the ones exported, not
    // of the whole shelf.
    if (!empty()) label += QStringLiteral(" (") + QString::number(shown().size()) + u')';
    return label;
}

std::vector<VoiceItem> ReferencesToolModel::shown() const {
    if (!shelf_) return {};
    return filter_ ? shelf_->of(*filter_) : shelf_->voices();
}

QVariantList ReferencesToolModel::chips() const {
    QVariantList out;
    if (!shelf_) return out;
    const S s = S::of(this);
    for (ReferenceStyle style : referenceStyles) {
        const std::size_t count = shelf_->of(style).size();
        // A style without voices gets no chip. The counts ignore the filter, so the other chips
        // keep theirs while one is selected.
        if (count == 0) continue;
        out.append(QVariantMap{{QStringLiteral("style"), static_cast<int>(style)},
                               {QStringLiteral("key"), QStringLiteral("references-style-") + text(nameOf(style))},
                               {QStringLiteral("text"), s.referenceStyleName(style) + QStringLiteral(" \u00B7 ") + QString::number(count)},
                               {QStringLiteral("selected"), filter_ == style}});
    }
    return out;
}

// Builds one card per style that has voices, or only the filtered one. Each voice's profile is
// read once and used twice: for the voice's own measures and, gathered in profiles, for the
// style's median and range.
QVariantList ReferencesToolModel::groups() const {
    QVariantList out;
    if (!shelf_) return out;
    const S s = S::of(this);
    auto* self = const_cast<ReferencesToolModel*>(this);
    for (ReferenceStyle style : referenceStyles) {
        if (filter_ && *filter_ != style) continue;
        const std::vector<VoiceItem> voices = shelf_->of(style);
        if (voices.empty()) continue;
        std::vector<SingingProfile> profiles;
        QVariantList cards;
        for (const VoiceItem& voice : voices) {
            // Tone measures are taken from raw voices only; a mixed voice's profile leaves them
            // out, and so adds nothing to the style's tone rows.
            const std::optional<SingingProfile> profile = storedProfile(voice, voice.kind == VoiceKind::raw);
            if (profile) profiles.push_back(*profile);
            QStringList parts;
            if (!voice.source.empty()) parts << text(voice.source);
            parts << (voice.kind == VoiceKind::raw ? s.voiceKindRaw() : s.voiceKindMixed()) << voiceLength(voice.seconds);
            const QString id = text(voice.id);
            cards.append(QVariantMap{
                {QStringLiteral("id"), id},
                {QStringLiteral("name"), text(voice.name)},
                {QStringLiteral("subtitle"), parts.join(QStringLiteral("  \u00B7  "))},
                {QStringLiteral("peaks"), QVariant::fromValue(peaksOf(voice.peaks))},
                {QStringLiteral("analysed"), profile.has_value()},
                {QStringLiteral("measures"), profile ? measureRows(profileRows(*profile), self) : QVariantList()},
                {QStringLiteral("style"), static_cast<int>(voice.style)},
                {QStringLiteral("expanded"), expanded_.contains(id)},
            });
        }
        std::vector<std::pair<ProfileMeasure, QString>> rows;
        for (const auto& [measure, range] : styleProfile(profiles)) {
            QString line = text(formatMeasure(measure, range.median));
            // The range is added only when it tells something: with one analysed voice, or with
            // equal ends, the median stands alone. Otherwise the line reads as the median, then
            // low and high in brackets.
            if (profiles.size() >= 2 && range.low != range.high)
                line += QStringLiteral("   (") + text(formatMeasure(measure, range.low)) + QStringLiteral(" \u2013 ") +
                        text(formatMeasure(measure, range.high)) + u')';
            rows.emplace_back(measure, line);
        }
        const QString name = s.referenceStyleName(style);
        out.append(QVariantMap{
            {QStringLiteral("style"), static_cast<int>(style)},
            {QStringLiteral("key"), QStringLiteral("references-profile-") + text(nameOf(style))},
            {QStringLiteral("heading"), s.referencesProfile(name, static_cast<int>(profiles.size())).toUpper()},
            {QStringLiteral("analysed"), !profiles.empty()},
            {QStringLiteral("measures"), measureRows(std::move(rows), self)},
            {QStringLiteral("voices"), cards},
        });
    }
    return out;
}

void ReferencesToolModel::choose(int style) {
    // Any number outside the list of styles clears the filter, not just -1. The cast relies on the
    // styles being numbered from 0 in step with that list.
    if (style < 0 || style >= static_cast<int>(referenceStyles.size()))
        filter_.reset();
    else
        filter_ = static_cast<ReferenceStyle>(style);
    emit changed();
}

void ReferencesToolModel::toggle(const QString& voiceId) {
    // remove tells whether the id was there, so one call both folds an unfolded card and detects a
    // folded one.
    if (!expanded_.remove(voiceId)) expanded_.insert(voiceId);
    emit changed();
}

void ReferencesToolModel::openPressed(const QString& voiceId) { open(voiceId.toStdString()); }

// Opens one voice at a time: opening_ holds the id while the shelf works, and further calls return
// at once until it is cleared. The id is taken by value and the item is a local copy, so both
// outlive the wait.
QCoro::Task<> ReferencesToolModel::open(std::string voiceId) {
    if (!shelf_ || !opening_.isEmpty()) co_return;
    const std::optional<VoiceItem> item = shelf_->item(voiceId);
    if (!item) co_return;
    QPointer<ReferencesToolModel> self(this);
    QPointer<VoiceShelf> shelf = shelf_;
    opening_ = text(voiceId);
    emit changed();
    std::shared_ptr<SungTake> take;
    try {
        QCoro::Task<std::shared_ptr<SungTake>> opening = shelf->open(*item);
        take = co_await opening;
    } catch (const std::exception&) {
        // A thrown error and an empty take end the same way, with the message that the voice is
        // unreadable.
        take = nullptr;
    }
    if (!self) co_return;
    // Cleared before the outcome is told, so a handler of told or opened finds the model ready to
    // open another voice.
    opening_.clear();
    emit changed();
    if (!take)
        _tell(S::of(this).libraryUnreadable());
    else
        emit opened();
}

void ReferencesToolModel::restyle(const QString& voiceId, int style) {
    if (!shelf_ || style < 0 || style >= static_cast<int>(referenceStyles.size())) return;
    const std::optional<VoiceItem> item = shelf_->item(voiceId.toStdString());
    // Choosing the style the voice already has leaves the shelf untouched.
    if (!item || item->style == static_cast<ReferenceStyle>(style)) return;
    shelf_->restyle(*item, static_cast<ReferenceStyle>(style));
}

void ReferencesToolModel::remove(const QString& voiceId) {
    if (!shelf_) return;
    const std::optional<VoiceItem> item = shelf_->item(voiceId.toStdString());
    if (!item) return;
    // Forgets the unfolded state too, so the set keeps no id of a voice removed here.
    expanded_.remove(voiceId);
    shelf_->remove(*item);
}

void ReferencesToolModel::imported(int count) {
    // Zero is as silent as the negative count of a page closed without adding.
    if (count > 0) _tell(S::of(this).libraryAdded(count));
}

// The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
// handle.
void ReferencesToolModel::exportPressed() { exportShown(); }

// Asks for a path, lets the shelf write the archive there, then tells the result or opens the
// sharing sheet. Without a save dialog the archive goes to the temporary folder and is shared from
// it.
QCoro::Task<> ReferencesToolModel::exportShown() {
    if (!shelf_ || !canExport()) co_return;
    QPointer<ReferencesToolModel> self(this);
    QPointer<VoiceShelf> shelf = shelf_;
    // An own reference, so the platform lasts through the waits even if the model goes away or is
    // given another one.
    std::shared_ptr<ExportPlatform> platform = platform_;
    // The voices and the file name are fixed before the dialog opens; a filter changed meanwhile
    // does not alter what is exported.
    const std::vector<VoiceItem> voices = shown();
    const QString name = text(corpusFileName(now_()));

    std::optional<QString> path;
    bool sharing = false;
    try {
        auto asking = platform->savePath(QStringLiteral("ZIP"), QStringLiteral("zip"), name);
        path = co_await asking;
        // Cancelling ends quietly, as does any dialog failure other than NotImplemented, which
        // switches to sharing. exporting_ is not yet set, so these returns leave nothing to undo.
        if (!path) co_return;
        path = withZipExtension(*path);
    } catch (const ExportPlatform::NotImplemented&) {
        sharing = true;
    } catch (const std::exception&) {
        co_return;
    }
    if (!self || !shelf) co_return;
    if (sharing) path = platform->temporaryFolder() + u'/' + name;
    exporting_ = true;
    emit changed();

    std::optional<QString> failure;
    try {
        auto writing = shelf->exportCorpus(*path, voices);
        const std::vector<VoiceItem> written = co_await writing;
        if (!sharing) {
            // Tells the number the shelf reports as written, not the number asked for.
            if (self) _tell(S::of(this).exportDone(static_cast<int>(written.size()), *path));
        } else {
            std::optional<QRectF> anchor;
            // self is tested first because exportAnchor_ is a member. Without a button in a window
            // there is no place on screen to give, and the sheet is asked for without an anchor.
            if (self && exportAnchor_ && exportAnchor_->window())
                anchor = QRectF(exportAnchor_->mapToGlobal(QPointF(0, 0)), exportAnchor_->size());
            auto sharingSheet = platform->share(*path, QStringLiteral("application/zip"), name, anchor);
            co_await sharingSheet;
        }
    } catch (const std::exception& error) {
        // A refusal of the system is told with its reason; any other failure as the corpus not written.
        if (self) {
            const S texts = S::of(this);
            // Tested first, so a system error whose text says "not supported" is told as
            // unavailable and not as a failed write.
            failure = isUnavailable(error)          ? texts.exportUnavailable()
                      : systemErrorOf(error) != 0 ? texts.fileCorpusNotWritten(writeFailureReason(error, texts))
                                                  : texts.exportFailed();
        }
    }
    // Success and failure both pass here, so exporting_ is reset in either case; only a model that
    // no longer exists skips it.
    if (!self) co_return;
    if (failure) _tell(*failure);
    exporting_ = false;
    emit changed();
}

}  // namespace ondrel::app

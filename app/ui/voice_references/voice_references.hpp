#pragma once
// The References tab's model: the reference voices of the "voices" shelf grouped by singing style,
// each style with what its analysed voices have in common (the median and range of every singing
// measure), each voice with its own measures; opening a voice in the Take tab, moving it to
// another style, removing it, importing new voices (the import page) and exporting the voices
// shown as a corpus archive, saved where the user chooses or shared from the temporary folder.
//
// Everything runs on the UI thread. Opening and exporting wait for the shelf and the dialog; after
// each wait they touch the model only while it still exists.
#include "app/rig/rig_controller.hpp"
#include "app/ui/accompaniment/accompaniment_page.hpp"
#include "app/voice/profile.hpp"
#include "app/voice/shelf.hpp"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QSet>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace ondrel::app {

// A length to the nearest second: "12 s" under a minute, else "1:15".
QString voiceLength(double seconds);
// The path as it is saved: ".zip" added unless it ends so in any letter case.
QString withZipExtension(const QString& path);
// The measure rows a measure list shows: maps of label, value and heading (the tone heading on
// the first tone row only), in the language at the context.
QVariantList measureRows(std::vector<std::pair<ProfileMeasure, QString>> measures, QObject* context);
// The rows of a profile: every measure in measure order, written by formatMeasure.
std::vector<std::pair<ProfileMeasure, QString>> profileRows(const SingingProfile& profile);
// The singing profile of a stored report, with or without the tone measures; none without a report
// or for one that cannot be read.
std::optional<SingingProfile> storedProfile(const VoiceItem& item, bool tone);
QList<double> peaksOf(const std::vector<double>& peaks);

// The save dialog and the sharing sheet the export uses: by default the app's file dialog, the
// system's temporary folder and no sharing sheet (NotImplemented).
std::shared_ptr<ExportPlatform> defaultExportPlatform();

class ReferencesToolModel : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(ReferencesToolModel)
    Q_PROPERTY(ondrel::app::RigController* rig READ rig WRITE setRig NOTIFY inputsChanged)
    Q_PROPERTY(QObject* shelf READ shelfObject WRITE setShelf NOTIFY inputsChanged)
    // The export button, where the sharing sheet is anchored.
    Q_PROPERTY(QQuickItem* exportAnchor READ exportAnchor WRITE setExportAnchor NOTIFY inputsChanged)
    // -1 for every style, else the shown style.
    Q_PROPERTY(int filter READ filterIndex NOTIFY changed)
    Q_PROPERTY(QString opening READ opening NOTIFY changed)
    Q_PROPERTY(bool exporting READ exporting NOTIFY changed)
    // Follows the engine's capabilities; the rig's other notifications rebuild nothing here.
    Q_PROPERTY(bool canImport READ canImport NOTIFY canImportChanged)
    Q_PROPERTY(bool canExport READ canExport NOTIFY changed)
    Q_PROPERTY(QString exportText READ exportText NOTIFY changed)
    Q_PROPERTY(bool empty READ empty NOTIFY changed)
    // The style chips after "All": maps of style, key, text and selected.
    Q_PROPERTY(QVariantList chips READ chips NOTIFY changed)
    // The style cards shown: maps of style, key, heading, analysed, measures and voices (maps of
    // id, name, subtitle, peaks, analysed, measures, style, expanded).
    Q_PROPERTY(QVariantList groups READ groups NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY told)

  public:
    explicit ReferencesToolModel(QObject* parent = nullptr);
    ~ReferencesToolModel() override;

    RigController* rig() const;
    void setRig(RigController* rig);
    QObject* shelfObject() const;
    void setShelf(QObject* shelf);
    void setShelf(VoiceShelf* shelf);
    QQuickItem* exportAnchor() const { return exportAnchor_; }
    void setExportAnchor(QQuickItem* anchor);
    void setPlatform(std::shared_ptr<ExportPlatform> platform) { platform_ = std::move(platform); }
    // The clock that dates the export's file name (the local time now by default).
    void setNow(std::function<QDateTime()> now) { now_ = std::move(now); }

    std::optional<ReferenceStyle> filter() const { return filter_; }
    int filterIndex() const { return filter_ ? static_cast<int>(*filter_) : -1; }
    QString opening() const { return opening_; }
    bool exporting() const { return exporting_; }
    bool canImport() const;
    bool canExport() const;
    QString exportText() const;
    bool empty() const;
    QVariantList chips() const;
    QVariantList groups() const;
    QString message() const { return message_; }
    // The voices the filter lets through, in shelf order.
    std::vector<VoiceItem> shown() const;
    // The style the import page adds to: the filter, else pop.
    int importStyle() const { return static_cast<int>(filter_.value_or(ReferenceStyle::pop)); }

    // -1 clears the filter.
    Q_INVOKABLE void choose(int style);
    Q_INVOKABLE void toggle(const QString& voiceId);
    Q_INVOKABLE void openPressed(const QString& voiceId);
    QCoro::Task<> open(std::string voiceId);
    Q_INVOKABLE void restyle(const QString& voiceId, int style);
    Q_INVOKABLE void remove(const QString& voiceId);
    // The import page closed with this many voices added (negative: closed without adding).
    Q_INVOKABLE void imported(int count);
    Q_INVOKABLE void exportPressed();
    QCoro::Task<> exportShown();

  signals:
    void inputsChanged();
    void changed();
    void canImportChanged();
    // A voice was opened as a take: the page shows the Take tab.
    void opened();
    // A brief message for the tab's message area.
    void told(const QString& message);

  private:
    void _listen();
    void _changed();
    void _engineChanged();
    void _tell(QString text);

    QPointer<RigController> rig_;
    QPointer<VoiceShelf> shelf_;
    QPointer<QQuickItem> exportAnchor_;
    std::vector<QMetaObject::Connection> listening_;
    std::shared_ptr<ExportPlatform> platform_;
    std::function<QDateTime()> now_;
    std::optional<ReferenceStyle> filter_;
    QString opening_;
    bool exporting_ = false;
    bool canImport_ = false;
    QSet<QString> expanded_;
    QString message_;
};

}  // namespace ondrel::app

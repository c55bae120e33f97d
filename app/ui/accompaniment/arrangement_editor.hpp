#pragma once
// The song plan editor of the accompaniment page's "Song plan" tab: a view model over one working
// plan kept as song plan JSON, checked and performed after every change, with its problems, its
// preview, the transport of the engine's guitar, and the plans kept in the arrangement book.
//
// Every change made through the screen goes through _edit, which applies it, clears the message
// and the export's limits, and compiles the plan before the screen is told (one `changed`). The
// fields of the screen are built from `fields` and `cards`, which are announced only when the
// generation rises (a plan opened, a section added, removed, moved or given another style), never
// while typing.
//
// Everything runs on the UI thread. The engine is reached through the rig controller alone, with
// expected requests, so a refusal is the editor's to show. The 500 ms watch of the guitar's
// position runs on the injected clock.
#include "app/accompaniment/arrangement_book.hpp"
#include "app/accompaniment/midi_file.hpp"
#include "app/accompaniment/performer.hpp"
#include "app/accompaniment/song_plan.hpp"
#include "app/engine/clock.hpp"
#include "app/l10n/strings.hpp"
#include "app/protocol/json.hpp"
#include "app/rig/rig_controller.hpp"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ondrel::app {

class AccompanimentPage;

class ArrangementEditor : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(ArrangementEditorModel)
    // The rig controller (a RigController), the arrangement book (an ArrangementBook) and the page
    // (an AccompanimentPageModel: its switches and its MIDI export); other objects count as none.
    Q_PROPERTY(ondrel::app::RigController* rig READ rig WRITE setRig NOTIFY changed)
    Q_PROPERTY(QObject* book READ bookObject WRITE setBook NOTIFY changed)
    Q_PROPERTY(QObject* page READ pageObject WRITE setPage NOTIFY changed)
    // The MIDI button, where the page anchors a sharing sheet.
    Q_PROPERTY(QQuickItem* exportKey READ exportKey WRITE setExportKey NOTIFY changed)

    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(int generation READ generation NOTIFY generationChanged)
    Q_PROPERTY(int selected READ selected NOTIFY changed)
    // Built afresh at each generation: the plan-level fields and one map a section card.
    Q_PROPERTY(QVariantMap fields READ fields NOTIFY generationChanged)
    Q_PROPERTY(QVariantList cards READ cards NOTIFY generationChanged)
    Q_PROPERTY(QString tempoHint READ tempoHint NOTIFY changed)
    Q_PROPERTY(QString meterHint READ meterHint NOTIFY changed)
    Q_PROPERTY(QStringList names READ names NOTIFY changed)
    Q_PROPERTY(bool canDelete READ canDelete NOTIFY changed)
    Q_PROPERTY(QStringList problems READ problems NOTIFY changed)
    Q_PROPERTY(QString moreProblems READ moreProblems NOTIFY changed)
    Q_PROPERTY(bool playable READ playable NOTIFY changed)
    Q_PROPERTY(QString previewTitle READ previewTitle NOTIFY changed)
    Q_PROPERTY(QStringList previewLines READ previewLines NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(QStringList exportLimits READ exportLimitLines NOTIFY changed)
    // The transport row, redrawn at every change of the rig controller too.
    Q_PROPERTY(QString playText READ playText NOTIFY transportChanged)
    Q_PROPERTY(bool updating READ updating NOTIFY transportChanged)
    Q_PROPERTY(QString loopText READ loopText NOTIFY transportChanged)
    Q_PROPERTY(bool loopEnabled READ loopEnabled NOTIFY transportChanged)
    Q_PROPERTY(bool looping READ looping NOTIFY transportChanged)
    Q_PROPERTY(bool noTransport READ noTransport NOTIFY transportChanged)
    Q_PROPERTY(bool stalled READ stalled NOTIFY transportChanged)
    Q_PROPERTY(QString positionText READ positionText NOTIFY transportChanged)
    // The guitar's tick for the roll's play head, -1 when it has none.
    Q_PROPERTY(qint64 guitarTick READ guitarTick NOTIFY transportChanged)
    // The screen's own literals in its language.
    Q_PROPERTY(QString deleteText READ deleteText CONSTANT)
    Q_PROPERTY(QStringList styleLabels READ styleLabels CONSTANT)

public:
    static constexpr int shownProblems = 12;
    static constexpr Millis watchEvery{500};

    explicit ArrangementEditor(QObject* parent = nullptr);
    ~ArrangementEditor() override;

    // ---- inputs ----
    RigController* rig() const;
    void setRig(RigController* rig);
    QObject* bookObject() const;
    void setBook(QObject* book);
    QObject* pageObject() const;
    void setPage(QObject* page);
    QQuickItem* exportKey() const { return exportKey_; }
    void setExportKey(QQuickItem* item);
    // The switches, when there is no page (the page's own switches win when there is one).
    void setPlayThroughRig(bool on) { playThroughRig_ = on; }
    void setMuteInput(bool on) { muteInput_ = on; }
    // The export operation (by default the page's exportMidi).
    using Exporter = std::function<QCoro::Task<>(std::vector<std::uint8_t> bytes, QString name)>;
    void setExporter(Exporter exporter) { exporter_ = std::move(exporter); }
    // The clock of the watch (by default the event loop's timers); it outlives the editor.
    void setClock(Clock* clock) { clock_ = clock; }

    // ---- state ----
    const std::optional<Json>& plan() const { return plan_; }
    const QString& name() const { return name_; }
    void setName(const QString& name);
    int generation() const { return generation_; }
    int selected() const { return selected_; }
    bool looping() const { return looping_; }
    const QString& message() const { return message_; }
    const std::optional<accompaniment::Performance>& performance() const { return performance_; }
    const std::vector<accompaniment::PlanProblem>& planProblems() const { return problems_; }
    const std::optional<std::vector<accompaniment::MidiLimit>>& limits() const { return exportLimits_; }
    bool stalled() const { return stalled_; }
    bool watching() const { return watchToken_ != 0; }
    // Whether the book's load started by start() is still running.
    bool loadingBook() const { return loadingBook_; }

    QVariantMap fields() const;
    QVariantList cards() const;
    QString tempoHint() const;
    QString meterHint() const;
    QStringList names() const;
    bool canDelete() const;
    QStringList problems() const;
    QString moreProblems() const;
    bool playable() const { return performance_.has_value(); }
    QString previewTitle() const;
    QStringList previewLines() const;
    QStringList exportLimitLines() const;
    QString playText() const;
    bool updating() const;
    QString loopText() const;
    bool loopEnabled() const;
    bool noTransport() const;
    QString positionText() const;
    qint64 guitarTick() const;
    QString deleteText() const;
    QStringList styleLabels() const;

    // The example plan in the language of the texts, and its name.
    static Json examplePlan(const S& s);
    static QString exampleName(const S& s);
    // The chord text of a list of chord changes ("Am | . . G").
    static QString barsOf(const Json& chords, int beats);

    // ---- operations ----
    // The first showing: the example plan while there is none, then the book's current plan once
    // the book has loaded.
    Q_INVOKABLE void start();
    QCoro::Task<> startLoading();
    // Opens a copy of the plan under the name.
    void open(const QString& name, const Json& plan);
    // Applies a change of the working plan, clears the message and the limits, checks.
    void edit(const std::function<void(Json&)>& change);

    Q_INVOKABLE void setTempo(const QString& text);
    Q_INVOKABLE void setBeats(const QString& text);
    Q_INVOKABLE void setUnit(int unit);
    Q_INVOKABLE void setTiming(const QString& text);
    Q_INVOKABLE void setVelocity(const QString& text);
    Q_INVOKABLE void setSectionName(int index, const QString& text);
    // "strum", "arpeggio" or "riff".
    Q_INVOKABLE void setSectionStyle(int index, const QString& style);
    Q_INVOKABLE void setSectionBars(int index, const QString& text);
    Q_INVOKABLE void setSectionRepeats(int index, const QString& text);
    Q_INVOKABLE void setSectionTempo(int index, const QString& text);
    Q_INVOKABLE void setSectionMeter(int index, const QString& text);
    Q_INVOKABLE void setSectionTab(int index, const QString& text);
    Q_INVOKABLE void setSectionSubdivision(int index, int subdivision);
    Q_INVOKABLE void setSectionChords(int index, const QString& text);
    Q_INVOKABLE void setSectionPattern(int index, const QString& text);
    Q_INVOKABLE void setSectionAccents(int index, const QString& text);
    Q_INVOKABLE void setSectionMute(int index, bool on);
    Q_INVOKABLE void select(int index);
    Q_INVOKABLE void move(int index, int step);
    Q_INVOKABLE void remove(int index);
    Q_INVOKABLE void addSection();
    Q_INVOKABLE void openNamed(const QString& name);
    Q_INVOKABLE void newPlan();

    QCoro::Task<> save();
    QCoro::Task<> deletePlan();
    QCoro::Task<> exportPlan();
    QCoro::Task<> play();
    QCoro::Task<> loop(bool on);
    QCoro::Task<> stop();

    // The same for QML, started and not awaited.
    Q_INVOKABLE void savePressed();
    Q_INVOKABLE void deletePressed();
    Q_INVOKABLE void exportPressed();
    Q_INVOKABLE void playPressed();
    Q_INVOKABLE void loopToggled(bool on);
    Q_INVOKABLE void stopPressed();

    // The stored form of a typed number: the whole number it reads as, else the text as typed.
    static Json numberOrText(const QString& text);

signals:
    void changed();
    void nameChanged();
    void generationChanged();
    void transportChanged();

private:
    S texts() const;
    void check();
    void redraw();
    bool hasGuitar() const;
    bool transport() const;
    const GuitarMeter* guitarMeter() const;
    bool guitarPlaying() const;
    const accompaniment::PlayedSection* part() const;
    Json* sectionAt(Json& plan, int index) const;
    void editSection(int index, const std::function<void(Json&)>& change);
    QCoro::Task<bool> ask(Command command);
    void watchIt();
    void unwatch();
    void poll(std::uint64_t token);
    void setStalled(bool on);
    bool throughRig() const;
    bool muted() const;

    QPointer<RigController> rig_;
    QPointer<accompaniment::ArrangementBook> book_;
    QPointer<AccompanimentPage> page_;
    QPointer<QQuickItem> exportKey_;
    QMetaObject::Connection rigConnection_;
    QMetaObject::Connection metersConnection_;
    // Whether the last meters told of a playing song: a meters message while none plays, and none
    // played before, changes nothing shown.
    bool heardGuitar_ = false;
    QMetaObject::Connection bookConnection_;
    bool playThroughRig_ = false;
    bool muteInput_ = false;
    Exporter exporter_;
    std::unique_ptr<Clock> ownClock_;
    Clock* clock_ = nullptr;

    std::optional<Json> plan_;
    QString name_;
    std::optional<accompaniment::Performance> performance_;
    std::vector<accompaniment::PlanProblem> problems_;
    int generation_ = 0;
    int selected_ = 0;
    bool looping_ = false;
    QString message_;
    std::optional<std::vector<accompaniment::MidiLimit>> exportLimits_;
    bool started_ = false;
    bool loadingBook_ = false;

    // The watch: a token of the running timer (0 for none), the tick of the last poll.
    std::uint64_t watchToken_ = 0;
    std::uint64_t watchCount_ = 0;
    std::optional<std::int64_t> lastTick_;
    int stillPolls_ = 0;
    bool stalled_ = false;
};

}  // namespace ondrel::app

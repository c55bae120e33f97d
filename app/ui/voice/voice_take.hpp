#pragma once
// The Take tab's model: records voice takes with the engine (optionally judged against the
// engine's click, whose settings it takes over for the take and gives back), follows the rig
// controller's list of sung takes (a new take is shown at once; a report arriving later moves
// nothing), keeps a take on the kept-takes shelf with the engine's own WAV bytes, opens and deletes
// kept takes, clears the session, caches the remarks of the shown report, and runs the editor's
// transport, view, gestures and annotations on its state.
//
// Everything runs on the UI thread. The asynchronous operations (recording against the click,
// keeping, opening a kept take) check after every wait that the model still exists; keeping
// finishes storing the take even when the model has gone meanwhile.
#include "app/rig/rig_controller.hpp"
#include "app/ui/voice/take_tool_state.hpp"
#include "app/ui/voice/voice_report_cards.hpp"
#include "app/ui/voice/voice_take_painter.hpp"
#include "app/voice/shelf.hpp"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace ondrel::app {

class TakeToolModel : public QObject, public TakeToolActions {
    Q_OBJECT
    QML_NAMED_ELEMENT(TakeToolModel)
    Q_PROPERTY(ondrel::app::RigController* rig READ rig WRITE setRig NOTIFY inputsChanged)
    Q_PROPERTY(QObject* shelf READ shelfObject WRITE setShelf NOTIFY inputsChanged)
    Q_PROPERTY(QObject* kept READ keptObject WRITE setKept NOTIFY inputsChanged)
    Q_PROPERTY(bool hasTake READ hasTake NOTIFY changed)
    Q_PROPERTY(bool hasTakes READ hasTakes NOTIFY changed)
    Q_PROPERTY(bool canRecord READ canRecord NOTIFY changed)
    Q_PROPERTY(bool recording READ recording NOTIFY changed)
    Q_PROPERTY(QString recordedTime READ recordedTime NOTIFY changed)
    Q_PROPERTY(bool keepable READ keepable NOTIFY changed)
    Q_PROPERTY(bool isKept READ isKept NOTIFY changed)
    Q_PROPERTY(bool keeping READ keeping NOTIFY changed)
    Q_PROPERTY(bool hasKept READ hasKept NOTIFY changed)
    Q_PROPERTY(QStringList takeLabels READ takeLabels NOTIFY changed)
    Q_PROPERTY(int takeIndex READ takeIndex NOTIFY changed)
    Q_PROPERTY(int takeCount READ takeCount NOTIFY changed)
    Q_PROPERTY(bool againstShown READ againstShown NOTIFY changed)
    Q_PROPERTY(bool againstClick READ againstClick WRITE setAgainstClick NOTIFY changed)
    Q_PROPERTY(int tempo READ tempo NOTIFY changed)
    Q_PROPERTY(bool playing READ playing NOTIFY changed)
    Q_PROPERTY(bool zoomed READ zoomed NOTIFY changed)
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY changed)
    Q_PROPERTY(bool loop READ loop WRITE setLoop NOTIFY changed)
    Q_PROPERTY(QVariantList layerStates READ layerStates NOTIFY changed)
    Q_PROPERTY(QString whereText READ whereText NOTIFY changed)
    Q_PROPERTY(QString gapsText READ gapsText NOTIFY changed)
    Q_PROPERTY(int phraseCount READ phraseCount NOTIFY changed)
    Q_PROPERTY(double position READ position NOTIFY changed)
    Q_PROPERTY(double viewStart READ viewStart NOTIFY changed)
    Q_PROPERTY(double viewSpan READ viewSpan NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY told)
    // The actions the report panel works through; it rebuilds at every change of the tool.
    Q_PROPERTY(QObject* reportActions READ reportActions CONSTANT)

  public:
    explicit TakeToolModel(QObject* parent = nullptr);
    ~TakeToolModel() override;

    void setRig(RigController* rig);
    QObject* shelfObject() const;
    void setShelf(QObject* shelf);
    QObject* keptObject() const;
    void setKept(QObject* kept);
    RigController* rig() const { return rig_; }

    // ---- what the tab shows ----
    bool hasTake() const { return state_.take != nullptr; }
    bool hasTakes() const;
    bool canRecord() const;
    bool recording() const;
    QString recordedTime() const;
    // The take has an asset and is not kept.
    bool keepable() const;
    // The take's kept id names a voice of the kept shelf.
    bool isKept() const;
    bool keeping() const { return state_.keeping; }
    bool hasKept() const;
    // The picker's entries, newest first, and the shown take's entry (-1 for none).
    QStringList takeLabels() const;
    int takeIndex() const;
    int takeCount() const;
    // Whether the judge-against-the-click row applies.
    bool againstShown() const;
    bool againstClick() const { return state_.againstClick; }
    void setAgainstClick(bool on);
    int tempo() const;
    bool playing() const;
    bool zoomed() const;
    bool hasSelection() const { return state_.selection.has_value(); }
    bool loop() const { return state_.loop; }
    void setLoop(bool loop);
    QVariantList layerStates() const;
    QString whereText() const;
    QString gapsText() const;
    int phraseCount() const;
    double position() const { return state_.position; }
    double viewStart() const { return state_.viewStart; }
    double viewSpan() const;
    QString message() const { return message_; }

    // ---- the toolbar ----
    Q_INVOKABLE void recordPressed();
    QCoro::Task<> record();
    void stop();
    Q_INVOKABLE void keepPressed();
    QCoro::Task<> keep();
    // Shows the picker's entry (newest first), stopping a running playback first.
    Q_INVOKABLE void pick(int index);
    // After "Clear" in the dialog: forgets the session's takes.
    Q_INVOKABLE void clear();
    // After the kept-takes dialog chose a voice: stops playback, loads it and plays it whole.
    Q_INVOKABLE void openKeptPressed(const QString& voiceId);
    QCoro::Task<> openKept(std::string voiceId);
    // The kept-takes dialog's delete action.
    Q_INVOKABLE void deleteKept(const QString& voiceId);

    // ---- the editor ----
    Q_INVOKABLE void playPressed();
    void play();
    Q_INVOKABLE void toStart();
    Q_INVOKABLE void zoomIn();
    Q_INVOKABLE void zoomOut();
    Q_INVOKABLE void zoomSelection();
    Q_INVOKABLE void wholeTake();
    Q_INVOKABLE void toggleLayer(int layer);
    // The note dialog's answer; blank adds nothing.
    Q_INVOKABLE void annotate(const QString& text);
    Q_INVOKABLE void selectPhrase(int index);
    Q_INVOKABLE void tap(double x, double y, double width, double height);
    Q_INVOKABLE void dragStart(double x, double width);
    Q_INVOKABLE void dragMove(double x, double width);
    Q_INVOKABLE void dragEnd();
    Q_INVOKABLE void overviewAt(double x, double width);

    // ---- TakeToolActions ----
    const TakeToolState& state() const override { return state_; }
    void select(std::optional<std::pair<double, double>> span, std::optional<TakeNote> note) override;
    void unannotate(const Annotation& annotation) override;
    void keepRemark(const Remark& remark) override;
    void hearIn(ReferenceStyle style) override;
    void compareWith(std::optional<std::string> voiceId) override;
    const std::vector<Remark>& remarksOf(const TakeReport& report) override;

    // How many times the remarks were computed (a cache miss).
    int remarksComputed() const { return remarksComputed_; }
    // The canvas's picture and the overview strip of the shown take, as they are now.
    QObject* reportActions() { return &reportActions_; }
    // The reference shelf's voices, none without a shelf.
    const std::vector<VoiceItem>& shelfVoices() const override;

    TakePicture picture();
    OverviewPainter overview(const TakeInks& inks);
    // The clock that names kept takes (the local time now by default).
    void setNow(std::function<QDateTime()> now) { now_ = std::move(now); }

  signals:
    void inputsChanged();
    void changed();
    // A brief message for the page's message area.
    void told(const QString& message);

  private:
    void _listen();
    void _changed() { _follow(false); }
    // A change of the rig, the shelves or (metersAlone) a meters message.
    void _follow(bool metersAlone);
    void _show(std::shared_ptr<SungTake> take);
    void _giveMetronomeBack();
    void _keepAnnotations();
    void _sortAnnotations();
    void _tell(const QString& text);

    QPointer<RigController> rig_;
    QPointer<VoiceShelf> shelf_;
    QPointer<VoiceShelf> kept_;
    std::vector<QMetaObject::Connection> listening_;
    TakeToolState state_;
    // What the meters made of the tool when it last notified.
    struct MetersShown {
        double recorded = 0;
        std::optional<double> playhead;
        bool recording = false;
        std::int64_t takes = -1;
        bool operator==(const MetersShown&) const = default;
    };
    MetersShown metersShown_;
    QString message_;
    int remarksComputed_ = 0;
    std::function<QDateTime()> now_;
    TakeActionsObject reportActions_{this};
};

}  // namespace ondrel::app

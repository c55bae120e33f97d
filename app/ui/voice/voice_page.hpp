#pragma once
// The voice section's screen model: while the section is shown it polls the engine's live voice
// every 50 ms into one feed of pitch readings that its Pitch tab draws and its drill and live tabs
// read; the Pitch tab's target note and melody following (four clicks of the engine metronome,
// then the chosen figure scrolls towards the present and is scored note by note, with a take
// recorded against it where the engine keeps voice takes).
//
// Everything runs on the UI thread, on the rig controller's clock. Following waits for the
// engine's replies; after each wait it goes on only while the model exists and its run is still
// the current following. The metronome settings taken over for the count-in are given back (as an
// expected request) when following stops, the section is left or the model goes away.
#include "app/rig/rig_controller.hpp"
#include "app/ui/voice/voice_live.hpp"
#include "app/ui/voice/voice_trace.hpp"
#include "app/voice/follow.hpp"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <memory>
#include <optional>

namespace ondrel::app {

class VoicePage : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(VoicePageModel)
    Q_PROPERTY(ondrel::app::RigController* rig READ rig WRITE setRig NOTIFY rigChanged)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(QObject* feed READ feedObject NOTIFY rigChanged)
    Q_PROPERTY(int tab READ tab WRITE setTab NOTIFY tabChanged)
    // -1 for no melody, else the figure's index.
    Q_PROPERTY(int figure READ figureIndex WRITE setFigureIndex NOTIFY changed)
    // -1 for no target note, else its MIDI number (36 to 84).
    Q_PROPERTY(int target READ targetNote WRITE setTargetNote NOTIFY changed)
    Q_PROPERTY(QStringList melodies READ melodies NOTIFY changed)
    // The note menu: its texts and their MIDI numbers (-1 for "None").
    Q_PROPERTY(QStringList notes READ notes NOTIFY changed)
    Q_PROPERTY(QVariantList noteValues READ noteValues NOTIFY changed)
    Q_PROPERTY(bool following READ following NOTIFY changed)
    Q_PROPERTY(bool recording READ recording NOTIFY polled)
    Q_PROPERTY(int followTake READ followTakeNumber NOTIFY polled)
    Q_PROPERTY(QString readout READ readout NOTIFY polled)

public:
    static constexpr int takeTab = 1;
    static constexpr int lowestNote = 36;
    static constexpr int highestNote = 84;

    explicit VoicePage(QObject* parent = nullptr);
    ~VoicePage() override;

    void setRig(RigController* rig);
    RigController* rig() const { return rig_; }
    bool active() const { return active_; }
    void setActive(bool active);
    PitchFeed* feed() const { return feed_.get(); }
    QObject* feedObject() const { return feed_.get(); }
    int tab() const { return tab_; }
    void setTab(int tab);

    std::optional<Figure> figure() const { return figure_; }
    int figureIndex() const { return figure_ ? static_cast<int>(*figure_) : -1; }
    void setFigureIndex(int figure);
    std::optional<int> target() const { return target_; }
    int targetNote() const { return target_.value_or(-1); }
    void setTargetNote(int note);
    QStringList melodies() const;
    QStringList notes() const;
    QVariantList noteValues() const;

    bool polling() const { return watchedBefore_.has_value(); }
    bool following() const { return following_; }
    bool recording() const { return recording_; }
    std::optional<std::int64_t> followTake() const { return followTake_; }
    int followTakeNumber() const { return followTake_ ? static_cast<int>(*followTake_) : -1; }
    std::optional<double> start() const { return start_; }
    const MelodyScore* score() const { return score_ ? &*score_ : nullptr; }
    // The followed melody: the figure from the target (57 without one), none without a figure.
    std::optional<TimedMelody> tune() const;
    TraceFrame traceFrame() const;
    QString readout() const;

    // Follows the melody.
    QCoro::Task<> followMelody();
    // The Follow button: follows the melody, or stops following while it runs.
    Q_INVOKABLE void followPressed();
    // "See it": the Take tab.
    Q_INVOKABLE void openTake() { setTab(takeTab); }

signals:
    void rigChanged();
    void activeChanged();
    void tabChanged();
    void changed();
    // After every poll: the trace, the readout and the follow status follow it.
    void polled();

private:
    void _later();
    void _sync();
    void _release();
    void _read();
    void _stopFollowing();
    void _changeMelody(std::optional<Figure> figure, std::optional<int> target);

    QPointer<RigController> rig_;
    std::unique_ptr<PitchFeed> feed_;
    bool active_ = false;
    int tab_ = 0;
    Ticker poll_;
    std::optional<bool> watchedBefore_;
    std::optional<int> target_;
    std::optional<Figure> figure_;
    std::optional<double> start_;
    std::optional<MelodyScore> score_;
    bool following_ = false;
    std::uint64_t followRun_ = 0;
    std::optional<Metronome> metronome_;
    bool recording_ = false;
    std::optional<std::size_t> takesBefore_;
    std::optional<std::int64_t> followTake_;
};

// Makes the shell build the voice section from the voice page.
void registerVoicePage();

}  // namespace ondrel::app

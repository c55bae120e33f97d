#pragma once
// What the voice screens share: the list of pitch readings an owner takes from the engine's live
// voice every 50 ms and keeps for 10 s (PitchFeed), the owner's periodic tick on the injected clock
// (Ticker), and the live tool that turns the readings into running measures of the voice: the range
// of held notes, the vibrato of the note held now, and the present and longest phrase (LiveTool).
//
// Everything runs on the UI thread. Only the owner writes a feed; the tools read it and follow its
// heard notification.
#include "app/engine/clock.hpp"
#include "app/protocol/message.hpp"
#include "app/rig/rig_controller.hpp"
#include "app/voice/drill.hpp"
#include "app/voice/live.hpp"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace ondrel::app {

// Runs an action every period on a clock until stopped or destroyed. The next tick is scheduled
// before the action runs, so an action may stop its own ticker. The clock outlives the ticker.
class Ticker {
public:
    Ticker() = default;
    ~Ticker() { stop(); }
    Ticker(const Ticker&) = delete;
    Ticker& operator=(const Ticker&) = delete;

    void start(Clock& clock, Millis period, std::function<void()> action);
    void stop() { action_.reset(); }
    bool running() const { return action_ != nullptr; }

private:
    std::shared_ptr<std::function<void()>> action_;
};

// The readings of one owner: oldest first, the last 10 s on the owner's stopwatch (a reading
// exactly 10 s old stays), and a counter raised after every poll.
class PitchFeed : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(PitchFeed)
    QML_UNCREATABLE("a voice screen's readings")
    Q_PROPERTY(int heard READ heard NOTIFY heardChanged)

public:
    static constexpr double window = 10;

    // The stopwatch starts now on the clock, which outlives the feed.
    explicit PitchFeed(Clock& clock, QObject* parent = nullptr);

    const std::vector<PitchSample>& readings() const { return readings_; }
    // The stopwatch's seconds.
    double seconds() const;
    int heard() const { return heard_; }

    // The MIDI number of a voice message: 12 × log2(hertz / 440) + 69, none without a pitch.
    static std::optional<double> midiOf(const Voice& voice);

    // Appends a reading and drops those older than 10 s before it.
    void append(PitchSample reading);
    // Appends what the rig heard since the previous take and returns it: each voice message that
    // told its audio moment at that moment on the stopwatch, in order, those before the stopwatch
    // or not after the newest reading left out; from an engine that tells none (and before the
    // first voice message), the latest voice now.
    std::vector<PitchSample> take(const RigController& rig);
    // The next take starts from the voice messages heard after now.
    void skipHeard(const RigController& rig) { voicesTaken_ = rig.voicesHeard(); }
    // Raises the counter and tells the followers.
    void raise();
    // The seconds of sound each reading's pitch is the mean of, from the engine's sample rate
    // (pitchReadingSpan); the owner sets it as it reads.
    double readingSpan() const { return span_; }
    void setReadingSpan(double seconds) { span_ = seconds; }

signals:
    void heardChanged();

private:
    Clock& clock_;
    Millis started_;
    std::vector<PitchSample> readings_;
    std::uint64_t voicesTaken_ = 0;
    int heard_ = 0;
    double span_ = 0;
};

// The live tool's model: its own running measures over the feed's readings, caught up at once with
// what the feed already holds and then at every poll.
class LiveTool : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(LiveToolModel)
    Q_PROPERTY(QObject* feed READ feedObject WRITE setFeed NOTIFY feedChanged)
    Q_PROPERTY(bool hasRange READ hasRange NOTIFY changed)
    Q_PROPERTY(QString range READ range NOTIFY changed)
    Q_PROPERTY(QString semitones READ semitones NOTIFY changed)
    Q_PROPERTY(bool hasVibrato READ hasVibrato NOTIFY changed)
    Q_PROPERTY(QString vibrato READ vibrato NOTIFY changed)
    Q_PROPERTY(QString phrase READ phrase NOTIFY changed)
    Q_PROPERTY(QString longest READ longest NOTIFY changed)

public:
    explicit LiveTool(QObject* parent = nullptr);

    QObject* feedObject() const;
    void setFeed(QObject* feed);
    void setFeed(PitchFeed* feed);

    const LiveVoice& voice() const { return voice_; }
    bool hasRange() const { return voice_.lowest() && voice_.highest(); }
    // rangeName of the lowest and highest note, "" without a range.
    QString range() const;
    QString semitones() const;
    bool hasVibrato() const { return voice_.vibrato().has_value(); }
    QString vibrato() const;
    QString phrase() const;
    QString longest() const;

    // Start again: empty measures; only readings after now count.
    Q_INVOKABLE void reset();

signals:
    void feedChanged();
    void changed();

private:
    void _catchUp();

    QPointer<PitchFeed> feed_;
    QMetaObject::Connection heard_;
    LiveVoice voice_;
    double last_ = -std::numeric_limits<double>::infinity();
};

}  // namespace ondrel::app

#pragma once
// The looper view's rules: each of the looper's four tracks from the engine's meters (its state,
// progress ring and status line), which small buttons act, the level and feedback controls, and
// the actions, all sent through the rig controller. The ring is a painter of its own.
#include "app/protocol/message.hpp"
#include "app/protocol/state.hpp"
#include "app/rig/rig_controller.hpp"
#include "app/ui/block_follower.hpp"

#include <QColor>
#include <QObject>
#include <QQuickPaintedItem>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>

namespace ondrel::app {

class S;

inline constexpr int looperTracks = 4;
// The ring fills once every this many seconds while a loop is being laid down.
inline constexpr double recordingLap = 8;

// The track's meter: the first of the meters' loops for the block and track, else an empty track.
LoopMeter loopMeterOf(const Meters& meters, std::int64_t block, std::int64_t track);
// The ring's fill, 0 to 1 (not clamped).
double loopProgress(const LoopMeter& meter);

struct TrackLook {
    LoopState state = LoopState::empty;
    double progress = 0;
    QString status;       // the state label and, unless empty, " · " and the loop length
    int icon = 0;         // the big button's icon: 0 record, 1 play, 2 layers
    bool stopped = false;  // the first small button plays (else it stops)
    QString firstText;    // "Play" or "Stop"
    bool smallEnabled = false;
};
TrackLook trackLook(const LoopMeter& meter, const S& texts);

class LooperModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ondrel::app::RigController* controller READ controller WRITE setController NOTIFY controllerChanged)
    Q_PROPERTY(qint64 blockId READ blockId WRITE setBlockId NOTIFY blockIdChanged)
    // An inspected block's asset, drawn in place of the rig's block (a still preview: it takes no input).
    Q_PROPERTY(QString asset READ asset WRITE setAsset NOTIFY blockIdChanged)
    Q_PROPERTY(bool known READ known NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(bool bypassed READ bypassed NOTIFY changed)
    Q_PROPERTY(int position READ position NOTIFY changed)
    // Each track: {state, progress, status, icon, stopped, firstText, smallEnabled, level, feedback}.
    Q_PROPERTY(QVariantList tracks READ tracks NOTIFY changed)
    Q_PROPERTY(QString undoText READ undoText NOTIFY changed)
    Q_PROPERTY(QString clearText READ clearText NOTIFY changed)
    Q_PROPERTY(QString levelText READ levelText NOTIFY changed)
    Q_PROPERTY(QString feedbackText READ feedbackText NOTIFY changed)
  public:
    explicit LooperModel(QObject* parent = nullptr);
    RigController* controller() const { return follow_.controller(); }
    void setController(RigController* controller);
    qint64 blockId() const { return follow_.blockId(); }
    void setBlockId(qint64 id);
    QString asset() const { return asset_; }
    void setAsset(const QString& asset);
    bool known() const { return known_; }
    QString title() const { return title_; }
    bool bypassed() const { return bypassed_; }
    int position() const;
    QVariantList tracks() const { return tracks_; }
    const std::vector<TrackLook>& looks() const { return looks_; }
    QString undoText() const;
    QString clearText() const;
    QString levelText() const;
    QString feedbackText() const;

    // The big button: record, whatever the state.
    Q_INVOKABLE void record(int track);
    // Play when stopped, else stop; nothing while the track is empty.
    Q_INVOKABLE void playOrStop(int track);
    Q_INVOKABLE void undo(int track);
    Q_INVOKABLE void clear(int track);
    Q_INVOKABLE void setLevel(int track, double value);
    Q_INVOKABLE void setFeedback(int track, double value);

  signals:
    void controllerChanged();
    void blockIdChanged();
    void changed();

  private:
    const Block* block() const;
    // metersAlone: after a meters message, which tells the tracks' progress.
    void refresh(bool metersAlone = false);
    void send(int track, LoopAction action);
    void control(int index, double value);

    BlockFollower follow_;
    QString asset_;
    bool known_ = false;
    QString title_;
    bool bypassed_ = false;
    std::vector<TrackLook> looks_;
    QVariantList tracks_;
};

// The progress ring: a full circle in the track colour and, over it, an arc in the state colour
// from the top, clockwise over the progress.
class LooperRing : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor colour READ colour WRITE setColour NOTIFY inputsChanged)
    Q_PROPERTY(QColor trackColour READ trackColour WRITE setTrackColour NOTIFY inputsChanged)
    Q_PROPERTY(qreal progress READ progress WRITE setProgress NOTIFY inputsChanged)
  public:
    explicit LooperRing(QQuickItem* parent = nullptr);
    QColor colour() const { return colour_; }
    void setColour(const QColor& colour);
    QColor trackColour() const { return track_; }
    void setTrackColour(const QColor& colour);
    qreal progress() const { return progress_; }
    void setProgress(qreal progress);
    // The arc's sweep in degrees (0 when there is none).
    double sweep() const;
    void paint(QPainter* painter) override;

  signals:
    void inputsChanged();

  private:
    QColor colour_ = Qt::white;
    QColor track_ = Qt::gray;
    qreal progress_ = 0;
};

}  // namespace ondrel::app

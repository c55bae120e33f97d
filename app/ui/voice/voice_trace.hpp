#pragma once
// The Pitch tab's drawing and texts: the moving trace of the sung pitch on a note grid, with a
// target band or the scrolling notes of a followed melody (paintTrace, drawn by TracePainter), the
// one-line readout of the present note (readoutOf), and the list of singing measures that the kept
// takes and the references show (ProfileMeasures).
#include "app/voice/drill.hpp"
#include "app/voice/profile.hpp"

#include <QAbstractListModel>
#include <QColor>
#include <QPainter>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QSizeF>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <utility>
#include <vector>

namespace ondrel::app {

class S;

// What one frame of the trace shows.
struct TraceFrame {
    std::vector<PitchSample> readings;
    double now = 0;                      // the present, seconds on the readings' clock
    std::optional<int> target;           // the target band (none with a melody)
    double seconds = 10;                 // the width of the time window
    std::optional<TimedMelody> melody;   // a followed melody, one beat a second
    double start = 0;                    // the melody's beat 0 (now while none has started)
};

struct TraceInks {
    QColor outline{0x3a, 0x3f, 0x4a};
    QColor faint{0x9a, 0xa0, 0xab};
    QColor signalInk{0x59, 0xc7, 0x9e};
    QColor accentInk{0xff, 0xb8, 0x4a};
};

// The bottom of the 14-semitone range: the centre less 7, the centre being the melody's middle,
// else the target, else the median of the pitched readings (57 without one).
double traceLow(const TraceFrame& frame);
// The reference the trace's colour is judged against at a time: the target without a melody, else
// the note of the melody sounding then (none between and around its notes).
std::optional<int> traceReference(const TraceFrame& frame, double time);
void paintTrace(QPainter& painter, QSizeF size, const TraceFrame& frame, const TraceInks& inks);

// The readout line: the present note, or its distance from the reference note, then the melody's
// score or, from 21 pitched readings on, the share of them within 25 cents of the note.
QString readoutOf(const S& s, const std::vector<PitchSample>& readings, std::optional<int> note, bool withMelody,
                  std::optional<int> percent);
// A frequency read as the nearest note (A4 = 440 Hz): its name and octave, two spaces, and the
// signed whole cents from it ("A3  +0").
QString pitchReading(double hertz);
// A whole number with "+" in front when it is 0 or more ("+12", "+0", "-4").
QString signedWhole(double value);

class VoicePage;

// The trace on the screen, redrawn from its page at every poll and every change of the page's
// choices; its frame and inks are set on the UI thread before it repaints.
class TracePainter : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(TracePainter)
    // The VoicePageModel whose readings are drawn.
    Q_PROPERTY(QObject* page READ pageObject WRITE setPage NOTIFY pageChanged)
    Q_PROPERTY(QColor outline READ outline WRITE setOutline NOTIFY inksChanged)
    Q_PROPERTY(QColor faint READ faint WRITE setFaint NOTIFY inksChanged)
    Q_PROPERTY(QColor signalInk READ signalInk WRITE setSignalInk NOTIFY inksChanged)
    Q_PROPERTY(QColor accentInk READ accentInk WRITE setAccentInk NOTIFY inksChanged)

public:
    explicit TracePainter(QQuickItem* parent = nullptr);

    QObject* pageObject() const;
    void setPage(QObject* page);
    QColor outline() const { return inks_.outline; }
    void setOutline(const QColor& colour) { setInk(inks_.outline, colour); }
    QColor faint() const { return inks_.faint; }
    void setFaint(const QColor& colour) { setInk(inks_.faint, colour); }
    QColor signalInk() const { return inks_.signalInk; }
    void setSignalInk(const QColor& colour) { setInk(inks_.signalInk, colour); }
    QColor accentInk() const { return inks_.accentInk; }
    void setAccentInk(const QColor& colour) { setInk(inks_.accentInk, colour); }

    void setFrame(TraceFrame frame);
    const TraceFrame& frame() const { return frame_; }
    void paint(QPainter* painter) override;

signals:
    void pageChanged();
    void inksChanged();

private:
    void setInk(QColor& ink, const QColor& colour);
    void refresh();

    QPointer<VoicePage> page_;
    std::vector<QMetaObject::Connection> connections_;
    TraceFrame frame_;
    TraceInks inks_;
};

// Rows of singing measures, each a label and a value text; the first tone measure carries the
// heading of the tone measures.
class ProfileMeasures : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT

public:
    enum Role { labelRole = Qt::UserRole + 1, valueRole, headingRole };

    explicit ProfileMeasures(QObject* parent = nullptr);
    void setMeasures(std::vector<std::pair<ProfileMeasure, QString>> measures);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    static bool isTone(ProfileMeasure measure);
    // The heading above the first tone measure, "" on the other rows.
    QString headingAt(int row) const;

private:
    std::vector<std::pair<ProfileMeasure, QString>> measures_;
};

}  // namespace ondrel::app

#pragma once
// How a take is drawn: the take canvas (TakePainter: phrases, selection, waveform, the pitch lane
// with its grid, target notes, sung-note bars, trace and register breaks, remark marks,
// annotations, ruler and markers) and the overview strip under it (OverviewPainter). Both draw
// only what they are handed and hold no state of their own; TakeCanvas and TakeOverview put them
// on the screen from a take tool's state.
#include "app/ui/voice/take_tool_state.hpp"
#include "app/ui/theme.hpp"

#include <QColor>
#include <QPainter>
#include <QPointer>
#include <QPolygonF>
#include <QQuickPaintedItem>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace ondrel::app {

// The palette roles the take views draw with (the dark palette until set).
struct TakeInks {
    QColor outline = QColor::fromRgba(0xFF363B45);
    QColor ink = QColor::fromRgba(stageInk);
    QColor faint = QColor::fromRgba(0xFF8D93A0);
    QColor surface = QColor::fromRgba(0xFF1D2026);
    QColor background = QColor::fromRgba(0xFF14161A);
    QColor accentInk = QColor::fromRgba(0xFFFFB84A);
    QColor signalInk = QColor::fromRgba(0xFF59C79E);
    QColor signalText = QColor::fromRgba(0xFF59C79E);
    QColor danger = QColor::fromRgba(0xFFF2605F);
};

// The two fixed colours of the take views: how close a note was, what kind a remark is.
inline constexpr QRgb takeAmber = 0xFFFFB84A;
inline constexpr QRgb takeGreen = 0xFF59C79E;

// A remark to mark on the canvas and its title.
struct TakeRemarkMark {
    Remark remark;
    QString title;
};

// What the canvas shows.
struct TakePicture {
    std::shared_ptr<const SungTake> take;
    std::shared_ptr<const TakeReport> report;  // none until the analysis arrives
    std::pair<double, double> view{0, 1};      // visible span, seconds
    double position = 0;
    std::optional<std::pair<double, double>> selection;
    std::optional<double> playhead;  // the engine's voice playback position
    std::optional<TakeNote> note;    // the selected sung note
    std::set<TakeLayer> layers{TakeLayer::notes, TakeLayer::pitch, TakeLayer::breaks, TakeLayer::remarks};
    QString breakLabel = QStringLiteral("register");
    std::vector<TakeRemarkMark> remarks;  // empty when the remarks layer is hidden
};

struct TakeLanes {
    QRectF pitch;
    QRectF wave;
    QRectF ruler;
};

class TakePainter {
  public:
    static constexpr double rulerHeight = 18;

    TakePainter(TakePicture picture, TakeInks inks = {}) : picture_(std::move(picture)), inks_(std::move(inks)) {}

    // The pitch lane (top 60 % above the ruler), the wave lane under it and the 18-pixel ruler.
    static TakeLanes lanes(QSizeF size);
    // The lowest and highest MIDI value shown: the notes, voiced frames and target notes less and
    // plus 1.5, widened to an octave around their middle; 48 to 72 with none (or no report).
    static std::pair<double, double> pitchRange(const TakeReport* report);
    // The y of a MIDI value in a lane from top to bottom, 8 pixels kept free at both ends.
    static double yOf(double midi, double top, double bottom, std::pair<double, double> range);
    // The ruler's step for a view length on a width: the first of 0.1 s ... 60 s that spans 70
    // pixels, else 120 s.
    static double rulerStep(double width, double viewLength);
    // A tick's label: "0.25", "1.5" under a second's step; "5 s", "1:00.0" from one on.
    static QString rulerLabel(double time, double step);

    // The bar and label colours of a sung note by its error in cents (none: no number).
    static std::pair<QColor, QColor> noteInks(std::optional<double> error, const TakeInks& inks);

    // Where a remark's mark stands: its bar, its row (0 lowest) and whether its label is drawn.
    struct RemarkPlace {
        double x0 = 0;
        double x1 = 0;
        int row = 0;
        bool labelled = true;
        RemarkKind kind = RemarkKind::work;
        QString title;
    };
    // The marks of the remarks in order, those wholly outside the view left out.
    std::vector<RemarkPlace> remarkPlaces(double width) const;
    // The pieces of the pitch trace in a lane: the pen lifts at unvoiced frames and at steps of
    // more than 2 semitones.
    std::vector<QPolygonF> tracePieces(const QRectF& lane, double width) const;

    // The x of a time on a canvas of the width.
    double x(double time, double width) const;
    const TakePicture& picture() const { return picture_; }

    void paint(QPainter& painter, QSizeF size) const;

  private:
    void _waveform(QPainter& painter, const QRectF& lane, double width) const;
    void _pitchLane(QPainter& painter, const QRectF& lane, double width) const;
    void _remarks(QPainter& painter, const QRectF& lane, double width) const;
    void _annotations(QPainter& painter, const QRectF& lane, double width) const;
    void _ruler(QPainter& painter, const QRectF& lane, double width) const;

    TakePicture picture_;
    TakeInks inks_;
};

// The strip of the whole take under the canvas: peaks, lost stretches in red, the visible span
// when zoomed and the play head.
class OverviewPainter {
  public:
    OverviewPainter(std::vector<double> peaks, double seconds, std::vector<std::pair<double, double>> gaps,
                    std::optional<std::pair<double, double>> view, std::optional<double> playhead, TakeInks inks = {})
        : peaks_(std::move(peaks)),
          seconds_(seconds),
          gaps_(std::move(gaps)),
          view_(view),
          playhead_(playhead),
          inks_(std::move(inks)) {}

    // A gap's rectangle on a strip of the size: at least one pixel wide.
    QRectF gapRect(std::pair<double, double> gap, QSizeF size) const;
    void paint(QPainter& painter, QSizeF size) const;

  private:
    std::vector<double> peaks_;
    double seconds_ = 0;
    std::vector<std::pair<double, double>> gaps_;  // (start, length) seconds
    std::optional<std::pair<double, double>> view_;
    std::optional<double> playhead_;
    TakeInks inks_;
};

class TakeToolModel;

// A painted item of a take tool: repainted at every change of the tool.
class TakeToolPainted : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(QObject* tool READ toolObject WRITE setTool NOTIFY toolChanged)
    Q_PROPERTY(QColor outline MEMBER outline_ NOTIFY inksChanged)
    Q_PROPERTY(QColor ink MEMBER ink_ NOTIFY inksChanged)
    Q_PROPERTY(QColor faint MEMBER faint_ NOTIFY inksChanged)
    Q_PROPERTY(QColor surface MEMBER surface_ NOTIFY inksChanged)
    Q_PROPERTY(QColor background MEMBER background_ NOTIFY inksChanged)
    Q_PROPERTY(QColor accentInk MEMBER accentInk_ NOTIFY inksChanged)
    Q_PROPERTY(QColor signalInk MEMBER signalInk_ NOTIFY inksChanged)
    Q_PROPERTY(QColor signalText MEMBER signalText_ NOTIFY inksChanged)
    Q_PROPERTY(QColor danger MEMBER danger_ NOTIFY inksChanged)

  public:
    explicit TakeToolPainted(QQuickItem* parent = nullptr);
    QObject* toolObject() const;
    void setTool(QObject* tool);
    TakeToolModel* tool() const;
    TakeInks inks() const;

  signals:
    void toolChanged();
    void inksChanged();

  private:
    QPointer<QObject> tool_;  // a TakeToolModel
    QMetaObject::Connection listening_;
    QColor outline_, ink_, faint_, surface_, background_, accentInk_, signalInk_, signalText_, danger_;
};

// The take canvas: the tool's picture, and its taps and drags handed back to the tool.
class TakeCanvas : public TakeToolPainted {
    Q_OBJECT
    QML_NAMED_ELEMENT(TakeCanvas)
  public:
    explicit TakeCanvas(QQuickItem* parent = nullptr) : TakeToolPainted(parent) {}
    void paint(QPainter* painter) override;
};

// The overview strip of the tool's take.
class TakeOverview : public TakeToolPainted {
    Q_OBJECT
    QML_NAMED_ELEMENT(TakeOverview)
  public:
    explicit TakeOverview(QQuickItem* parent = nullptr) : TakeToolPainted(parent) {}
    void paint(QPainter* painter) override;
};

}  // namespace ondrel::app

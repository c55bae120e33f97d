#pragma once
// A window of a guitar neck drawn to the proportions of a 647.7 mm scale: the tapering board with
// its grain and inlays, fret wires, the nut or the wire before the window, strings by gauge, the
// notes as coloured marks naming the note and its degree, and the fret numbers. A long window
// scrolls sideways inside the width it is given.
#include <QColor>
#include <QPainter>
#include <QQuickPaintedItem>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <utility>
#include <vector>

namespace ondrel::app {

class S;

// One mark: string 0 is the lowest-pitched (drawn at the bottom), fret 0 the open string.
struct FretNote {
    int string = 0;
    int fret = 0;
    QString name;
    int interval = 0;  // semitones above the root; its value modulo 12 picks the colour
    QString degree;
    friend bool operator==(const FretNote&, const FretNote&) = default;
};

namespace fretboard {

inline constexpr double scaleLength = 647.7;  // mm
inline constexpr double labelMargin = 70;     // left of the first wire
inline constexpr double rightRoom = 16;       // of the available width, right of the last wire

// Millimetres from the nut to fret wire n.
double wireDistance(double n);

// The geometry of one window at one available width; lengths in logical pixels.
class Neck {
public:
    Neck(int firstFret, int frets, double availableWidth);

    int firstFret() const { return firstFret_; }
    int frets() const { return frets_; }
    int last() const { return firstFret_ + frets_; }
    // Pixels per millimetre, 2.6 … 3.4.
    double scale() const { return scale_; }
    // The neck position of the drawing's left edge, in mm.
    double from() const;
    double x(int wire) const;
    double widthAt(double x) const;
    double middleY() const;
    // y of string i of count strings at x; a lone string lies on the centre line.
    double stringY(int i, int count, double x) const;
    double width() const;
    double height() const;

private:
    int firstFret_ = 0;
    int frets_ = 0;
    double scale_ = 3.4;
};

// The first scroll offset on a viewport that wide: the focus's high end in view, the wire
// before its low end kept at least 24 px from the left edge.
double lead(const Neck& neck, std::optional<std::pair<int, int>> focus, double viewport);
// The gauge in mm of string k of count strings (the lowest string the thickest whatever the count).
double gauge(int k, int count);
inline bool wound(double gauge) { return gauge > 0.5; }
QRgb intervalColour(int interval);
// The frets with inlays, whose numbers are in the stronger ink.
bool inlayFret(int fret);

struct Colours {
    QRgb ink = 0;
    QRgb faint = 0;
};

// The whole drawing of the neck at (0, 0), neck.width() × neck.height().
void paint(QPainter& painter, const Neck& neck, const QStringList& strings, const std::vector<FretNote>& notes,
           Colours colours);

// "Fretboard, frets 0 to 12: string 1 fret 3 G, degree 1, …", every mark named.
QString description(const S& texts, int firstFret, int last, const std::vector<FretNote>& notes);

}  // namespace fretboard

class FretboardView : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    // The open strings' labels, lowest-pitched first.
    Q_PROPERTY(QStringList strings READ strings WRITE setStrings NOTIFY stringsChanged)
    // The marks, as maps with string, fret, name, interval and degree.
    Q_PROPERTY(QVariantList notes READ noteList WRITE setNoteList NOTIFY notesChanged)
    Q_PROPERTY(int firstFret READ firstFret WRITE setFirstFret NOTIFY windowChanged)
    Q_PROPERTY(int frets READ frets WRITE setFrets NOTIFY windowChanged)
    // Two frets (lowest, highest) that the first scroll position brings into view; empty: none.
    Q_PROPERTY(QVariantList fretFocus READ focusList WRITE setFocusList NOTIFY fretFocusChanged)
    // The sideways scroll offset, 0 … drawing width less the item's width.
    Q_PROPERTY(double scrollX READ scrollX WRITE setScrollX NOTIFY scrollChanged)
    Q_PROPERTY(double drawingWidth READ drawingWidth NOTIFY layoutChanged)
    Q_PROPERTY(QString description READ description NOTIFY descriptionChanged)

public:
    explicit FretboardView(QQuickItem* parent = nullptr);

    QStringList strings() const { return strings_; }
    void setStrings(const QStringList& strings);
    const std::vector<FretNote>& notes() const { return notes_; }
    void setNotes(std::vector<FretNote> notes);
    QVariantList noteList() const;
    void setNoteList(const QVariantList& notes);
    int firstFret() const { return firstFret_; }
    void setFirstFret(int fret);
    int frets() const { return frets_; }
    void setFrets(int frets);
    std::optional<std::pair<int, int>> focus() const { return focus_; }
    void setFretFocus(std::optional<std::pair<int, int>> focus);
    QVariantList focusList() const;
    void setFocusList(const QVariantList& focus);
    double scrollX() const { return scroll_; }
    void setScrollX(double x);
    double drawingWidth() const { return neck_.width(); }
    const fretboard::Neck& neck() const { return neck_; }
    QString description() const;

    void paint(QPainter* painter) override;

signals:
    void stringsChanged();
    void notesChanged();
    void windowChanged();
    void fretFocusChanged();
    void scrollChanged();
    void layoutChanged();
    void descriptionChanged();

protected:
    void geometryChange(const QRectF& now, const QRectF& before) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void layout();
    double maxScroll() const;

    QStringList strings_;
    std::vector<FretNote> notes_;
    int firstFret_ = 0;
    int frets_ = 12;
    std::optional<std::pair<int, int>> focus_;
    fretboard::Neck neck_{0, 12, 0};
    double scroll_ = 0;
    bool placed_ = false;  // the lead offset is given once, at the first layout
    double pressX_ = 0;
    double pressScroll_ = 0;
};

}  // namespace ondrel::app

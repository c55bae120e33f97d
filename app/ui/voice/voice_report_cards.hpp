#pragma once
// The take tool's report panel: the column of cards that reads the shown take, its report, the
// picked note and stretch, the remarks in the chosen style, the style statistics and a reference
// voice. reportCards makes the whole column from a holder of the take tool's state; it is made
// again on every rebuild of the tool and keeps nothing. ReportPanelModel is its QML face: one row
// per card, and the invokables the cards' taps and choices call, which go to the take tool's
// actions.
#include "app/ui/stroke_icon.hpp"
#include "app/ui/voice/take_tool_state.hpp"
#include "app/ui/voice/voice_report.hpp"
#include "app/voice/compare.hpp"

#include <QAbstractListModel>
#include <QColor>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <string_view>
#include <string>
#include <utility>
#include <vector>

namespace ondrel::app {

class S;

enum class CardKind { analysing, rows, remarks, reference, annotations, gestures };

struct RemarkTile {
    Remark remark;
    QString title;   // the remark's title and start time
    QString detail;  // the remark's detail text
};

struct RemarksPart {
    std::vector<QString> styles;  // the seven style items, in menu order
    int chosen = 0;               // the chosen style's place among them
    QString thresholds;
    QString count;
    std::vector<RemarkTile> tiles;
    QString caution;
};

// A line of the reference card: a group heading, or a measure with the take's and the voice's values.
struct ReferenceLine {
    bool heading = false;
    std::string key;  // "take-reference-" and the measure's name; empty for a heading
    QString label;
    QString values;
};

struct ReferencePart {
    std::vector<QString> items;     // "No voice", then one per candidate voice
    std::vector<std::string> ids;   // the candidates' ids, one per item after the first
    int picked = 0;                 // 0 for no voice
    QString hint;                   // the pick hint without a picked voice
    QString columns;                // the column line with one
    std::vector<ReferenceLine> lines;
    QString caution;
};

struct AnnotationTile {
    Annotation annotation;
    QString when;  // its start, or its start and end
};

struct ReportCard {
    CardKind kind = CardKind::rows;
    std::string key;  // the element key; empty for a card without one
    QString title;    // as given; drawn in capitals
    std::vector<ReportRow> rows;
    QString text;  // the analysing line and the gesture hint
    std::optional<RemarksPart> remarks = std::nullopt;
    std::optional<ReferencePart> reference = std::nullopt;
    std::vector<AnnotationTile> annotations;
};

// ---- the cards, one by one ----

ReportCard noteCard(const S& s, const TakeNote& note);
// None when the stretch holds no note of the report.
std::optional<ReportCard> stretchCard(const S& s, const TakeReport& report, std::pair<double, double> stretch);
// None without target notes and without a lateness against the click.
std::optional<ReportCard> targetCard(const S& s, const TakeReport& report);
// Reads the remarks through the actions, which brings the thresholds and statistics up to date.
ReportCard remarksCard(const S& s, TakeToolActions& actions, const TakeReport& report);
// None without style statistics.
std::optional<ReportCard> compareCard(const S& s, const TakeToolState& state, const TakeReport& report);
// None when the shelf holds no analysed voice other than the take itself.
std::optional<ReportCard> referenceCard(const S& s, const TakeToolState& state, const std::vector<VoiceItem>& shelf,
                                        const TakeReport& report);
ReportCard annotationsCard(const S& s, const std::vector<Annotation>& annotations);
std::vector<ReportCard> sectionCards(const S& s, const TakeReport& report);
ReportCard stylesCard(const S& s, const std::vector<StyleStanding>& standings);
ReportCard cautionsCard(const S& s, const std::vector<std::string>& cautions);

// The whole column, in order, each card under its condition.
std::vector<ReportCard> reportCards(const S& s, TakeToolActions& actions);

// What a tap on a remark selects: from 0.05 s before its start (not below 0) to 0.05 s after the
// later of its end and its start plus 0.1 s, within the take (taken as at least 0.01 s long).
std::pair<double, double> remarkStretch(const Remark& remark, double takeSeconds);
// What a tap on an annotation selects: its span, or none (clearing the selection) for a point.
std::optional<std::pair<double, double>> annotationStretch(const Annotation& annotation);

// "take-reference-" names: vibratoShare, vibratoRate, ...
std::string_view nameOf(CompareMeasure measure);

// ---- QML ----

// The take tool's actions as a QML value: the host sets the actions and calls notify() after
// every rebuild of its state; the panel follows `changed`.
class TakeActionsObject : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(TakeActions)
    QML_UNCREATABLE("made by the take tool")

  public:
    explicit TakeActionsObject(TakeToolActions* actions = nullptr, QObject* parent = nullptr)
        : QObject(parent), actions_(actions) {}

    TakeToolActions* actions() const { return actions_; }
    void setActions(TakeToolActions* actions);
    // The state changed: every panel on these actions builds again.
    void notify() { emit changed(); }

  signals:
    void changed();

  private:
    TakeToolActions* actions_;
};

// The report panel's cards as a list model. Building follows the actions' changes and the
// language one event-loop turn later, so that a tap's handler never sees its own card go.
class ReportPanelModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ondrel::app::TakeActionsObject* actions READ actions WRITE setActions NOTIFY actionsChanged)
    Q_PROPERTY(bool french READ french WRITE setFrench NOTIFY frenchChanged)

  public:
    enum Role {
        KindRole = Qt::UserRole + 1,
        KeyRole,
        TitleRole,
        RowsRole,
        TextRole,
        RemarksRole,
        ReferenceRole,
        AnnotationsRole,
    };

    explicit ReportPanelModel(QObject* parent = nullptr);

    TakeActionsObject* actions() const { return actions_; }
    void setActions(TakeActionsObject* actions);
    bool french() const { return french_; }
    void setFrench(bool french);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const std::vector<ReportCard>& cards() const { return cards_; }
    // Builds the cards now; what the queued rebuild runs.
    Q_INVOKABLE void rebuild();

    Q_INVOKABLE void tapRemark(int index);
    Q_INVOKABLE void keepRemark(int index);
    Q_INVOKABLE void chooseStyle(int index);
    Q_INVOKABLE void pickReference(int index);
    Q_INVOKABLE void tapAnnotation(int index);
    Q_INVOKABLE void deleteAnnotation(int index);
    // A row's colour for a card at `place`: the role (-1 for none) from the palette in force there.
    Q_INVOKABLE QColor rowInk(QObject* place, int ink) const;
    // A remark kind's colour at `place`: for the icon (good signalInk) or the title (good signalText).
    Q_INVOKABLE QColor remarkInk(QObject* place, int kind, bool icon) const;

  signals:
    void actionsChanged();
    void frenchChanged();

  private:
    void _soon();
    const ReportCard* _find(CardKind kind) const;
    QVariantMap _data(const ReportCard& card) const;

    QPointer<TakeActionsObject> actions_;
    QMetaObject::Connection following_;
    bool french_ = false;
    bool pending_ = false;
    std::vector<ReportCard> cards_;
    std::vector<QVariantMap> shown_;  // the cards as the view reads them
};

// The panel's small stroke icons: "thumb-up", "tool", "ear", "bookmark", "close".
class ReportIcon : public StrokeIcon {
    Q_OBJECT
    QML_ELEMENT
  public:
    explicit ReportIcon(QQuickItem* parent = nullptr) : StrokeIcon(20, parent) {}
    void paint(QPainter* painter) override;
};

}  // namespace ondrel::app

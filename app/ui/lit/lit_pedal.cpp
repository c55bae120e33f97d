/*
 * Computes a pedal's layout from a block, a size and control values, and feeds it to the view as a
 * list model, a label list and plain properties. pedalLayout is a pure calculation: it matches
 * controls to named places, puts the rest in a grid, then prints labels and narrows crowded names.
 * LitPedalModel runs it on every refresh, hands the spots to LitControlList and swaps in the new
 * layout. Edits take the opposite path: setControl and toggleBypass only ask the rig controller
 * and leave the stored layout untouched. LitRules hands QML the painters' margins and the choice
 * of lighting.
 */
#include "app/ui/lit/lit_pedal.hpp"

#include "app/l10n/strings.hpp"
#include "app/rig/rig_controller.hpp"
#include "app/ui/gear/gear.hpp"
#include "app/ui/lit/lit_knob.hpp"
#include "app/ui/lit/lit_lever.hpp"
#include "app/ui/lit/lit_painters.hpp"
#include "app/ui/movable.hpp"

#include <QVariantMap>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ondrel::app {

namespace {

QString lower(const std::string& text) {
    return QString::fromStdString(text).toLower();
}

// The keys are a contract with the view that draws the labels; alignment goes out as a plain int.
QVariantMap labelMap(const SilkLabel& label) {
    return {{QStringLiteral("x"), label.box.x()},
            {QStringLiteral("y"), label.box.y()},
            {QStringLiteral("width"), label.box.width()},
            {QStringLiteral("height"), label.box.height()},
            {QStringLiteral("text"), label.text},
            {QStringLiteral("size"), label.size},
            {QStringLiteral("bold"), label.bold},
            {QStringLiteral("lines"), label.lines},
            {QStringLiteral("align"), static_cast<int>(label.align)},
            {QStringLiteral("centred"), label.centredVertically},
            {QStringLiteral("opacity"), label.opacity}};
}

}  // namespace

// The mini's numbers fill PedalSizes in declaration order, so reordering that struct's fields
// would silently change them. Every other form takes the struct's defaults.
PedalSizes pedalSizes(Form form) {
    if (form == Form::pedalMini) return {40, 30, 17, 52, 10, 15};
    return {};
}

QColor inkFor(const QColor& paint) {
    return QColor::fromRgba(relativeLuminance(paint) > 0.45 ? darkInk : lightInk);
}

// Compares the stored index rather than indexing the vector, so an unknown or negative control
// gives nullopt instead of reading out of range.
std::optional<std::pair<QPointF, double>> PedalLayout::knobOf(int control) const {
    for (const ControlSpot& spot : controls) {
        if (spot.index == control) return std::pair{spot.centre, spot.radius};
    }
    return std::nullopt;
}

// The stop lies on the knob's 270° sweep, 3 outside its edge, with y down. At t = 0 the angle is
// 135° (lower left), so the text is right-aligned and its box ends at the anchor; at t = 0.5 it is
// 270° (the top), so the box is centred on the anchor; at t = 1 it is 45° and the text starts
// there. The ±0.3 band keeps stops near the vertical centred.
SilkLabel detentLabel(QPointF c, double r, double t, const QString& text) {
    const double a = (t * 270 + 135) * std::numbers::pi / 180;
    const QPointF anchor = c + QPointF(std::cos(a), std::sin(a)) * (r + 3);
    SilkLabel label{.box = {}, .text = text, .size = 7.5};
    double left = anchor.x() - 23;
    if (std::cos(a) < -0.3) {
        left = anchor.x() - 46;
        label.align = Qt::AlignRight;
    } else if (std::cos(a) > 0.3) {
        left = anchor.x();
        label.align = Qt::AlignLeft;
    }
    // Stops in the upper part get their 9-high box wholly above the anchor, clear of the knob; the
    // others are centred on the anchor's height.
    const double top = std::sin(a) < -0.3 ? anchor.y() - 9 : anchor.y() - 4.5;
    label.box = QRectF(left, top, 46, 9);
    label.centredVertically = true;
    return label;
}

// The stops spread over 1.3 radii around the centre: with r = 20, t = 0 is 13 above and t = 1 is
// 13 below. The −5 centres the 10-high box on that height.
SilkLabel stopLabel(QPointF c, double r, double t, const QString& text, bool highlighted) {
    return {.box = QRectF(c.x() + 0.55 * r + 4, c.y() + 1.3 * r * (t - 0.5) - 5, 52, 10),
            .text = text,
            .size = 8.5,
            .align = Qt::AlignLeft,
            .centredVertically = true,
            .opacity = highlighted ? 1.0 : 0.55};
}

PedalLayout pedalLayout(const Block& block, QSizeF size, const std::vector<double>& values, const QString& name,
                        const S* texts) {
    PedalLayout out;
    out.size = size;
    out.sizes = pedalSizes(block.form);
    const PedalSizes& sizes = out.sizes;
    const double w = size.width();
    const double h = size.height();
    out.paint = pedalPaint(block);
    out.ink = inkFor(out.paint);

    // Each control's place: the first whose name matches, ignoring case.
    std::vector<const Place*> placed(block.controls.size(), nullptr);
    std::vector<int> free;
    for (std::size_t i = 0; i < block.controls.size(); ++i) {
        const QString wanted = lower(block.controls[i].name);
        // The first match wins, and places are not used up: two controls of the same name land on
        // the same place. The pointers refer into block.layout.
        for (const Place& place : block.layout) {
            if (lower(place.control) == wanted) {
                placed[i] = &place;
                break;
            }
        }
        if (placed[i] == nullptr) free.push_back(static_cast<int>(i));
    }
    const int freeCount = static_cast<int>(free.size());
    // At least one column, since the row count divides by it. A width of 200 with 56-wide columns
    // gives 3; 7 free controls then round up to (7 + 2) / 3 = 3 rows.
    out.columns = std::max(1, static_cast<int>(std::floor(w / sizes.columnWidth)));
    out.rows = (freeCount + out.columns - 1) / out.columns;
    // Stacked from the bottom edge: 8 of margin, the footswitch, then 20 holding the 14-high lamp
    // and a gap of 6. At h = 300 with a footswitch of 48 the lamp starts at 224.
    out.lampTop = h - sizes.footswitch - 8 - 20;
    // Rows share what is left between the top 22 and the plate, which ends 6 above the lamp. With
    // lampTop 224, plate 36 and 2 rows: (224 − 36 − 6 − 22) / 2 = 80.
    out.rowPitch = out.rows > 0 ? (out.lampTop - sizes.plate - 6 - 22) / out.rows : 0;
    // The 16 leaves room for the name under each knob. On a very low pedal the pitch can go
    // negative, and the floor of 6 keeps the radius usable.
    out.freeRadius = std::max(6.0, std::min(sizes.knobRadius, (out.rowPitch - 16) / 2));

    // Counts only the controls without a place, so the grid fills without holes whichever controls
    // are placed.
    int k = 0;
    std::vector<std::size_t> names;  // the knobs' name labels among out.labels
    for (std::size_t i = 0; i < block.controls.size(); ++i) {
        const Control& control = block.controls[i];
        ControlSpot spot;
        spot.index = static_cast<int>(i);
        spot.value = i < values.size() ? values[i] : control.value;
        const QString engineName = QString::fromStdString(control.name);
        const QString controlName = texts != nullptr ? texts->rigControlName(engineName) : engineName;
        spot.label = controlName;
        spot.nameLabel = controlName;
        const QStringList fixed = selector(block.format, spot.index);
        if (const Place* place = placed[i]) {
            spot.kind = place->kind;
            spot.centre = QPointF(place->x * w, place->y * h);
            // The upper bound is itself at least 6 because std::clamp needs low ≤ high; a zero
            // width would otherwise give 6 and 0.
            spot.radius = std::clamp(sizes.knobRadius * place->size, 6.0, std::max(6.0, w / 2));
            if (place->label) spot.nameLabel = QString::fromStdString(*place->label);
            // A knob keeps its control name as its label even when the place prints another; for
            // the other kinds the printed name serves both.
            if (spot.kind != PlaceKind::knob) spot.label = spot.nameLabel;
        } else {
            const int row = k / out.columns;
            const int column = k % out.columns;
            // The last row is spread over its own count, so it stays centred: with 7 controls in 3
            // columns, row 2 holds 7 − 6 = 1, at w / 2.
            const int n = row == out.rows - 1 ? freeCount - out.columns * row : out.columns;
            spot.centre = QPointF(w / (n + 1) * (column + 1), out.rowPitch * row + 22 + out.freeRadius + 4);
            spot.radius = out.freeRadius;
            ++k;
        }
        if (spot.kind == PlaceKind::selector) {
            // The Off/On fallback goes to the options only; the printed stops below come from
            // fixed, so such a selector shows none.
            spot.options = fixed.isEmpty() ? QStringList{QStringLiteral("Off"), QStringLiteral("On")} : fixed;
        } else if (spot.kind == PlaceKind::knob) {
            spot.stops = fixed;
        }

        if (spot.radius >= labelledRadius) {
            const auto n = static_cast<int>(fixed.size());
            // At least two stops are needed, as t divides by n − 1.
            if (n >= 2) {
                for (int j = 0; j < n; ++j) {
                    const double t = static_cast<double>(j) / (n - 1);
                    if (spot.kind == PlaceKind::selector) {
                        // The stop nearest the value is highlighted: 0.4 with 3 stops gives 0.8,
                        // which rounds to stop 1.
                        const int at = static_cast<int>(std::lround(std::clamp(spot.value, 0.0, 1.0) * (n - 1)));
                        out.labels.push_back(stopLabel(spot.centre, spot.radius, t, fixed[j], j == at));
                    } else {
                        out.labels.push_back(detentLabel(spot.centre, spot.radius, t, fixed[j]));
                    }
                }
            }
            // A name of two words or more may take a second line where its knob's room is too
            // narrow for it ("Octave Up" beside "Octave Down"), rather than both being cut alike.
            const bool words = spot.nameLabel.trimmed().contains(u' ');
            // Kept as an index, since later push_backs may move the labels in memory.
            names.push_back(out.labels.size());
            out.labels.push_back({.box = QRectF(spot.centre.x() - 30, spot.centre.y() + spot.radius + 3, 60,
                                                words ? 2 * sizes.labelSize : sizes.labelSize),
                                  .text = spot.nameLabel,
                                  .size = sizes.labelSize,
                                  .lines = words ? 2 : 1});
        }
        out.controls.push_back(std::move(spot));
    }
    // Names of knobs that stand close together share the room between them: each keeps at most
    // half the way to its nearest neighbour on the same line, and its text is cut to that.
    for (const std::size_t i : names) {
        const QRectF box = out.labels[i].box;
        double half = box.width() / 2;
        for (const std::size_t j : names) {
            const QRectF other = out.labels[j].box;
            if (i == j || other.bottom() <= box.top() || other.top() >= box.bottom()) continue;
            half = std::min(half, std::abs(other.center().x() - box.center().x()) / 2 - 1);
        }
        // Knobs almost or exactly on top of each other would give a tiny or negative half; the box
        // stays at least 8 wide.
        half = std::max(half, 4.0);
        out.labels[i].box = QRectF(box.center().x() - half, box.top(), 2 * half, box.height());
    }

    out.labels.push_back({.box = QRectF(8, out.lampTop - sizes.plate - 6, w - 16, sizes.plate),
                          .text = name,
                          .size = sizes.plateSize,
                          .bold = true,
                          .lines = 2,
                          .centredVertically = true});
    out.lamp = QRectF(w / 2 - 7, out.lampTop, 14, 14);
    out.lampOn = !block.bypassed;
    out.footswitch = QRectF((w - sizes.footswitch) / 2, h - sizes.footswitch - 8, sizes.footswitch, sizes.footswitch);
    return out;
}

// ---- the control list ----

int LitControlList::rowCount(const QModelIndex& parent) const {
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : static_cast<int>(spots_.size());
}

QVariant LitControlList::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(spots_.size())) return {};
    const ControlSpot& spot = spots_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case indexRole: return spot.index;
    case kindRole: return static_cast<int>(spot.kind);
    case xRole: return spot.centre.x();
    case yRole: return spot.centre.y();
    case radiusRole: return spot.radius;
    case labelRole: return spot.label;
    case nameLabelRole: return spot.nameLabel;
    case optionsRole: return spot.options;
    case stopsRole: return spot.stops;
    case valueRole: return spot.value;
    default: return {};
    }
}

QHash<int, QByteArray> LitControlList::roleNames() const {
    return {{indexRole, "control"}, {kindRole, "kind"},   {xRole, "centreX"},       {yRole, "centreY"},
            {radiusRole, "radius"}, {labelRole, "label"}, {nameLabelRole, "nameLabel"}, {optionsRole, "options"},
            {stopsRole, "stops"},   {valueRole, "value"}};
}

// Rows count as the same when their number, indexes and kinds agree in order; anything else resets
// the model and makes views rebuild their items. Otherwise only the rows that differ are
// announced, so turning one knob of five sends one dataChanged.
void LitControlList::set(std::vector<ControlSpot> spots) {
    const bool sameRows = spots.size() == spots_.size() &&
                          std::equal(spots.begin(), spots.end(), spots_.begin(), [](const ControlSpot& a, const ControlSpot& b) {
                              return a.index == b.index && a.kind == b.kind;
                          });
    if (!sameRows) {
        beginResetModel();
        spots_ = std::move(spots);
        endResetModel();
        return;
    }
    for (std::size_t i = 0; i < spots.size(); ++i) {
        if (spots[i] == spots_[i]) continue;
        spots_[i] = std::move(spots[i]);
        const QModelIndex at = index(static_cast<int>(i));
        // No roles are named, which tells views that any of them may have changed.
        emit dataChanged(at, at);
    }
}

// ---- the pedal ----

LitPedalModel::LitPedalModel(QObject* parent) : QObject(parent), follow_(this, [this] { refresh(); }) {}

void LitPedalModel::setController(RigController* rig) {
    if (!follow_.setController(rig)) return;
    emit controllerChanged();
    refresh();
}

void LitPedalModel::setBlockId(qint64 id) {
    if (!follow_.setBlockId(id)) return;
    emit blockIdChanged();
    refresh();
}

void LitPedalModel::setAsset(const QString& asset) {
    if (asset == asset_) return;
    asset_ = asset;
    // The asset property shares this notify signal with blockId.
    emit blockIdChanged();
    refresh();
}

void LitPedalModel::setSize(QSizeF size) {
    if (size == size_) return;
    size_ = size;
    emit sizeChanged();
    refresh();
}

const Block* LitPedalModel::block() const {
    return follow_.shown(asset_);
}

// A preview has no place in the chain, so it gives −1 just as a missing block does.
int LitPedalModel::position() const {
    const Block* own = block();
    return own == nullptr || !asset_.isEmpty() ? -1
                                               : static_cast<int>(follow_.controller()->positionOf(*own));
}

// Builds the whole layout aside and swaps it in before labelsChanged and changed go out, so their
// handlers read the new state. Without a block the layout, controls and labels become empty, while
// the surface, knob model and decibels keep their last values; known tells the two cases apart.
void LitPedalModel::refresh() {
    const Block* own = block();
    known_ = own != nullptr;
    PedalLayout next;
    if (own != nullptr) {
        std::vector<double> values;
        for (std::size_t i = 0; i < own->controls.size(); ++i)
            values.push_back(follow_.controller()->controlValue(*own, static_cast<std::int64_t>(i)));
        const S texts = S::of(this);
        next = pedalLayout(*own, size_, values, heldName(*own, texts), &texts);
        surface_ = own->finish.surface;
        knobModel_ = own->finish.knob;
        decibels_ = own->format == Format::nam;
    }
    // Passed as a copy, because next still has to move into layout_ with its controls.
    controls_.set(next.controls);
    QVariantList labels;
    for (const SilkLabel& label : next.labels) labels.append(labelMap(label));
    layout_ = std::move(next);
    // Labels have their own signal, so a turned knob that alters no label does not make views
    // rebuild them.
    if (labels != labels_) {
        labels_ = labels;
        emit labelsChanged();
    }
    emit changed();
}

// Previews, NaN or infinite values and indexes outside the block's controls are dropped silently.
void LitPedalModel::setControl(int index, double value) {
    if (!asset_.isEmpty()) return;  // a preview
    const Block* own = block();
    if (!std::isfinite(value)) return;
    if (own == nullptr || index < 0 || index >= static_cast<int>(own->controls.size())) return;
    follow_.controller()->setControl(*own, index, value);
}

void LitPedalModel::toggleBypass() {
    if (!asset_.isEmpty()) return;
    const Block* own = block();
    if (own == nullptr) return;
    // Works on a copy because own points at a block held elsewhere, which the call may cause to
    // change.
    const Block copy = *own;
    follow_.controller()->setBypass(copy, !copy.bypassed);
}

// Only the scheme's name is added, so the path must bring the colon that follows it.
QString LitRules::programUrl() const {
    return QStringLiteral("qrc") + QString::fromLatin1(LitProgram::path());
}

int LitRules::tipDelay() const {
    return knobTooltipDelay;
}

// These forward the painters' own constants, so QML places each item with the margin its painter
// draws with.
qreal LitRules::enclosureMargin() const { return LitEnclosurePainter::marginOf; }
qreal LitRules::knobMargin() const { return LitKnobPainter::marginOf; }
qreal LitRules::leverMargin() const { return LitSelectorPainter::marginOf; }
qreal LitRules::footswitchMargin() const { return LitFootswitchPainter::marginOf; }
qreal LitRules::lampMargin() const { return LitLamp::marginOf; }

int LitRules::lighting(bool softwareSceneGraph) const {
    return static_cast<int>(lightingFor(LitProgram::loaded(), softwareSceneGraph));
}

}  // namespace ondrel::app

/*
 * Turns a rig block into the picture of an amplifier and publishes it to the views. The block's
 * finish is resolved to a dress of colours, the dress and the form give the rectangles of
 * cabinets, grilles, panel and name, and the panel's size gives its controls and labels. The draw
 * functions paint those parts either through the canvas's shader or as flat fills with soft
 * shadows, and each painter item wraps one of them. The model recomputes the whole chain on every
 * refresh and then signals what moved. Large blurs are shared between paints through a per-thread
 * cache.
 */
#include "app/ui/lit/lit_amp.hpp"

#include "app/l10n/strings.hpp"
#include "app/rig/rig_controller.hpp"
#include "app/ui/gear/gear.hpp"
#include "app/ui/studio_room.hpp"

#include <QPainter>
#include <QPainterPathStroker>
#include <QVariantMap>

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>

namespace ondrel::app {

namespace {

// Reads the top byte as alpha, unlike QColor's own constructor from a QRgb, so each constant needs
// its leading 0xFF: without it the colour would be fully transparent.
QColor rgb(QRgb value) {
    return QColor::fromRgba(value);
}

// Scales the alpha the colour already has instead of replacing it: 0.9 on a half-transparent
// colour gives 0.45.
QColor withAlpha(QColor colour, double alpha) {
    colour.setAlphaF(static_cast<float>(alpha * colour.alphaF()));
    return colour;
}

QPainterPath rounded(const QRectF& rect, double radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

QPainterPath disc(QPointF centre, double radius) {
    QPainterPath path;
    path.addEllipse(centre, radius, radius);
    return path;
}

QRectF around(QPointF centre, double width, double height) {
    return {centre.x() - width / 2, centre.y() - height / 2, width, height};
}

// The squared distance in RGB, with alpha left out. It is good for comparing two distances, not as
// a length, since no root is taken.
double distance(const QColor& a, const QColor& b) {
    const double r = a.redF() - b.redF();
    const double g = a.greenF() - b.greenF();
    const double bl = a.blueF() - b.blueF();
    return r * r + g * g + bl * bl;
}

QString lowerText(const std::string& text) {
    return QString::fromStdString(text).toLower();
}

// Finds a control's place by name, ignoring case, because the layout refers to controls by name
// and not by index. The first match wins, and null means the block gives the control no place. The
// index must be valid, and the pointer lasts only as long as the block's layout stays unchanged.
const Place* placeOf(const Block& block, std::size_t control) {
    const QString wanted = lowerText(block.controls[control].name);
    for (const Place& place : block.layout) {
        if (lowerText(place.control) == wanted) return &place;
    }
    return nullptr;
}

// The string keys are what a reader of these maps looks up, so a renamed key breaks its readers
// without a compile error. labelMap and the model's refresh add their own keys to this map.
QVariantMap rectMap(const QRectF& rect) {
    return {{QStringLiteral("x"), rect.x()},
            {QStringLiteral("y"), rect.y()},
            {QStringLiteral("width"), rect.width()},
            {QStringLiteral("height"), rect.height()}};
}

QVariantMap labelMap(const SilkLabel& label) {
    QVariantMap map = rectMap(label.box);
    map.insert({{QStringLiteral("text"), label.text},
                {QStringLiteral("size"), label.size},
                {QStringLiteral("bold"), label.bold},
                {QStringLiteral("lines"), label.lines},
                {QStringLiteral("align"), static_cast<int>(label.align)}});
    return map;
}

// Leaves the painter without a pen, the state drawAmp starts from, so that shapes drawn afterwards
// get no outline.
void line(QPainter& painter, QPointF from, QPointF to, const QColor& colour, double width) {
    painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(from, to);
    painter.setPen(Qt::NoPen);
}

// The blurred fills of the amplifier's large surfaces (the shadows under the tolex, the plate and
// the badge, and the shade inside the grille's frame), kept from one paint to the next. A blur
// depends on the path's shape, its colour, the sigma and the painter's scale, never on where the
// path stands: each is blurred once for a size and a scale and afterwards only drawn, where
// fillBlurred would blur whole-cabinet images on every paint. Painting runs on the render
// threads, so each thread keeps its own.
class KeptBlurs {
  public:
    // Draws a blurred path, from the cache when shape, colour, sigma and scale all match. The
    // comparison of scales is exact, so a changing zoom adds an image for each scale it passes
    // through.
    void fill(QPainter& painter, const QPainterPath& path, const QColor& colour, double sigma) {
        if (sigma <= 0) {
            painter.fillPath(path, colour);
            return;
        }
        const QTransform& world = painter.worldTransform();
        // The longer of the two transformed unit axes, so an uneven or rotated transform still
        // gets enough pixels. The floor of 0.01 keeps a collapsed transform from giving a zero
        // scale.
        const double scale = std::max(0.01, std::max(std::hypot(world.m11(), world.m12()), std::hypot(world.m21(), world.m22())));
        // A Gaussian has all but faded at three sigma, so this margin holds the whole soft edge. A
        // path of 100 by 50 with sigma 2.5 gets an area of 115 by 65, which at scale 2 is an image
        // of 230 by 130 pixels.
        const QRectF area = path.boundingRect().adjusted(-3 * sigma, -3 * sigma, 3 * sigma, 3 * sigma);
        // Moved so that the area's corner is at the origin: equal shapes at different places then
        // compare equal and share one image.
        const QPainterPath shape = path.translated(-area.topLeft());
        const QRgb rgba = colour.rgba();
        auto found = std::find_if(kept_.begin(), kept_.end(), [&](const Kept& k) {
            return k.sigma == sigma && k.scale == scale && k.colour == rgba && k.shape == shape;
        });
        if (found == kept_.end()) {
            const QSize pixels(std::max(1, static_cast<int>(std::ceil(area.width() * scale))),
                               std::max(1, static_cast<int>(std::ceil(area.height() * scale))));
            QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            {
                // The inner scope ends this painter before the blur works on the image, which must
                // not have a painter open on it at that time.
                QPainter into(&image);
                into.setRenderHint(QPainter::Antialiasing);
                into.scale(scale, scale);
                into.fillPath(shape, colour);
            }
            // The image is in device pixels, so sigma is scaled as well: 2.5 at scale 2 blurs by 5
            // pixels.
            gaussianBlur(image, sigma * scale, BlurEdge::decal);
            kept_.push_front({shape, rgba, sigma, scale, std::move(image)});
            bytes_ += kept_.front().image.sizeInBytes();
            // Drops the images used longest ago until the rest fit. The front one stays even if it
            // is over the limit alone, because it is about to be drawn. An image of 2000 by 1000
            // pixels takes 8,000,000 bytes, so about six of them fit.
            while (bytes_ > limit && kept_.size() > 1) {
                bytes_ -= kept_.back().image.sizeInBytes();
                kept_.pop_back();
            }
            found = kept_.begin();
        } else if (found != kept_.begin()) {
            // A hit moves to the front to keep the order of use that the eviction relies on. The
            // entry is moved out before the erase, and the iterator is taken anew because both
            // erase and push_front invalidate iterators of a deque.
            Kept used = std::move(*found);
            kept_.erase(found);
            kept_.push_front(std::move(used));
            found = kept_.begin();
        }
        // Drawn into the logical area, so the painter's transform puts it at its place. The image
        // size was rounded up to whole pixels, which squeezes it here by less than a pixel each
        // way.
        painter.drawImage(area, found->image);
    }

    // As castShadow: a wide soft shadow and a tight contact shadow, away from the light.
    void shadow(QPainter& painter, const QPainterPath& path, double h) {
        // The light direction points towards the light, so its negative carries the shadow away.
        // With h = 14 the wide shadow moves by 14 times that vector with sigma 12.6, and the
        // contact shadow by 2.52 times with a fixed sigma of 2.5.
        const QPointF away = -lightDirection;
        fill(painter, path.translated(away * h), QColor(0, 0, 0, qRound(0.38 * 255)), 0.9 * h);
        fill(painter, path.translated(away * (0.18 * h)), QColor(0, 0, 0, qRound(0.45 * 255)), 2.5);
    }

    // Each thread gets its own instance, so the deque needs no lock. The reference must not be
    // handed to another thread.
    static KeptBlurs& ofThisThread() {
        thread_local KeptBlurs blurs;
        return blurs;
    }

  private:
    static constexpr qsizetype limit = 48 * 1024 * 1024;  // the images' bytes a thread keeps
    struct Kept {
        QPainterPath shape;  // in the blurred image's own coordinates, before the scale
        QRgb colour;
        double sigma;
        double scale;
        QImage image;
    };
    std::deque<Kept> kept_;  // the last used first
    // The sum of the sizes of the images in kept_. It has to change with each insertion and
    // eviction; moving an entry to the front leaves it as it is.
    qsizetype bytes_ = 0;
};

// A painter item's whole drawing with drawn lighting, into a painter already placed at its part.
void paintDrawn(QPainter& painter, const std::function<void(LitCanvas&)>& draw) {
    LitCanvas canvas(&painter, Lighting::drawn);
    draw(canvas);
}

}  // namespace

// Built once, on first use. The order matters: ampDress picks by index from the hash of a block's
// name, so reordering or adding dresses would recolour blocks that name no colour.
const std::array<AmpDress, 4>& builtInDresses() {
    static const std::array<AmpDress, 4> dresses{{
        {std::nullopt, rgb(0xFF1C1C1F), rgb(0xFFC9A961), rgb(0xFFD8D2C2), rgb(0xFF4A4A52), rgb(0xFF1B1B1D), Weave::basket},
        {std::nullopt, rgb(0xFF5E3F27), rgb(0xFFC9CCD1), rgb(0xFF8A6535), rgb(0xFFA47E4C), rgb(0xFFB98A4E), Weave::striped},
        {std::nullopt, rgb(0xFFC6AC7C), rgb(0xFFEDE8DC), rgb(0xFF2A2A2A), rgb(0xFF8E7648), rgb(0xFFD9661F), Weave::basket},
        {std::nullopt, rgb(0xFF2B2D33), rgb(0xFFB7BBC2), rgb(0xFF50545C), rgb(0xFFC9CCD2), rgb(0xFF23262B), Weave::bright},
    }};
    return dresses;
}

// Chooses a built-in dress as the base and lets each readable value of the finish override its own
// field, so a finish that gives only a panel colour still comes out complete.
AmpDress ampDress(const Block& block) {
    const Finish& finish = block.finish;
    const std::optional<QColor> colour = hexColour(finish.color);
    const auto& dresses = builtInDresses();
    std::size_t base = 0;
    if (!colour) {
        // Without a readable colour the name decides, so a block looks the same each time: a hash
        // of 10 gives 10 % 4 = 2, the third dress.
        base = static_cast<std::size_t>(nameHash(block.name)) % dresses.size();
    } else {
        for (std::size_t i = 1; i < dresses.size(); ++i) {
            // The nearest tolex lends its panel, cloth and piping to the block's own colour. The
            // strict comparison keeps the earlier dress on a tie.
            if (distance(dresses[i].tolex, *colour) < distance(dresses[base].tolex, *colour)) base = i;
        }
    }
    const AmpDress& from = dresses[base];
    AmpDress dress = from;
    dress.tolex = colour.value_or(from.tolex);
    dress.panel = hexColour(finish.panel).value_or(from.panel);
    dress.grille = hexColour(finish.grille).value_or(from.grille);
    dress.thread = hexColour(finish.thread).value_or(from.thread);
    dress.piping = hexColour(finish.piping).value_or(from.piping);
    dress.weave = finish.weave.value_or(from.weave);
    // A weave given as other is painted as fine, so the dress handed on does not carry other.
    if (dress.weave == Weave::other) dress.weave = Weave::fine;
    // No fallback to the base here: an empty badge is meaningful, as the layouts centre the name
    // plate only when there is one.
    dress.badge = hexColour(finish.badge);
    return dress;
}

QColor inkOn(const QColor& colour) {
    return inkFor(colour);
}

// Asks the finish and not the dress, because ampDress fills in a grille colour for every block. An
// unreadable colour counts as no cloth, and headInto then puts the name on the tolex.
bool clothFront(const Block& block) {
    return hexColour(block.finish.grille).has_value();
}

// Needs a place on each side of the middle band. Places at y 0.3 and 0.7 make two rows; 0.3 and
// 0.5 do not, since 0.45 to 0.55 counts for neither. A block without places has one row.
bool twoRows(const Block& block) {
    const auto& places = block.layout;
    const bool high = std::any_of(places.begin(), places.end(), [](const Place& p) { return p.y < 0.45; });
    const bool low = std::any_of(places.begin(), places.end(), [](const Place& p) { return p.y > 0.55; });
    return high && low;
}

QString ampName(const Block& block) {
    if (!block.name.empty()) return QString::fromStdString(block.name);
    return QStringLiteral("Block ") + QString::number(block.id);
}

// Form::other counts as a pedal here, although ampLayout would lay it out as a single head through
// its default case.
bool isPedalForm(Form form) {
    return form == Form::pedalMini || form == Form::pedal || form == Form::pedalDouble || form == Form::other;
}

int weavePattern(Weave weave) {
    return weave == Weave::other ? 0 : static_cast<int>(weave);
}

double headPanelHeight(const Block& block, bool small) {
    if (small) return 70;
    return twoRows(block) ? 100 : 78;
}

namespace {

// The panel sits at the bottom of the head, with the name above it. A head of 600 by 168 has
// content of 578 by 146 inside the 11-wide border; a panel of 78 starts at y = 79, and the 68
// above it hold 61 of cloth and a gap of 7.
void headInto(AmpLayout& out, const Block& block, const AmpDress& dress, const QRectF& rect, bool small) {
    out.cabinets.push_back(rect);
    const QRectF content = rect.adjusted(11, 11, -11, -11);
    const double panelHeight = headPanelHeight(block, small);
    out.panel = QRectF(content.x(), content.bottom() - panelHeight, content.width(), panelHeight);
    out.panelInset = 0;
    const QRectF upper(content.x(), content.y(), content.width(), std::max(0.0, content.height() - panelHeight));
    const double size = small ? 15 : 19;
    if (clothFront(block)) {
        const QRectF cloth(upper.x(), upper.y(), upper.width(), std::max(0.0, upper.height() - 7));
        out.grilles.push_back({cloth, 0});
        // The colour is that of the surface behind the name, not of the letters: refresh derives
        // the ink from it.
        out.name = AmpName{.area = cloth.adjusted(14, 0, -14, 0), .colour = dress.grille, .size = size, .plate = true,
                           .centred = dress.badge.has_value(), .middle = true};
    } else {
        out.name = AmpName{.area = upper.adjusted(6, 0, -34, 0), .colour = dress.tolex, .size = size, .plate = false,
                           .centred = false, .middle = true};
    }
}

// The reverse of a head: the panel is on top and the grille fills the rest after a gap of 9, hence
// 87 = 78 + 9. The inset of 34 narrows the slots that panelLayout shares out among the controls.
void comboInto(AmpLayout& out, const AmpDress& dress, const QRectF& rect, int speakers) {
    out.cabinets.push_back(rect);
    const QRectF content = rect.adjusted(11, 11, -11, -11);
    out.panel = QRectF(content.x(), content.y(), content.width(), 78);
    out.panelInset = 34;
    const QRectF grille(content.x(), content.y() + 78 + 9, content.width(), std::max(0.0, content.height() - 87));
    out.grilles.push_back({grille, speakers});
    out.name = AmpName{.area = QRectF(grille.x() + 16, grille.y() + 12, std::max(0.0, grille.width() - 32),
                                      std::max(0.0, grille.height() - 12)),
                       .colour = dress.grille, .size = 19, .plate = true, .centred = dress.badge.has_value(),
                       .middle = false};
}

// Leaves the panel unset, which makes refresh skip the controls and drawAmp skip the plate, lamp
// and toggle. The name's area keeps 16 free on the left and 40 on the right.
void cabinetInto(AmpLayout& out, const AmpDress& dress, const QRectF& rect, int speakers) {
    out.cabinets.push_back(rect);
    const QRectF grille = rect.adjusted(11, 11, -11, -11);
    out.grilles.push_back({grille, speakers});
    out.name = AmpName{.area = QRectF(grille.x() + 16, grille.y() + 12, std::max(0.0, grille.width() - 56),
                                      std::max(0.0, grille.height() - 12)),
                       .colour = dress.grille, .size = 19, .plate = false, .centred = false, .middle = false};
}

}  // namespace

// All rectangles are in the item's own coordinates from (0, 0). The vectors run from top to
// bottom, with a stack's head before its cabinets.
AmpLayout ampLayout(const Block& block, const AmpDress& dress, QSizeF size) {
    AmpLayout out;
    const QRectF whole(QPointF(0, 0), size);
    switch (block.form) {
    case Form::lunchbox: headInto(out, block, dress, whole, true); break;
    case Form::head: headInto(out, block, dress, whole, false); break;
    case Form::combo1x12: comboInto(out, dress, whole, 1); break;
    case Form::combo2x12: comboInto(out, dress, whole, 2); break;
    case Form::cabinet1x12: cabinetInto(out, dress, whole, 1); break;
    case Form::cabinet2x12: cabinetInto(out, dress, whole, 2); break;
    case Form::cabinet4x12: cabinetInto(out, dress, whole, 4); break;
    default: {
        // Stacks, and forms not named above, get a head of at most 168 on top, and the cabinets
        // share the remaining height. A full stack 768 tall has 300 for each of its two, starting
        // at 168 and 468. The name stays with the head.
        const double headHeight = std::min(168.0, size.height());
        headInto(out, block, dress, QRectF(0, 0, size.width(), headHeight), false);
        const int count = block.form == Form::halfStack ? 1 : block.form == Form::fullStack ? 2 : 0;
        const double each = count > 0 ? (size.height() - headHeight) / count : 0;
        for (int i = 0; i < count; ++i) {
            const QRectF cabinet(0, headHeight + i * each, size.width(), each);
            out.cabinets.push_back(cabinet);
            out.grilles.push_back({cabinet.adjusted(11, 11, -11, -11), 4});
        }
        break;
    }
    }
    return out;
}

// The centre is relative to the panel's corner, not to the amplifier. None is returned when no
// spot has that control index.
std::optional<std::pair<QPointF, double>> PanelLayout::knobOf(int control) const {
    for (const ControlSpot& spot : controls) {
        if (spot.index == control) return std::pair{spot.centre, spot.radius};
    }
    return std::nullopt;
}

// Lays out the panel in its own coordinates. A control without an entry in values shows the
// block's value, and without texts the engine's names stay untranslated.
PanelLayout panelLayout(const Block& block, const AmpDress& dress, QSizeF size, double inset,
                        const std::vector<double>& values, const S* texts) {
    PanelLayout out;
    out.size = size;
    const double w = size.width();
    const double h = size.height();
    out.on = !block.bypassed;
    out.ink = inkOn(dress.panel);
    const std::size_t n = block.controls.size();
    // The slots share what is left after 52 on the left for the power column, 10 on the right and
    // the inset. A width of 578 with six controls and no inset gives 516 / 6 = 86 each. A block
    // without controls divides by one instead of zero.
    out.slot = (w - 52 - 10 - inset) / (n == 0 ? 1.0 : static_cast<double>(n));
    // Leaves 4 free on each side of a knob, within 6 to 16: a slot of 24 gives a radius of 8, one
    // of 86 is held at 16.
    out.defaultRadius = std::clamp((out.slot - 8) / 2, 6.0, 16.0);
    out.power = QRectF(12, 0, 28, h);
    // Lamp, gap and toggle stand as one column of 54, centred in the height. On a panel of 78 the
    // lamp runs from 12 to 24 and the toggle from 28 to 66, both centred on x = 26.
    const double columnTop = (h - (12 + 4 + 38)) / 2;
    out.lamp = QRectF(12 + (28 - 12) / 2.0, columnTop, 12, 12);
    out.toggle = QRectF(12 + (28 - 24) / 2.0, columnTop + 16, 24, 38);
    for (std::size_t i = 0; i < n; ++i) {
        const Control& control = block.controls[i];
        const Place* place = placeOf(block, i);
        ControlSpot spot;
        spot.index = static_cast<int>(i);
        spot.value = i < values.size() ? values[i] : control.value;
        const QString engineName = QString::fromStdString(control.name);
        const QString name = texts != nullptr ? texts->rigControlName(engineName) : engineName;
        const QString printed = place != nullptr && place->label ? QString::fromStdString(*place->label) : name;
        spot.kind = place != nullptr && place->kind == PlaceKind::switch_ ? PlaceKind::switch_ : PlaceKind::knob;
        // A switch is labelled with the text printed on the panel, a knob with its translated name
        // even if the print differs. The printed text is kept in nameLabel for both.
        spot.label = spot.kind == PlaceKind::switch_ ? printed : name;
        spot.nameLabel = printed;
        if (place != nullptr) {
            // Places are fractions of the panel and sizes are factors of a radius of 16: (0.5,
            // 0.3) with size 1.5 on 578 by 100 gives a centre of (289, 30) and a radius of 24.
            spot.centre = QPointF(place->x * w, place->y * h);
            // The inner maximum keeps the upper bound from falling below 6 on a very low panel,
            // since std::clamp is undefined when its bounds are reversed.
            spot.radius = std::clamp(16 * place->size, 6.0, std::max(6.0, h / 2));
        } else {
            // The middle of the control's slot, raised by 6 to make room for the label: on a panel
            // of 78 a knob of radius 16 is centred at y = 33 and its label runs from 51 to 63.
            spot.centre = QPointF(52 + out.slot * (static_cast<double>(i) + 0.5), h / 2 - 6);
            spot.radius = out.defaultRadius;
        }
        // Small knobs go without a label, so labels can be fewer than controls and the two lists
        // must not be paired by index.
        if (spot.radius >= 10) {
            out.labels.push_back({.box = QRectF(spot.centre.x() - 28, spot.centre.y() + spot.radius + 2, 56, 12),
                                  .text = printed,
                                  .size = 10});
        }
        out.controls.push_back(std::move(spot));
    }
    return out;
}

// ---- painting ----

void drawRelief(LitCanvas& canvas, const QRectF& rect, const QColor& colour, LitMaterial material, double gloss,
                double bevel, const QColor& colour2, int kind, int pattern, double radius) {
    // With shader lighting the canvas gets the full description of the surface. Otherwise only the
    // shape and its main colour are used, and bevel, gloss, material, pattern and second colour
    // have no effect.
    if (canvas.lighting() == Lighting::shader) {
        canvas.shade(rect, {.size = rect.size(), .colour = colour, .bevel = bevel, .gloss = gloss, .radius = radius,
                            .kind = kind, .grain = 0, .material = material, .pattern = pattern, .colour2 = colour2});
        return;
    }
    QPainter* painter = canvas.layerPainter();
    // The canvas may have no painter to offer, and the flat fill is then left out. The draw
    // functions below test for the same case before their shadows.
    if (painter == nullptr) return;
    QPainterPath shape;
    if (kind != 0)
        shape.addEllipse(rect);
    else
        shape.addRoundedRect(rect, radius, radius);
    painter->fillPath(shape, colour);
}

// The shadow goes first so that the surface covers its inner part. The corner radius of 9 is given
// twice and has to match, or the shadow would show a different outline; plate and badge do the
// same with 3.
void drawTolex(LitCanvas& canvas, const QRectF& rect, const QColor& tolex) {
    if (QPainter* painter = canvas.layerPainter()) KeptBlurs::ofThisThread().shadow(*painter, rounded(rect, 9), 14);
    drawRelief(canvas, rect, tolex, LitMaterial::tolex, 0.3, 7, Qt::transparent, 0, 0, 9);
}

void drawPlate(LitCanvas& canvas, const QRectF& rect, const QColor& panel) {
    if (QPainter* painter = canvas.layerPainter()) KeptBlurs::ofThisThread().shadow(*painter, rounded(rect, 3), 2);
    drawRelief(canvas, rect, panel, LitMaterial::brushed, 0.6, 1.6, Qt::transparent, 0, 0, 3);
}

void drawBadge(LitCanvas& canvas, const QRectF& rect, const QColor& badge) {
    if (QPainter* painter = canvas.layerPainter()) KeptBlurs::ofThisThread().shadow(*painter, rounded(rect, 3), 3);
    drawRelief(canvas, rect, badge, LitMaterial::brushed, 0.8, 1.8, Qt::transparent, 0, 0, 3);
}

// Lays the cloth first, then the speaker cones and the frame's shade clipped to it, and the piping
// last, on top of them.
void drawGrille(LitCanvas& canvas, const QRectF& rect, const AmpDress& dress, int speakers) {
    drawRelief(canvas, rect, dress.grille, LitMaterial::cloth, 0.5, -6, dress.thread, 0, weavePattern(dress.weave), 5);
    QPainter* painter = canvas.layerPainter();
    if (painter == nullptr) return;
    const QPainterPath cloth = rounded(rect, 5);
    painter->save();
    // The shade's path reaches 30 beyond the cloth, and without this clip it would darken the
    // tolex around it.
    painter->setClipPath(cloth, Qt::IntersectClip);
    // Four speakers stand two by two; any other number stands in one row. With zero speakers
    // columns is 0, which is why the division below happens only when there are some.
    const int columns = speakers == 4 ? 2 : speakers;
    const int rows = speakers == 4 ? 2 : 1;
    if (speakers > 0) {
        const double cw = rect.width() / columns;
        const double ch = rect.height() / rows;
        // The smaller side of a cell sets the size, so cones stay round and inside it. Two
        // speakers on 578 by 280 have cells of 289 by 280, cones of radius 114.8 and centres of
        // about 31.
        const double d = std::min(cw, ch);
        const double r = 0.41 * d;
        for (int row = 0; row < rows; ++row) {
            for (int column = 0; column < columns; ++column) {
                const QPointF c(rect.x() + cw * (column + 0.5), rect.y() + ch * (row + 0.5));
                QRadialGradient cone(c, r);
                cone.setColorAt(0, QColor(0, 0, 0, qRound(0.13 * 255)));
                cone.setColorAt(0.8, QColor(0, 0, 0, qRound(0.07 * 255)));
                cone.setColorAt(0.94, QColor(0, 0, 0, qRound(0.10 * 255)));
                cone.setColorAt(1, QColor(0, 0, 0, 0));
                painter->fillPath(disc(c, r), cone);
                painter->fillPath(disc(c, 0.27 * r), QColor(0, 0, 0, qRound(0.05 * 255)));
            }
        }
    }
    QPainterPath shadow;
    // The odd-even rule turns the cloth's outline into a hole, leaving a frame to be blurred
    // inwards. The hole is shifted away from the light, so the shade is deepest on the lit side's
    // edge.
    shadow.setFillRule(Qt::OddEvenFill);
    // The blur reaches 3 × 6 = 18 inwards from this outer edge, so a margin of 30 keeps its fading
    // outside the clip.
    shadow.addRect(rect.adjusted(-30, -30, 30, 30));
    shadow.addPath(cloth.translated(-7 * lightDirection));
    KeptBlurs::ofThisThread().fill(*painter, shadow, QColor(0, 0, 0, qRound(0.5 * 255)), 6);
    painter->restore();
    painter->setPen(QPen(withAlpha(dress.piping, 0.9), 2));
    painter->setBrush(Qt::NoBrush);
    // Drawn after the restore, free of the clip. The radius of 2.5 is the cloth's 5 less the inset
    // of 2.5, which keeps the corners concentric.
    painter->drawPath(rounded(rect.adjusted(2.5, 2.5, -2.5, -2.5), 2.5));
    painter->setPen(Qt::NoPen);
}

// Draws from the panel upwards: the base and its shadow, the lever's shadow, the lever, and the
// tip last so that it covers the lever's end. The sizes are fixed, so only the middle point places
// it.
void drawToggle(LitCanvas& canvas, QPointF m, bool on) {
    const QColor chrome = rgb(0xFFD8DADE);
    if (QPainter* painter = canvas.layerPainter()) castShadow(*painter, disc(m, 9), 2);
    const bool shaded = canvas.lighting() == Lighting::shader;
    // Both kinds are non-zero, and drawRelief's flat path fills an ellipse for either; the
    // difference matters to the shader alone.
    drawRelief(canvas, around(m, 18, 18), chrome, LitMaterial::chrome, 0.9, 2, Qt::transparent, shaded ? 6 : 2);
    // The y axis points down, so −11 puts the tip above the middle when the toggle is on.
    const QPointF t = m + QPointF(0, on ? -11 : 11);
    if (QPainter* painter = canvas.layerPainter()) {
        const QPointF s = -5 * lightDirection;
        QPainterPath lever;
        // The shadow starts close to the lever's foot and ends further from its tip, as the lever
        // rises away from the panel.
        lever.moveTo(m + 0.3 * s);
        lever.lineTo(t + s);
        QPainterPathStroker stroker;
        stroker.setWidth(6);
        stroker.setCapStyle(Qt::RoundCap);
        fillBlurred(*painter, stroker.createStroke(lever), QColor(0, 0, 0, qRound(0.4 * 255)), 2.5);
        // A dark stroke with a narrower light one on top, shifted towards the light, makes the
        // lever look round.
        line(*painter, m, t, rgb(0xFF6E7077), 6.5);
        line(*painter, m + 0.9 * lightDirection, t + 0.9 * lightDirection, rgb(0xFFE9EAED), 3.4);
    }
    drawRelief(canvas, around(t, 9.2, 9.2), chrome, LitMaterial::chrome, 1, 4, Qt::transparent, 2);
}

// Paints the parts back to front in one painter. Without a layout panel or a given panel the
// cabinets and grilles are still drawn. Name, badge, knobs and labels are not painted here.
void drawAmp(QPainter& painter, const AmpLayout& layout, const PanelLayout* panel, const AmpDress& dress) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (const QRectF& cabinet : layout.cabinets) {
        paintDrawn(painter, [&](LitCanvas& canvas) { drawTolex(canvas, cabinet, dress.tolex); });
    }
    for (const AmpGrille& grille : layout.grilles) {
        paintDrawn(painter, [&](LitCanvas& canvas) { drawGrille(canvas, grille.rect, dress, grille.speakers); });
    }
    if (layout.panel && panel != nullptr) {
        const QRectF at = *layout.panel;
        paintDrawn(painter, [&](LitCanvas& canvas) { drawPlate(canvas, at, dress.panel); });
        // The panel's rectangles start at its own corner, so the plate's position is added for the
        // lamp and, below, for the toggle.
        drawLamp(painter, at.topLeft() + panel->lamp.center(), 6, panel->on, rgb(0xFFFF8A3D));
        paintDrawn(painter, [&](LitCanvas& canvas) { drawToggle(canvas, at.topLeft() + panel->toggle.center(), panel->on); });
    }
}

// ---- the painter items ----

void LitTolexPainter::setTolex(const QColor& colour) {
    // Setting the same value again ends here, so a binding that is evaluated anew without a change
    // does not report changed inputs. The setters of the other painter items follow the same rule.
    if (colour == tolex_) return;
    tolex_ = colour;
    changedInputs();
}

void LitTolexPainter::draw(LitCanvas& canvas) const {
    drawTolex(canvas, part(), tolex_);
}

void LitPlatePainter::setPanel(const QColor& colour) {
    if (colour == panel_) return;
    panel_ = colour;
    changedInputs();
}

void LitPlatePainter::draw(LitCanvas& canvas) const {
    drawPlate(canvas, part(), panel_);
}

void LitBadgePainter::setBadge(const QColor& colour) {
    if (colour == badge_) return;
    badge_ = colour;
    changedInputs();
}

void LitBadgePainter::draw(LitCanvas& canvas) const {
    drawBadge(canvas, part(), badge_);
}

void LitTogglePainter::setOn(bool on) {
    if (on == on_) return;
    on_ = on;
    changedInputs();
}

// Uses only the centre of the part: a larger item moves the toggle but does not enlarge it.
void LitTogglePainter::draw(LitCanvas& canvas) const {
    drawToggle(canvas, part().center(), on_);
}

void LitGrillePainter::setGrille(const QColor& colour) {
    if (colour == dress_.grille) return;
    dress_.grille = colour;
    changedInputs();
}

void LitGrillePainter::setThread(const QColor& colour) {
    if (colour == dress_.thread) return;
    dress_.thread = colour;
    changedInputs();
}

void LitGrillePainter::setPiping(const QColor& colour) {
    if (colour == dress_.piping) return;
    dress_.piping = colour;
    changedInputs();
}

void LitGrillePainter::setWeave(int weave) {
    // The number comes from outside as a plain int, so it is checked before the cast; −1, for
    // example, becomes fine.
    const Weave chosen = weave >= 0 && weave <= static_cast<int>(Weave::diamond) ? static_cast<Weave>(weave) : Weave::fine;
    if (chosen == dress_.weave) return;
    dress_.weave = chosen;
    changedInputs();
}

void LitGrillePainter::setSpeakers(int speakers) {
    // A negative count is raised to zero before the comparison, so −1 after 0 is no change. Zero
    // draws the cloth without cones.
    speakers = std::max(0, speakers);
    if (speakers == speakers_) return;
    speakers_ = speakers;
    changedInputs();
}

void LitGrillePainter::draw(LitCanvas& canvas) const {
    drawGrille(canvas, part(), dress_, speakers_);
}

// ---- the model ----

LitAmpModel::LitAmpModel(QObject* parent) : QObject(parent), follow_(this, [this] { refresh(); }) {}

// A false from follow_ ends the call with no signal and no refresh. Otherwise the property's own
// signal goes out first and the derived values follow with refresh.
void LitAmpModel::setController(RigController* rig) {
    if (!follow_.setController(rig)) return;
    emit controllerChanged();
    refresh();
}

void LitAmpModel::setBlockId(qint64 id) {
    if (!follow_.setBlockId(id)) return;
    emit blockIdChanged();
    refresh();
}

// A non-empty asset makes the model a preview: position gives −1, and setControl and toggleBypass
// do nothing. The change is told through blockIdChanged, since either property can change the
// block shown.
void LitAmpModel::setAsset(const QString& asset) {
    if (asset == asset_) return;
    asset_ = asset;
    emit blockIdChanged();
    refresh();
}

void LitAmpModel::setSize(QSizeF size) {
    if (size == size_) return;
    size_ = size;
    emit sizeChanged();
    refresh();
}

const Block* LitAmpModel::block() const {
    return follow_.shown(asset_);
}

int LitAmpModel::position() const {
    const Block* own = block();
    return own == nullptr || !asset_.isEmpty() ? -1
                                               : static_cast<int>(follow_.controller()->positionOf(*own));
}

// Works out everything anew from the block now shown. Without a block the layout, controls and
// labels become empty, while dress, name, knob model and the decibel flag keep their last values,
// so readers have to look at known_ first.
void LitAmpModel::refresh() {
    const Block* own = block();
    known_ = own != nullptr;
    AmpLayout layout;
    PanelLayout panel;
    if (own != nullptr) {
        dress_ = ampDress(*own);
        name_ = ampName(*own);
        layout = ampLayout(*own, dress_, size_);
        if (layout.panel) {
            std::vector<double> values;
            // The values are asked of the controller and not read from the block; panelLayout
            // falls back to the block's own only for entries missing here.
            for (std::size_t i = 0; i < own->controls.size(); ++i)
                values.push_back(follow_.controller()->controlValue(*own, static_cast<std::int64_t>(i)));
            const S texts = S::of(this);
            panel = ondrel::app::panelLayout(*own, dress_, layout.panel->size(), layout.panelInset, values, &texts);
        }
        knobModel_ = own->finish.knob;
        decibels_ = own->format == Format::nam;
    }
    QVariantList cabinets;
    for (const QRectF& rect : layout.cabinets) cabinets.append(rect);
    QVariantList grilles;
    for (const AmpGrille& grille : layout.grilles) {
        QVariantMap map = rectMap(grille.rect);
        map.insert(QStringLiteral("speakers"), grille.speakers);
        grilles.append(map);
    }
    QVariantMap nameSpot;
    if (layout.name) {
        nameSpot = rectMap(layout.name->area);
        nameSpot.insert({{QStringLiteral("colour"), layout.name->colour},
                         {QStringLiteral("ink"), inkOn(layout.name->colour)},
                         {QStringLiteral("size"), layout.name->size},
                         {QStringLiteral("plate"), layout.name->plate},
                         {QStringLiteral("centred"), layout.name->centred},
                         {QStringLiteral("middle"), layout.name->middle}});
    }
    // Compared before the moves below overwrite the old state. Turning a knob changes none of
    // these, so views built on the layout are not made anew for it.
    const bool layoutMoved = cabinets != cabinets_ || grilles != grilles_ || nameSpot != nameSpot_ ||
                             layout.panel != layout_.panel;
    cabinets_ = std::move(cabinets);
    grilles_ = std::move(grilles);
    nameSpot_ = std::move(nameSpot);
    layout_ = std::move(layout);
    // The controls and labels are taken out of panel before it is moved into panel_; afterwards it
    // must not be read.
    controls_.set(panel.controls);
    QVariantList labels;
    for (const SilkLabel& label : panel.labels) labels.append(labelMap(label));
    panel_ = std::move(panel);
    // Sent once the rectangles, the name and the panel are in place. The labels are replaced just
    // after it and have their own signal, so a slot of this one still reads the old labels.
    if (layoutMoved) emit layoutChanged();
    if (labels != labels_) {
        labels_ = std::move(labels);
        emit labelsChanged();
    }
    emit changed();
}

// Passes the value on without storing it; the model shows it when a later refresh reads it from
// the controller. A value that is not finite or an index outside the block's controls is dropped,
// but the value's range is not checked here.
void LitAmpModel::setControl(int index, double value) {
    if (!asset_.isEmpty()) return;  // a preview
    const Block* own = block();
    if (!std::isfinite(value)) return;
    if (own == nullptr || index < 0 || index >= static_cast<int>(own->controls.size())) return;
    follow_.controller()->setControl(*own, index, value);
}

void LitAmpModel::toggleBypass() {
    if (!asset_.isEmpty()) return;
    const Block* own = block();
    if (own == nullptr) return;
    // The call gets a copy, which stays valid even if the block that own points to is replaced
    // while the change is made.
    const Block copy = *own;
    follow_.controller()->setBypass(copy, !copy.bypassed);
}

}  // namespace ondrel::app

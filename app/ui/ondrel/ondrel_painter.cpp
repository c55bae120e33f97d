/*
 * Paints a posed four-legged figure from flat shapes. The rig made from the pose supplies points
 * in body space, which world turns by the yaw and screen projects through the tilted camera. paint
 * fits a box 160 units wide to the canvas, then paintAll draws the shadow, the body parts from far
 * to near, the head and last the near forepaws that belong before it. Each layer is outlined as a
 * whole before it is filled. The foot, face and shadow geometry is worked out apart from the
 * drawing, in functions that need no canvas.
 */
#include "app/ui/ondrel/ondrel_painter.hpp"

#include <QColor>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <numbers>

namespace ondrel::app {

namespace {

constexpr double pi = std::numbers::pi;

// Every shape is one flat colour.
constexpr QRgb inkColour = 0xFF5E5450;   // outlines and ink lines
constexpr QRgb bodyGrey = 0xFFA5A6AD;    // trunk and haunch
constexpr QRgb darkGrey = 0xFF8E8F97;    // the back's saddle, the tail's top
constexpr QRgb cream = 0xFFFAF5EC;       // belly, near legs, tail, head, muzzle, blaze, brows
constexpr QRgb farCream = 0xFFE2D9CC;    // far legs
constexpr QRgb maskGrey = 0xFF7F7F88;    // ears, face mask, eyelids
constexpr QRgb pink = 0xFFF0A4AF;        // inner ears, cheeks, tongue
constexpr QRgb dark = 0xFF3F3634;        // eye ring, pupil, nose, open mouth
constexpr QRgb irisBlue = 0xFF9CD6EE;
constexpr QRgb white = 0xFFFFFFFF;
constexpr QRgb noseShine = 0x66FFFFFF;
constexpr int shadowAlpha = 0x40;

// The camera's downward tilt of 0.1 radian.
const double tiltSin = std::sin(0.1);
const double tiltCos = std::cos(0.1);

double smoothstep(double x) { return x * x * (3 - 2 * x); }

QPointF along(double angle, double length) { return {std::cos(angle) * length, std::sin(angle) * length}; }

double lengthOf(QPointF v) { return std::hypot(v.x(), v.y()); }

void fill(QPainter& canvas, const QPainterPath& path, QRgb colour) { canvas.fillPath(path, QColor::fromRgba(colour)); }

void fill(QPainter& canvas, const QPainterPath& path, QColor colour) { canvas.fillPath(path, colour); }

// A stroke of the ink colour with round caps and joins.
void ink(QPainter& canvas, const QPainterPath& path, double width) {
    canvas.strokePath(path, QPen(QColor::fromRgba(inkColour), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
}

// Every path stroked 2·line wide: the fills drawn afterwards cover the inner half, so only the
// silhouette keeps its outline.
void outline(QPainter& canvas, const std::vector<QPainterPath>& paths, double line) {
    const QPen pen(QColor::fromRgba(inkColour), 2 * line, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin);
    for (const QPainterPath& path : paths) canvas.strokePath(path, pen);
}

// The path stretched along its own x, turned, then moved.
QPainterPath place(const QPainterPath& path, QPointF offset, double angle, double stretch = 1) {
    // QTransform applies the latest call to a point first, so these calls stand in the reverse of
    // the order in which they act.
    QTransform t;
    t.translate(offset.x(), offset.y());
    t.rotateRadians(angle);
    t.scale(stretch, 1);
    return t.map(path);
}

QPainterPath oval(QPointF centre, double halfWidth, double halfHeight, double angle = 0) {
    QPainterPath path;
    path.addEllipse(QPointF(0, 0), halfWidth, halfHeight);
    return place(path, centre, angle);
}

QPainterPath oval(const OndrelOval& o) { return oval(o.centre, o.halfWidth, o.halfHeight, o.angle); }

// A stadium of radius 5.5 from a to b.
QPainterPath capsule(QPointF a, QPointF b) {
    const QPointF d = b - a;
    QPainterPath path;
    // The box begins one radius before a and ends one past b, so two equal points still give a
    // full circle.
    path.addRoundedRect(QRectF(-5.5, -5.5, lengthOf(d) + 11, 11), 5.5, 5.5);
    return place(path, a, std::atan2(d.y(), d.x()));
}

// A closed curve through every point, one cubic segment per pair (indices wrap around).
QPainterPath smoothCurve(const std::vector<QPointF>& p, double k = 1) {
    QPainterPath path;
    const std::size_t n = p.size();
    if (n == 0) return path;
    const auto at = [&](std::size_t i) { return p[i % n]; };
    path.moveTo(p[0]);
    for (std::size_t i = 0; i < n; ++i) {
        // The control points follow from the chord between a point's two neighbours. With k = 1
        // this is the usual Catmull-Rom curve; a smaller k pulls the curve towards the straight
        // edges.
        const QPointF c1 = at(i) + (at(i + 1) - at(i + n - 1)) * (k / 6);
        const QPointF c2 = at(i + 1) - (at(i + 2) - at(i)) * (k / 6);
        path.cubicTo(c1, c2, at(i + 1));
    }
    path.closeSubpath();
    return path;
}

// A closed polygon with each corner cut back by its radius (at most half of either edge) and
// rounded by a quadratic curve through the corner.
QPainterPath roundPoly(const std::vector<QPointF>& p, const std::vector<double>& radii) {
    QPainterPath path;
    const std::size_t n = p.size();
    for (std::size_t i = 0; i < n; ++i) {
        const QPointF corner = p[i];
        const QPointF prev = p[(i + n - 1) % n];
        const QPointF next = p[(i + 1) % n];
        const auto cut = [&](QPointF toward) {
            const QPointF d = toward - corner;
            const double l = lengthOf(d);
            // Two corners on the same spot would divide by zero, so the corner itself is used.
            if (l < 1e-12) return corner;
            return corner + d * (std::min(radii[i], l / 2) / l);
        };
        const QPointF in = cut(prev), out = cut(next);
        if (i == 0)
            path.moveTo(in);
        else
            path.lineTo(in);
        path.quadTo(corner, out);
    }
    path.closeSubpath();
    return path;
}

// The direction is taken across both neighbours, or one at either end, and turned by a quarter. A
// line running right gives a normal pointing down the screen, since y grows downwards. The list
// must not be empty.
QPointF normalAt(const std::vector<QPointF>& p, std::size_t i) {
    const std::size_t n = p.size();
    const QPointF d = p[std::min(i + 1, n - 1)] - p[i == 0 ? 0 : i - 1];
    const double l = lengthOf(d);
    if (l < 1e-6) return {0, -1};
    return {-d.y() / l, d.x() / l};
}

// A closed ribbon along the points, each side widths[i] from the centre line, with a tip past
// the last point.
QPainterPath plume(const std::vector<QPointF>& p, const std::vector<double>& widths) {
    // Needs at least two points and a width for each. The edge runs out along one side, round the
    // tip and back along the other, which makes 2n + 1 points for the closed curve.
    const std::size_t n = p.size();
    std::vector<QPointF> edge;
    edge.reserve(2 * n + 1);
    for (std::size_t i = 0; i < n; ++i) edge.push_back(p[i] + normalAt(p, i) * widths[i]);
    const QPointF last = p[n - 1] - p[n - 2];
    const double l = lengthOf(last);
    edge.push_back(l < 1e-6 ? p[n - 1] : p[n - 1] + last * (widths[n - 1] / l));
    for (std::size_t i = n; i-- > 0;) edge.push_back(p[i] - normalAt(p, i) * widths[i]);
    return smoothCurve(edge);
}

// Restores the canvas however the drawing ends.
struct Saved {
    explicit Saved(QPainter& c) : canvas(c) { canvas.save(); }
    ~Saved() { canvas.restore(); }
    Saved(const Saved&) = delete;
    Saved& operator=(const Saved&) = delete;
    QPainter& canvas;
};

}  // namespace

// The upper edge of the face as a height, positive upwards, over the angle x from the middle of
// the face. A cubic Hermite curve runs through the seven points with slopes taken from their
// neighbours, so it has no kinks. At x = 0.21, halfway to the second point, it gives -0.376.
// Angles outside 0 to pi take the end values.
double ondrelMaskEdge(double x) {
    static constexpr std::array<double, 7> xs{0, 0.42, 0.68, 0.9, 1.15, 1.6, pi};
    static constexpr std::array<double, 7> ys{-0.34, -0.38, -0.2, -0.02, 0, -0.32, -0.55};
    if (x <= 0) return ys.front();
    if (x >= pi) return ys.back();
    const auto slope = [&](int j) {
        const int a = std::max(j - 1, 0), b = std::min(j + 1, 6);
        return (ys[b] - ys[a]) / (xs[b] - xs[a]);
    };
    // The early returns leave x below the last entry, so the search stops inside the array.
    int i = 1;
    while (x > xs[i]) ++i;
    const double delta = xs[i] - xs[i - 1];
    const double t = (x - xs[i - 1]) / delta;
    const double t2 = t * t, t3 = t2 * t;
    return (2 * t3 - 3 * t2 + 1) * ys[i - 1] + (t3 - 2 * t2 + t) * delta * slope(i - 1) + (-2 * t3 + 3 * t2) * ys[i] +
           (t3 - t2) * delta * slope(i);
}

// Turns the projected paw and toe into a foot oval. The half width has a floor of 6.82, so a foot
// pointing at the viewer keeps its size: a length of 5 would give only 4.5, while 9 gives 8.1.
// Below a length of 2 the direction is unsteady and the oval stays level.
OndrelFoot ondrelFoot(QPointF pawScreen, QPointF toeScreen) {
    OndrelFoot foot;
    foot.paw = pawScreen - QPointF(0, 2.62);
    const QPointF d = toeScreen - pawScreen;
    foot.length = lengthOf(d);
    foot.direction = foot.length < 1e-6 ? 0 : std::atan2(d.y(), d.x());
    foot.oval = {foot.paw + along(foot.direction, 1.2), std::max(0.9 * foot.length, 6.82), 4.62,
                 foot.length < 2 ? 0 : foot.direction};
    return foot;
}

// Places the features as if on an upright cylinder of radius 23. Turn is 0 for a face seen from
// the front and a quarter turn in profile; a feature at angle t lies at sin(t) across, and cos(t)
// tells how far it faces the viewer. The result always looks towards positive x, and headTransform
// mirrors it where needed.
OndrelFace ondrelFace(const OndrelPose& pose, double frontal) {
    OndrelFace face;
    const double a = (1 - frontal) * pi / 2;
    const double ca = std::cos(a), sa = std::sin(a);
    face.turn = a;
    // Brows need a cosine above 0.45. In profile the nearer one has 0.41, so both are gone.
    for (const double t : {a - 0.42, a + 0.42}) {
        const double ct = std::cos(t);
        const double vis = smoothstep(std::clamp((ct - 0.45) / (0.7 - 0.45), 0.0, 1.0));
        if (vis > 0)
            face.brows.push_back(
                {{std::sin(t) * 23 * 0.8, -6}, (0.55 * ct + 0.45) * 2.3 * vis, 1.4 * vis, -0.3 * std::sin(t)});
    }
    for (const double t : {a - 0.78, a + 0.78}) {
        const double ct = std::cos(t);
        const double vis = smoothstep(std::clamp((ct - 0.05) / 0.25, 0.0, 1.0));
        if (vis > 0) face.cheeks.push_back({{std::sin(t) * 23 * 0.92, 7.2}, (0.6 * ct + 0.4) * 3.22 * vis, 1.5 * vis});
    }
    // From the front both eyes have a cosine of 0.91 and show fully. In profile they have 0.41 and
    // -0.41, so one shows fully and the other is left out.
    for (const double t : {a - 0.42, a + 0.42}) {
        const double ct = std::cos(t);
        const double vis = smoothstep(std::clamp((ct + 0.02) / 0.24, 0.0, 1.0));
        if (vis > 0) face.eyes.push_back({{std::sin(t) * 23 * 0.8, 0.8}, 4.14, ct, vis});
    }
    // The happy look is tested first, so lids that drop during a strong wag do not change it to
    // closed.
    if (pose.wag > 0.6 && pose.asleep < 0.5)
        face.look = OndrelEyeLook::happy;
    else if (std::clamp(pose.lids, 0.0, 1.0) < 0.18)
        face.look = OndrelEyeLook::closed;
    const double m = (0.15 * ca + 0.85) * 8.28;
    // In profile the muzzle's centre moves to 25.8, past the edge of the head, and its width
    // shrinks to 0.85.
    face.muzzle = {{1.12 * sa * 23, 10.4}, m, 5.2};
    const QPointF nose = face.muzzle.centre + QPointF(m * sa * 0.8, -1.976);
    face.nose = {nose, (0.22 * ca + 0.78) * 3.22, 1.9};
    face.mouth = nose + QPointF(-0.92 * sa, 2.375);
    const double c = (0.45 * ca + 0.55) * 2.3;
    face.mouthWidth = c;
    // The mouth stays shut up to a jaw of 0.08 and is fully open at 0.38.
    const double w = std::clamp((pose.jaw - 0.08) / 0.3, 0.0, 1.0);
    if (w > 0) face.openMouth = OndrelOval{face.mouth + QPointF(-0.3 * c * sa, 1.33 * w), 1.1 * c, 2.09 * w};
    if (pose.tongue > 0.02) {
        const QPointF top = face.mouth + QPointF(-0.4 * c * sa, 0.76);
        face.tongue = QRectF(top.x() - 0.85 * c, top.y(), 1.7 * c, 5.2 * pose.tongue);
    }
    return face;
}

// One depth-sorted piece of the body: the shapes whose outline is drawn and how it is filled.
struct OndrelPainter::Part {
    OndrelPartKind kind = OndrelPartKind::trunk;
    double depth = 0;
    std::vector<QPainterPath> paths;
    // The function keeps its own copies of the shapes, because it runs after the method that built
    // them has returned.
    std::function<void(QPainter&)> draw;
};

OndrelPainter::OndrelPainter(const OndrelPose& pose, Options options)
    : pose_(pose), rig_(pose), options_(options), sinYaw_(std::sin(pose.yaw)), cosYaw_(std::cos(pose.yaw)) {}

// Takes over the other painter's rig and yaw instead of working them out from the pose again, so
// only the options differ.
OndrelPainter::OndrelPainter(const OndrelPainter& other, Options options)
    : pose_(other.pose_), rig_(other.rig_), options_(options), sinYaw_(other.sinYaw_), cosYaw_(other.cosYaw_) {}

// Turns about the upright axis. At yaw 0 the body's forward x runs to the right; at a quarter turn
// it becomes positive z, towards the viewer.
V3 OndrelPainter::world(V3 v) const {
    return {v.x * cosYaw_ - v.z * sinYaw_, v.y, v.x * sinYaw_ + v.z * cosYaw_};
}

// The projection has no perspective. Heights are negated because y grows downwards on the canvas,
// and nearer points come out slightly lower.
QPointF OndrelPainter::screen(V3 v) const {
    const V3 w = world(v);
    return {w.x, -w.y * tiltCos + w.z * tiltSin};
}

// Puts the origin at the middle of the bottom edge. The width alone sets the scale for both axes,
// so 320 pixels give 2 per unit and the height only moves the floor line.
QTransform OndrelPainter::boxTransform(QSizeF size) {
    QTransform t;
    t.translate(size.width() / 2, size.height());
    t.scale(size.width() / 160, size.width() / 160);
    return t;
}

double OndrelPainter::headFacing() const {
    const V3 h = world(rig_.head().forward);
    // A head looking almost straight at or away from the viewer has no clear side, so the trunk's
    // direction decides.
    if (std::abs(h.x) < 0.001) return cosYaw_ >= 0 ? 1 : -1;
    return h.x > 0 ? 1 : -1;
}

// The head's angle out of profile as a share of a quarter turn, stretched by 1.15: 45 degrees
// gives 0.575, and the full front is reached at about 78 degrees. A head turned away counts as
// profile, because negative z is cut to 0.
double OndrelPainter::frontal() const {
    const V3 h = world(rig_.head().forward);
    return std::clamp(std::atan2(std::max(h.z, 0.0), std::abs(h.x)) / (pi / 2) * 1.15, 0.0, 1.0);
}

QTransform OndrelPainter::headTransform() const {
    const double e = frontal();
    QTransform t;
    const QPointF at = screen(rig_.skull()) + QPointF(0, 4 * pose_.squash);
    t.translate(at.x(), at.y());
    t.scale(headFacing(), 1);
    // The rotation acts before the mirroring, so a raised head stays raised on either side. The
    // nod fades out towards the front view, where turning the drawing in its plane would look like
    // a tilt.
    t.rotateRadians(-pose_.headPitch * (1 - e) * 0.7 + pose_.headTilt * 0.8);
    return t;
}

OndrelPainter::Part OndrelPainter::trunkPart() const {
    // A squashed body widens by a and flattens by 1 / a, which keeps each disc's area. The squash
    // must stay above -1.
    const double a = 1 + pose_.squash, c = 1 / a;
    struct Disc {
        QPointF centre;
        double r, u;
    };
    std::vector<Disc> discs;
    discs.reserve(13);
    QPainterPath body;
    // The discs overlap, and the default odd-even rule would leave holes where they do.
    body.setFillRule(Qt::WindingFill);
    for (int i = 0; i <= 12; ++i) {
        const double u = i / 12.0;
        // The radius runs from 15.5 through 14.7 in the middle to 16.7 at the other end. Breathing
        // swells the middle most and leaves both ends alone.
        const double r = (15.5 - 1.4 * std::sin(pi * u) + 1.2 * u) * (1 + 0.025 * pose_.breath * std::sin(pi * i / 12));
        // Moving the centre down by r(1 - c) keeps each disc's lowest point in place while it is
        // squashed.
        const QPointF centre = screen(rig_.spineAt(38 * u).origin) + QPointF(0, r * (1 - c));
        discs.push_back({centre, r, u});
        body.addEllipse(centre, r * a, r * c);
    }
    const auto& legs = rig_.legs();
    // The haunch of the nearer hip only adds to the outline here. bodyParts fills the same oval
    // together with the hind leg when that leg is not far.
    const V3 nearHip = depth(legs[2].root) >= depth(legs[3].root) ? legs[2].root : legs[3].root;
    const QPainterPath haunch = oval(screen(nearHip + V3{-1, 3, 0}), 11 * a, 11.5 * c);

    Part part;
    part.kind = OndrelPartKind::trunk;
    part.depth = depth(rig_.spineAt(19).origin);
    part.paths = {body, haunch};
    part.draw = [body, discs, a, c](QPainter& canvas) {
        fill(canvas, body, bodyGrey);
        Saved saved(canvas);
        canvas.setClipPath(body, Qt::IntersectClip);
        for (const Disc& d : discs)
            if (d.u > 0.1 && d.u < 0.7)
                fill(canvas, oval(d.centre - QPointF(0, d.r * 0.85 * c), 0.65 * d.r * a, 0.4 * d.r * c), darkGrey);
        for (const Disc& d : discs) {
            // The cream discs sit 1.4 radii low for the first half of the spine, which colours
            // only the belly. From there they rise to 0.25 radii at the far end, where cream
            // covers nearly everything.
            const double t = std::clamp((d.u - 0.55) / 0.45, 0.0, 1.0);
            const double sm = t * t * (3 - 2 * t);
            fill(canvas, oval(d.centre + QPointF(0, (1.4 - 1.15 * sm) * d.r * c), d.r * a, d.r * c), cream);
        }
    };
    return part;
}

// Builds the trunk, four legs and tail and sorts them from far to near. Overlays receives forepaws
// that must be drawn again over the head; it may be null when only the order is wanted.
std::vector<OndrelPainter::Part> OndrelPainter::bodyParts(std::vector<Part>* overlays) const {
    std::vector<Part> parts;
    parts.reserve(6);
    parts.push_back(trunkPart());
    const double trunkDepth = parts.front().depth;
    const double line = options_.line;
    const double a = 1 + pose_.squash, c = 1 / a;
    const auto& legs = rig_.legs();
    static constexpr std::array<OndrelPartKind, 4> kinds{OndrelPartKind::rightFront, OndrelPartKind::leftFront,
                                                         OndrelPartKind::rightHind, OndrelPartKind::leftHind};
    for (int k = 0; k < 4; ++k) {
        const LegJoints& leg = legs[k];
        const OndrelFoot foot = ondrelFoot(screen(leg.paw), screen(leg.toe));
        const QPainterPath footPath = oval(foot.oval);
        const QPainterPath legPath = capsule(screen(leg.root), foot.paw);
        // Depth grows towards the viewer. The half unit decides between paws at equal depth,
        // putting the right one in front.
        const double legDepth = depth(leg.paw) + (leg.right ? 0.5 : -0.5);
        const bool far = legDepth < trunkDepth;
        const QRgb colour = far ? farCream : cream;
        // Only a near hind leg carries the haunch, and only the one whose root is nearer; its
        // depth test matches the one in trunkPart.
        const bool haunch = !leg.front && !far && depth(leg.root) >= depth(legs[k == 2 ? 3 : 2].root);
        const QPainterPath haunchPath = haunch ? oval(screen(leg.root + V3{-1, 3, 0}), 11 * a, 11.5 * c) : QPainterPath();
        QPainterPath toes;
        if (!far) {
            // Two short strokes across the foot mark the toes. Far feet go without them.
            for (const double at : {0.33, 5.17}) {
                const QPointF start = foot.paw + along(foot.direction, at);
                toes.moveTo(start);
                toes.lineTo(start + along(foot.direction + pi / 2, 3.52));
            }
        }
        const auto drawFoot = [footPath, toes, colour, line](QPainter& canvas) {
            fill(canvas, footPath, colour);
            if (!toes.isEmpty()) ink(canvas, toes, 0.6 * line);
        };
        Part part;
        part.kind = kinds[k];
        part.depth = legDepth;
        part.paths = {legPath, footPath};
        part.draw = [legPath, footPath, toes, colour, haunchPath, line](QPainter& canvas) {
            fill(canvas, legPath, colour);
            fill(canvas, footPath, colour);
            if (!toes.isEmpty()) ink(canvas, toes, 0.6 * line);
            // The haunch is filled last, so it hides the top of the leg.
            if (!haunchPath.isEmpty()) fill(canvas, haunchPath, bodyGrey);
        };
        parts.push_back(std::move(part));
        // A near forepaw held up before the chest or lying forward is drawn over the head too.
        if (overlays != nullptr && leg.front && !far && std::abs(leg.paw.y - leg.root.y) < 14) {
            Part over;
            over.kind = kinds[k];
            over.depth = legDepth;
            over.paths = {footPath};
            over.draw = drawFoot;
            overlays->push_back(std::move(over));
        }
    }

    static constexpr std::array<double, 8> widths{4.5, 7.0, 9.0, 10.0, 10.0, 9.0, 7.5, 5.5};
    std::vector<QPointF> points;
    points.reserve(8);
    double meanDepth = 0;
    for (const V3& p : rig_.tail()) {
        points.push_back(screen(p));
        // The mean assumes eight tail points, and plume reads one width for each of them, so the
        // width table must match the rig.
        meanDepth += depth(p) / 8;
    }
    const QPainterPath ribbon = plume(points, {widths.begin(), widths.end()});
    const QPointF middle = screen(rig_.spineAt(19).origin);
    // Finds which edge of the tail is its upper side. Each normal adds its upward part, plus half
    // of how far it points away from the trunk, which settles it for an upright tail. For a level
    // tail running left the normals point up and the sum is positive. One decision for the whole
    // tail keeps the stripe from changing sides partway.
    double upness = 0;
    for (std::size_t i = 1; i < points.size(); ++i) {
        const QPointF n = normalAt(points, i);
        const QPointF away = points[i] - middle;
        const double l = lengthOf(away);
        upness += -n.y();
        if (l > 0) upness += 0.5 * QPointF::dotProduct(n, away) / l;
    }
    const double side = upness >= 0 ? 1 : -1;
    std::vector<QPointF> stripePoints;
    std::vector<double> stripeWidths;
    // The stripe follows the chosen edge past the first six points and narrows by 0.09 of the
    // width at each. It is centred near the edge, so clipping to the ribbon cuts off its outer
    // part.
    for (std::size_t j = 0; j < 6; ++j) {
        stripePoints.push_back(points[j] + normalAt(points, j) * (widths[j] * side * 0.95));
        stripeWidths.push_back(widths[j] * (1 - 0.09 * static_cast<double>(j)));
    }
    const QPainterPath stripe = plume(stripePoints, stripeWidths);
    Part tail;
    tail.kind = OndrelPartKind::tail;
    // A tail must be more than 6 units nearer than the trunk to be drawn before it. One that is 5
    // nearer still goes 30 units behind, so a small swing does not bring it forward.
    tail.depth = meanDepth > trunkDepth + 6 ? meanDepth : trunkDepth - 30;
    tail.paths = {ribbon};
    tail.draw = [ribbon, stripe](QPainter& canvas) {
        fill(canvas, ribbon, cream);
        Saved saved(canvas);
        canvas.setClipPath(ribbon, Qt::IntersectClip);
        fill(canvas, stripe, darkGrey);
    };
    parts.push_back(std::move(tail));

    // A stable sort keeps parts of equal depth in the order they were added, so they do not swap
    // places between frames.
    std::stable_sort(parts.begin(), parts.end(), [](const Part& x, const Part& y) { return x.depth < y.depth; });
    return parts;
}

std::vector<OndrelPartKind> OndrelPainter::drawOrder() const {
    std::vector<OndrelPartKind> order;
    for (const Part& part : bodyParts(nullptr)) order.push_back(part.kind);
    return order;
}

void OndrelPainter::paint(QPainter& canvas, QSizeF size) const {
    // Written as negated comparisons so that a size that is not a number is turned away as well.
    if (!(size.width() > 0) || !(size.height() > 0)) return;
    Saved saved(canvas);
    canvas.setRenderHint(QPainter::Antialiasing, options_.smooth);
    // Combining with the present transform keeps whatever placing the caller has set up.
    canvas.setTransform(boxTransform(size), true);
    paintAll(canvas, size);
}

void OndrelPainter::paintAll(QPainter& canvas, QSizeF) const {
    if (options_.parts != OndrelParts::body) paintShadow(canvas);
    if (options_.parts == OndrelParts::shadow) return;
    std::vector<Part> overlays;
    const std::vector<Part> parts = bodyParts(&overlays);
    std::vector<QPainterPath> paths;
    for (const Part& part : parts) paths.insert(paths.end(), part.paths.begin(), part.paths.end());
    // All the parts are stroked before any is filled. A near leg's fill therefore merges with the
    // trunk, and no line is left between them.
    outline(canvas, paths, options_.line);
    for (const Part& part : parts) part.draw(canvas);
    paintHead(canvas);
    if (!overlays.empty()) {
        paths.clear();
        for (const Part& part : overlays) paths.insert(paths.end(), part.paths.begin(), part.paths.end());
        // The overlays get an outline pass of their own after the head, which gives a raised paw a
        // line against the face.
        outline(canvas, paths, options_.line);
        for (const Part& part : overlays) part.draw(canvas);
    }
}

std::optional<OndrelShadow> OndrelPainter::shadow() const {
    // The shadow fades in step with the height: 6 units up halves the alpha to 32, and from 12
    // units there is none.
    const double f = std::clamp(1 - pose_.air / 12, 0.0, 1.0);
    if (f <= 0) return std::nullopt;
    // The shadow spans the two ends of the trunk and the paws dropped to the floor, with 8 units
    // to spare on each side.
    std::vector<double> xs{screen(rig_.spineAt(-4).origin).x(), screen(rig_.spineAt(38).origin).x()};
    for (const LegJoints& leg : rig_.legs()) xs.push_back(screen({leg.paw.x, 0, leg.paw.z}).x());
    const auto [lo, hi] = std::minmax_element(xs.begin(), xs.end());
    return OndrelShadow{QRectF(QPointF(*lo - 8, -2.6), QPointF(*hi + 8, 2.6)),
                        static_cast<int>(std::lround(shadowAlpha * f))};
}

void OndrelPainter::paintShadow(QPainter& canvas) const {
    const std::optional<OndrelShadow> cast = shadow();
    if (!cast) return;
    QPainterPath path;
    path.addEllipse(cast->oval);
    fill(canvas, path, QColor(0, 0, 0, cast->alpha));
}

void OndrelPainter::paintHead(QPainter& canvas) const {
    Saved saved(canvas);
    canvas.setTransform(headTransform(), true);
    const double s = headFacing();
    const OndrelFace face = ondrelFace(pose_, frontal());
    const double a = face.turn, ca = std::cos(a), sa = std::sin(a);
    const double line = options_.line;

    // Builds one ear around its own base before placing it; only the sign of side picks the ear.
    // From the front they sit at 10.1 and -10.1. In profile they close up to 3.2 and -3.7, so both
    // still show. The inner shape is narrower, shorter and starts higher, which leaves a rim of
    // the outer one.
    const auto ear = [&](double side, double fold, bool inner) {
        const double g = (0.12 * ca + 0.88) * 15.18;
        const double w = inner ? 0.52 : 1;
        const std::vector<QPointF> corners{{-g / 2 * w, inner ? -2.8 : 0}, {0, -23.4 * (inner ? 0.84 : 1)},
                                           {g / 2 * w, inner ? -2.8 : 0}, {0, 6}};
        const QPainterPath shape = roundPoly(corners, {0.15 * g, 0.3 * g * w, 0.15 * g, 0.3 * g});
        const double d = side > 0 ? 1 : -1;
        const QPointF at(23 * (side * ca - 0.16 * sa + (side > 0 ? 0.3 * sa : 0)), -11);
        return place(shape, at, d * 0.3 * ca - 0.12 * sa - fold * (d * ca + 0.7 * sa), inner ? 0.75 * ca + 0.25 : 1);
    };
    // Each fold stays with its own ear whichever way the head is mirrored.
    const double foldNear = s > 0 ? pose_.ears[1] : pose_.ears[0];
    const double foldFar = s > 0 ? pose_.ears[0] : pose_.ears[1];
    const QPainterPath earA = ear(0.44, foldNear, false), earB = ear(-0.44, foldFar, false);
    const QPainterPath innerA = ear(0.44, foldNear, true), innerB = ear(-0.44, foldFar, true);

    static const std::vector<QPointF> outlinePoints = [] {
        const std::array<QPointF, 11> half{{{0, -1}, {0.62, -0.9}, {0.95, -0.48}, {1.04, 0.05}, {1.03, 0.4}, {1.1, 0.56},
                                            {0.93, 0.64}, {0.92, 0.74}, {0.74, 0.8}, {0.48, 0.94}, {0, 1}}};
        std::vector<QPointF> points;
        for (const QPointF& p : half) points.push_back({p.x() * 23, p.y() * 20});
        // Mirrors the half outline back up the other side. The first and last points lie on the
        // middle line and are left out, since doubling them would disturb the curve there.
        for (std::size_t i = half.size() - 2; i >= 1; --i) points.push_back({-half[i].x() * 23, half[i].y() * 20});
        return points;
    }();
    const QPainterPath head = smoothCurve(outlinePoints);
    const QPainterPath muzzle = oval(face.muzzle);

    // Ears, head and muzzle are stroked together, so the fills that follow leave one common
    // silhouette.
    outline(canvas, {earA, earB, head, muzzle}, line);
    fill(canvas, earA, maskGrey);
    fill(canvas, earB, maskGrey);
    fill(canvas, innerA, pink);
    fill(canvas, innerB, pink);
    fill(canvas, head, cream);
    {
        Saved clipped(canvas);
        canvas.setClipPath(head, Qt::IntersectClip);
        std::vector<QPointF> mask;
        mask.reserve(35);
        // Samples the visible half of the head from edge to edge. The distance is the angle
        // between the sample and the middle of the face, wrapped to 0 to pi: with the face in
        // profile to the right, the left edge is pi away and gets the mask's height for the back
        // of the head.
        for (int i = 0; i <= 32; ++i) {
            const double o = i * pi / 32 - pi / 2;
            const double x = std::sin(o);
            double turned = std::fmod(o - a + pi, 2 * pi);
            if (turned < 0) turned += 2 * pi;
            const double distance = std::abs(turned - pi);
            // The sixth power leaves the middle almost even but pushes the ends out to 29.9, past
            // the head's widest 25.3. The mask thus reaches the sides, and the clip trims it.
            mask.push_back({x * 23 * (std::pow(std::abs(x), 6) * 0.5 + 0.8), -ondrelMaskEdge(distance) * 20});
        }
        // Two corners above the head close the shape, so everything over the sampled edge is
        // filled.
        mask.push_back({34.5, -32});
        mask.push_back({-34.5, -32});
        fill(canvas, smoothCurve(mask, 0.5), maskGrey);
        std::vector<QPointF> blaze;
        for (const auto& [u, v] : std::array<std::pair<double, double>, 7>{
                 {{-0.09, -0.5}, {-0.075, 0.34}, {-0.22, 0.52}, {0, 0.76}, {0.22, 0.52}, {0.075, 0.34}, {0.09, -0.5}}})
            blaze.push_back({std::sin(u + a) * 23 * 0.86, -v * 20});
        fill(canvas, smoothCurve(blaze, 0.5), cream);
        for (const OndrelOval& brow : face.brows) fill(canvas, oval(brow), cream);
        for (const OndrelOval& cheek : face.cheeks) fill(canvas, oval(cheek), pink);
    }
    // Filled after the head's clip has ended, because in profile the muzzle sticks out beyond the
    // head.
    fill(canvas, muzzle, cream);

    const double lids = std::clamp(pose_.lids, 0.0, 1.0);
    for (const OndrelEye& eye : face.eyes) {
        const double x = eye.centre.x(), y = eye.centre.y();
        // An eye narrows as it turns away and shrinks further while it fades, but its height stays
        // at 1.12 of its size.
        const double b = (0.4 * eye.facing + 0.6) * eye.size * eye.visibility;
        const double f = 1.12 * eye.size;
        if (face.look == OndrelEyeLook::happy) {
            QPainterPath arc(QPointF(x - b, y + 0.2 * f));
            arc.quadTo(QPointF(x, y - 0.8 * f), QPointF(x + b, y + 0.2 * f));
            ink(canvas, arc, line);
            continue;
        }
        if (face.look == OndrelEyeLook::closed) {
            QPainterPath arc(QPointF(x - b, y));
            arc.quadTo(QPointF(x, y + 0.5 * eye.size), QPointF(x + b, y));
            ink(canvas, arc, line);
            continue;
        }
        fill(canvas, oval(eye.centre, b, f), dark);
        fill(canvas, oval(eye.centre, 0.78 * b, 0.78 * f), irisBlue);
        fill(canvas, oval(eye.centre + QPointF(0, 0.06 * f), 0.51 * b, 0.53 * f), dark);
        fill(canvas, oval({x + 0.3 * b, y - 0.34 * f}, 0.33 * eye.size, 0.33 * eye.size), white);
        fill(canvas, oval({x - 0.3 * b, y + 0.38 * f}, 0.14 * eye.size, 0.14 * eye.size), white);
        if (lids < 0.98) {
            // The lid's lower edge runs from the top of the eye at lids 1, through its centre at
            // 0.5, to the bottom at 0.
            const double edge = y - f + 2 * f * (1 - lids);
            {
                Saved clipped(canvas);
                // The clip is slightly larger than the eye, so no dark rim shows round the lid.
                canvas.setClipPath(oval(eye.centre, b + 0.3, f + 0.3), Qt::IntersectClip);
                QPainterPath lid;
                lid.addRect(QRectF(QPointF(x - b - 1, y - f - 1), QPointF(x + b + 1, edge)));
                fill(canvas, lid, maskGrey);
            }
            const double u = (edge - y) / f;
            // Half the eye's width at the lid's edge, from the ellipse's equation: at lids 0.5 it
            // is the full b. The lower bound of 0 guards the root against rounding.
            const double reach = b * std::sqrt(std::max(1 - u * u, 0.0));
            QPainterPath lidEdge(QPointF(x - reach, edge));
            lidEdge.lineTo(x + reach, edge);
            ink(canvas, lidEdge, line);
        }
    }

    const QPointF nose = face.nose.centre;
    fill(canvas, oval(face.nose), dark);
    fill(canvas, oval(nose + QPointF(-0.3 * face.nose.halfWidth, -0.665), 0.532, 0.532), noseShine);

    const QPointF m = face.mouth;
    const double c = face.mouthWidth;
    if (face.openMouth) fill(canvas, oval(*face.openMouth), dark);
    if (face.tongue) {
        const QRectF r = *face.tongue;
        // A tongue that is barely out is shorter than its usual corner radius, so the height
        // limits the radius as well.
        const double radius = std::min({0.85 * c, r.width() / 2, r.height()});
        QPainterPath tongue(r.topLeft());
        tongue.lineTo(r.topRight());
        tongue.lineTo(r.right(), r.bottom() - radius);
        // Qt measures arc angles anticlockwise from the right, so a sweep of -90 runs clockwise:
        // first from the right side to the bottom, then from 270 up to the left side.
        tongue.arcTo(QRectF(r.right() - 2 * radius, r.bottom() - 2 * radius, 2 * radius, 2 * radius), 0, -90);
        tongue.lineTo(r.left() + radius, r.bottom());
        tongue.arcTo(QRectF(r.left(), r.bottom() - 2 * radius, 2 * radius, 2 * radius), 270, -90);
        tongue.closeSubpath();
        fill(canvas, tongue, pink);
    }
    QPainterPath bridge(nose + QPointF(0, 1.14));
    bridge.lineTo(m);
    ink(canvas, bridge, line);
    // The half of the mouth towards negative x shortens with the turn: it is 2c wide from the
    // front, like the other half, but only 0.5c in profile.
    const double w = (0.75 * ca + 0.25) * 2 * c;
    QPainterPath mouth(QPointF(m.x() - w, m.y() + 0.38));
    mouth.quadTo(QPointF(m.x() - w / 2, m.y() + 3.04), m);
    mouth.quadTo(QPointF(m.x() + c, m.y() + 3.04), QPointF(m.x() + 2 * c, m.y() + 0.38));
    ink(canvas, mouth, line);
}

}  // namespace ondrel::app

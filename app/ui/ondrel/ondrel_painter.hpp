#pragma once
// The mascot drawn from one pose as flat, outlined shapes: a trunk of overlapping discs, four
// straight legs with oval feet, a plume of a tail, a round head with ears, mask, eyes, nose and
// mouth, and a flat shadow. The box is 160 body units wide and its bottom edge is the ground.
// A painter is made for one pose and keeps nothing between paints; it draws on any QPainter.
#include "app/ui/ondrel/ondrel_rig.hpp"

#include <QPainter>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QTransform>

#include <optional>
#include <vector>

namespace ondrel::app {

// Which parts a painter draws: everything but the shadow, only the shadow, or both.
enum class OndrelParts { body, shadow, all };

// The depth-sorted pieces of the body; the head is always drawn over them.
enum class OndrelPartKind { trunk, rightFront, leftFront, rightHind, leftHind, tail };

// An oval around centre, turned by angle (radians).
struct OndrelOval {
    QPointF centre;
    double halfWidth = 0;
    double halfHeight = 0;
    double angle = 0;
};

// A foot on the screen: the paw point raised by 2.62, the direction toward the toe (0 when paw
// and toe meet), the paw-to-toe length, and its oval (level when that length is below 2).
struct OndrelFoot {
    QPointF paw;
    double direction = 0;
    double length = 0;
    OndrelOval oval;
};
OndrelFoot ondrelFoot(QPointF pawScreen, QPointF toeScreen);

// How the eyes are drawn: open (with the lid over the top when lids < 0.98), closed arcs, or
// happy arcs while wagging awake.
enum class OndrelEyeLook { open, closed, happy };

struct OndrelEye {
    QPointF centre;
    double size = 0;
    double facing = 0;      // cos of the eye's longitude on the round head
    double visibility = 0;  // 0..1
};

// What the face shows, in head units (the head about 50 wide and 40 high, centred on the skull
// point, the muzzle toward +x). `frontal` is 0 in profile and 1 facing the viewer.
struct OndrelFace {
    double turn = 0;  // (1 − frontal)·π/2
    std::vector<OndrelEye> eyes;
    OndrelEyeLook look = OndrelEyeLook::open;
    std::vector<OndrelOval> brows;
    std::vector<OndrelOval> cheeks;
    OndrelOval muzzle;
    OndrelOval nose;
    QPointF mouth;    // the mouth's centre point below the nose
    double mouthWidth = 0;               // half the near side of the mouth line
    std::optional<OndrelOval> openMouth; // from jaw above 0.08
    std::optional<QRectF> tongue;        // from tongue above 0.02
};
OndrelFace ondrelFace(const OndrelPose& pose, double frontal);

// The height of the face mask's edge at an angular distance from the face's centre line.
double ondrelMaskEdge(double distance);

// The flat shadow on the ground, in body units: the bounds of its oval and its alpha. Two
// painters whose shadows are equal draw the same shadow.
struct OndrelShadow {
    QRectF oval;
    int alpha = 0;
    // Exact: QRectF's own comparison allows a fuzzy difference.
    bool operator==(const OndrelShadow& other) const {
        return oval.x() == other.oval.x() && oval.y() == other.oval.y() && oval.width() == other.oval.width() &&
               oval.height() == other.oval.height() && alpha == other.alpha;
    }
};

class OndrelPainter {
  public:
    struct Options {
        double line = 1.7;  // outline width in body units, shown outside each shape
        OndrelParts parts = OndrelParts::all;
        bool smooth = true;  // anti-aliased edges
    };

    explicit OndrelPainter(const OndrelPose& pose) : OndrelPainter(pose, Options{}) {}
    OndrelPainter(const OndrelPose& pose, Options options);
    // The same pose and skeleton drawn with other options.
    OndrelPainter(const OndrelPainter& other, Options options);

    // Draws into the box (0, 0, size) of the canvas; nothing when the box is empty. The
    // canvas's state is as it was afterwards.
    void paint(QPainter& canvas, QSizeF size) const;
    // Painters are values: a new pose repaints, the same pose does not.
    bool shouldRepaint(const OndrelPainter& old) const { return !(old.pose_ == pose_); }

    const OndrelPose& pose() const { return pose_; }
    const OndrelRig& rig() const { return rig_; }
    double line() const { return options_.line; }
    OndrelParts parts() const { return options_.parts; }
    bool smooth() const { return options_.smooth; }

    // A rig point turned by the pose's yaw.
    V3 world(V3 v) const;
    // Its point in body units on the screen (y down, the ground at 0): the camera looks across
    // the animal from its +z side, tilted 0.1 radian down.
    QPointF screen(V3 v) const;
    // Larger is nearer the viewer.
    double depth(V3 v) const { return world(v).z; }
    // From body units on the screen to the box's pixels.
    static QTransform boxTransform(QSizeF size);
    // From head units to body units on the screen.
    QTransform headTransform() const;
    // +1 when the head faces the screen's right, −1 its left.
    double headFacing() const;
    // 0 in profile or facing away, 1 facing the viewer.
    double frontal() const;
    // The order the body's pieces are drawn in, farthest first.
    std::vector<OndrelPartKind> drawOrder() const;
    // The shadow this pose casts; none once it has faded out (12 units up).
    std::optional<OndrelShadow> shadow() const;

  private:
    struct Part;
    std::vector<Part> bodyParts(std::vector<Part>* overlays) const;
    Part trunkPart() const;
    void paintAll(QPainter& canvas, QSizeF size) const;
    void paintShadow(QPainter& canvas) const;
    void paintHead(QPainter& canvas) const;

    OndrelPose pose_;
    OndrelRig rig_;
    Options options_;
    double sinYaw_;
    double cosYaw_;
};

}  // namespace ondrel::app

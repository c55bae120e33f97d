#pragma once
// The mascot's pose and skeleton. A pose is a flat set of numbers (where the hip and withers are,
// how the spine curves, where each paw rests, how head, face and tail are held); `OndrelRig`
// turns one pose into a 3-D skeleton that the painters project. Plain arithmetic on values: no
// state, no errors, no Qt.
//
// Space: body units (hip to withers about 38), the ground at y = 0, y up, x forward along the
// animal, z toward its right side (the side facing the viewer when it faces the screen's right).
// Angles are radians. The rig is always built facing +x; the pose's `yaw` is the painters' turn.
#include <array>
#include <optional>
#include <string>

namespace ondrel::app {

struct V3 {
    double x = 0;
    double y = 0;
    double z = 0;

    friend V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    friend V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    friend V3 operator*(V3 a, double k) { return {a.x * k, a.y * k, a.z * k}; }
    friend bool operator==(const V3&, const V3&) = default;

    // The right-handed cross product this × other.
    V3 cross(V3 o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
    double length() const;
    // This divided by its length; (1, 0, 0) when the length is below 1e-9.
    V3 unit() const;
    // "V3(1.00, -2.50, 0.00)": each component with two decimals.
    std::string toString() const;

    // a + (b − a)·t, t not clamped.
    static V3 lerp(V3 a, V3 b, double t) { return a + (b - a) * t; }
};

// Turns about the x, y and z axes.
V3 rotX(V3 v, double angle);
V3 rotY(V3 v, double angle);
V3 rotZ(V3 v, double angle);

// A frame: its origin and three unit axes; side = forward × up (the animal's right).
struct Frame {
    V3 origin;
    V3 forward{1, 0, 0};
    V3 up{0, 1, 0};
    V3 side{0, 0, 1};

    V3 at(double a, double b, double c) const { return origin + forward * a + up * b + side * c; }
    friend bool operator==(const Frame&, const Frame&) = default;
};

// One leg of a pose.
struct LegPose {
    V3 paw;              // where the paw rests (y = 2 on the ground)
    double pastern = 0;  // lowest segment from the vertical, x-y plane; positive leans its top backward
    double toe = 0;      // the foot's direction in the x-y plane: 0 forward and level, negative tips it down

    static LegPose lerp(const LegPose& a, const LegPose& b, double t);
    friend bool operator==(const LegPose&, const LegPose&) = default;
};

// The tail as seven segments: `lift` in the body's vertical plane from the forward direction
// (π/2 up, π straight back), `swing` out of that plane toward the animal's right.
struct TailPose {
    std::array<double, 7> lift{};
    std::array<double, 7> swing{};

    static TailPose lerp(const TailPose& a, const TailPose& b, double t);
    friend bool operator==(const TailPose&, const TailPose&) = default;
};

// The mascot's pose. Nothing clamps the fields: the ranges are those the motion's poses use.
struct OndrelPose {
    double yaw = 0;  // turn about the vertical: 0 faces +x, π faces −x; applied by the painters
    V3 hip;          // the hip joint; standing (−18, 27, 0)
    V3 withers;      // the top of the shoulders; standing (20, 31, 0)
    double arch = 0;       // vertical curve of the spine, positive arches the back up
    double bend = 0;       // sideways curve, the front toward the animal's right
    double roll = 0;       // roll of the spine frames about their forward axis
    double breath = 0;     // the trunk widens by up to 2.5% per unit
    double squash = 0;     // widths × (1 + squash), heights ÷ (1 + squash)
    double neck = 0;       // elevation of the neck above the spine's slope at the withers
    double headPitch = 0;  // nod
    double headYaw = 0;    // turn about the vertical, added to the spine's heading
    double headTilt = 0;   // tilt about the head's forward axis
    double jaw = 0;        // the mouth shows from 0.08 and is fully open at 0.38
    double tongue = 0;     // shows above 0.02
    double lids = 0;       // 0 closed to 1 open
    std::array<double, 2> ears{};  // fold of the right and of the left ear; 0 pricked
    std::array<LegPose, 4> legs{};  // right front, left front, right hind, left hind
    TailPose tail;
    double alert = 0;
    double gaze = 0;
    double asleep = 0;
    double wag = 0;  // above 0.6 while awake the eyes are happy arcs
    double walking = 0;
    double air = 0;  // height above the ground; the shadow is gone at 12

    // The fields copyWith may change; any left empty keep the receiver's value. `arch` and
    // `gaze` always come from the receiver.
    struct Changes {
        std::optional<double> air{};
        std::optional<double> alert{};
        std::optional<double> asleep{};
        std::optional<double> bend{};
        std::optional<double> breath{};
        std::optional<std::array<double, 2>> ears{};
        std::optional<double> headPitch{};
        std::optional<double> headTilt{};
        std::optional<double> headYaw{};
        std::optional<V3> hip{};
        std::optional<double> jaw{};
        std::optional<std::array<LegPose, 4>> legs{};
        std::optional<double> lids{};
        std::optional<double> neck{};
        std::optional<double> roll{};
        std::optional<double> squash{};
        std::optional<TailPose> tail{};
        std::optional<double> tongue{};
        std::optional<double> wag{};
        std::optional<double> walking{};
        std::optional<V3> withers{};
        std::optional<double> yaw{};
    };
    OndrelPose copyWith() const { return *this; }
    OndrelPose copyWith(const Changes& changes) const;

    // A pose between this one and `other`, by four weights over groups of fields (0 is this
    // pose, 1 is the other): front (withers, forelegs, walking), head (neck, head angles, jaw,
    // tongue, lids, ears, alert, gaze, asleep), rear (hip, hind legs, roll) and tail (tail, wag);
    // arch and bend by the mean of front and rear. yaw, breath and squash stay this pose's; air
    // becomes 0.
    OndrelPose blend(const OndrelPose& other, double front, double head, double rear, double tail) const;
    // blend toward the reference standing pose with every weight t.
    OndrelPose lerp(double t) const;

    // The reference standing pose that lerp moves toward.
    static const OndrelPose& reference();

    friend bool operator==(const OndrelPose&, const OndrelPose&) = default;
};

// One solved leg: its upper joint (shoulder or hip), the paw and the toe point. No middle joint:
// the painters draw a leg straight from root to paw.
struct LegJoints {
    V3 root;
    V3 paw;
    V3 toe;
    bool front = false;
    bool right = false;
};

// The skeleton of one pose, settled on its legs: when paws are out of reach the body is lowered
// (at most 2.5 per pass, four passes), and what reach is still missing moves the paws up.
class OndrelRig {
  public:
    static constexpr int spinePoints = 26;  // arc positions −6 to 44, every 2
    static constexpr int tailPoints = 8;
    static constexpr double spineLength = 38;  // croup (s = 0) to withers (s = 38)

    // The slope of the back of a level-standing animal: withers 4 above the hip over 38.
    static const double standRise;

    explicit OndrelRig(const OndrelPose& pose);

    // The hip joint after settling.
    V3 hip() const { return hip_; }
    const std::array<Frame, spinePoints>& spine() const { return spine_; }
    const Frame& head() const { return head_; }
    // Right front, left front, right hind, left hind.
    const std::array<LegJoints, 4>& legs() const { return legs_; }
    // From the root to the tip, segments of 6.4.
    const std::array<V3, tailPoints>& tail() const { return tail_; }

    // The frame at arc position s (0 at the croup, 38 at the withers); positions beyond the
    // spine's ends extrapolate its end segments.
    Frame spineAt(double s) const;
    Frame croup() const { return spineAt(0); }
    Frame withersFrame() const { return spineAt(spineLength); }
    // The point the head drawing is centred on.
    V3 skull() const { return head_.origin + head_.up * 6 + head_.forward * 9; }

    // The body's pitch: the slope from hip to withers (z ignored) less standRise.
    static double pitchOf(V3 hip, V3 withers);

  private:
    V3 hip_;
    std::array<Frame, spinePoints> spine_{};
    Frame head_;
    std::array<LegJoints, 4> legs_{};
    std::array<V3, tailPoints> tail_{};
};

}  // namespace ondrel::app

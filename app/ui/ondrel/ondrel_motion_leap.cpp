// Leaps between the floor and the perches, and hanging from the user's finger.
#include "app/ui/ondrel/ondrel_motion.hpp"
#include "app/ui/ondrel/ondrel_motion_math.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ondrel::app {

using motion::smooth;

namespace {

// Fills in what the leap's poses share. Legs and tail come from the standing pose, so crouch and
// settle keep standing legs and the other three replace only the legs they move.
OndrelPose leapBase(double hx, double hy, double wx, double wy, double neck, double headPitch) {
    OndrelPose p;
    const OndrelPose& stand = posturePose(Posture::stand);
    p.hip = {hx, hy, 0};
    p.withers = {wx, wy, 0};
    p.neck = neck;
    p.headPitch = headPitch;
    p.lids = 1;
    p.alert = 1;
    p.tail = stand.tail;
    p.legs = stand.legs;
    return p;
}

OndrelPose makeLeapPose(LeapPose which) {
    switch (which) {
        case LeapPose::crouch: return leapBase(-15, 15.5, 17, 19, 0.2, 0);
        case LeapPose::launch: {
            OndrelPose p = leapBase(-14, 30, 22, 39, 0.75, 0.15);
            p.legs[0] = {{24, 15, 6}, -1.4, -0.6};
            p.legs[1] = {{22, 14, -6}, -1.4, -0.6};
            return p;
        }
        case LeapPose::stretch: {
            OndrelPose p = leapBase(-18, 28, 20, 32, 0.6, 0);
            p.legs = {LegPose{{36, 14, 6}, -0.3, -0.3}, LegPose{{34, 13, -6}, -0.3, -0.3},
                      LegPose{{-36, 13, 6.5}, 0.5, 0.5}, LegPose{{-34, 12, -6.5}, 0.5, 0.5}};
            return p;
        }
        case LeapPose::reach: {
            OndrelPose p = leapBase(-18, 32, 20, 26, 0.5, -0.1);
            p.legs = {LegPose{{24, 2, 6}, 0.1, 0.1}, LegPose{{22, 2, -6}, 0.1, 0.1},
                      LegPose{{-22, 13, 6.5}, -0.6, -0.4}, LegPose{{-20, 12, -6.5}, -0.6, -0.4}};
            return p;
        }
        case LeapPose::settle: return leapBase(-17, 20, 19, 21, 0.45, 0);
    }
    return {};
}

OndrelPose makeHang() {
    OndrelPose p;
    p.hip = {-14, 25, 0};
    p.withers = {18, 38, 0};
    p.arch = 0.18;
    p.neck = 0.25;
    p.headPitch = -0.05;
    p.lids = 1;
    p.alert = 1;
    p.gaze = 1;
    p.legs = {LegPose{{25, 15, 5.5}, -1.0, -1.3}, LegPose{{23, 16, -5.5}, -1.0, -1.3},
              LegPose{{-11, 1.5, 6.5}, 0.15, -1.1}, LegPose{{-9, 2.5, -6.5}, 0.15, -1.1}};
    p.tail.lift = {3.75, 3.7, 3.6, 3.5, 3.4, 3.3, 3.2};
    return p;
}

}  // namespace

// The poses are built once, on first use. The array is indexed by the enumerator's value, so its
// order must match that of LeapPose.
const OndrelPose& leapPose(LeapPose which) {
    static const std::array<OndrelPose, 5> poses{makeLeapPose(LeapPose::crouch), makeLeapPose(LeapPose::launch),
                                                 makeLeapPose(LeapPose::stretch), makeLeapPose(LeapPose::reach),
                                                 makeLeapPose(LeapPose::settle)};
    return poses[static_cast<std::size_t>(which)];
}

const OndrelPose& hangPose() {
    static const OndrelPose pose = makeHang();
    return pose;
}

Leap::Leap(double h0, double h1, double fromX, double toX)
    : x0(fromX), height0(h0), x1(toX), height1(h1), direction(fromX <= toX ? 1 : -1) {
    // The height follows a quadratic curve whose control value is chosen so that its top is
    // exactly peak, 12 above the higher end. From 0 to 36 the peak is 48 and the control is
    // sqrt(48 * 12) + 48 = 72; at s = 2/3 heightAt then gives 32 + 16 = 48.
    const double peak = std::max(h0, h1) + 12;
    control = std::sqrt((peak - h0) * (peak - h1)) + peak;
    flight = std::clamp(std::sqrt(peak - std::min(h0, h1)) * 0.028 + 0.3, 0.38, 0.7);
    // The paws touch where the root is last at least the clearance above the landing surface,
    // in hundredths of the path and never before 0.6 of it.
    const double clearance = h0 <= h1 ? 5 : 9;
    // The search runs back from the end of the path. In a level leap the height is 5.07 at 0.88
    // and 4.70 at 0.89, so it stops at 89.
    int hundredths = 100;
    while (hundredths > 60 && heightAt((hundredths - 1) / 100.0) - h1 < clearance) --hundredths;
    touch = hundredths / 100.0;
    // At most 20 units of the way may be left after the touch, so a leap of 100 units touches at
    // 0.8 or later. The floor of 1 avoids a division by zero in a leap straight up or down.
    touch = std::max(touch, 1 - 20 / std::max(std::abs(x1 - x0), 1.0));
}

double Leap::heightAt(double s) const {
    return (1 - s) * (1 - s) * height0 + 2 * (1 - s) * s * control + s * s * height1;
}

// Turns time into a share of the path: 0 during the 0.42 seconds of crouch and launch, then even
// progress up to touch, then the rest within 0.13 seconds, slowing to a stop. Both formulas give
// touch where they meet, so the root does not jump.
double Leap::s() const {
    const double a = time - 0.42;
    if (a <= 0) return 0;
    if (a < touch * flight) return a / flight;
    const double c = std::clamp((a - touch * flight) / 0.13, 0.0, 1.0);
    return touch + (1 - touch) * c * (2 - c);
}

OndrelPose OndrelBody::leapStep(double dt) {
    Leap& lp = *leap;
    lp.time += dt;
    OndrelPose crouch = leapPose(LeapPose::crouch);
    // A positive pitch raises the head, so the crouching body looks up at a higher landing and
    // down at a lower one.
    crouch.headPitch = 0.3 * motion::sign(lp.height1 - lp.height0);
    const double xBefore = x;
    const double t = lp.time;
    const double T = lp.touch;
    const auto toward = [](const OndrelPose& a, const OndrelPose& b, double w) { return a.blend(b, w, w, w, w); };

    OndrelPose p;
    double s = 0;
    if (t < 0.3) {
        p = toward(fromPose_, crouch, smooth(t / 0.3));
    } else if (t < 0.42) {
        p = toward(crouch, leapPose(LeapPose::launch), smooth((t - 0.3) / 0.12));
        p.legs[2] = fromPose_.legs[2];
        p.legs[3] = fromPose_.legs[3];
    } else {
        s = lp.s();
        if (s < T / 2) {
            p = toward(leapPose(LeapPose::launch), leapPose(LeapPose::stretch), smooth(s / (T / 2)));
        } else if (s >= T) {
            // A steep path can have its touch at 1, which would make the divisor zero; the pose
            // then goes straight to settle.
            p = toward(leapPose(LeapPose::reach), leapPose(LeapPose::settle), T < 1 ? smooth((s - T) / (1 - T)) : 1);
        } else {
            p = toward(leapPose(LeapPose::stretch), leapPose(LeapPose::reach), smooth((s - T / 2) / (T - T / 2)));
        }
    }
    const BodySpot root = lp.rootAt(s);
    x = root.x;
    height = root.height;
    if (s > 0) {
        for (std::size_t i = 0; i < 2; ++i) {
            const V3 n = neutral()[i];
            // The aim is the landing spot seen from the moving root. With the root 20 units short,
            // the paw whose neutral x is 16 aims at 36. From the touch on the weight is 1, so the
            // forepaws stay put on the surface while the body comes in over them.
            const V3 aim{n.x + (lp.x1 - x) * lp.direction, lp.height1 - height + n.y, n.z};
            const double v = s >= T ? 1 : smooth((s - 0.55 * T) / (T - 0.55 * T));
            p.legs[i].paw = p.legs[i].paw + (aim - p.legs[i].paw) * v;
        }
        if (s >= T) {
            const double v = T < 1 ? smooth((s - T) / (1 - T)) : 1;
            for (std::size_t i = 2; i < 4; ++i) p.legs[i].paw = p.legs[i].paw + (neutral()[i] - p.legs[i].paw) * v;
        }
    }
    // Air is measured from the surface left behind in the first half of the path and from the
    // landing surface in the second.
    p.air = s < 0.5 ? height - lp.height0 : height - lp.height1;
    velocity = (x - xBefore) / dt;
    accel_ = 0;
    if (lp.time < lp.seconds()) {
        lastPose_ = p;
        return p;
    }
    // lp refers into leap, so the landing values have to be read before the reset. Setting them
    // outright also removes any rounding left from the path.
    x = lp.x1;
    height = lp.height1;
    ground = lp.height1;
    leap.reset();
    p.air = 0;
    lastPose_ = p;
    fromPose_ = p;
    at_ = toward_ = Posture::stand;
    planned_ = settleAfterLeap();
    elapsed_ = 0;
    velocity = 0;
    bob_.velocity += 1.2;
    return p;
}

std::array<double, 2> unwrappedTail(int segment, double lift, double swing) {
    constexpr double pi = std::numbers::pi;
    // A swing past a quarter turn has a second description with the same direction: lift plus a
    // half turn, and the swing mirrored. Lift 0.5 and swing 2.5 become 3.64 and 0.64. The lift is
    // then brought to within one turn below the hanging pose's lift, so that blending into that
    // pose does not wind the tail round.
    if (std::abs(swing) <= pi / 2) return {lift, swing};
    const double limit = hangPose().tail.lift[static_cast<std::size_t>(segment)];
    double l = lift + pi;
    while (l > limit) l -= 2 * pi;
    while (l + 2 * pi <= limit) l += 2 * pi;
    return {l, swing > 0 ? pi - swing : -pi - swing};
}

void OndrelBody::pickedUp() {
    for (int i = 0; i < 7; ++i) {
        const auto k = static_cast<std::size_t>(i);
        const auto tail = unwrappedTail(i, lastPose_.tail.lift[k], lastPose_.tail.swing[k]);
        lastPose_.tail.lift[k] = tail[0];
        lastPose_.tail.swing[k] = tail[1];
        const auto springs = unwrappedTail(i, tailLift_[k].value, tailSwing_[k].value);
        tailLift_[k].value = springs[0];
        // Mirroring the swing reverses its direction of change, so its velocity flips too. The
        // lift is only shifted by a constant and keeps its velocity.
        if (springs[1] != tailSwing_[k].value) tailSwing_[k].velocity = -tailSwing_[k].velocity;
        tailSwing_[k].value = springs[1];
    }
    // The carry starts from lastPose_, so the tail must be rewritten before this point.
    carry_.emplace(lastPose_);
    carry_->holdX = x;
    leap.reset();
    leapTo.reset();
    paws_.clear();
    walking_ = false;
    accel_ = 0;
    desired_ = 0;
    velocity = 0;
    shake = 0;
    landing = 0;
}

OndrelPose OndrelBody::carryStep(double dt) {
    Carry& c = *carry_;
    // The body closes a share of the gap to the finger that depends on dt: about 0.31 in a step of
    // 1/60 second.
    const double k = 1 - std::exp(-22 * dt);
    const double xBefore = x;
    const double hBefore = height;
    if (hold) {
        // A catch in mid-fall starts the hanging blend again from the pose last shown.
        if (c.released) {
            c.released = false;
            c.startPose = lastPose_;
            c.heldFor = 0;
        }
        c.heldFor += dt;
        x = xBefore + (hold->x - xBefore) * k;
        height = hBefore + (hold->height - hBefore) * k;
        c.holdX = hold->x;
        c.vy = (height - hBefore) / dt;
    } else {
        if (!c.released) {
            c.released = true;
            c.fallFor = 0;
            c.dropPose = lastPose_;
            // Upward speed is dropped at release, so the body cannot be thrown.
            c.vy = std::min(c.vy, 0.0);
        }
        c.fallFor += dt;
        if (hBefore >= ground) {
            c.vy -= 1400 * dt;
            height = std::max(ground, hBefore + c.vy * dt);
        } else {
            // Let go under a perch's top: it rises onto it rather than falling.
            c.vy = 0;
            height = hBefore + (ground - hBefore) * k;
            // The exponential approach alone would not reach the ground, and landing needs the
            // height to match it.
            if (std::abs(ground - height) < 0.3) height = ground;
        }
        x = xBefore + (c.holdX - xBefore) * k;
    }
    const double facing = std::cos(yaw) >= 0 ? 1 : -1;
    // The legs trail behind the sideways movement, with the drive capped at 9 from 150 units per
    // second. Multiplying by facing turns the screen's direction into the body's own.
    c.sway.step(std::clamp(-0.06 * (x - xBefore) / dt, -9.0, 9.0) * facing, dt, 1.7, 0.28);

    OndrelPose p;
    if (c.released) {
        p = c.dropPose.lerp(smooth(c.fallFor / 0.14));
    } else {
        const double u = c.heldFor;
        p = c.startPose.blend(hangPose(), smooth(u / 0.3), smooth((u - 0.05) / 0.35), smooth(u / 0.3),
                              smooth((u - 0.1) / 0.35));
        const double sway = c.sway.value * smooth((u - 0.1) / 0.35);
        for (std::size_t i = 0; i < 4; ++i) p.legs[i].paw.x += sway * (i < 2 ? 0.5 : 1.4);
    }
    velocity = 0;
    accel_ = 0;
    p.air = std::max(height - ground, 0.0);

    if (c.released && std::abs(height - ground) <= 0.000000001) {
        // c refers into carry_, so the speed is saved before the reset. A fall at 313 units per
        // second gives a dip of 1.57, and rising onto a perch gives none because vy is 0.
        const double vy = c.vy;
        x = c.holdX;
        height = ground;
        carry_.reset();
        p.air = 0;
        lastPose_ = p;
        fromPose_ = p;
        at_ = toward_ = Posture::stand;
        planned_ = settleAfterDrop();
        elapsed_ = 0;
        bob_.velocity += std::clamp(-vy * 0.005, 0.0, 2.0);
        landing = 0.4;
        return p;
    }
    lastPose_ = p;
    return p;
}

}  // namespace ondrel::app

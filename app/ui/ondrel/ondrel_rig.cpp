/*
 * Turns a pose into the points and frames of a skeleton, and mixes poses with one another. The
 * spine is stepped out from the hip, and the head, legs and tail then take their places from its
 * frames, the hind legs also from the hip itself. Because a low paw can be out of a leg's reach,
 * the constructor rebuilds spine, head and legs while lowering the hip or withers, for a limited
 * number of passes. The tail has no say in reach and is added once at the end.
 */
#include "app/ui/ondrel/ondrel_rig.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ondrel::app {

double V3::length() const { return std::sqrt(x * x + y * y + z * z); }

V3 V3::unit() const {
    const double l = length();
    // A vector with almost no length has no direction; +x stands in, so callers get a unit vector
    // without a division by zero.
    if (l < 1e-9) return {1, 0, 0};
    return {x / l, y / l, z / l};
}

std::string V3::toString() const {
    char text[96];
    std::snprintf(text, sizeof text, "V3(%.2f, %.2f, %.2f)", x, y, z);
    return text;
}

V3 rotX(V3 v, double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    return {v.x, v.y * c - v.z * s, v.y * s + v.z * c};
}

// A positive angle turns +x toward +z, which matches the headings taken as atan2(z, x) further
// down.
V3 rotY(V3 v, double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    return {v.x * c - v.z * s, v.y, v.x * s + v.z * c};
}

V3 rotZ(V3 v, double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    return {v.x * c - v.y * s, v.x * s + v.y * c, v.z};
}

namespace {

double mix(double a, double b, double t) { return a + (b - a) * t; }

}  // namespace

LegPose LegPose::lerp(const LegPose& a, const LegPose& b, double t) {
    return {V3::lerp(a.paw, b.paw, t), mix(a.pastern, b.pastern, t), mix(a.toe, b.toe, t)};
}

TailPose TailPose::lerp(const TailPose& a, const TailPose& b, double t) {
    TailPose out;
    for (std::size_t i = 0; i < out.lift.size(); ++i) {
        out.lift[i] = mix(a.lift[i], b.lift[i], t);
        out.swing[i] = mix(a.swing[i], b.swing[i], t);
    }
    return out;
}

OndrelPose OndrelPose::copyWith(const Changes& c) const {
    OndrelPose p = *this;
    p.air = c.air.value_or(air);
    p.alert = c.alert.value_or(alert);
    p.asleep = c.asleep.value_or(asleep);
    p.bend = c.bend.value_or(bend);
    p.breath = c.breath.value_or(breath);
    p.ears = c.ears.value_or(ears);
    p.headPitch = c.headPitch.value_or(headPitch);
    p.headTilt = c.headTilt.value_or(headTilt);
    p.headYaw = c.headYaw.value_or(headYaw);
    p.hip = c.hip.value_or(hip);
    p.jaw = c.jaw.value_or(jaw);
    p.legs = c.legs.value_or(legs);
    p.lids = c.lids.value_or(lids);
    p.neck = c.neck.value_or(neck);
    p.roll = c.roll.value_or(roll);
    p.squash = c.squash.value_or(squash);
    p.tail = c.tail.value_or(tail);
    p.tongue = c.tongue.value_or(tongue);
    p.wag = c.wag.value_or(wag);
    p.walking = c.walking.value_or(walking);
    p.withers = c.withers.value_or(withers);
    p.yaw = c.yaw.value_or(yaw);
    return p;
}

// A weight of 0 keeps this pose's region and 1 takes the other's. Fields not mixed here, such as
// yaw, breath and squash, stay as this pose has them.
OndrelPose OndrelPose::blend(const OndrelPose& o, double front, double head, double rear, double tailWeight) const {
    OndrelPose p = *this;
    // The trunk's curve belongs to both ends, so arch and bend use the mean: front 1 with rear 0
    // moves them halfway.
    const double body = (front + rear) / 2;
    p.withers = V3::lerp(withers, o.withers, front);
    p.legs[0] = LegPose::lerp(legs[0], o.legs[0], front);
    p.legs[1] = LegPose::lerp(legs[1], o.legs[1], front);
    p.walking = mix(walking, o.walking, front);

    p.neck = mix(neck, o.neck, head);
    p.headPitch = mix(headPitch, o.headPitch, head);
    p.headYaw = mix(headYaw, o.headYaw, head);
    p.headTilt = mix(headTilt, o.headTilt, head);
    p.jaw = mix(jaw, o.jaw, head);
    p.tongue = mix(tongue, o.tongue, head);
    p.lids = mix(lids, o.lids, head);
    p.ears = {mix(ears[0], o.ears[0], head), mix(ears[1], o.ears[1], head)};
    p.alert = mix(alert, o.alert, head);
    p.gaze = mix(gaze, o.gaze, head);
    p.asleep = mix(asleep, o.asleep, head);

    p.hip = V3::lerp(hip, o.hip, rear);
    p.legs[2] = LegPose::lerp(legs[2], o.legs[2], rear);
    p.legs[3] = LegPose::lerp(legs[3], o.legs[3], rear);
    p.roll = mix(roll, o.roll, rear);

    p.tail = TailPose::lerp(tail, o.tail, tailWeight);
    p.wag = mix(wag, o.wag, tailWeight);

    p.arch = mix(arch, o.arch, body);
    p.bend = mix(bend, o.bend, body);
    // Set whatever the weights are, so even a blend with all weights 0 puts a pose in the air back
    // to 0.
    p.air = 0;
    return p;
}

// Runs from this pose toward the reference: t = 0 keeps the mixed fields, t = 1 gives the
// reference's values.
OndrelPose OndrelPose::lerp(double t) const { return blend(reference(), t, t, t, t); }

const OndrelPose& OndrelPose::reference() {
    static const OndrelPose pose = [] {
        OndrelPose p;
        p.hip = {-18, 28.5, 0};
        p.withers = {20, 32, 0};
        p.neck = 0.5;
        p.lids = 1;
        // The order is right front, left front, right hind, left hind, with right at +z; blend()
        // and the leg builders index by it.
        p.legs = {LegPose{{17, 2, 6}, 0.05, -0.25}, LegPose{{17, 2, -6}, 0.05, -0.25},
                  LegPose{{-19, 2, 6.5}, 0, -0.25}, LegPose{{-19, 2, -6.5}, 0, -0.25}};
        p.tail.lift = {2.6, 2.4, 2.2, 2.0, 1.85, 1.7, 1.55};
        p.alert = 1;
        p.gaze = 1;
        return p;
    }();
    return pose;
}

const double OndrelRig::standRise = std::atan2(4.0, 38.0);

double OndrelRig::pitchOf(V3 hip, V3 withers) {
    // A rise of 4 over a run of 38 counts as level. The reference pose rises 3.5 over 38, so its
    // pitch is about −0.013.
    return std::atan2(withers.y - hip.y, withers.x - hip.x) - standRise;
}

namespace {

using Spine = std::array<Frame, OndrelRig::spinePoints>;

constexpr double shortest = 1.001;  // two bones of 14 and 13
constexpr double longest = 26.973;  // 0.999 of their full reach

// The spine's unit tangent at arc position s (already within 0..38).
V3 tangentAt(const OndrelPose& pose, double pitch, double s) {
    // Adding standRise back undoes the subtraction in pitchOf(). Arch tilts the line by +0.6·arch
    // at s = 0, nothing at 19 and −0.6·arch at 38, so a positive arch lifts the middle of the
    // back.
    const double p = pitch + OndrelRig::standRise + pose.arch * (0.5 - s / 38) * 1.2;
    // The heading is −0.4·bend at s = 0, zero at 9.5 and 1.2·bend at 38, so the front swings
    // further than the rump.
    const double y = pose.bend * (s / 38 - 0.25) * 1.6;
    return {std::cos(y) * std::cos(p), std::sin(p), std::cos(p) * std::sin(y)};
}

Frame spineFrame(V3 point, V3 t, double roll) {
    // For a tangent along +x this gives side = +z and up = +y. A vertical tangent makes the cross
    // product zero, and unit()'s fallback still yields a usable side.
    V3 side = t.cross({0, 1, 0}).unit();
    V3 up = side.cross(t).unit();
    if (roll != 0) {
        const double c = std::cos(roll), s = std::sin(roll);
        // Kept apart because the next line still needs the old up.
        const V3 turnedUp = up * c + side * s;
        side = side * c - up * s;
        up = turnedUp;
    }
    return {point, t, up, side};
}

Spine buildSpine(V3 hip, const OndrelPose& pose, double pitch) {
    // Points before 0 or past 38 repeat the end tangent, so the spine runs on straight there.
    const auto tangent = [&](double s) { return tangentAt(pose, pitch, std::clamp(s, 0.0, 38.0)); };
    std::array<V3, OndrelRig::spinePoints> points{};
    // Point j lies at s = 2j − 6, which makes point 3 the anchor at s = 0. The others are stepped
    // outward from it, 2 units at a time, with the tangent halfway along each step: from point 3
    // to 4 that is s = 1.
    points[3] = hip + rotZ({-2, 4, 0}, pitch);
    for (int j = 4; j < OndrelRig::spinePoints; ++j) points[j] = points[j - 1] + tangent(2 * (j - 0.5) - 6) * 2;
    for (int j = 2; j >= 0; --j) points[j] = points[j + 1] - tangent(2 * (j + 0.5) - 6) * 2;
    Spine spine{};
    for (int j = 0; j < OndrelRig::spinePoints; ++j) spine[j] = spineFrame(points[j], tangent(2.0 * j - 6), pose.roll);
    return spine;
}

Frame frameAt(const Spine& spine, double s) {
    // s = 5 gives u = 5.5, halfway between points 5 and 6. Only the index is clamped, so beyond
    // the ends f leaves 0..1.
    const double u = (s + 6) / 2;
    const int i = std::clamp(static_cast<int>(std::floor(u)), 0, OndrelRig::spinePoints - 2);
    const double f = u - i;
    const Frame& a = spine[i];
    const Frame& b = spine[i + 1];
    return {V3::lerp(a.origin, b.origin, f), V3::lerp(a.forward, b.forward, f).unit(), V3::lerp(a.up, b.up, f).unit(),
            V3::lerp(a.side, b.side, f).unit()};
}

V3 neckBase(const Frame& f) { return f.origin + f.forward * 2 + f.up * 10; }

Frame headFrame(const OndrelPose& pose, const Spine& spine) {
    const Frame w = frameAt(spine, 38);
    const V3 base = neckBase(w);
    const V3 f = w.forward;
    const double tp = std::atan2(f.y, std::sqrt(f.x * f.x + f.z * f.z));
    const double ty = std::atan2(f.z, f.x);
    // The neck's angle is added to the slope of the spine's front end, so the neck rises and sinks
    // with the body.
    const double e = tp + pose.neck;
    const V3 d{std::cos(ty) * std::cos(e), std::sin(e), std::sin(ty) * std::cos(e)};
    // The order is tilt, pitch, then yaw. Only the body's heading is added, not its slope, so the
    // head keeps its pitch when the trunk tips.
    const auto turn = [&](V3 axis) { return rotY(rotZ(rotX(axis, pose.headTilt), pose.headPitch), pose.headYaw + ty); };
    return {base + d * 11, turn({1, 0, 0}), turn({0, 1, 0}), turn({0, 0, 1})};
}

struct Solved {
    LegJoints joints;
    double over = 0;
};

// Places one leg from its root; a paw out of reach moves, with its toe, by the reach it misses.
Solved solveLeg(V3 root, const LegPose& leg, bool front, bool right) {
    // The foot is laid out in the x–y plane. With toe and pastern both 0, the heel is 2.94 behind
    // and 2.1 above the paw, the toe 3.5 ahead, and the target 3 above the heel.
    const V3 d{std::cos(leg.toe), std::sin(leg.toe), 0};
    const V3 n{-std::sin(leg.toe), std::cos(leg.toe), 0};
    const V3 heel = leg.paw - d * 2.94 + n * 2.1;
    const V3 toe = leg.paw + d * 3.5;
    const V3 target = heel + V3{-std::sin(leg.pastern), std::cos(leg.pastern), 0} * 3;
    const V3 v = target - root;
    const double dist = v.length();
    const V3 end = root + v.unit() * std::clamp(dist, shortest, longest);
    const double over = dist - longest;
    Solved out{{root, leg.paw, toe, front, right}, 0};
    if (over > 0) {
        // A target 30 from the root is 3.027 too far, so paw and toe both move that much toward
        // the root and the foot keeps its shape.
        const V3 shift = end - target;
        out.joints.paw = leg.paw + shift;
        out.joints.toe = toe + shift;
        out.over = over;
    }
    return out;
}

// `over` is the worse of the two legs, since one drop of the trunk has to serve both.
struct Pair {
    std::array<LegJoints, 2> legs;
    double over = 0;
};

Pair frontLegs(const OndrelPose& pose, const Spine& spine) {
    const Frame w = frameAt(spine, 38);
    // The drop of 8 is straight down in rig space, not along the frame's up, so roll changes only
    // the sideways offset.
    const auto root = [&](double side) { return w.origin - w.forward * 3 + V3{0, -8, 0} + w.side * side; };
    const Solved r = solveLeg(root(6), pose.legs[0], true, true);
    const Solved l = solveLeg(root(-6), pose.legs[1], true, false);
    return {{r.joints, l.joints}, std::max({r.over, l.over, 0.0})};
}

Pair hindLegs(V3 hip, const OndrelPose& pose, const Spine& spine) {
    const Frame c = frameAt(spine, 0);
    // The root hangs on the hip itself and takes only the sideways direction from the spine, so
    // lowering the hip lowers it directly.
    const Solved r = solveLeg(hip + c.side * 6.5, pose.legs[2], false, true);
    const Solved l = solveLeg(hip + c.side * -6.5, pose.legs[3], false, false);
    return {{r.joints, l.joints}, std::max({r.over, l.over, 0.0})};
}

std::array<V3, OndrelRig::tailPoints> buildTail(const OndrelPose& pose, const Spine& spine) {
    const Frame c = frameAt(spine, 0);
    const V3 f = c.forward;
    const double hc = std::atan2(f.z, f.x);
    const double pc = std::atan2(f.y, f.x);
    const double ch = std::cos(hc), sh = std::sin(hc);
    std::array<V3, OndrelRig::tailPoints> tail{};
    tail[0] = c.at(-10, 9, 0);
    for (int i = 0; i < 7; ++i) {
        // A lift of 0 points forward, π/2 up and π backward; 2.6 therefore starts the tail back
        // and upward. The rump's slope adds 0.6 of itself.
        const double a = pose.tail.lift[i] + pc * 0.6;
        const double b = pose.tail.swing[i];
        const double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
        // The direction has length 1, so each link is 6.4 long. Angles are not summed along the
        // tail: changing one link shifts the later ones without turning them.
        tail[i + 1] = tail[i] + V3{ca * cb * ch - sb * sh, sa * cb, ca * cb * sh + sb * ch} * 6.4;
    }
    return tail;
}

}  // namespace

OndrelRig::OndrelRig(const OndrelPose& pose) {
    V3 hip = pose.hip;
    V3 withers = pose.withers;
    double pitch = pitchOf(hip, withers);
    Spine spine;
    Frame head;
    Pair front, hind;
    for (int pass = 0;; ++pass) {
        spine = buildSpine(hip, pose, pitch);
        head = headFrame(pose, spine);
        front = frontLegs(pose, spine);
        hind = hindLegs(hip, pose, spine);
        // The exit comes before the correction, so hip, spine and legs all belong to the same
        // pass. After four corrections, a paw still out of reach stays where solveLeg() moved it.
        if (pass == 4 || (front.over < 1e-4 && hind.over < 1e-4)) break;
        // Lowering a root shortens a slanted leg by less than the drop, hence the factor: 1 too
        // far lowers by 1.4, while 2 would give 2.8 and is held to 2.5.
        hip.y -= std::min(hind.over * 1.4, 2.5);
        // The withers act only through the pitch, so lowering them tips the spine about the hip
        // instead of moving its end to a set point.
        withers.y -= std::min(front.over * 1.4, 2.5);
        pitch = pitchOf(hip, withers);
    }
    hip_ = hip;
    spine_ = spine;
    head_ = head;
    legs_ = {front.legs[0], front.legs[1], hind.legs[0], hind.legs[1]};
    tail_ = buildTail(pose, spine_);
}

Frame OndrelRig::spineAt(double s) const { return frameAt(spine_, s); }

}  // namespace ondrel::app

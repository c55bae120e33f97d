// The liveliness layer: what makes every pose of the body look alive.
#include "app/ui/ondrel/ondrel_motion.hpp"
#include "app/ui/ondrel/ondrel_motion_math.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ondrel::app {

using motion::follow;

// Treats the incoming pose as a target that the springs chase, and writes the outcome to a copy,
// so hip, withers and legs pass through unchanged. Random draws happen in the order of the blocks,
// so moving the blink, tilt or ear block changes what a seed replays.
OndrelPose OndrelBody::alive(const OndrelPose& in, double dt, double level) {
    constexpr double pi = std::numbers::pi;
    const double asleep = in.asleep;
    const double awake = 1 - asleep;

    // Levels.
    if (!walking_) follow(walkWeight_, 0, 6, dt);
    follow(alert_, attentive * awake, 5, dt);
    follow(wag_, wagging, 4, dt);
    asleep_ = asleep;
    follow(pant_, walking_ && std::abs(velocity) > 20 ? 1 : 0, 0.8, dt);

    // Breathing.
    const double rate = asleep > 0.5 ? 0.22 : (walking_ ? 0.6 : 0.32);
    // Adds to a phase, so a change of rate alters the pace of the breath without a jump.
    breath_ += 2 * pi * rate * dt;
    sigh_ = std::max(sigh_ - 0.35 * dt, 0.0);

    // Blinking: now and then, sometimes a pair 0.28 s apart, never three in a row.
    blinkIn_ -= dt;
    if (blinkIn_ <= 0) {
        blink_ = 0;
        if (double_) {
            double_ = false;
        } else {
            // Set on the first blink of a pair, it makes the next wait 0.28 s; the second blink
            // clears it without a draw.
            double_ = random_.next() < 0.25;
        }
        blinkIn_ = double_ ? 0.28 : 3 + 5 * random_.next();
    }
    blink_ = std::min(blink_ + dt / 0.15, 1.0);
    // The lids close over the first 0.06 s of a blink and open over the remaining 0.09 s.
    const double eyes = std::clamp(blink_ < 0.4 ? 1 - blink_ / 0.4 : (blink_ - 0.4) / 0.6, 0.0, 1.0);

    const double squint = level > 0.02 && level < 0.15 && toward_ != Posture::stand ? 0.35 : 0;

    const bool dangling = carry_ && !carry_->released;
    follow(dangle_, dangling ? 1 : 0, 6, dt);

    // After a drop: a look at the viewer, then a shake from the head through to the tail.
    if (landing > 0) {
        landing -= dt;
        if (landing <= 0) shake = 0.75;
    }
    double viewer = landing > 0 ? 1 : 0;
    double headExtra = 0, rollExtra = 0, tailExtra = 0;
    envelope_ = 0;
    if (shake > 0) {
        shake = std::max(shake - dt, 0.0);
        // Time since the shake began. The envelope is half a sine over 0.75 s with its peak of 1
        // at 0.375 s, where viewer passes to its square root without a jump.
        const double f = 0.75 - shake;
        const double envelope = std::max(std::sin(pi * f / 0.75), 0.0);
        const double omega = 11 * pi;
        envelope_ = envelope;
        viewer = f < 0.375 ? 1 : std::sqrt(envelope);
        const double fling = envelope * 70 * std::cos(omega * f) * dt;
        ears_[0].velocity += fling;
        ears_[1].velocity -= fling;
        headExtra = envelope * 0.42 * std::sin(omega * f);
        // The trunk runs 0.06 s and the tail 0.13 s behind the head, which sends the shake down
        // the body.
        rollExtra = envelope * 0.16 * std::sin(omega * (f - 0.06));
        tailExtra = envelope * 0.55 * std::sin(omega * (f - 0.13));
    }
    viewer_ = viewer;

    // A head tilt at a sudden sound.
    const double before = level_;
    follow(level_, level, 2, dt);
    if (level - before > 0.22 && tiltFor_ <= 0 && awake > 0.5 && !walking_) {
        tiltFor_ = 0.6 + 0.9 * random_.next();
        tilt_ = random_.nextBool() ? 0.3 : -0.3;
    }
    tiltFor_ -= dt;
    const double tilt = tiltFor_ > 0 ? tilt_ : 0;

    // Head.
    const double a = alert_ * 0.18;
    headPitch_.step(in.headPitch + 0.6 * a, dt, 3.5, 0.8);
    neckSpring_.step(in.neck + a, dt, 3, 0.85);
    // cos(yaw) changes sign with the side the body faces, so the head turns to the viewer either
    // way. The middle term lets the head lead a turn by at most 0.6.
    headYaw_.step(in.gaze * 1.2 * std::cos(yaw) + std::clamp((facing_ - yaw) * 0.5, -0.6, 0.6) +
                      viewer * 0.9 * std::cos(yaw),
                  dt, 2.5, 0.85);
    headTilt_.step(tilt + in.headTilt, dt, 3, 0.55);

    // Ears: a twitch now and then while awake; they lay back when not alert and while dangling.
    flickIn_ -= dt;
    if (flickIn_ <= 0 && awake > 0.5) {
        ears_[static_cast<std::size_t>(random_.nextInt(2))].velocity += -9;
        flickIn_ = 3 + 7 * random_.next();
    }
    // One target serves both ears. Asleep in the curl with alert_ at 0 it is 0.12 + 0.35 = 0.47;
    // awake, alert and not dangling it is 0.
    const double earTarget = (1 - alert_) * 0.12 + in.ears[0] * asleep + dangle_ * 0.32;
    for (Spring& ear : ears_) ear.step(earTarget, dt, 7, 0.4);

    // Tail.
    const double gaitSway = walking_ ? 0.16 * std::sin(2 * pi * phase_) : 0;
    const double wave = std::sin(2 * pi * 4.5 * clock_);
    const bool relaxed = at_ == Posture::stand && alert_ < 0.5 && !walking_;
    for (std::size_t i = 0; i < 7; ++i) {
        const double n = static_cast<double>(i) / 6;
        // Towards the tip the springs get slower, 4 to 2.5 Hz, and less damped, so the tip trails
        // the root.
        const double hz = 4 - 1.5 * n;
        const double damping = 0.4 - 0.1 * n;
        tailLift_[i].velocity += accel_ * 0.0006 * (n + 1);
        tailLift_[i].step(in.tail.lift[i] + (relaxed ? (1 - alert_) * 0.6 * (1 - 0.3 * n) : 0), dt, hz, damping);
        tailSwing_[i].step(in.tail.swing[i] + gaitSway + wag_ * 0.45 * wave * (n + 0.5), dt, hz, damping);
    }

    // Trunk bob: a jolt at every change of vertical speed; it stretches while rising.
    const double trunk = (in.hip.y + in.withers.y) / 2 + (dangling ? 0 : height);
    double previous = lastTrunk_;
    // On the first step, and when dangling starts or ends, the trunk height is not comparable with
    // the last one, since height is counted only when not dangling. Starting afresh makes lift 0
    // and avoids a false jolt.
    if (lastTrunk_ < 0 || dangling != dangled_) {
        previous = trunk;
        lastLift_ = 0;
    }
    dangled_ = dangling;
    const double lift = (trunk - previous) / dt;
    lastTrunk_ = trunk;
    bob_.velocity += std::clamp((lift - lastLift_) * 0.1, -1.5, 1.5);
    lastLift_ = lift;
    bob_.step(-0.006 * std::max(lift, 0.0), dt, 3.2, 0.42);

    OndrelPose out = in;
    out.yaw = yaw;
    out.breath = std::sin(breath_) * (0.5 + 0.5 * asleep + 1.2 * sigh_);
    out.squash = std::clamp(bob_.value + 0.4 * rollExtra, -0.12, 0.14);
    out.neck = neckSpring_.value;
    out.headPitch = headPitch_.value;
    out.headYaw = headYaw_.value;
    out.headTilt = headTilt_.value + headExtra;
    out.roll = in.roll + rollExtra;
    out.lids = in.lids * (1 - squint) * eyes;
    out.jaw = (0.32 + 0.05 * std::sin(2 * pi * 3 * clock_)) * pant_ * awake;
    out.tongue = pant_ * awake;
    out.ears = {ears_[0].value, ears_[1].value};
    for (std::size_t i = 0; i < 7; ++i) {
        out.tail.lift[i] = tailLift_[i].value;
        // The shake is added to the output only, so the tail springs do not carry it on. It grows
        // from 0.4 of tailExtra at the root to about 1.26 at the tip.
        out.tail.swing[i] = tailSwing_[i].value + (static_cast<double>(i) / 7 + 0.4) * tailExtra;
    }
    out.alert = alert_;
    out.asleep = asleep_;
    out.wag = wag_;
    out.walking = walkWeight_;
    return out;
}

}  // namespace ondrel::app

// Locomotion along the floor and the gait on planted paws.
#include "app/ui/ondrel/ondrel_motion.hpp"
#include "app/ui/ondrel/ondrel_motion_math.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ondrel::app {

namespace {

// A gait is given in shares of one cycle. A paw stands while its cycle is below stance and swings
// for the rest: 0.38 of the cycle in a walk, 0.54 in a trot. The offsets delay the paws, so a walk
// lifts them a quarter cycle apart in the order 2, 0, 3, 1, while a trot pairs 0 with 3 and 1 with
// 2.
struct Gait {
    double stance;
    std::array<double, 4> offsets;
    double stride;
    double lowest;  // the shortest period while moving
    double slow;    // the period below 1 unit per second
    double foreLift;
    double hindLift;
    double gain;  // trunk lift
};

constexpr Gait walkGait{0.62, {0.25, 0.75, 0.0, 0.5}, 26, 0.52, 0.6, 3.8, 3.2, 0.9};
constexpr Gait trotGait{0.46, {0.0, 0.5, 0.5, 0.0}, 32, 0.36, 0.45, 4.75, 4.0, 1.5};

constexpr double accelLimit = 90;

double frac(double v) { return v - std::floor(v); }

}  // namespace

const std::array<V3, 4>& OndrelBody::neutral() {
    static const std::array<V3, 4> feet{V3{16, 2, 6}, V3{16, 2, -6}, V3{-20, 2, 6.5}, V3{-20, 2, -6.5}};
    return feet;
}

double OndrelBody::cycle(int i) const {
    const Gait& g = trotting_ ? trotGait : walkGait;
    return frac(phase_ - g.offsets[static_cast<std::size_t>(i)]);
}

// Rescales the swing's share of the cycle to 0 to 1 and gives 0 for a standing paw. In a walk, a
// cycle of 0.81 gives (0.81 - 0.62) / 0.38 = 0.5.
double OndrelBody::swingOf(int i) const {
    const Gait& g = trotting_ ? trotGait : walkGait;
    return std::clamp((cycle(i) - g.stance) / (1 - g.stance), 0.0, 1.0);
}

// The inverse of the placing in plantAll: the root's x is taken off before the yaw is turned back.
// The root's height plays no part.
V3 OndrelBody::bodyFrame(V3 world) const { return rotY(world - V3{x, 0, 0}, -yaw); }

void OndrelBody::plantAll(const std::array<V3, 4>& feet) {
    paws_.assign(4, Paw{});
    for (std::size_t i = 0; i < 4; ++i) paws_[i].spot = rotY(feet[i], yaw) + V3{x, 0, 0};
}

OndrelPose OndrelBody::withPaws(const OndrelPose& p) const {
    if (paws_.size() != 4) return p;
    OndrelPose out = p;
    for (std::size_t i = 0; i < 4; ++i) out.legs[i].paw = bodyFrame(paws_[i].spot);
    return out;
}

void OndrelBody::locomote(bool ready, double dt) {
    const double top = hurry ? 78 : 44;
    double wanted = 0;
    if (target && ready) {
        const double c = *target - x;
        const double d = c > 0 ? 0 : std::numbers::pi;
        if (std::abs(c) > 0.5) facing_ = d;
        // The body moves off only once it faces within 0.15 radian of the way to go. The root
        // brakes at 50 units per second squared, inside accelLimit: at 44 units per second it
        // starts to slow 19.4 units before the target.
        if (std::abs(yaw - d) <= 0.15) wanted = motion::sign(c) * std::min(top, std::sqrt(100 * std::abs(c)));
    }
    desired_ = wanted;
    double nv = velocity + std::clamp(wanted - velocity, -accelLimit * dt, accelLimit * dt);
    if (!target) {
        x += nv * dt;
    } else if (std::abs(*target - x) > std::abs(nv) * dt + 0.000000001 || std::abs(wanted) >= 8) {
        x += nv * dt;
    } else {
        // Landing exactly on the target needs a step that covers the rest of the way and a wanted
        // speed under 8; a faster pass keeps moving and comes back.
        x = *target;
        nv = 0;
    }
    // This divides by dt, so dt must be above zero.
    accel_ = (nv - velocity) / dt;
    velocity = nv;
    if (!ready && !walking_) return;

    turn_.step(facing_, dt, 0.75, 1);
    // Above 2.2 radians per second the excess travel is taken back out of the value as well as the
    // velocity, so a half turn lasts at least 1.4 seconds.
    if (std::abs(turn_.velocity) > 2.2) {
        const double s = motion::sign(turn_.velocity);
        turn_.value -= (turn_.velocity - s * 2.2) * dt;
        turn_.velocity = s * 2.2;
    }
    yaw = std::clamp(turn_.value, 0.0, std::numbers::pi);
}

OndrelPose OndrelBody::walk(const OndrelPose& p, double dt) {
    // Paws are planted from the given pose when there are none yet, which is also the state
    // pickedUp leaves behind.
    if (paws_.size() != 4) plantAll({p.legs[0].paw, p.legs[1].paw, p.legs[2].paw, p.legs[3].paw});
    const bool turning = std::abs(yaw - facing_) > 0.02 || std::abs(turn_.velocity) > 0.05;
    const bool moving = std::abs(velocity) > 0.5;
    std::array<double, 4> drift{};
    bool drifted = false;
    for (std::size_t i = 0; i < 4; ++i) {
        drift[i] = (bodyFrame(paws_[i].spot) - neutral()[i]).length();
        drifted = drifted || drift[i] > 1.6;
    }

    if (!walking_ && (moving || turning || drifted)) {
        bob_.velocity -= 0.4;
        walking_ = true;
        trotting_ = hurry;
        const Gait& g = trotting_ ? trotGait : walkGait;
        // Starting just short of stance makes the paws with offset 0 lift first. Paws already
        // inside their swing share would lift halfway through it, so they wait for the next one:
        // in a walk paw 1, whose cycle is 0.869, and in a trot paws 1 and 2.
        phase_ = g.stance - 0.001;
        for (int i = 0; i < 4; ++i) {
            paws_[static_cast<std::size_t>(i)].waiting = cycle(i) >= g.stance;
            paws_[static_cast<std::size_t>(i)].swinging = false;
        }
    }
    if (!walking_) return withPaws(p);

    const Gait& g = trotting_ ? trotGait : walkGait;
    const double speed = std::abs(velocity);
    double period = g.slow;
    if (turning) {
        period = 0.45;
    } else if (speed > 1) {
        // One cycle covers stride units: a walk at 44 takes 26 / 44 = 0.59 seconds, and at 20 the
        // limit of 0.9 applies.
        period = std::clamp(g.stride / speed, g.lowest, 0.9);
    }
    period_ = period;
    phase_ += dt / period;
    const double h = (1 - g.stance) * period;
    const double w = g.stance * period;

    bool flew = false;
    for (int i = 0; i < 4; ++i) {
        Paw& paw = paws_[static_cast<std::size_t>(i)];
        const bool open = cycle(i) >= g.stance;
        if (paw.waiting) {
            if (!open) paw.waiting = false;
            continue;
        }
        if (open && !paw.swinging) {
            // With the body at rest, a paw already near its neutral spot skips its swing, which
            // lets the walk come to an end.
            if (!(moving || turning || drift[static_cast<std::size_t>(i)] >= 1.6)) continue;
            paw.swinging = true;
            paw.liftOff = paw.spot;
            // The foothold is predicted for the middle of the coming stance, so that the body then
            // passes over the paw's neutral spot. In a steady walk at 44 the stance lasts 0.366
            // seconds and the paw lands 44 * 0.366 / 2 = 8.1 units ahead of neutral.
            const double reach = (w / 2 + h) * accelLimit;
            const double c = std::abs(velocity + std::clamp(desired_ - velocity, -reach, reach));
            const double rootX =
                x + (velocity + (velocity + std::clamp(desired_ - velocity, -accelLimit * h, accelLimit * h))) / 2 * h;
            const double heading =
                turning ? std::clamp(turn_.value + turn_.velocity * (w / 2 + h), 0.0, std::numbers::pi) : yaw;
            const V3 n = neutral()[static_cast<std::size_t>(i)];
            V3 hold = rotY(n + V3{c * w / 2, 0, 0}, heading) + V3{rootX, 0, 0};
            hold.y = n.y;
            paw.foothold = hold;
        }
        if (paw.swinging) {
            if (open) {
                flew = true;
                const double s = swingOf(i);
                paw.spot = paw.liftOff + (paw.foothold - paw.liftOff) * (s * s * (3 - 2 * s));
                // The spot is computed afresh from liftOff in each step, so the lift does not add
                // up. The power of 0.8 puts the top of the arc at s = 0.42, before the middle.
                paw.spot.y += (i < 2 ? g.foreLift : g.hindLift) * std::sin(std::numbers::pi * std::pow(s, 0.8));
            } else {
                paw.swinging = false;
                paw.spot = paw.foothold;
            }
        }
    }

    bool settledPaws = true;
    for (double d : drift) settledPaws = settledPaws && d < 1.6;
    // The drift was measured before the paws moved, so the walk ends at the earliest one step
    // after the last landing.
    if (!moving && !turning && !flew && settledPaws) walking_ = false;

    OndrelPose out = p;
    double foreSupport = 0, hindSupport = 0;
    int forePlanted = 0, hindPlanted = 0;
    for (int i = 0; i < 4; ++i) {
        const Paw& paw = paws_[static_cast<std::size_t>(i)];
        LegPose& leg = out.legs[static_cast<std::size_t>(i)];
        const V3 local = bodyFrame(paw.spot);
        leg.paw = local;
        const bool fore = i < 2;
        if (paw.swinging) {
            const double s = swingOf(i);
            const double k = std::sin(std::numbers::pi * s) * (1 - 0.4 * s);
            leg.pastern -= k * (fore ? 1.7 : 0.9);
            leg.toe = -0.7 * k;
        } else {
            // Support is 1 over the neutral spot and 0 at 10 units from it. The trunk therefore
            // rises by 0.36 in a walk with the paws at neutral and sinks by 0.22 with them 8.1
            // units away.
            const double t = (local.x - neutral()[static_cast<std::size_t>(i)].x) / 10;
            (fore ? foreSupport : hindSupport) += 1 - t * t;
            ++(fore ? forePlanted : hindPlanted);
        }
    }
    const double foreRise = forePlanted > 0 ? (foreSupport / forePlanted - 0.6) * g.gain : 0;
    const double hindRise = hindPlanted > 0 ? (hindSupport / hindPlanted - 0.6) * g.gain : 0;
    walkWeight_ = 1;
    out.withers.y += foreRise;
    out.hip.y += hindRise;
    out.bend += std::sin(2 * std::numbers::pi * phase_) * 0.05 * std::min(speed / 20, 1.0);
    out.neck -= foreRise / 24;
    return out;
}

}  // namespace ondrel::app

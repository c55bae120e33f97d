/*
 * Steps the mascot's body from one pose to the next: it holds the five posture poses and the
 * timing of the moves between them, and picks per step whether a carry, a leap, or a transition
 * with the gait sets the pose. On the ground, step() starts a transition with begin(),
 * transition() blends from fromPose_ towards the goal, and walk() takes over once the body stands.
 * The result is kept in lastPose_, where the next transition starts, and only then passed through
 * alive(). A transition is never cut short by another, since begin() is called only when settled()
 * holds.
 */
#include "app/ui/ondrel/ondrel_motion.hpp"

#include "app/ui/ondrel/ondrel_motion_math.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ondrel::app {

double OndrelRandom::next() {
    // A scripted draw is cut to just below 1, so it keeps the same [0, 1) range as the generator.
    if (draw_) return std::clamp(draw_(), 0.0, std::nextafter(1.0, 0.0));
    return std::uniform_real_distribution<double>(0.0, 1.0)(engine_);
}

int OndrelRandom::nextInt(int n) {
    // Returns without drawing, so an empty choice does not shift the later draws of a seed.
    if (n <= 0) return 0;
    // The cast truncates: with n = 3 a draw of 0.99 gives 2. The min keeps the index valid even if
    // the product reaches n.
    return std::min(static_cast<int>(next() * n), n - 1);
}

const char* postureName(Posture posture) {
    switch (posture) {
        case Posture::stand: return "stand";
        case Posture::sit: return "sit";
        case Posture::sphinx: return "sphinx";
        case Posture::curl: return "curl";
        case Posture::sideLie: return "sideLie";
    }
    return "";
}

namespace {

// Legs 0 and 1 are the forelegs, 2 and 3 the hind legs; transition() picks their time windows by
// that order.
OndrelPose makePosture(Posture posture) {
    constexpr double half = std::numbers::pi / 2;
    OndrelPose p;
    const auto set = [&p](double hx, double hy, double wx, double wy, double arch, double bend, double neck,
                          double headPitch, double lids, double ears, double alert, double gaze, double asleep) {
        p.hip = {hx, hy, 0};
        p.withers = {wx, wy, 0};
        p.arch = arch;
        p.bend = bend;
        p.neck = neck;
        p.headPitch = headPitch;
        p.lids = lids;
        p.ears = {ears, ears};
        p.alert = alert;
        p.gaze = gaze;
        p.asleep = asleep;
    };
    switch (posture) {
        case Posture::stand:
            set(-18, 27, 20, 31, 0, 0, 0.6, 0, 1, 0, 1, 0, 0);
            p.legs = {LegPose{{16, 2, 6}, 0.12, 0}, LegPose{{16, 2, -6}, 0.12, 0}, LegPose{{-20, 2, 6.5}, 0.05, 0},
                      LegPose{{-20, 2, -6.5}, 0.05, 0}};
            p.tail = {{1.8, 1.52, 1.25, 1.0, 0.78, 0.56, 0.36}, {}};
            break;
        case Posture::sit:
            set(-6, 15.5, 12, 34, 0.1, 0, 0.1, 0, 1, 0, 1, 1, 0);
            p.legs = {LegPose{{18, 2, 6}, 0.12, 0}, LegPose{{18, 2, -6}, 0.12, 0}, LegPose{{5, 2, 10}, half, 0},
                      LegPose{{5, 2, -9}, half, 0}};
            p.tail = {{2.95, 2.72, 2.64, 2.6, 2.55, 2.4, 2.05}, {0.15, 0.25, 0.35, 0.5, 0.7, 0.95, 1.2}};
            break;
        case Posture::sphinx:
            set(-18, 14.5, 20, 16.5, 0.1, 0, 1.0, 0, 1, 0, 1, 1, 0);
            p.legs = {LegPose{{40, 2, 6}, 1.5, 0}, LegPose{{38, 2, -6}, 1.5, 0}, LegPose{{-4, 2, 10}, 1.55, 0},
                      LegPose{{-7, 2, -9}, 1.55, 0}};
            p.tail = {{3.3, 3.2, 3.15, 3.12, 3.1, 3.05, 3.0}, {0.3, 0.35, 0.4, 0.45, 0.5, 0.55, 0.6}};
            break;
        case Posture::curl:
            set(-14, 14, 16, 15, 0.35, 0.55, -0.35, -0.1, 0, 0.35, 0, 1, 1);
            p.legs = {LegPose{{37, 2, 8}, 1.5, 0}, LegPose{{34, 2, 1}, 1.5, 0}, LegPose{{-2, 2, 11}, 1.6, 0},
                      LegPose{{-6, 2, 3}, 1.6, 0}};
            p.tail = {{4.0, 3.35, 3.15, 3.12, 3.1, 3.1, 3.05}, {0.8, 1.7, 2.5, 2.9, 3.05, 3.1, 3.14}};
            break;
        case Posture::sideLie:
            set(-18, 13.5, 20, 14.5, -0.05, 0, -1.15, -0.1, 0, 0.6, 0, 0, 1);
            p.legs = {LegPose{{44, 3, 3}, 1.3, -0.25}, LegPose{{40, 4, -3}, 1.25, -0.2},
                      LegPose{{-42, 3, 3}, -1.3, 3.0}, LegPose{{-38, 4, -3}, -1.25, 3.0}};
            p.tail = {{3.2, 3.15, 3.12, 3.1, 3.1, 3.1, 3.1}, {0.05, 0.05, 0.05, 0.05, 0.05, 0.05, 0.05}};
            break;
    }
    return p;
}

}  // namespace

const OndrelPose& posturePose(Posture posture) {
    // Built once, on the first call. The entries must stand in the order of the enum, because the
    // posture's number is the index.
    static const std::array<OndrelPose, 5> poses{makePosture(Posture::stand), makePosture(Posture::sit),
                                                 makePosture(Posture::sphinx), makePosture(Posture::curl),
                                                 makePosture(Posture::sideLie)};
    return poses[static_cast<std::size_t>(posture)];
}

void Spring::step(double target, double dt, double hz, double damping) {
    const double omega = 2 * std::numbers::pi * hz;
    // Semi-implicit Euler diverges once ω·dt nears 1.35 (the ears' 7 Hz at 1/30 s): a step that
    // long is taken in equal parts of ω·dt ≤ 1. Every shorter step is one step of the law.
    const int parts = std::max(1, static_cast<int>(std::ceil(omega * dt - 1e-12)));
    const double h = dt / parts;
    for (int i = 0; i < parts; ++i) {
        // The velocity goes first and the value then moves with the new velocity; the other way
        // round the step would be explicit Euler, which adds energy to a swing. Ears at 7 Hz and
        // 1/30 s have ω·dt of about 1.47, so they take two parts of 1/60 s.
        velocity += (omega * omega * (target - value) - 2 * damping * omega * velocity) * h;
        value += velocity * h;
    }
}

Plan plan(Posture from, Posture to) {
    using P = Posture;
    const auto make = [](double duration, PlanWindow hind, PlanWindow front, PlanWindow head, PlanWindow tail,
                         double dip, bool stagger) { return Plan{duration, hind, front, head, tail, dip, stagger}; };
    // The windows are fractions of the duration: here the hindquarters finish at 0.595 s, while
    // the forequarters start at 0.255 s.
    if (from == P::stand && to == P::sit) return make(0.85, {0, 0.7}, {0.3, 1}, {0.2, 1}, {0.35, 1}, 0, false);
    if (from == P::sit && to == P::stand) return make(0.7, {0.2, 1}, {0, 0.6}, {0, 0.7}, {0.3, 1}, 1.2, false);
    if (from == P::sit && to == P::sphinx) return make(1.1, {0.3, 1}, {0, 0.85}, {0.35, 1}, {0.4, 1}, 0, true);
    if (from == P::sphinx && to == P::sit) return make(0.8, {0.25, 1}, {0, 0.7}, {0, 0.7}, {0.3, 1}, 0, true);
    if (from == P::sphinx && to == P::curl) return make(2.2, {0, 0.55}, {0.15, 0.7}, {0.45, 1}, {0.5, 1}, 0, false);
    if (from == P::curl && to == P::sphinx) return make(1.0, {0.3, 1}, {0.1, 0.7}, {0, 0.5}, {0.2, 0.8}, 0, false);
    if (from == P::curl && to == P::sideLie) return make(2.0, {0, 0.8}, {0.15, 0.9}, {0.4, 1}, {0.3, 1}, 0, false);
    if (from == P::sideLie && to == P::curl) return make(1.6, {0.15, 0.85}, {0, 0.7}, {0, 0.6}, {0.4, 1}, 0, false);
    if ((from == P::sphinx || from == P::curl || from == P::sideLie) && to == P::stand)
        return make(1.0, {0.3, 1}, {0, 0.55}, {0, 0.5}, {0.3, 1}, 1.5, true);
    // Of the steps nextPosture() can ask for, only curl to sit ends up here; it takes one second
    // with every part moving throughout.
    return Plan{};
}

Plan settleAfterLeap() { return Plan{0.45, {0.15, 1}, {0, 0.7}, {0, 0.8}, {0.2, 1}, 0, false}; }
Plan settleAfterDrop() { return Plan{0.45, {0.1, 1}, {0, 0.7}, {0, 0.8}, {0.2, 1}, 0, false}; }

// Relies on the enum running from standing to lying on the side. Stand to curl goes by sit and
// sphinx; side to sit goes by the curl and from there straight to sit.
Posture nextPosture(Posture from, Posture to) {
    if (from == to) return to;
    if (to == Posture::stand) return Posture::stand;
    if (static_cast<int>(from) < static_cast<int>(to)) return static_cast<Posture>(static_cast<int>(from) + 1);
    if (from == Posture::sideLie && to != Posture::curl) return Posture::curl;
    return to;
}

double windowWeight(PlanWindow window, double u) {
    const double span = window.end - window.start;
    // A window without width switches from 0 to 1 at its start instead of dividing by zero. For a
    // window from 0.3 to 1, u = 0.475 gives t = 0.25 and a weight of about 0.156.
    const double t = span > 0 ? std::clamp((u - window.start) / span, 0.0, 1.0) : (u >= window.start ? 1.0 : 0.0);
    return t * t * (3 - 2 * t);
}

// The springs start at the curl's own values, so head pitch, neck, ears and tail need not swing
// into place. settled() stays false until elapsed_ reaches the default plan's one second.
OndrelBody::OndrelBody(OndrelRandom& random) : random_(random) {
    const OndrelPose& curl = posturePose(Posture::curl);
    fromPose_ = curl;
    lastPose_ = curl;
    pose = curl;
    headPitch_.value = curl.headPitch;
    neckSpring_.value = curl.neck;
    ears_[0].value = curl.ears[0];
    ears_[1].value = curl.ears[1];
    for (std::size_t i = 0; i < 7; ++i) {
        tailLift_[i].value = curl.tail.lift[i];
        tailSwing_[i].value = curl.tail.swing[i];
    }
    // The first blink comes after 2 to 6 s, the first ear twitch after 3 to 8 s. The order of
    // these two draws is part of what a seed replays.
    blinkIn_ = 2 + 4 * random_.next();
    flickIn_ = 3 + 5 * random_.next();
}

void OndrelBody::step(double dt, double level) {
    dt = std::clamp(dt, 0.0, 1.0 / 30);
    // alive() divides by dt, so a zero step must leave before anything moves.
    if (!(dt > 0)) return;
    clock_ += dt;
    // hold stays set for as long as the finger holds on; the test of carry_ keeps a carry under
    // way from being started again.
    if (hold && !carry_) pickedUp();

    OndrelPose p;
    if (carry_) {
        p = carryStep(dt);
    } else {
        // leapTo waits here until the body stands settled. It does not raise the body itself: that
        // takes a posture of stand or a target to walk to.
        if (!leap && leapTo && settled() && at_ == Posture::stand && !walking_) {
            facing_ = x <= leapTo->x ? 0 : std::numbers::pi;
            // The leap starts only when the body has nearly finished turning to its side; until
            // then leapTo stays set and the ground branch below keeps running.
            if (std::abs(yaw - facing_) < 0.03 && std::abs(turn_.velocity) < 0.1) {
                leap.emplace(ground, leapTo->height, x, leapTo->x);
                leapTo.reset();
                fromPose_ = lastPose_;
                paws_.clear();
            }
        }
        if (leap) {
            p = leapStep(dt);
        } else {
            height = ground;
            // Walking needs the standing posture, so a target more than half a unit away overrides
            // the wanted posture.
            const bool away = target && std::abs(*target - x) > 0.5;
            const Posture wanted = away ? Posture::stand : posture;
            // A wish that changes during a transition waits for its end. This comes before
            // elapsed_ grows, so the new transition already gets this step's time.
            if (settled() && wanted != at_) begin(nextPosture(at_, wanted));
            elapsed_ += dt;
            p = transition();
            // Read after transition(), which may have reached stand in this very step.
            const bool ready = settled() && at_ == Posture::stand;
            locomote(ready, dt);
            if (ready || walking_) {
                p = walk(p, dt);
                // Stores the walked pose, so that sitting down starts from where the gait left the
                // body.
                lastPose_ = p;
            }
        }
    }
    pose = alive(p, dt, level);
}

bool OndrelBody::still() const {
    return !carry_ && settled() && !walking_ && std::abs(velocity) < 0.001 && std::abs(yaw - facing_) < 0.02;
}

// Without a target this is true even while the body moves; with one, x must match it to a
// millionth of a unit and the body must be still.
bool OndrelBody::arrived() const {
    if (!target) return true;
    if (std::abs(*target - x) >= 0.000001) return false;
    return still();
}

// at_ keeps the old posture until transition() completes, which is what makes settled() false
// meanwhile. Lying down also sets off a sigh that alive() lets fade over about 2.9 s.
void OndrelBody::begin(Posture next) {
    fromPose_ = lastPose_;
    planned_ = plan(at_, next);
    toward_ = next;
    elapsed_ = 0;
    if (next == Posture::curl || next == Posture::sideLie) sigh_ = 1;
}

OndrelPose OndrelBody::transition() {
    OndrelPose goal = posturePose(toward_);
    const double u = std::clamp(elapsed_ / planned_.duration, 0.0, 1.0);
    // Settled steps come through here too, as elapsed_ goes on growing.
    if (u >= 1) {
        at_ = toward_;
        if (at_ == Posture::stand) {
            // Plants the feet only when none are kept; doing it on every step would undo the
            // gait's footholds.
            if (paws_.size() != 4) plantAll({goal.legs[0].paw, goal.legs[1].paw, goal.legs[2].paw, goal.legs[3].paw});
            goal = withPaws(goal);
        }
        lastPose_ = goal;
        return goal;
    }
    if (toward_ != Posture::stand) paws_.clear();
    const Plan& pl = planned_;
    // blend() takes the weights as front, head, hind, tail, not in the order of Plan's fields.
    OndrelPose p = fromPose_.blend(goal, windowWeight(pl.front, u), windowWeight(pl.head, u),
                                   windowWeight(pl.hind, u), windowWeight(pl.tail, u));
    // The hip sinks and returns within the first 35 percent: from sit to stand it is 1.2 lower at
    // 0.1225 s and level again at 0.245 s.
    if (pl.dip > 0) p.hip.y -= std::sin(std::clamp(u / 0.35, 0.0, 1.0) * std::numbers::pi) * pl.dip;
    for (int i = 0; i < 4; ++i) {
        const bool fore = i < 2;
        const PlanWindow w = fore ? pl.front : pl.hind;
        // Staggered forelegs each take 70 percent of the window, the second starting 30 percent
        // later. From sit to sphinx the first moves over 0 to 0.595 and the second over 0.255 to
        // 0.85.
        const double offset = (i == 1 && pl.stagger) ? 0.3 : 0.0;
        const double span = (fore && pl.stagger) ? (w.end - w.start) * 0.7 : (w.end - w.start);
        const double start = w.start + offset * (w.end - w.start);
        const double g = span > 0 ? std::clamp((u - start) / span, 0.0, 1.0) : (u >= start ? 1.0 : 0.0);
        const V3 from = fromPose_.legs[i].paw;
        const V3 to = goal.legs[i].paw;
        const double d = (to - from).length();
        if (d < 0.05) continue;
        V3 foot = from + (to - from) * motion::smooth(g);
        // The paw is lifted in an arc that is zero at both ends. A move of 4 units peaks at 1.6,
        // and from 11.6 units on the height stays at 3.5.
        foot.y += std::min(0.6 + 0.25 * d, 3.5) * std::sin(g * std::numbers::pi);
        p.legs[i].paw = foot;
    }
    lastPose_ = p;
    return p;
}

}  // namespace ondrel::app

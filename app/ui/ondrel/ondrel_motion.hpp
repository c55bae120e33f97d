#pragma once
// The mascot's body: five postures with timed transitions between them, walking and trotting on
// planted paws, leaps onto and off the gear, hanging from the user's finger, and the liveliness
// layer (breath, blinks, ears, head, tail, bob, panting, the shake after a drop). Plain C++ on the
// UI thread, stepped with an explicit dt; every random draw comes from the one OndrelRandom that
// the behaviour owns, so one seed replays a whole run.
//
// Units: body units (hip to withers about 38, the ground at y = 0), seconds, radians. x runs
// along the floor line, y up, z toward the viewer; `yaw` is 0 facing +x, π facing −x and stays
// within [0, π].
#include "app/ui/ondrel/ondrel_rig.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <vector>

namespace ondrel::app {

// The mascot's one random source: reals in [0, 1), indices, coins. Seeded from the clock in the
// app and fixed in tests; a draw function stands in for the generator where a test scripts draws.
class OndrelRandom {
  public:
    explicit OndrelRandom(std::uint64_t seed) : engine_(seed) {}
    explicit OndrelRandom(std::function<double()> draw) : draw_(std::move(draw)) {}

    double next();
    // An integer in [0, n); 0 when n ≤ 0.
    int nextInt(int n);
    bool nextBool() { return next() < 0.5; }

  private:
    std::mt19937_64 engine_{0};
    std::function<double()> draw_;
};

enum class Posture { stand, sit, sphinx, curl, sideLie };

inline constexpr std::array<Posture, 5> postures{Posture::stand, Posture::sit, Posture::sphinx, Posture::curl,
                                                 Posture::sideLie};
const char* postureName(Posture posture);
// The pose the body holds in a posture.
const OndrelPose& posturePose(Posture posture);

// A damped spring, stepped by semi-implicit Euler from a natural frequency and a damping ratio.
struct Spring {
    double value = 0;
    double velocity = 0;

    void step(double target, double dt, double hz, double damping);
};

// A part's share of a transition, as fractions of its duration.
struct PlanWindow {
    double start = 0;
    double end = 1;
};

// The timing of one posture transition.
struct Plan {
    double duration = 1;
    PlanWindow hind;   // hip, hind legs, roll
    PlanWindow front;  // withers, forelegs, walking
    PlanWindow head;
    PlanWindow tail;
    double dip = 0;        // how far the hip sinks early on
    bool stagger = false;  // the forelegs step one after the other
};

Plan plan(Posture from, Posture to);
// The settling after landing from a leap and after a drop: stand to stand in 0.45 s.
Plan settleAfterLeap();
Plan settleAfterDrop();
// The next posture on the way from `from` to `to`: standing up is direct, lying down goes one
// posture at a time, getting up from the side goes through the curl.
Posture nextPosture(Posture from, Posture to);
// The smoothstep weight of a window at transition progress u.
double windowWeight(PlanWindow window, double u);

// A point of the floor or of a perch: a height above the floor line and an x.
struct BodySpot {
    double height = 0;
    double x = 0;
};

// One paw of the gait, in world coordinates.
struct Paw {
    V3 spot;
    V3 liftOff;
    V3 foothold;
    bool swinging = false;
    bool waiting = false;  // its swing window was open when the gait started
};

// One leap along a quadratic path whose highest point is 12 above the higher end.
class Leap {
  public:
    Leap(double height0, double height1, double x0, double x1);

    double x0, height0, x1, height1;
    double direction;  // 1 toward +x, else −1
    double flight;     // seconds the whole path would take at the flight's pace
    double touch;      // path parameter at which the paws touch down
    double control;    // the path's control height
    double time = 0;   // seconds since the leap began

    double seconds() const { return flight * touch + 0.42 + 0.13; }
    // The path parameter at `time`: 0 through the crouch and push-off, even through the flight,
    // easing out after the touch.
    double s() const;
    double heightAt(double s) const;
    // (x, height) at path parameter s.
    BodySpot rootAt(double s) const { return {heightAt(s), x0 + (x1 - x0) * s}; }
};

// One carry under way.
struct Carry {
    explicit Carry(const OndrelPose& pose) : startPose(pose), dropPose(posturePose(Posture::stand)) {}

    OndrelPose startPose;
    double heldFor = 0;
    double holdX = 0;
    double vy = 0;
    Spring sway;
    bool released = false;
    double fallFor = 0;
    OndrelPose dropPose;
};

// The fixed poses of a leap and the pose of a held mascot.
enum class LeapPose { crouch, launch, stretch, reach, settle };
const OndrelPose& leapPose(LeapPose which);
const OndrelPose& hangPose();
// A tail segment's (lift, swing) pointing the same way with |swing| ≤ π/2, lift at most the hang
// pose's; unchanged when |swing| ≤ π/2 already.
std::array<double, 2> unwrappedTail(int segment, double lift, double swing);

class OndrelBody {
  public:
    // Curled up asleep at x 0 on the floor, facing +x. The random source outlives the body.
    explicit OndrelBody(OndrelRandom& random);

    // Advances by dt (cut to 1/30; 0 does nothing at all); level is the input level.
    void step(double dt, double level);

    bool arrived() const;
    bool still() const;
    bool settled() const { return at_ == toward_ && elapsed_ >= planned_.duration; }
    bool carried() const { return carry_.has_value(); }

    // Inputs, written by the behaviour before a frame's steps.
    double x = 0;
    std::optional<double> target;
    Posture posture = Posture::curl;
    bool hurry = false;
    double attentive = 0;
    double wagging = 0;
    double ground = 0;
    std::optional<BodySpot> leapTo;
    std::optional<BodySpot> hold;

    // Outputs.
    double height = 0;
    double yaw = 0;
    double velocity = 0;
    OndrelPose pose;
    std::optional<Leap> leap;
    double landing = 0;  // the pause after a drop, counting down
    double shake = 0;    // the shake that follows it, counting down

    // The four feet of `stand`: the gait's neutral stance in the body frame.
    static const std::array<V3, 4>& neutral();
    // A paw's swing progress in the gait cycle.
    double swingOf(int i) const;

    // State the tests and the painters' callers may look at.
    Posture at() const { return at_; }
    Posture toward() const { return toward_; }
    const Plan& planned() const { return planned_; }
    double elapsed() const { return elapsed_; }
    double facing() const { return facing_; }
    const std::vector<Paw>& paws() const { return paws_; }
    bool walking() const { return walking_; }
    bool trotting() const { return trotting_; }
    double period() const { return period_; }
    double desired() const { return desired_; }
    const Spring& turn() const { return turn_; }
    const Spring& bob() const { return bob_; }
    const std::optional<Carry>& carry() const { return carry_; }
    const OndrelPose& lastPose() const { return lastPose_; }
    double clock() const { return clock_; }
    double alert() const { return alert_; }
    double pant() const { return pant_; }
    double blink() const { return blink_; }
    double blinkIn() const { return blinkIn_; }
    double tiltFor() const { return tiltFor_; }
    double tilt() const { return tilt_; }
    double viewerLook() const { return viewer_; }
    double shakeEnvelope() const { return envelope_; }
    std::array<double, 2> ears() const { return {ears_[0].value, ears_[1].value}; }

  private:
    void begin(Posture posture);
    OndrelPose transition();
    // Gait and locomotion.
    void locomote(bool ready, double dt);
    OndrelPose walk(const OndrelPose& pose, double dt);
    OndrelPose withPaws(const OndrelPose& pose) const;
    void plantAll(const std::array<V3, 4>& feet);
    V3 bodyFrame(V3 world) const;
    double cycle(int i) const;
    // Leaps and carrying.
    OndrelPose leapStep(double dt);
    void pickedUp();
    OndrelPose carryStep(double dt);
    // Liveliness.
    OndrelPose alive(const OndrelPose& pose, double dt, double level);

    OndrelRandom& random_;

    Posture at_ = Posture::curl;
    Posture toward_ = Posture::curl;
    OndrelPose fromPose_;
    OndrelPose lastPose_;
    double elapsed_ = 0;
    Plan planned_;
    double facing_ = 0;
    std::optional<Carry> carry_;

    std::vector<Paw> paws_;
    double phase_ = 0;
    bool walking_ = false;
    bool trotting_ = false;
    double period_ = 0.9;
    double accel_ = 0;
    double desired_ = 0;

    Spring headPitch_, headYaw_, headTilt_, neckSpring_;
    std::array<Spring, 2> ears_{};
    std::array<Spring, 7> tailLift_{};
    std::array<Spring, 7> tailSwing_{};
    Spring turn_, bob_;

    double clock_ = 0, breath_ = 0, sigh_ = 0, blinkIn_ = 0, blink_ = 1;
    bool double_ = false;
    double flickIn_ = 0, tiltFor_ = 0, tilt_ = 0, level_ = 0, alert_ = 0, wag_ = 0, pant_ = 0, asleep_ = 1;
    double walkWeight_ = 0, dangle_ = 0;
    bool dangled_ = false;
    double lastTrunk_ = -1, lastLift_ = 0;
    double viewer_ = 0, envelope_ = 0;
};

}  // namespace ondrel::app

// The mascot's body on virtual time: posture transitions, the gait and locomotion, leaps and
// carrying, and the liveliness layer.
#include "app/ui/ondrel/ondrel_motion.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

namespace ondrel::app {
namespace {

using std::numbers::pi;

// Steps until the condition holds; the virtual seconds it took, or −1 after `limit` seconds.
double stepUntil(OndrelBody& body, const std::function<bool()>& done, double dt = 0.01, double limit = 30,
                 double level = 0) {
    // The condition is asked before each step and once more at the end, so a lambda that also
    // records sees the starting state and the state after each step. A condition that already
    // holds gives 0, which the callers' ASSERT_GT(…, 0) reject just like the −1 of a timeout.
    double t = 0;
    while (!done()) {
        if (t > limit) return -1;
        body.step(dt, level);
        t += dt;
    }
    return t;
}

// The margin of 1e-9 absorbs the rounding of the summed t, so 0.98 s at 0.01 makes 98 steps and
// not one more.
void run(OndrelBody& body, double seconds, double dt = 0.01, double level = 0) {
    for (double t = 0; t < seconds - 1e-9; t += dt) body.step(dt, level);
}

// A body standing settled on its planted paws.
void standUp(OndrelBody& body) {
    // Needs a body that is not yet standing settled, as the wait must take at least one step. The
    // ASSERT leaves just this helper: on a failure the calling test runs on.
    body.posture = Posture::stand;
    ASSERT_GT(stepUntil(body, [&] { return body.settled() && body.at() == Posture::stand && body.still(); }), 0);
}

// Unlike standUp this does not wait for still(). It too fails on a body already settled in the
// posture.
void settleIn(OndrelBody& body, Posture posture) {
    body.posture = posture;
    ASSERT_GT(stepUntil(body, [&] { return body.settled() && body.at() == posture; }, 0.01, 30), 0);
}

// Members are built in the order they are declared, so random must stay above body, which is
// constructed from it. gtest makes a new fixture for each test, so each one starts from the same
// 42.
struct MotionTest : ::testing::Test {
    OndrelRandom random{42};
    OndrelBody body{random};
};

// ---- Body: construction, the step and posture transitions ----

TEST_F(MotionTest, ANewBodyRunsAnInvisibleOneSecondCurlBeforeItSettles) {
    EXPECT_EQ(body.at(), Posture::curl);
    EXPECT_FALSE(body.settled());
    // The two runs bracket the second: 98 steps end at 0.98 s, three more at 1.01 s.
    run(body, 0.98);
    EXPECT_FALSE(body.settled());
    run(body, 0.03);
    EXPECT_TRUE(body.settled());
    EXPECT_EQ(body.at(), Posture::curl);
}

TEST_F(MotionTest, AZeroStepChangesNothingAndALongStepIsCut) {
    run(body, 0.5);
    const OndrelPose pose = body.pose;
    const double clock = body.clock();
    const double blinkIn = body.blinkIn();
    // The level of 0.5 would be a sudden sound in a real step. With no time passing it must leave
    // the pose, the clock and the blink countdown exactly as they were.
    body.step(0, 0.5);
    EXPECT_EQ(body.pose, pose);
    EXPECT_EQ(body.clock(), clock);
    EXPECT_EQ(body.blinkIn(), blinkIn);
    // A step of 0.05 counts as 1/30 s, so a helper called with a dt above 1/30 would report more
    // seconds than the body has lived.
    body.step(0.05, 0);
    EXPECT_NEAR(body.clock() - clock, 1.0 / 30, 1e-12);
}

TEST_F(MotionTest, LyingDownGoesOnePostureAtATimeAndTakesTheSumOfTheirPlans) {
    standUp(body);
    body.posture = Posture::sideLie;
    std::vector<Posture> links;
    const double took = stepUntil(body, [&] {
        // Notes each change of the posture being headed for. The first call comes before any step,
        // which is why the list opens with the posture it starts in.
        if (links.empty() || links.back() != body.toward()) links.push_back(body.toward());
        return body.settled() && body.at() == Posture::sideLie;
    }, 0.005);
    EXPECT_EQ(links, (std::vector<Posture>{Posture::stand, Posture::sit, Posture::sphinx, Posture::curl,
                                           Posture::sideLie}));
    // The four links add up to 6.15 s. Each may overrun its plan by up to one step of 0.005, which
    // the tolerance covers.
    EXPECT_NEAR(took, 0.85 + 1.1 + 2.2 + 2.0, 0.03);
}

TEST_F(MotionTest, GettingUpFromTheSideIsOneSecondWithADippingHipAndStaggeredForelegs) {
    settleIn(body, Posture::sideLie);
    const OndrelPose from = posturePose(Posture::sideLie);
    const OndrelPose to = posturePose(Posture::stand);
    body.posture = Posture::stand;
    double hipAtDip = 0;
    double fore0 = 0, fore1 = 0;  // progress of the two forelegs at u = 0.1
    const double took = stepUntil(body, [&] {
        // The plan lasts 1 s, so u grows by 0.005 a step. A window of ±0.001 then catches one
        // sample: step 35 for u = 0.175 and step 20 for u = 0.1.
        const double u = body.elapsed() / body.planned().duration;
        if (body.toward() == Posture::stand && std::abs(u - 0.175) < 0.001) hipAtDip = body.lastPose().hip.y;
        if (body.toward() == Posture::stand && std::abs(u - 0.1) < 0.001) {
            // Progress is (now − from) / (to − from): 0 while the paw still lies where it was, 1
            // when it has reached its standing place.
            fore0 = (body.lastPose().legs[0].paw.x - from.legs[0].paw.x) / (to.legs[0].paw.x - from.legs[0].paw.x);
            fore1 = (body.lastPose().legs[1].paw.x - from.legs[1].paw.x) / (to.legs[1].paw.x - from.legs[1].paw.x);
        }
        return body.settled() && body.at() == Posture::stand;
    }, 0.005);
    EXPECT_NEAR(took, 1.0, 0.011);
    // The rear has not begun to move at u = 0.175 (its window opens at 0.3): the hip is the
    // side-lying hip lowered by the whole dip of 1.5.
    EXPECT_NEAR(hipAtDip, from.hip.y - 1.5, 1e-6);
    // Both values start at 0, so this one being above 0.05 also proves that the sample at u = 0.1
    // was taken.
    EXPECT_GT(fore0, 0.05);
    EXPECT_EQ(fore1, 0.0);  // the second foreleg waits for the first
    EXPECT_TRUE(plan(Posture::curl, Posture::stand).stagger);
    EXPECT_EQ(plan(Posture::sphinx, Posture::stand).dip, 1.5);
}

// Standing up from the side is a single link, but sitting up is not: it takes 1.6 s to the curl
// and 1.0 s from there. A link's time depends on its direction, as curl to side takes 2.0 s.
TEST_F(MotionTest, FromTheSideToSittingPassesTheCurl) {
    settleIn(body, Posture::sideLie);
    body.posture = Posture::sit;
    std::vector<Posture> links;
    const double took = stepUntil(body, [&] {
        if (links.empty() || links.back() != body.toward()) links.push_back(body.toward());
        return body.settled() && body.at() == Posture::sit;
    }, 0.005);
    EXPECT_EQ(links, (std::vector<Posture>{Posture::sideLie, Posture::curl, Posture::sit}));
    EXPECT_NEAR(took, 1.6 + 1.0, 0.02);
}

TEST(MotionSpring, TheLawAndALongStepThatStaysBounded) {
    Spring s{1, 0};
    // Velocity is updated first and the value then moves by the new velocity: −39.48 × 0.01 gives
    // −0.395, and 1 − 0.00395 gives 0.99605. With no starting velocity the damping of 0.5 has no
    // part in this step.
    s.step(0, 0.01, 1, 0.5);
    const double omega = 2 * pi;
    EXPECT_NEAR(s.velocity, -omega * omega * 0.01, 1e-12);
    EXPECT_NEAR(s.value, 1 + s.velocity * 0.01, 1e-12);
    // The ears' spring (7 Hz, damping 0.4) stepped at 1/30 s dies away instead of blowing up.
    Spring ear{1, 0};
    // At 7 Hz omega is about 44, so one step spans some 1.47 radians, too coarse for a single
    // plain step of the law above. The 300 steps cover 10 s.
    for (int i = 0; i < 300; ++i) ear.step(0, 1.0 / 30, 7, 0.4);
    EXPECT_LT(std::abs(ear.value), 1e-3);
}

TEST(MotionPlans, TheNextPostureOnTheWay) {
    using P = Posture;
    struct Case {
        P from, to, next;
    };
    // Lying down moves one posture along stand, sit, sphinx, curl, side, while getting up may skip
    // some, as curl to sit does. From the side only standing is direct; the other goals here pass
    // the curl. Equal postures return themselves.
    for (const Case& c : {Case{P::sit, P::sit, P::sit}, Case{P::sideLie, P::stand, P::stand},
                          Case{P::stand, P::curl, P::sit}, Case{P::sit, P::curl, P::sphinx},
                          Case{P::sideLie, P::sphinx, P::curl}, Case{P::sideLie, P::curl, P::curl},
                          Case{P::curl, P::sit, P::sit}, Case{P::sphinx, P::sit, P::sit}}) {
        SCOPED_TRACE(std::string(postureName(c.from)) + " to " + postureName(c.to));
        EXPECT_EQ(nextPosture(c.from, c.to), c.next);
    }
    EXPECT_EQ(plan(Posture::curl, Posture::sit).duration, 1.0);
    EXPECT_EQ(plan(Posture::sit, Posture::sphinx).duration, 1.1);
    EXPECT_TRUE(plan(Posture::sit, Posture::sphinx).stagger);
    // 0.4 is halfway through the window from 0.2 to 0.6, hence 0.5. Outside the window the weight
    // is exactly 0 or 1, so a part whose window has not opened does not move at all.
    EXPECT_NEAR(windowWeight({0.2, 0.6}, 0.4), 0.5, 1e-12);
    EXPECT_EQ(windowWeight({0.2, 0.6}, 0.1), 0.0);
    EXPECT_EQ(windowWeight({0.2, 0.6}, 0.9), 1.0);
}

TEST_F(MotionTest, ATargetHalfAUnitAwayDoesNotStandItUp) {
    settleIn(body, Posture::sit);
    const double x = body.x;
    body.target = x + 0.5;
    run(body, 2);
    EXPECT_EQ(body.at(), Posture::sit);
    EXPECT_EQ(body.toward(), Posture::sit);
    // The body has not left x while sitting, so this target is 0.6 away, just past the half unit
    // that it ignores.
    body.target = x + 0.6;
    run(body, 0.02);
    EXPECT_EQ(body.toward(), Posture::stand);
}

TEST_F(MotionTest, ArrivedOnlyAtTheTargetAndFacingIt) {
    standUp(body);
    // Arrival has no tolerance, not even a millionth. Locomotion must therefore end by putting x
    // on the target itself, or a walk would never count as finished.
    body.target = body.x + 0.000001;
    EXPECT_FALSE(body.arrived());
    body.target = body.x;
    EXPECT_TRUE(body.arrived());
    // A leap request behind it turns it round: not arrived while it turns, though at the target.
    body.leapTo = BodySpot{0, body.x - 40};
    body.step(0.01, 0);
    // The facing switches to pi in the first step, while yaw still has to turn there at its
    // limited rate. That gap is what keeps arrived() false.
    EXPECT_EQ(body.facing(), pi);
    EXPECT_FALSE(body.arrived());
}

// ---- Gait and locomotion ----

TEST_F(MotionTest, AStandingBodyAtRestDoesNotStartTheGait) {
    standUp(body);
    run(body, 2);
    EXPECT_FALSE(body.walking());
    ASSERT_EQ(body.paws().size(), 4u);
    for (int i = 0; i < 4; ++i) {
        // Paw spots are world positions. Taking off the body's x and turning back by its yaw
        // brings them into the body's own frame, where neutral() is given.
        const V3 local = rotY(body.paws()[static_cast<std::size_t>(i)].spot - V3{body.x, 0, 0}, -body.yaw);
        EXPECT_LT((local - OndrelBody::neutral()[static_cast<std::size_t>(i)]).length(), 1.6);
    }
}

TEST_F(MotionTest, ATargetBehindTurnsItInPlaceFirst) {
    standUp(body);
    const double x0 = body.x;
    body.target = x0 - 60;
    body.step(0.01, 0);
    EXPECT_TRUE(body.walking());
    EXPECT_NEAR(body.period(), 0.45, 1e-12);
    bool stepped = false;
    const double turned = stepUntil(body, [&] {
        stepped = stepped || std::any_of(body.paws().begin(), body.paws().end(), [](const Paw& p) { return p.swinging; });
        // Until the heading is within 0.15 of pi, x must not change by even a rounding error,
        // hence the exact comparison.
        if (std::abs(body.yaw - pi) > 0.15) {
            EXPECT_EQ(body.x, x0);
        }
        return std::abs(body.yaw - pi) <= 0.15;
    });
    EXPECT_GT(turned, 0);
    EXPECT_TRUE(stepped);  // the paws step round while it turns
    run(body, 0.5);
    EXPECT_LT(body.x, x0);
}

TEST_F(MotionTest, ApproachSpeedTopSpeedAndAnExactArrival) {
    standUp(body);
    struct Case {
        double distance;
        bool hurry;
        double desired;
    };
    // The wanted speed is √(100 × distance), capped at the gait's top speed. 10 away gives 31.6;
    // 30 away gives 54.8, which a walk cuts to 44 and a hurry leaves as it is.
    for (const Case& c : {Case{10, false, std::sqrt(1000.0)}, Case{30, false, 44}, Case{30, true, std::sqrt(3000.0)}}) {
        SCOPED_TRACE(c.distance);
        body.hurry = c.hurry;
        const double goal = body.x + c.distance;
        body.target = goal;
        body.step(0.01, 0);
        EXPECT_NEAR(body.desired(), c.desired, 1e-9);
        ASSERT_GT(stepUntil(body, [&] { return body.arrived(); }), 0);
        // Exact on purpose: the last step must set x to the goal and the velocity to 0, without
        // creeping up or overshooting.
        EXPECT_EQ(body.x, goal);
        EXPECT_EQ(body.velocity, 0);
    }
}

TEST_F(MotionTest, TheHeadingTurnsAtMost2Point2RadiansPerSecondWithinZeroToPi) {
    standUp(body);
    double before = body.yaw;
    bool sawTheViewer = false;
    const double dt = 1.0 / 30;
    // The list is built once, from the starting x, so the second and third trips are each 400 long
    // and each begins with a turn right round.
    for (double goal : {body.x - 200, body.x + 200, body.x - 200}) {
        body.target = goal;
        stepUntil(body, [&] {
            EXPECT_LE(std::abs(body.yaw - before), 2.2 * dt + 1e-12);
            EXPECT_GE(body.yaw, 0);
            EXPECT_LE(body.yaw, pi);
            // A step turns at most 2.2 / 30 ≈ 0.073, less than the 0.2 width of this window, so a
            // turn through pi / 2 cannot jump over it.
            sawTheViewer = sawTheViewer || std::abs(body.yaw - pi / 2) < 0.1;
            before = body.yaw;
            return body.arrived();
        }, dt);
    }
    EXPECT_TRUE(sawTheViewer);
}

TEST_F(MotionTest, TheFirstTrotStepLiftsTheDiagonalOfLegsZeroAndThree) {
    standUp(body);
    body.hurry = true;
    body.target = body.x + 80;
    ASSERT_GT(stepUntil(body, [&] {
        return std::any_of(body.paws().begin(), body.paws().end(), [](const Paw& p) { return p.swinging; });
    }), 0);
    EXPECT_TRUE(body.trotting());
    const auto& paws = body.paws();
    EXPECT_TRUE(paws[0].swinging);
    EXPECT_TRUE(paws[3].swinging);
    EXPECT_FALSE(paws[1].swinging);
    EXPECT_FALSE(paws[2].swinging);
}

TEST_F(MotionTest, ThePeriodKeepsTheStrideUntilItsLimits) {
    struct Case {
        bool hurry;
        double speed;
        double period;
    };
    // The period is stride over speed: 26 / 44 ≈ 0.59 s walking and 32 / 78 ≈ 0.41 s trotting.
    // Both lie inside the limits of 0.36 and 0.9, so neither is cut.
    for (const Case& c : {Case{false, 44, 26.0 / 44}, Case{true, 78, std::clamp(32.0 / 78, 0.36, 0.9)}}) {
        OndrelRandom r(3);
        OndrelBody b(r);
        standUp(b);
        b.hurry = c.hurry;
        // 600 is far enough for full speed: by √(100 × distance), braking from 78 begins some 61
        // before the goal.
        b.target = b.x + 600;
        ASSERT_GT(stepUntil(b, [&] { return std::abs(b.velocity - c.speed) < 1e-9 && b.walking(); }), 0);
        // One more step, so that the period read below comes from a step that began at full speed.
        b.step(0.01, 0);
        EXPECT_NEAR(b.period(), c.period, 1e-9);
    }
}

// ---- Leaps ----

TEST(MotionLeap, PathsFlightAndTouch) {
    // The arguments are the two heights, then the two x positions. The path is a quadratic curve,
    // so between equal heights of 0 its middle is half the control: 24 / 2 = 12.
    const Leap level(0, 0, 0, 40);
    EXPECT_NEAR(level.control, 24, 1e-12);
    EXPECT_NEAR(level.heightAt(0.5), 12, 1e-12);
    EXPECT_NEAR(level.flight, std::sqrt(12.0) * 0.028 + 0.3, 1e-12);
    EXPECT_NEAR(level.flight, 0.397, 0.001);

    // The top lies 12 above the higher end, at 42, and flight time follows from it: √42 × 0.028 +
    // 0.3 ≈ 0.481. At 0.92 of the way the root is at about 34.9, some 5 above the landing.
    const Leap up(0, 30, 0, 40);
    EXPECT_NEAR(up.control, 64.45, 0.005);
    EXPECT_NEAR(up.flight, 0.481, 0.001);
    EXPECT_NEAR(up.touch, 0.92, 1e-12);
    EXPECT_NEAR(up.seconds(), 0.993, 0.001);
    EXPECT_NEAR(up.heightAt(up.touch) - up.height1, 5, 1);

    // Down, the paws touch where the root is last 9 above the landing surface.
    const Leap down(30, 0, 0, 40);
    EXPECT_GE(down.heightAt(down.touch - 0.01), 9);
    EXPECT_LT(down.heightAt(down.touch), 9);
    EXPECT_LT(down.touch, Leap(30, 0.001, 0, 40).touch + 0.011);

    // A long leap does not touch earlier than 20 units before its landing place: 1 − 20 / 100 =
    // 0.8 here and 1 − 20 / 300 ≈ 0.93 below. The distance counts without its sign.
    EXPECT_GE(Leap(0, 0, 0, 100).touch, 0.8);
    EXPECT_GE(Leap(0, 0, 0, -300).touch, 1 - 20.0 / 300);
    EXPECT_EQ(Leap(0, 0, 10, -300).direction, -1);
}

TEST_F(MotionTest, ALeapWaitsCrouchesWithTheRootStillThenLandsExactly) {
    standUp(body);
    const double x0 = body.x;
    // BodySpot takes the height first and x second: 30 up and 40 ahead.
    body.leapTo = BodySpot{30, x0 + 40};
    // Compared with −1 and not 0, as just a timeout is a failure here.
    ASSERT_GT(stepUntil(body, [&] { return body.leap.has_value(); }), -1);
    // The crouch lasts 0.42 s. Stopping 0.011 short, a step and a little rounding, keeps the last
    // step of the loop from reaching the take-off.
    while (body.leap && body.leap->time < 0.42 - 0.011) {
        body.step(0.01, 0);
        EXPECT_EQ(body.x, x0);
        EXPECT_EQ(body.height, 0);
        EXPECT_EQ(body.pose.air, 0);
    }
    double peak = 0;
    ASSERT_GT(stepUntil(body, [&] {
        peak = std::max(peak, body.height);
        return !body.leap.has_value();
    }), 0);
    // 12 above the landing height of 30. The tolerance is there because steps of 0.01 s can miss
    // the very top.
    EXPECT_NEAR(peak, 42, 0.3);
    EXPECT_EQ(body.x, x0 + 40);
    EXPECT_EQ(body.height, 30);
    EXPECT_EQ(body.ground, 30);
    EXPECT_EQ(body.planned().duration, 0.45);
    // The landing pose has its feet on the stand feet, so the settling moves no foot by 0.05 or
    // more: none is lifted on the way.
    stepUntil(body, [&] {
        for (const LegPose& leg : body.lastPose().legs) EXPECT_NEAR(leg.paw.y, 2, 1e-9);
        return body.settled();
    });
}

// ---- Carrying ----

TEST_F(MotionTest, ADropFromHighFallsAtGravityAndLandsExactlyOnTheGround) {
    standUp(body);
    body.hold = BodySpot{200, body.x};
    ASSERT_GT(stepUntil(body, [&] { return std::abs(body.height - 200) < 1e-6; }), 0);
    EXPECT_TRUE(body.carried());
    body.hold.reset();
    const double dt = 0.01;
    std::vector<double> heights{body.height};
    while (body.carried()) {
        body.step(dt, 0);
        heights.push_back(body.height);
        ASSERT_LT(heights.size(), 1000u);
    }
    // The second difference of a fall is −1400 × 0.01² = −0.14 at each step. The bounds leave out
    // the first height, still held, and the last, where the ground cuts the fall short.
    for (std::size_t i = 2; i + 2 < heights.size(); ++i)
        EXPECT_NEAR(heights[i + 1] - 2 * heights[i] + heights[i - 1], -1400 * dt * dt, 1e-6);
    EXPECT_EQ(body.height, 0);
    EXPECT_NEAR(body.landing, 0.4 - dt, 1e-12);  // set on landing, counted down in the same step
    EXPECT_EQ(body.planned().duration, 0.45);
    EXPECT_EQ(body.planned().hind.start, 0.1);
}

TEST_F(MotionTest, LetGoUnderItsGroundItRisesWithoutABounce) {
    standUp(body);
    body.hold = BodySpot{10, body.x};
    run(body, 1);
    // The ground rises to 30 while the body hangs at 10, so on release it is 20 below its ground
    // and must be brought up instead of falling.
    body.ground = 30;
    body.hold.reset();
    double previous = body.height;
    stepUntil(body, [&] {
        if (body.carried() && body.carry()->released) {
            EXPECT_EQ(body.carry()->vy, 0);
        }
        EXPECT_GE(body.height, previous);
        EXPECT_LE(body.height, 30);
        previous = body.height;
        return !body.carried();
    });
    EXPECT_EQ(body.height, 30);
    EXPECT_NEAR(body.landing, 0.4 - 0.01, 1e-12);
}

TEST_F(MotionTest, ATailPickedUpFromTheCurlUnwrapsTheShortWay) {
    // The opening curl takes 1 s, so by 1.5 s the tail lies fully wrapped when it is picked up.
    run(body, 1.5);
    body.hold = BodySpot{40, body.x};
    body.step(0.01, 0);
    ASSERT_TRUE(body.carry().has_value());
    const TailPose& tail = body.carry()->startPose.tail;
    const TailPose& curl = posturePose(Posture::curl).tail;
    const TailPose& hang = hangPose().tail;
    for (std::size_t i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        EXPECT_LE(std::abs(tail.swing[i]), pi / 2 + 1e-9);
        // A segment swung beyond a quarter turn is described again from the other side: lift goes
        // half a turn on and swing is mirrored. Its lift must then lie within one turn below the
        // hanging lift, so it does not spin round on the way.
        if (std::abs(curl.swing[i]) > pi / 2) {
            EXPECT_GT(tail.lift[i], hang.lift[i] - 2 * pi);
            EXPECT_LE(tail.lift[i], hang.lift[i]);
        }
    }
    EXPECT_NEAR(tail.swing[6], pi - 3.14, 0.05);
    const auto same = unwrappedTail(0, 1.0, 0.4);
    EXPECT_EQ(same[0], 1.0);
    EXPECT_EQ(same[1], 0.4);
    const auto back = unwrappedTail(3, 3.12, -2.9);
    // −2.9 is past −pi / 2, so it mirrors to −pi + 2.9 ≈ −0.24. Lift becomes 3.12 + pi ≈ 6.26,
    // above the given 3, so a full turn comes off and leaves about −0.02.
    EXPECT_NEAR(back[1], -pi + 2.9, 1e-12);
    EXPECT_NEAR(back[0], 3.12 + pi - 2 * pi, 1e-12);
}

// ---- Liveliness ----

TEST(MotionAlive, UnalertEarsRestBackAndDanglingLaysThemFurther) {
    OndrelRandom late([] { return 0.99; });  // the first ear twitch after 7.95 s
    OndrelBody body(late);
    standUp(body);
    run(body, 5 - body.clock());
    EXPECT_EQ(body.alert(), 0);
    EXPECT_NEAR(body.ears()[0], 0.12, 0.01);
    EXPECT_NEAR(body.ears()[1], 0.12, 0.01);
    body.hold = BodySpot{40, body.x};
    // This brings the clock to about 7.5 s, still before the first twitch, so the ears show just
    // their resting angle.
    run(body, 2.5);
    EXPECT_EQ(body.alert(), 0);
    EXPECT_NEAR(body.ears()[0], 0.44, 0.01);
}

TEST(MotionAlive, BlinksCloseAtSixHundredthsAndComeInPairsNeverThrees) {
    OndrelRandom pairs([] { return 0.1; });  // every blink that may start a pair does
    OndrelBody body(pairs);
    standUp(body);
    std::vector<double> starts;
    double previous = body.blink();
    const double dt = 0.01;
    for (double t = 0; t < 20; t += dt) {
        body.step(dt, 0);
        // The blink's own time falls back when a new blink begins. That step already counts 0.01 s
        // into it, which is why 0.05 s after a recorded start is 0.06 s into the blink.
        if (body.blink() < previous) starts.push_back(body.clock());
        if (!starts.empty() && std::abs(body.clock() - starts.back() - 0.05) < 1e-6) {
            EXPECT_NEAR(body.pose.lids, 0, 1e-9);  // 0.06 s into the blink
        }
        previous = body.blink();
    }
    ASSERT_GE(starts.size(), 4u);
    for (std::size_t i = 1; i < starts.size(); ++i) {
        const double gap = starts[i] - starts[i - 1];
        // Odd gaps lie inside a pair and even ones between pairs. A third blink in a row would put
        // a gap of 0.28 at an even place and fail there.
        if (i % 2 == 1) {
            EXPECT_NEAR(gap, 0.28, dt + 1e-9);
        } else {
            EXPECT_GT(gap, 3);
        }
    }
}

TEST(MotionAlive, ASuddenSoundTiltsTheHeadUnlessAsleepWalkingOrTilting) {
    struct Case {
        const char* name;
        bool asleep;
        bool walk;
        bool tilts;
    };
    for (const Case& c : {Case{"awake", false, false, true}, Case{"asleep", true, false, false},
                          Case{"walking", false, true, false}}) {
        SCOPED_TRACE(c.name);
        OndrelRandom r(9);
        OndrelBody body(r);
        if (!c.asleep) standUp(body);
        // A new body starts in the curl, so sleeping needs no posture change, just time to settle.
        if (c.asleep) run(body, 1.5);
        if (c.walk) {
            body.target = body.x + 300;
            run(body, 1);
            ASSERT_TRUE(body.walking());
        }
        body.step(0.01, 0.3);
        if (c.tilts) {
            // The step that starts the tilt already counts 0.01 s off it, so the shortest tilt of
            // 0.6 may read 0.59 here.
            EXPECT_GE(body.tiltFor(), 0.6 - 0.011);
            EXPECT_LE(body.tiltFor(), 1.5);
            EXPECT_EQ(std::abs(body.tilt()), 0.3);
            // A second jump while it tilts starts no new tilt.
            const double left = body.tiltFor();
            // The level drops to 0 first so that 0.6 is a sudden jump again. The two steps take
            // 0.02 off the running tilt, and a restarted one would not match that.
            body.step(0.01, 0);
            body.step(0.01, 0.6);
            EXPECT_NEAR(body.tiltFor(), left - 0.02, 1e-9);
        } else {
            EXPECT_LE(body.tiltFor(), 0);
        }
    }
}

TEST_F(MotionTest, AfterADropItLooksAtTheViewerThenShakes) {
    standUp(body);
    body.hold = BodySpot{20, body.x};
    run(body, 0.5);
    body.hold.reset();
    ASSERT_GT(stepUntil(body, [&] { return !body.carried(); }, 0.005), 0);
    const double landed = body.clock();
    double shakeStart = -1, peakAt = -1, peak = 0;
    stepUntil(body, [&] {
        if (body.landing > 0) {
            EXPECT_EQ(body.viewerLook(), 1);
        }
        if (body.shake > 0 && shakeStart < 0) shakeStart = body.clock();
        if (body.shakeEnvelope() > peak) {
            peak = body.shakeEnvelope();
            peakAt = body.clock();
        }
        return shakeStart > 0 && body.shake <= 0;
    }, 0.005, 3);
    // The shake waits for the landing countdown of 0.4 s to run out, so the look at the viewer is
    // over when it begins.
    EXPECT_NEAR(shakeStart - landed, 0.4, 0.011);
    EXPECT_NEAR(peakAt - shakeStart, 0.375, 0.006);
}

TEST_F(MotionTest, RunningFasterThan20StartsPantingWithATimeConstantOf1Point25) {
    standUp(body);
    body.target = body.x + 2000;
    ASSERT_GT(stepUntil(body, [&] { return body.walking() && std::abs(body.velocity) > 20; }), 0);
    const double before = body.pant();
    body.step(0.01, 0);
    // Each step closes the share 1 − e^(−dt / 1.25) of what is left to 1, about 0.8 % for 0.01 s.
    EXPECT_NEAR(body.pant(), before + (1 - before) * (1 - std::exp(-0.01 / 1.25)), 1e-12);
    run(body, 3);
    // After 3 s that is 1 − e^(−2.4) ≈ 0.91. The wide tolerance allows for panting that had
    // already begun before the run.
    EXPECT_NEAR(body.pant(), 1 - std::exp(-3.0 / 1.25), 0.05);
}

TEST_F(MotionTest, NoBobJoltOnTheFirstStepOrWhenPickedUp) {
    body.step(0.01, 0);
    EXPECT_EQ(body.bob().velocity, 0);
    standUp(body);
    // Two seconds let the bob left over from standing up die down, so that a change in its
    // velocity comes from the pick-up.
    run(body, 2);
    const double before = body.bob().velocity;
    body.hold = BodySpot{60, body.x};
    body.step(0.01, 0);
    // The trunk's drop from the floor's height to the hand's frame makes no jolt.
    EXPECT_LT(std::abs(body.bob().velocity - before), 0.05);
}

}  // namespace
}  // namespace ondrel::app

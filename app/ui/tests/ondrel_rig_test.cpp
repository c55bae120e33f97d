// The mascot's pose and skeleton: vectors and turns, blending, the spine's straight ends, and
// settling the body on legs that cannot reach.
#include "app/ui/ondrel/ondrel_motion.hpp"
#include "app/ui/ondrel/ondrel_rig.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace ondrel::app {
namespace {

using ondrel::app::Posture;
using ondrel::app::posturePose;

void expectNear(V3 actual, V3 expected, double tolerance = 1e-9) {
    EXPECT_NEAR(actual.x, expected.x, tolerance) << actual.toString() << " vs " << expected.toString();
    EXPECT_NEAR(actual.y, expected.y, tolerance) << actual.toString() << " vs " << expected.toString();
    EXPECT_NEAR(actual.z, expected.z, tolerance) << actual.toString() << " vs " << expected.toString();
}

// The top of the pastern of a solved leg, from its paw and the posed angles.
V3 pasternTop(V3 paw, const LegPose& leg) {
    const V3 d{std::cos(leg.toe), std::sin(leg.toe), 0};
    const V3 n{-std::sin(leg.toe), std::cos(leg.toe), 0};
    return paw - d * 2.94 + n * 2.1 + V3{-std::sin(leg.pastern), std::cos(leg.pastern), 0} * 3;
}

// The settled withers height, read back from the spine: its start is the hip plus (−2, 4, 0)
// turned by the pitch, and the pitch is the slope toward the withers less the standing rise.
double settledWithersY(const OndrelRig& rig, V3 withers) {
    const V3 start = rig.spine()[3].origin - rig.hip();
    const double pitch = std::atan2(start.y, start.x) - std::atan2(4.0, -2.0);
    return rig.hip().y + std::tan(pitch + OndrelRig::standRise) * (withers.x - rig.hip().x);
}

TEST(OndrelRig, VectorsAndTurns) {
    EXPECT_EQ(V3{}.unit(), (V3{1, 0, 0}));
    EXPECT_EQ((V3{0, 0, 5e-10}).unit(), (V3{1, 0, 0}));
    expectNear((V3{3, 0, 4}).unit(), {0.6, 0, 0.8});
    EXPECT_EQ((V3{1, -2.5, 0}).toString(), "V3(1.00, -2.50, 0.00)");
    EXPECT_EQ((V3{-0.004, 12.345, 3}).toString(), "V3(-0.00, 12.35, 3.00)");
    EXPECT_EQ((V3{1, 0, 0}).cross({0, 1, 0}), (V3{0, 0, 1}));
    EXPECT_EQ((V3{0, 1, 0}).cross({0, 0, 1}), (V3{1, 0, 0}));
    EXPECT_EQ(V3::lerp({0, 0, 0}, {2, 4, 6}, 1.5), (V3{3, 6, 9}));
    const double q = std::numbers::pi / 2;
    expectNear(rotX({0, 1, 0}, q), {0, 0, 1});
    expectNear(rotY({1, 0, 0}, q), {0, 0, 1});
    expectNear(rotZ({1, 0, 0}, q), {0, 1, 0});
    const Frame f{{1, 2, 3}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}};
    EXPECT_EQ(f.at(2, 3, 4), (V3{-2, 4, 7}));
}

TEST(OndrelRig, TheReferenceStandingPoseSettlesWithoutLowering) {
    const OndrelPose& pose = OndrelPose::reference();
    const OndrelRig rig(pose);
    EXPECT_EQ(rig.hip(), pose.hip);
    EXPECT_DOUBLE_EQ(OndrelRig::pitchOf(pose.hip, pose.withers), std::atan2(3.5, 38) - std::atan2(4, 38));
    EXPECT_NEAR(settledWithersY(rig, pose.withers), pose.withers.y, 1e-9);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(rig.legs()[k].paw, pose.legs[k].paw) << k;
        expectNear(rig.legs()[k].toe, pose.legs[k].paw + V3{std::cos(-0.25), std::sin(-0.25), 0} * 3.5);
        EXPECT_EQ(rig.legs()[k].front, k < 2);
        EXPECT_EQ(rig.legs()[k].right, k % 2 == 0);
    }
    // The spine starts 4 above and 2 behind the hip, turned with the body, and runs 38 to the withers.
    const double pitch = OndrelRig::pitchOf(pose.hip, pose.withers);
    expectNear(rig.croup().origin, pose.hip + rotZ({-2, 4, 0}, pitch));
    EXPECT_NEAR((rig.withersFrame().origin - rig.croup().origin).length(), 38, 1e-9);
    // The head frame's axes stay a right-handed unit frame.
    const Frame& head = rig.head();
    expectNear(head.forward.cross(head.up), head.side);
    EXPECT_NEAR(head.forward.length(), 1, 1e-12);
    // The tail has eight points 6.4 apart.
    for (int i = 1; i < OndrelRig::tailPoints; ++i)
        EXPECT_NEAR((rig.tail()[i] - rig.tail()[i - 1]).length(), 6.4, 1e-9);
}

TEST(OndrelRig, PawsOutOfReachLowerTheBodyThenMoveToTheFullReach) {
    struct Case {
        const char* name;
        double frontPawY, hindPawY;
        double hipDrop, withersDrop;  // expected
    };
    // Paws 40 below the ground overreach by far more than 2.5 / 1.4 on every pass: four passes
    // of 2.5 each; a pair that reaches is not lowered.
    const Case cases[] = {{"all far", -40, -40, 10, 10}, {"hind far", 2, -40, 10, 0}, {"front far", -40, 2, 0, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OndrelPose pose = OndrelPose::reference();
        for (int k = 0; k < 4; ++k) pose.legs[k].paw.y = k < 2 ? c.frontPawY : c.hindPawY;
        const OndrelRig rig(pose);
        EXPECT_NEAR(pose.hip.y - rig.hip().y, c.hipDrop, 1e-9);
        EXPECT_NEAR(pose.withers.y - settledWithersY(rig, pose.withers), c.withersDrop, 1e-9);
        for (int k = 0; k < 4; ++k) {
            const LegJoints& leg = rig.legs()[k];
            const bool far = (k < 2 ? c.frontPawY : c.hindPawY) < 0;
            if (far) {
                EXPECT_NEAR((pasternTop(leg.paw, pose.legs[k]) - leg.root).length(), 26.973, 1e-9) << k;
                // The paw and its toe move together, toward the root.
                expectNear(leg.toe - leg.paw, V3{std::cos(-0.25), std::sin(-0.25), 0} * 3.5);
                EXPECT_GT(leg.paw.y, pose.legs[k].paw.y) << k;
            } else {
                EXPECT_EQ(leg.paw, pose.legs[k].paw) << k;
            }
        }
    }
}

TEST(OndrelRig, ASmallOverreachLowersByItsShareOnly) {
    // The right hind paw 1 beyond full reach: the first pass lowers the hip by 1.4, after which
    // the leg reaches; the front pair is untouched.
    OndrelPose pose = OndrelPose::reference();
    const V3 root = pose.hip + V3{0, 0, 6.5};
    const V3 top = pasternTop(pose.legs[2].paw, pose.legs[2]);
    const V3 toward = (top - root).unit();
    pose.legs[2].paw = pose.legs[2].paw + toward * (27.973 - (top - root).length());
    const OndrelRig rig(pose);
    EXPECT_NEAR(pose.hip.y - rig.hip().y, 1.4, 1e-9);
    EXPECT_EQ(rig.legs()[2].paw, pose.legs[2].paw);
    EXPECT_NEAR(settledWithersY(rig, pose.withers), pose.withers.y, 1e-9);
}

TEST(OndrelRig, APawTargetInsideTheShortestReachStaysAsPosed) {
    OndrelPose pose = OndrelPose::reference();
    const V3 root = pose.hip + V3{0, 0, 6.5};  // the right hip joint of a straight, unrolled spine
    pose.legs[2] = {root + V3{0.5 + 2.94, -5.1, 0}, 0, 0};  // the pastern's top 0.5 before the root
    ASSERT_NEAR((pasternTop(pose.legs[2].paw, pose.legs[2]) - root).length(), 0.5, 1e-12);
    const OndrelRig rig(pose);
    expectNear(rig.legs()[2].root, root);
    EXPECT_EQ(rig.legs()[2].paw, pose.legs[2].paw);
    EXPECT_EQ(rig.legs()[2].toe, (pose.legs[2].paw + V3{3.5, 0, 0}));
    EXPECT_EQ(rig.hip(), pose.hip);
}

TEST(OndrelRig, TheSpineRunsStraightBeyondItsEnds) {
    // A curled spine (arched, bent and rolled) so that only the end pieces are straight.
    OndrelPose pose = posturePose(Posture::curl);
    pose.roll = 0.3;
    const OndrelRig rig(pose);
    const Frame croup = rig.croup(), withers = rig.withersFrame();
    expectNear(rig.spineAt(-4).origin, croup.origin - croup.forward * 4);
    expectNear(rig.spineAt(-4).forward, croup.forward);
    expectNear(rig.spineAt(44).origin, withers.origin + withers.forward * 6);
    expectNear(rig.spineAt(44).forward, withers.forward);
    expectNear(rig.spineAt(-8).origin, croup.origin - croup.forward * 8);
    expectNear(rig.spineAt(-8).origin, rig.spine()[0].origin * 2 - rig.spine()[1].origin);
    // Between two points the origin is interpolated.
    expectNear(rig.spineAt(11).origin, V3::lerp(rig.spine()[8].origin, rig.spine()[9].origin, 0.5));
    // The bend turns the withers toward the animal's right; the arch lifts the croup end.
    EXPECT_GT(withers.forward.z, 0);
    EXPECT_LT(croup.forward.z, 0);
    EXPECT_GT(croup.forward.y, withers.forward.y);
}

OndrelPose distinctPose() {
    OndrelPose p;
    double v = 0.5;
    const auto next = [&v] { return v += 0.25; };
    p.yaw = next();
    p.hip = {next(), next(), next()};
    p.withers = {next(), next(), next()};
    for (double* field : {&p.arch, &p.bend, &p.roll, &p.breath, &p.squash, &p.neck, &p.headPitch, &p.headYaw,
                          &p.headTilt, &p.jaw, &p.tongue, &p.lids, &p.alert, &p.gaze, &p.asleep, &p.wag, &p.walking,
                          &p.air})
        *field = next();
    p.ears = {next(), next()};
    for (LegPose& leg : p.legs) leg = {{next(), next(), next()}, next(), next()};
    for (int i = 0; i < 7; ++i) {
        p.tail.lift[i] = next();
        p.tail.swing[i] = next();
    }
    return p;
}

TEST(OndrelPose, BlendAtTheEndsAndByGroup) {
    const OndrelPose mine = distinctPose();
    OndrelPose other = distinctPose().lerp(0.3);  // every field different from mine
    other.yaw = 9;
    other.breath = 8;
    other.squash = 7;
    other.air = 6;

    OndrelPose expected = mine;
    expected.air = 0;
    EXPECT_EQ(mine.blend(other, 0, 0, 0, 0), expected);

    expected = other;
    expected.yaw = mine.yaw;
    expected.breath = mine.breath;
    expected.squash = mine.squash;
    expected.air = 0;
    EXPECT_EQ(mine.blend(other, 1, 1, 1, 1), expected);

    // The front weight alone moves the withers, the forelegs and walking; arch and bend go halfway.
    const OndrelPose front = mine.blend(other, 1, 0, 0, 0);
    EXPECT_EQ(front.withers, other.withers);
    EXPECT_EQ(front.legs[0], other.legs[0]);
    EXPECT_EQ(front.legs[1], other.legs[1]);
    EXPECT_EQ(front.walking, other.walking);
    EXPECT_EQ(front.hip, mine.hip);
    EXPECT_EQ(front.legs[2], mine.legs[2]);
    EXPECT_EQ(front.neck, mine.neck);
    EXPECT_EQ(front.tail, mine.tail);
    EXPECT_DOUBLE_EQ(front.arch, (mine.arch + other.arch) / 2);
    EXPECT_DOUBLE_EQ(front.bend, (mine.bend + other.bend) / 2);

    const OndrelPose head = mine.blend(other, 0, 1, 0, 0);
    EXPECT_EQ(head.ears, other.ears);
    EXPECT_EQ(head.gaze, other.gaze);
    EXPECT_EQ(head.asleep, other.asleep);
    EXPECT_EQ(head.lids, other.lids);
    EXPECT_EQ(head.withers, mine.withers);
    EXPECT_EQ(head.arch, mine.arch);

    const OndrelPose rear = mine.blend(other, 0, 0, 1, 0);
    EXPECT_EQ(rear.hip, other.hip);
    EXPECT_EQ(rear.legs[3], other.legs[3]);
    EXPECT_EQ(rear.roll, other.roll);
    EXPECT_EQ(rear.legs[0], mine.legs[0]);

    const OndrelPose tail = mine.blend(other, 0, 0, 0, 0.5);
    EXPECT_EQ(tail.tail, TailPose::lerp(mine.tail, other.tail, 0.5));
    EXPECT_DOUBLE_EQ(tail.wag, (mine.wag + other.wag) / 2);
    EXPECT_EQ(tail.hip, mine.hip);

    // lerp(1) reaches the reference standing pose, keeping this pose's yaw, breath and squash.
    expected = OndrelPose::reference();
    expected.yaw = mine.yaw;
    expected.breath = mine.breath;
    expected.squash = mine.squash;
    const OndrelPose reached = mine.lerp(1);
    EXPECT_EQ(reached.hip, expected.hip);
    for (int k = 0; k < 4; ++k) {
        expectNear(reached.legs[k].paw, expected.legs[k].paw);
        EXPECT_NEAR(reached.legs[k].pastern, expected.legs[k].pastern, 1e-12);
        EXPECT_NEAR(reached.legs[k].toe, expected.legs[k].toe, 1e-12);
    }
    for (int i = 0; i < 7; ++i) EXPECT_NEAR(reached.tail.lift[i], expected.tail.lift[i], 1e-12);
    EXPECT_EQ(reached.yaw, mine.yaw);
}

TEST(OndrelPose, CopyWithKeepsWhatItIsNotGiven) {
    const OndrelPose pose = distinctPose();
    EXPECT_EQ(pose.copyWith(), pose);
    const OndrelPose changed = pose.copyWith({.air = 0, .hip = V3{1, 2, 3}, .lids = 0.25, .yaw = 3});
    OndrelPose expected = pose;
    expected.air = 0;
    expected.hip = {1, 2, 3};
    expected.lids = 0.25;
    expected.yaw = 3;
    EXPECT_EQ(changed, expected);
    EXPECT_EQ(changed.arch, pose.arch);
    EXPECT_EQ(changed.gaze, pose.gaze);
}

}  // namespace
}  // namespace ondrel::app

// The mascot's behaviour on virtual time: sound, sleep, climbing, perches, drops and taps.
#include "app/ui/ondrel/ondrel.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <vector>

namespace ondrel::app {
namespace {

// Runs the mascot on virtual time: a World holds its surroundings and passes them into every step,
// so a test moves time by calling step() and changes the scene by editing the World between steps.
// The mascot takes either a seed or a function as its source of chance. With a fixed draw, each
// random decision becomes predictable. Tests bring it into a state by touch, sound or carrying,
// wait for a condition and then read activity, goal, hop and perch.
constexpr double frame = 1.0 / 30;

// A world for one mascot: the floor taken by the page's edge and the gear, the perches, a width.
struct World {
    // The stretch from −100 to 12 is the page's edge. Tests add the gear as a second stretch.
    std::vector<Stretch> occupied{{-100, 12}};
    std::vector<Perch> perches;
    double width = 1000;
    double size = 100;

    void step(Ondrel& o, double level, double dt = frame) const { o.step(occupied, perches, dt, size, level, width); }
    // Frames until the condition holds; the virtual seconds it took, or −1 after `limit`.
    double until(Ondrel& o, const std::function<bool()>& done, double level = 0, double limit = 120) const {
        double t = 0;
        while (!done()) {
            if (t > limit) return -1;
            step(o, level);
            t += frame;
        }
        return t;
    }
    void run(Ondrel& o, double seconds, double level = 0) const {
        // The small allowance keeps rounding in the sum of thirtieths from adding a frame, so two
        // seconds are 60 steps.
        for (double t = 0; t < seconds - 1e-9; t += frame) step(o, level);
    }
};

// Stands in for the random source: every decision gets the same draw, and the value picks the
// branch.
std::function<double()> always(double value) {
    return [value] { return value; };
}

TEST(OndrelBehaviour, LoudIsAboveTwoHundredthsAndWakingAboveTwoTenths) {
    World world;
    Ondrel quiet(1);
    // Exactly 0.02 is not yet loud: two seconds of it add nothing to the sound heard.
    world.run(quiet, 2, 0.02);
    EXPECT_EQ(quiet.heard(), 0);
    EXPECT_EQ(quiet.body().attentive, 0);

    Ondrel sleeper(1);
    // 0.2 is counted as sound for well over three seconds, yet the sleeper stays asleep because
    // waking needs more than that level.
    world.run(sleeper, 5, 0.2);
    EXPECT_EQ(sleeper.activity, Activity::sleeping);
    EXPECT_GT(sleeper.heard(), 3);

    Ondrel woken(1);
    world.step(woken, 0.21);
    EXPECT_EQ(woken.activity, Activity::lying);
    // A single frame wakes it, and the timer still has its full six seconds after that frame.
    EXPECT_NEAR(woken.timer(), 6, 1e-12);
}

TEST(OndrelBehaviour, SoundForThreeSecondsSendsAnIdleMascotToTheGear) {
    World world;
    world.occupied.push_back({400, 700});  // the gear's middle, from the page's edge on, is 300
    world.perches = {{420, 500, 60}};
    struct Case {
        double draw;
        bool climbs;
    };
    // The draw decides between the perch and the floor: 0.3 leads to a climb and 0.5 to a walk to
    // the gear's middle.
    for (const Case& c : {Case{0.3, true}, Case{0.5, false}}) {
        SCOPED_TRACE(c.draw);
        Ondrel o(always(c.draw));
        o.touch();  // awake, lying
        ASSERT_EQ(o.activity, Activity::lying);
        // 2.9 seconds fall just short of the three needed, so it must still be lying here and set
        // off within the next second.
        world.run(o, 2.9, 0.1);
        EXPECT_EQ(o.activity, Activity::lying);
        ASSERT_GT(world.until(o, [&] { return o.activity == Activity::walking; }, 0.1, 1), 0);
        EXPECT_GT(o.heard(), 3);
        if (c.climbs) {
            ASSERT_TRUE(o.hop().has_value());
            EXPECT_EQ(o.hop()->height, 60);
            // The hop is known while the mascot is still walking to its take-off. It aims at the
            // middle of the perch, (420 + 500) / 2 = 460.
            EXPECT_EQ(o.hop()->x, 460);
        } else {
            EXPECT_FALSE(o.hop().has_value());
            EXPECT_NEAR(o.goal(), 300, 1e-9);
        }
        EXPECT_TRUE(o.body().hurry);
    }
    // Without perches it walks whatever the draw.
    world.perches.clear();
    // The draw lies below the 0.3 that led to a climb above, so the walk is due to the missing
    // perches.
    Ondrel o(always(0.1));
    o.touch();
    ASSERT_GT(world.until(o, [&] { return o.activity == Activity::walking; }, 0.1, 4), 0);
    EXPECT_NEAR(o.goal(), 300, 1e-9);
}

TEST(OndrelBehaviour, WithoutPerchesItNeverClimbsAndStandingLeadsToSitting) {
    World world;
    world.occupied.push_back({500, 600});
    Ondrel o(7);
    Activity last = o.activity;
    int standings = 0;
    for (double t = 0; t < 1200; t += frame) {
        // Twenty virtual minutes with 20 seconds of sound in every 300, so both quiet and
        // sound-driven choices come up.
        world.step(o, std::fmod(t, 300) < 20 ? 0.1 : 0);
        ASSERT_NE(o.activity, Activity::jumping);
        ASSERT_FALSE(o.perch().has_value());
        if (last == Activity::standing && o.activity != Activity::standing) {
            ++standings;
            EXPECT_TRUE(o.activity == Activity::sitting || o.activity == Activity::walking) << activityName(o.activity);
            if (o.activity == Activity::walking) {
                EXPECT_FALSE(o.hop().has_value());
            }
        }
        last = o.activity;
    }
    // Without this the checks inside the loop could pass by not being reached.
    EXPECT_GT(standings, 0);
}

TEST(OndrelBehaviour, AClimbTakeOffNearAnEdgeIsMirrored) {
    World world;
    // With a size of 100 the free floor would run from 12 + 80 = 92 to 120 − 80 = 40, which leaves
    // nothing.
    world.width = 120;  // no free floor at all
    world.occupied = {{-100, 12}};
    world.perches = {{40, 80, 50}};
    Ondrel o(always(0.3));
    o.touch();
    // Sound keeps it lying awake on the floor until its first climb, 40 s on.
    ASSERT_GT(world.until(o, [&] { return o.activity == Activity::walking; }, 0.1, 45), 0);
    ASSERT_TRUE(o.hop().has_value());
    // Behind the perch the run-up would begin at 60 + 41.5, within 20.75 of the right edge.
    EXPECT_NEAR(o.goal(), 2 * 60 - (60 + (0.15 * 50 + 34)), 1e-9);
}

TEST(OndrelBehaviour, ItClimbsOntoAPerchAndStaysOnItsTop) {
    World world;
    world.occupied.push_back({300, 520});
    world.perches = {{320, 420, 40}, {430, 520, 55}};
    Ondrel o(always(0.3));
    o.touch();
    ASSERT_GT(world.until(o, [&] { return o.perch().has_value(); }, 0.1, 60), 0);
    EXPECT_EQ(o.activity, Activity::sitting);
    // Sitting on a perch, its feet are at the perch's height. Sideways it may stand up to 4 past
    // either end.
    EXPECT_NEAR(o.rise(), o.perch()->height, 1e-9);
    EXPECT_GE(o.x, o.perch()->left - 4);
    EXPECT_LE(o.x, o.perch()->right + 4);
    // The gear taken away: it jumps down at once and lands on the floor.
    world.perches.clear();
    // One step without perches is enough for it to notice, whatever it was doing on top.
    world.step(o, 0);
    EXPECT_EQ(o.activity, Activity::jumping);
    ASSERT_GT(world.until(o, [&] { return o.activity != Activity::jumping; }, 0, 10), 0);
    EXPECT_FALSE(o.perch().has_value());
    EXPECT_EQ(o.rise(), 0);
}

TEST(OndrelBehaviour, ADropLandsOnTheHighestPedalWithinFivePercentElseOnTheFloor) {
    World world;
    // The first two perches overlap between 120 and 200, so a drop at 150 is over both. The third
    // is the highest but far to the side and must not be picked.
    world.perches = {{100, 200, 40}, {120, 220, 60}, {600, 700, 90}};
    struct Case {
        double heldAt;
        std::optional<double> perch;
    };
    // Five percent of the size, 100, is 5 units. 57 is within 5 of the 60 perch. 50 is not, and
    // falls to 40. 35.5 still reaches 40, while 34 is more than 5 below it and goes to the floor.
    for (const Case& c : {Case{57, 60}, Case{50, 40}, Case{35.5, 40}, Case{34, std::nullopt}}) {
        SCOPED_TRACE(c.heldAt);
        Ondrel o(3);
        world.step(o, 0);
        ASSERT_TRUE(o.pickUp());
        EXPECT_EQ(o.activity, Activity::held);
        o.carry(150, c.heldAt);
        // The mascot follows the pointer gradually, so it needs time to arrive at the height where
        // it is let go.
        world.run(o, 1.5);
        ASSERT_NEAR(o.rise(), c.heldAt, 1e-6);
        o.putDown();
        EXPECT_EQ(o.activity, Activity::standing);
        EXPECT_NEAR(o.timer(), 2.5, 1e-12);
        if (c.perch) {
            // The perch is settled at the moment of letting go, while the way there still takes
            // some frames, until carried() is false.
            ASSERT_TRUE(o.perch().has_value());
            EXPECT_EQ(o.perch()->height, *c.perch);
        } else {
            EXPECT_FALSE(o.perch().has_value());
        }
        ASSERT_GT(world.until(o, [&] { return !o.carried(); }, 0, 5), 0);
        EXPECT_NEAR(o.rise(), c.perch.value_or(0), 1e-9);
    }
}

TEST(OndrelBehaviour, PickingUpIsRefusedWhileJumpingAndCarryingOutsideHoldingDoesNothing) {
    World world;
    Ondrel o(5);
    // Neither call follows a pick-up, so the sleeper must stay asleep and hold nothing.
    o.carry(300, 50);
    o.putDown();
    EXPECT_EQ(o.activity, Activity::sleeping);
    EXPECT_FALSE(o.body().hold.has_value());
    world.perches = {{100, 200, 40}};
    ASSERT_TRUE(o.pickUp());
    o.carry(150, 60);
    // Held at 60 above a perch of height 40, it is put down onto that perch, from which it later
    // has to jump.
    world.run(o, 1);
    o.putDown();
    ASSERT_GT(world.until(o, [&] { return o.activity == Activity::jumping; }, 0, 200), 0);
    EXPECT_FALSE(o.pickUp());
    EXPECT_EQ(o.activity, Activity::jumping);
}

TEST(OndrelBehaviour, ATapMakesASleeperLieAwakeForEightSeconds) {
    World world;
    Ondrel o(11);
    world.run(o, 2);
    o.touch();
    EXPECT_EQ(o.activity, Activity::lying);
    EXPECT_EQ(o.timer(), 8);
    EXPECT_EQ(o.sinceTouch(), 0);
    // The runs of 7.9 and 0.2 seconds bracket the eight: still lying before, asleep after.
    world.run(o, 7.9);
    EXPECT_EQ(o.activity, Activity::lying);
    EXPECT_EQ(o.body().attentive, 0);  // 4 s after the touch it is no longer attentive
    world.run(o, 0.2);
    EXPECT_EQ(o.activity, Activity::sleeping);
    // A tap on a lying mascot gives it at least 6 s more.
    o.touch();
    world.run(o, 1);
    o.touch();
    // A tap raises the timer to 6 but does not shorten it. After one second 7 are left and stay.
    // Two more seconds leave 5, which the next tap lifts to 6.
    EXPECT_NEAR(o.timer(), 7, 1e-6);
    world.run(o, 2);
    o.touch();
    EXPECT_EQ(o.timer(), 6);
}

TEST(OndrelBehaviour, FloorRules) {
    const std::vector<Stretch> free = Ondrel::freeFloor({{-100, 12}, {400, 700}}, 1000, 100);
    // Each taken stretch and the right edge keep a margin of 80 at size 100: 12 + 80 = 92, 400 −
    // 80 = 320, 700 + 80 = 780 and 1000 − 80 = 920. At width 150 the end, 70, would lie before the
    // start, 92.
    EXPECT_EQ(free, (std::vector<Stretch>{{92, 320}, {780, 920}}));
    EXPECT_TRUE(Ondrel::freeFloor({{-100, 12}}, 150, 100).empty());
    // 500 lies between the two stretches, 180 from 320 and 280 from 780. A place inside a stretch
    // is kept, and without stretches the place comes back unchanged.
    EXPECT_EQ(Ondrel::nearestTo(free, 500), 320);
    EXPECT_EQ(Ondrel::nearestTo(free, 900), 900);
    EXPECT_EQ(Ondrel::nearestTo({}, 55), 55);
    // With nothing taken the middle is half the width. Otherwise it is the middle of the whole
    // taken span, (−100 + 700) / 2 = 300.
    EXPECT_EQ(Ondrel::gearMiddle({}, 800), 400);
    EXPECT_EQ(Ondrel::gearMiddle({{-100, 12}, {400, 700}}, 800), 300);
}

TEST(OndrelBehaviour, OnAPerchItHopsToANeighbourAndWandersBackInside) {
    World world;
    world.occupied.push_back({300, 700});
    // The outer perches share a height and the middle one differs, so a hop to a direct neighbour
    // must change the height wherever the mascot starts.
    world.perches = {{320, 420, 40}, {430, 520, 55}, {560, 660, 40}};
    Ondrel o(always(0.3));
    o.touch();
    ASSERT_GT(world.until(o, [&] { return o.perch().has_value(); }, 0.1, 60), 0);
    const Perch first = *o.perch();
    // Sitting, then standing (draw 0.3 < 0.6), then a hop (0.3 < 0.45) to a neighbour.
    ASSERT_GT(world.until(o, [&] { return o.hopping(); }, 0, 60), 0);
    ASSERT_TRUE(o.hop().has_value());
    EXPECT_NE(o.hop()->height, first.height);
    // Both conditions are needed: the hop must be over and the jump finished before the new perch
    // can be read.
    ASSERT_GT(world.until(o, [&] { return !o.hopping() && o.activity != Activity::jumping; }, 0, 20), 0);
    ASSERT_TRUE(o.perch().has_value());
    EXPECT_NE(*o.perch(), first);
    EXPECT_EQ(o.activity, Activity::standing);
    EXPECT_NEAR(o.rise(), o.perch()->height, 1e-9);
}

}  // namespace
}  // namespace ondrel::app

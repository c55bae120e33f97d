#include "app/rig/audio_moments.hpp"

#include <gtest/gtest.h>

#include <initializer_list>

namespace ondrel::app {
namespace {

// Meters every 33 ms of audio from `audio`, each arriving `offset` plus its own delay later.
void tick(AudioMoments& moments, double audio, double offset, std::initializer_list<double> delays) {
    for (const double delay : delays) {
        moments.arrived(audio + offset + delay, audio);
        audio += 0.033;
    }
}

TEST(AudioMoments, TheLeastLateMessageTellsTheOffsetAndANewStreamStartsAfresh) {
    AudioMoments moments;
    EXPECT_FALSE(moments.timeOf(1.0));
    tick(moments, 10.0, 2.0, {0.05, 0.002, 0.08, 0.3});
    EXPECT_NEAR(*moments.timeOf(10.5), 12.502, 1e-9);
    // The clock goes back: the stream is new, and so is its offset.
    tick(moments, 0.0, 15.0, {0.01});
    EXPECT_NEAR(*moments.timeOf(1.0), 16.01, 1e-9);
}

TEST(AudioMoments, AClockThatStoodStillForAStallIsLearntAgainOnceItRuns) {
    AudioMoments moments;
    tick(moments, 10.0, 2.0, {0.001, 0.001, 0.001});  // the last at audio 10.066
    // The server stalls for 3 s: the engine's meters go on telling the moment it stopped at.
    for (double t = 12.1; t < 15.1; t += 0.033) moments.arrived(t, 10.066);
    EXPECT_FALSE(moments.timeOf(10.1)) << "nothing is known of an offset while the clock stands";
    // It runs again from where it stood, 3 s later on the app's clock.
    tick(moments, 10.099, 5.0, {0.004, 0.002});
    EXPECT_NEAR(*moments.timeOf(10.2), 15.202, 1e-9);
}

TEST(AudioMoments, TwoMessagesOfOneMomentKeepWhatWasLearnt) {
    AudioMoments moments;
    tick(moments, 10.0, 2.0, {0.001, 0.02});
    moments.arrived(12.06, 10.033);  // written again before the next cycle came
    tick(moments, 10.066, 2.0, {0.03});
    EXPECT_NEAR(*moments.timeOf(11.0), 13.001, 1e-9);
}

}  // namespace
}  // namespace ondrel::app

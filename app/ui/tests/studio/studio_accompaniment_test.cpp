// The song plan editor in the whole app: ondrel_studio with the real engine host on the JACK
// server, clicked through XTest at the places the test mode reports. Choosing "Riff (tab)" for a
// section turns its card into a riff's: a tablature field of one line a bar in place of the
// chords, the pattern and the accents. The screenshots go to $ONDREL_SHOTS (else the build
// folder's shots/).
#include <QStringList>

#include <gtest/gtest.h>

#include "app/ui/tests/studio/studio_fixture.hpp"
#include "app/ui/tests/studio/studio_rig.hpp"

namespace {

using namespace ondrel::studio_testing;

class StudioAccompaniment : public StudioRig {};

TEST_F(StudioAccompaniment, aSectionMadeARiffShowsItsTablatureOnItsCard) {
    ASSERT_NO_FATAL_FAILURE(startOnHost("accompaniment_start.png"));
    ASSERT_TRUE(clickOn(QStringLiteral("destination-guitar")));
    ASSERT_TRUE(waitFor([&] { return placeOf(QStringLiteral("accompaniment-song-tab")).has_value(); }, 20000));
    ASSERT_TRUE(clickOn(QStringLiteral("accompaniment-song-tab")));
    ASSERT_TRUE(waitFor([&] { return placeOf(QStringLiteral("arrangement-style-0")).has_value(); }, 20000));
    EXPECT_FALSE(placeOf(QStringLiteral("arrangement-tab-0")).has_value()) << "a strummed section shows a tablature";
    keepSteady(QStringLiteral("accompaniment_song_plan.png"));

    // The first section's style menu: its third entry, "Riff (tab)", picked with the keys as the
    // open list takes them.
    ASSERT_TRUE(clickOn(QStringLiteral("arrangement-style-0")));
    QThread::msleep(400);
    for (int i = 0; i < 2; ++i) press(XK_Down);
    press(XK_Return);
    ASSERT_TRUE(waitFor([&] { return placeOf(QStringLiteral("arrangement-tab-0")).has_value(); }, 10000))
        << "no tablature on the riff's card";
    // Four bars: four lines of the riff.
    const std::optional<QString> tab = textOf(QStringLiteral("arrangement-tab-0"));
    ASSERT_TRUE(tab);
    EXPECT_EQ(tab->split(QLatin1Char('\n')), QStringList(4, QStringLiteral("6.0 6.3 5.0 5.2")));
    EXPECT_FALSE(placeOf(QStringLiteral("arrangement-subdivision-0")).has_value());
    EXPECT_FALSE(placeOf(QStringLiteral("arrangement-mute-0")).has_value());
    keepSteady(QStringLiteral("accompaniment_riff_card.png"));
    expectNoScreenFault();
}

}  // namespace

#include "ondrel-voice/legato.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace ondrel::voice {
namespace {

SungNote legato_sung(double start, double end, double cents) {
    return SungNote{std::nullopt, start, end, cents, 0, 0};
}

// Points every 5 ms over [0, seconds): cents(i), or unvoiced where it gives none.
std::vector<PitchPoint> legato_points_of(std::size_t count,
                                         const std::function<std::optional<double>(std::size_t)>& cents) {
    std::vector<PitchPoint> points;
    for (std::size_t i = 0; i < count; ++i) {
        PitchPoint p;
        p.time = 0.005 * static_cast<double>(i);
        if (const auto c = cents(i)) p.hertz = 440.0 * std::exp2(*c / 1200);
        points.push_back(p);
    }
    return points;
}

TEST(Vibrato, OnlyNotesOfHalfASecond) {
    std::vector<SungNote> notes{legato_sung(0, 0.49, 0), legato_sung(1, 1.49, 0)};
    for (auto& note : notes) note.vibrato = NoteVibrato{5.5, 80, 0.9};
    const Vibrato none = vibrato_of(notes);
    EXPECT_FALSE(none.share);
    EXPECT_FALSE(none.rate);
    EXPECT_FALSE(none.extent);
    EXPECT_FALSE(none.regularity);
    notes.push_back(legato_sung(2, 2.5, 0));
    notes.push_back(legato_sung(3, 4, 0));
    notes.back().vibrato = NoteVibrato{6, 60, 0.8};
    const Vibrato half = vibrato_of(notes);
    EXPECT_EQ(half.share, 0.5);
    EXPECT_EQ(half.rate->median, 6.0);
    EXPECT_EQ(half.extent->median, 60.0);
    EXPECT_EQ(half.regularity->count, 1u);
}

TEST(Legato, WhatCountsAsANoteChange) {
    const auto voiced = legato_points_of(400, [](std::size_t) { return 0.0; });
    EXPECT_FALSE(
        legato_of(std::vector{legato_sung(0, 0.5, 0), legato_sung(0.5, 1, 40)}, voiced).section.connected);
    EXPECT_FALSE(
        legato_of(std::vector{legato_sung(0, 0.5, 0), legato_sung(0.8, 1.5, 200)}, voiced).section.connected);
    EXPECT_FALSE(legato_of(std::vector{legato_sung(0, 0.5, 0)}, voiced).section.connected);
}

TEST(Legato, ACleanStepGlidesOnePointStep) {
    const auto step = legato_points_of(200, [](std::size_t i) { return i < 100 ? 0.0 : 200.0; });
    const auto clean = legato_of(std::vector{legato_sung(0, 0.5, 0), legato_sung(0.5, 1, 200)}, step);
    EXPECT_EQ(clean.section.connected, 1.0);
    ASSERT_EQ(clean.glides.size(), 2u);
    EXPECT_FALSE(clean.glides[0]);
    ASSERT_TRUE(clean.glides[1]);
    EXPECT_NEAR(*clean.glides[1], 5.0, 1e-9);
    EXPECT_NEAR(clean.section.glide_ms->median, 5.0, 1e-9);

    // One unvoiced point near the junction: a change, not connected, no glide.
    const auto gap = legato_points_of(200, [](std::size_t i) -> std::optional<double> {
        if (i == 95) return std::nullopt;
        return i < 100 ? 0.0 : 200.0;
    });
    const auto broken = legato_of(std::vector{legato_sung(0, 0.5, 0), legato_sung(0.5, 1, 200)}, gap);
    EXPECT_EQ(broken.section.connected, 0.0);
    EXPECT_FALSE(broken.glides[1]);
    EXPECT_FALSE(broken.section.glide_ms);

    // A scoop that never comes within 30 cents of the second note.
    const auto scoop = legato_points_of(200, [](std::size_t i) { return i < 100 ? 0.0 : 150.0; });
    const auto short_of = legato_of(std::vector{legato_sung(0, 0.5, 0), legato_sung(0.5, 1, 200)}, scoop);
    EXPECT_EQ(short_of.section.connected, 1.0);
    EXPECT_FALSE(short_of.glides[1]);

    // A glide through 100 ms of transit.
    const auto slide = legato_points_of(220, [](std::size_t i) {
        if (i < 100) return 0.0;
        if (i < 120) return 10.0 * static_cast<double>(i - 100) + 5.0;
        return 200.0;
    });
    const auto slid = legato_of(std::vector{legato_sung(0, 0.5, 0), legato_sung(0.6, 1.1, 200)}, slide);
    ASSERT_TRUE(slid.glides[1]);
    EXPECT_NEAR(*slid.glides[1], (0.585 - 0.51) * 1000, 1e-6);
}

}  // namespace
}  // namespace ondrel::voice

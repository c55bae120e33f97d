/*
 * Builds a complete pose for each of five postures out of literal numbers. posturePose starts from
 * a default pose, writes body and head through one positional lambda, then fills in the legs and
 * the tail in the same switch case. The array lets a caller loop over the postures, and
 * postureName labels them. No state is kept, so two calls with the same posture give equal poses.
 */
#pragma once
// The mascot's five posture poses, for the painters' tests and benchmarks. They belong to the
// body's motion; until it lands they live here, and it takes them over as they stand.
#include "app/ui/ondrel/ondrel_rig.hpp"

#include <array>
#include <numbers>

namespace ondrel::app::testing {

// A new posture also needs an entry in the array below and a case in both switches; none of the
// three follows from the enum.
enum class Posture { stand, sit, sphinx, curl, sideLie };

inline constexpr std::array<Posture, 5> postures{Posture::stand, Posture::sit, Posture::sphinx, Posture::curl,
                                                 Posture::sideLie};

inline const char* postureName(Posture posture) {
    switch (posture) {
        case Posture::stand: return "stand";
        case Posture::sit: return "sit";
        case Posture::sphinx: return "sphinx";
        case Posture::curl: return "curl";
        case Posture::sideLie: return "sideLie";
    }
    return "";
}

// The pose the body holds in a posture; the fields not set here are 0 in all five.
inline OndrelPose posturePose(Posture posture) {
    constexpr double half = std::numbers::pi / 2;
    OndrelPose p;
    // Thirteen doubles go in by position, so two swapped arguments still compile. Hip and withers
    // get z 0, and one ears value serves both ears.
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
            // The front pair comes first, then the hind pair, with the right leg (the larger z)
            // leading in each.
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
            // Both legs of each pair have their paws at positive z, the side to which the bend
            // turns the withers.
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
    // A value outside the enum matches no case and gives the default pose.
    return p;
}

}  // namespace ondrel::app::testing

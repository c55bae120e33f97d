#include "ondrel-voice/vowel.hpp"

#include <cmath>

namespace ondrel::voice {
namespace {

struct Reference {
    double f1, f2;
};

// Lower and higher reference formants of each vowel, in hertz.
constexpr std::array<std::array<Reference, 2>, 5> references{{
    {{{768, 1333}, {936, 1551}}},
    {{{476, 2089}, {536, 2530}}},
    {{{342, 2322}, {437, 2761}}},
    {{{497, 910}, {555, 1035}}},
    {{{378, 997}, {459, 1105}}},
}};

// Traunmüller's Bark scale.
double bark(double hertz) { return 26.81 * hertz / (1960 + hertz) - 0.53; }

double distance(double z1, double z2, const Reference& reference) {
    const double d1 = z1 - bark(reference.f1);
    const double d2 = z2 - bark(reference.f2);
    return std::sqrt(d1 * d1 + d2 * d2);
}

// IEEE total order, as far as distances (non-negative or NaN) need it.
bool totally_less(double a, double b) {
    if (std::isnan(a)) return false;
    if (std::isnan(b)) return true;
    return a < b;
}

}  // namespace

VowelEstimate judge_vowel(double f1, double f2) {
    const double z1 = bark(f1);
    const double z2 = bark(f2);
    std::array<double, 5> distances{};
    std::array<double, 5> weights{};
    double total = 0;
    for (std::size_t v = 0; v < references.size(); ++v) {
        const double lower = distance(z1, z2, references[v][0]);
        const double higher = distance(z1, z2, references[v][1]);
        distances[v] = std::isnan(higher) ? lower : std::min(lower, higher);
        weights[v] = std::exp(-distances[v] * distances[v] / (2 * 0.8 * 0.8));
        total += weights[v];
    }
    total = std::max(total, 1e-300);
    VowelEstimate estimate;
    std::size_t best = 0;
    for (std::size_t v = 0; v < references.size(); ++v) {
        estimate.probabilities[v] = weights[v] / total;
        if (totally_less(distances[v], distances[best])) best = v;
    }
    estimate.vowel = vowel_letters[best];
    estimate.distance = distances[best];
    return estimate;
}

}  // namespace ondrel::voice

#pragma once
// Remarks: the voice trainer's short judgements on a take (a note off pitch, a wobbling vibrato, a
// scoop, a register break, and on the good side notes and phrases in tune, an even vibrato, a clean
// leap), made under a style profile: the thresholds of a singing style, by default or learned from
// reference voices. The model chooses codes, kinds, spans and values; the texts are the l10n's.
#include "app/voice/take.hpp"

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace ondrel::app {

enum class RemarkCode {
    offPitch,
    unsteady,
    wideVibrato,
    wobble,
    bleat,
    scoop,
    fromAbove,
    sag,
    fall,
    flipUp,
    slowGlide,
    registerFlip,
    heldInTune,
    evenVibrato,
    phraseInTune,
    cleanLeap,
};

// good: praise; work: something to work on; listen: style when meant, something to work on if not.
enum class RemarkKind { good, work, listen };

struct Remark {
    RemarkCode code = RemarkCode::offPitch;
    RemarkKind kind = RemarkKind::work;
    double start = 0;  // seconds
    double end = 0;
    // Signed cents (the error, attack, release or leap), the spread or the vibrato's extent in
    // cents, or the glide in ms.
    double value = 0;
    std::optional<double> rate = std::nullopt;  // Hz, for the vibrato remarks
    std::int64_t count = 1;                     // the notes the remark stands for

    friend bool operator==(const Remark&, const Remark&) = default;
};

enum class SingingStyle { contemporary, classical };

// The thresholds by which remarks judge a take (cents, seconds, ms).
struct StyleProfile {
    double heldSeconds = 0.3;
    double offPitchCents = 40;
    double unsteadyCents = 30;
    double inTuneCents = 15;
    double steadyCents = 20;
    double wideVibratoCents = 180;
    std::pair<double, double> evenRate{4.5, 7.5};   // Hz, low and high
    std::pair<double, double> evenExtent{40, 180};  // cents, low and high
    double slowGlideMs = 250;
    double scoopCents = 60;  // stored positive: an attack at or below minus this is a scoop
    double fromAboveCents = 60;
    double sagCents = -40;
    double fallCents = -100;
    double flipUpCents = 60;
    std::int64_t voices = 0;     // reference reports the thresholds were learned from
    bool effectsAsStyle = true;  // stylistic remarks are `listen` rather than `work`

    // The singing style's default thresholds.
    static StyleProfile defaults(SingingStyle style);
    // Thresholds learned from the notes of the reference voices' reports by percentiles, each kept
    // within fixed bounds; the default itself for fewer than two reports.
    static StyleProfile fromReferences(const std::vector<TakeReport>& reports, const StyleProfile& fallback);

    RemarkKind kindOf(RemarkCode code) const;

    friend bool operator==(const StyleProfile&, const StyleProfile&) = default;
};

// The take's remarks, neighbours of one code joined, sorted by start.
std::vector<Remark> remarksOf(const TakeReport& report, const StyleProfile& profile);

}  // namespace ondrel::app

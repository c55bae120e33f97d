/*
 * Judges a take's notes, register breaks and phrases against a style profile and returns the
 * remarks in order of start. remarksOf lets Judge append each note's remarks to a shared list and
 * keeps a flag per note for anything to work on; those flags then decide which phrases earn
 * praise. Phrase praise replaces the held-note praise inside it, so it must come after the notes
 * and before the final joining. The thresholds come from defaults or from percentiles over
 * reference reports, and kindOf turns a code into praise, work or a matter of style.
 */
#include "app/voice/remarks.hpp"

#include <algorithm>
#include <cmath>
#include <map>

namespace ondrel::app {
namespace {

// The value at the p-th place of the sorted values, clamped into [lo, hi]; the fallback when there
// are fewer than ten values.
double at(std::vector<double> values, double p, double fallback, double lo, double hi) {
    // The fallback is returned as it is, without clamping, so it may lie outside lo and hi. With
    // 21 values and p = 0.95 the index is 0.95 * 20 = 19, the second highest; with 10 values it is
    // 8.55 rounded to 9, the highest.
    if (values.size() < 10) return fallback;
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(std::llround(p * static_cast<double>(values.size() - 1)));
    return std::clamp(values[std::min(index, values.size() - 1)], lo, hi);
}

bool within(double value, const std::pair<double, double>& range) {
    return range.first <= value && value <= range.second;
}

// One note's remarks of step 1; returns whether the note got any and whether any is to work on.
struct NoteMarks {
    // Set by a remark of any kind but praise, and enough to withhold praise from the note; worked
    // needs kind work and later blocks the praise of the whole phrase.
    bool remarked = false;
    bool worked = false;
};

class Judge {
  public:
    // Keeps references only, so the profile and the list must outlive the judge.
    Judge(const StyleProfile& profile, std::vector<Remark>& out) : p_(profile), out_(out) {}

    NoteMarks note(const std::vector<TakeNote>& notes, std::size_t index) {
        const TakeNote& n = notes[index];
        const double duration = n.duration();
        NoteMarks marks;
        const auto make = [&](RemarkCode code, double start, double end, double value,
                              std::optional<double> rate = std::nullopt) {
            const RemarkKind kind = p_.kindOf(code);
            out_.push_back(
                Remark{.code = code, .kind = kind, .start = start, .end = end, .value = value, .rate = rate});
            marks.remarked = true;
            if (kind == RemarkKind::work) marks.worked = true;
        };

        if (duration >= p_.heldSeconds && std::abs(n.error) > p_.offPitchCents)
            make(RemarkCode::offPitch, n.start, n.end, n.error);
        if (duration >= 0.4 && n.spread > p_.unsteadyCents)
            make(RemarkCode::unsteady, n.start, n.end, n.spread);
        if (duration >= 0.6 && n.vibrato) {
            const auto [rate, extent] = *n.vibrato;
            // These two limits are fixed, whatever the profile, and come first so that a vibrato
            // gets one remark at most. At 4 Hz and 190 cents it is a wobble, not also a wide
            // vibrato; at 4 Hz and 120 cents it passes on to the width test.
            if (rate < 4.5 && extent > 150) {
                make(RemarkCode::wobble, n.start, n.end, extent, rate);
            } else if (rate > 8) {
                make(RemarkCode::bleat, n.start, n.end, extent, rate);
            } else if (extent > p_.wideVibratoCents) {
                make(RemarkCode::wideVibrato, n.start, n.end, extent, rate);
            }
        }
        if (duration >= 0.25 && n.attack) {
            if (*n.attack <= -p_.scoopCents) {
                make(RemarkCode::scoop, n.start, n.start + 0.15, *n.attack);
            } else if (*n.attack >= p_.fromAboveCents) {
                make(RemarkCode::fromAbove, n.start, n.start + 0.15, *n.attack);
            }
        }
        if (n.release) {
            // The deeper limit is tested first: with limits of -100 and -40, a release of -120
            // meets both and must be a fall.
            if (*n.release <= p_.fallCents) {
                make(RemarkCode::fall, n.end - 0.15, n.end, *n.release);
            } else if (*n.release <= p_.sagCents) {
                make(RemarkCode::sag, n.end - 0.15, n.end, *n.release);
            } else if (*n.release >= p_.flipUpCents) {
                make(RemarkCode::flipUp, n.end - 0.15, n.end, *n.release);
            }
        }
        // The glide is in ms and lies before the note, so a 300 ms glide marks the span from 0.3 s
        // before the start to 0.05 s after it.
        if (n.glide && *n.glide > p_.slowGlideMs)
            make(RemarkCode::slowGlide, n.start - *n.glide / 1000, n.start + 0.05, *n.glide);
        if (marks.remarked) return marks;

        // Praise, only for a note with nothing else to say; it marks nothing.
        const auto praise = [&](RemarkCode code, double start, double end, double value,
                                std::optional<double> rate = std::nullopt) {
            out_.push_back(Remark{.code = code,
                                  .kind = RemarkKind::good,
                                  .start = start,
                                  .end = end,
                                  .value = value,
                                  .rate = rate});
        };
        // A long note with vibrato is judged only here: if the vibrato is not even, it does not
        // fall back to heldInTune. The error may be 5 cents larger than for a straight note, 20
        // instead of 15 with the contemporary defaults.
        if (duration >= 0.6 && n.vibrato) {
            const auto [rate, extent] = *n.vibrato;
            if (std::abs(n.error) <= p_.inTuneCents + 5 && within(rate, p_.evenRate) &&
                within(extent, p_.evenExtent))
                praise(RemarkCode::evenVibrato, n.start, n.end, extent, rate);
        } else if (duration >= 0.6 && std::abs(n.error) <= p_.inTuneCents && n.spread <= p_.steadyCents) {
            praise(RemarkCode::heldInTune, n.start, n.end, n.error);
        }
        if (index > 0) {
            const TakeNote& previous = notes[index - 1];
            // Pitches are in semitones, so 60 to 67 is a leap of 700 cents. The previous note
            // counts even when it was too short to be judged itself, and a missing attack counts
            // as a clean one.
            const double leap = 100 * (n.pitch - previous.pitch);
            if (n.start - previous.end < 0.3 && std::abs(leap) >= 500 && std::abs(n.error) <= 15 &&
                std::abs(n.attack.value_or(0.0)) <= 30)
                praise(RemarkCode::cleanLeap, previous.end - 0.1, n.start + 0.15, leap);
        }
        return marks;
    }

  private:
    const StyleProfile& p_;
    std::vector<Remark>& out_;
};

// Remarks of one code closer than 0.35 s become one (phrases never join).
std::vector<Remark> joined(std::vector<Remark> remarks) {
    std::stable_sort(remarks.begin(), remarks.end(),
                     [](const Remark& a, const Remark& b) { return a.start < b.start; });
    std::vector<Remark> kept;
    // Holds indices into kept rather than pointers, because push_back may move the elements.
    std::map<RemarkCode, std::size_t> lastOf;
    for (const Remark& remark : remarks) {
        auto last = lastOf.find(remark.code);
        if (last == lastOf.end() || remark.code == RemarkCode::phraseInTune ||
            remark.start - kept[last->second].end >= 0.35) {
            lastOf.insert_or_assign(remark.code, kept.size());
            kept.push_back(remark);
            continue;
        }
        // Its start stays, so kept remains sorted by start. The end takes the maximum because a
        // later remark can end earlier, and the rate moves together with the value it was measured
        // with.
        Remark& into = kept[last->second];
        into.end = std::max(into.end, remark.end);
        if (std::abs(remark.value) > std::abs(into.value)) {
            into.value = remark.value;
            into.rate = remark.rate;
        }
        into.count += remark.count;
    }
    return kept;
}

}  // namespace

StyleProfile StyleProfile::defaults(SingingStyle style) {
    if (style == SingingStyle::contemporary) return StyleProfile{};
    return StyleProfile{.heldSeconds = 0.2,
                        .offPitchCents = 25,
                        .unsteadyCents = 15,
                        .inTuneCents = 10,
                        .steadyCents = 10,
                        .wideVibratoCents = 200,
                        .evenRate = {4.8, 7.0},
                        .evenExtent = {50, 160},
                        .slowGlideMs = 200,
                        .scoopCents = 60,
                        .fromAboveCents = 60,
                        .sagCents = -40,
                        .fallCents = -100,
                        .flipUpCents = 60,
                        .voices = 0,
                        .effectsAsStyle = false};
}

StyleProfile StyleProfile::fromReferences(const std::vector<TakeReport>& reports,
                                          const StyleProfile& fallback) {
    if (reports.size() < 2) return fallback;
    std::vector<double> errors, spreads, rates, extents, attacks, releases, glides;
    for (const TakeReport& report : reports) {
        for (const TakeNote& note : report.notes()) {
            // The length limits match those in Judge::note, so the thresholds are learned from the
            // same sort of notes they will judge. Notes of all reports share one pool, so a report
            // with more notes weighs more.
            const double duration = note.duration();
            if (duration < 0.15) continue;
            if (duration >= fallback.heldSeconds) errors.push_back(std::abs(note.error));
            if (duration >= 0.4) spreads.push_back(note.spread);
            if (duration >= 0.6 && note.vibrato) {
                rates.push_back(note.vibrato->first);
                extents.push_back(note.vibrato->second);
            }
            if (duration >= 0.25 && note.attack) attacks.push_back(*note.attack);
            if (note.release) releases.push_back(*note.release);
            if (note.glide) glides.push_back(*note.glide);
        }
    }
    // What is not learned, such as heldSeconds and effectsAsStyle, stays as in the fallback.
    StyleProfile learned = fallback;
    learned.offPitchCents = at(errors, 0.95, fallback.offPitchCents, 20, 48);
    learned.unsteadyCents = at(spreads, 0.95, fallback.unsteadyCents, 12, 45);
    learned.inTuneCents = at(errors, 0.5, fallback.inTuneCents, 6, 20);
    learned.steadyCents = at(spreads, 0.5, fallback.steadyCents, 8, 25);
    learned.wideVibratoCents = at(extents, 0.95, fallback.wideVibratoCents, 100, 250);
    // Both ends come from the same list, so either both are learned or both are the fallback, and
    // the learned low end cannot pass the high one.
    learned.evenRate = {at(rates, 0.1, fallback.evenRate.first, 4, 6),
                        at(rates, 0.9, fallback.evenRate.second, 5.5, 8)};
    learned.evenExtent = {at(extents, 0.1, fallback.evenExtent.first, 30, 80),
                          at(extents, 0.9, fallback.evenExtent.second, 80, 200)};
    learned.slowGlideMs = at(glides, 0.95, fallback.slowGlideMs, 150, 500);
    // Attacks are signed and scoops negative, but the threshold is stored positive: a 5 % place of
    // -90 gives 90. The fallback is negated on the way in and again on the way out, so it returns
    // unchanged.
    learned.scoopCents = -at(attacks, 0.05, -fallback.scoopCents, -200, -60);
    learned.fromAboveCents = at(attacks, 0.95, fallback.fromAboveCents, 60, 200);
    learned.sagCents = at(releases, 0.05, fallback.sagCents, -150, -40);
    // Keeps the fall limit from lying above the sag limit: with sag learned as -130 and a fallback
    // fall of -100, fall becomes -130.
    learned.fallCents = std::min(fallback.fallCents, learned.sagCents);
    learned.flipUpCents = at(releases, 0.95, fallback.flipUpCents, 60, 200);
    learned.voices = static_cast<std::int64_t>(reports.size());
    return learned;
}

RemarkKind StyleProfile::kindOf(RemarkCode code) const {
    switch (code) {
        case RemarkCode::heldInTune:
        case RemarkCode::evenVibrato:
        case RemarkCode::phraseInTune:
        case RemarkCode::cleanLeap:
            return RemarkKind::good;
        case RemarkCode::wobble:
        case RemarkCode::bleat:
            return RemarkKind::work;
        default:
            // Covers pitch and steadiness remarks as well as the ornaments, while wobble and bleat
            // above stay work in every style.
            return effectsAsStyle ? RemarkKind::listen : RemarkKind::work;
    }
}

std::vector<Remark> remarksOf(const TakeReport& report, const StyleProfile& profile) {
    const std::vector<TakeNote>& notes = report.notes();
    std::vector<Remark> remarks;

    std::vector<bool> worked(notes.size(), false);
    Judge judge(profile, remarks);
    for (std::size_t i = 0; i < notes.size(); ++i) {
        if (notes[i].duration() < 0.15) continue;
        worked[i] = judge.note(notes, i).worked;
    }

    for (const VoiceBreak& flip : report.breaks()) {
        remarks.push_back(Remark{.code = RemarkCode::registerFlip,
                                 .kind = profile.kindOf(RemarkCode::registerFlip),
                                 .start = flip.time - 0.05,
                                 .end = flip.time + 0.05,
                                 .value = 100 * (flip.to - flip.from)});
    }

    for (const auto& [s, e] : report.phraseSpans()) {
        std::int64_t count = 0;
        double largest = 0;
        bool skip = false;
        for (std::size_t i = 0; i < notes.size(); ++i) {
            const TakeNote& note = notes[i];
            // Notes shorter than heldSeconds neither count towards the four nor spoil the phrase.
            // The 0.05 s of slack admits notes that slightly overlap its edges.
            if (note.start < s - 0.05 || note.end > e + 0.05 || note.duration() < profile.heldSeconds)
                continue;
            ++count;
            largest = std::max(largest, std::abs(note.error));
            // A remark of kind listen does not spoil the phrase by itself; only work or too large
            // an error does.
            if (worked[i] || std::abs(note.error) > profile.inTuneCents + 5) skip = true;
        }
        if (skip || count < 4) continue;
        // Plain copies: clang before 16 cannot capture structured bindings.
        const double from = s, to = e;
        // Must run before joined, which could merge praise across the phrase's edge into a span
        // this test would no longer match. Even vibratos and clean leaps stay.
        std::erase_if(remarks, [&](const Remark& r) {
            return r.code == RemarkCode::heldInTune && r.start >= from - 0.05 && r.end <= to + 0.05;
        });
        remarks.push_back(Remark{.code = RemarkCode::phraseInTune,
                                 .kind = RemarkKind::good,
                                 .start = s,
                                 .end = e,
                                 .value = largest,
                                 .count = count});
    }
    return joined(std::move(remarks));
}

}  // namespace ondrel::app

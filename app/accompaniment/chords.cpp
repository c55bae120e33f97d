/*
 * Turns chord symbols into pitch classes and finds how to finger them on six strings. Parsing
 * splits a symbol into a root and a quality from a fixed table. The search lists, for each stretch
 * of four frets, which frets of each string give a chord tone, tries the combinations depth first
 * and keeps the one with the smallest score. The cached entry point uses one process-wide map and
 * a miss counter without locking, so its callers must stay on one thread.
 */
#include "app/accompaniment/chords.hpp"

#include <algorithm>
#include <map>
#include <tuple>

namespace ondrel::app::accompaniment {

namespace {

struct Quality {
    std::string_view name;
    std::vector<int> intervals;
};

// parse compares whole names, so the order of the rows does not matter; the empty name is the
// plain major chord.
const std::vector<Quality>& qualities() {
    static const std::vector<Quality> table{
        {"", {0, 4, 7}},       {"m", {0, 3, 7}},      {"7", {0, 4, 7, 10}},  {"maj7", {0, 4, 7, 11}},
        {"m7", {0, 3, 7, 10}}, {"sus2", {0, 2, 7}},   {"sus4", {0, 5, 7}},   {"5", {0, 7}},
        {"dim", {0, 3, 6}},    {"aug", {0, 4, 8}},
    };
    return table;
}

bool white(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && white(text.front())) text.remove_prefix(1);
    while (!text.empty() && white(text.back())) text.remove_suffix(1);
    return text;
}

// In C++ the remainder of a negative number is negative or zero, so the second step is needed: Cb
// arrives as -1 and becomes 11.
int pitchClass(int pitch) { return ((pitch % 12) + 12) % 12; }

using Score = std::array<int, 11>;

// The search over one chord and tuning: every combination of one option a string, depth first
// from the lowest string. Combinations that a rule refuses whatever the higher strings do are cut
// off early; that never changes which playable combination is found first.
class Search {
public:
    // A tone goes into required_ unless its interval is omittable: C7 allows C, E, G and Bb but
    // requires only C, E and Bb.
    Search(const Chord& chord, const OpenStrings& open) : chord_(chord), open_(open) {
        for (int interval : chord.intervals) {
            const int pc = pitchClass(chord.root + interval);
            tones_[static_cast<std::size_t>(pc)] = true;
            if (std::find(chord.omittable.begin(), chord.omittable.end(), interval) == chord.omittable.end())
                required_.push_back(pc);
        }
    }

    std::optional<Voicing> run() {
        // The windows overlap, up to frets 12 to 15, so one shape may be scored more than once;
        // the strict comparison in score() keeps the result the same.
        for (int window = 1; window <= 12; ++window) {
            for (std::size_t s = 0; s < 6; ++s) {
                auto& options = options_[s];
                options.clear();
                options.push_back(std::nullopt);
                if (tones_[static_cast<std::size_t>(pitchClass(open_[s]))]) options.push_back(0);
                for (int fret = window; fret <= window + 3; ++fret)
                    if (tones_[static_cast<std::size_t>(pitchClass(open_[s] + fret))]) options.push_back(fret);
            }
            walk(0, 0, false);
        }
        if (!best_) return std::nullopt;
        return Voicing{*bestFretting_};
    }

private:
    // Chooses the option of string s, given how many strings sound below it and whether a silent
    // string has already followed a sounding one.
    void walk(std::size_t s, int sounding, bool ended) {
        if (s == 6) {
            score();
            return;
        }
        // A power chord has its bass on one of the two lowest strings, other chords on one of the
        // three lowest.
        const int lowestAllowed = chord_.power() ? 1 : 2;
        for (const std::optional<int>& option : options_[s]) {
            if (!option) {
                current_[s] = std::nullopt;
                // Silence after a sounding string sets ended, and from then on only silence is
                // allowed; silent strings below the bass do not set it.
                walk(s + 1, sounding, ended || sounding > 0);
                continue;
            }
            if (ended) continue;  // a string left out between sounding strings
            if (sounding == 0) {
                if (static_cast<int>(s) > lowestAllowed) continue;
                if (pitchClass(open_[s] + *option) != chord_.root) continue;  // the bass is the root
            }
            if (chord_.power() && sounding >= 3) continue;
            current_[s] = option;
            walk(s + 1, sounding + 1, false);
        }
    }

    void score() {
        int sounding = 0;
        int open = 0;
        int fretted = 0;
        int lo = 99;
        int hi = 0;
        std::array<bool, 12> present{};
        for (std::size_t s = 0; s < 6; ++s) {
            if (!current_[s]) continue;
            ++sounding;
            present[static_cast<std::size_t>(pitchClass(open_[s] + *current_[s]))] = true;
            if (*current_[s] == 0) {
                ++open;
            } else {
                ++fretted;
                lo = std::min(lo, *current_[s]);
                hi = std::max(hi, *current_[s]);
            }
        }
        if (sounding == 0) return;
        if (chord_.power() ? (sounding < 2 || sounding > 3) : sounding < 3) return;
        for (int tone : required_)
            if (!present[static_cast<std::size_t>(tone)]) return;
        int fingers = 0;
        if (fretted == 0) {
            hi = 0;
            lo = 0;
        } else {
            if (hi - lo > 3) return;
            if (fretted >= 5) {
                // The hand bars at the lowest fret.
                int atLo = 0;
                int lowestAtLo = -1;
                for (std::size_t s = 0; s < 6; ++s) {
                    if (current_[s] && *current_[s] == lo) {
                        ++atLo;
                        if (lowestAtLo < 0) lowestAtLo = static_cast<int>(s);
                    }
                }
                // The bar takes one finger for all notes at the lowest fret. For F in standard
                // tuning, 133211 has six fretted notes, three of them at fret 1, so 6 - 3 + 1 = 4
                // fingers.
                fingers = fretted - atLo + 1;
                if (fingers > 4) return;
                // 103211 for F would score better than 133211 by its open string, but the finger
                // lying across fret 1 from the lowest string would stop that string.
                for (std::size_t s = static_cast<std::size_t>(lowestAtLo) + 1; s < 6; ++s)
                    if (current_[s] && *current_[s] == 0) return;  // an open string under the bar
            } else {
                fingers = fretted;
            }
        }
        // Compared from left to right: lowest top fret, most strings, smallest span, most open
        // strings, fewest fingers, then the frets from the lowest string. For C in standard tuning
        // x32010 gives 3, -5, 2, -2, 3 and beats x32013, which has only one open string.
        Score candidate{hi, -sounding, hi - lo, -open, fingers};
        for (std::size_t s = 0; s < 6; ++s) candidate[5 + s] = current_[s] ? *current_[s] : -1;
        if (!best_ || candidate < *best_) {
            best_ = candidate;
            bestFretting_ = current_;
        }
    }

    // Held by reference: the chord and tuning must outlive the Search, which searchVoicing uses up
    // within one expression.
    const Chord& chord_;
    const OpenStrings& open_;
    std::array<bool, 12> tones_{};
    std::vector<int> required_;
    std::array<std::vector<std::optional<int>>, 6> options_;
    std::array<std::optional<int>, 6> current_;
    std::optional<Score> best_;
    std::optional<std::array<std::optional<int>, 6>> bestFretting_;
};

using CacheKey = std::tuple<int, std::vector<int>, OpenStrings>;

std::map<CacheKey, std::optional<Voicing>>& cache() {
    static std::map<CacheKey, std::optional<Voicing>> voicings;
    return voicings;
}

std::uint64_t searches = 0;

}  // namespace

std::optional<Chord> Chord::parse(std::string_view symbol) {
    const std::string_view text = trimmed(symbol);
    if (text.empty() || text[0] < 'A' || text[0] > 'G') return std::nullopt;
    static constexpr int letters[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    int root = letters[text[0] - 'A'];
    std::size_t rest = 1;
    // A b right after the letter is taken as the accidental, so Bb7 is root 10 with the quality 7.
    if (rest < text.size() && (text[rest] == '#' || text[rest] == 'b')) {
        root += text[rest] == '#' ? 1 : -1;
        ++rest;
    }
    const std::string_view quality = text.substr(rest);
    for (const Quality& entry : qualities()) {
        if (entry.name != quality) continue;
        Chord chord;
        chord.root = pitchClass(root);
        chord.intervals = entry.intervals;
        if (entry.name == "7" || entry.name == "maj7" || entry.name == "m7") chord.omittable = {7};
        return chord;
    }
    return std::nullopt;
}

std::string Voicing::toString() const {
    std::string text;
    for (const std::optional<int>& fret : fretting) {
        if (!fret) text += 'x';
        else if (*fret >= 0 && *fret <= 9) text += static_cast<char>('0' + *fret);
        else text += '(' + std::to_string(*fret) + ')';
    }
    return text;
}

std::optional<Voicing> searchVoicing(const Chord& chord, const OpenStrings& open) {
    return Search(chord, open).run();
}

std::optional<Voicing> voicingOf(const Chord& chord, const OpenStrings& open) {
    // omittable is not in the key; for chords from parse the intervals settle it, as no two
    // qualities share the same intervals.
    CacheKey key{chord.root, chord.intervals, open};
    auto& voicings = cache();
    if (auto found = voicings.find(key); found != voicings.end()) return found->second;
    ++searches;
    std::optional<Voicing> voicing = searchVoicing(chord, open);
    // An empty result is cached as well, so a chord without a playable shape is searched only once
    // per tuning.
    voicings.emplace(std::move(key), voicing);
    return voicing;
}

std::uint64_t voicingSearches() { return searches; }

}  // namespace ondrel::app::accompaniment

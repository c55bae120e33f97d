#include "app/voice/live.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace ondrel::app {

void LiveVoice::hear(const PitchSample& sample) {
    if (!sample.midi) {
        note_.clear();
        recent_.clear();
        vibrato_.reset();
        swing_ = {};
        if (lastVoiced_ && sample.time >= *lastVoiced_ + 0.3) {
            phrase_ = 0;
            phraseStart_.reset();
        }
        return;
    }
    const Voiced voiced{*sample.midi, sample.time};
    lastVoiced_ = voiced.time;
    if (!phraseStart_) phraseStart_ = voiced.time;
    phrase_ = voiced.time - *phraseStart_;
    longest_ = std::max(longest_, phrase_);

    if (!note_.empty() && std::abs(voiced.midi - note_.front().midi) > 0.5) note_.clear();
    note_.push_back(voiced);
    if (voiced.time - note_.front().time >= 0.3) {
        std::vector<double> pitches;
        pitches.reserve(note_.size());
        for (const Voiced& s : note_) pitches.push_back(s.midi);
        std::sort(pitches.begin(), pitches.end());
        const int m = static_cast<int>(std::lround(pitches[pitches.size() / 2]));
        lowest_ = lowest_ ? std::min(*lowest_, m) : m;
        highest_ = highest_ ? std::max(*highest_, m) : m;
    }

    recent_.push_back(voiced);
    std::erase_if(recent_, [&](const Voiced& s) { return s.time < voiced.time - 1.5; });
    // One window of readings is only some 30 of them: the vibrato shown is the mean of the
    // windows read since the voice began to swing, steadier than any one of them.
    if (const std::optional<LiveVibrato> now = vibratoOf(recent_, span_)) {
        swing_.extent += now->extent;
        swing_.rate += now->rate;
        ++swing_.windows;
        vibrato_ = LiveVibrato{swing_.extent / swing_.windows, swing_.rate / swing_.windows};
    } else {
        vibrato_.reset();
        swing_ = {};
    }
}

std::optional<LiveVibrato> LiveVoice::vibratoOf(const std::vector<Voiced>& samples, double span) {
    if (samples.size() <= 7 || samples.back().time - samples.front().time < 1.35) return std::nullopt;
    const double n = static_cast<double>(samples.size());
    double meanTime = 0, meanPitch = 0;
    for (const Voiced& s : samples) {
        meanTime += s.time;
        meanPitch += s.midi;
    }
    meanTime /= n;
    meanPitch /= n;
    double covariance = 0, spread = 0;
    for (const Voiced& s : samples) {
        covariance += (s.midi - meanPitch) * (s.time - meanTime);
        spread += (s.time - meanTime) * (s.time - meanTime);
    }
    const double slope = spread > 0 ? covariance / spread : 0;

    enum class Side { above, below };
    std::optional<Side> previous;
    int crossings = 0;
    double firstCrossing = 0, lastCrossing = 0, squares = 0;
    for (const Voiced& s : samples) {
        const double r = (s.midi - meanPitch - slope * (s.time - meanTime)) * 100;
        if (std::abs(r) > 150) return std::nullopt;  // a change of note, not a vibrato
        squares += r * r;
        if (r >= -10 && r <= 10) continue;  // inside the band
        const Side side = r > 10 ? Side::above : Side::below;
        if (previous && side != *previous) {
            if (crossings == 0) firstCrossing = s.time;
            lastCrossing = s.time;
            ++crossings;
        }
        previous = side;
    }
    if (crossings <= 3 || lastCrossing <= firstCrossing) return std::nullopt;
    // The crossings tell that the voice swings; its rate comes from the sine that fits the
    // residuals best. Readings come about every 50 ms, a little late or twice the same: a swing
    // whose only reading fell inside the band loses two crossings, and counting them would read
    // a 5.5 Hz vibrato as 4.8 Hz. The fit uses every reading and is not fooled by one.
    std::vector<std::pair<double, double>> residuals;  // (time from the first, cents)
    residuals.reserve(samples.size());
    for (const Voiced& s : samples)
        residuals.emplace_back(s.time - samples.front().time, (s.midi - meanPitch - slope * (s.time - meanTime)) * 100);
    double rate = (crossings - 1) / (2 * (lastCrossing - firstCrossing));
    double best = 0;
    for (int step = 0; step <= 800; ++step) {
        const double hertz = 2.0 + 0.01 * step;
        double rc = 0, rs = 0, cc = 0, ss = 0, cs = 0;
        for (const auto& [t, r] : residuals) {
            const double angle = 2 * std::numbers::pi * hertz * t;
            const double c = std::cos(angle), s = std::sin(angle);
            rc += r * c;
            rs += r * s;
            cc += c * c;
            ss += s * s;
            cs += c * s;
        }
        const double det = cc * ss - cs * cs;
        if (!(det > 1e-9)) continue;
        const double a = (rc * ss - rs * cs) / det;
        const double b = (rs * cc - rc * cs) / det;
        const double explained = a * rc + b * rs;  // the squares the sine takes out of the residuals
        if (explained > best) {
            best = explained;
            rate = hertz;
        }
    }
    // Each reading is the mean pitch over `span` seconds of sound, which leaves sin(x)/x of a swing
    // (x = π·rate·span): the swing of the voice is that much wider than the readings'.
    const double x = std::numbers::pi * rate * span;
    const double seen = x > 1e-9 ? std::sin(x) / x : 1.0;
    return LiveVibrato{std::sqrt(squares / n) * std::sqrt(2.0) / seen, rate};
}

double pitchReadingSpan(std::int64_t sampleRate) {
    if (sampleRate <= 0) return 0;
    const auto least = static_cast<std::int64_t>(std::floor(0.043 * static_cast<double>(sampleRate)));
    std::int64_t frame = 512;
    while (frame < least) frame *= 2;
    return static_cast<double>(frame / 2) / static_cast<double>(sampleRate);
}

std::string rangeName(int low, int high) { return noteName(low) + "\u2013" + noteName(high); }

}  // namespace ondrel::app

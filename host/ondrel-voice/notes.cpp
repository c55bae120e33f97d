#include "ondrel-voice/notes.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numbers>

namespace ondrel::voice {
namespace {

constexpr double pivot_floor = 1e-12;

struct Point {
    double time = 0;
    double cents = 0;
    std::size_t frame = 0;  // index of the frame in the track
};

using Piece = std::vector<Point>;

// Integer nearest to x, halves away from zero, negative results as 0.
std::size_t nearest_count(double x) {
    const double r = std::round(x);
    if (!(r > 0)) return 0;
    if (r >= static_cast<double>(std::numeric_limits<std::size_t>::max())) return std::numeric_limits<std::size_t>::max();
    return static_cast<std::size_t>(r);
}

double cents_of(double hertz) { return 1200.0 * std::log2(hertz / 440.0); }

double sum_of_squares(std::span<const double> values) {
    double sum = 0;
    for (double v : values) sum += v * v;
    return sum;
}

PitchFit fit_points(const Piece& points, std::size_t from, std::size_t to, double span) {
    std::vector<double> times;
    std::vector<double> cents;
    times.reserve(to - from);
    cents.reserve(to - from);
    for (std::size_t i = from; i < to; ++i) {
        times.push_back(points[i].time - points[from].time);
        cents.push_back(points[i].cents);
    }
    return fit_vibrato(times, cents, span);
}

// Stage 2: cut a run where the mean pitch steps.
std::vector<Piece> step_cuts(const Piece& run, std::size_t k, double step_cents) {
    const std::size_t n = run.size();
    if (n < 2 * k) return {run};
    std::vector<double> prefix(n + 1, 0.0);
    for (std::size_t i = 0; i < n; ++i) prefix[i + 1] = prefix[i] + run[i].cents;
    const double kd = static_cast<double>(k);
    std::vector<double> step(n + 1, 0.0);
    for (std::size_t i = k; i + k <= n; ++i)
        step[i] = (prefix[i + k] - prefix[i]) / kd - (prefix[i] - prefix[i - k]) / kd;
    std::vector<std::size_t> cuts;
    std::size_t i = k;
    while (i + k <= n) {
        if (std::abs(step[i]) < step_cents) {
            ++i;
            continue;
        }
        std::size_t cut = i;
        std::size_t t = i;
        while (true) {
            if (std::abs(step[t]) > std::abs(step[cut])) cut = t;
            if (t + 1 + k > n) break;
            if (std::abs(step[t + 1]) < step_cents) break;
            ++t;
        }
        cuts.push_back(cut);
        i = std::max(cut + k, t + 1);
    }
    std::vector<Piece> pieces;
    std::size_t begin = 0;
    for (std::size_t c : cuts) {
        pieces.emplace_back(run.begin() + static_cast<std::ptrdiff_t>(begin), run.begin() + static_cast<std::ptrdiff_t>(c));
        begin = c;
    }
    pieces.emplace_back(run.begin() + static_cast<std::ptrdiff_t>(begin), run.end());
    return pieces;
}

bool sung_as_vibrato(const PitchFit& fit) { return fit.vibrato && fit.vibrato->fit >= 0.6 && fit.rms <= 25.0; }

// The points of `piece` from `from` seconds on and before `to`.
Piece points_between(const Piece& piece, double from, double to) {
    Piece kept;
    for (const Point& p : piece)
        if (p.time >= from && p.time < to) kept.push_back(p);
    return kept;
}

double mean_cents(const Piece& points) {
    double sum = 0;
    for (const Point& p : points) sum += p.cents;
    return sum / static_cast<double>(std::max<std::size_t>(points.size(), 1));
}

// Whether a step cut before `next` leaves the sung note where it was: the voice swings as a
// vibrato around the cut, and over one period of that swing the mean pitch after the cut is the
// mean before it, less than half a step apart. A vibrato whose rate or width
// wanders is one held note as much as a regular one, though one sinusoid no longer fits it. A
// `next` shorter than a period (the end of the held note) has its mean anywhere within the swing:
// it is the same note when its mean lies within the swing seen over the period before the cut.
bool centre_holds(const Piece& joined, const Piece& next, double dt, double span, double step_cents) {
    const double cut = next.front().time;
    // The swing's rate: over 0.6 s on each side of the cut, or over 0.3 s when the rate wanders
    // too much for one sinusoid over the longer stretch.
    std::optional<NoteVibrato> vibrato;
    for (const double reach : {0.6, 0.3}) {
        Piece around = points_between(joined, cut - reach, cut);
        const Piece after_cut = points_between(next, cut, cut + reach);
        around.insert(around.end(), after_cut.begin(), after_cut.end());
        vibrato = fit_points(around, 0, around.size(), span).vibrato;
        if (vibrato) break;
    }
    if (!vibrato) return false;
    const double period = 1.0 / vibrato->rate;
    if (cut - joined.front().time < period) return false;
    const Piece before = points_between(joined, cut - period, cut);
    if (before.empty()) return false;
    const double centre = mean_cents(before);
    if (next.back().time + dt - cut >= period)
        return std::abs(mean_cents(points_between(next, cut, cut + period)) - centre) < step_cents / 2;
    const auto [lowest, highest] = std::minmax_element(before.begin(), before.end(),
                                                       [](const Point& a, const Point& b) { return a.cents < b.cents; });
    return std::abs(mean_cents(next) - centre) <= (highest->cents - lowest->cents) / 2;
}

// Stage 3: neighbouring pieces whose joined curve is a vibrato become one piece again, judged over
// what is not yet accepted and the 0.6 s before it, and so does a piece across whose cut the
// vibrato's centre holds (centre_holds) when nothing before it is left over. A piece longer than
// 0.4 s is a note of its own, unless its own curve is such a vibrato or the centre holds across
// its cut: a swell of the swing lets the step cuts fall only where it is widest, and leaves long
// stretches of the same held note between them.
std::vector<Piece> rejoin_vibrato(const std::vector<Piece>& pieces, double dt, double span, double step_cents) {
    std::vector<Piece> out;
    std::size_t a = 0;
    while (a < pieces.size()) {
        Piece joined = pieces[a];
        Piece accepted = pieces[a];
        std::size_t last = a;
        for (std::size_t b = a + 1; b < pieces.size(); ++b) {
            const Piece& next = pieces[b];
            if (next.front().time > joined.back().time + 2.0 * dt) break;
            // The centre holding across this cut vouches for this cut alone: not for pieces left
            // over before it that were not accepted (a step of the note may lie between them).
            const bool held = accepted.size() == joined.size() && centre_holds(joined, next, dt, span, step_cents);
            if (dt * static_cast<double>(next.size()) > 0.4 && !held && !sung_as_vibrato(fit_points(next, 0, next.size(), span)))
                break;
            // The join is judged on what is not yet accepted (the candidate and the pieces left
            // over before it) and the 0.6 s sung before that: a vibrato's rate drifts over a long
            // note, and one sinusoid over all of it would no longer fit.
            const double pending = accepted.size() < joined.size() ? joined[accepted.size()].time : next.front().time;
            std::size_t from = 0;
            while (joined[from].time < pending - 0.6) ++from;
            joined.insert(joined.end(), next.begin(), next.end());
            if (held || sung_as_vibrato(fit_points(joined, from, joined.size(), span))) {
                accepted = joined;
                last = b;
            }
        }
        out.push_back(std::move(accepted));
        a = last + 1;
    }
    return out;
}

double highest_level(const std::vector<double>& level, std::size_t from, std::size_t to) {
    double best = std::numeric_limits<double>::lowest();
    for (std::size_t j = from; j <= to && j < level.size(); ++j)
        if (!std::isnan(level[j])) best = std::max(best, level[j]);
    return best;
}

// The level swing that comes with a vibrato on points from..to−1 of a piece: 2 × the amplitude of
// the sinusoid of the vibrato's rate fitted to their levels, and with `doubled` also of twice that
// rate (a harmonic sweeping over a formant swells twice a cycle), the larger; 0 without a vibrato.
double tremolo_of(const Piece& piece, const std::vector<double>& level, std::size_t from, std::size_t to, double span,
                  bool doubled) {
    const PitchFit fit = fit_points(piece, from, to, span);
    if (!fit.vibrato) return 0.0;
    std::vector<double> times(to - from);
    for (std::size_t i = from; i < to; ++i) times[i - from] = piece[i].time - piece[from].time;
    const std::span<const double> levels(level.data() + from, to - from);
    double amplitude = 0;
    for (const double rate : {fit.vibrato->rate, 2.0 * fit.vibrato->rate}) {
        const std::array<double, 1> rates{rate};
        amplitude = std::max(amplitude, fit_line_sine(times, levels, rates, times.back() / 2.0).amplitude.value_or(0.0));
        if (!doubled) break;
    }
    return 2.0 * amplitude;
}

// Stage 4: cut a piece where the level dips clearly between two louder stretches.
std::vector<Piece> level_cuts(const Piece& piece, const std::vector<double>& levels, double first_time, double dt,
                              std::size_t e, std::size_t w, double dip_db, double span) {
    const std::size_t n = piece.size();
    std::vector<double> level(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t index = nearest_count((piece[i].time - first_time) / dt);
        level[i] = index < levels.size() ? levels[index] : -120.0;
    }
    const double tremolo = tremolo_of(piece, level, 0, n, span, false);
    const double threshold = dip_db + tremolo;
    std::vector<std::size_t> cuts;
    std::size_t previous = 0;
    std::size_t i = std::max<std::size_t>(e, 1);
    // A dip deep enough against the piece's tremolo must also be against the tremolo around it: a
    // vibrato whose rate wanders is missed by one sinusoid over the whole piece, not over 0.8 s.
    auto dips = [&](std::size_t at, double below) {
        const double before = highest_level(level, at >= w ? at - w : 0, at - 1);
        const double after = highest_level(level, at + 1, std::min(n - 1, at + w));
        return level[at] <= level[at - 1] && level[at] <= level[at + 1] && level[at] <= before - below &&
               level[at] <= after - below;
    };
    auto local_tremolo = [&](std::size_t at) {
        std::size_t from = at, to = at + 1;
        while (from > 0 && piece[from - 1].time >= piece[at].time - 0.4) --from;
        while (to < n && piece[to].time <= piece[at].time + 0.4) ++to;
        return tremolo_of(piece, level, from, to, span, true);
    };
    while (i + e < n && i + 1 < n) {
        const bool cut = i >= previous + e && dips(i, threshold) && dips(i, dip_db + std::max(tremolo, local_tremolo(i)));
        if (cut) {
            cuts.push_back(i);
            previous = i;
            i += std::max<std::size_t>(e, 1);
        } else {
            ++i;
        }
    }
    std::vector<Piece> parts;
    std::size_t begin = 0;
    for (std::size_t c : cuts) {
        parts.emplace_back(piece.begin() + static_cast<std::ptrdiff_t>(begin), piece.begin() + static_cast<std::ptrdiff_t>(c));
        begin = c;
    }
    parts.emplace_back(piece.begin() + static_cast<std::ptrdiff_t>(begin), piece.end());
    return parts;
}

// Stage 5: one note per part of at least 0.08 s.
void measure(const Piece& part, double dt, std::size_t e, std::size_t g, double span, std::vector<SungNote>& notes) {
    const std::size_t n = part.size();
    if (n == 0) return;
    const double start = part.front().time;
    const double end = part.back().time + dt;
    if (end - start < 0.08) return;
    // A long part whose gaps leave no body after the attack and the tail is measured on all its
    // points, like a short note, so that every note carries a pitch from a real fit.
    const bool attack = end - start > 0.24 && n > e + g;
    const std::size_t body_from = attack ? e : 0;
    const std::size_t body_to = attack ? n - g : n;
    const PitchFit fit = fit_points(part, body_from, body_to, span);
    double attack_cents = 0;
    if (attack && e > 0) {
        double sum = 0;
        for (std::size_t i = 0; i < e; ++i) sum += part[i].cents;
        attack_cents = sum / static_cast<double>(e) - fit.centre;
    }
    notes.push_back(SungNote{fit.vibrato, start, end, fit.centre, fit.rms, attack_cents});
}

}  // namespace

LineSineFit fit_line_sine(std::span<const double> times, std::span<const double> values,
                          std::span<const double> rates, double mid) {
    const std::size_t n = std::min(times.size(), values.size());
    const bool sine = !rates.empty();
    const double rate = sine ? rates[0] : 0.0;
    const std::size_t p = sine ? 4 : 2;
    const double omega = 2.0 * std::numbers::pi * rate;
    // The sinusoid's values at each point, worked out once for the normal equations and the
    // residuals both.
    std::vector<std::array<double, 2>> waves(sine ? n : 0);
    for (std::size_t i = 0; i < waves.size(); ++i) waves[i] = {std::sin(omega * times[i]), std::cos(omega * times[i])};
    auto basis = [&](std::size_t i, std::array<double, 4>& b) {
        b[0] = 1.0;
        b[1] = times[i] - mid;
        if (sine) {
            b[2] = waves[i][0];
            b[3] = waves[i][1];
        }
    };
    std::array<std::array<double, 4>, 4> a{};
    std::array<double, 4> r{};
    std::array<double, 4> b{};
    for (std::size_t i = 0; i < n; ++i) {
        basis(i, b);
        for (std::size_t u = 0; u < p; ++u) {
            for (std::size_t v = 0; v < p; ++v) a[u][v] += b[u] * b[v];
            r[u] += b[u] * values[i];
        }
    }
    for (std::size_t j = 0; j < p; ++j) {
        std::size_t pivot = j;
        for (std::size_t row = j + 1; row < p; ++row)
            if (std::abs(a[row][j]) >= std::abs(a[pivot][j])) pivot = row;
        std::swap(a[j], a[pivot]);
        std::swap(r[j], r[pivot]);
        if (std::abs(a[j][j]) < pivot_floor) continue;
        for (std::size_t row = j + 1; row < p; ++row) {
            const double factor = a[row][j] / a[j][j];
            for (std::size_t m = j; m < p; ++m) a[row][m] -= factor * a[j][m];
            r[row] -= factor * r[j];
        }
    }
    std::array<double, 4> x{};
    for (std::size_t j = p; j-- > 0;) {
        if (std::abs(a[j][j]) < pivot_floor) {
            x[j] = 0;
            continue;
        }
        double sum = r[j];
        for (std::size_t m = j + 1; m < p; ++m) sum -= a[j][m] * x[m];
        x[j] = sum / a[j][j];
    }
    LineSineFit fit;
    fit.residuals.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        basis(i, b);
        double model = 0;
        for (std::size_t u = 0; u < p; ++u) model += x[u] * b[u];
        fit.residuals.push_back(values[i] - model);
    }
    fit.intercept = x[0];
    if (sine) {
        fit.rate = rate;
        fit.amplitude = std::sqrt(x[2] * x[2] + x[3] * x[3]);
    }
    return fit;
}

double swing_seen(double rate, double span) {
    const double x = std::numbers::pi * rate * span;
    return std::abs(x) < 1e-9 ? 1.0 : std::sin(x) / x;
}

PitchFit fit_vibrato(std::span<const double> times, std::span<const double> cents, double span) {
    const std::size_t n = std::min(times.size(), cents.size());
    const double span_d = n > 0 ? times[n - 1] : 0.0;
    const double mid = span_d / 2.0;
    const double count = static_cast<double>(std::max<std::size_t>(n, 1));
    const LineSineFit line = fit_line_sine(times.first(n), cents.first(n), {}, mid);
    const double energy = sum_of_squares(line.residuals);
    PitchFit result{std::nullopt, line.intercept, std::sqrt(energy / count)};
    if (n < 8 || energy <= 1e-9) return result;

    std::optional<LineSineFit> kept;
    double kept_share = 0;
    double kept_energy = 0;
    auto consider = [&](double f) {
        const std::array<double, 1> rate{f};
        LineSineFit fit = fit_line_sine(times.first(n), cents.first(n), rate, mid);
        const double residual = sum_of_squares(fit.residuals);
        const double share = 1.0 - residual / energy;
        if (!kept || share > kept_share) {
            kept = std::move(fit);
            kept_share = share;
            kept_energy = residual;
        }
    };
    for (int step = 0;; ++step) {
        const double f = 3.5 + 0.25 * step;
        if (!(f <= 9.000000001)) break;
        if (span_d * f < 2.0) continue;
        consider(f);
    }
    if (kept) {
        const double f0 = *kept->rate;
        for (int j : {-4, -3, -2, -1, 1, 2, 3, 4}) {
            const double f = f0 + j * 0.05;
            if (f < 3.5 || f > 9.0 || span_d * f < 2.0) continue;
            consider(f);
        }
    }
    // The sinusoid fitted to the points is the voice's swing as their means over `span` pass it,
    // narrowed to swing_seen of its width: the voice swung that much wider.
    const double extent = kept ? 2.0 * *kept->amplitude / swing_seen(*kept->rate, span) : 0.0;
    if (kept && kept_share >= 0.5 && extent >= 50.0) {
        result.vibrato = NoteVibrato{*kept->rate, extent, kept_share};
        result.centre = kept->intercept;
        result.rms = std::sqrt(kept_energy / count);
    }
    return result;
}

std::vector<SungNote> segment_notes(const NoteOptions& options, std::span<const PitchPoint> track,
                                    const std::vector<double>* levels) {
    std::vector<SungNote> notes;
    const std::size_t frames = track.size();
    if (frames < 2) return notes;
    const double dt = (track.back().time - track.front().time) / static_cast<double>(frames - 1);
    if (!(dt > 0)) return notes;
    const std::size_t k = std::max<std::size_t>(nearest_count(options.step_window / dt), 4);
    const std::size_t e = nearest_count(0.08 / dt);
    const std::size_t w = nearest_count(0.1 / dt);
    const std::size_t g = nearest_count(0.03 / dt);
    const bool dips = options.split_at_dips && levels != nullptr;

    std::size_t at = 0;
    while (at < frames) {
        while (at < frames && !track[at].hertz) ++at;
        if (at == frames) break;
        Piece run;
        std::size_t unvoiced = 0;
        std::size_t j = at;
        for (; j < frames; ++j) {
            if (track[j].hertz) {
                unvoiced = 0;
                run.push_back(Point{track[j].time, cents_of(*track[j].hertz), j});
            } else if (++unvoiced > g) {
                break;
            }
        }
        at = j;
        const double span = options.pitch_span;
        for (const Piece& piece : rejoin_vibrato(step_cuts(run, k, options.step_cents), dt, span, options.step_cents)) {
            if (!dips) {
                measure(piece, dt, e, g, span, notes);
                continue;
            }
            for (const Piece& part : level_cuts(piece, *levels, track.front().time, dt, e, w, options.dip_db, span))
                measure(part, dt, e, g, span, notes);
        }
    }
    return notes;
}

}  // namespace ondrel::voice

#include "ondrel-studio/bank.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ondrel::engine {

namespace {

constexpr double two_pi = 2 * std::numbers::pi;

float clamp01(float v) {
    // Written so that a value that is not a number gives 0.
    return std::max(0.0f, std::min(v, 1.0f));
}

// Unit phasor at half the angle of (re, im), keeping to the side of `previous` so that the
// half-angle does not jump by pi when the angle wraps. Near the half-angle's singularity (an angle
// of pi) the previous phasor is kept.
inline void half_angle(float re, float im, float& prev_re, float& prev_im) {
    const float hr = 1 + re;
    const float hi = im;
    const float hh = hr * hr + hi * hi;
    if (hh < 1e-12f) return;
    const float inv = 1 / std::sqrt(std::max(hh, 1e-24f));
    float cr = hr * inv;
    float ci = hi * inv;
    if (cr * prev_re + ci * prev_im < 0) {
        cr = -cr;
        ci = -ci;
    }
    prev_re = cr;
    prev_im = ci;
}

// Bands that hear the same partial as a louder neighbour take that neighbour's side of the
// half-angle, first upwards then downwards through the bank.
void align_signs(std::size_t n, const std::uint8_t* lock_down, const std::uint8_t* lock_up, float* re, float* im) {
    for (std::size_t i = 1; i < n; ++i) {
        if (lock_down[i] && re[i] * re[i - 1] + im[i] * im[i - 1] < 0) {
            re[i] = -re[i];
            im[i] = -im[i];
        }
    }
    for (std::size_t i = n - 1; i >= 1; --i) {
        if (lock_up[i - 1] && re[i - 1] * re[i] + im[i - 1] * im[i] < 0) {
            re[i - 1] = -re[i - 1];
            im[i - 1] = -im[i - 1];
        }
    }
}

}  // namespace

void Octaver::prepare(double rate) {
    rate_ = rate;
    const double period = 1.0 / rate;

    // The highest semitone of the 440 Hz scale at or below 0.4 x rate and 5300 Hz, then down by
    // semitones, or by 14 Hz where a semitone is narrower, to 40 Hz.
    const double k = std::floor(12 * std::log2(std::min(0.4 * rate, 5300.0) / 440));
    band_hz_.clear();
    band_width_hz_.clear();
    for (double f = 440 * std::pow(1.0594630943592953, k); f >= 40; f -= std::max(0.05612568731830658 * f, 14.0)) {
        band_hz_.push_back(f);
        band_width_hz_.push_back(std::max(f / 17, 14.0));
    }
    std::reverse(band_hz_.begin(), band_hz_.end());
    std::reverse(band_width_hz_.begin(), band_width_hz_.end());
    n_ = band_hz_.size();

    for (Band* b : {&radius_, &centre_, &pole_re_, &pole_im_, &gain_, &reach_, &level_norm_, &lock_gap_,
                    &s1_re_, &s1_im_, &s2_re_, &s2_im_, &magnitude_, &phase_re_, &phase_im_, &step_,
                    &floor_env_, &onset_, &comp_re_, &comp_im_, &weight_, &turn_re_, &turn_im_, &share_,
                    &turned_re_, &turned_im_, &half_re_, &half_im_, &quarter_re_, &quarter_im_}) {
        b->assign(n_, 0.0f);
    }
    for (std::size_t v = 0; v < 3; ++v) {
        detune_re_[v].assign(n_, 1.0f);
        detune_im_[v].assign(n_, 0.0f);
        detune_turn_re_[v].assign(n_, 1.0f);
        detune_turn_im_[v].assign(n_, 0.0f);
    }
    lock_down_.assign(n_, 0);
    lock_up_.assign(n_, 0);

    for (std::size_t i = 0; i < n_; ++i) {
        const double f = band_hz_[i];
        const double b = band_width_hz_[i];
        // Two resonator stages of this radius have together a -3 dB width of about b.
        const double r = std::exp(-two_pi * (b / 2) / std::sqrt(std::sqrt(2.0) - 1) * period);
        const double omega = two_pi * f * period;
        radius_[i] = static_cast<float>(r);
        centre_[i] = static_cast<float>(omega);
        pole_re_[i] = static_cast<float>(r * std::cos(omega));
        pole_im_[i] = static_cast<float>(r * std::sin(omega));
        gain_[i] = static_cast<float>(1 - r);
        reach_[i] = static_cast<float>(1.5 * b * two_pi * period);
        level_norm_[i] = static_cast<float>(1 / ((1 - r) * (1 - r)));
        const double below = i == 0 ? 0.0 : band_hz_[i - 1];
        lock_gap_[i] = static_cast<float>(0.3 * (f - below) * two_pi * period);
    }

    k40_ = static_cast<float>(1 - std::exp(-1 / (0.04 * rate)));
    k1_ = static_cast<float>(1 - std::exp(-1 / (0.001 * rate)));
    k20_ = static_cast<float>(1 - std::exp(-1 / (0.02 * rate)));
    k2_ = static_cast<float>(1 - std::exp(-1 / (0.002 * rate)));
    glide_ = static_cast<float>(1 - std::exp(-1 / (0.005 * rate)));

    target_ = {};
    current_ = {};
    for (std::size_t i = 0; i < control_count; ++i) set_control(i, octaver_controls[i].value);
    reset();
}

void Octaver::reset() noexcept {
    std::fill(s1_re_.begin(), s1_re_.end(), 0.0f);
    std::fill(s1_im_.begin(), s1_im_.end(), 0.0f);
    std::fill(s2_re_.begin(), s2_re_.end(), 0.0f);
    std::fill(s2_im_.begin(), s2_im_.end(), 0.0f);
    std::fill(magnitude_.begin(), magnitude_.end(), 0.0f);
    std::copy(centre_.begin(), centre_.end(), step_.begin());
    std::fill(floor_env_.begin(), floor_env_.end(), 0.0f);
    std::fill(onset_.begin(), onset_.end(), 0.0f);
    std::fill(weight_.begin(), weight_.end(), 0.0f);
    std::fill(share_.begin(), share_.end(), 0.0f);
    for (Band* re : {&phase_re_, &comp_re_, &turn_re_, &turned_re_, &half_re_, &quarter_re_}) {
        std::fill(re->begin(), re->end(), 1.0f);
    }
    for (Band* im : {&phase_im_, &comp_im_, &turn_im_, &turned_im_, &half_im_, &quarter_im_}) {
        std::fill(im->begin(), im->end(), 0.0f);
    }
    std::fill(lock_down_.begin(), lock_down_.end(), std::uint8_t{0});
    std::fill(lock_up_.begin(), lock_up_.end(), std::uint8_t{0});
    for (std::size_t v = 0; v < 3; ++v) {
        std::fill(detune_re_[v].begin(), detune_re_[v].end(), 1.0f);
        std::fill(detune_im_[v].begin(), detune_im_[v].end(), 0.0f);
        std::fill(detune_turn_re_[v].begin(), detune_turn_re_[v].end(), 1.0f);
        std::fill(detune_turn_im_[v].begin(), detune_turn_im_[v].end(), 0.0f);
    }
    countdown_ = 0;
    current_ = target_;
    lp_left_ = lp_right_ = 0;
    last_up_ = last_down_ = last_sub_ = 0;
}

void Octaver::set_control(std::size_t index, float value) noexcept {
    if (index >= control_count) return;
    controls_[index] = clamp01(value);
    for (std::size_t g = 0; g < 4; ++g) target_[g] = controls_[g];

    const float limit = static_cast<float>(0.45 * rate_);
    float fc = 300.0f * std::pow(40.0f, controls_[4]);
    if (!(fc < limit) && !std::isnan(limit)) fc = limit;
    cutoff_ = fc;
    lowpass_ = static_cast<float>(1 - std::exp(-two_pi * fc / rate_));

    const float cents = (controls_[5] - 0.5f) * 2 * 50;
    const float up = std::pow(2.0f, cents / 1200) - 1;
    const float down = std::pow(2.0f, -cents / 1200) - 1;
    detune_ = {up, down, down};
    if (up == 0 && down == 0) {
        for (std::size_t v = 0; v < 3; ++v) {
            std::fill(detune_re_[v].begin(), detune_re_[v].end(), 1.0f);
            std::fill(detune_im_[v].begin(), detune_im_[v].end(), 0.0f);
        }
    }
    spread_ = controls_[6];
}

void Octaver::retune() noexcept {
    const std::size_t n = n_;
    for (std::size_t i = 0; i < n; ++i) {
        const float reach = reach_[i];
        const float dev = std::clamp(step_[i] - centre_[i], -reach, reach);
        const float q = dev / reach;
        const float w = 1 - q * q;
        weight_[i] = w > 0.0001f ? w : 0.0f;
        // The two stages' response at the measured frequency, with short series for r cos and r sin.
        const float r = radius_[i];
        const float a = 1 - r * (1 - dev * dev / 2);
        const float c = r * dev * (1 - dev * dev / 6);
        const float e = a * a + c * c;
        comp_re_[i] = (a * a - c * c) / e;
        comp_im_[i] = 2 * a * c / e;
        // A real partial shows at half its amplitude in a complex band.
        share_[i] = 2 * std::min(e * level_norm_[i], 1000.0f);
    }
    for (std::size_t i = 0; i < n; ++i) {
        const float inv = 1 / std::max(magnitude_[i], 1e-30f);
        const auto neighbour_weight = [&](std::size_t j) {
            float t = std::min(magnitude_[j] * inv, 10000.0f);
            if (!(t > 0.0001f)) t = 0;
            const float t2 = t * t;
            const float t4 = t2 * t2;
            return t4 * t4 * weight_[j];
        };
        const float own = weight_[i];
        const float lower = i > 0 ? neighbour_weight(i - 1) : 0.0f;
        const float upper = i + 1 < n ? neighbour_weight(i + 1) : 0.0f;
        float ar = own * comp_re_[i];
        float ai = own * comp_im_[i];
        if (i > 0) {
            ar += lower * comp_re_[i - 1];
            ai += lower * comp_im_[i - 1];
        }
        if (i + 1 < n) {
            ar += upper * comp_re_[i + 1];
            ai += upper * comp_im_[i + 1];
        }
        const float an = 1 / std::sqrt(std::max(ar * ar + ai * ai, 1e-12f));
        ar *= an;
        ai *= an;
        // Alone or on an onset a band undoes its own phase shift; among strong neighbours it takes
        // on the phase of the neighbourhood.
        const float o = onset_[i];
        float vr = o + (1 - o) * ar;
        float vi = -(1 - o) * ai;
        const float vn = 1 / std::sqrt(std::max(vr * vr + vi * vi, 1e-12f));
        vr *= vn;
        vi *= vn;
        turn_re_[i] = comp_re_[i] * vr - comp_im_[i] * vi;
        turn_im_[i] = comp_re_[i] * vi + comp_im_[i] * vr;
        share_[i] *= own / std::max(own + lower + upper, 1e-20f);
        lock_down_[i] = i > 0 && magnitude_[i - 1] > magnitude_[i] && std::abs(step_[i - 1] - step_[i]) < lock_gap_[i];
        lock_up_[i] =
            i + 1 < n && magnitude_[i + 1] > magnitude_[i] && std::abs(step_[i + 1] - step_[i]) < lock_gap_[i + 1];
    }
}

void Octaver::update_detune_rotations() noexcept {
    static constexpr std::array<float, 3> factor{2.0f, 0.5f, 0.25f};
    const float pull = static_cast<float>(1 - std::pow(1 - static_cast<double>(k2_), 8));
    for (std::size_t v = 0; v < 3; ++v) {
        float* re = detune_re_[v].data();
        float* im = detune_im_[v].data();
        for (std::size_t i = 0; i < n_; ++i) {
            const float y = detune_[v] * factor[v] * step_[i];
            detune_turn_re_[v][i] = 1 - y * y / 2;
            detune_turn_im_[v][i] = y;
            // Bands on one partial drift together, so that their detuned voices stay coherent.
            const std::size_t partner = lock_down_[i] ? i - 1 : lock_up_[i] ? i + 1 : i;
            re[i] += pull * (re[partner] - re[i]);
            im[i] += pull * (im[partner] - im[i]);
        }
    }
}

StereoFrame Octaver::process(float left, float right) noexcept {
    float x = (left + right) / 2;
    // A bad sample must not poison the filters; the tiny offset keeps them out of denormals.
    x = std::isfinite(x) ? std::clamp(x, -10000.0f, 10000.0f) + 1e-10f : 1e-10f;

    const bool detune = detuned();
    if (countdown_ == 0) {
        retune();
        if (detune) update_detune_rotations();
        countdown_ = 8;
    }
    --countdown_;

    const std::size_t n = n_;
    const float k20 = k20_;
    const float k40 = k40_;
    const float k1 = k1_;
    for (std::size_t i = 0; i < n; ++i) {
        const float pr = pole_re_[i];
        const float pi = pole_im_[i];
        const float g = gain_[i];
        const float a_re = pr * s1_re_[i] - pi * s1_im_[i] + g * x;
        const float a_im = pr * s1_im_[i] + pi * s1_re_[i];
        s1_re_[i] = a_re;
        s1_im_[i] = a_im;
        const float z_re = pr * s2_re_[i] - pi * s2_im_[i] + g * a_re;
        const float z_im = pr * s2_im_[i] + pi * s2_re_[i] + g * a_im;
        s2_re_[i] = z_re;
        s2_im_[i] = z_im;

        const float m = std::sqrt(z_re * z_re + z_im * z_im);
        magnitude_[i] = m;
        const float inv = 1 / std::max(m, 1e-30f);
        const float u_re = z_re * inv;
        const float u_im = z_im * inv;
        const float p_re = phase_re_[i];
        const float p_im = phase_im_[i];
        phase_re_[i] = u_re;
        phase_im_[i] = u_im;

        const float fl = floor_env_[i];
        const float floor = fl < m ? fl + k20 * (m - fl) : m;
        floor_env_[i] = floor;
        const float onset = std::clamp(2 * (1 - floor * inv), 0.0f, 1.0f);
        onset_[i] = onset;

        // The phase advance from the last sample: tan of half the angle, then 2 atan by a short series.
        const float c_re = p_re * u_re + p_im * u_im;
        const float c_im = p_re * u_im - p_im * u_re;
        const float t = std::clamp(c_im / std::max(c_re + 1, 0.001f), -1.0f, 1.0f);
        const float t2 = t * t;
        const float d = 2 * t * (1 - t2 * (1.0f / 3 - 0.2f * t2));
        step_[i] += (k40 + (k1 - k40) * onset) * (d - step_[i]);

        const float tr = u_re * turn_re_[i] - u_im * turn_im_[i];
        const float ti = u_re * turn_im_[i] + u_im * turn_re_[i];
        turned_re_[i] = tr;
        turned_im_[i] = ti;
        half_angle(tr, ti, half_re_[i], half_im_[i]);
    }
    align_signs(n, lock_down_.data(), lock_up_.data(), half_re_.data(), half_im_.data());
    for (std::size_t i = 0; i < n; ++i) half_angle(half_re_[i], half_im_[i], quarter_re_[i], quarter_im_[i]);
    align_signs(n, lock_down_.data(), lock_up_.data(), quarter_re_.data(), quarter_im_.data());

    if (detune) {
        for (std::size_t v = 0; v < 3; ++v) {
            float* re = detune_re_[v].data();
            float* im = detune_im_[v].data();
            const float* tre = detune_turn_re_[v].data();
            const float* tim = detune_turn_im_[v].data();
            for (std::size_t i = 0; i < n; ++i) {
                float r = re[i] * tre[i] - im[i] * tim[i];
                float q = re[i] * tim[i] + im[i] * tre[i];
                // Holds the phasor near unit length without a square root.
                const float fix = 1.5f - 0.5f * (r * r + q * q);
                re[i] = r * fix;
                im[i] = q * fix;
            }
        }
    }

    float up = 0, down = 0, sub = 0;
    const float* ur = detune_re_[0].data();
    const float* ui = detune_im_[0].data();
    const float* dr = detune_re_[1].data();
    const float* di = detune_im_[1].data();
    const float* sr = detune_re_[2].data();
    const float* si = detune_im_[2].data();
    for (std::size_t i = 0; i < n; ++i) {
        const float a = share_[i] * magnitude_[i];
        const float tr = turned_re_[i];
        const float ti = turned_im_[i];
        const float sq_re = tr * tr - ti * ti;
        const float sq_im = 2 * tr * ti;
        up += a * (sq_re * ur[i] - sq_im * ui[i]);
        down += a * (half_re_[i] * dr[i] - half_im_[i] * di[i]);
        sub += a * (quarter_re_[i] * sr[i] - quarter_im_[i] * si[i]);
    }
    last_up_ = up;
    last_down_ = down;
    last_sub_ = sub;

    for (std::size_t g = 0; g < 4; ++g) current_[g] += (target_[g] - current_[g]) * glide_;
    const float dry = current_[0];
    const float gu = current_[1];
    const float gd = current_[2];
    const float gs = current_[3];
    const float s = spread_;
    const float wet_left = gu * up + gd * (1 - s) * down + gs * sub;
    const float wet_right = gu * (1 - s) * up + gd * down + gs * sub;
    lp_left_ += lowpass_ * (wet_left - lp_left_);
    lp_right_ += lowpass_ * (wet_right - lp_right_);
    return {left * dry + lp_left_, right * dry + lp_right_};
}

void Octaver::process_block(std::span<float> left, std::span<float> right) noexcept {
    const std::size_t n = std::min(left.size(), right.size());
    for (std::size_t i = 0; i < n; ++i) {
        const StereoFrame out = process(left[i], right[i]);
        left[i] = out.left;
        right[i] = out.right;
    }
}

}  // namespace ondrel::engine

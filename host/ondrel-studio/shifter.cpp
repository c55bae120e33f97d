/*
 * Shifts one mono signal to several pitches at once with a phase vocoder, and mixes those voices
 * with the dry stereo signal through a swept lowpass. Samples collect in a circular buffer; once
 * per hop, a quarter of a frame, the latest frame is analysed into a spectrum, frequencies and
 * peaks. The voices share that analysis: each moves the peaks to its own pitch and overlap-adds
 * the result into its own ring, which is read one sample per push. A freeze stops the analysis
 * while synthesis goes on. The prepare calls size the buffers, so they come before any audio.
 */
#include "ondrel-studio/shifter.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ondrel::engine {

namespace {

constexpr double two_pi = 2 * std::numbers::pi;

// The argument order matters: both comparisons are false for a NaN, so min hands it on and max
// keeps its first argument, 0.
float clamp01(float v) {
    // Written so that a value that is not a number gives 0.
    return std::max(0.0f, std::min(v, 1.0f));
}

}  // namespace

std::vector<float> hann_window(std::size_t n) {
    std::vector<float> w(n);
    // Dividing by n rather than n - 1 makes the window periodic, so its squares at a hop of n / 4
    // add up to the constant that synthesise divides by.
    const float step = 2 * std::numbers::pi_v<float> / static_cast<float>(n);
    for (std::size_t i = 0; i < n; ++i) w[i] = 0.5f - 0.5f * std::cos(step * static_cast<float>(i));
    return w;
}

// The frame is a power of two and at least 512, scaled to last about as long at any rate: 44100
// wants 3763 and gets 4096, 96000 gets 8192.
std::size_t shifter_frame_size(double rate) {
    const double wanted = std::round(rate * 4096 / 48000);
    std::size_t n = 512;
    while (static_cast<double>(n) < wanted) n *= 2;
    return n;
}

void PitchShifter::prepare(double rate, const std::array<float, voice_count>& ratios, FftEffort effort) {
    n_ = shifter_frame_size(rate);
    hop_ = n_ / 4;
    bins_ = n_ / 2 + 1;
    fft_.prepare(n_, effort);
    window_ = hann_window(n_);
    input_.assign(n_, 0.0f);
    magnitude_.assign(bins_, 0.0f);
    spectrum_.assign(bins_, {});
    phase_.assign(bins_, 0.0f);
    last_phase_.assign(bins_, 0.0f);
    true_bin_.assign(bins_, 0.0f);
    peaks_.assign(bins_, 0);
    for (std::size_t v = 0; v < voice_count; ++v) {
        ShiftVoice& voice = voices_[v];
        voice.ratio = ratios[v];
        voice.synth_phase.assign(bins_, 0.0f);
        voice.bins.assign(bins_, 0);
        voice.ring.assign(n_, 0.0f);
    }
    // reset leaves the freeze and its decay as they are, so a fresh start clears them here.
    freeze_ = false;
    decay_ = 1;
    reset();
}

// Clears the signal but not a freeze: with no peaks left, a frozen shifter stays silent until hold
// releases it.
void PitchShifter::reset() noexcept {
    std::fill(input_.begin(), input_.end(), 0.0f);
    write_ = 0;
    std::fill(magnitude_.begin(), magnitude_.end(), 0.0f);
    std::fill(spectrum_.begin(), spectrum_.end(), std::complex<float>{});
    std::fill(phase_.begin(), phase_.end(), 0.0f);
    std::fill(last_phase_.begin(), last_phase_.end(), 0.0f);
    std::fill(true_bin_.begin(), true_bin_.end(), 0.0f);
    peak_count_ = 0;
    since_frame_ = 0;
    read_ = 0;
    released_ = false;
    for (ShiftVoice& voice : voices_) {
        std::fill(voice.synth_phase.begin(), voice.synth_phase.end(), 0.0f);
        std::fill(voice.ring.begin(), voice.ring.end(), 0.0f);
        voice.bin_count = 0;
    }
}

void PitchShifter::hold(bool freeze, float decay) noexcept {
    // During a freeze last_phase_ goes stale, so the first analysis after it must not measure a
    // phase difference against it.
    if (!freeze && freeze_) released_ = true;
    freeze_ = freeze;
    decay_ = decay;
}

// The frame is added before the ring is read, so its first sample leaves in this same call. The
// newest input sits at the frame's end and comes out n - 1 calls later, 4095 for a frame of 4096.
std::array<float, PitchShifter::voice_count> PitchShifter::push(float x) noexcept {
    input_[write_] = x;
    if (++write_ == n_) write_ = 0;
    if (++since_frame_ == hop_) {
        since_frame_ = 0;
        process_frame();
    }
    std::array<float, voice_count> out;
    for (std::size_t v = 0; v < voice_count; ++v) {
        out[v] = voices_[v].ring[read_];
        // The slot is emptied once read, because later frames add into it when the ring comes
        // round again.
        voices_[v].ring[read_] = 0;
    }
    if (++read_ == n_) read_ = 0;
    return out;
}

void PitchShifter::analyse() noexcept {
    float* frame = fft_.time();
    for (std::size_t k = 0; k < n_; ++k) {
        // After a push write_ points at the oldest sample, so the frame starts there and runs in
        // time order.
        std::size_t at = write_ + k;
        if (at >= n_) at -= n_;
        frame[k] = input_[at] * window_[k];
    }
    fft_.forward();
    const std::complex<float>* bins = fft_.spectrum();
    const double expected = two_pi * static_cast<double>(hop_) / static_cast<double>(n_);
    // At a hop of n / 4 a bin step is worth a quarter turn per hop: a wrapped deviation of pi / 2
    // puts the true frequency one bin above k, and the reach is two bins either way.
    const double bins_per_turn = static_cast<double>(n_) / static_cast<double>(hop_) / two_pi;
    float largest = 0;
    for (std::size_t k = 0; k < bins_; ++k) {
        const std::complex<float> x = bins[k];
        const float m = std::sqrt(x.real() * x.real() + x.imag() * x.imag());
        magnitude_[k] = m;
        largest = std::max(largest, m);
        const float phi = std::atan2(x.imag(), x.real());
        double dev = 0;
        if (!released_) {
            dev = static_cast<double>(phi) - last_phase_[k] - expected * static_cast<double>(k);
            dev -= two_pi * std::round(dev / two_pi);
        }
        true_bin_[k] = static_cast<float>(static_cast<double>(k) + bins_per_turn * dev);
        // Kept as a copy because synthesise overwrites the transform's own spectrum for each
        // voice, and a freeze replays it for many frames.
        spectrum_[k] = x;
        phase_[k] = last_phase_[k] = phi;
    }
    released_ = false;
    peak_count_ = 0;
    // Peaks must come within 60 dB of the largest bin; the absolute floor keeps digital silence
    // from yielding any.
    const float floor = std::max(0.001f * largest, 1e-9f);
    for (std::size_t l = 2; l + 2 <= n_ / 2; ++l) {
        const float m = magnitude_[l];
        // Strict on the left and loose on the right, so two equal neighbouring bins give one peak,
        // the lower. Peaks therefore lie at least three bins apart and are listed in ascending
        // order.
        if (m > floor && m > magnitude_[l - 1] && m > magnitude_[l - 2] && m >= magnitude_[l + 1] &&
            m >= magnitude_[l + 2]) {
            peaks_[peak_count_++] = static_cast<std::uint32_t>(l);
        }
    }
}

void PitchShifter::synthesise(ShiftVoice& voice) noexcept {
    std::complex<float>* out = fft_.spectrum();
    std::fill(out, out + bins_, std::complex<float>{});
    const auto last = static_cast<std::ptrdiff_t>(bins_) - 1;
    const double advance = static_cast<double>(hop_) * voice.ratio * two_pi / static_cast<double>(n_);
    // The bin a peak moves to, or -1 where the shifted peak and its neighbours would not fit.
    const auto shifted = [&](std::uint32_t p) -> std::ptrdiff_t {
        const auto j = static_cast<std::ptrdiff_t>(std::round(voice.ratio * static_cast<float>(p)));
        return j > 1 && j + 2 < static_cast<std::ptrdiff_t>(bins_) ? j : -1;
    };

    // Each peak and its four neighbours move to the shifted bin under one rotation that carries
    // the voice's phase on at the shifted frequency.
    for (std::size_t q = 0; q < peak_count_; ++q) {
        const std::uint32_t p = peaks_[q];
        const std::ptrdiff_t j = shifted(p);
        if (j < 0) continue;
        // Adding theta to the peak's analysed phase leaves the voice's last phase at bin j plus
        // one hop's advance at the shifted frequency. All peaks read synth_phase before it is
        // cleared below; a bin not written last frame starts from 0.
        const double theta = advance * true_bin_[p] + voice.synth_phase[j] - phase_[p];
        const std::complex<float> turn(static_cast<float>(std::cos(theta)), static_cast<float>(std::sin(theta)));
        for (std::ptrdiff_t o = -2; o <= 2; ++o) {
            const std::ptrdiff_t to = j + o;
            const std::ptrdiff_t from = static_cast<std::ptrdiff_t>(p) + o;
            if (to < 0 || to > last || from < 0 || from > last) continue;
            out[to] += spectrum_[from] * turn;
        }
    }

    // Only the phases written last frame are cleared, then the new ones are taken from the bins.
    for (std::size_t b = 0; b < voice.bin_count; ++b) voice.synth_phase[voice.bins[b]] = 0;
    voice.bin_count = 0;
    for (std::size_t q = 0; q < peak_count_; ++q) {
        const std::ptrdiff_t j = shifted(peaks_[q]);
        if (j < 0) continue;
        for (std::ptrdiff_t bin = j - 2; bin <= j + 2; ++bin) {
            // Neighbourhoods can overlap after shifting: 8 to 12 followed by 11 to 15 adds just
            // 13, 14 and 15. The list stays strictly ascending, so it cannot outgrow bins_.
            if (voice.bin_count > 0 && static_cast<std::ptrdiff_t>(voice.bins[voice.bin_count - 1]) >= bin) continue;
            voice.bins[voice.bin_count++] = static_cast<std::uint32_t>(bin);
        }
    }
    for (std::size_t b = 0; b < voice.bin_count; ++b) {
        const std::complex<float> x = out[voice.bins[b]];
        voice.synth_phase[voice.bins[b]] = std::atan2(x.imag(), x.real());
    }

    fft_.inverse();
    // 1.5 is the sum of the squared Hann windows at four-fold overlap; n undoes the unnormalised
    // transforms.
    const float scale = 1.0f / (1.5f * static_cast<float>(n_));
    const float* frame = fft_.time();
    float* ring = voice.ring.data();
    std::size_t at = read_;
    for (std::size_t k = 0; k < n_; ++k) {
        ring[at] += window_[k] * frame[k] * scale;
        if (++at == n_) at = 0;
    }
}

void PitchShifter::process_frame() noexcept {
    if (!freeze_) {
        analyse();
    } else if (decay_ < 1) {
        // The peaks, phases and frequencies stay as last analysed, so the held sound fades without
        // changing pitch. A decay of 1 holds it at full level.
        for (std::complex<float>& x : spectrum_) x *= decay_;
    }
    for (ShiftVoice& voice : voices_) synthesise(voice);
}

// The order counts: set_control needs the shifter's hop and rate_, and the final reset starts the
// gains at their targets instead of gliding there. The glide is a one-pole with a 5 ms time
// constant.
void Harmonizer::prepare(double rate, FftEffort effort) {
    shifter_.prepare(rate, ratios, effort);
    rate_ = static_cast<float>(rate);
    glide_ = static_cast<float>(1 - std::exp(-1 / (0.005 * rate)));
    for (std::size_t i = 0; i < control_count; ++i) set_control(i, harmonizer_controls[i].value);
    reset();
}

void Harmonizer::reset() noexcept {
    shifter_.reset();
    current_ = target_;
    sweep_phase_ = 0;
    countdown_ = 0;
    a_left_ = b_left_ = a_right_ = b_right_ = 0;
    // The first coefficient is the sweep's at phase 0: the base cutoff.
    set_cutoff(base_cutoff_);
}

// Every derived value is recomputed whichever control changed. An index out of range is ignored.
void Harmonizer::set_control(std::size_t index, float value) noexcept {
    if (index >= control_count) return;
    controls_[index] = clamp01(value);
    for (std::size_t g = 0; g < target_.size(); ++g) target_[g] = controls_[g];
    // Runs from 300 Hz to 12 kHz, with about 1897 Hz at the middle; the filter takes it up at the
    // next cutoff update.
    base_cutoff_ = 300.0f * std::pow(40.0f, controls_[5]);
    const float sweep = controls_[6];
    // The sweep runs at 0.1 to 2 Hz, and the step is its phase advance over the 32 samples between
    // updates.
    sweep_step_ = 0.1f * std::pow(20.0f, sweep) * 2 * std::numbers::pi_v<float> * 32 / rate_;
    sweep_depth_ = 2 * sweep;

    const float s = controls_[7];
    if (s < 0.02f) {
        shifter_.hold(false, 1);
    } else if (s >= 0.98f) {
        shifter_.hold(true, 1);
    } else {
        // 60 dB of decay over the ring-out time.
        const double ring_out = 3 * std::pow(40.0, (s - 0.02) / 0.96);
        const double hop_seconds = static_cast<double>(shifter_.hop()) / rate_;
        // The decay is applied once per hop. At 0.5 the ring-out is about 19 s, which at 48 kHz
        // with a hop of 1024 gives a factor near 0.992.
        shifter_.hold(true, static_cast<float>(std::pow(10.0, -3 * hop_seconds / ring_out)));
    }
}

void Harmonizer::update_cutoff() noexcept {
    sweep_phase_ = std::fmod(sweep_phase_ + sweep_step_, 2 * std::numbers::pi_v<float>);
    // The depth is in octaves, so at the full depth of 2 the cutoff swings between a quarter and
    // four times its base.
    const float g = std::exp2(std::sin(sweep_phase_) * sweep_depth_);
    set_cutoff(base_cutoff_ * g);
}

void Harmonizer::set_cutoff(float wanted) noexcept {
    const float limit = 0.45f * rate_;
    cutoff_ = wanted < limit || std::isnan(limit) ? wanted : limit;
    // One-pole coefficient for the cutoff; at the limit of 0.45 of the rate it is about 0.94.
    lowpass_ = 1 - std::exp(-2 * std::numbers::pi_v<float> * cutoff_ / rate_);
}

StereoFrame Harmonizer::process(float left, float right) noexcept {
    if (countdown_ == 0) {
        update_cutoff();
        countdown_ = 32;
    }
    --countdown_;

    float x = (left + right) / 2;
    // A sample that is not finite would leave the voices' lowpass not a number for good.
    if (!std::isfinite(x)) x = 0;
    const std::array<float, 4> v = shifter_.push(x);
    const float d = v[0], u = v[1], f = v[2], t = v[3];

    for (std::size_t g = 0; g < current_.size(); ++g) current_[g] += (target_[g] - current_[g]) * glide_;
    const float gd = current_[1], gu = current_[2], gf = current_[3], gt = current_[4];
    // The first and third voices lean right, the second and fourth left.
    const float wet_left = 0.4f * gd * d + 1.0f * gu * u + 0.7f * gf * f + 1.0f * gt * t;
    const float wet_right = 1.0f * gd * d + 0.4f * gu * u + 1.0f * gf * f + 0.7f * gt * t;

    const float c = lowpass_;
    // Two one-pole stages in series per side, the second fed with the first's fresh output.
    a_left_ += c * (wet_left - a_left_);
    b_left_ += c * (a_left_ - b_left_);
    a_right_ += c * (wet_right - a_right_);
    b_right_ += c * (a_right_ - b_right_);
    // The dry signal skips both the filter and the shifter's delay, so it leads the voices.
    return {b_left_ + left * current_[0], right * current_[0] + b_right_};
}

// Works in place over the shorter of the two spans; samples beyond it are left untouched.
void Harmonizer::process_block(std::span<float> left, std::span<float> right) noexcept {
    const std::size_t n = std::min(left.size(), right.size());
    for (std::size_t i = 0; i < n; ++i) {
        const StereoFrame out = process(left[i], right[i]);
        left[i] = out.left;
        right[i] = out.right;
    }
}

}  // namespace ondrel::engine

/*
 * Turns the base64 text of a WAV file into one or two impulse responses of matched loudness, and
 * convolves a stream of samples with a response. load_cabinet decodes the file, sends its first
 * two channels through prepare_response and scales both by one gain taken from response_power.
 * Convolver::prepare stores the spectra of a response's partitions; process_block then multiplies
 * them with a ring of past input spectra each time 64 samples are in, and hands over to run_tail
 * when the response outlasts head_length. prepare has to come first, because process_block takes a
 * remainder by partitions_, which is 0 until then.
 */
#include "ondrel-studio/cabinet.hpp"

#include "ondrel-studio/base64.hpp"
#include "ondrel-studio/wav.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

namespace ondrel::engine {

namespace {

// Channel `index` of interleaved samples, values that are not finite read as 0: a broken sample must
// neither spread through the resampler nor reach the loudness measure.
std::vector<float> channel_of(const std::vector<float>& interleaved, std::size_t channels, std::size_t index) {
    // Room for a last frame that is incomplete: 7 samples in 2 channels give channel 0 four values
    // and channel 1 three, and 7 / 2 + 1 = 4 holds either.
    std::vector<float> out;
    out.reserve(interleaved.size() / channels + 1);
    for (std::size_t i = index; i < interleaved.size(); i += channels) {
        const float v = interleaved[i];
        out.push_back(std::isfinite(v) ? v : 0.0f);
    }
    return out;
}

}  // namespace

std::vector<float> resample_response(std::span<const float> samples, double file_rate, double rig_rate,
                                     std::size_t max_samples) {
    // Output samples per input sample. When the rate goes down, the cutoff c shrinks with it to
    // keep out what the lower rate cannot carry, and the kernel's half width a, counted in input
    // samples, grows: 96000 to 48000 Hz gives ratio 0.5, c 0.485 and a about 66.
    const double ratio = rig_rate / file_rate;
    const double c = 0.97 * std::min(ratio, 1.0);
    const double a = 32.0 / c;
    const auto length = static_cast<std::ptrdiff_t>(samples.size());
    const double wanted = std::ceil(ratio * static_cast<double>(samples.size()));
    // Compared as doubles, so that a length too large for size_t is never cast.
    const std::size_t count = wanted < static_cast<double>(max_samples) ? static_cast<std::size_t>(wanted) : max_samples;
    std::vector<float> out(count);
    for (std::size_t i = 0; i < count; ++i) {
        // The output sample's position on the input's time axis. The sum covers the input samples
        // within a of it, clipped to the ends of the response, which counts as zero outside.
        const double t = static_cast<double>(i) / ratio;
        const auto first = std::max<std::ptrdiff_t>(0, static_cast<std::ptrdiff_t>(std::ceil(t - a)));
        const auto last = std::min<std::ptrdiff_t>(length - 1, static_cast<std::ptrdiff_t>(std::floor(t + a)));
        double sum = 0.0;
        for (std::ptrdiff_t k = first; k <= last; ++k) {
            const double d = t - static_cast<double>(k);
            // sin(z) / z has the limit 1 at z = 0, where the division itself would give NaN.
            double sinc = 1.0;
            if (std::abs(d) >= 1e-9) {
                const double z = std::numbers::pi * c * d;
                sinc = std::sin(z) / z;
            }
            // A raised cosine, 1 at the kernel's centre and 0 at distance a, so the truncated sinc
            // ends without a step. The factor c in the sum below makes up for the sinc being wider
            // by 1 / c, which keeps the level.
            const double window = 0.5 + 0.5 * std::cos(std::numbers::pi * d / a);
            sum += static_cast<double>(samples[static_cast<std::size_t>(k)]) * c * sinc * window;
        }
        out[i] = static_cast<float>(sum);
    }
    return out;
}

Result<std::vector<float>> prepare_response(std::vector<float> samples, double file_rate, double rig_rate,
                                            std::vector<std::string>& warnings) {
    if (std::abs(file_rate - rig_rate) > 0.5) {
        warnings.push_back(fmt::format("captured at {} Hz, brought to {} Hz", file_rate, rig_rate));
        const auto most = static_cast<std::size_t>(rig_rate * cabinet_max_resampled_seconds);
        samples = resample_response(samples, file_rate, rig_rate, most);
    }
    // An empty response keeps the peak at 0 and gets the same error as a silent one, as does an
    // infinite peak. Past this check there is at least one sample and a finite scale for the trim.
    float peak = 0.0f;
    for (float v : samples) {
        if (!std::isnan(v)) peak = std::max(peak, std::abs(v));
    }
    if (peak == 0.0f || std::isinf(peak)) return error("the response is silent");

    const float floor = 1e-4f * peak;
    // A peak of 0.5 puts the floor at 0.00005. The scan runs from the end and stops at the peak
    // sample at the latest; the negated comparison makes a NaN count as quiet.
    std::size_t keep = samples.size();
    while (keep > 1 && !(std::abs(samples[keep - 1]) > floor)) --keep;
    samples.resize(keep);

    // Done after the trim, so a three second file that is quiet beyond 0.8 s is neither cut nor
    // warned about.
    const auto limit = std::max<std::size_t>(1, static_cast<std::size_t>(rig_rate * cabinet_max_seconds));
    if (samples.size() > limit) {
        samples.resize(limit);
        warnings.push_back(fmt::format("longer than {} s: cut", cabinet_max_seconds));
    }
    return samples;
}

float response_power(double rate, std::span<const float> samples) {
    // A power of two that holds the whole response, the rest filled with zeros: 48000 samples take
    // 65536, and a short response still gets 4096 for enough bins in the band.
    const std::size_t n = std::max<std::size_t>(4096, std::bit_ceil(samples.size()));
    RealFft<float> fft;
    fft.prepare(n);
    std::copy(samples.begin(), samples.end(), fft.time());
    std::fill(fft.time() + samples.size(), fft.time() + n, 0.0f);
    fft.forward();
    const double size = static_cast<double>(n);
    // Bin k lies at k * rate / n Hz: with n = 4096 at 48000 Hz the band is bins 9 to 427. At a
    // rate too low to reach 100 Hz the loop finds no bin and the mean is 0 / 0, a NaN that
    // load_cabinet refuses.
    const auto lo = static_cast<std::size_t>(std::round(size * 100.0 / rate));
    const auto hi = std::min(n / 2, static_cast<std::size_t>(std::round(size * 5000.0 / rate)));
    double sum = 0.0;
    std::size_t count = 0;
    for (std::size_t k = lo; k <= hi; ++k, ++count) {
        const std::complex<float> bin = fft.spectrum()[k];
        sum += static_cast<double>(bin.real() * bin.real() + bin.imag() * bin.imag());
    }
    const auto root = static_cast<float>(std::sqrt(sum / static_cast<double>(count)));
    return root * root;
}

Result<CabinetResponse> load_cabinet(std::string_view text, double rig_rate) {
    auto bytes = base64_decode(text);
    if (!bytes) return error(bytes.error());
    auto wav = read_wav(*bytes);
    if (!wav) return error(wav.error());
    // At least 1, because channel_of divides by this number and steps by it.
    const std::size_t channels = std::max<std::size_t>(1, wav->channels);
    const double file_rate = wav->sample_rate;

    CabinetResponse response;
    auto left = prepare_response(channel_of(wav->samples, channels, 0), file_rate, rig_rate, response.warnings);
    if (!left) return error(left.error());
    response.left = std::move(*left);

    // A failed first channel fails the load, but a failed second one leaves a mono response. Both
    // channels share the file's rates, so the second's warnings are dropped rather than shown
    // twice. Each is trimmed on its own, so their lengths can differ.
    if (channels >= 2) {
        std::vector<std::string> ignored;
        auto right = prepare_response(channel_of(wav->samples, channels, 1), file_rate, rig_rate, ignored);
        if (!right) {
            response.warnings.push_back(
                fmt::format("{} channels, the second one silent: the first one only", channels));
        } else {
            response.right = std::move(*right);
            if (channels > 2) response.warnings.push_back(fmt::format("{} channels: the first two only", channels));
        }
    }

    // One gain for both channels keeps their balance: powers 3 and 5 have the mean 4, so both are
    // scaled by 0.5 and the mean becomes 1.
    float power = response_power(rig_rate, response.left);
    if (response.right) power = (power + response_power(rig_rate, *response.right)) / 2.0f;
    const float gain = 1.0f / std::sqrt(power);
    // A response with nothing in the band would be scaled to infinity (or to NaN): refuse it rather
    // than play silence or noise at full scale.
    if (!(power > 0.0f) || !std::isfinite(power) || !std::isfinite(gain)) {
        return error("the response has no power between 100 Hz and 5 kHz");
    }
    for (float& v : response.left) v *= gain;
    if (response.right) {
        for (float& v : *response.right) v *= gain;
    }
    return response;
}

namespace {

// acc += p × h over n bins of split complex rows.
void multiply_accumulate(float* __restrict acc_re, float* __restrict acc_im, const float* __restrict pr,
                         const float* __restrict pi, const float* __restrict hr, const float* __restrict hi,
                         std::size_t n) noexcept {
    // Complex multiplication on separate rows. The accumulator must not overlap the inputs, as
    // __restrict promises. Callers pass the full stride as n; the floats past the last bin are
    // zero in both factors and add nothing.
    for (std::size_t k = 0; k < n; ++k) {
        acc_re[k] += pr[k] * hr[k] - pi[k] * hi[k];
        acc_im[k] += pr[k] * hi[k] + pi[k] * hr[k];
    }
}

// The spectra of `count` partitions of `piece` samples of the response from `first` on, each scaled
// by 1/size (the inverse transform's missing factor) and zero-padded to the transform's size.
void partition_spectra(RealFft<float>& fft, std::span<const float> response, std::size_t first, std::size_t piece,
                       std::size_t count, std::size_t stride, std::vector<float>& re, std::vector<float>& im) {
    const std::size_t size = fft.size();
    const float scale = 1.0f / static_cast<float>(size);
    re.assign(count * stride, 0.0f);
    im.assign(count * stride, 0.0f);
    for (std::size_t p = 0; p < count; ++p) {
        float* time = fft.time();
        for (std::size_t i = 0; i < size; ++i) {
            // Samples past the response's end read as 0, which fills up the last partition: a
            // response of 150 samples in pieces of 64 leaves 22 for the third. The zero second
            // half gives the products room for overlap-save.
            const std::size_t at = first + p * piece + i;
            time[i] = i < piece && at < response.size() ? response[at] * scale : 0.0f;
        }
        fft.forward();
        for (std::size_t k = 0; k < fft.bins(); ++k) {
            re[p * stride + k] = fft.spectrum()[k].real();
            im[p * stride + k] = fft.spectrum()[k].imag();
        }
    }
}

// Forward transform of the fft's time buffer into one split row.
void spectrum_into(RealFft<float>& fft, float* re, float* im) noexcept {
    const std::complex<float>* spectrum = fft.spectrum();
    fft.forward();
    for (std::size_t k = 0; k < fft.bins(); ++k) {
        re[k] = spectrum[k].real();
        im[k] = spectrum[k].imag();
    }
}

// Inverse transform of an accumulated split row into the fft's time buffer; the 0 Hz and Nyquist
// bins of a real signal have no imaginary part.
void inverse_of(RealFft<float>& fft, const float* re, float* im) noexcept {
    const std::size_t bins = fft.bins();
    // This changes the caller's accumulator, which is cleared before its next sum begins.
    im[0] = 0.0f;
    im[bins - 1] = 0.0f;
    std::complex<float>* spectrum = fft.spectrum();
    for (std::size_t k = 0; k < bins; ++k) spectrum[k] = {re[k], im[k]};
    fft.inverse();
}

}  // namespace

void Convolver::prepare(std::span<const float> response) {
    // A response of 48000 samples gives a head of 2048 in 32 short partitions and 45 long ones for
    // the remaining 45952. An empty one gives a single partition of zeros, so partitions_ never
    // becomes 0 here.
    const std::size_t length = std::max<std::size_t>(1, response.size());
    const std::size_t head = std::min(length, head_length);
    fft_.prepare(fft_size, FftEffort::measure);
    partitions_ = (head + block - 1) / block;
    partition_spectra(fft_, response, 0, block, partitions_, stride, partition_re_, partition_im_);
    history_re_.assign(partitions_ * stride, 0.0f);
    history_im_.assign(partitions_ * stride, 0.0f);
    accumulator_re_.assign(stride, 0.0f);
    accumulator_im_.assign(stride, 0.0f);
    window_.assign(fft_size, 0.0f);
    output_.assign(block, 0.0f);

    tail_partitions_ = (length - head + tail_block - 1) / tail_block;
    if (tail_partitions_ > 0) {
        tail_fft_.prepare(tail_fft_size, FftEffort::measure);
        partition_spectra(tail_fft_, response, head_length, tail_block, tail_partitions_, tail_stride,
                          tail_partition_re_, tail_partition_im_);
    } else {
        // Drops the tail of a longer response prepared earlier; with tail_partitions_ at 0,
        // process_block skips run_tail and the empty tail buffers are not touched.
        tail_fft_ = RealFft<float>();
        tail_partition_re_.clear();
        tail_partition_im_.clear();
    }
    tail_history_re_.assign(tail_partitions_ * tail_stride, 0.0f);
    tail_history_im_.assign(tail_partitions_ * tail_stride, 0.0f);
    tail_accumulator_re_.assign(tail_partitions_ > 0 ? tail_stride : 0, 0.0f);
    tail_accumulator_im_.assign(tail_partitions_ > 0 ? tail_stride : 0, 0.0f);
    tail_window_.assign(tail_partitions_ > 0 ? tail_fft_size : 0, 0.0f);
    tail_output_.assign(tail_partitions_ > 0 ? tail_block : 0, 0.0f);
    // The assignments above clear the buffers but not the positions, which may still stand
    // mid-block from earlier use.
    reset();
}

// The partition spectra stay, so the same response plays on from silence.
void Convolver::reset() noexcept {
    std::fill(history_re_.begin(), history_re_.end(), 0.0f);
    std::fill(history_im_.begin(), history_im_.end(), 0.0f);
    std::fill(window_.begin(), window_.end(), 0.0f);
    std::fill(output_.begin(), output_.end(), 0.0f);
    newest_ = 0;
    fill_ = 0;
    std::fill(tail_history_re_.begin(), tail_history_re_.end(), 0.0f);
    std::fill(tail_history_im_.begin(), tail_history_im_.end(), 0.0f);
    // These hold a sum in progress across several short blocks and must be cleared here, unlike
    // the short accumulator, which process_block zeroes each time.
    std::fill(tail_accumulator_re_.begin(), tail_accumulator_re_.end(), 0.0f);
    std::fill(tail_accumulator_im_.begin(), tail_accumulator_im_.end(), 0.0f);
    std::fill(tail_window_.begin(), tail_window_.end(), 0.0f);
    std::fill(tail_output_.begin(), tail_output_.end(), 0.0f);
    tail_newest_ = 0;
    step_ = 0;
    tail_done_ = 0;
}

// Called by process_sample when the second half of window_ is full. What it leaves in output_ is
// read during the next 64 samples, hence the delay of one block.
void Convolver::process_block() noexcept {
    // The slot after the newest holds the oldest spectrum, which no partition needs any more, and
    // is overwritten.
    newest_ = (newest_ + 1) % partitions_;

    float* time = fft_.time();
    std::copy(window_.begin(), window_.end(), time);
    spectrum_into(fft_, history_re_.data() + newest_ * stride, history_im_.data() + newest_ * stride);
    // The new block becomes the previous one for the next call. run_tail reads it from this first
    // half, so the move has to come before that call.
    std::copy(window_.begin() + block, window_.end(), window_.begin());

    // Partition j meets the input block j blocks before the newest.
    float* acc_re = accumulator_re_.data();
    float* acc_im = accumulator_im_.data();
    std::fill(acc_re, acc_re + stride, 0.0f);
    std::fill(acc_im, acc_im + stride, 0.0f);
    std::size_t h = newest_;
    for (std::size_t j = 0; j < partitions_; ++j) {
        multiply_accumulate(acc_re, acc_im, partition_re_.data() + j * stride, partition_im_.data() + j * stride,
                            history_re_.data() + h * stride, history_im_.data() + h * stride, stride);
        h = h == 0 ? partitions_ - 1 : h - 1;
    }
    inverse_of(fft_, acc_re, acc_im);
    // The first half of the circular result is mixed with wrapped-around samples; the second half
    // is the true convolution for the new block.
    std::copy(time + block, time + fft_size, output_.begin());

    // Last, because run_tail adds its share to the output_ just written.
    if (tail_partitions_ > 0) run_tail();
}

// The long partitions' part of the short block just completed. Long block m (input samples 1024 m
// to 1024 m + 1023) is complete at short step 15 of that long block; its product with the long
// partitions is accumulated over steps 0 to 14 of the next one, transformed back at step 15 and
// heard from the long block after that: the response's part from head_length on, at the delay of
// two long blocks that it needs.
void Convolver::run_tail() noexcept {
    // Runs from 0 to 15 and selects the 64 samples of the long window to fill and of tail_output_
    // to play. At step 15 the old output is added before the new one replaces it below.
    const std::size_t step = step_;
    // The short block's input (already moved to the first half of `window_`) joins the long window.
    std::copy(window_.begin(), window_.begin() + block, tail_window_.begin() + tail_block + step * block);
    const float* part = tail_output_.data() + step * block;
    for (std::size_t i = 0; i < block; ++i) output_[i] += part[i];

    float* acc_re = tail_accumulator_re_.data();
    float* acc_im = tail_accumulator_im_.data();
    // The pending long block's partitions in even shares over the first steps - 1 short blocks.
    const std::size_t until = step + 1 < steps ? ((step + 1) * tail_partitions_ + steps - 2) / (steps - 1)
                                               : tail_partitions_;
    // The target is (step + 1) * tail_partitions_ / 15 rounded up: 45 partitions go three per
    // step, while 4 partitions reach a total of 1 at step 0, 2 at step 3 and 4 by step 14. Step 15
    // is left with the transforms.
    for (; tail_done_ < until; ++tail_done_) {
        const std::size_t j = tail_done_;
        // Partition j meets the long block j before the newest; adding tail_partitions_ keeps the
        // unsigned difference from wrapping. With 4 partitions, newest 1 and j = 3 this is slot 2.
        const std::size_t h = (tail_newest_ + tail_partitions_ - j) % tail_partitions_;
        multiply_accumulate(acc_re, acc_im, tail_partition_re_.data() + j * tail_stride,
                            tail_partition_im_.data() + j * tail_stride, tail_history_re_.data() + h * tail_stride,
                            tail_history_im_.data() + h * tail_stride, tail_stride);
    }

    // The finished sum is transformed and copied out first, since the forward transform reuses the
    // same time buffer. tail_newest_ moves on only now, as the sums of steps 0 to 14 index the
    // ring from it and must all see the same value.
    if (step + 1 == steps) {
        inverse_of(tail_fft_, acc_re, acc_im);
        const float* time = tail_fft_.time();
        std::copy(time + tail_block, time + tail_fft_size, tail_output_.begin());

        tail_newest_ = (tail_newest_ + 1) % tail_partitions_;
        std::copy(tail_window_.begin(), tail_window_.end(), tail_fft_.time());
        spectrum_into(tail_fft_, tail_history_re_.data() + tail_newest_ * tail_stride,
                      tail_history_im_.data() + tail_newest_ * tail_stride);
        // Slides the completed long block into the first half; the next sixteen short blocks
        // overwrite the second half in full before it is transformed again.
        std::copy(tail_window_.begin() + tail_block, tail_window_.end(), tail_window_.begin());
        std::fill(acc_re, acc_re + tail_stride, 0.0f);
        std::fill(acc_im, acc_im + tail_stride, 0.0f);
        tail_done_ = 0;
    }
    step_ = (step + 1) % steps;
}

}  // namespace ondrel::engine

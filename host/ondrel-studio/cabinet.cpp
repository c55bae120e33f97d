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
    const double ratio = rig_rate / file_rate;
    const double c = 0.97 * std::min(ratio, 1.0);
    const double a = 32.0 / c;
    const auto length = static_cast<std::ptrdiff_t>(samples.size());
    const double wanted = std::ceil(ratio * static_cast<double>(samples.size()));
    const std::size_t count = wanted < static_cast<double>(max_samples) ? static_cast<std::size_t>(wanted) : max_samples;
    std::vector<float> out(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / ratio;
        const auto first = std::max<std::ptrdiff_t>(0, static_cast<std::ptrdiff_t>(std::ceil(t - a)));
        const auto last = std::min<std::ptrdiff_t>(length - 1, static_cast<std::ptrdiff_t>(std::floor(t + a)));
        double sum = 0.0;
        for (std::ptrdiff_t k = first; k <= last; ++k) {
            const double d = t - static_cast<double>(k);
            double sinc = 1.0;
            if (std::abs(d) >= 1e-9) {
                const double z = std::numbers::pi * c * d;
                sinc = std::sin(z) / z;
            }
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
    float peak = 0.0f;
    for (float v : samples) {
        if (!std::isnan(v)) peak = std::max(peak, std::abs(v));
    }
    if (peak == 0.0f || std::isinf(peak)) return error("the response is silent");

    const float floor = 1e-4f * peak;
    std::size_t keep = samples.size();
    while (keep > 1 && !(std::abs(samples[keep - 1]) > floor)) --keep;
    samples.resize(keep);

    const auto limit = std::max<std::size_t>(1, static_cast<std::size_t>(rig_rate * cabinet_max_seconds));
    if (samples.size() > limit) {
        samples.resize(limit);
        warnings.push_back(fmt::format("longer than {} s: cut", cabinet_max_seconds));
    }
    return samples;
}

float response_power(double rate, std::span<const float> samples) {
    const std::size_t n = std::max<std::size_t>(4096, std::bit_ceil(samples.size()));
    RealFft<float> fft;
    fft.prepare(n);
    std::copy(samples.begin(), samples.end(), fft.time());
    std::fill(fft.time() + samples.size(), fft.time() + n, 0.0f);
    fft.forward();
    const double size = static_cast<double>(n);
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
    const std::size_t channels = std::max<std::size_t>(1, wav->channels);
    const double file_rate = wav->sample_rate;

    CabinetResponse response;
    auto left = prepare_response(channel_of(wav->samples, channels, 0), file_rate, rig_rate, response.warnings);
    if (!left) return error(left.error());
    response.left = std::move(*left);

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

void Convolver::prepare(std::span<const float> response) {
    const std::size_t length = std::max<std::size_t>(1, response.size());
    fft_.prepare(fft_size, FftEffort::measure);
    partitions_ = (length + block - 1) / block;
    partition_re_.assign(partitions_ * stride, 0.0f);
    partition_im_.assign(partitions_ * stride, 0.0f);
    history_re_.assign(partitions_ * stride, 0.0f);
    history_im_.assign(partitions_ * stride, 0.0f);
    accumulator_re_.assign(stride, 0.0f);
    accumulator_im_.assign(stride, 0.0f);
    window_.assign(fft_size, 0.0f);
    output_.assign(block, 0.0f);

    // The inverse transform's missing 1/128 is put into the partitions.
    constexpr float scale = 1.0f / static_cast<float>(fft_size);
    for (std::size_t p = 0; p < partitions_; ++p) {
        float* time = fft_.time();
        for (std::size_t i = 0; i < fft_size; ++i) {
            const std::size_t at = p * block + i;
            time[i] = i < block && at < response.size() ? response[at] * scale : 0.0f;
        }
        fft_.forward();
        for (std::size_t k = 0; k < bins; ++k) {
            partition_re_[p * stride + k] = fft_.spectrum()[k].real();
            partition_im_[p * stride + k] = fft_.spectrum()[k].imag();
        }
    }
    reset();
}

void Convolver::reset() noexcept {
    std::fill(history_re_.begin(), history_re_.end(), 0.0f);
    std::fill(history_im_.begin(), history_im_.end(), 0.0f);
    std::fill(window_.begin(), window_.end(), 0.0f);
    std::fill(output_.begin(), output_.end(), 0.0f);
    newest_ = 0;
    fill_ = 0;
}

void Convolver::process_block() noexcept {
    newest_ = (newest_ + 1) % partitions_;

    float* time = fft_.time();
    std::copy(window_.begin(), window_.end(), time);
    fft_.forward();
    float* newest_re = history_re_.data() + newest_ * stride;
    float* newest_im = history_im_.data() + newest_ * stride;
    for (std::size_t k = 0; k < bins; ++k) {
        newest_re[k] = fft_.spectrum()[k].real();
        newest_im[k] = fft_.spectrum()[k].imag();
    }
    std::copy(window_.begin() + block, window_.end(), window_.begin());

    // Partition j meets the input block j blocks before the newest.
    float* acc_re = accumulator_re_.data();
    float* acc_im = accumulator_im_.data();
    std::fill(acc_re, acc_re + stride, 0.0f);
    std::fill(acc_im, acc_im + stride, 0.0f);
    std::size_t h = newest_;
    for (std::size_t j = 0; j < partitions_; ++j) {
        const float* pr = partition_re_.data() + j * stride;
        const float* pi = partition_im_.data() + j * stride;
        const float* hr = history_re_.data() + h * stride;
        const float* hi = history_im_.data() + h * stride;
        for (std::size_t k = 0; k < stride; ++k) {
            acc_re[k] += pr[k] * hr[k] - pi[k] * hi[k];
            acc_im[k] += pr[k] * hi[k] + pi[k] * hr[k];
        }
        h = h == 0 ? partitions_ - 1 : h - 1;
    }

    acc_im[0] = 0.0f;
    acc_im[bins - 1] = 0.0f;
    std::complex<float>* spectrum = fft_.spectrum();
    for (std::size_t k = 0; k < bins; ++k) spectrum[k] = {acc_re[k], acc_im[k]};
    fft_.inverse();
    std::copy(time + block, time + fft_size, output_.begin());
}

}  // namespace ondrel::engine

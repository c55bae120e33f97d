#pragma once
// The octaver: a bank of narrow complex band-pass filters (a semitone apart above about 250 Hz,
// 14 Hz apart below) that tracks, in every band, the phase, magnitude and frequency of the partial
// in it, and builds three voices that follow what is played polyphonically: the band phase doubled
// (octave up), halved (octave down) and quartered (sub, two octaves down). Neighbouring bands that
// hear the same partial are kept coherent so that they add up instead of cancelling. The dry signal
// passes without delay.
//
// Threads: prepare() on the main thread (allocates). set_control(), process() and reset() on the
// audio thread: noexcept, no allocation, lock or log.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ondrel-studio/block_controls.hpp"

namespace ondrel::engine {

struct StereoFrame {
    float left = 0;
    float right = 0;
};

inline constexpr std::array<ControlDefault, 7> octaver_controls{{
    {"Dry", 0.8f},
    {"Octave Up", 0.5f},
    {"Octave Down", 0.5f},
    {"Sub", 0.0f},
    {"Filter", 1.0f},
    {"Detune", 0.5f},
    {"Spread", 0.5f},
}};

class Octaver {
public:
    static constexpr std::size_t control_count = octaver_controls.size();

    Octaver() = default;
    Octaver(const Octaver&) = delete;
    Octaver& operator=(const Octaver&) = delete;
    Octaver(Octaver&&) = default;
    Octaver& operator=(Octaver&&) = default;

    // Main thread. Lays out the bands for the rate, sets every control to its default and the gains
    // to their targets. The factory then applies the stored controls, towards which the gains glide.
    void prepare(double rate);
    // Filter, tracking and voice state back to silence; controls kept, gains at their targets.
    void reset() noexcept;

    // Index above 6 ignored; value clamped to 0 .. 1.
    void set_control(std::size_t index, float value) noexcept;
    float control(std::size_t index) const { return controls_[index]; }

    // The bank analyses the pair's average; the voices are spread over the two channels.
    StereoFrame process(float left, float right) noexcept;
    void process_block(std::span<float> left, std::span<float> right) noexcept;

    std::size_t band_count() const { return n_; }
    double band_frequency(std::size_t band) const { return band_hz_[band]; }
    double band_width(std::size_t band) const { return band_width_hz_[band]; }
    // The voices of the last sample before gains and lowpass: octave up, octave down, sub.
    std::array<float, 3> last_voices() const { return {last_up_, last_down_, last_sub_}; }
    float lowpass_cutoff() const { return cutoff_; }
    // Whether the bank may run eight bands at a time where the processor can (it may unless told
    // otherwise), from the next prepare(); and whether it does. Both ways give the same results bit
    // for bit.
    void allow_wide_lanes(bool allowed) { wide_allowed_ = allowed; }
    bool wide_lanes() const { return wide_; }

private:
    using Band = std::vector<float>;
    void retune() noexcept;
    void update_detune_rotations() noexcept;
    bool detuned() const noexcept { return detune_[0] != 0 || detune_[1] != 0 || detune_[2] != 0; }

    std::size_t n_ = 0;
    std::size_t padded_ = 0;
    bool wide_allowed_ = true;
    bool wide_ = false;
    double rate_ = 0;
    std::vector<double> band_hz_;
    std::vector<double> band_width_hz_;

    // Per-band constants.
    Band radius_, centre_, pole_re_, pole_im_, gain_, reach_, level_norm_, lock_gap_;
    // Per-band state.
    Band s1_re_, s1_im_, s2_re_, s2_im_, magnitude_, phase_re_, phase_im_, step_, floor_env_, onset_;
    Band comp_re_, comp_im_, weight_, turn_re_, turn_im_, share_, turned_re_, turned_im_;
    Band half_re_, half_im_, quarter_re_, quarter_im_;
    std::vector<std::uint8_t> lock_down_, lock_up_;
    // The same locks, down then up, a bit a band in two words each, for a bank of up to 128 bands.
    std::array<std::uint64_t, 4> lock_bits_{};
    // Scratch of the sign alignment.
    Band dot_;
    std::vector<std::uint8_t> flip_;
    // Per voice (up, down, sub) and band.
    std::array<Band, 3> detune_re_, detune_im_, detune_turn_re_, detune_turn_im_;

    int countdown_ = 0;
    std::array<float, 3> detune_{};
    float k40_ = 0, k1_ = 0, k20_ = 0, k2_ = 0;
    std::array<float, control_count> controls_{};
    std::array<float, 4> target_{};   // dry, up, down, sub
    std::array<float, 4> current_{};
    float glide_ = 0;
    float cutoff_ = 0;
    float lowpass_ = 0;
    float lp_left_ = 0, lp_right_ = 0;
    float spread_ = 0;
    float last_up_ = 0, last_down_ = 0, last_sub_ = 0;
};

}  // namespace ondrel::engine

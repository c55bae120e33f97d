#pragma once
// The synthesized six-string guitar: plucked-string voices and the player that turns a performance
// (notes on a grid of 480 ticks to the quarter note, a tempo map and time signatures) into sound,
// beat marks for the click and a position report.
//
// A GuitarPerformance is built on the main thread and shared read-only with the audio thread. The
// GuitarPlayer and its voices live on the audio thread: they are constructed on the main thread with
// all their memory, and nothing they do afterwards allocates or frees. A performance the player lets
// go is returned to the caller, which hands it back to the main thread.
#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "ondrel-studio/metronome.hpp"
#include "ondrel-studio/protocol.hpp"

namespace ondrel::engine {

using protocol::GuitarNote;

inline constexpr std::uint64_t never = std::numeric_limits<std::uint64_t>::max();
inline constexpr std::uint32_t ticks_per_quarter = 480;

struct TempoMark {
    double seconds = 0;
    std::uint32_t tick = 0;
    std::uint16_t bpm = 120;
};

struct Signature {
    std::uint32_t tick = 0;
    std::uint8_t beats = 4;
    std::uint8_t unit = 4;
};

struct GuitarPerformance {
    std::vector<GuitarNote> notes;  // sorted by start
    std::vector<TempoMark> tempo_map;
    std::vector<Signature> signatures;
};


// Builds the tempo map from the command's tempo and changes, and completes the signature list
// (an empty list is 4/4; a list that does not start at tick 0 gets 4/4 in front).
GuitarPerformance make_performance(std::uint16_t bpm, std::vector<GuitarNote> notes,
                                   const std::vector<protocol::GuitarTempo>& tempos,
                                   const std::vector<protocol::GuitarSignature>& signatures);

// The largest start + duration of the notes.
std::uint32_t end_tick_of(const GuitarPerformance& performance);

struct BeatAt {
    std::uint32_t tick = 0;
    std::uint8_t index = 0;
};

// The first beat at or after `tick` and its index in its bar.
BeatAt next_beat(const std::vector<Signature>& signatures, std::uint32_t tick);

// The sample position of a tick under a tempo map (rounded half away from zero, saturating).
std::uint64_t sample_at_tick(const std::vector<TempoMark>& tempo_map, double rate, std::uint32_t tick);

// A delay-line string with fractional-delay tuning, a loss filter, dispersion and two pickup taps.
class PluckedString {
public:
    static constexpr std::size_t line_size = 4096;

    // Read delay (in samples) that tunes the string to `hz` at the string's rate.
    float delay_for(float hz) const noexcept;
    void set_frequency(float hz) noexcept { delay_ = delay_for(hz); }
    void set_decay(float held, float released) noexcept {
        held_decay_ = held;
        released_decay_ = released;
    }
    void clear_filters() noexcept;
    void excite(float position, float amplitude, float coefficient, float hz) noexcept;
    float step(bool released) noexcept;

    float delay() const { return delay_; }
    float base_hz = 100;
    float rate = 48000;

private:
    std::array<float, line_size> line_{};
    std::uint32_t write_ = 0;
    float delay_ = 100;
    float held_decay_ = 0.999f;
    float released_decay_ = 0.9f;
    float previous_ = 0;
    float ap1_in_ = 0, ap1_out_ = 0, ap2_in_ = 0, ap2_out_ = 0;
};

// One string of the guitar: two slightly detuned plucked strings, pitch control (pick overshoot,
// bends, vibrato) and a short burst of pick noise.
class StringVoice {
public:
    explicit StringVoice(std::uint32_t seed = 1) : seed_(seed) {}

    void start(const GuitarNote& note, std::uint64_t end_at, float bend_time, float rate) noexcept;
    float sample(bool released) noexcept;

    bool active() const { return active_; }
    void deactivate() noexcept { active_ = false; }
    std::uint64_t end_at() const { return end_at_; }
    void set_end_at(std::uint64_t at) noexcept { end_at_ = at; }
    float detune() const { return detune_; }
    const PluckedString& first() const { return first_; }
    const PluckedString& second() const { return second_; }
    std::uint32_t noise_left() const { return noise_left_; }

private:
    float draw() noexcept;
    void update_pitch() noexcept;

    PluckedString first_;
    PluckedString second_;
    std::uint64_t end_at_ = 0;
    std::uint64_t age_ = 0;
    std::uint32_t noise_left_ = 0;
    float noise_level_ = 0;
    float noise_low_ = 0;
    std::uint32_t seed_;
    float rate_ = 48000;
    float overshoot_ = 0;
    float bend_from_ = 0;
    float bend_to_ = 0;
    float bend_time_ = 0;
    float vibrato_ = 0;
    float phase_ = 0;
    float detune_ = 0;
    std::uint32_t countdown_ = 0;
    bool active_ = false;
};

struct GuitarPosition {
    std::uint32_t tick = 0;
    bool ended = false;
};

class GuitarPlayer {
public:
    static constexpr std::size_t max_beats = 64;
    static constexpr std::array<std::uint32_t, 6> seeds{2349019073u, 777692426u, 3365026643u,
                                                        1793699996u, 86062821u,  2809695278u};

    explicit GuitarPlayer(double rate);

    // Starts a performance at `from_tick`; returns the performance it replaces.
    [[nodiscard]] GuitarPerformanceRef play(GuitarPerformanceRef performance, std::uint32_t from_tick,
                                         std::uint32_t end_tick, bool through_rig, bool input_muted) noexcept;
    [[nodiscard]] GuitarPerformanceRef stop() noexcept;
    void seek(std::uint32_t tick) noexcept;
    void set_loop(bool looping, std::uint32_t from_tick, std::uint32_t to_tick) noexcept;

    // Before each render chunk: clears the beat marks and decides whether the click follows them.
    void begin_chunk() noexcept;
    // Adds the guitar to `buffer`, one sample after another.
    void render(float* buffer, std::size_t frames) noexcept;
    std::optional<GuitarPosition> position() const noexcept;

    bool has_performance() const { return performance_ != nullptr; }
    bool sounding() const { return sounding_; }
    bool through_rig() const { return through_rig_; }
    bool input_muted() const { return input_muted_; }
    std::uint64_t now() const { return now_; }
    std::span<const BeatMark> beats() const { return {beats_.data(), beat_count_}; }
    const StringVoice& voice(std::size_t i) const { return voices_[i]; }

private:
    void clear() noexcept;
    void clear_body() noexcept;
    std::uint64_t sample_at(std::uint32_t tick) const noexcept;
    std::uint16_t bpm_at(std::uint32_t tick) const noexcept;
    float body(float s) noexcept;

    struct Biquad {
        double b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        double run(double x) noexcept {
            const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            return y;
        }
    };

    struct Loop {
        std::uint32_t from_tick = 0;
        std::uint64_t end_at = 0;
    };

    double rate_;
    std::array<StringVoice, 6> voices_;
    GuitarPerformanceRef performance_;
    std::uint32_t from_tick_ = 0;
    std::uint32_t end_tick_ = 0;
    bool through_rig_ = false;
    bool input_muted_ = false;
    std::uint64_t now_ = 0;
    std::size_t next_note_ = 0;
    std::uint64_t next_note_at_ = never;
    std::uint32_t next_beat_tick_ = 0;
    std::uint8_t next_beat_index_ = 0;
    std::uint64_t next_beat_at_ = never;
    std::array<BeatMark, max_beats> beats_{};
    std::size_t beat_count_ = 0;
    std::uint32_t chunk_offset_ = 0;
    std::optional<Loop> loop_;
    bool sounding_ = false;

    float previous_sum_ = 0;
    std::array<Biquad, 4> sections_{};
    float envelope_ = 0;
    std::uint32_t noise_ = 625341585u;
    float previous_noise_ = 0;
    float weight_ = 0;
    float dc_r_ = 0;
    float dc_in_ = 0;
    float dc_out_ = 0;
};

}  // namespace ondrel::engine

// The simulated engine's 40 ms clock: players, recorders, looper tracks and the metronome move by
// one tick of clock time (0.04 s, counted in ticks, never read from a watch), then the watched
// meters, tuner and voice readings go out. The signal the meters and the tuner show is a made-up
// plucked string that repeats every 1.3 s while an input plays.
#include "app/engine/mock_engine.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace ondrel::app {
namespace {

constexpr Millis tickEvery{40};
constexpr double tick = 0.04;
constexpr std::array<double, 6> openStrings = {82.41, 110.0, 146.83, 196.0, 246.94, 329.63};

// The simulated string's level at clock time t.
double pluck(double t) {
    return std::exp(std::fmod(t, 1.3) * -2.5) * (0.75 + 0.25 * std::sin(7 * t));
}

}  // namespace

void MockEngine::run() {
    const bool needed = watchMeters_ || watchTuner_ || watchVoice_ || playing_ || recording_ || singing_ ||
                        voicePlay_.has_value() || backing_.has_value() || metronome_.on;
    if (needed && !clockRunning_) {
        clockRunning_ = true;
        scheduleTick(clock_.now() + tickEvery, ++clockGeneration_);
    } else if (!needed && clockRunning_) {
        clockRunning_ = false;
        ++clockGeneration_;  // the pending tick finds itself cancelled
    }
}

void MockEngine::scheduleTick(Millis at, std::uint64_t generation) {
    clock_.at(at, guarded([this, at, generation] {
                  if (!clockRunning_ || generation != clockGeneration_) return;
                  advance();
                  if (clockRunning_ && generation == clockGeneration_)
                      scheduleTick(at + tickEvery, generation);
              }));
}

double MockEngine::inputLevel() const {
    const bool plays = std::holds_alternative<PortSource>(source_) || playing_;
    return plays ? pluck(time_) * 0.5 : 0.0;
}

void MockEngine::advance() {
    time_ += tick;
    for (auto& [block, tracks] : tracks_)
        for (MockTrack& track : tracks) track.advance();

    if (playing_) {
        clipPosition_ += tick;
        if (clipPosition_ >= clipSeconds_) {
            clipPosition_ = 0;
            if (!looping_) {
                playing_ = false;
                changed();
            }
        }
    }
    if (recording_) {
        recorded_ += tick;
        if (recorded_ >= longestRecording) {
            keepTake();
            changed();
        }
    }
    if (singing_) {
        singingSeconds_ += tick;
        if (singingSeconds_ >= longestVoiceTake) endVoiceTake();
    }
    if (voicePlay_) {
        voicePosition_ += tick;
        if (voicePosition_ >= voicePlay_->to) {
            if (voicePlay_->looping)
                voicePosition_ = voicePlay_->from;
            else
                voicePlay_.reset();
        }
    }
    if (backing_) {
        backingPosition_ += backing_->speed * tick;
        if (backingPosition_ >= backing_->to)
            backingPosition_ = backing_->from + (backingPosition_ - backing_->to);
    }
    if (metronome_.on) {
        untilClick_ -= tick;
        while (untilClick_ <= 0) {
            const double due = untilClick_;
            untilClick_ += 60 / metronome_.bpm * (4.0 / static_cast<double>(metronome_.unit));
            bool heard = true;
            if (!(beat_ == 0 && metronome_.keepOne)) {
                // One uniform draw in [0, 1) for every click that may be dropped.
                const double draw = static_cast<double>(random_() >> 11) * 0x1.0p-53;
                heard = draw >= metronome_.drop;
            }
            ++clicks_;
            lastClick_ = Click{clicks_, beat_, heard, 0.0 - due};
            beat_ = (beat_ + 1) % metronome_.beats;
        }
    }

    if (watchMeters_) post(meters());
    if (watchTuner_) post(tuner());
    if (watchVoice_) post(voice());
    run();
}

Meters MockEngine::meters() {
    Meters m;
    const double input = inputLevel();
    m.inputPeak = input;
    double signal = input * std::pow(10.0, inputDb_ / 20);
    double load = 0.01;
    for (const Block& block : blocks_) {
        if (block.bypassed || block.build.error) continue;
        signal = std::min(3 * signal, 1.0) * 0.6;
        const double cost =
            block.format == Format::nam ? 0.12 : 0.02 + 0.008 * static_cast<double>(block.controls.size());
        load += cost * static_cast<double>(block.oversampling);
    }
    m.load = load;
    signal *= std::pow(10.0, outputDb_ / 20);
    if (signal > 1) {
        // The output would clip: the simulated engine turns its output level down to a whole dB.
        outputDb_ = std::floor(outputDb_ - 20 * std::log10(signal));
        changed();
    }
    m.outputPeak = std::min(signal, 1.0);
    m.position = clipPosition_;
    m.recorded = singing_ ? singingSeconds_ : recorded_;
    if (voicePlay_) m.voicePosition = voicePosition_;
    if (backing_) m.backingPosition = backingPosition_;
    for (const Block& block : blocks_) {
        if (block.format != Format::looper) continue;
        const auto it = tracks_.find(block.id);
        for (std::int64_t n = 0; n < 4; ++n) {
            if (it == tracks_.end()) {
                m.loops.push_back(LoopMeter{block.id, n, LoopState::empty, 0, 0});
                continue;
            }
            const MockTrack& track = it->second[static_cast<std::size_t>(n)];
            const double seconds = track.state() == LoopState::recording ? track.position() : track.seconds();
            m.loops.push_back(LoopMeter{block.id, n, track.state(), seconds, track.position()});
        }
    }
    if (metronome_.on) m.click = lastClick_;
    return m;
}

Tuner MockEngine::tuner() const {
    Tuner reading;
    reading.level = inputLevel();
    if (reading.level > 0.02) {
        const double t = time_;
        const auto string = static_cast<std::size_t>(static_cast<std::int64_t>(std::floor(t / 4)) % 6);
        // Each string starts 35 cents flat, comes into tune over 2.5 s, then wavers by 2 cents.
        const double detune = -35 * std::max(0.0, 1 - 1.6 * std::fmod(t, 4) / 4) + 2 * std::sin(9 * t);
        reading.hertz = openStrings[string] * std::pow(2.0, detune / 1200);
    }
    return reading;
}

}  // namespace ondrel::app

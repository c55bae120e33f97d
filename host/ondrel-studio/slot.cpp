#include "ondrel-studio/slot.hpp"

#include <algorithm>
#include <cmath>

namespace ondrel::engine {

void BlockSlotDelete::operator()(BlockSlot* slot) const noexcept { delete slot; }

BlockSlotPtr make_slot(BlockProcessor left) { return BlockSlotPtr(new BlockSlot{std::move(left), std::nullopt, false}); }

LoopAction loop_action(protocol::LoopAction action) noexcept {
    switch (action) {
        case protocol::LoopAction::record: return LoopAction::record;
        case protocol::LoopAction::play: return LoopAction::play;
        case protocol::LoopAction::stop: return LoopAction::stop;
        case protocol::LoopAction::undo: return LoopAction::undo;
        case protocol::LoopAction::clear: return LoopAction::clear;
    }
    return LoopAction::stop;
}

protocol::LoopState loop_state(LoopState state) noexcept {
    switch (state) {
        case LoopState::empty: return protocol::LoopState::empty;
        case LoopState::recording: return protocol::LoopState::recording;
        case LoopState::playing: return protocol::LoopState::playing;
        case LoopState::overdubbing: return protocol::LoopState::overdubbing;
        case LoopState::stopped: return protocol::LoopState::stopped;
    }
    return protocol::LoopState::empty;
}

ProcessorKind BlockProcessor::kind() const noexcept {
    switch (state_.index()) {
        case 0: return ProcessorKind::cabinet_mono;
        case 1: return ProcessorKind::cabinet_stereo;
        case 2: return ProcessorKind::looper;
        case 3: return ProcessorKind::octaver;
        case 4: return ProcessorKind::harmonizer;
        case 5: return ProcessorKind::humbucker;
        case 6: return ProcessorKind::p90;
        case 7: return ProcessorKind::capture;
        default: return ProcessorKind::circuit;
    }
}

bool BlockProcessor::stereo_kind() const noexcept {
    const ProcessorKind k = kind();
    return k == ProcessorKind::cabinet_stereo || k == ProcessorKind::octaver || k == ProcessorKind::harmonizer;
}

bool BlockProcessor::is_cabinet() const noexcept {
    const ProcessorKind k = kind();
    return k == ProcessorKind::cabinet_mono || k == ProcessorKind::cabinet_stereo;
}

Looper* BlockProcessor::looper() noexcept {
    auto* l = std::get_if<std::unique_ptr<Looper>>(&state_);
    return l ? l->get() : nullptr;
}

float capture_gain(float position) noexcept {
    const float v = std::clamp(position, 0.0f, 1.0f);
    return std::pow(10.0f, (v - 0.5f) * 48.0f / 20.0f);
}

void BlockProcessor::process_mono(std::span<float> buffer) noexcept {
    if (auto* n = std::get_if<std::unique_ptr<CaptureProcessor>>(&state_)) {
        CaptureProcessor& c = **n;
        for (float& x : buffer) {
            c.gain_now += c.glide * (c.gain_target - c.gain_now);
            x *= c.input_scale * c.gain_now;
        }
#if ONDREL_WITH_NAM
        c.model.process(buffer);
#endif
        for (float& x : buffer) {
            c.volume_now += c.glide * (c.volume_target - c.volume_now);
            x *= c.output_scale * c.volume_now;
        }
        return;
    }
    if (auto* r = std::get_if<std::unique_ptr<CircuitProcessor>>(&state_)) {
#if ONDREL_WITH_SPICE
        (*r)->process(buffer.data(), buffer.size());
#else
        (void)r;
#endif
        return;
    }
    if (auto* c = std::get_if<std::unique_ptr<Convolver>>(&state_)) {
        for (float& x : buffer) x = (*c)->process_sample(x);
    } else if (auto* l = std::get_if<std::unique_ptr<Looper>>(&state_)) {
        (*l)->process_mono(buffer);
    } else if (auto* h = std::get_if<std::unique_ptr<Humbucker>>(&state_)) {
        (*h)->process(buffer.data(), buffer.size());
    } else if (auto* p = std::get_if<std::unique_ptr<P90>>(&state_)) {
        for (float& x : buffer) x = (*p)->process(x);
    }
}

void BlockProcessor::process_stereo(std::span<float> left, std::span<float> right) noexcept {
    if (auto* c = std::get_if<std::unique_ptr<CabinetPair>>(&state_)) {
        for (float& x : left) x = (*c)->left.process_sample(x);
        for (float& x : right) x = (*c)->right.process_sample(x);
    } else if (auto* l = std::get_if<std::unique_ptr<Looper>>(&state_)) {
        (*l)->process_stereo(left, right);
    } else if (auto* o = std::get_if<std::unique_ptr<Octaver>>(&state_)) {
        (*o)->process_block(left, right);
    } else if (auto* h = std::get_if<std::unique_ptr<Harmonizer>>(&state_)) {
        (*h)->process_block(left, right);
    }
}

void BlockProcessor::set_control(std::uint32_t control, float value) noexcept {
    if (auto* n = std::get_if<std::unique_ptr<CaptureProcessor>>(&state_)) {
        if (std::isnan(value)) return;
        if (control == 0) (*n)->gain_target = capture_gain(value);
        if (control == 1) (*n)->volume_target = capture_gain(value);
        return;
    }
    if (auto* r = std::get_if<std::unique_ptr<CircuitProcessor>>(&state_)) {
#if ONDREL_WITH_SPICE
        // The circuit ignores a NaN and clamps the rest; a refused re-solve keeps the old value.
        if (control < (*r)->circuit.control_count()) (void)(*r)->circuit.set_control(control, value);
#else
        (void)r;
#endif
        return;
    }
    if (auto* l = std::get_if<std::unique_ptr<Looper>>(&state_)) {
        if (control < 8) (*l)->set_control(control, value);
    } else if (auto* o = std::get_if<std::unique_ptr<Octaver>>(&state_)) {
        (*o)->set_control(control, value);
    } else if (auto* h = std::get_if<std::unique_ptr<Harmonizer>>(&state_)) {
        (*h)->set_control(control, value);
    } else if (auto* b = std::get_if<std::unique_ptr<Humbucker>>(&state_)) {
        (*b)->set_control(control, value);
    } else if (auto* p = std::get_if<std::unique_ptr<P90>>(&state_)) {
        (*p)->set_control(control, value);
    }
}

}  // namespace ondrel::engine

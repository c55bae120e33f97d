// The engine's voice takes: recording from the input ring, the limit, keeping and playing takes,
// loading a WAV file as a take, the analysis of each take and the live voice of each tick.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <system_error>

#include <fmt/format.h>

#include "ondrel-studio/base64.hpp"
#include "ondrel-studio/engine.hpp"
#include "ondrel-studio/engine_wav.hpp"

namespace ondrel::engine {

namespace {

// floor(max(t, 0) × rate) in samples, NaN counting as 0, saturating at the largest count.
std::uint64_t sample_at(float t, double rate) {
    const double seconds = std::isnan(t) ? 0.0 : std::max(double(t), 0.0);
    const double s = std::floor(seconds * rate);
    if (!(s < 18446744073709551616.0)) return std::numeric_limits<std::uint64_t>::max();
    return std::uint64_t(s);
}

// One peak every 10 ms: the rate / 100, to the nearest whole sample, at least 1.
std::uint64_t peak_hop(double rate) {
    const double hop = std::round(rate / 100.0);
    if (!(hop >= 1)) return 1;
    if (hop >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
    return std::uint64_t(hop);
}

}  // namespace

PackedTake pack_take(std::vector<float> samples, double rate) {
    // A recorded take comes with the room reserved for the longest one; it is kept at its size.
    samples.shrink_to_fit();
    PackedTake packed;
    packed.samples = std::make_shared<const std::vector<float>>(std::move(samples));
    packed.text = base64_encode(mono_wav_bytes(*packed.samples, whole_rate(rate)));
    packed.id = p::asset_id(packed.text);
    packed.peaks = take_peaks(*packed.samples, peak_hop(rate));
    return packed;
}

void Engine::start_take(std::optional<p::VoiceTarget> target) {
    if (voice_recording_) return;
    voice_target_ = std::move(target);
    std::vector<float> room;
    room.reserve(std::size_t(std::min(take_limit(rate_), reserved_take)));
    voice_recording_ = std::move(room);
    voice_read_ = shared_->input.write.load(std::memory_order_acquire);
    take_gaps_.clear();
    update_input_ring();
}

std::optional<p::Message> Engine::finish_take() {
    if (!voice_recording_) return std::nullopt;
    std::vector<float> samples = std::move(*voice_recording_);
    voice_recording_.reset();
    Gaps gaps = std::move(take_gaps_);
    take_gaps_.clear();
    // What arrived since the last tick belongs to the take: it ends now.
    drain_ring(shared_->input, voice_read_, samples, gaps);
    update_input_ring();
    const std::uint64_t limit = take_limit(rate_);
    if (samples.size() > limit) samples.resize(std::size_t(limit));
    const double seconds = double(samples.size()) / rate_;
    std::optional<p::VoiceTarget> target = std::move(voice_target_);
    voice_target_.reset();
    const std::uint32_t number = next_voice_take_++;
    if (background_finish_ && !finishing_) {
        FinishingTake finishing{number, rate_, std::move(target), gap_seconds(gaps, rate_, seconds), {}};
        try {
            finishing.packed = std::async(std::launch::async, [taken = std::move(samples), rate = rate_]() mutable {
                return pack_take(std::move(taken), rate);
            });
            finishing_ = std::move(finishing);
            return std::nullopt;
        } catch (const std::system_error&) {
            // No thread to spare: the take is finished here.
            target = std::move(finishing.target);
        }
    }
    p::VoiceTake message = keep_take(number, pack_take(std::move(samples), rate_), rate_, std::nullopt, target);
    message.gaps = gap_seconds(gaps, rate_, seconds);
    return p::Message{std::move(message)};
}

std::optional<p::Message> Engine::finished_take(std::chrono::steady_clock::time_point until) {
    if (!finishing_ || finishing_->packed.wait_until(until) != std::future_status::ready) return std::nullopt;
    FinishingTake finishing = std::move(*finishing_);
    finishing_.reset();
    p::VoiceTake message =
        keep_take(finishing.number, finishing.packed.get(), finishing.rate, std::nullopt, finishing.target);
    message.gaps = std::move(finishing.gaps);
    return p::Message{std::move(message)};
}

p::VoiceTake Engine::spawn_analysis(std::vector<float> samples, double rate, std::optional<std::string> name,
                                    std::optional<p::VoiceTarget> target) {
    const std::uint32_t number = next_voice_take_++;
    return keep_take(number, pack_take(std::move(samples), rate), rate, std::move(name), target);
}

p::VoiceTake Engine::keep_take(std::uint32_t number, PackedTake packed, double rate, std::optional<std::string> name,
                               const std::optional<p::VoiceTarget>& target) {
    const std::uint64_t count = packed.samples->size();
    const double seconds = double(count) / rate;
    SampleBuffer buffer = std::move(packed.samples);
    const std::string id = packed.id;
    Asset asset;
    asset.name = name ? *name : fmt::format("Voice take {}", number);
    asset.text = std::move(packed.text);
    asset.format = p::Format::wav;
    assets_[id] = std::move(asset);

    p::VoiceTake message{number, float(seconds), std::move(packed.peaks), std::move(name), {}, id};

    if (analysis_) {
        TakeAnalysisInput input{buffer, count, seconds, rate, number, take_target(target, seconds)};
        if (const auto dropped = analysis_->submit(std::move(input))) {
            std::fprintf(stderr, "ondrel-studio-host: voice take %u goes unanalysed: too many takes wait\n",
                         unsigned(*dropped));
        }
    }

    // Keep at most 8 takes and no more than 900 s together, but always the newest.
    voice_takes_.push_back(KeptTake{id, std::move(buffer), rate, number});
    while (voice_takes_.size() > 1) {
        double total = 0;
        for (const KeptTake& t : voice_takes_) total += double(t.samples->size()) / t.rate;
        if (voice_takes_.size() <= held_takes && total <= held_seconds) break;
        const std::string oldest = voice_takes_.front().asset;
        voice_takes_.pop_front();
        release_asset(oldest);
    }
    return message;
}

std::variant<p::VoiceTake, Refusal> Engine::load_voice(const std::string& name, std::string_view wav) {
    auto sound = decode_wav(wav);
    if (!sound) return Refusal{p::Reason::bad_asset, sound.error()};
    if (sound->rate < lowest_take_rate || sound->samples.size() < 2) {
        return Refusal{p::Reason::bad_asset, "no sound in it"};
    }
    const double seconds = double(sound->samples.size()) / sound->rate;
    if (seconds > take_seconds) {
        return Refusal{p::Reason::unsupported, fmt::format("{} s is longer than a take may be ({} s)",
                                                           plain_number(seconds), take_seconds)};
    }
    return spawn_analysis(std::move(sound->samples), sound->rate, name, std::nullopt);
}

std::optional<Refusal> Engine::play_voice(std::uint32_t take, float from, float to, bool looping) {
    const auto kept = std::find_if(voice_takes_.begin(), voice_takes_.end(),
                                   [&](const KeptTake& t) { return t.take == take; });
    if (kept == voice_takes_.end()) {
        return Refusal{p::Reason::unsupported, fmt::format("no take {} of the voice is kept", take)};
    }
    const std::uint64_t first = sample_at(from, kept->rate);
    const std::uint64_t end = std::min<std::uint64_t>(kept->samples->size(), sample_at(to, kept->rate));
    if (first >= end) {
        return Refusal{p::Reason::unsupported, fmt::format("nothing of take {} between those times", take)};
    }
    queue(TakeStart{looping, kept->rate, first, end, kept->samples});
    return std::nullopt;
}

void Engine::stop_voice() {
    queue(TakeStop{});
}

std::vector<p::Message> Engine::take_progress() {
    std::vector<p::Message> out;
    if (voice_recording_) {
        drain_ring(shared_->input, voice_read_, *voice_recording_, take_gaps_);
        const std::uint64_t limit = take_limit(rate_);
        if (voice_recording_->size() >= limit) {
            voice_recording_->resize(std::size_t(limit));
            if (auto message = finish_take()) out.push_back(std::move(*message));
        }
    }
    if (analysis_) {
        for (TakeResult& r : analysis_->collect()) {
            out.emplace_back(p::VoiceReport{r.take, std::move(r.report), std::move(r.styles)});
        }
    }
    return out;
}

std::optional<p::Message> Engine::voice_pitch() {
    if (!watch_voice_ || !analysers_) return std::nullopt;
    const SampleRing& ring = shared_->input;
    const std::uint64_t end = ring.write.load(std::memory_order_acquire);
    const std::uint64_t arrived = end > live_read_ ? end - live_read_ : 0;
    const bool behind = arrived > ring_read_limit;
    live_buffer_.clear();
    for (std::uint64_t s = end - std::min(arrived, ring_read_limit); s < end; ++s) {
        live_buffer_.push_back(
            std::bit_cast<float>(ring.data[s % ring_size].load(std::memory_order_relaxed)));
    }
    live_read_ = end;
    // Lost input is not silence to the live analyser: it starts afresh on what is there.
    if (behind) analysers_->restart_voice(rate_);
    auto reading = analysers_->push_voice(live_buffer_);
    if (!reading) return std::nullopt;
    // Input sample n was captured with output frame origin + n, as for the tuner: the estimate is
    // told on the meters' clock, however late the tick came round to it.
    const std::uint64_t origin = shared_->input_origin.load(std::memory_order_relaxed);
    const std::uint64_t centre = end - std::min<std::uint64_t>(end, reading->age);
    reading->voice.clock = double(origin + centre) / rate_;
    return p::Message{std::move(reading->voice)};
}

}  // namespace ondrel::engine

#include "ondrel-voice/live.hpp"

#include <algorithm>
#include <cmath>

#include "ondrel-voice/pitch_path.hpp"

namespace ondrel::voice {

LiveAnalyser::LiveAnalyser(std::uint32_t rate) : config_(rate), scratch_(config_.frame) {
    // The same leading pad as the whole-take tracker: frame k is centred on input sample k·hop.
    samples_.assign(config_.frame / 4, 0.0f);
    window_.reserve(window_frames + 1);
    voiced_.reserve(window_frames);
}

std::optional<LiveEstimate> LiveAnalyser::push(std::span<const float> samples) {
    for (float s : samples) samples_.push_back(std::isfinite(s) ? s : 0.0f);

    const std::size_t n = config_.frame;
    const std::size_t hop = config_.hop;
    bool analysed = false;
    for (;;) {
        const std::uint64_t begin = frames_ * hop;
        if (dropped_ + samples_.size() < begin + n) break;
        const std::size_t offset = std::size_t(begin - dropped_);
        FrameAnalysis frame = pitch_frame(config_, std::span<const float>(samples_).subspan(offset, n), scratch_);
        peak_ = std::isnan(frame.power) ? 0.999 * peak_ : std::max(0.999 * peak_, frame.power);
        gate_silence(std::span(&frame, 1), peak_, config_.silence_db);
        window_.push_back(std::move(frame));
        if (window_.size() > window_frames) window_.erase(window_.begin());
        ++frames_;
        analysed = true;
    }
    if (!analysed) return std::nullopt;

    const std::uint64_t next = frames_ * hop;
    const std::size_t consumed = std::size_t(next - dropped_);
    samples_.erase(samples_.begin(), samples_.begin() + std::ptrdiff_t(consumed));
    dropped_ = next;
    if (window_.size() < reported_from_end) return std::nullopt;

    voiced_.clear();
    for (const FrameAnalysis& f : window_) voiced_.push_back(f.voiced);
    const auto lists = choose_observations(config_, window_, voiced_, true);
    const auto points = decode_pitch(config_, lists, voiced_);
    const auto track = align_track(points, double(hop) / double(config_.rate));
    const std::size_t at = track.size() - reported_from_end;
    // The window's last frame is frame frames_ - 1; the reported one, frame k, is centred on input
    // sample k·hop, which the leading pad puts at k·hop + frame / 4 of the padded stream.
    const std::uint64_t centre = (frames_ - reported_from_end) * hop + n / 4;
    const std::uint64_t age = dropped_ + samples_.size() - centre;
    return LiveEstimate{track[at].hertz, track[at].voicing, static_cast<float>(std::sqrt(window_[at].power)), age};
}

}  // namespace ondrel::voice

/*
 * Runs four loop tracks as small state machines on the audio thread. Actions change a track's
 * state between buffers, and each sample then records, plays or overdubs according to that state.
 * Undo works by pages: an overdub run copies a page to the backup before first writing to it, and
 * an undo copies the saved pages back a few per buffer. The state, length and position of each
 * track are published to the shared meter after every action and buffer. Preparation comes first,
 * as it sizes the buffers and creates that meter.
 */
#include "ondrel-studio/looper.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <numbers>

namespace ondrel::engine {

// The memory comes from calloc, so the deleter has to use free. A count of zero holds no memory.
ZeroedSamples::ZeroedSamples(std::size_t count) : size_(count) {
    if (count == 0) return;
    data_.reset(static_cast<float*>(std::calloc(count, sizeof(float))));
    if (!data_) throw std::bad_alloc();
}

void ZeroedSamples::Free::operator()(float* p) const noexcept { std::free(p); }

void Looper::prepare(double rate) {
    capacity_ = static_cast<std::uint32_t>(std::max(std::trunc(rate * 30.0), 1.0));
    full_fade_ = static_cast<std::uint32_t>(std::trunc(rate * 0.05));
    // Rounded up so a partial last page gets its own flag: 1,440,000 samples at 48 kHz need 352
    // pages.
    const std::size_t pages = (capacity_ + page_size - 1) / page_size;
    for (LoopTrack& t : tracks_) {
        t.content = ZeroedSamples(capacity_);
        t.backup = ZeroedSamples(capacity_);
        t.saved.assign(pages, 0);
    }
    meter_ = std::make_shared<LooperMeter>();
    reset();
}

void Looper::reset() noexcept {
    for (LoopTrack& t : tracks_) {
        clear(t);
        t.fade = full_fade_;
        t.level = 1;
        t.feedback = 1;
    }
    publish();
}

void Looper::close_loop(LoopTrack& t, LoopState next) noexcept {
    // Closing before any sample was recorded would make a loop of length 0, so the track goes back
    // to empty.
    if (t.position == 0) {
        t.state = LoopState::empty;
        return;
    }
    t.length = t.position;
    t.position = 0;
    // The fade takes at most half the loop: a loop of 1000 samples gets 500 at most. A one-sample
    // loop gets 0, which skips the seam and its division by the fade.
    t.fade = std::min(t.fade, t.length / 2);
    t.seam = t.fade;
    t.state = next;
}

void Looper::start_overdub(LoopTrack& t) noexcept {
    // With every flag cleared, the present content becomes what the next undo returns to. There is
    // nothing to undo until this run saves its first page.
    std::fill(t.saved.begin(), t.saved.end(), std::uint8_t{0});
    t.has_undo = false;
    t.restoring = false;
    t.state = LoopState::overdubbing;
}

// The samples stay in the buffers; with length and position at 0, the next recording overwrites
// them from the start.
void Looper::clear(LoopTrack& t) noexcept {
    t.state = LoopState::empty;
    t.has_undo = false;
    t.restoring = false;
    t.length = 0;
    t.position = 0;
    t.seam = 0;
    std::fill(t.saved.begin(), t.saved.end(), std::uint8_t{0});
}

void Looper::act(std::size_t track, LoopAction action) noexcept {
    if (track >= track_count) return;
    LoopTrack& t = tracks_[track];
    const auto start_restore = [&t] {
        if (t.has_undo) {
            t.restoring = true;
            t.restore_page = 0;
        }
    };
    if (action == LoopAction::clear) {
        clear(t);
        publish();
        return;
    }
    if (action == LoopAction::undo) {
        // Overdubbing ends first, so that no new layer is written while the pages are being copied
        // back.
        if (t.state == LoopState::overdubbing) t.state = LoopState::playing;
        start_restore();
        publish();
        return;
    }
    switch (t.state) {
    case LoopState::empty:
        if (action == LoopAction::record) {
            t.length = 0;
            t.position = 0;
            t.state = LoopState::recording;
        }
        break;
    case LoopState::recording:
        // Stop closes the loop silently; record and play both close it and go straight into
        // playback.
        close_loop(t, action == LoopAction::stop ? LoopState::stopped : LoopState::playing);
        break;
    case LoopState::playing:
        if (action == LoopAction::record) {
            // Joins at the current position, whereas overdubbing from the stopped state begins at
            // the loop's start.
            start_overdub(t);
        } else if (action == LoopAction::play) {
            t.position = 0;
        } else {
            t.state = LoopState::stopped;
        }
        break;
    case LoopState::overdubbing:
        t.state = action == LoopAction::stop ? LoopState::stopped : LoopState::playing;
        break;
    case LoopState::stopped:
        if (action == LoopAction::record) {
            t.position = 0;
            start_overdub(t);
        } else if (action == LoopAction::play) {
            t.position = 0;
            t.state = LoopState::playing;
        }
        break;
    }
    publish();
}

void Looper::set_control(std::size_t index, float value) noexcept {
    if (index >= control_count) return;
    // Index 5, for example, is track 2's feedback.
    LoopTrack& t = tracks_[index / 2];
    (index % 2 == 0 ? t.level : t.feedback) = value;
}

// Copies back at most 8 pages, or 32,768 samples, per call, so a full 30 s track at 48 kHz takes
// 44 buffers. Pages the overdub never reached have no flag and are skipped. The undo is used up
// once the last page has been passed.
void Looper::restore_step(LoopTrack& t) noexcept {
    const auto pages = static_cast<std::uint32_t>(t.saved.size());
    const std::uint32_t end_page = std::min(t.restore_page + restore_pages_per_buffer, pages);
    for (std::uint32_t page = t.restore_page; page < end_page; ++page) {
        if (!t.saved[page]) continue;
        const std::uint32_t from = page * page_size;
        const std::uint32_t to = std::min(from + page_size, t.length);
        if (from < to) std::copy(t.backup.begin() + from, t.backup.begin() + to, t.content.begin() + from);
        t.saved[page] = 0;
    }
    t.restore_page += restore_pages_per_buffer;
    if (t.restore_page >= pages) {
        t.restoring = false;
        t.has_undo = false;
    }
}

void Looper::before_buffer() noexcept {
    for (LoopTrack& t : tracks_) {
        if (t.restoring) restore_step(t);
    }
}

float Looper::step(LoopTrack& t, float x) noexcept {
    switch (t.state) {
    case LoopState::recording:
        t.content[t.position] = x;
        if (++t.position == capacity_) {
            // A full track closes by itself; its end meets its start without a seam fade.
            t.length = capacity_;
            t.position = 0;
            t.seam = 0;
            t.fade = std::min(t.fade, capacity_ / 2);
            t.state = LoopState::playing;
        }
        // The input already passes through the block, so a recording track adds nothing.
        return 0.0f;
    case LoopState::playing:
    case LoopState::overdubbing: {
        float v = t.content[t.position];
        // The blend is written back, so later passes play it without fading again. With a fade of
        // 4 the angle runs from 11.25 to 78.75 degrees, and the squared gains sum to 1 throughout.
        // Overdubbing starts writing only once the seam is done.
        if (t.seam > 0) {
            // The loop's first samples cross from what is played just after it closed into what
            // was recorded at its start, so the seam does not click.
            const double theta = (static_cast<double>(t.fade) - t.seam + 0.5) / t.fade * (std::numbers::pi / 2);
            v = static_cast<float>(v * std::sin(theta) + x * std::cos(theta));
            t.content[t.position] = v;
            --t.seam;
        } else if (t.state == LoopState::overdubbing) {
            const std::uint32_t page = t.position / page_size;
            // Only the first write of a run saves the page; later passes find the flag set, so the
            // backup keeps the content from before the whole run.
            if (!t.saved[page]) {
                const std::uint32_t from = page * page_size;
                const std::uint32_t to = std::min(from + page_size, t.length);
                std::copy(t.content.begin() + from, t.content.begin() + to, t.backup.begin() + from);
                t.saved[page] = 1;
                t.has_undo = true;
            }
            // The output is the old content v, so the new layer is first heard on the next pass. A
            // feedback of 0.5 halves older layers on each pass. Level scales only the playback,
            // never what is stored.
            t.content[t.position] = x + v * t.feedback;
        }
        if (++t.position == t.length) t.position = 0;
        return v * t.level;
    }
    case LoopState::empty:
    case LoopState::stopped:
        return 0.0f;
    }
    return 0.0f;
}

void Looper::process_stereo(std::span<float> left, std::span<float> right) noexcept {
    before_buffer();
    const std::size_t n = std::min(left.size(), right.size());
    for (std::size_t i = 0; i < n; ++i) {
        // Taken before the playback is added, so the tracks record the block's input and not each
        // other.
        const float x = (left[i] + right[i]) / 2;
        float sum = 0;
        for (LoopTrack& t : tracks_) sum += step(t, x);
        left[i] += sum;
        right[i] += sum;
    }
    publish();
}

void Looper::process_mono(std::span<float> buffer) noexcept {
    before_buffer();
    for (float& sample : buffer) {
        const float x = sample;
        float sum = 0;
        for (LoopTrack& t : tracks_) sum += step(t, x);
        sample = x + sum;
    }
    publish();
}

void Looper::advance(std::size_t frames) noexcept {
    for (LoopTrack& t : tracks_) {
        if (t.state != LoopState::playing && t.state != LoopState::overdubbing) continue;
        // Both states imply a length of at least 1, so the modulo never divides by zero. Position
        // 900 in a loop of 1000 moves to 150 after 250 frames.
        t.position = static_cast<std::uint32_t>((t.position + frames) % t.length);
        t.seam = frames >= t.seam ? 0 : t.seam - static_cast<std::uint32_t>(frames);
    }
    publish();
}

void Looper::publish() noexcept {
    if (!meter_) return;
    for (std::size_t i = 0; i < track_count; ++i) {
        const LoopTrack& t = tracks_[i];
        LooperMeter::Track& m = meter_->tracks[i];
        m.state.store(static_cast<std::uint32_t>(t.state), std::memory_order_relaxed);
        // A track has no length until its loop closes, so the samples recorded so far stand in for
        // it.
        m.length.store(t.state == LoopState::recording ? t.position : t.length, std::memory_order_relaxed);
        m.position.store(t.position, std::memory_order_relaxed);
    }
}

}  // namespace ondrel::engine

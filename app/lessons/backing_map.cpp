/*
 * Converts between tab positions in clicks and seconds of a backing track. The map adds up the bar
 * lengths once into a table of bar starts, and both directions look up the bar there and go on
 * linearly within it.
 */
#include "app/lessons/backing_map.hpp"

#include "app/engine/asset_id.hpp"
#include "app/engine/wav.hpp"

#include <algorithm>
#include <utility>

namespace ondrel::app {

BackingTrack::BackingTrack(std::string name, std::vector<std::uint8_t> bytes, double seconds, double start,
                           double tempo)
    : name_(std::move(name)),
      body_(std::make_shared<Body>(Body{std::move(bytes), std::nullopt, std::nullopt})),
      seconds_(seconds),
      start_(start),
      tempo_(tempo) {}

const std::string& BackingTrack::text() const {
    if (!body_->text) body_->text = base64Of(body_->bytes);
    return *body_->text;
}

const std::string& BackingTrack::asset() const {
    if (!body_->asset) body_->asset = assetIdOf(text());
    return *body_->asset;
}

// The copy shares the body, so base64 text or an id made through either track serves both.
BackingTrack BackingTrack::copyWith(std::optional<double> start, std::optional<double> tempo) const {
    BackingTrack copy = *this;
    copy.start_ = start.value_or(start_);
    copy.tempo_ = tempo.value_or(tempo_);
    return copy;
}

BackingMap BackingTrack::mapFor(const Tab& tab) const {
    return BackingMap(tab, start_, tempo_);
}

// The table has one entry more than there are bars. It reads tab_, because the parameter has been
// moved from.
BackingMap::BackingMap(Tab tab, double start, double tempo) : tab_(std::move(tab)), start_(start), tempo_(tempo) {
    const auto bars = static_cast<std::int64_t>(tab_.bars().size());
    entries_.reserve(static_cast<std::size_t>(bars) + 1);
    entries_.push_back(start_);
    for (std::int64_t i = 0; i < bars; ++i) entries_.push_back(entries_.back() + tab_.beatsOf(i) * periodOf(i));
}

// The bar's tempo is scaled by track tempo over tab tempo. With a tab at 100, a bar at 50 and a
// track at 120, that is 60 quarters per minute, so 1 second per quarter and 0.5 per click in unit
// 8.
double BackingMap::periodOf(std::int64_t bar) const {
    return 60.0 / (tab_.tempoAt(bar) * tempo_ / tab_.tempo()) * 4.0 / tab_.unitOf(bar);
}

double BackingMap::secondsOf(double x) const {
    const auto last = static_cast<std::int64_t>(tab_.bars().size()) - 1;
    if (x < 0) return start_ + x * periodOf(0);
    if (x >= tab_.length()) return entries_.back() + (x - tab_.length()) * periodOf(last);
    const std::int64_t i = std::clamp<std::int64_t>(tab_.barNumberAt(x), 0, last);
    return entries_[static_cast<std::size_t>(i)] + (x - tab_.barStart(i)) * periodOf(i);
}

double BackingMap::clickAt(double s) const {
    const auto last = static_cast<std::int64_t>(tab_.bars().size()) - 1;
    if (s < start_) return (s - start_) / periodOf(0);
    if (s >= entries_.back()) return tab_.length() + (s - entries_.back()) / periodOf(last);
    // The last bar whose entry is at or before s.
    const auto after = std::upper_bound(entries_.begin(), entries_.end(), s);
    // With entries 0, 2 and 4, second 2 finds the entry 4 and steps back to bar 1, so a boundary
    // belongs to the bar it opens.
    const auto i = std::clamp<std::int64_t>(after - entries_.begin() - 1, 0, last);
    return tab_.barStart(i) + (s - entries_[static_cast<std::size_t>(i)]) / periodOf(i);
}

}  // namespace ondrel::app

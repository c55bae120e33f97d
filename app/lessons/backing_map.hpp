#pragma once
// A WAV backing track tied to the bars of a tablature: the track itself (its bytes and the asset
// id under which the engine keeps it) and the map between tab positions (clicks) and seconds of
// the track.
#include "app/lessons/tab.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ondrel::app {

class BackingMap;

class BackingTrack {
  public:
    // start: the second of the track at which the tab's first bar begins; tempo: the track's tempo
    // in quarter notes per minute where the tab has its base tempo.
    BackingTrack(std::string name, std::vector<std::uint8_t> bytes, double seconds, double start, double tempo);

    const std::string& name() const { return name_; }
    const std::vector<std::uint8_t>& bytes() const { return body_->bytes; }
    double seconds() const { return seconds_; }
    double start() const { return start_; }
    double tempo() const { return tempo_; }
    // The base64 of the bytes and its asset id, made once on first use and shared by copies.
    const std::string& text() const;
    const std::string& asset() const;

    BackingTrack copyWith(std::optional<double> start, std::optional<double> tempo = std::nullopt) const;
    BackingMap mapFor(const Tab& tab) const;

  private:
    struct Body {
        std::vector<std::uint8_t> bytes;
        std::optional<std::string> text;
        std::optional<std::string> asset;
    };
    std::string name_;
    std::shared_ptr<Body> body_;
    double seconds_ = 0;
    double start_ = 0;
    double tempo_ = 0;
};

class BackingMap {
  public:
    BackingMap(Tab tab, double start, double tempo);

    const Tab& tab() const { return tab_; }
    // The second of the track at which each bar starts, and last the end of the tab.
    const std::vector<double>& entries() const { return entries_; }
    // Seconds per click of bar index i in the track.
    double periodOf(std::int64_t bar) const;
    // The second of the track at position x (clicks), before the first bar and past the end at the
    // first and the last bar's period.
    double secondsOf(double x) const;
    // The position (clicks) at second s of the track.
    double clickAt(double s) const;

  private:
    Tab tab_;
    double start_ = 0;
    double tempo_ = 0;
    std::vector<double> entries_;
};

}  // namespace ondrel::app

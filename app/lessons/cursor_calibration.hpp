#pragma once
// Measures how late the user hears the engine's clicks: the engine clicks at 60 beats a minute,
// the user taps along, and the median offset of the newest eight taps is the cursor latency the
// workout run uses. Times are seconds on the controller's clock. Everything runs on the UI thread.
#include "app/lessons/click_clock.hpp"
#include "app/rig/rig_controller.hpp"

#include <QCoroTask>
#include <QObject>

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>

namespace ondrel::app {

class CursorCalibration : public QObject {
    Q_OBJECT
  public:
    static constexpr std::size_t kept = 8;

    // The controller outlives the calibration; time is its clock unless another is given.
    explicit CursorCalibration(RigController& controller, Clock* time = nullptr, QObject* parent = nullptr);
    ~CursorCalibration() override;

    // Saves the engine's metronome and restarts it at 60 bpm, 4 of 4, nothing dropped.
    QCoro::Task<> start();
    // One tap: its offset from the nearest click of the newest one heard.
    void tap();
    // The median tap offset in seconds; none below four taps.
    std::optional<double> measured() const;
    // The click position now, heard `latency` seconds late; 0 before any click.
    double cursor(double latency) const;
    // Puts the saved metronome back.
    QCoro::Task<> stop();
    void dispose();

    bool running() const { return running_; }
    std::int64_t clicks() const { return clicks_; }
    const std::deque<double>& offsets() const { return offsets_; }

  signals:
    void changed();

  private:
    double now() const;
    void onMeters();
    void stopListening();

    RigController& controller_;
    Clock& time_;
    bool running_ = false;
    std::optional<Metronome> saved_;
    std::optional<std::uint64_t> startedMeters_;
    std::int64_t lastCount_ = 0;
    std::int64_t clicks_ = 0;
    ClickClock clock_;
    std::deque<double> offsets_;
    QMetaObject::Connection listening_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace ondrel::app

#pragma once
// One audio example of a theory lesson (a WAV file) played through the engine's backing-track
// player, with pause, restart, loop and a slower speed. It follows the engine's backing position
// in the meters while it plays. Everything runs on the UI thread.
#include "app/rig/rig_controller.hpp"

#include <QCoroTask>
#include <QObject>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ondrel::app {

class AudioExample : public QObject {
    Q_OBJECT
  public:
    // The controller outlives the example.
    AudioExample(RigController& controller, std::string name, std::vector<std::uint8_t> bytes,
                 QObject* parent = nullptr);
    ~AudioExample() override;

    // Starts or continues playback; nothing when the engine has no backing player.
    QCoro::Task<> play();
    QCoro::Task<> pause();
    void restart();
    void setLoop(bool on);
    // Kept within 0.5 .. 1.0.
    void setSpeed(double speed);
    // The screen went away: a play still waiting for the engine does not start playback.
    void leave();
    void dispose();

    const std::string& name() const { return name_; }
    double seconds() const { return seconds_; }
    bool playing() const { return playing_; }
    bool looping() const { return loop_; }
    double speed() const { return speed_; }
    double position() const { return position_; }
    const std::optional<std::string>& error() const { return error_; }
    const std::string& asset() const;

  signals:
    void changed();

  private:
    const std::string& text() const;
    // Asks for playback from `at`; a refusal stops the example with its detail.
    QCoro::Task<> playFrom(double at);
    void refused(const std::string& detail);
    void follow();
    void listen();
    void stopListening();

    RigController& controller_;
    std::string name_;
    std::vector<std::uint8_t> bytes_;
    double seconds_ = 0;
    bool playing_ = false;
    bool loop_ = true;
    double speed_ = 1.0;
    double position_ = 0;
    std::optional<std::string> error_;
    bool put_ = false;
    bool left_ = false;
    mutable std::optional<std::string> text_;
    mutable std::optional<std::string> asset_;
    std::optional<std::uint64_t> playedMeters_;  // the meters count when playback was last asked for
    QMetaObject::Connection listening_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace ondrel::app

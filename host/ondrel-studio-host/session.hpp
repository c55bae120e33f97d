#pragma once
// Session: the engine with the audio backend that feeds it, the MIDI ports, the settings last
// opened and the "watch" flags the host keeps itself. It turns command lines, MIDI input and ticks
// into reply lines, and carries out "set_audio", the one command the engine cannot.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ondrel-studio-host/backend.hpp"
#include "ondrel-studio-host/event_channel.hpp"
#include "ondrel-studio-host/main_loop.hpp"
#include "ondrel-studio/engine.hpp"

namespace ondrel::host {

// The host's MIDI ports. Its input callbacks post MidiInEvents on the event channel.
class MidiPorts {
public:
    virtual ~MidiPorts() = default;
    // Brings the connections in step with the ports present; none when it cannot tell.
    virtual std::optional<std::vector<protocol::MidiDevice>> ports() = 0;
    // Failures are not reported.
    virtual void send(std::string_view port, const std::vector<std::uint8_t>& bytes) = 0;
};

std::vector<std::string> to_lines(const std::vector<protocol::Message>& messages);

class Session final : public LoopSession {
public:
    // No audio device, no backend, no MIDI.
    static std::unique_ptr<Session> silent();
    // A device session that opens nothing until "set_audio".
    static std::unique_ptr<Session> deferred(std::unique_ptr<AudioBackend> backend);
    // A device session that opens the default devices at once.
    static std::unique_ptr<Session> open_default(std::unique_ptr<AudioBackend> backend);
    ~Session() override;

    void attach_midi(std::unique_ptr<MidiPorts> midi);

    std::vector<std::string> handle_line(std::string_view line) override;
    // A request that has been read; what handle_line does after parsing.
    std::vector<protocol::Message> handle_request(const protocol::Request& request);
    std::vector<std::string> handle_midi(std::string_view port, const std::vector<std::uint8_t>& bytes) override;
    std::vector<std::string> tick() override;
    // A voice take that ends is made ready off the main thread; its request's lines are held.
    bool holding() const override { return engine_.take_finishing(); }
    std::vector<std::string> release(Instant until) override;
    void close() override;

    // Success gives the messages to send (one "state").
    Result<std::vector<protocol::Message>> open_audio(const AudioSettings& asked);

    engine::Engine& engine() { return engine_; }
    const AudioSettings& settings() const { return settings_; }
    bool opened() const { return opened_; }

private:
    explicit Session(std::unique_ptr<AudioBackend> backend);
    Result<Inspection> inspect(const AudioSettings& asked);
    std::vector<protocol::Message> release_messages(Instant until);
    Result<void> start(const AudioSettings& settings, engine::AudioState state);
    std::vector<protocol::Message> set_audio(std::uint32_t request, const protocol::Command::SetAudio& c);
    // Opens the audio again with the remembered settings; while that fails, the sound is lost and
    // the tick tries again about once a second.
    std::vector<protocol::Message> reopen();
    std::pair<std::uint64_t, std::uint32_t> midi_time() const;
    void send_midi();

    engine::Engine engine_;
    std::unique_ptr<AudioBackend> backend_;  // none in the silent session
    AudioSettings settings_;
    Instant midi_sync_at_;
    Instant midi_clock_;
    std::unique_ptr<MidiPorts> midi_;
    std::vector<protocol::Message> held_;  // the rest of the request whose take is being finished
    bool meters_watched_ = false;
    bool opened_ = false;
    bool lost_ = false;  // opened, but the last reopening failed
    int lost_ticks_ = 0;
    bool midi_watched_ = false;
};

}  // namespace ondrel::host

#pragma once
// Session: the engine with the audio backend that feeds it, the MIDI ports, the settings last
// opened and the "watch" flags the host keeps itself. It turns command lines, MIDI input and ticks
// into reply lines, and carries out "set_audio", the one command the engine cannot.
#include <chrono>
#include <cstdint>
#include <deque>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ondrel-studio-host/backend.hpp"
#include "ondrel-studio-host/event_channel.hpp"
#include "ondrel-studio-host/main_loop.hpp"
#include "ondrel-studio-host/server_calls.hpp"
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
    // The ports that a connection of ours was made to, or made to again, since the last call: a
    // controller that came (back) and shows nothing of the rig yet.
    virtual std::vector<std::string> take_linked() { return {}; }
    // The connections others made to our MIDI ports, as the engine's port links: those there now
    // and those kept until both ends are back. None when the MIDI system does not tell.
    virtual std::optional<std::vector<protocol::PortLink>> links() const { return std::nullopt; }
    // Connections an earlier engine's MIDI ports had, made once both ends are there; links of
    // other ports are passed over. Any thread.
    virtual void keep_links(const std::vector<protocol::PortLink>&) {}
};

// The detail of the refusal of a numbered request that does not read, naming the field at fault.
std::string refusal_detail(const protocol::RequestReading& reading);

std::vector<std::string> to_lines(const std::vector<protocol::Message>& messages);

class Session final : public LoopSession {
public:
    // No audio device, no backend, no MIDI.
    static std::unique_ptr<Session> silent();
    // The same, its voice takes analysed by the caller's workers (see Engine): a program that makes
    // many silent sessions starts the workers once.
    static std::unique_ptr<Session> silent(std::shared_ptr<engine::TakeAnalysisPool> analysis);
    // A device session that opens nothing until "set_audio".
    static std::unique_ptr<Session> deferred(std::unique_ptr<AudioBackend> backend);
    // A device session that opens the default devices at once.
    static std::unique_ptr<Session> open_default(std::unique_ptr<AudioBackend> backend);
    ~Session() override;

    void attach_midi(std::unique_ptr<MidiPorts> midi);

    // With this on, a request that builds blocks (which may take seconds for a large circuit) runs
    // on a thread of its own while the loop goes on: "get_state" is answered at once with the rig
    // as it stood before that request, every other line and MIDI input waits its turn behind it,
    // so the rig still changes in the order asked, and the lines of the request come at the first
    // event or tick after it has ended; `wake` is told when it ends, so that its answer goes at
    // once. Ticks report nothing meanwhile. Off: every request is answered before handle_line
    // returns.
    void build_off_the_loop(bool on, EventSender wake = {}) {
        off_loop_builds_ = on;
        wake_ = std::move(wake);
    }
    // A request is being carried out off the main loop.
    bool building() const { return building_.has_value(); }

    std::vector<std::string> handle_line(std::string_view line) override;
    std::vector<std::string> handle_cut_line(std::string_view start) override;
    // A request that has been read; what handle_line does after parsing.
    std::vector<protocol::Message> handle_request(const protocol::Request& request);
    std::vector<std::string> handle_midi(std::string_view port, const std::vector<std::uint8_t>& bytes) override;
    std::vector<std::string> tick() override;
    std::vector<std::string> handle_built() override { return take_built(); }
    // A voice take that ends is made ready off the main thread; its request's lines are held.
    bool holding() const override { return !building_ && engine_.take_finishing(); }
    std::vector<std::string> release(Instant until) override;
    void close() override;

    // Success gives the messages to send (one "state"). Each call into the backend is given up at
    // the deadline, when the sound server does not answer. With `same_devices`, a device the
    // settings name that is not there fails the opening, where otherwise another is taken.
    Result<std::vector<protocol::Message>> open_audio(const AudioSettings& asked, Instant deadline,
                                                      bool same_devices = false);
    Result<std::vector<protocol::Message>> open_audio(const AudioSettings& asked) {
        return open_audio(asked, Clock::now() + device_wait);
    }

    // How long a request waits for the sound server before it is refused.
    static constexpr std::chrono::milliseconds device_wait{1500};

    engine::Engine& engine() { return engine_; }
    const AudioSettings& settings() const { return settings_; }
    bool opened() const { return opened_; }

private:
    explicit Session(std::unique_ptr<AudioBackend> backend,
                     std::shared_ptr<engine::TakeAnalysisPool> analysis = nullptr);
    Result<Inspection> inspect(const AudioSettings& asked, Instant deadline);
    std::vector<protocol::Message> release_messages(Instant until);
    Result<void> start(const AudioSettings& settings, engine::AudioState state, Instant deadline);
    Result<void> stop(Instant deadline);
    // The refusal's detail while the sound server does not answer.
    std::string unanswered() const;
    // The device check of a tick: a device that went away, or audio that stays lost, is looked at
    // off the main thread first, and reopened once it answers.
    std::vector<protocol::Message> check_devices();
    void probe_devices();
    std::vector<protocol::Message> take_probe();
    // The MIDI port sync of a tick, made off the main thread; its lines at the first tick after it ended.
    std::vector<protocol::Message> sync_midi();
    std::vector<protocol::Message> take_midi_sync();
    std::vector<protocol::Message> set_audio(std::uint32_t request, const protocol::Command::SetAudio& c);
    // Opens the audio again with the remembered settings, on the same devices; while that fails
    // (a device is still away), the sound is lost and the tick tries again about once a second.
    std::vector<protocol::Message> reopen();
    std::pair<std::uint64_t, std::uint32_t> midi_time() const;
    void send_midi();
    std::vector<std::string> answer(const protocol::Request& request);
    std::vector<std::string> midi_lines(std::string_view port, const std::vector<std::uint8_t>& bytes);
    // The lines of the request built off the loop once it has ended, then those of what waited
    // behind it, up to the next request that builds off the loop; none while it runs.
    std::vector<std::string> take_built();

    engine::Engine engine_;
    // None in the silent session. Reached from the main thread only while audio_calls_ is idle.
    std::shared_ptr<AudioBackend> backend_;
    std::unique_ptr<ServerCalls> audio_calls_;
    std::string server_name_;  // the backend's, as read while nothing else reached it
    // The inspection that tells whether the lost devices answer again.
    std::shared_ptr<std::optional<Result<Inspection>>> probe_;
    AudioSettings settings_;
    Instant midi_sync_at_;
    Instant midi_clock_;
    // Reached from the main thread only while midi_calls_ is idle.
    std::shared_ptr<MidiPorts> midi_;
    std::unique_ptr<ServerCalls> midi_calls_;
    struct MidiSync {
        std::optional<std::vector<protocol::MidiDevice>> devices;
        std::vector<std::string> linked;
        std::optional<std::vector<protocol::PortLink>> links;
    };
    std::optional<std::vector<protocol::PortLink>> midi_links_;  // as the last port sync told them
    std::shared_ptr<std::optional<MidiSync>> midi_sync_;  // the port sync under way
    std::vector<protocol::Message> held_;  // the rest of the request whose take is being finished
    struct Building {
        std::future<std::vector<protocol::Message>> messages;
        protocol::RigState before;  // what "get_state" answers meanwhile
    };
    // While it is set, only the worker reaches the engine.
    std::optional<Building> building_;
    struct MidiInput {
        std::string port;
        std::vector<std::uint8_t> bytes;
    };
    std::deque<std::variant<protocol::Request, MidiInput>> waiting_;  // in the order they came
    bool off_loop_builds_ = false;
    EventSender wake_;  // told when a request carried out off the loop has ended
    bool meters_watched_ = false;
    bool opened_ = false;
    bool lost_ = false;  // opened, but the devices went away and are not open again yet
    bool lost_told_ = false;  // the failure to reopen them has been logged
    int lost_ticks_ = 0;
    bool stream_silent_ = false;  // the backend's stream was open but not called, when last asked
    // The connections the stream's ports keep, as the backend last told them or as "set_audio"
    // brought them from an earlier engine; given to every stream opened.
    std::vector<protocol::PortLink> port_links_;
    std::optional<std::vector<protocol::PortLink>> links_told_;  // in the meters; none after an open
    bool midi_watched_ = false;
};

}  // namespace ondrel::host

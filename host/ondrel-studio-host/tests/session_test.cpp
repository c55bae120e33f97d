/*
 * Drives a Session through requests, raw lines and ticks, and checks both the messages it returns
 * and what it did to the devices behind it. The silent sessions need no backend; a test that hands
 * over a FakeBackend keeps a pointer to its Log, through which it injects failures and reads back
 * the starts. One test runs PortableBackend over a fake host instead, so that finding devices by
 * their id is covered too. The tests call tick() themselves, so retries are counted in ticks; only
 * the test with hanging devices also depends on the real clock.
 */
#include "ondrel-studio-host/session.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "ondrel-studio-host/hardware.hpp"
#include "ondrel-studio-host/tests/fake_facility.hpp"

namespace ondrel::host {
namespace {

namespace p = ondrel::protocol;
using C = p::Command;

// A backend with two devices, rates 44100 and 48000 and sizes 128 and 256.
struct FakeBackend final : AudioBackend {
    // The backend is moved into the session, so what the tests set and read lives here, in an
    // object that both sides hold. The pointer must be copied before the move.
    struct Log {
        // Settings of the starts that succeeded, oldest first. A failed start adds nothing, so the
        // size counts opened streams and not attempts.
        std::vector<AudioSettings> started;
        int stops = 0;
        // 99 is no channel that a test expects, so reading 0 later proves that set_input_channel()
        // was called.
        std::uint32_t channel = 99;
        bool gone = false;
        bool fail_next_start = false;
        int failing_starts = 0;  // starts that fail from now on
        std::optional<AudioSettings> running;  // what stats() reports
        // Kept apart from `held`, which stop() clears, so a test can still read the messages of
        // the latest stream.
        std::shared_ptr<engine::AudioShared> stream_shared;
        std::optional<std::shared_future<void>> hang;  // inspections wait for it, as on a stopped server
    };
    std::shared_ptr<Log> log = std::make_shared<Log>();
    engine::AudioState held;

    // Fills empty names and zeros with defaults and passes other values on unchecked: {"", "",
    // 44100, 0} comes back as in, out, 44100 and 256, while 96000 comes back as 96000 although it
    // is not listed. Refusing unlisted values is therefore up to the session.
    Result<Inspection> inspect(const AudioSettings& asked) override {
        // Blocks whichever thread makes the call. Once set, the shared future stays ready, so
        // later inspections pass at once without `hang` being cleared.
        if (log->hang) log->hang->wait();
        Inspection i;
        i.io.input_devices = {{"in", "Interface in"}};
        i.io.output_devices = {{"out", "Interface out"}};
        i.io.sample_rates = {44100, 48000};
        i.io.buffer_sizes = {128, 256};
        i.io.inputs = {{"1", "Input 1"}, {"2", "Input 2"}, {"3", "Input 3"}};
        i.settings = asked;
        if (i.settings.input_device.empty()) i.settings.input_device = "in";
        if (i.settings.output_device.empty()) i.settings.output_device = "out";
        if (i.settings.sample_rate == 0) i.settings.sample_rate = 48000;
        if (i.settings.buffer_size == 0) i.settings.buffer_size = 256;
        i.io.input_device = i.settings.input_device;
        i.io.output_device = i.settings.output_device;
        i.io.sample_rate = i.settings.sample_rate;
        i.io.buffer_size = i.settings.buffer_size;
        return i;
    }
    // The injected failures come before anything is recorded. One counts itself down and the other
    // clears itself, so a test need not switch them off for a later start to work.
    Result<void> start(const AudioSettings& s, engine::AudioState state) override {
        if (log->failing_starts > 0) {
            --log->failing_starts;
            return error("the device is busy");
        }
        if (log->fail_next_start) {
            log->fail_next_start = false;
            return error("the device is busy");
        }
        log->started.push_back(s);
        // `state` is given away here, so the line below must read the shared part from `held`.
        held = std::move(state);
        log->stream_shared = held.shared;
        return {};
    }
    void stop() override {
        ++log->stops;
        // Lets go of the stream's state; latency() then has nothing to report until the next
        // start.
        held = {};
    }
    void set_input_channel(std::uint32_t index) override { log->channel = index; }
    // Reading the loss clears it, so one unplugging is reported once, however many ticks follow.
    bool device_gone() override { return std::exchange(log->gone, false); }
    std::optional<BackendLatency> latency() override {
        if (!held.shared) return std::nullopt;
        return BackendLatency{1.5f, 0.5f, 2.0f};
    }
    // Empty unless a test fills `running`, which then plays a device that runs at other settings
    // than those it was opened with.
    std::optional<AudioSettings> stats() override { return log->running; }
};

// Needs at least one message, as back() on an empty reply is undefined.
std::string last_type(const std::vector<p::Message>& m) { return std::string(p::message_type(m.back())); }

// An accepted change answers with the state and then `done`, a refused one with the refusal alone.
// A buffer size of 0 is let through, while a rate or a device name has to be one that is offered.
TEST(SilentSession, OffersOnlyItsOneRate) {
    auto s = Session::silent();
    EXPECT_TRUE(s->opened());
    EXPECT_EQ(s->engine().io().sample_rates, std::vector<std::uint32_t>{48000});
    const auto accepted = s->handle_request({1, {C::SetAudio{"", "", 48000, 0, {}}}});
    ASSERT_EQ(accepted.size(), 2u);
    EXPECT_EQ(p::message_type(accepted[0]), "state");
    EXPECT_EQ(std::get<p::Done>(accepted[1]).request, 1u);
    const auto refused = s->handle_request({2, {C::SetAudio{"", "", 44100, 0, {}}}});
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(std::get<p::Refused>(refused[0]).detail, "not among what this engine offers: 48000 Hz, not 44100 Hz");
    const auto unknown = s->handle_request({3, {C::SetAudio{"x", "", 48000, 0, {}}}});
    ASSERT_EQ(unknown.size(), 1u);
    EXPECT_EQ(std::get<p::Refused>(unknown[0]).detail, "not among what this engine offers: no input device `x`");
}

// The number is enough for a refusal: it is found even where the rest does not read, be it a value
// out of range (-4 for an unsigned byte) or JSON that breaks off inside a list.
TEST(SilentSession, ANumberedRequestThatDoesNotReadIsRefusedNamingTheField) {
    auto s = Session::silent();
    EXPECT_EQ(s->handle_line(R"({"id":4,"type":"set_metronome","metronome":{"on":true,"bpm":90,"beats":-4,"unit":4,"volume":1}})"),
              std::vector<std::string>{
                  R"({"type":"refused","request":4,"reason":"unsupported","detail":"field `metronome.beats` does not read: invalid value: integer `-4`, expected u8"})"});
    EXPECT_EQ(s->handle_line(R"({"id":5,"type":"set_rig","setup":{"blocks":[)"),
              std::vector<std::string>{
                  R"({"type":"refused","request":5,"reason":"unsupported","detail":"the request does not read: EOF while parsing a list"})"});
    // Without a number there is no one to answer.
    EXPECT_TRUE(s->handle_line(R"({"type":"get_state"})").empty());
    EXPECT_TRUE(s->handle_line("not json").empty());
    // A line too long to be read is refused when its start holds the number.
    EXPECT_EQ(s->handle_cut_line(R"( {"id":6,"type":"put_asset","asset":"00","text":"aaaa)"),
              std::vector<std::string>{R"({"type":"refused","request":6,"reason":"unsupported","detail":"the request line is longer than 268435456 bytes"})"});
    // No number in the part that was kept, so there is no answer, just as for whole lines without
    // one.
    EXPECT_TRUE(s->handle_cut_line(R"({"type":"put_asset","text":"aaaa)").empty());
}

// Exactly one line per watched tick: nothing else goes out beside it.
TEST(SilentSession, MetersGoOutOnlyWhileWatchedAndWithoutLatency) {
    auto s = Session::silent();
    EXPECT_TRUE(s->tick().empty());
    s->handle_request({1, {C::Watch{.meters = true}}});
    const auto lines = s->tick();
    ASSERT_EQ(lines.size(), 1u);
    s->handle_request({2, {C::Watch{.meters = false}}});
    EXPECT_TRUE(s->tick().empty());
}

TEST(DeviceSession, DeferredOpensNothingUntilSetAudio) {
    auto backend = std::make_unique<FakeBackend>();
    auto log = backend->log;
    auto s = Session::deferred(std::move(backend));
    EXPECT_TRUE(log->started.empty());
    EXPECT_FALSE(s->opened());
    // The choices are known before any start, because the backend has already been inspected; the
    // 256 below is the default that inspect() filled in.
    EXPECT_EQ(s->engine().io().sample_rates, (std::vector<std::uint32_t>{44100, 48000}));
    EXPECT_EQ(s->settings().buffer_size, 256u);

    // inspect() would turn a rate of 0 into 48000, so this refusal shows that the asked value
    // itself is held against the list.
    EXPECT_EQ(last_type(s->handle_request({1, {C::SetAudio{"", "", 0, 0, {}}}})), "refused");  // 0 is no listed rate
    EXPECT_EQ(last_type(s->handle_request({2, {C::SetAudio{"", "", 48000, 512, {}}}})), "refused");
    const auto ok = s->handle_request({3, {C::SetAudio{"in", "out", 44100, 128, {}}}});
    EXPECT_EQ(last_type(ok), "done");
    ASSERT_EQ(log->started.size(), 1u);
    EXPECT_EQ(log->started[0].sample_rate, 44100u);
    EXPECT_EQ(s->engine().rate(), 44100.0);
    EXPECT_EQ(log->channel, 0u);
}

// The first start is the one of open_default() at 48000. The one at 44100 fails and is not
// recorded, and the reopening at 48000 then goes through as started[1]. The client gets the state
// first and then the reason for the refusal.
TEST(DeviceSession, AFailedSetAudioReopensTheLastGoodSettings) {
    auto backend = std::make_unique<FakeBackend>();
    auto log = backend->log;
    auto s = Session::open_default(std::move(backend));
    ASSERT_TRUE(s->opened());
    log->fail_next_start = true;
    const auto reply = s->handle_request({1, {C::SetAudio{"", "", 44100, 0, {}}}});
    ASSERT_EQ(reply.size(), 2u);
    EXPECT_EQ(p::message_type(reply[0]), "state");
    EXPECT_EQ(std::get<p::Refused>(reply[1]).detail, "the device is busy");
    ASSERT_EQ(log->started.size(), 2u);
    EXPECT_EQ(log->started[1].sample_rate, 48000u);
    EXPECT_EQ(s->engine().rate(), 48000.0);
}

// Port "3" is the third input and so index 2. Port "9" is not among the three that the backend
// lists; its refusal has to leave the channel where it was.
TEST(DeviceSession, TheInputChannelFollowsAnAcceptedPort) {
    auto backend = std::make_unique<FakeBackend>();
    auto log = backend->log;
    auto s = Session::open_default(std::move(backend));
    EXPECT_EQ(last_type(s->handle_request({1, {C::SetSource{p::Source{p::Source::Port{"3"}}}}})), "done");
    EXPECT_EQ(log->channel, 2u);
    EXPECT_EQ(s->settings().port, "3");
    EXPECT_EQ(last_type(s->handle_request({2, {C::SetSource{p::Source{p::Source::Port{"9"}}}}})), "refused");
    EXPECT_EQ(log->channel, 2u);
}

// Ports count from 1 and indices from 0. Text that is not a whole number in full ("3a", "x", "")
// falls back to the first channel, and so does "0", which must not wrap around to a huge unsigned
// index.
TEST(DeviceSession, PortIndices) {
    struct Case {
        const char* port;
        std::uint32_t index;
    } cases[] = {{"3", 2}, {"+3", 2}, {"1", 0}, {"0", 0}, {"", 0}, {"x", 0}, {"-1", 0}, {"3a", 0}};
    for (const auto& c : cases) EXPECT_EQ(port_index(c.port), c.index) << c.port;
}

// As the inspection answers at once here, a single tick notices the loss, looks at the devices and
// opens them again.
TEST(DeviceSession, AGoneDeviceIsReopenedWithTheSameSettings) {
    auto backend = std::make_unique<FakeBackend>();
    auto log = backend->log;
    auto s = Session::open_default(std::move(backend));
    log->gone = true;
    const auto lines = s->tick();
    EXPECT_EQ(lines.size(), 1u);  // the state of the reopen
    ASSERT_EQ(log->started.size(), 2u);
    EXPECT_EQ(log->started[1], log->started[0]);
}

TEST(DeviceSession, LostAudioIsTriedAgainAboutEverySecondWithOneLineForAllItsFailures) {
    auto backend = std::make_unique<FakeBackend>();
    auto log = backend->log;
    auto s = Session::open_default(std::move(backend));
    log->gone = true;
    log->failing_starts = 3;  // the reopen at the loss and two more tries fail
    ::testing::internal::CaptureStderr();
    int ticks = 0;
    std::vector<std::string> lines;
    // Bounded, so that a session that never reopens fails the count below and does not loop for
    // ever.
    while (lines.empty() && ticks < 200) {
        lines = s->tick();
        ++ticks;
    }
    // Tick 1 sees the loss and fails to reopen, ticks 31 and 61 use up the two other failures, and
    // tick 91 succeeds: 1 + 3 * 30.
    EXPECT_EQ(ticks, 1 + 3 * 30);
    ASSERT_EQ(lines.size(), 1u);  // the state of the reopen that worked
    EXPECT_NE(lines[0].find("\"type\":\"state\""), std::string::npos) << lines[0];
    EXPECT_EQ(log->started.size(), 2u);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "ondrel-studio-host: a device went away\nondrel-studio-host: no sound: the device is busy\n");
    // 100 ticks span three of the 30-tick gaps between tries, so a retry still pending would show.
    for (int i = 0; i < 100; ++i) EXPECT_TRUE(s->tick().empty());  // found again: no more tries
    EXPECT_EQ(log->started.size(), 2u);
}

// Touches no samples: the test below looks at which streams are opened, not at what they play.
void pass_through(engine::AudioState&, float*, float*, std::size_t) noexcept {}

// A chosen device that goes away is not traded for another: the sound stays lost while it is away,
// and it opens again once it is back, on the portable path's devices as they are looked up afresh.
TEST(DeviceSession, AChosenDeviceThatGoesAwayOpensAgainWhenItComesBack) {
    using testing::FakeDevice;
    auto host = std::make_shared<testing::FakeHost>();
    auto speakers = std::make_shared<FakeDevice>("Speakers", "fake:speakers");
    auto usb = std::make_shared<FakeDevice>("USB Interface", "fake:usb");
    // Both devices can play, but only the USB one gets an input further down. The speakers are the
    // default output, so a fallback to the default would open them and be noticed.
    for (const auto& d : {speakers, usb}) {
        d->default_output = DeviceConfig{2, 48000};
        d->output_ranges = std::vector{testing::range(2, 44100, 48000)};
    }
    usb->default_input = DeviceConfig{2, 48000};
    usb->input_ranges = std::vector{testing::range(2, 44100, 48000)};
    host->inputs = {usb};
    host->outputs = {speakers, usb};
    host->default_input = usb;
    host->default_output = speakers;
    auto s = Session::deferred(std::make_unique<PortableBackend>(host, pass_through));
    const auto opened = s->handle_line(
        R"({"id":1,"type":"set_audio","input_device":"fake:usb","output_device":"fake:usb","sample_rate":48000,"buffer_size":128})");
    ASSERT_FALSE(opened.empty());
    EXPECT_NE(opened.back().find(R"("type":"done")"), std::string::npos) << opened.back();
    ASSERT_EQ(usb->streams.size(), 2u);  // input and output

    // Unplugged: its streams report it gone and the host lists it no more.
    ::testing::internal::CaptureStderr();
    usb->sink()->on_error(StreamErrorKind::device_gone, "gone");
    host->inputs.clear();
    host->outputs = {speakers};
    host->default_input.reset();
    // Long enough for several retries, each of which finds the speakers but not the chosen device.
    for (int i = 0; i < 100; ++i) (void)s->tick();
    EXPECT_FALSE(speakers->record()) << "another device was opened in its place";
    EXPECT_EQ(usb->streams.size(), 2u);
    EXPECT_EQ(s->settings().output_device, "fake:usb");

    // Plugged in again: found at the next look, and opened.
    host->inputs = {usb};
    // The default input stays unset, so the reopening has to go by the chosen id.
    host->outputs = {speakers, usb};
    std::vector<std::string> lines;
    // Stops at the tick that opens streams again; 100 ticks leave room for the wait until the next
    // retry.
    for (int i = 0; i < 100 && usb->streams.size() == 2; ++i) lines = s->tick();
    // The two streams of the first opening stay in the list, so the new input and output are
    // numbers 2 and 3.
    ASSERT_EQ(usb->streams.size(), 4u);
    EXPECT_TRUE(usb->streams[2]->alive && usb->streams[3]->alive);
    EXPECT_GE(host->refreshes, 2);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "ondrel-studio-host: a device went away\n"
              "ondrel-studio-host: no sound: no output device\n");
    s->close();
}

TEST(DeviceSession, DevicesThatDoNotAnswerAreRefusedInTimeWhileEverythingElseIsAnswered) {
    auto backend = std::make_unique<FakeBackend>();
    auto log = backend->log;
    auto s = Session::open_default(std::move(backend));
    ASSERT_TRUE(s->opened());
    // Declared after the session and so destroyed before it: if an assertion leaves the test
    // early, the abandoned promise makes the future ready and the waiting inspection is let go.
    std::promise<void> resume;
    // Set only after the session has opened, as the opening inspects the devices too and would
    // block on it.
    log->hang = resume.get_future().share();
    log->gone = true;
    ::testing::internal::CaptureStderr();
    // The devices answer nothing until `resume` below: a tick and a request that return at all
    // before it were not held by them.
    (void)s->tick();  // looks at the devices off the main thread, and goes on
    EXPECT_EQ(last_type(s->handle_request({1, {C::GetState{}}})), "done");

    const auto asked = Clock::now();
    const auto refused = s->handle_request({2, {C::SetAudio{"", "", 48000, 0, {}}}});
    const auto took = Clock::now() - asked;
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(std::get<p::Refused>(refused[0]).reason, p::Reason::unsupported);
    EXPECT_EQ(std::get<p::Refused>(refused[0]).detail, "the sound server (the audio devices) does not answer");
    EXPECT_GE(took, Session::device_wait);  // it waited for them as long as it waits, and no longer than they hang
    // Still the first opening alone: the refused request started nothing.
    EXPECT_EQ(log->started.size(), 1u);

    // Answering again, the devices are opened again by a tick, with the same settings.
    resume.set_value();
    std::vector<std::string> lines;
    // The inspection ends on another thread, so ticks alone do not bring the result; the short
    // sleeps give it about five seconds of real time.
    for (int i = 0; i < 1000 && lines.empty(); ++i) {
        lines = s->tick();
        if (lines.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(R"("type":"state")"), std::string::npos);
    ASSERT_EQ(log->started.size(), 2u);
    EXPECT_EQ(log->started[1], log->started[0]);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "ondrel-studio-host: a device went away\n");
}

// A rate of 0 reported by the running stream is not taken over, so 48000 stays and nothing is
// reopened. The size of 64 reported with it is taken, and joins the offered sizes in order.
TEST(DeviceSession, ARunningRateOfZeroIsIgnored) {
    auto backend = std::make_unique<FakeBackend>();
    auto log = backend->log;
    AudioSettings zero{"in", "out", "", 0, 64};
    log->running = zero;
    auto s = Session::open_default(std::move(backend));
    ASSERT_TRUE(s->opened());
    EXPECT_EQ(s->engine().rate(), 48000.0);
    EXPECT_EQ(s->settings().buffer_size, 64u);
    EXPECT_EQ(s->engine().io().buffer_sizes, (std::vector<std::uint32_t>{64, 128, 256}));
    EXPECT_EQ(log->started.size(), 1u);
}

// Opened at 48000, the stream reports 96000, so a second start follows at that rate. The report
// then agrees with the settings, which ends it at two starts. The rate also joins the offered
// ones, though inspect() does not list it.
TEST(DeviceSession, ARunningRateThatDiffersReopensAtThatRate) {
    auto backend = std::make_unique<FakeBackend>();
    auto log = backend->log;
    log->running = AudioSettings{"in", "out", "", 96000, 256};
    auto s = Session::open_default(std::move(backend));
    ASSERT_EQ(log->started.size(), 2u);
    EXPECT_EQ(s->engine().rate(), 96000.0);
    EXPECT_EQ(s->engine().io().sample_rates, (std::vector<std::uint32_t>{44100, 48000, 96000}));
}

TEST(DeviceSession, AStreamThatRunsReceivesTheMessages) {
    auto backend = std::make_unique<FakeBackend>();
    auto log = backend->log;
    auto s = Session::open_default(std::move(backend));
    s->handle_request({1, {C::SetLevels{1, 2}}});
    // The fake backend runs no audio thread that would take messages out, so all that were sent
    // since the start are still queued here.
    int levels = 0;
    while (auto m = log->stream_shared->messages.try_pop()) levels += std::holds_alternative<engine::GainLevels>(*m);
    EXPECT_EQ(levels, 2);  // the open's and the command's
}

}  // namespace
}  // namespace ondrel::host

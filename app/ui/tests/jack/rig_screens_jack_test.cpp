// The MIDI-learn wrapper, the rig page's learn notice, the metronome panel and the audio example
// step against the real engine host on a JACK server (dummy driver), with a JACK MIDI client of the
// test's own as the controller: a learned CC turns the wrapper's mark mapped, a CC learned again
// for another target gives the page one two-sentence notice, the engine's clicks light the beat
// circles, and a step left while it plays stops the engine's backing playback.
#include "cmake/jack_test_client.hpp"
#include "app/engine/clock.hpp"
#include "app/engine/process_transport.hpp"
#include "app/engine/tests/qt_app.hpp"
#include "app/engine/wav.hpp"
#include "app/rig/rig_controller.hpp"
#include "app/rig/tests/wait_until.hpp"
#include "app/ui/audio_step/audio_step.hpp"
#include "app/ui/metronome_dialog/metronome_panel.hpp"
#include "app/ui/midi/midi_learnable.hpp"
#include "app/ui/rig_page/rig_page.hpp"
#include "test_build.hpp"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <QCoroTask>
#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

namespace ondrel::app {
namespace {

using testing::waitUntil;

// A MIDI controller on the JACK server: "<name>:out" plays what the test queues.
class VirtualController {
  public:
    // A failed open leaves the client null, which ok() reports. The port and the callback are set
    // up before activation, since JACK may call process as soon as the client is active.
    explicit VirtualController(const char* name) {
        client_ = ondrel::testing::openTestClient(name);
        if (client_ == nullptr) return;
        out_ = jack_port_register(client_, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        jack_set_process_callback(client_, &VirtualController::process, this);
        jack_activate(client_);
        // The server may change a name that is already in use, so the port's full name is built
        // from the one it really gave.
        name_ = jack_get_client_name(client_);
    }
    ~VirtualController() {
        if (client_ == nullptr) return;
        // Deactivating ends the calls to process before the mutex and the queue they use are
        // destroyed.
        jack_deactivate(client_);
        jack_client_close(client_);
    }
    // JACK holds a pointer to this very object, so a copy or an assignment would leave two owners
    // of one client.
    VirtualController(const VirtualController&) = delete;
    VirtualController& operator=(const VirtualController&) = delete;

    bool ok() const { return client_ != nullptr && out_ != nullptr; }
    std::string outName() const { return name_ + ":out"; }
    // Called on the test's thread; the message goes out in a later process cycle, not before this
    // returns.
    void play(std::vector<std::uint8_t> message) {
        std::lock_guard lock(mutex_);
        queued_.push_back(std::move(message));
    }

  private:
    // Runs on JACK's own real-time thread, once for each cycle, and moves the queued messages into
    // the port's buffer.
    static int process(jack_nframes_t frames, void* self) {
        auto* controller = static_cast<VirtualController*>(self);
        void* out = jack_port_get_buffer(controller->out_, frames);
        // The buffer must be cleared in each cycle, also when nothing is sent, so this comes
        // before the early return.
        jack_midi_clear_buffer(out);
        // The real-time thread must not wait for the test's thread. If the lock is taken, the
        // messages stay queued for a later cycle.
        std::unique_lock lock(controller->mutex_, std::try_to_lock);
        if (!lock) return 0;
        // JACK wants the events of a cycle in order of time, so each gets the next frame: three
        // queued messages go out at frames 0, 1 and 2.
        jack_nframes_t at = 0;
        for (const std::vector<std::uint8_t>& message : controller->queued_)
            jack_midi_event_write(out, at++, message.data(), message.size());
        controller->queued_.clear();
        return 0;
    }

    jack_client_t* client_ = nullptr;
    jack_port_t* out_ = nullptr;
    std::string name_;
    // Guards the queue, which the test's thread fills and JACK's thread empties.
    std::mutex mutex_;
    std::vector<std::vector<std::uint8_t>> queued_;
};

// Answers every request for a medium with the same bytes and no problem, whichever lesson or name
// is asked for. The rig is held by reference and must outlive it.
class FixedLessons final : public MediumSource {
  public:
    FixedLessons(RigController& rig, std::vector<std::uint8_t> bytes) : rig_(rig), bytes_(std::move(bytes)) {}
    QCoro::Task<MediumLookup> medium(const LessonItem&, std::string) override {
        // The bytes are copied into the answer, so the source can be asked again.
        MediumLookup found{.bytes = bytes_, .problem = std::nullopt};
        co_return found;
    }
    RigController& rigController() override { return rig_; }

  private:
    RigController& rig_;
    std::vector<std::uint8_t> bytes_;
};

// SetUp only checks for the host; each test calls startHost itself, which lets the MIDI tests put
// their controller on the server first.
class RigScreensOnJack : public ::testing::Test {
  protected:
    void SetUp() override {
        path = QStringLiteral(ONDREL_BIN_DIR "/ondrel-studio-host");
        if (!QFile::exists(path)) GTEST_SKIP() << "the engine host is not built";
        testing::ensureQtApp();
    }
    // The host, greeted, with its audio on the server.
    void startHost() {
        transport = QCoro::waitFor(ProcessTransport::start(path, {QStringLiteral("--deferred-audio")},
                                                           [this](const QString& line) { errors += line; }));
        rig = std::make_unique<RigController>(*transport, clock);
        ASSERT_TRUE(waitUntil([&] { return rig->capabilities().has_value(); }));
        PendingReply audio = rig->request(Command{SetAudio{"", "", 48000, 128}}, true);
        ASSERT_TRUE(waitUntil([&] { return audio.isReady(); })) << errors.toStdString();
        ASSERT_FALSE(refusalOf(*audio.reply())) << refusalOf(*audio.reply())->detail;
    }
    void TearDown() override {
        rig.reset();
        transport.reset();
    }
    bool sent(std::string_view type) const {
        // A plain text search in the logged lines: it relies on there being no space after the
        // colon, and the closing quote keeps a longer type with the same beginning from matching.
        const std::string mark = "\"type\":\"" + std::string(type) + "\"";
        for (const LogEntry& entry : rig->log())
            if (entry.outgoing && entry.line.find(mark) != std::string::npos) return true;
        return false;
    }

    QString path;
    QtClock clock;
    std::unique_ptr<ProcessTransport> transport;
    std::unique_ptr<RigController> rig;
    QString errors;
};

TEST_F(RigScreensOnJack, aControllersCcDuringALearnTurnsTheMarkMapped) {
    VirtualController pad("app-midi-pad");
    ASSERT_TRUE(pad.ok());
    startHost();
    ASSERT_TRUE(rig->capabilities()->midi);
    // The engine must list the pad before a learn is begun, or the messages played would come from
    // a device it does not know yet.
    ASSERT_TRUE(waitUntil([&] {
        for (const MidiDevice& device : rig->state().midi.devices)
            if (device.name == pad.outName()) return true;
        return false;
    })) << "the engine does not list the controller";

    MidiLearnableModel mark;
    mark.setRig(rig.get());
    mark.setTarget(QVariantMap{{"type", "metronome"}});
    ASSERT_TRUE(mark.active());
    EXPECT_FALSE(mark.mapped());
    ASSERT_TRUE(mark.choose(QStringLiteral("midi-learn")));
    EXPECT_TRUE(mark.learning());
    // The engine learns from the next message it reads; played again until it has.
    std::optional<MidiLearned> learned;
    // What was learned is kept at the first success, because taking it removes it from the rig.
    // The wait then goes on until the mark shows the mapping too, with no more messages played.
    ASSERT_TRUE(waitUntil([&] {
        if (!learned) learned = rig->takeLearned();
        if (!learned) pad.play({0xB0, 0x07, 0x40});
        return learned.has_value() && mark.mapped();
    })) << errors.toStdString();
    EXPECT_EQ(learned->mapping.source.device, pad.outName());
    EXPECT_EQ(learned->mapping.source.kind, MidiKind::cc);
    // The message 0xB0 0x07 0x40 is a control change on the first channel, for controller 7 with
    // value 64; the number learned is the controller's, not the value.
    EXPECT_EQ(learned->mapping.source.number, 7);
    EXPECT_TRUE(learned->mapping.target == MidiTarget(MidiMetronome{}));
    EXPECT_FALSE(mark.learning());
    EXPECT_EQ(mark.tooltip(), S(false).midiSource(learned->mapping.source));
}

TEST_F(RigScreensOnJack, aSourceLearnedAgainGivesThePageOneTwoSentenceNotice) {
    VirtualController pad("app-midi-page");
    ASSERT_TRUE(pad.ok());
    startHost();
    ASSERT_TRUE(rig->capabilities()->midi);
    ASSERT_TRUE(waitUntil([&] {
        for (const MidiDevice& device : rig->state().midi.devices)
            if (device.name == pad.outName()) return true;
        return false;
    })) << "the engine does not list the controller";
    RigPageModel page;
    page.setController(rig.get());
    QStringList notices;
    QObject::connect(&page, &RigPageModel::notice, [&](const QString& text) { notices << text; });
    // The engine learns from the next message it reads; played again until it has.
    const auto learn = [&](const MidiTarget& target) {
        // The count from before the learn tells a new notice from the earlier ones; as soon as it
        // grows, the pad stops playing.
        const qsizetype before = notices.size();
        rig->learnMidi(target, MidiSet::rig);
        return waitUntil([&] {
            if (notices.size() == before) pad.play({0xB0, 0x15, 0x40});
            return notices.size() > before;
        });
    };
    ASSERT_TRUE(learn(MidiTarget(MidiMetronome{}))) << errors.toStdString();
    ASSERT_EQ(notices.size(), 1);
    // Only a full stop followed by a space counts here, so one that ends the text does not make it
    // two sentences.
    EXPECT_FALSE(notices[0].contains(QStringLiteral(". "))) << notices[0].toStdString();  // one sentence
    EXPECT_TRUE(notices[0].contains(QStringLiteral(" now drives "))) << notices[0].toStdString();

    // The same controller number is learned for a second target, which takes it away from the
    // metronome; the notice must tell both.
    ASSERT_TRUE(learn(MidiTarget(MidiTapTempo{}))) << errors.toStdString();
    // Two notices after two learns: the lost mapping is told within the second one and not in a
    // third.
    ASSERT_EQ(notices.size(), 2) << notices.join(QStringLiteral(" | ")).toStdString();
    const QStringList sentences = notices[1].split(QStringLiteral(". "));
    ASSERT_EQ(sentences.size(), 2) << notices[1].toStdString();
    EXPECT_TRUE(sentences[0].contains(QStringLiteral(" now drives "))) << notices[1].toStdString();
    EXPECT_TRUE(sentences[1].startsWith(QStringLiteral("It no longer drives "))) << notices[1].toStdString();
    // A learned mapping can be taken once, so nothing is left here after the page has handled it.
    EXPECT_FALSE(rig->takeLearned());  // the page took it
}

TEST_F(RigScreensOnJack, theEnginesClicksLightTheBeats) {
    startHost();
    MetronomePanelModel panel;
    panel.setRig(rig.get());
    EXPECT_FALSE(panel.on());
    panel.setVolume(0.1);
    // The comparison is exact, so the volume must come back without any rounding.
    ASSERT_TRUE(waitUntil([&] { return panel.volume() == 0.1; }));
    panel.toggle();
    ASSERT_TRUE(waitUntil([&] { return panel.on(); }));
    // Collects the beats over many polls, since the circles need not be filled at the same moment.
    std::vector<bool> lit(4, false);
    ASSERT_TRUE(waitUntil([&] {
        const QVariantList circles = panel.beatCircles();
        for (int i = 0; i < circles.size() && i < 4; ++i)
            if (circles[i].toMap()["filled"].toBool()) lit[static_cast<std::size_t>(i)] = true;
        // Two different beats must light, so a circle that is filled once and never moves on does
        // not pass.
        return lit[0] && lit[1];
    })) << "the clicks lit no beat";
    panel.toggle();
    ASSERT_TRUE(waitUntil([&] { return !panel.on(); }));
    for (const QVariant& circle : panel.beatCircles()) EXPECT_FALSE(circle.toMap()["filled"].toBool());
}

TEST_F(RigScreensOnJack, leavingTheStepWhileItPlaysStopsTheBackingPlayback) {
    startHost();
    ASSERT_TRUE(rig->capabilities()->backing);
    // 144000 samples at 48000 a second make three seconds of silence, which leaves time to go
    // while it still plays.
    const std::vector<double> samples(48000 * 3, 0.0);
    // Declared outside the inner block, so the source outlives the step that holds a pointer to
    // it.
    FixedLessons lessons(*rig, wavOf(samples, 48000));
    LessonItem lesson;
    lesson.id = "intervals";
    lesson.title = "Intervals";
    {
        // The step lives only in this block; its destruction at the closing brace is the leaving
        // that is tested.
        AudioStepModel step;
        step.setStep(&lessons, lesson, QStringLiteral("fifth.wav"));
        ASSERT_TRUE(step.hasExample());
        ASSERT_TRUE(step.playable());
        step.playOrPause();
        // A refusal ends the wait as well, and the next line then fails with its text instead of a
        // timeout.
        ASSERT_TRUE(waitUntil([&] { return step.playing() || !step.refusalText().isEmpty(); }));
        ASSERT_EQ(step.refusalText(), "") << errors.toStdString();
        // A missing position counts as 0, so this waits until the engine has really played
        // something.
        ASSERT_TRUE(waitUntil([&] { return rig->meters().backingPosition.value_or(0) > 0; }));
        // Nothing has asked for a stop so far, so the command found after the block must come from
        // the step's end.
        EXPECT_FALSE(sent("stop_backing"));
    }
    // Read without running the event loop, so the command has to be logged while the step is being
    // destroyed.
    EXPECT_TRUE(sent("stop_backing"));
    // The engine stops: its meters report no backing position any more.
    EXPECT_TRUE(waitUntil([&] { return !rig->meters().backingPosition.has_value(); }));
}

}  // namespace
}  // namespace ondrel::app

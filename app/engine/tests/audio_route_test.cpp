/*
 * Drives an audio route against an in-memory platform channel and a virtual clock, checking which
 * input it chooses, when it asks for a reopen and how it treats failed or malformed replies. A
 * test edits the channel's ports, selection or outputs, runs a route call to its end on the Qt
 * event loop, then compares the recorded channel calls and the route's state. Such an edit reaches
 * the route only through a reply, so a refresh or another call has to follow it. Debounce timing
 * is moved by hand through the clock.
 */
#include "app/engine/audio_route.hpp"

#include "app/engine/tests/qt_app.hpp"

#include <QCoreApplication>
#include <QCoroTask>
#include <QCoroTimer>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ondrel::app {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// A platform route service in memory: it answers "state", "setInput" (a known port only) and
// "setSpeaker" with its route map, and can be told to fail or to answer with a given reply.
struct SimulatedChannel final : RouteChannel {
    std::vector<AudioPort> ports;
    std::optional<std::string> selected;
    std::vector<std::string> outputs = {"Speaker"};
    bool speaker = false;

    // While suspend is set, each call is recorded twice, with " begin" and " end", so that
    // overlapping calls would show as interleaved entries.
    std::vector<std::string> calls;  // "state", "setInput b", "setSpeaker true"
    // Kept from listen so that a test can play a platform event. It is empty until the route
    // listens, and calling an empty std::function throws.
    std::function<void()> onChange;
    std::function<void(const std::string& method)> fail;  // throws to fail a call
    std::optional<json> reply;                             // answers every call with this
    bool suspend = false;                                  // answers on a later turn of the event loop

    // The reply shape shared by all three methods; no selection is sent as an explicit null, not
    // as a missing key.
    json map() const {
        json inputs = json::array();
        for (const AudioPort& p : ports) inputs.push_back({{"uid", p.uid}, {"name", p.name}, {"type", p.type}});
        return {{"inputs", inputs},
                {"selected", selected ? json(*selected) : json(nullptr)},
                {"outputs", outputs},
                {"speaker", speaker}};
    }

    // The arguments are taken by value because the coroutine may suspend, and references could
    // dangle by the time it resumes. The call is recorded before anything can fail, so failed
    // calls are counted too.
    QCoro::Task<json> invoke(std::string method, json arguments) override {
        std::string call = method;
        if (method == "setInput") call += " " + arguments.at("uid").get<std::string>();
        if (method == "setSpeaker") call += arguments.at("speaker").get<bool>() ? " true" : " false";
        calls.push_back(call + (suspend ? " begin" : ""));
        if (suspend) {
            auto later = QCoro::sleepFor(1ms);
            co_await later;
            calls.push_back(call + " end");
        }
        // Failures and fixed replies come before the state changes below, so a call answered by
        // either leaves the simulated selection and speaker as they were.
        if (fail) fail(method);
        if (reply) {
            json answer = *reply;
            co_return answer;
        }
        if (method == "setInput") {
            const std::string uid = arguments.at("uid").get<std::string>();
            // An unknown uid leaves the selection alone and still gets a normal reply, so the
            // caller learns the outcome from "selected".
            for (const AudioPort& p : ports) {
                if (p.uid == uid) selected = uid;
            }
        }
        if (method == "setSpeaker") speaker = arguments.at("speaker").get<bool>();
        json answer = map();
        co_return answer;
    }

    void listen(std::function<void()> change) override { onChange = std::move(change); }
};

// Runs a call to its end on the event loop and rethrows its error (waitFor alone would wait for
// ever on a call that failed).
QCoro::Task<> catching(QCoro::Task<> task, std::exception_ptr* failed) {
    // Storing the exception lets this wrapper finish normally, which is what waitFor needs in
    // order to return.
    try {
        co_await task;
    } catch (...) {
        *failed = std::current_exception();
    }
}

// The error lives on this stack frame; the pointer given to the wrapper stays valid because
// waitFor returns only after the wrapper has ended.
void finishTask(QCoro::Task<> task) {
    std::exception_ptr failed;
    QCoro::waitFor(catching(std::move(task), &failed));
    if (failed) std::rethrow_exception(failed);
}

// The route is declared after the channel, clock and log it uses, so it is built after them and
// destroyed before them. The counters come later still, which is why the callbacks that touch them
// are attached in the constructor body.
struct RouteFixture : ::testing::Test {
    SimulatedChannel channel;
    VirtualClock clock;
    std::vector<std::string> log;
    AudioRoute route{channel, clock, [this](const std::string& line) { log.push_back(line); }};
    int reopened = 0;
    int notified = 0;

    RouteFixture() {
        testing::ensureQtApp();
        route.setReopen([this] { ++reopened; });
        QObject::connect(&route, &AudioRoute::changed, [this] { ++notified; });
    }

    void run(QCoro::Task<> task) { finishTask(std::move(task)); }
    void start() { run(route.start()); }
    void refresh() { run(route.refresh()); }
};

// By score these rank scarlett 150, plainUsb 100, headset 60, builtIn 10; the expected choices
// below follow from that order.
const AudioPort plainUsb{"a", "USB Audio Device", "USBAudio"};
const AudioPort scarlett{"b", "Scarlett 2i2 USB", "USBAudio"};
const AudioPort builtIn{"mic", "iPhone Microphone", "MicrophoneBuiltIn"};
const AudioPort headset{"wired", "Headset Microphone", "MicrophoneWired"};

TEST(KnownInterface, brandsAndModelPatterns) {
    struct Case {
        const char* name;
        bool known;
    };
    // Matching ignores case and may start inside the name, as in "My UCA222", but not inside a
    // word: "Revolt 2" contains "volt 2" and is still unknown. "UMC" without a model number is not
    // enough either.
    const Case cases[] = {
        {"FOCUSRITE USB", true},   {"focusrite usb", true}, {"UMC204HD 192k", true}, {"My UCA222", true},
        {"RØDE NT-USB", true},     {"Rode AI-1", true},     {"iD4 USB", true},       {"Volt 2", true},
        {"USB Audio Device", false}, {"usb audio device", false}, {"Built-in Microphone", false},
        {"Revolt 2", false},       {"UMC", false},
    };
    for (const Case& c : cases) EXPECT_EQ(knownInterface(c.name), c.known) << c.name;
}

TEST(AudioPortScore, byKindPlusAKnownInterface) {
    // The port type gives the base and a known interface name adds 50: USB 100 + 50 = 150,
    // Bluetooth 20 + 50 = 70. A known interface on Bluetooth therefore outranks a wired headset at
    // 60.
    EXPECT_EQ(plainUsb.score(), 100);
    EXPECT_EQ(scarlett.score(), 150);
    EXPECT_EQ((AudioPort{"l", "Lightning", "LightningDigital"}).score(), 80);
    EXPECT_EQ(headset.score(), 60);
    EXPECT_EQ(builtIn.score(), 10);
    EXPECT_EQ((AudioPort{"x", "Bluetooth", "BluetoothHFP"}).score(), 20);
    EXPECT_EQ((AudioPort{"x", "iRig HD", "BluetoothHFP"}).score(), 70);
}

TEST(AudioRouteFactory, thisPlatformMakesNoRoute) {
    VirtualClock clock;
    EXPECT_EQ(makeAudioRoute(clock), nullptr);
}

TEST_F(RouteFixture, firstTurnChoosesTheKnownUsbPortOverTheSelectedOne) {
    channel.ports = {plainUsb, scarlett};
    channel.selected = "a";
    start();
    EXPECT_EQ(channel.calls, (std::vector<std::string>{"state", "setInput b"}));
    EXPECT_EQ(route.selected(), "b");
    EXPECT_EQ(route.inputs(), channel.ports);
    // The turn made two channel calls but notifies once.
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(reopened, 0);  // the first call only records the route
}

TEST_F(RouteFixture, aBetterNewPortSwitchesAndClearsTheManualChoiceAWorseOneChangesNothing) {
    channel.ports = {plainUsb, builtIn};
    channel.selected = "a";
    start();
    // A manual choice holds even though its score of 10 is below the USB port's 100.
    run(route.select("mic"));
    EXPECT_EQ(route.selected(), "mic");
    EXPECT_EQ(route.policy().manual(), "mic");

    channel.ports.push_back(headset);  // 60 beats the built-in microphone's 10
    refresh();
    EXPECT_EQ(route.selected(), "wired");
    EXPECT_EQ(route.policy().manual(), std::nullopt);

    channel.calls.clear();
    channel.ports.push_back(AudioPort{"bt", "Bluetooth", "BluetoothHFP"});  // 20: worse than 60
    refresh();
    // No "setInput" follows the read: the new port does not beat the best one already there.
    EXPECT_EQ(channel.calls, (std::vector<std::string>{"state"}));
    EXPECT_EQ(route.selected(), "wired");
}

TEST_F(RouteFixture, theManualChoiceIsRestoredUntilItsPortGoes) {
    channel.ports = {scarlett, builtIn};
    channel.selected = "b";
    start();
    run(route.select("mic"));

    channel.selected = "b";  // the platform moved back on its own
    channel.calls.clear();
    refresh();
    EXPECT_EQ(channel.calls, (std::vector<std::string>{"state", "setInput mic"}));
    EXPECT_EQ(route.selected(), "mic");

    // The microphone goes: the choice is cleared and the platform's selection stays.
    channel.ports = {scarlett};
    channel.selected = "b";
    channel.calls.clear();
    refresh();
    // The platform's selection is a port that exists, so reading the state is enough.
    EXPECT_EQ(channel.calls, (std::vector<std::string>{"state"}));
    EXPECT_EQ(route.policy().manual(), std::nullopt);
    EXPECT_EQ(route.selected(), "b");

    // A selection that is not among the ports is replaced by the best port.
    channel.selected = "gone";
    channel.calls.clear();
    refresh();
    EXPECT_EQ(channel.calls, (std::vector<std::string>{"state", "setInput b"}));
    EXPECT_EQ(route.selected(), "b");
}

TEST_F(RouteFixture, aLaterChangeOfSelectionOutputsOrSpeakerReopensOnce) {
    channel.ports = {scarlett};
    channel.selected = "b";
    start();
    // The same selection, outputs and speaker as recorded by start, so nothing is reopened.
    refresh();
    EXPECT_EQ(reopened, 0);

    run(route.setSpeaker(true));
    EXPECT_TRUE(route.speaker());
    EXPECT_EQ(reopened, 1);

    channel.outputs = {"Speaker", "Headphones"};
    refresh();
    EXPECT_EQ(route.outputs(), channel.outputs);
    EXPECT_EQ(reopened, 2);

    refresh();
    EXPECT_EQ(reopened, 2);
    // Each of the five completed calls notifies, the two that found no change included; only
    // reopening depends on a difference.
    EXPECT_EQ(notified, 5);
}

TEST_F(RouteFixture, aBurstOfEventsGivesOneRefreshAfterTheLast) {
    channel.ports = {scarlett};
    channel.selected = "b";
    start();
    channel.calls.clear();
    // Events fall at 0, 100 and 200 ms and the loop ends at 300 ms. Each event restarts the 300 ms
    // wait, so the read is due at 500 ms, not at 300.
    for (int i = 0; i < 3; ++i) {
        channel.onChange();
        clock.advance(100ms);
    }
    clock.advance(199ms);  // 299 ms after the last event
    // Lets work queued on the Qt loop run, so that an empty call list means nothing was started
    // rather than not yet delivered.
    QCoreApplication::processEvents();
    EXPECT_TRUE(channel.calls.empty());
    clock.advance(1ms);
    QCoreApplication::processEvents();
    EXPECT_EQ(channel.calls, (std::vector<std::string>{"state"}));
    clock.advance(1000ms);
    EXPECT_EQ(channel.calls.size(), 1u);
}

TEST_F(RouteFixture, callsReachThePlatformOneAtATimeInOrder) {
    channel.ports = {scarlett};
    channel.selected = "b";
    channel.suspend = true;
    // QCoro tasks start at once, so both calls are under way before either is waited for. Without
    // queueing in the route, "setSpeaker true begin" would be recorded ahead of "state end".
    QCoro::Task<> reading = route.refresh();
    QCoro::Task<> speaking = route.setSpeaker(true);
    finishTask(std::move(reading));
    finishTask(std::move(speaking));
    EXPECT_EQ(channel.calls, (std::vector<std::string>{"state begin", "state end", "setSpeaker true begin",
                                                       "setSpeaker true end"}));
}

TEST_F(RouteFixture, withoutANativeHandlerEveryCallEndsQuietly) {
    // A missing handler is treated as a platform without routes: no exception, no log line, no
    // notification, and the state stays empty.
    channel.fail = [](const std::string&) { throw RouteNoHandler("no implementation found"); };
    start();
    run(route.setSpeaker(true));
    EXPECT_EQ(notified, 0);
    EXPECT_TRUE(route.inputs().empty());
    EXPECT_EQ(route.selected(), std::nullopt);
    EXPECT_TRUE(log.empty());
}

TEST_F(RouteFixture, aPlatformErrorIsLoggedAndTheCallGoesOn) {
    channel.ports = {scarlett};
    channel.selected = "b";
    start();
    channel.fail = [](const std::string&) { throw RoutePlatformError("device busy"); };
    refresh();
    EXPECT_EQ(log, (std::vector<std::string>{"audio route: device busy"}));
    // The failed refresh still notifies: one from start, one from here.
    EXPECT_EQ(notified, 2);
    EXPECT_EQ(route.selected(), "b");  // what was read before stays
    channel.fail = nullptr;
    refresh();
    EXPECT_EQ(notified, 3);
}

TEST_F(RouteFixture, aMalformedReplyFailsThatCallAndEveryLaterOne) {
    // The port has a name and a type but no "uid", which has no default.
    channel.reply = json{{"inputs", json::array({{{"name", "No id"}, {"type", "USBAudio"}}})}};
    EXPECT_THROW(start(), RouteFormatError);
    channel.reply.reset();
    const std::size_t calls = channel.calls.size();
    // The reply is well formed again by now, yet the first format error is kept and thrown by
    // later calls before they reach the channel.
    EXPECT_THROW(refresh(), RouteFormatError);
    EXPECT_THROW(run(route.select("b")), RouteFormatError);
    EXPECT_EQ(channel.calls.size(), calls);  // never reached the platform
    EXPECT_EQ(notified, 0);
}

TEST_F(RouteFixture, missingKeysTakeTheirDefaultsAndANullReplyChangesNothing) {
    channel.reply = json::object();
    start();
    EXPECT_TRUE(route.inputs().empty());
    EXPECT_TRUE(route.outputs().empty());
    EXPECT_FALSE(route.speaker());
    // "x" names no listed port, but with no inputs there is no best port to replace it, so it
    // stays selected.
    channel.reply = json{{"selected", "x"}, {"speaker", true}};
    refresh();
    // This sets the optional to a JSON null, so the channel answers with null; an empty optional
    // would bring back the normal route map.
    channel.reply = json(nullptr);
    refresh();
    EXPECT_EQ(route.selected(), "x");
    EXPECT_TRUE(route.speaker());
}

}  // namespace
}  // namespace ondrel::app

// The session, its options and the default rig against the real engine host (--silent) and a
// file store on a temporary folder; the session timer runs on a virtual clock.
#include "app/rig/store_failures.hpp"
#include "app/rig/tests/wait_until.hpp"
#include "app/engine/asset_id.hpp"
#include "app/engine/clock.hpp"
#include "app/engine/process_transport.hpp"
#include "app/rig/basic_rig.hpp"
#include "app/rig/factory_presets.hpp"
#include "app/rig/kept_data.hpp"
#include "app/rig/library.hpp"
#include "app/rig/preset_book.hpp"
#include "app/rig/tests/store_fixture.hpp"
#include "test_build.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ondrel::app::testing {
namespace {

const LibraryItem& named(const std::vector<LibraryItem>& library, std::string_view name) {
    for (const LibraryItem& item : library)
        if (item.name == name) return item;
    throw std::runtime_error("no such gear");
}

Json blockJson(const std::string& asset) {
    return {{"asset", asset}, {"bypassed", false}, {"oversampling", 1}, {"controls", Json::array()}};
}

class SessionOnHost : public FileStoreTest {
  protected:
    void SetUp() override {
        FileStoreTest::SetUp();
        if (!QFile::exists(hostPath())) GTEST_SKIP() << "the engine host is not built";
        gear = std::make_unique<GearList>(readLibrary());
        startApp(false);
    }

    void TearDown() override { stopApp(); }

    static QString hostPath() { return QStringLiteral(ONDREL_BIN_DIR "/ondrel-studio-host"); }

    // A fresh engine, controller and book on the same store, as at a start of the app.
    void startApp(bool french) {
        stopApp();
        restart();
        transport = QCoro::waitFor(ProcessTransport::start(hostPath(), {QStringLiteral("--silent")}, [](const QString&) {}));
        rig = std::make_unique<RigController>(*transport, clock);
        QObject::connect(rig.get(), &RigController::changed, [this] { ++notified; });
        QObject::connect(rig.get(), &RigController::metersChanged, [this] { ++notified; });
        ASSERT_TRUE(waitUntil([&] { return rig->capabilities().has_value(); }));
        book = std::make_unique<PresetBook>(*rig, french, *gear, *store);
        finish(book->load());
    }

    void stopApp() {
        book.reset();
        rig.reset();
        transport.reset();
    }

    const LibraryItem& item(std::string_view name) const { return named(gear->items(), name); }

    std::size_t countSent(std::string_view type) const {
        const std::string key = "\"type\":\"" + std::string(type) + "\"";
        return static_cast<std::size_t>(std::count_if(rig->log().begin(), rig->log().end(), [&](const LogEntry& entry) {
            return entry.outgoing && entry.line.find(key) != std::string::npos;
        }));
    }

    // A few notifications of the controller (the meters flow).
    bool someNotifications() {
        const int from = notified;
        return waitUntil([&] { return notified >= from + 3; });
    }

    Json session(std::vector<std::string> assets) const {
        Json blocks = Json::array();
        for (const std::string& asset : assets) blocks.push_back(blockJson(asset));
        return {{"version", 1},
                {"setup", {{"input_db", 0.0}, {"output_db", -2.0}, {"blocks", blocks}}},
                {"metronome", {{"on", true}, {"bpm", 90.0}, {"beats", 3}, {"unit", 4}, {"volume", 0.5},
                               {"drop", 0.0}, {"keep_one", true}}},
                {"tuner_mute", false},
                {"cabinets_off", false},
                {"preset", nullptr},
                {"names", Json::object()},
                {"assets", Json::object()},
                {"tone3000", Json::object()}};
    }

    void putSession(const Json& value) { put(QStringLiteral("session.json"), QByteArray::fromStdString(value.dump())); }
    void putOptions(const Json& value) {
        put(QStringLiteral("data/session_options.json"), QByteArray::fromStdString(value.dump()));
    }

    std::unique_ptr<GearList> gear;
    VirtualClock clock;
    std::unique_ptr<ProcessTransport> transport;
    std::unique_ptr<RigController> rig;
    std::unique_ptr<PresetBook> book;
    int notified = 0;
};

TEST_F(SessionOnHost, theRunningRigIsWrittenAsTheSessionAndComesBackAtTheNextStart) {
    Preset preset;
    preset.id = "crunch1";
    preset.name = "Crunch";
    preset.setup.outputDb = -4;
    preset.setup.blocks = {SetupBlock{.asset = item("Octaver").asset, .bypassed = true, .oversampling = 1,
                                      .controls = {}, .laws = {}, .learned = false},
                           SetupBlock{.asset = item("Tumnus").asset, .bypassed = false, .oversampling = 1,
                                      .controls = {{"Gain", 0.7}}, .laws = {}, .learned = false}};
    ASSERT_TRUE(finish(book->apply(preset)));
    ASSERT_TRUE(waitUntil([&] { return rig->state().rig.blocks.size() == 2; }));
    ASSERT_TRUE(someNotifications());
    ASSERT_TRUE(book->savePending());
    clock.advance(Millis(600));
    // The meters flow on: they are no change of the session and do not push the save back.
    ASSERT_TRUE(someNotifications());
    EXPECT_FALSE(has(QStringLiteral("session.json")));
    clock.advance(Millis(500));
    ASSERT_TRUE(waitUntil([&] { return has(QStringLiteral("session.json")); }));

    const Json written = Json::parse(read(QStringLiteral("session.json")).toStdString());
    std::vector<std::string> keys;
    for (const auto& [key, value] : written.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"version", "setup", "metronome", "tuner_mute", "cabinets_off", "preset",
                                              "names", "assets", "tone3000"}));
    EXPECT_EQ(written["version"], 1);
    EXPECT_EQ(written["preset"], "crunch1");
    EXPECT_EQ(written["names"][item("Tumnus").asset], rig->state().rig.blocks[1].name);
    EXPECT_EQ(written["assets"], Json::object());  // library gear is not kept in the session
    EXPECT_EQ(written["tone3000"], Json::object());
    EXPECT_EQ(written["setup"]["output_db"], -4.0);

    startApp(false);
    EXPECT_TRUE(finish(book->restoreSession()));
    EXPECT_FALSE(book->restoring());
    EXPECT_FALSE(book->applying());
    ASSERT_TRUE(waitUntil([&] { return rig->state().rig.blocks.size() == 2; }));
    EXPECT_TRUE(rig->state().rig.blocks[0].bypassed);
    EXPECT_EQ(book->activeId(), "crunch1");
    EXPECT_EQ(book->takeNotice(), std::nullopt);
    // With blocks in the rig, a second restore leaves it alone.
    EXPECT_FALSE(finish(book->restoreSession()));
}

// A session that cannot be read is set aside, and the copy kept beside it brings the last rig
// back, told once.
TEST_F(SessionOnHost, aDamagedSessionComesBackFromItsCopyToldOnce) {
    const Json value = session({item("Octaver").asset, item("Tumnus").asset});
    put(QStringLiteral("session.copy.json"), QByteArray::fromStdString(value.dump()));
    put(QStringLiteral("session.json"), QByteArray::fromStdString(value.dump()).left(40));
    for (const bool french : {false, true}) {
        startApp(french);
        EXPECT_TRUE(finish(book->restoreSession()));
        ASSERT_TRUE(waitUntil([&] { return rig->state().rig.blocks.size() == 2; }));
        EXPECT_EQ(rig->state().rig.blocks[1].asset, item("Tumnus").asset);
        EXPECT_EQ(book->takeNotice(), StoreNotices(french).sessionSetAsideFromCopy(
                                          "session.json.damaged", StoreNotices(french).why(nullptr)));
        EXPECT_TRUE(has(QStringLiteral("session.json.damaged")));
        QFile::remove(at(QStringLiteral("session.json.damaged")));
        put(QStringLiteral("session.json"), "{");
    }
    EXPECT_EQ(StoreNotices(false).sessionSetAsideFromCopy("session.json.damaged", StoreNotices(false).why(nullptr)),
              "The last session (session.json) could not be read: its content is damaged. It was kept beside it as "
              "session.json.damaged, and the board starts with the last rig that could be read.");
}

TEST_F(SessionOnHost, theMetronomeIsSetButOffAndTheTunerMuteAndCabinetsComeBack) {
    Json value = session({item("Octaver").asset});
    value["cabinets_off"] = true;
    value["preset"] = "gone-preset";
    putSession(value);
    startApp(false);
    ASSERT_TRUE(rig->tunerMute());
    EXPECT_TRUE(finish(book->restoreSession()));
    ASSERT_TRUE(waitUntil([&] { return rig->state().metronome.bpm == 90.0 && rig->state().io.cabinetsOff; }));
    EXPECT_FALSE(rig->state().metronome.on);
    EXPECT_EQ(rig->state().metronome.beats, 3);
    EXPECT_FALSE(rig->tunerMute());
    EXPECT_EQ(book->activeId(), "gone-preset");

    // An absent "tuner_mute" leaves the mute as it is.
    value.erase("tuner_mute");
    putSession(value);
    startApp(false);
    EXPECT_TRUE(finish(book->restoreSession()));
    EXPECT_TRUE(rig->tunerMute());
}

// The audio devices the last session ran with come back to be offered first, and a session written
// before the user opens any keeps them; one that does not read is left out, the rest restored.
TEST_F(SessionOnHost, theKeptAudioDevicesComeBackAndStayKeptUntilOthersAreOpened) {
    const Json audio = {{"input_device", "ALSA:Scarlett 2i2 USB"}, {"output_device", "ALSA:Scarlett 2i2 USB"},
                        {"sample_rate", 96000}, {"buffer_size", 64}};
    Json value = session({item("Octaver").asset});
    value["audio"] = audio;
    putSession(value);
    startApp(false);
    EXPECT_FALSE(rig->sessionAudio());
    EXPECT_TRUE(finish(book->restoreSession()));
    ASSERT_TRUE(rig->sessionAudio());
    EXPECT_EQ(rig->sessionAudio()->inputDevice, "ALSA:Scarlett 2i2 USB");
    EXPECT_EQ(rig->sessionAudio()->outputDevice, "ALSA:Scarlett 2i2 USB");
    EXPECT_EQ(rig->sessionAudio()->sampleRate, 96000);
    EXPECT_EQ(rig->sessionAudio()->bufferSize, 64);
    finish(book->saveSession());
    EXPECT_EQ(Json::parse(read(QStringLiteral("session.json")).toStdString())["audio"], audio);

    for (const Json& bad : {Json("ALSA:Scarlett 2i2 USB"), Json{{"input_device", "a"}, {"output_device", "b"}},
                            Json{{"input_device", 1}, {"output_device", "b"}, {"sample_rate", 48000}, {"buffer_size", 0}},
                            Json{{"input_device", "a"}, {"output_device", "b"}, {"sample_rate", -1}, {"buffer_size", 0}}}) {
        value["audio"] = bad;
        putSession(value);
        startApp(false);
        EXPECT_TRUE(finish(book->restoreSession())) << bad.dump();
        EXPECT_FALSE(rig->sessionAudio()) << bad.dump();
    }
}

TEST_F(SessionOnHost, aMissingCaptureComesBackWithoutItsBlockAndHoldsTheSession) {
    const std::string missing = "0123456789abcdef";
    Json value = session({item("Octaver").asset, missing, item("Tumnus").asset});
    value["names"] = {{missing, "My capture"}};
    value["midi"] = Json::array({{{"source", {{"device", "Pad"}, {"channel", 0}, {"kind", "cc"}, {"number", 4}}},
                                  {"target", {{"type", "bypass"}, {"position", 2}}},
                                  {"set", "rig"}}});
    putSession(value);
    const QByteArray before = read(QStringLiteral("session.json"));
    startApp(false);
    EXPECT_TRUE(finish(book->restoreSession()));
    ASSERT_TRUE(waitUntil([&] { return rig->state().rig.blocks.size() == 2; }));
    EXPECT_EQ(rig->state().rig.blocks[1].asset, item("Tumnus").asset);
    EXPECT_TRUE(book->sessionHeld());
    EXPECT_EQ(book->takeNotice(), "The last session is back without My capture: it is not here any more. It is kept "
                                  "as it was until you load a preset.");

    // Held: changes are not written over the saved session.
    rig->setLevels(0, -6);
    ASSERT_TRUE(someNotifications());
    clock.advance(Millis(2000));
    ASSERT_TRUE(someNotifications());
    EXPECT_EQ(read(QStringLiteral("session.json")), before);

    // Another preset ends the hold; the session is written a second later.
    Preset plain;
    plain.id = "plain1";
    plain.name = "Plain";
    plain.setup.blocks = {SetupBlock{.asset = item("Octaver").asset, .bypassed = false, .oversampling = 1,
                                     .controls = {}, .laws = {}, .learned = false}};
    ASSERT_TRUE(finish(book->apply(plain)));
    EXPECT_FALSE(book->sessionHeld());
    ASSERT_TRUE(waitUntil([&] { return rig->state().rig.blocks.size() == 1; }));
    // The save is due a second after the book last saw the rig change; a busy host may tell it of
    // the new rig in several messages, each of which moves the save on.
    ASSERT_TRUE(waitUntil([&] {
        if (book->savePending()) clock.advance(Millis(1000));
        return read(QStringLiteral("session.json")) != before;
    }));
    EXPECT_EQ(Json::parse(read(QStringLiteral("session.json")).toStdString())["preset"], "plain1");
}

TEST_F(SessionOnHost, severalMissingPiecesAreNamedTogetherInFrench) {
    const std::string one = "0123456789abcdef";
    const std::string two = "fedcba9876543210";
    Json value = session({one, item("Octaver").asset, two});
    value["names"] = {{one, "Ma capture"}};
    putSession(value);
    startApp(true);
    EXPECT_TRUE(finish(book->restoreSession()));
    EXPECT_EQ(book->takeNotice(), "La dernière session est revenue sans Ma capture, fedcba9876543210 : ils ne sont plus "
                                  "là. Elle est gardée telle quelle jusqu’à ce que vous chargiez un preset.");
}

TEST_F(SessionOnHost, aSessionOfTone3000ModelsNotInTheLibraryRestoresNothingAndIsHeld) {
    const std::string model = "00000000000000ff";
    Json value = session({model});
    value["tone3000"] = {{model, {{"tone_id", 12}, {"model_id", 34}, {"creator", "someone"}, {"license", "T3K"}}}};
    putSession(value);
    for (const bool french : {false, true}) {
        startApp(french);
        EXPECT_FALSE(finish(book->restoreSession()));
        EXPECT_TRUE(book->sessionHeld());
        EXPECT_EQ(countSent("set_rig"), 0u);
        EXPECT_EQ(book->takeNotice(),
                  french ? "La dernière session nécessite des modèles TONE3000. Chargez un preset enregistré pour vous "
                           "reconnecter."
                         : "The last session needs TONE3000 models. Load a saved preset to reconnect.");
    }
}

TEST_F(SessionOnHost, anEmptyStartIsTakenOnceAndNoRestoreGivesTheDefaultRig) {
    putSession(session({item("Octaver").asset}));
    putOptions({{"restore", true}, {"empty_next", true}});
    startApp(false);
    EXPECT_FALSE(finish(book->restoreSession()));
    EXPECT_TRUE(book->startedEmpty());
    EXPECT_FALSE(book->startEmptyNext());
    EXPECT_TRUE(rig->state().rig.blocks.empty());
    ASSERT_TRUE(waitUntil([&] { return read(QStringLiteral("data/session_options.json")) ==
                                       R"({"restore":true,"empty_next":false})"; }));

    // The start after that restores the session again.
    startApp(false);
    EXPECT_TRUE(finish(book->restoreSession()));
    EXPECT_FALSE(book->startedEmpty());

    // Not to restore: nothing comes back, and the start-up code puts the default rig in place.
    putOptions({{"restore", false}, {"empty_next", false}});
    startApp(false);
    EXPECT_FALSE(finish(book->restoreSession()));
    EXPECT_EQ(countSent("set_rig"), 0u);
    finish(startWithEdgeOfClean(*book, *gear));
    EXPECT_EQ(book->activeId(), "factory:edge-of-clean");
}

TEST_F(SessionOnHost, anUnreadableOrEmptySessionGivesFalseAndOnlyASetAsideOneIsTold) {
    for (const QByteArray& text : {QByteArray("{\"setup\": 3}"), QByteArray(R"({"setup": {"blocks": []}})"),
                                   QByteArray(R"({"setup": {"blocks": []}, "preset": 4})"), QByteArray("[1]")}) {
        QFile::remove(at(QStringLiteral("session.json.damaged")));
        put(QStringLiteral("session.json"), text);
        startApp(false);
        EXPECT_FALSE(finish(book->restoreSession())) << text.toStdString();
        EXPECT_FALSE(book->restoring());
        // A file the store could not read is kept aside as ".damaged" and told once; one that reads
        // but holds no rig is simply not restored.
        if (has(QStringLiteral("session.json.damaged")))
            EXPECT_EQ(book->takeNotice(), StoreNotices(false).sessionSetAside("session.json.damaged",
                                                                              StoreNotices(false).why(nullptr)))
                << text.toStdString();
        else
            EXPECT_EQ(book->takeNotice(), std::nullopt) << text.toStdString();
        EXPECT_TRUE(rig->state().rig.blocks.empty());
    }
    // A "preset" that is neither a text nor null fails the restore after the rig went in.
    Json value = session({item("Octaver").asset});
    value["preset"] = 4;
    putSession(value);
    startApp(false);
    EXPECT_FALSE(finish(book->restoreSession()));
    EXPECT_FALSE(book->restoring());
    EXPECT_FALSE(book->applying());
}

// ---- the default rig ----

class DefaultRigOnHost : public SessionOnHost {
  protected:
    void expectTheBasicRig(const std::vector<std::string>& names) {
        ASSERT_TRUE(waitUntil([&] { return rig->state().rig.blocks.size() == names.size(); }));
        ASSERT_TRUE(waitUntil([&] {
            const auto& blocks = rig->state().rig.blocks;
            return rig->state().rig.outputDb == -1.5 && blocks[0].bypassed && blocks[1].bypassed;
        }));
        const std::vector<Block>& blocks = rig->state().rig.blocks;
        for (std::size_t at = 0; at < names.size(); ++at) {
            EXPECT_EQ(blocks[at].asset, item(names[at]).asset) << names[at];
            EXPECT_EQ(blocks[at].bypassed, at < 2) << names[at];
        }
        EXPECT_EQ(rig->state().rig.inputDb, 0.0);
    }
};

TEST_F(DefaultRigOnHost, aFreshStartGetsEdgeOfClean) {
    finish(startWithEdgeOfClean(*book, *gear));
    EXPECT_EQ(book->activeId(), "factory:edge-of-clean");
    expectTheBasicRig({"Humbucker", "Big Muff Pi", "Tumnus", "ODS 1997", "Mesa 2x12 V30", "Room Reverb"});
    // Nothing more when the rig has blocks (a restored session).
    const std::size_t sets = countSent("set_rig");
    finish(startWithEdgeOfClean(*book, *gear));
    EXPECT_EQ(countSent("set_rig"), sets);
}

TEST_F(DefaultRigOnHost, withoutTheReverbTheBasicRigIsBuiltWithoutIt) {
    std::vector<LibraryItem> items;
    for (const LibraryItem& each : gear->items())
        if (each.name != "Room Reverb") items.push_back(each);
    GearList lacking(std::move(items));
    PresetBook lackingBook(*rig, false, lacking, *store);
    ASSERT_TRUE(std::none_of(lackingBook.factory().begin(), lackingBook.factory().end(),
                             [](const Preset& preset) { return preset.id == "factory:edge-of-clean"; }));
    finish(startWithEdgeOfClean(lackingBook, lacking));
    EXPECT_EQ(lackingBook.activeId(), std::nullopt);
    expectTheBasicRig({"Humbucker", "Big Muff Pi", "Tumnus", "ODS 1997", "Mesa 2x12 V30"});
    const std::vector<Block>& blocks = rig->state().rig.blocks;
    const auto gain = std::find_if(blocks[2].controls.begin(), blocks[2].controls.end(),
                                   [](const Control& control) { return control.name == "Gain"; });
    ASSERT_NE(gain, blocks[2].controls.end());
    EXPECT_TRUE(waitUntil([&] { return rig->controlValue(rig->state().rig.blocks[2], gain - blocks[2].controls.begin()) == 0.25; }));
    const std::size_t adds = countSent("add_block");
    finish(setUpBasicRig(*rig, lacking));
    EXPECT_EQ(countSent("add_block"), adds);  // the rig has blocks: nothing more
}

// ---- the kept data's erase with the real book ----

TEST_F(SessionOnHost, theEraseForgetsTheBookAndReloadsItFromTheEmptiedStore) {
    // A capture the library lacks: the session save asks the engine for it, and the erase comes
    // while the request is out.
    const std::string text = item("Tumnus").text + "\n* a capture of my own\n";
    const std::string asset = assetIdOf(text);
    Preset preset;
    preset.id = "kept1";
    preset.name = "Kept";
    preset.setup.blocks = {SetupBlock{.asset = asset, .bypassed = false, .oversampling = 1, .controls = {},
                                      .laws = {}, .learned = false}};
    preset.assets.put(asset, PresetAsset{.name = "Own", .form = Form::pedal, .finish = {}, .layout = {},
                                         .format = Format::netlist, .text = text});
    finish(store->write(std::make_shared<const Preset>(preset)));
    finish(book->load());
    ASSERT_TRUE(finish(book->apply(preset)));
    ASSERT_TRUE(waitUntil([&] { return rig->state().rig.blocks.size() == 1; }));
    ASSERT_TRUE(someNotifications());
    ASSERT_TRUE(book->savePending());
    book->setRestoreAtStart(false);
    int reloaded = 0;
    KeptData kept = keptDataOf(*book, *store, {[&]() -> QCoro::Task<> {
                                   ++reloaded;
                                   co_return;
                               }});
    QCoro::Task<> saving = book->saveSession();
    finish(kept.erase());
    finish(saving);
    EXPECT_EQ(reloaded, 1);
    EXPECT_TRUE(book->presets().empty());
    EXPECT_EQ(book->activeId(), std::nullopt);
    EXPECT_TRUE(book->restoreAtStart());
    EXPECT_FALSE(has(QStringLiteral("session.json")));
    EXPECT_FALSE(has(QStringLiteral("presets/kept1.json")));
    EXPECT_FALSE(has(QStringLiteral("data/session_options.json")));
    // The rig still runs: its session is written again, without the forgotten preset.
    ASSERT_TRUE(someNotifications());
    clock.advance(Millis(1000));
    ASSERT_TRUE(waitUntil([&] { return has(QStringLiteral("session.json")); }));
    const Json session = Json::parse(read(QStringLiteral("session.json")).toStdString());
    EXPECT_EQ(session["preset"], nullptr);
    EXPECT_EQ(session["assets"][asset]["text"], text);
}

}  // namespace
}  // namespace ondrel::app::testing

// The shell's notice of the sound engine: its words in both languages, and the notice following a
// rig controller whose simulated engines end and are started again, on virtual time.
#include "app/engine/engine_supervisor.hpp"
#include "app/engine/mock_engine.hpp"
#include "app/engine/tests/qt_app.hpp"
#include "app/rig/rig_controller.hpp"
#include "app/ui/engine_notice.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace ondrel::app {
namespace {

TEST(EngineNotice, saysWhatBecameOfTheEngineInBothLanguages) {
    // The inputs of engineNoticeText and the notice expected from them; no value means that
    // nothing is shown.
    struct Case {
        bool live;
        EngineRun run;
        bool back;
        bool french;
        std::optional<EngineNoticeText> said;
    };
    // Handed to every case, but it appears only in the texts for an engine that cannot start.
    const QString why = QStringLiteral("execve: Permission denied");
    // The two flags after each text are whether the notice offers its action and whether it
    // reports trouble. Restarting is trouble without an action, a stopped or unstartable engine is
    // both, and the return of the sound is neither. An engine that runs while the rig is not live
    // yet still counts as restarting.
    const std::vector<Case> cases = {
        {true, EngineRun::running, false, false, std::nullopt},
        {false, EngineRun::starting, false, false,
         EngineNoticeText{QStringLiteral("The sound engine stopped. It is starting again, with your rig…"), false, true}},
        {false, EngineRun::running, false, true,
         EngineNoticeText{QStringLiteral("Le moteur du son s’est arrêté. Il redémarre, avec votre rig…"), false, true}},
        {false, EngineRun::stopped, false, false,
         EngineNoticeText{QStringLiteral("The sound engine stopped three times within a minute, so it is not started "
                                         "again by itself. Your settings are kept."),
                          true, true}},
        {false, EngineRun::stopped, false, true,
         EngineNoticeText{QStringLiteral("Le moteur du son s’est arrêté trois fois en une minute : il n’est plus "
                                         "relancé de lui-même. Vos réglages sont gardés."),
                          true, true}},
        {false, EngineRun::unstartable, false, false,
         EngineNoticeText{QStringLiteral("The sound engine cannot start (execve: Permission denied). The studio goes "
                                         "on without sound."),
                          true, true}},
        {false, EngineRun::unstartable, false, true,
         EngineNoticeText{QStringLiteral("Le moteur du son ne peut pas démarrer (execve: Permission denied). Le studio "
                                         "continue, sans le son."),
                          true, true}},
        {true, EngineRun::running, true, false,
         EngineNoticeText{QStringLiteral("The sound is back: the engine has your rig again."), false, false}},
        {true, EngineRun::running, true, true,
         EngineNoticeText{QStringLiteral("Le son est revenu : le moteur a repris votre rig."), false, false}},
        // An end while the sound-is-back line shows: the end wins.
        {false, EngineRun::starting, true, false,
         EngineNoticeText{QStringLiteral("The sound engine stopped. It is starting again, with your rig…"), false, true}},
    };
    for (const Case& c : cases) {
        const S texts(c.french);
        // The inputs are streamed so that a failure names its row.
        EXPECT_EQ(engineNoticeText(texts, c.live, c.run, why, c.back), c.said)
            << c.live << " " << static_cast<int>(c.run) << " " << c.back << " " << c.french;
    }
    EXPECT_EQ(S(false).rigRestartEngine(), QStringLiteral("Restart the engine"));
    EXPECT_EQ(S(true).rigRestartEngine(), QStringLiteral("Relancer le moteur"));
}

TEST(EngineNotice, namesTheBlocksANewEngineRefusedInsteadOfTheSoundBeingBack) {
    // An unknown asset has words of its own in each language, so the engine's sentence in why does
    // not reach the user.
    const LeftOut chorus{.name = "Chorus", .asset = "074ec4dad84a945a", .reason = Reason::unknownAsset,
                         .why = "no asset 074ec4dad84a945a: send it first"};
    // For this reason the engine's own sentence is quoted as it stands, which leaves English words
    // inside the French notice.
    const LeftOut drive{.name = "Drive", .asset = "5d1e", .reason = Reason::unsupported,
                        .why = "this block runs at the rig's rate"};
    // One block and two blocks are both needed, because the wording changes with the number:
    // "refused it" against "refused them", and likewise in French.
    struct Case {
        std::vector<LeftOut> left;
        bool french;
        QString said;
    };
    const std::vector<Case> cases = {
        {{chorus}, false,
         QStringLiteral("The sound is back, but without Chorus (its file was not kept): the new engine refused it. "
                        "Your session keeps the whole rig until you change something.")},
        {{chorus, drive}, false,
         QStringLiteral("The sound is back, but without Chorus (its file was not kept), Drive (this block runs at the "
                        "rig's rate): the new engine refused them. Your session keeps the whole rig until you change "
                        "something.")},
        {{chorus}, true,
         QStringLiteral("Le son est revenu, mais sans Chorus (son fichier n’avait pas été gardé) : le nouveau moteur "
                        "l’a refusé. Votre session garde le rig entier jusqu’à ce que vous changiez quelque chose.")},
        {{chorus, drive}, true,
         QStringLiteral("Le son est revenu, mais sans Chorus (son fichier n’avait pas été gardé), Drive (this block runs "
                        "at the rig's rate) : le nouveau moteur les a refusés. Votre session garde le rig entier jusqu’à "
                        "ce que vous changiez quelque chose.")},
    };
    // A left-out block keeps the trouble flag up although the engine is live, and the notice no
    // longer depends on the sound-is-back flag.
    for (const Case& c : cases) {
        const S texts(c.french);
        // Told while the sound-is-back line would show, and after it: until the user changes the rig.
        for (const bool back : {true, false})
            EXPECT_EQ(engineNoticeText(texts, true, EngineRun::running, QString(), back, c.left),
                      (EngineNoticeText{c.said, false, true}))
                << c.left.size() << " " << c.french << " " << back;
        // An end while it shows: the end wins.
        EXPECT_EQ(engineNoticeText(texts, false, EngineRun::starting, QString(), false, c.left)->text,
                  texts.rigEngineRestarting());
    }
}

// Plays a whole life on one clock: a quiet start, two ends that are restarted, a third that is
// not, a restart by the user, and the last line going away.
TEST(EngineNotice, followsTheEngineFromItsEndToTheSoundComingBack) {
    testing::ensureQtApp();
    VirtualClock clock;
    // Borrowed pointers in the order of creation, the engines themselves being handed over to the
    // supervisor. Only the last one is used, as earlier engines may be gone.
    std::vector<MockEngine*> engines;
    const auto make = [&]() -> std::unique_ptr<Transport> {
        auto engine = std::make_unique<MockEngine>(clock);
        // Replies take 5 ms, the same as one step of pass below.
        engine->setDelay(Millis{5});
        engines.push_back(engine.get());
        return engine;
    };
    // The first engine is handed over ready made; the coroutine supplies the later ones, and both
    // ways go through make so that each engine lands in the list.
    EngineSupervisor supervisor(make(), [&]() -> QCoro::Task<std::unique_ptr<Transport>> { co_return make(); },
                                clock);
    // Declaration order matters: the notice is destroyed before the rig it follows, the rig before
    // the supervisor, and the clock last.
    RigController rig(supervisor, clock);
    EngineNoticeModel notice;
    notice.setRig(&rig);
    int told = 0;
    QObject::connect(&notice, &EngineNoticeModel::changed, [&] { ++told; });
    // Small steps let replies and timers fall due in between. A span that is not a multiple of 5
    // ms is rounded up.
    const auto pass = [&](Millis span) {
        for (Millis at{0}; at < span; at += Millis{5}) clock.advance(Millis{5});
    };
    pass(Millis{100});
    EXPECT_FALSE(notice.shown());
    // Taken after the start has settled, so any later change signal shows as a difference.
    const int still = told;
    pass(Millis{1000});  // the meters flow; the notice stays quiet
    EXPECT_EQ(told, still);

    // The ends come about a second apart, well inside the minute in which the third one stops the
    // automatic restarts.
    for (int end = 1; end <= 3; ++end) {
        // Plays the engine's death by raising its signal. The clock does not move before the
        // checks, so the notice has to change within the signal itself.
        emit engines.back()->ended();
        ASSERT_TRUE(notice.shown()) << end;
        EXPECT_TRUE(notice.trouble());
        if (end < 3) {
            EXPECT_FALSE(notice.action());
            EXPECT_TRUE(notice.text().startsWith(QStringLiteral("The sound engine stopped. It is"))) << end;
            // A second covers the new start and the rig being sent again, yet is short enough for
            // the sound-is-back line to be still up.
            pass(Millis{1000});
            ASSERT_TRUE(notice.shown());
            EXPECT_FALSE(notice.trouble());
            EXPECT_TRUE(notice.text().startsWith(QStringLiteral("The sound is back"))) << end;
        }
    }
    EXPECT_TRUE(notice.action());
    EXPECT_EQ(notice.actionText(), QStringLiteral("Restart the engine"));
    EXPECT_TRUE(notice.text().startsWith(QStringLiteral("The sound engine stopped three times")));
    // Twenty seconds pass without a new engine being started: only the user's action leads out of
    // this state.
    pass(Millis{20000});
    EXPECT_TRUE(notice.action());  // it stays

    // The user's restart works even after the supervisor has given up, and ends in the same line
    // as an automatic one.
    notice.restart();
    pass(Millis{1000});
    EXPECT_TRUE(rig.engineLive());
    EXPECT_TRUE(notice.text().startsWith(QStringLiteral("The sound is back")));
    // Part of the line's time already ran during the second before, so a full backShown is enough
    // for it to go by itself.
    pass(EngineNoticeModel::backShown);
    EXPECT_FALSE(notice.shown());
}

}  // namespace
}  // namespace ondrel::app

#pragma once
// A rig controller on the real engine host, its audio opened on the JACK server the tests run
// against (48 kHz, 128 frames) and its meters flowing.
#include "app/engine/clock.hpp"
#include "app/engine/process_transport.hpp"
#include "app/engine/tests/qt_app.hpp"
#include "app/rig/rig_controller.hpp"
#include "app/rig/tests/wait_until.hpp"
#include "test_build.hpp"

#include <QCoroTask>
#include <QFile>

#include <gtest/gtest.h>

#include <memory>

namespace ondrel::app::testing {

class HostOnJack : public ::testing::Test {
  protected:
    void SetUp() override {
        const QString path = QStringLiteral(ONDREL_BIN_DIR "/ondrel-studio-host");
        if (!QFile::exists(path)) GTEST_SKIP() << "the engine host is not built";
        ensureQtApp();
        transport = QCoro::waitFor(
            ProcessTransport::start(path, {QStringLiteral("--deferred-audio")},
                                    [this](const QString& line) { hostLines.append(line); }));
        ASSERT_TRUE(transport);
        rig = std::make_unique<RigController>(*transport, clock);
        ASSERT_TRUE(waitUntil([&] { return rig->capabilities().has_value(); }));
        PendingReply audio = rig->request(SetAudio{.inputDevice = "", .outputDevice = "", .sampleRate = 48000,
                                                   .bufferSize = 128});
        ASSERT_TRUE(waitUntil([&] { return audio.isReady(); }));
        ASSERT_TRUE(isDone(*audio.reply())) << refusalOf(*audio.reply())->detail;
        const std::uint64_t meters = rig->metersReceived();
        ASSERT_TRUE(waitUntil([&] { return rig->metersReceived() > meters + 2; }));
    }

    void TearDown() override {
        rig.reset();
        transport.reset();
    }

    QtClock clock;
    QStringList hostLines;  // what the host wrote to its standard error, for a failure to show
    std::unique_ptr<ProcessTransport> transport;
    std::unique_ptr<RigController> rig;
};

}  // namespace ondrel::app::testing

// Which OpenGL renderers count as software rasterizers, how the probe's answer chooses the scene
// graph, and how the child that gives the answer is waited for.
#include "runner/scene_graph.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace ondrel::runner {
namespace {

using namespace std::chrono_literals;

TEST(SceneGraph, SoftwareRasterizersAreKnownByTheirRendererNames) {
    const struct {
        const char* renderer;
        bool software;
    } cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"LLVMPIPE", true},
        {"softpipe", true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49)", false},
        {"NVIDIA GeForce GTX 1060/PCIe/SSE2", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(softwareRasterizer(QString::fromLatin1(c.renderer)), c.software) << c.renderer;
}

TEST(SceneGraph, OnlyANamedHardwareRendererKeepsTheGpuSceneGraph) {
    const struct {
        std::optional<QByteArray> answer;
        bool software;
    } cases[] = {
        {rendererAnswer(QStringLiteral("llvmpipe (LLVM 15.0.6, 256 bits)")), true},
        {rendererAnswer(QStringLiteral("softpipe")), true},
        {rendererAnswer(QStringLiteral("Mesa Intel(R) UHD Graphics 620 (KBL GT2)")), false},
        {rendererAnswer(QStringLiteral("NVIDIA GeForce GTX 1060/PCIe/SSE2")), false},
        // A renderer without a name: nothing says it is a software one.
        {rendererAnswer(QString()), false},
        // A line break in a name stays inside the one line.
        {rendererAnswer(QStringLiteral("Radeon\nllvmpipe")), true},
        {rendererAnswer(QStringLiteral("Radeon\r\nRX")), false},
        // No OpenGL context could be made current.
        {rendererAnswer(std::nullopt), true},
        // The probe crashed, hung or could not start.
        {std::nullopt, true},
        // Nothing, or less than a whole answer.
        {QByteArray(), true},
        {QByteArray("renderer NVIDIA GeForce"), true},
        {QByteArray("rend"), true},
        // Something else than an answer.
        {QByteArray("renderer NVIDIA\nrenderer NVIDIA\n"), true},
        {QByteArray("NVIDIA GeForce GTX 1060\n"), true},
        {QByteArray("\n"), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(softwareSceneGraphFor(c.answer), c.software) << (c.answer ? c.answer->toStdString() : "(no answer)");
    EXPECT_EQ(rendererAnswer(std::nullopt), QByteArray("no opengl\n"));
    EXPECT_EQ(rendererAnswer(QStringLiteral("llvmpipe")), QByteArray("renderer llvmpipe\n"));
}

TEST(SceneGraph, AChildThatEndsWellGivesItsWholeAnswerOnce) {
    // Larger than a pipe holds, so the child can end only while the parent reads.
    const QByteArray large(300 * 1024, 'x');
    ChildAnswer child([&] { return large; }, 60s);
    EXPECT_EQ(child.take(), large);
    EXPECT_EQ(child.take(), std::nullopt);

    ChildAnswer empty([] { return QByteArray(); }, 60s);
    EXPECT_EQ(empty.take(), QByteArray());
}

TEST(SceneGraph, AChildThatFailsOrHangsGivesNoAnswer) {
    ChildAnswer killed(
        [] {
            ::kill(::getpid(), SIGKILL);
            return QByteArray("renderer NVIDIA\n");
        },
        60s);
    EXPECT_EQ(killed.take(), std::nullopt);

    ChildAnswer threw([]() -> QByteArray { throw std::runtime_error("no display"); }, 60s);
    EXPECT_EQ(threw.take(), std::nullopt);

    // Killed at the limit: take() returns rather than waiting on it.
    ChildAnswer hung(
        [] {
            for (;;) ::pause();
            return QByteArray();
        },
        200ms);
    EXPECT_EQ(hung.take(), std::nullopt);
}

TEST(SceneGraph, AChildNeverAskedIsKilledAndCollected) {
    {
        const ChildAnswer hung(
            [] {
                for (;;) ::pause();
                return QByteArray();
            },
            60s);
    }
    // No child of this process is left, running or unreaped.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

}  // namespace
}  // namespace ondrel::runner

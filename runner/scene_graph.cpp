#include "runner/scene_graph.hpp"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QtGlobal>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace ondrel::runner {

namespace {

constexpr char rendererPrefix[] = "renderer ";
constexpr char noOpenGl[] = "no opengl";

// How long the window waits for the probe: making a context on llvmpipe takes a fraction of a
// second; a driver that takes longer than this is not one to draw with.
constexpr std::chrono::seconds probeLimit{5};

// The renderer name of the system's OpenGL, or nullopt when no context can be made current.
std::optional<QString> openGlRenderer() {
    QOpenGLContext context;
    if (!context.create()) return std::nullopt;
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface)) return std::nullopt;
    const auto* name = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
    QString renderer = name != nullptr ? QString::fromLatin1(name) : QString();
    context.doneCurrent();
    return renderer;
}

int msUntil(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

bool writeAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += n;
    }
    return true;
}

}  // namespace

bool softwareRasterizer(const QString& renderer) {
    return renderer.contains(QLatin1String("llvmpipe"), Qt::CaseInsensitive) ||
           renderer.contains(QLatin1String("softpipe"), Qt::CaseInsensitive);
}

bool sceneGraphChosen() {
    return !qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") || !qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND");
}

QByteArray rendererAnswer(const std::optional<QString>& renderer) {
    if (!renderer) return QByteArray(noOpenGl) + '\n';
    // A name is one line: a line break inside it would end the answer early.
    QByteArray name = renderer->toUtf8();
    name.replace('\n', ' ').replace('\r', ' ');
    return rendererPrefix + name + '\n';
}

bool softwareSceneGraphFor(const std::optional<QByteArray>& answer) {
    if (!answer || !answer->endsWith('\n') || answer->count('\n') != 1) return true;
    const QByteArray line = answer->chopped(1);
    if (!line.startsWith(rendererPrefix)) return true;
    const QString renderer = QString::fromUtf8(line.mid(qstrlen(rendererPrefix))).trimmed();
    // A context without a renderer name gives nothing to judge by; the GPU scene graph may work.
    return softwareRasterizer(renderer);
}

ChildAnswer::ChildAnswer(const std::function<QByteArray()>& work, std::chrono::milliseconds limit)
    : deadline_(std::chrono::steady_clock::now() + limit) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ends[0]);
        bool written = false;
        try {
            written = writeAll(ends[1], work());
        } catch (...) {
        }
        ::_exit(written ? 0 : 1);
    }
    ::close(ends[1]);
    if (child < 0) {
        ::close(ends[0]);
        return;
    }
    child_ = child;
    pipe_ = ends[0];
}

ChildAnswer::~ChildAnswer() {
    if (child_ > 0) collect(true);
    if (pipe_ >= 0) ::close(pipe_);
}

std::optional<QByteArray> ChildAnswer::take() {
    if (child_ <= 0) return std::nullopt;
    QByteArray answer;
    bool ended = false;  // the child closed its end: it has ended or is ending
    while (!ended) {
        pollfd ready{pipe_, POLLIN, 0};
        const int wait = msUntil(deadline_);
        const int n = ::poll(&ready, 1, wait);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // the limit, or a failing poll
        char chunk[4096];
        const ssize_t got = ::read(pipe_, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            ended = got == 0;
            break;
        }
        answer.append(chunk, got);
    }
    ::close(pipe_);
    pipe_ = -1;
    const bool exitedWell = collect(!ended);
    if (!ended || !exitedWell) return std::nullopt;
    return answer;
}

bool ChildAnswer::collect(bool killFirst) {
    const pid_t child = std::exchange(child_, -1);
    int status = 0;
    if (!killFirst) {
        // Its end of the pipe closes as it exits; it is collected a moment later.
        while (msUntil(deadline_) > 0) {
            const pid_t got = ::waitpid(child, &status, WNOHANG);
            if (got == child) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
            if (got < 0 && errno != EINTR) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ::kill(child, SIGKILL);
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return false;
}

SceneGraphChoice::SceneGraphChoice(int argc, char** argv) {
    if (sceneGraphChosen()) return;
    probe_.emplace(
        [argc, argv] {
            // Never torn down: the child ends as soon as the answer is written.
            static int count = argc;
            new QGuiApplication(count, argv);
            return rendererAnswer(openGlRenderer());
        },
        probeLimit);
}

bool SceneGraphChoice::apply() {
    if (!probe_) return false;
    const bool software = softwareSceneGraphFor(probe_->take());
    probe_.reset();
    if (software) QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    return software;
}

}  // namespace ondrel::runner

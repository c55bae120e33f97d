#pragma once
// The scene graph the window draws with. A GPU scene graph on an OpenGL that a software
// rasterizer serves (Mesa's llvmpipe or softpipe: a machine without a GPU driver) renders every
// frame of the whole window on the processor, several times dearer than the software scene graph,
// which redraws only what changed. The runner therefore takes the software one there, unless the
// user chose a scene graph through the toolkit's own environment variables.
//
// Learning which OpenGL serves the system means making an OpenGL context current, and that maps
// the driver (for llvmpipe, Mesa's rasterizer and LLVM: some 50 MiB) for the rest of the process,
// even when the window then draws without OpenGL. So a short-lived child process asks, forked
// before the application object exists, and only its answer comes back.
#include <QByteArray>
#include <QString>

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>

namespace ondrel::runner {

// Whether an OpenGL renderer name (GL_RENDERER) is a software rasterizer.
bool softwareRasterizer(const QString& renderer);

// Whether the environment already chooses the scene graph (QT_QUICK_BACKEND, QSG_RHI_BACKEND).
bool sceneGraphChosen();

// The probe's answer, one line: "renderer NAME" with the renderer name of the OpenGL context it
// made current, or "no opengl" when it could make none (nullopt).
QByteArray rendererAnswer(const std::optional<QString>& renderer);

// Whether the probe's answer (nullopt: no answer came, the probe crashed, hung or could not start)
// asks for the software scene graph: on a software rasterizer, and wherever the answer does not
// name a renderer (no OpenGL, no answer, an unreadable one), since the GPU scene graph needs a
// working OpenGL and the software one needs none. Only a named hardware renderer keeps the
// toolkit's own choice.
bool softwareSceneGraphFor(const std::optional<QByteArray>& answer);

// A piece of work run in a child forked at construction, whose result comes back through a pipe.
// Fork it while the process has one thread: the child runs the work alone, then ends at once
// (_exit: no exit handlers, no destructors of the parent's objects).
class ChildAnswer {
public:
    ChildAnswer(const std::function<QByteArray()>& work, std::chrono::milliseconds limit);
    ~ChildAnswer();
    ChildAnswer(const ChildAnswer&) = delete;
    ChildAnswer& operator=(const ChildAnswer&) = delete;

    // What the work gave, once the child has ended on its own with exit code 0; nullopt when the
    // child could not be started, ended otherwise, or was still running `limit` after the start
    // (it is killed then). Waits at most until that moment; the child is gone when it returns,
    // and a second call answers nullopt.
    std::optional<QByteArray> take();

private:
    // Kills a child still running and collects it; answers whether it had ended with exit code 0.
    bool collect(bool killFirst);

    pid_t child_ = -1;
    int pipe_ = -1;
    std::chrono::steady_clock::time_point deadline_;
};

// The probe of the system's OpenGL: made before the application object exists, it forks the
// child that asks, unless the environment chooses the scene graph. The child makes its own
// application object from the program's arguments, so it asks the window system the window
// will use.
class SceneGraphChoice {
public:
    SceneGraphChoice(int argc, char** argv);

    // Before the first window: waits for the probe's answer (a few seconds at most) and takes the
    // software scene graph when the answer asks for it. Answers whether it did.
    bool apply();

private:
    std::optional<ChildAnswer> probe_;
};

}  // namespace ondrel::runner

#pragma once
// The line transport between the app and an engine: the engine host as a child process, or the
// simulated engine in the app. The rig controller listens to `incoming` before it sends its first
// request; a line that arrives while nobody listens is lost, as on a broadcast stream.
#include <QObject>
#include <QString>

#include <string>
#include <string_view>

namespace ondrel::app {

// How the engine behind a transport runs. Only a supervised engine host ever leaves `running`.
enum class EngineRun {
    running,      // lines flow both ways
    starting,     // the engine ended and a new one is on its way
    stopped,      // the engine ended too often: nothing starts it again until restart()
    unstartable,  // the engine program cannot be run (missing, not executable)
};

class Transport : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~Transport() override = default;

    // Writes one line (without its line end) to the engine. Never blocks and never fails: a line
    // that cannot be written any more (the engine has ended) is dropped.
    virtual void send(std::string_view line) = 0;
    // A short name of the engine for the screens ("connecting to <description>").
    virtual QString description() const = 0;
    virtual EngineRun run() const { return EngineRun::running; }
    // Why the last start of the engine failed, for the screens; empty when none failed.
    virtual QString failure() const { return {}; }
    // Starts the engine again now, when it is stopped or unstartable; else does nothing.
    virtual void restart() {}

signals:
    // Every line the engine writes, in order, as UTF-8 without its line end. Delivered from the
    // event loop, never from inside send().
    void incoming(const std::string& line);
    // The engine's lines have ended; no incoming() follows from that engine.
    void ended();
    // A new engine took the place of the one that ended: its lines follow on incoming(), and it
    // knows nothing of what the ended one was told, not even the greeting.
    void renewed();
    // run() or failure() changed.
    void runChanged();
};

}  // namespace ondrel::app

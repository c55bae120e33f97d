#pragma once
// The engine host as a child process: request lines go to its standard input, its standard output
// lines come back on `incoming`, its standard error lines go to the debug log after "engine: ".
// The transport owns the process and never stops it while it runs; the host ends by itself when
// its standard input closes. An engine whose output closes or whose input cannot be written any
// more is killed, so that ended() always follows the loss of the lines.
#include "app/engine/line_splitter.hpp"
#include "app/engine/transport.hpp"

#include <QCoroTask>
#include <QProcess>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace ondrel::app {

// Where the debug lines of the engine client go; the default writes them to qDebug().
using EngineLog = std::function<void(const QString& line)>;
EngineLog defaultEngineLog();

// The program could not be run (missing, not executable): the platform's start error text.
class ProcessStartError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ProcessTransport final : public Transport {
    Q_OBJECT
public:
    // Starts the program at path with the given arguments (the app passes "--deferred-audio"),
    // without a shell, with the app's environment and working directory and all three standard
    // streams piped. Throws ProcessStartError when the program cannot be run.
    static QCoro::Task<std::unique_ptr<ProcessTransport>> start(
        QString path, QStringList arguments = {QStringLiteral("--deferred-audio")},
        EngineLog log = defaultEngineLog());

    // Closes the engine's standard input, which ends the host, and gives it a moment to go.
    ~ProcessTransport() override;

    void send(std::string_view line) override;
    QString description() const override { return description_; }
    bool exited() const { return exited_; }

private:
    ProcessTransport(QString path, EngineLog log);
    void readOutput();
    void readErrors();
    void onFinished(int code, QProcess::ExitStatus status);
    void cutOff();

    QProcess process_;
    EngineLog log_;
    QString description_;
    LineSplitter output_;
    LineSplitter errors_;
    bool exited_ = false;
};

// The engine host program in the folder of the running program: "ondrel-studio-host", then
// "ondrel-studio-host.exe"; none when neither file exists. folder defaults to the app's own.
std::optional<QString> findEngine(std::optional<QString> folder = std::nullopt);

// Starts the engine host at path with "--deferred-audio"; throws ProcessStartError when it cannot
// be run. The engine supervisor's way to start every engine after the first.
QCoro::Task<std::unique_ptr<Transport>> startEngineAt(QString path, EngineLog log = defaultEngineLog());

// Finds and starts the engine host again after one ended: throws ProcessStartError when it is
// missing or cannot be run, the error's text saying why.
QCoro::Task<std::unique_ptr<Transport>> restartLocalEngine(EngineLog log = defaultEngineLog());

// Finds and starts the engine host. None when there is none or it cannot be run (logged as
// "engine: cannot start <path>: <error>"); the caller then runs the simulated engine.
QCoro::Task<std::unique_ptr<Transport>> startLocalEngine(EngineLog log = defaultEngineLog());

}  // namespace ondrel::app

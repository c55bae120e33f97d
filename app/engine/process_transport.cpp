#include "app/engine/process_transport.hpp"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <chrono>

namespace ondrel::app {

namespace {

// How long an engine whose output has closed may take to exit before it is killed.
constexpr std::chrono::milliseconds cutOffGrace{500};

}  // namespace

EngineLog defaultEngineLog() {
    return [](const QString& line) { qDebug().noquote() << line; };
}

ProcessTransport::ProcessTransport(QString path, EngineLog log) : log_(std::move(log)) {
    // The file name after the last separator, "\" on Windows paths as well as "/".
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
    description_ = path.mid(cut + 1);
    process_.setProgram(path);
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    connect(&process_, &QProcess::readyReadStandardOutput, this, &ProcessTransport::readOutput);
    connect(&process_, &QProcess::readyReadStandardError, this, &ProcessTransport::readErrors);
    connect(&process_, &QProcess::finished, this, &ProcessTransport::onFinished);
    // An engine that closes its output or stops reading its input can never answer again, even
    // while its process lingers: it is ended, so that the app notices at once instead of waiting.
    // The output closes a moment before the exit of an engine that ends: it gets that moment.
    connect(&process_, &QProcess::readChannelFinished, this,
            [this] { QTimer::singleShot(cutOffGrace, this, &ProcessTransport::cutOff); });
    connect(&process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::WriteError) cutOff();
    });
}

void ProcessTransport::cutOff() {
    if (exited_ || process_.state() == QProcess::NotRunning) return;
    log_(QStringLiteral("engine: its lines were cut off"));
    process_.kill();  // finished() follows from the event loop
}

QCoro::Task<std::unique_ptr<ProcessTransport>> ProcessTransport::start(QString path, QStringList arguments,
                                                                       EngineLog log) {
    std::unique_ptr<ProcessTransport> transport(new ProcessTransport(path, std::move(log)));
    transport->process_.setArguments(arguments);
    // Starting is a fork and exec: waiting for it answers at once, and a program that cannot run
    // fails here instead of leaving the caller waiting for a start that never comes.
    transport->process_.start();
    if (!transport->process_.waitForStarted()) throw ProcessStartError(transport->process_.errorString().toStdString());
    co_return transport;
}

ProcessTransport::~ProcessTransport() {
    disconnect(&process_, nullptr, this, nullptr);
    if (process_.state() == QProcess::NotRunning) return;
    process_.closeWriteChannel();
    if (!process_.waitForFinished(2000)) process_.kill();
    process_.waitForFinished(1000);
}

void ProcessTransport::send(std::string_view line) {
    if (exited_) return;
    QByteArray bytes(line.data(), static_cast<qsizetype>(line.size()));
    bytes.append('\n');
    process_.write(bytes);  // buffered by QProcess; a failed write means the engine has gone
}

void ProcessTransport::readOutput() {
    for (const std::string& line : output_.feed(process_.readAllStandardOutput())) emit incoming(line);
}

void ProcessTransport::readErrors() {
    for (const std::string& line : errors_.feed(process_.readAllStandardError()))
        log_(QStringLiteral("engine: ") + QString::fromStdString(line));
}

void ProcessTransport::onFinished(int code, QProcess::ExitStatus status) {
    exited_ = true;
    readOutput();
    readErrors();
    for (const std::string& line : errors_.finish()) log_(QStringLiteral("engine: ") + QString::fromStdString(line));
    for (const std::string& line : output_.finish()) emit incoming(line);
    if (status == QProcess::CrashExit || code != 0)
        log_(QStringLiteral("engine: stopped (%1)").arg(code));
    emit ended();
}

std::optional<QString> findEngine(std::optional<QString> folder) {
    const QString dir = folder ? *folder : QCoreApplication::applicationDirPath();
    for (const char* name : {"ondrel-studio-host", "ondrel-studio-host.exe"}) {
        const QString path = QDir(dir).filePath(QString::fromLatin1(name));
        if (QFileInfo(path).isFile()) return path;
    }
    return std::nullopt;
}

QCoro::Task<std::unique_ptr<Transport>> startEngineAt(QString path, EngineLog log) {
    const QStringList arguments{QString::fromLatin1("--deferred-audio")};
    auto starting = ProcessTransport::start(path, arguments, std::move(log));
    std::unique_ptr<Transport> transport = co_await starting;
    co_return transport;
}

QCoro::Task<std::unique_ptr<Transport>> restartLocalEngine(EngineLog log) {
    const std::optional<QString> path = findEngine();
    if (!path) throw ProcessStartError("the program ondrel-studio-host is missing beside the app");
    auto starting = startEngineAt(*path, std::move(log));
    std::unique_ptr<Transport> transport = co_await starting;
    co_return transport;
}

QCoro::Task<std::unique_ptr<Transport>> startLocalEngine(EngineLog log) {
    const std::optional<QString> path = findEngine();
    if (!path) co_return std::unique_ptr<Transport>();
    const QStringList arguments{QString::fromLatin1("--deferred-audio")};
    try {
        std::unique_ptr<Transport> transport = co_await ProcessTransport::start(*path, arguments, log);
        co_return transport;
    } catch (const ProcessStartError& error) {
        log(QString::fromLatin1("engine: cannot start ") + *path + QString::fromLatin1(": ") + QString::fromStdString(error.what()));
        co_return std::unique_ptr<Transport>();
    }
}

}  // namespace ondrel::app

#pragma once
// The line transport between the app and an engine: the engine host as a child process, or the
// simulated engine in the app. The rig controller listens to `incoming` before it sends its first
// request; a line that arrives while nobody listens is lost, as on a broadcast stream.
#include <QObject>
#include <QString>

#include <string>
#include <string_view>

namespace ondrel::app {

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

signals:
    // Every line the engine writes, in order, as UTF-8 without its line end. Delivered from the
    // event loop, never from inside send().
    void incoming(const std::string& line);
    // The engine's lines have ended; no incoming() follows.
    void ended();
};

}  // namespace ondrel::app

#pragma once
// The engine host kept running: a transport over one engine at a time that starts a new engine
// when the running one ends (an exit of any code, a signal, its lines cut off), a moment later on
// the injected clock. An engine that ends too often within a while is not started again by itself:
// the supervisor stops until restart(). Lines sent while no engine runs are dropped, as by the
// transport of an ended engine; the client greets every new engine (renewed) and tells it again
// what it needs.
//
// Everything runs on the UI thread.
#include "app/engine/clock.hpp"
#include "app/engine/transport.hpp"

#include <QCoroTask>
#include <QMetaObject>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace ondrel::app {

class EngineSupervisor final : public Transport {
    Q_OBJECT
  public:
    // Starts one engine: throws (its text the reason, for the screens) or gives none when it
    // cannot be run.
    using Starter = std::function<QCoro::Task<std::unique_ptr<Transport>>()>;

    // How long after an end the next engine is started.
    static constexpr Millis restartDelay{500};
    // Ends counted together: the last allowedEnds within endWindow stop the restarts.
    static constexpr Millis endWindow{60000};
    static constexpr int allowedEnds = 3;

    // Takes over a started engine. The clock outlives the supervisor.
    EngineSupervisor(std::unique_ptr<Transport> first, Starter starter, Clock& clock, QObject* parent = nullptr);
    ~EngineSupervisor() override;

    void send(std::string_view line) override;
    QString description() const override { return description_; }
    EngineRun run() const override { return run_; }
    QString failure() const override { return failure_; }
    // The user's try again: forgets the counted ends and starts an engine now.
    void restart() override;

    // The engine that runs now, or null.
    Transport* current() const { return current_.get(); }

  private:
    void take(std::unique_ptr<Transport> engine);
    void engineEnded();
    void setRun(EngineRun run);
    QCoro::Task<> startNext(std::uint64_t ticket);

    Starter starter_;
    Clock& clock_;
    std::unique_ptr<Transport> current_;
    // An ended engine goes at the next turn of the event loop, never inside its own signal.
    std::unique_ptr<Transport> retired_;
    std::vector<QMetaObject::Connection> links_;
    QString description_;
    EngineRun run_ = EngineRun::running;
    QString failure_;
    std::deque<Millis> ends_;
    std::uint64_t tickets_ = 0;  // the start under way is the one with the last ticket
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace ondrel::app

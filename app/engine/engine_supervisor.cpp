#include "app/engine/engine_supervisor.hpp"

#include <QDebug>
#include <QTimer>

#include <exception>
#include <utility>

namespace ondrel::app {

EngineSupervisor::EngineSupervisor(std::unique_ptr<Transport> first, Starter starter, Clock& clock, QObject* parent)
    : Transport(parent), starter_(std::move(starter)), clock_(clock) {
    take(std::move(first));
}

EngineSupervisor::~EngineSupervisor() {
    *alive_ = false;
    for (const QMetaObject::Connection& link : links_) disconnect(link);
}

void EngineSupervisor::take(std::unique_ptr<Transport> engine) {
    for (const QMetaObject::Connection& link : links_) disconnect(link);
    links_.clear();
    current_ = std::move(engine);
    if (!current_) return;
    description_ = current_->description();
    links_.push_back(connect(current_.get(), &Transport::incoming, this, &Transport::incoming));
    links_.push_back(connect(current_.get(), &Transport::ended, this, &EngineSupervisor::engineEnded));
}

void EngineSupervisor::send(std::string_view line) {
    if (current_ && run_ == EngineRun::running) current_->send(line);
}

void EngineSupervisor::setRun(EngineRun run) {
    if (run == run_) return;
    run_ = run;
    emit runChanged();
}

void EngineSupervisor::engineEnded() {
    for (const QMetaObject::Connection& link : links_) disconnect(link);
    links_.clear();
    retired_ = std::move(current_);
    QTimer::singleShot(0, this, [this] { retired_.reset(); });

    const Millis now = clock_.now();
    ends_.push_back(now);
    while (!ends_.empty() && now - ends_.front() >= endWindow) ends_.pop_front();
    const bool tooOften = static_cast<int>(ends_.size()) >= allowedEnds;
    qDebug().noquote() << (tooOften ? QStringLiteral("engine: ended %1 times within a minute; not started again")
                                          .arg(ends_.size())
                                    : QStringLiteral("engine: ended; starting a new one"));
    // The run changes first, so that whoever hears of the end already knows what follows it.
    failure_.clear();
    setRun(tooOften ? EngineRun::stopped : EngineRun::starting);
    emit ended();
    if (tooOften) return;
    const std::uint64_t ticket = ++tickets_;
    std::weak_ptr<bool> alive = alive_;
    clock_.at(now + restartDelay, [this, alive, ticket] {
        if (alive.expired() || ticket != tickets_) return;
        startNext(ticket);
    });
}

void EngineSupervisor::restart() {
    if (run_ != EngineRun::stopped && run_ != EngineRun::unstartable) return;
    ends_.clear();
    setRun(EngineRun::starting);
    startNext(++tickets_);
}

QCoro::Task<> EngineSupervisor::startNext(std::uint64_t ticket) {
    std::weak_ptr<bool> alive = alive_;
    std::unique_ptr<Transport> engine;
    QString failure;
    try {
        auto starting = starter_();
        engine = co_await starting;
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (alive.expired() || ticket != tickets_) co_return;
    if (!engine) {
        if (failure.isEmpty()) failure = QStringLiteral("no engine program");
        qDebug().noquote() << QStringLiteral("engine: cannot start again: ") + failure;
        failure_ = failure;
        setRun(EngineRun::unstartable);
        emit runChanged();  // the failure text may have changed with the run staying
        co_return;
    }
    failure_.clear();
    take(std::move(engine));
    setRun(EngineRun::running);
    emit renewed();
}

}  // namespace ondrel::app

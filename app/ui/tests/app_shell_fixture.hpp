#pragma once
// Fakes of what the shell reaches through its small interfaces (account, invite notifier,
// progress sync), and an app store in memory that counts its "shell" writes and can hold its reads
// back until the event loop turns.
#include "app/engine/clock.hpp"
#include "app/rig/preset_store_io.hpp"
#include "app/rig/rig_controller.hpp"
#include "app/rig/tests/fake_engine.hpp"
#include "app/ui/app_shell.hpp"

#include <QCoroTimer>
#include <QTimer>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ondrel::app::testing {

class FakeAccount final : public ShellAccount {
  public:
    explicit FakeAccount(bool server) : server(server) {}
    bool hasServer() const override { return server; }
    void setPendingInvite(QString code) override { pending = std::move(code); }
    void openInvite(QString code) override {
        pending = code;
        opened.push_back(std::move(code));
    }
    bool server;
    std::optional<QString> pending;
    std::vector<QString> opened;
};

class FakeInvites final : public InviteNotifier {
  public:
    std::optional<QString> value() const override { return code; }
    void clear() override { code.reset(); }
    void arrive(QString c) {
        code = std::move(c);
        emit changed();
    }
    std::optional<QString> code;
};

class FakeSync final : public ShellProgressSync {
  public:
    void soon() override { ++asked; }
    int asked = 0;
};

// The real in-memory store, with its "shell" writes counted and reads held for one turn of the
// event loop when asked.
class ShellStore final : public PresetStore {
  public:
    QCoro::Task<std::vector<PresetPtr>> readAll() override { return inner.readAll(); }
    QCoro::Task<> write(PresetPtr preset) override { return inner.write(std::move(preset)); }
    QCoro::Task<> remove(std::string id) override { return inner.remove(std::move(id)); }
    QCoro::Task<JsonPtr> readSession() override { return inner.readSession(); }
    QCoro::Task<> writeSession(JsonPtr session) override { return inner.writeSession(std::move(session)); }
    QCoro::Task<JsonPtr> readData(std::string name) override {
        if (failReads) throw std::runtime_error("cannot be read nor set aside");
        if (slowReads) {
            QTimer timer;
            timer.setSingleShot(true);
            timer.start(0);
            co_await timer;
        }
        QCoro::Task<JsonPtr> reading = inner.readData(std::move(name));
        JsonPtr record = co_await reading;
        co_return record;
    }
    QCoro::Task<> writeData(std::string name, JsonPtr record) override {
        writes.emplace_back(name, *record);
        return inner.writeData(std::move(name), std::move(record));
    }
    QCoro::Task<std::vector<std::string>> dataNames() override { return inner.dataNames(); }
    QCoro::Task<> eraseAll(std::set<std::string> keep) override { return inner.eraseAll(std::move(keep)); }

    MemoryPresetStore inner;
    std::vector<std::pair<std::string, Json>> writes;
    bool slowReads = false;
    bool failReads = false;
};

// The services of one shell: a rig controller on a fake line, the store and the fakes.
struct ShellWorld {
    explicit ShellWorld(bool server = false) : account(server), rig(transport, clock) {}

    ShellServices services() {
        ShellServices s;
        s.rig = &rig;
        s.store = &store;
        s.account = &account;
        s.invites = &invites;
        s.sync = &sync;
        return s;
    }
    void welcome(std::int64_t revision = 7) {
        transport.deliver(welcomeLine({}, stateJson(revision)));
        transport.deliver(doneLine(1));
    }
    // Writes of the "shell" record.
    std::vector<Json> shellWrites() const {
        std::vector<Json> out;
        for (const auto& [name, record] : store.writes)
            if (name == "shell") out.push_back(record);
        return out;
    }

    FakeTransport transport;
    VirtualClock clock;
    FakeAccount account;
    FakeInvites invites;
    FakeSync sync;
    ShellStore store;
    RigController rig;
};

}  // namespace ondrel::app::testing

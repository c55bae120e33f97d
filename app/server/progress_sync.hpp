#pragma once
// Progress sync: sends what this device recorded in the lessons (practices, theory lessons read to
// the end, the step reached in a theory lesson) to the account server and merges in what the
// server holds from the user's other devices. It runs only while the account is signed in with
// progress sync on, never sooner than a minute after the previous run (through soon), one run at a
// time; each run pages through the server's changes with its opaque cursor until there is no more.
// What was already exchanged is kept per account in the data record "progress_sync", so a run
// sends only what is new.
//
// Runs on the UI thread; the timer of soon runs on the injected clock, and the horizon of what may
// be sent on the injected wall time.
#include "app/engine/clock.hpp"
#include "app/lessons/insertion_map.hpp"
#include "app/protocol/json.hpp"
#include "app/server/server.hpp"
#include "app/ui/app_shell_services.hpp"

#include <QCoroTask>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

// After the standard headers above: moc cannot read <compare> when it comes first.
#include "app/lessons/moment.hpp"

namespace ondrel::app {

class Account;
class PresetStore;
class Progress;

// The most entries one request sends, and the spacing of runs asked for through soon.
inline constexpr std::size_t syncBudget = 1000;
inline constexpr Millis syncSpacing{60'000};
// The most exchanges with the server in one run.
inline constexpr std::size_t maxSyncPasses = 100;

// Entries dated this far ahead of now or later are held back.
inline constexpr std::int64_t syncHorizonMicros = 82'800LL * 1'000'000;

class ProgressSync : public QObject, public ShellProgressSync {
    Q_OBJECT
  public:
    using Now = std::function<Moment()>;

    // Listens to the account's sign-ins and sets the progress's change callback to soon. All
    // outlive the sync.
    ProgressSync(Account& account, Progress& progress, PresetStore& store, Clock& clock, Now now = Moment::nowLocal,
                 QObject* parent = nullptr);
    ~ProgressSync() override;

    // Asks for a run: at once, or a minute after the last one ended; nothing while not wanted or
    // while a timer is pending.
    void soon() override;
    // Starts a run now, or asks the one under way for one more pass; completes when the run ends.
    // Never throws: a failure is kept in failure().
    QCoro::Task<> sync();
    // Erases the progress kept on the server, then starts the kept state afresh; throws the
    // ServerFailure of the call.
    QCoro::Task<> eraseOnServer();

    bool syncing() const { return syncing_; }
    const std::optional<ServerFailure>& failure() const { return failure_; }
    // When the last run ended, on the clock; none before the first and after an erase.
    const std::optional<Millis>& lastSync() const { return lastSync_; }
    bool timerPending() const { return timer_.has_value(); }

    // A position last exchanged.
    struct Pair {
        Moment at;
        std::int64_t step = 0;
    };
    // What this device knows the server already has, for one account.
    struct Kept {
        std::optional<std::string> cursor;
        std::vector<std::string> sentOrder;  // the ids in the order added
        std::set<std::string> sent;
        InsertionMap<std::string, Moment> theoryDone;
        InsertionMap<std::string, Pair> positions;

        void addSent(const std::string& id);
    };

  signals:
    void changed();
    // A run ended: callers of sync that joined it go on.
    void runEnded();

  private:
    struct Unsent {
        Json practices = Json::array();
        std::vector<std::string> practiceIds;
        Json theory = Json::array();
        InsertionMap<std::string, Moment> theoryTimes;
        Json positions = Json::array();
        InsertionMap<std::string, Pair> positionPairs;
        bool empty() const { return practices.empty() && theory.empty() && positions.empty(); }
    };

    bool _wanted() const;
    QCoro::Task<> _sync();
    Unsent _unsent(const Kept& kept) const;
    QCoro::Task<Kept> _read();
    QCoro::Task<> _write(const Kept& kept);
    std::optional<std::string> _email() const;

    Account& account_;
    Progress& progress_;
    PresetStore& store_;
    Clock& clock_;
    Now now_;
    std::optional<Millis> lastSync_;
    std::optional<ServerFailure> failure_;
    bool syncing_ = false;
    std::optional<std::uint64_t> timer_;  // the ticket of the pending timer of soon
    std::uint64_t tickets_ = 0;
    bool running_ = false;
    bool again_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace ondrel::app

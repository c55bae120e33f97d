// Crash safety of the app store: a child process writes presets, data records and the session in
// a loop and is killed (SIGKILL) in every phase of a write: while a temporary file is written,
// once it is whole but not yet in place, and between writes. After every kill, each target file
// holds one whole version, no older than the last write the child saw complete.
#include "app/rig/preset_store_io.hpp"
#include "app/rig/tests/crash_child/crash_payload.hpp"
#include "app/rig/tests/store_fixture.hpp"
#include "test_build.hpp"

#include <gmock/gmock.h>

#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <string_view>
#include <thread>
#include <tuple>

namespace ondrel::app::testing {
namespace {

#ifdef ONDREL_STORE_CRASH_CHILD

struct Child {
    pid_t pid = -1;
    int output = -1;
};

Child startChild(const QString& root, std::int64_t first) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipeFds[1], STDOUT_FILENO);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        const QByteArray folder = QFile::encodeName(root);
        const std::string from = std::to_string(first);
        ::execl(ONDREL_STORE_CRASH_CHILD, ONDREL_STORE_CRASH_CHILD, folder.constData(), from.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    return Child{pid, pipeFds[0]};
}

// Reads what the child wrote until it has reported `lines` completed writes (or ten seconds pass).
void readReports(int fd, std::string& out, int lines) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::count(out.begin(), out.end(), '\n') < lines && std::chrono::steady_clock::now() < deadline) {
        pollfd wait{fd, POLLIN, 0};
        if (::poll(&wait, 1, 100) <= 0) continue;
        char buffer[4096];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0) return;
        out.append(buffer, static_cast<std::size_t>(got));
    }
}

void drain(int fd, std::string& out) {
    char buffer[4096];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(got));
}

// The seq held by a target's file, checking that the file is one whole version; -1 when absent.
std::int64_t seqOf(const QString& root, const std::string& target) {
    QString path;
    if (target.rfind("preset:", 0) == 0) path = root + QStringLiteral("/presets/") + QString::fromStdString(target.substr(7)) + ".json";
    else if (target == "session") path = root + QStringLiteral("/session.json");
    else path = root + QStringLiteral("/data/") + QString::fromStdString(target.substr(5)) + ".json";
    QFile file(path);
    if (!file.exists()) return -1;
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    const QByteArray bytes = file.readAll();
    Json value;
    try {
        value = Json::parse(bytes.constData(), bytes.constData() + bytes.size());
    } catch (const std::exception& e) {
        ADD_FAILURE() << target << " is not whole (" << bytes.size() << " bytes): " << e.what();
        return -2;
    }
    std::int64_t seq = 0;
    std::string payload;
    if (target.rfind("preset:", 0) == 0) {
        const Preset preset = Preset::fromJson(value);
        seq = std::stoll(preset.name);
        payload = preset.notes;
    } else {
        seq = value.at("seq").get<std::int64_t>();
        payload = value.at("payload").get<std::string>();
    }
    EXPECT_EQ(crash::targetOf(seq), target);
    EXPECT_TRUE(payload == crash::payloadOf(seq)) << target << " holds a wrong payload for " << seq;
    return seq;
}

// Where in a write a kill landed, told by the store's folders afterwards: the temporary file of
// the write in flight (one this run touched: a killed run's temporary stays until its target is
// written again) cut short, whole, or none.
enum class KillPhase { writingTheTemporary, beforeTheRename, betweenWrites };
constexpr const char* killPhaseNames[] = {"while the temporary was written", "before the temporary was put in place",
                                      "between writes"};

using StoreTemporaries = std::map<std::string, std::tuple<ino_t, off_t, std::int64_t>>;

StoreTemporaries storeTemporaries(const QString& root) {
    StoreTemporaries found;
    for (const QString& folder : {root, root + QStringLiteral("/presets"), root + QStringLiteral("/data")}) {
        for (const QString& name : QDir(folder).entryList({QStringLiteral("*.tmp")}, QDir::Files)) {
            const std::string path = QFile::encodeName(folder + QLatin1Char('/') + name).toStdString();
            struct stat status {};
            if (::stat(path.c_str(), &status) == 0)
                found[path] = {status.st_ino, status.st_size,
                               std::int64_t(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec};
        }
    }
    return found;
}

KillPhase killPhaseOf(const StoreTemporaries& before, const StoreTemporaries& after) {
    for (const auto& [path, state] : after) {
        const auto was = before.find(path);
        if (was != before.end() && was->second == state) continue;
        std::ifstream file(path, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        return Json::accept(text) ? KillPhase::beforeTheRename : KillPhase::writingTheTemporary;
    }
    return KillPhase::betweenWrites;
}

// How a run's kill is timed: the moment the store creates a temporary, writes to one, or puts a
// file in place (as the folders tell through inotify), or a random moment.
enum class KillCue { created, written, renamed, random };

// Waits for the cue among the folders' events (ten seconds at most).
void awaitKillCue(int watch, KillCue cue) {
    const std::uint32_t mask = cue == KillCue::created ? IN_CREATE : cue == KillCue::written ? IN_MODIFY : IN_MOVED_TO;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    alignas(inotify_event) char buffer[8192];
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd wait{watch, POLLIN, 0};
        if (::poll(&wait, 1, 100) <= 0) continue;
        const ssize_t got = ::read(watch, buffer, sizeof buffer);
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            const std::string_view name = event->len > 0 ? std::string_view(event->name) : std::string_view();
            if ((event->mask & mask) != 0 && name.ends_with(".tmp") == (cue != KillCue::renamed)) return;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

void drainStoreEvents(int watch) {
    char buffer[8192];
    while (::read(watch, buffer, sizeof buffer) > 0) {
    }
}

TEST_F(FileStoreTest, KilledWritersLeaveWholeFiles) {
    // Kills timed by the store's own file events land in every phase within a few runs; random
    // ones keep the moments no cue names. Runs go on until each phase was met twice.
    constexpr int fewest = 16, most = 160, twice = 2;
    std::mt19937 random(20261215);
    std::map<std::string, std::int64_t> completed;  // the last write of each target seen complete
    std::int64_t reports = 0;
    int met[3] = {0, 0, 0};
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    int round = 0;
    for (; round < most; ++round) {
        if (round >= fewest && std::all_of(std::begin(met), std::end(met), [](int n) { return n >= twice; })) break;
        const KillCue cue = static_cast<KillCue>(round % 4);
        const StoreTemporaries before = storeTemporaries(root);
        // Each run counts on from where the runs before it could have reached, so versions only grow.
        const Child child = startChild(root, std::int64_t{round} * 1000000);
        ASSERT_GT(child.pid, 0);
        std::string out;
        readReports(child.output, out, 1 + static_cast<int>(random() % 3));
        for (const QString& folder : {root, root + QStringLiteral("/presets"), root + QStringLiteral("/data")})
            ::inotify_add_watch(watch, QFile::encodeName(folder).constData(), IN_CREATE | IN_MODIFY | IN_MOVED_TO);
        drainStoreEvents(watch);
        if (cue == KillCue::random)
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
        else
            awaitKillCue(watch, cue);
        ::kill(child.pid, SIGKILL);
        int status = 0;
        ::waitpid(child.pid, &status, 0);
        drain(child.output, out);
        ::close(child.output);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself: " << status;
        ++met[static_cast<int>(killPhaseOf(before, storeTemporaries(root)))];

        std::istringstream lines(out);
        std::string target;
        std::int64_t seq = 0;
        while (lines >> target >> seq) {
            completed[target] = std::max(completed[target], seq);
            ++reports;
        }
        for (const std::string each : {"preset:p0", "preset:p1", "preset:p2", "preset:p3", "data:record0",
                                        "data:record1", "session"}) {
            const std::int64_t held = seqOf(root, each);
            if (completed.count(each) != 0) {
                EXPECT_GE(held, completed[each]) << each << " lost a completed write";
            }
        }
        if (HasFailure()) break;
    }
    ::close(watch);
    std::string landed;
    for (int phase = 0; phase < 3; ++phase) {
        landed += std::string(killPhaseNames[phase]) + ": " + std::to_string(met[phase]) + "; ";
        EXPECT_GE(met[phase], twice) << "no kill landed " << killPhaseNames[phase];
    }
    std::printf("%d kills landed %s\n", round, landed.c_str());
    EXPECT_GE(reports, round);  // every run completed writes before its kill

    // A later run reads everything back and sets nothing aside.
    const QStringList presetFiles = QDir(at(QStringLiteral("presets"))).entryList({QStringLiteral("*.json")}, QDir::Files);
    EXPECT_EQ(finish(store->readAll()).size(), static_cast<std::size_t>(presetFiles.size()));
    EXPECT_NE(finish(store->readSession()), nullptr);
    EXPECT_THAT(store->setAside(), ::testing::IsEmpty());
}

#endif

}  // namespace
}  // namespace ondrel::app::testing

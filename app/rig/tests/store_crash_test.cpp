// Crash safety of the app store: a child process writes presets, data records and the session in
// a loop and is killed (SIGKILL) at random moments. After every kill, each target file holds one
// whole version, no older than the last write the child saw complete.
#include "app/rig/preset_store_io.hpp"
#include "app/rig/tests/crash_child/crash_payload.hpp"
#include "app/rig/tests/store_fixture.hpp"
#include "test_build.hpp"

#include <gmock/gmock.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <random>
#include <sstream>
#include <thread>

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

TEST_F(FileStoreTest, KilledWritersLeaveWholeFiles) {
    constexpr int kills = 200;
    std::mt19937 random(20261215);
    std::map<std::string, std::int64_t> completed;  // the last write of each target seen complete
    std::int64_t reports = 0;
    for (int round = 0; round < kills; ++round) {
        // Each run counts on from where the runs before it could have reached, so versions only grow.
        const Child child = startChild(root, std::int64_t{round} * 1000000);
        ASSERT_GT(child.pid, 0);
        std::string out;
        readReports(child.output, out, 1 + static_cast<int>(random() % 3));
        // A random moment: the point of the test is where in a write the kill lands.
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
        ::kill(child.pid, SIGKILL);
        int status = 0;
        ::waitpid(child.pid, &status, 0);
        drain(child.output, out);
        ::close(child.output);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself: " << status;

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
    EXPECT_GE(reports, kills);  // every run completed writes before its kill

    // A later run reads everything back and sets nothing aside.
    const QStringList presetFiles = QDir(at(QStringLiteral("presets"))).entryList({QStringLiteral("*.json")}, QDir::Files);
    EXPECT_EQ(finish(store->readAll()).size(), static_cast<std::size_t>(presetFiles.size()));
    EXPECT_NE(finish(store->readSession()), nullptr);
    EXPECT_THAT(store->setAside(), ::testing::IsEmpty());
}

#endif

}  // namespace
}  // namespace ondrel::app::testing

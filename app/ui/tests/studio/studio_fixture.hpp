#pragma once
// The whole app under test as the user starts it: ondrel_studio from the build folder on an X
// server of the test program's own (Xvfb), with the real engine host on the JACK server of the
// engine host's fixture, watched and driven through the X server (the window's place and pixels,
// XTest clicks and wheel turns), the app's protocol log kept in a file by its test mode.
#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRect>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include "app/ui/tests/qml_message_guard.hpp"
#include "cmake/test_output.hpp"
#include "cmake/xvfb_server.hpp"
#include "test_build.hpp"

#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace ondrel::studio_testing {

using ondrel::testing::XServer;

struct Placed {
    Window window = 0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Windows come and go while a test walks the tree (an app that ends takes its windows with it): a
// window gone between being listed and being asked about fails that one call, which the callers
// check, rather than ending the test program as Xlib's own handler does. Other errors still go to
// that handler.
inline XErrorHandler xlibErrorHandler = nullptr;
inline int passVanishedWindows(Display* display, XErrorEvent* error) {
    if (error->error_code == BadWindow || error->error_code == BadDrawable) return 0;
    return xlibErrorHandler(display, error);
}

// The viewable top-level window of that title, on the screen.
inline std::optional<Placed> findWindow(Display* display, Window under, const char* title) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, under, &root, &parent, &children, &count) == 0) return std::nullopt;
    std::optional<Placed> found;
    for (unsigned i = 0; i < count && !found; ++i) {
        char* name = nullptr;
        XWindowAttributes attributes;
        if (XFetchName(display, children[i], &name) != 0 && name != nullptr) {
            const bool named = std::string(name) == title;
            XFree(name);
            if (named && XGetWindowAttributes(display, children[i], &attributes) != 0 &&
                attributes.map_state == IsViewable) {
                Placed placed;
                placed.window = children[i];
                Window child = 0;
                XTranslateCoordinates(display, children[i], root, 0, 0, &placed.x, &placed.y, &child);
                placed.width = attributes.width;
                placed.height = attributes.height;
                found = placed;
            }
        }
        if (!found) found = findWindow(display, children[i], title);
    }
    if (children != nullptr) XFree(children);
    return found;
}

// How many viewable windows of that title stand under the window.
inline int countWindows(Display* display, Window under, const char* title) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, under, &root, &parent, &children, &count) == 0) return 0;
    int found = 0;
    for (unsigned i = 0; i < count; ++i) {
        char* name = nullptr;
        XWindowAttributes attributes;
        if (XFetchName(display, children[i], &name) != 0 && name != nullptr) {
            if (std::string(name) == title && XGetWindowAttributes(display, children[i], &attributes) != 0 &&
                attributes.map_state == IsViewable)
                ++found;
            XFree(name);
        }
        found += countWindows(display, children[i], title);
    }
    if (children != nullptr) XFree(children);
    return found;
}

// A text property of a window (UTF-8), or none when the window has none of that name.
inline std::optional<std::string> windowText(Display* display, Window window, const char* property) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, XInternAtom(display, property, False), 0, 1024, False, AnyPropertyType, &type,
                           &format, &items, &after, &data) != Success || data == nullptr)
        return std::nullopt;
    std::string text(reinterpret_cast<const char*>(data), format == 8 ? items : 0);
    XFree(data);
    return text;
}

inline QImage grab(Display* display, const Placed& placed) {
    XImage* image = XGetImage(display, placed.window, 0, 0, static_cast<unsigned>(placed.width),
                              static_cast<unsigned>(placed.height), AllPlanes, ZPixmap);
    if (image == nullptr) return {};
    QImage shot(placed.width, placed.height, QImage::Format_RGB32);
    for (int y = 0; y < placed.height; ++y)
        for (int x = 0; x < placed.width; ++x) shot.setPixel(x, y, static_cast<QRgb>(XGetPixel(image, x, y)) | 0xFF000000u);
    XDestroyImage(image);
    return shot;
}

// The dialog's "Start audio" button: the first run of one colour at least 400 pixels wide with the
// dialog's white card on both sides of it, which nothing else on the page draws (a window not yet
// drawn is one colour edge to edge, without the card); its centre and colour.
struct Button {
    QPoint centre;
    QRgb colour = 0;
    bool operator==(const Button&) const = default;
};
inline std::optional<Button> startButton(const QImage& shot) {
    constexpr QRgb white = 0xFFFFFFFFu;
    auto at = [&](int x, int y) { return shot.pixel(x, y) | 0xFF000000u; };
    for (int y = 0; y < shot.height(); ++y) {
        int x = 0;
        while (x < shot.width()) {
            const QRgb colour = at(x, y);
            int end = x + 1;
            while (end < shot.width() && at(end, y) == colour) ++end;
            if (end - x >= 400 && colour != white && x > 0 && end < shot.width() && at(x - 1, y) == white &&
                at(end, y) == white) {
                // The button's rows: down to where the colour ends.
                const int middle = (x + end) / 2;
                int bottom = y;
                while (bottom + 1 < shot.height() && at(middle, bottom + 1) == colour) ++bottom;
                return Button{QPoint(middle, (y + bottom) / 2), colour};
            }
            x = end;
        }
    }
    return std::nullopt;
}

// A click of that button (1 the left, 3 the right) at a point of the screen.
inline void click(Display* display, QPoint at, unsigned button = 1) {
    XTestFakeMotionEvent(display, 0, at.x(), at.y(), 0);
    XSync(display, 0);
    QThread::msleep(50);
    XTestFakeButtonEvent(display, button, 1, 0);
    XSync(display, 0);
    QThread::msleep(50);
    XTestFakeButtonEvent(display, button, 0, 0);
    XSync(display, 0);
}

// Turns the mouse wheel by that many notches at a point of the screen: X's button 4 turns it up,
// button 5 down.
inline void wheel(Display* display, QPoint at, int notches, unsigned button) {
    XTestFakeMotionEvent(display, 0, at.x(), at.y(), 0);
    XSync(display, 0);
    QThread::msleep(50);
    for (int i = 0; i < notches; ++i) {
        XTestFakeButtonEvent(display, button, 1, 0);
        XTestFakeButtonEvent(display, button, 0, 0);
        XSync(display, 0);
        QThread::msleep(60);
    }
}

inline void wheelUp(Display* display, QPoint at, int notches) { wheel(display, at, notches, 4); }
inline void wheelDown(Display* display, QPoint at, int notches) { wheel(display, at, notches, 5); }

// Asks the window to close as a window manager does when its close button is pressed: the
// WM_DELETE_WINDOW message of the WM_PROTOCOLS client message.
inline void closeAsTheWindowManagerDoes(Display* display, Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
}

// The lines of the app's standard error that tell of a screen at fault, by the rule the app's
// own test programs fail on.
inline std::string screenFaults(const QString& errors) {
    std::string faults;
    for (const QString& line : errors.split(QLatin1Char('\n')))
        if (ondrel::app::testing::isScreenFault(QtWarningMsg, nullptr, nullptr, line))
            faults += line.toStdString() + "\n";
    return faults;
}

// The engine host processes among the children of a process.
inline std::vector<pid_t> hostsOf(qint64 pid) {
    std::vector<pid_t> hosts;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        std::ifstream children(QStringLiteral("/proc/%1/task/%2/children").arg(pid).arg(task).toStdString());
        pid_t child = 0;
        while (children >> child) {
            std::ifstream comm("/proc/" + std::to_string(child) + "/comm");
            std::string name;
            std::getline(comm, name);
            if (name.rfind("ondrel-studio-h", 0) == 0) hosts.push_back(child);
        }
    }
    return hosts;
}

// Whether a process still runs (a zombie does not).
inline bool alive(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    const std::size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

// Whether a child of the process runs the engine host.
inline bool runsHost(qint64 pid) { return !hostsOf(pid).empty(); }

// The JACK server's port names.
inline std::set<std::string> jackPorts() {
    QProcess lsp;
    lsp.start(QStringLiteral("jack_lsp"), {});
    lsp.waitForFinished(10000);
    std::set<std::string> ports;
    for (const QByteArray& line : lsp.readAllStandardOutput().split('\n'))
        if (!line.trimmed().isEmpty()) ports.insert(line.trimmed().toStdString());
    return ports;
}

// The protocol log that the app keeps in the test mode: "> " before a line the app sent, "< "
// before one the engine sent.
inline std::string logText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll().toStdString();
}

// The log with each line cut to its first 160 characters (the assets' texts are long).
inline std::string shortLines(const std::string& log) {
    std::string out;
    std::size_t from = 0;
    while (from < log.size()) {
        std::size_t end = log.find('\n', from);
        if (end == std::string::npos) end = log.size();
        out += log.substr(from, std::min<std::size_t>(end - from, 160)) + "\n";
        from = end + 1;
    }
    return out;
}

// Whether the log holds a line of that type from that side ("> " the app, "< " the engine).
inline bool logged(const QString& path, const char* side, const char* type) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith(side) &&
            QJsonDocument::fromJson(line.mid(2)).object().value(QStringLiteral("type")).toString() ==
                QLatin1String(type))
            return true;
    return false;
}
inline bool heard(const QString& path, const char* type) { return logged(path, "< ", type); }
inline bool setAudioSent(const QString& path) { return logged(path, "> ", "set_audio"); }

// Whether the log holds a "set_audio" and, after it, the engine's "done" for its id.
inline bool setAudioDone(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    std::optional<qint64> id;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.size() < 2) continue;
        const QJsonObject message = QJsonDocument::fromJson(line.mid(2)).object();
        const QString type = message.value(QStringLiteral("type")).toString();
        if (line.startsWith("> ") && type == QStringLiteral("set_audio"))
            id = message.value(QStringLiteral("id")).toInteger(-1);
        else if (line.startsWith("< ") && id && type == QStringLiteral("done") &&
                 message.value(QStringLiteral("request")).toInteger(-2) == *id)
            return true;
    }
    return false;
}

inline bool waitFor(const std::function<bool()>& done, int ms = 60000) {
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QThread::msleep(50);
    }
    return true;
}

// The app's process. What a test reads of its standard error is kept too, so that a test that
// fails leaves all the app wrote there (the engine's lines among it), read or not.
class AppProcess : public QProcess {
  public:
    QByteArray readAllStandardError() {
        if (!isOpen()) return {};  // not started yet: nothing to read, and no warning of it
        const QByteArray more = QProcess::readAllStandardError();
        errors_ += more;
        return more;
    }
    // Everything the app wrote to standard error over the test's runs.
    QByteArray allStandardError() {
        readAllStandardError();
        return errors_;
    }

  private:
    QByteArray errors_;
};

class StudioApp : public ::testing::Test {
  protected:
    void SetUp() override {
        if (QCoreApplication::instance() == nullptr) {
            static int argc = 1;
            static char name[] = "ondrel_studio_app_tests";
            static char* argv[] = {name, nullptr};
            new QCoreApplication(argc, argv);
        }
        ASSERT_FALSE(XServer::get("1920x1200x24").display().empty()) << "Xvfb did not start";
        display = XOpenDisplay(XServer::get("1920x1200x24").display().c_str());
        ASSERT_NE(display, nullptr);
        if (xlibErrorHandler == nullptr) xlibErrorHandler = XSetErrorHandler(passVanishedWindows);
        ASSERT_TRUE(home.isValid());
    }
    void TearDown() override {
        const bool failed = HasFailure();
        if (failed) keepTheAppsState(display != nullptr && keepTheScreen());
        stop();
        if (failed) {
            const QByteArray errors = process.allStandardError();
            ondrel::testing::keepForTheFailure("app.stderr", "the app's standard error (the engine's lines as \"engine: \")",
                                               std::string_view(errors.constData(), static_cast<std::size_t>(errors.size())));
        }
        if (display != nullptr) XCloseDisplay(display);
    }
    // The app's window as it stands when the test failed, else the whole screen (a window that
    // never came, or one of another title); whether the window was found.
    bool keepTheScreen() {
        std::optional<Placed> placed = findWindow(display, DefaultRootWindow(display), "Ondrel Studio");
        const bool found = placed.has_value();
        if (!placed) {
            XWindowAttributes root;
            XGetWindowAttributes(display, DefaultRootWindow(display), &root);
            placed = Placed{DefaultRootWindow(display), 0, 0, root.width, root.height};
        }
        const QImage shot = grab(display, *placed);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        shot.save(&buffer, "PNG");
        ondrel::testing::keepForTheFailure("screen.png", found ? "a screenshot of the window" : "a screenshot of the screen",
                                           std::string_view(png.constData(), static_cast<std::size_t>(png.size())));
        return found;
    }
    // Whether the app still ran when the test failed, how it ended if not, and whether its window
    // stood on the screen: a window gone and an app gone tell different causes.
    void keepTheAppsState(bool windowFound) {
        std::string state;
        if (running()) {
            state = "the app was still running";
        } else if (process.exitStatus() == QProcess::CrashExit) {
            state = "the app had ended by a signal (" + process.errorString().toStdString() + ")";
        } else {
            state = "the app had ended with exit code " + std::to_string(process.exitCode());
        }
        state += windowFound ? "; its window stood on the screen\n" : "; no window of it stood on the screen\n";
        ondrel::testing::keepForTheFailure("app.state", "whether the app still ran", state);
    }

    void run(const QString& program, const QStringList& environment = {}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), QString::fromStdString(XServer::get("1920x1200x24").display()));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("ONDREL_TEST_MODE"), QStringLiteral("1"));
        env.remove(QStringLiteral("XDG_DATA_HOME"));
        env.remove(QStringLiteral("XDG_CONFIG_HOME"));
        env.remove(QStringLiteral("QT_SCALE_FACTOR"));
        for (const QString& entry : environment) {
            const qsizetype eq = entry.indexOf(QLatin1Char('='));
            env.insert(entry.left(eq), entry.mid(eq + 1));
        }
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(home.path());
        process.readAllStandardError();  // kept from an earlier run before the start clears it
        process.start(program, arguments);
        ASSERT_TRUE(process.waitForStarted(10000));
    }
    void stop() {
        if (process.state() == QProcess::NotRunning) return;
        process.terminate();
        if (!process.waitForFinished(10000)) {
            process.kill();
            process.waitForFinished();
        }
    }
    bool running() { return process.state() == QProcess::Running && !process.waitForFinished(0); }

    // The window once it is shown, with its dialog's button ready to press: the engine's welcome
    // (its capabilities, which the button waits for) is in the protocol log, and the button has
    // come to rest (the same place and colour in two grabs).
    std::optional<Placed> shownWithDialog(const char* shotName, const QString& protocol, std::optional<QPoint>* button) {
        std::optional<Placed> placed;
        EXPECT_TRUE(waitFor([&] {
            placed = findWindow(display, DefaultRootWindow(display), "Ondrel Studio");
            return placed.has_value() || !running();
        }));
        if (!placed) return placed;
        EXPECT_TRUE(waitFor([&] { return heard(protocol, "welcome") || !running(); })) << "no welcome";
        QImage shot;
        std::optional<Button> last;
        EXPECT_TRUE(waitFor([&] {
            shot = grab(display, *placed);
            const std::optional<Button> now = startButton(shot);
            const bool still = now && last && *now == *last;
            last = now;
            return still || !running();
        })) << "no dialog";
        if (last) *button = last->centre;
        QDir().mkpath(QStringLiteral(ONDREL_BIN_DIR "/../shots"));
        shot.save(QStringLiteral(ONDREL_BIN_DIR "/../shots/") + QString::fromLatin1(shotName));
        return placed;
    }
    // Presses "Start audio" until the app sends "set_audio". A busy app can show a frame that is
    // behind what it knows: the dialog drawn before the engine's devices arrived, which then grows
    // and moves the button away from where the first click went. So, like a user, the test clicks
    // again where the button is now, as long as it is still there and nothing went out.
    bool pressStart(const QString& protocol, const Placed& placed, QPoint button) {
        QDeadlineTimer deadline(30000);
        while (!deadline.hasExpired()) {
            click(display, QPoint(placed.x + button.x(), placed.y + button.y()));
            if (waitFor([&] { return setAudioSent(protocol) || !running(); }, 3000)) return setAudioSent(protocol);
            const std::optional<Button> now = startButton(grab(display, placed));
            if (!now) return setAudioSent(protocol);
            button = now->centre;
        }
        return false;
    }
    QStringList keepingProtocol(const QString& protocol) const {
        return {QStringLiteral("ONDREL_TEST_PROTOCOL_LOG=") + protocol};
    }

    Display* display = nullptr;
    QTemporaryDir home;
    AppProcess process;
    QStringList arguments;  // the app's, as the desktop passes them
};

// The studio started on the engine host with its protocol log and the places of its views kept in
// files of the home folder, its audio devices confirmed; clicks at the places the window reports.
class StudioOnHost : public StudioApp {
  protected:
    void TearDown() override {
        // The lines between the app and the engine tell what each side heard and when.
        if (HasFailure() && !protocol.isEmpty() && QFile::exists(protocol))
            ondrel::testing::keepFileForTheFailure(protocol.toStdString(), "protocol.log",
                                                   "the lines between the app and the engine");
        StudioApp::TearDown();
    }
    void startOnHost(const char* shotName, const QStringList& more = {}) {
        protocol = home.filePath(QStringLiteral("protocol.log"));
        places = home.filePath(QStringLiteral("places.json"));
        QStringList environment = keepingProtocol(protocol);
        environment << QStringLiteral("ONDREL_TEST_ITEM_PLACES=") + places << more;
        run(QStringLiteral(ONDREL_BIN_DIR "/ondrel_studio"), environment);
        std::optional<QPoint> button;
        window = shownWithDialog(shotName, protocol, &button);
        ASSERT_TRUE(window) << process.readAllStandardError().toStdString();
        ASSERT_TRUE(button);
        ASSERT_TRUE(pressStart(protocol, *window, *button)) << shortLines(logText(protocol));
        ASSERT_TRUE(waitFor([&] { return setAudioDone(protocol); }, 30000)) << shortLines(logText(protocol));
        ASSERT_TRUE(waitFor([&] { return !startButton(grab(display, *window)).has_value(); }, 30000));
    }

    // The places file's content, or none before it is written.
    std::optional<QJsonObject> read() const {
        QFile file(places);
        if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
        if (!document.isObject()) return std::nullopt;
        return document.object();
    }
    // Where the window shows the views of that name, in window pixels.
    std::vector<QRect> placesOf(const QString& name) const {
        std::vector<QRect> out;
        const std::optional<QJsonObject> kept = read();
        if (!kept) return out;
        for (const QJsonValue& place : kept->value(QStringLiteral("items")).toObject().value(name).toArray()) {
            const QJsonArray r = place.toArray();
            out.emplace_back(r[0].toInt(), r[1].toInt(), r[2].toInt(), r[3].toInt());
        }
        return out;
    }
    std::optional<QRect> placeOf(const QString& name) const {
        const std::vector<QRect> all = placesOf(name);
        if (all.empty()) return std::nullopt;
        return all.front();
    }
    // The place of a view once it stands still (the same in three looks 400 ms apart: the file
    // follows the window every 200 ms).
    std::optional<QRect> steadyPlaceOf(const QString& name) {
        std::optional<QRect> last;
        std::optional<QRect> now;
        int same = 0;
        waitFor([&] {
            now = placeOf(name);
            same = now && last && *now == *last ? same + 1 : 0;
            last = now;
            if (same < 2) QThread::msleep(400);
            return same >= 2 || !running();
        }, 20000);
        return now;
    }
    void clickAt(QPoint inWindow) { click(display, QPoint(window->x + inWindow.x(), window->y + inWindow.y())); }
    // Clicks the middle of the view of that name where it stands.
    bool clickOn(const QString& name) {
        const std::optional<QRect> place = steadyPlaceOf(name);
        if (!place) return false;
        clickAt(place->center());
        return true;
    }
    // What the view of that name reads on screen, or none while it is not shown.
    std::optional<QString> textOf(const QString& name) const {
        const std::optional<QJsonObject> kept = read();
        if (!kept) return std::nullopt;
        const QJsonValue text = kept->value(QStringLiteral("texts")).toObject().value(name);
        if (!text.isString()) return std::nullopt;
        return text.toString();
    }
    // A screenshot of the window in $ONDREL_SHOTS, else the build folder's shots/.
    void keep(const QString& name) { saveShot(grab(display, *window), name); }
    // The same once the window's pixels hold still (two grabs 400 ms apart alike, for at most
    // 10 s): on a loaded machine the frame on screen can lag well behind what the places file
    // already tells, a closed dialog still drawn open.
    void keepSteady(const QString& name) {
        QImage last = grab(display, *window);
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 10000) {
            QThread::msleep(400);
            QImage now = grab(display, *window);
            const bool still = now == last;
            last = std::move(now);
            if (still) break;
        }
        saveShot(last, name);
    }
    void saveShot(const QImage& shot, const QString& name) const {
        const QString folder = qEnvironmentVariableIsSet("ONDREL_SHOTS") ? qEnvironmentVariable("ONDREL_SHOTS")
                                                                         : QStringLiteral(ONDREL_BIN_DIR "/../shots");
        QDir().mkpath(folder);
        shot.save(folder + QLatin1Char('/') + name);
    }

    // What a window manager does when the user maximises the window on a screen of that size.
    void maximise(int width, int height) {
        const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
        Atom maximised[2] = {XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_VERT", False),
                             XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_HORZ", False)};
        XChangeProperty(display, window->window, state, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(maximised), 2);
        XSync(display, False);
        QThread::msleep(200);
        XMoveResizeWindow(display, window->window, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
        XSync(display, False);
        ASSERT_TRUE(waitFor([&] {
            const std::optional<Placed> now = findWindow(display, DefaultRootWindow(display), "Ondrel Studio");
            if (now) window = now;
            const std::optional<QJsonObject> kept = read();
            return now && now->width == width && now->height == height && kept &&
                   kept->value(QStringLiteral("width")).toInt() == width;
        }, 10000)) << "the window is " << window->width << " × " << window->height;
    }

    void expectNoScreenFault() {
        stop();
        EXPECT_EQ(screenFaults(QString::fromUtf8(process.readAllStandardError())), "");
    }

    QString protocol;
    QString places;
    std::optional<Placed> window;
};

// The protocol log's lines of that type from that side, in order, as messages.
inline std::vector<QJsonObject> messages(const QString& path, const char* side, const char* type) {
    std::vector<QJsonObject> found;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return found;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (!line.startsWith(side)) continue;
        const QJsonObject message = QJsonDocument::fromJson(line.mid(2)).object();
        if (message.value(QStringLiteral("type")).toString() == QLatin1String(type)) found.push_back(message);
    }
    return found;
}

// The session file of the app's store in that home folder, or an empty object.
inline QJsonObject session(const QString& home) {
    QFile file(home + QStringLiteral("/Documents/ondrel/session.json"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

}  // namespace ondrel::studio_testing

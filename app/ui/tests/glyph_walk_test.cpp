// Every page and dialog of the whole app, shown offscreen on the simulated engine, in both
// languages and both appearances: each character of every visible text is drawn with a glyph of a
// font the app ships, or, for the plain text repertoire, of the text's own font; a sign that the
// text font may lack must have a shipped font behind it. A box for a missing glyph, or an icon
// that only an emoji or symbol font of the test machine happens to draw, names its item; so does a
// text that runs out of its box at 1280 × 800 without an ellipsis. The app has an account server
// address (nothing answers there), so the account's forms are walked too.
#include "app/engine/tests/qt_app.hpp"
#include "app/lessons/lessons.hpp"
#include "app/protocol/json.hpp"
#include "app/rig/tests/wait_until.hpp"
#include "app/ui/app_shell.hpp"
#include "app/ui/appearance.hpp"
#include "app/ui/brand.hpp"
#include "app/ui/icons.hpp"
#include "app/ui/qml_module.hpp"
#include "app/ui/startup/startup_gate.hpp"
#include "app/ui/startup/studio_startup.hpp"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontInfo>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QMetaProperty>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRawFont>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace ondrel::app {
namespace {

using testing::waitUntil;

// ---- the check of one text ----

// The shipped fonts, read from the app's resources, to ask which characters they carry.
const std::vector<QRawFont>& shippedRawFonts() {
    static const std::vector<QRawFont> fonts = [] {
        std::vector<QRawFont> list;
        for (const QString& file : shippedFontFiles()) {
            QFile in(file);
            if (in.open(QIODevice::ReadOnly)) list.emplace_back(in.readAll(), 16);
        }
        return list;
    }();
    return fonts;
}

bool shippedCarries(char32_t c) {
    for (const QRawFont& font : shippedRawFonts())
        if (font.supportsCharacter(c)) return true;
    return false;
}

// What every text font carries: Latin with its accents, general punctuation, currency signs.
bool plainRepertoire(char32_t c) {
    return c < 0x0250 || (c >= 0x0300 && c < 0x0370) || (c >= 0x2000 && c < 0x2070) || (c >= 0x20A0 && c < 0x20D0);
}

// Characters that draw nothing of their own.
bool drawsNothing(char32_t c) {
    const QChar::Category category = QChar::category(c);
    return QChar::isSpace(c) || category == QChar::Other_Format || category == QChar::Other_Control ||
           category == QChar::Mark_NonSpacing || (c >= 0xFE00 && c <= 0xFE0F);
}

// The text as drawn: rich and Markdown texts as their plain text, line breaks as line separators.
QString drawnText(QQuickItem* item) {
    QString text = item->property("text").toString();
    if (text.isEmpty()) return text;
    if (item->inherits("QQuickText") || item->inherits("QQuickTextEdit")) {
        const int format = item->property("textFormat").toInt();
        QTextDocument document;
        if (format == 1 || (format == 2 && Qt::mightBeRichText(text)) || format == 4) {
            document.setHtml(text);
            text = document.toPlainText();
        } else if (format == 3) {
            document.setMarkdown(text);
            text = document.toPlainText();
        }
    }
    if (item->inherits("QQuickTextInput") && item->property("echoMode").toInt() != 0) return {};
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return text;
}

// Where the item stands: its id or object name and type, its QML file, and the nearest named
// ancestor.
QString nameOf(QQuickItem* item) {
    QString name;
    if (QQmlContext* context = qmlContext(item)) {
        const QString id = context->nameForObject(item);
        if (!id.isEmpty()) name = QStringLiteral("id ") + id;
    }
    if (!item->objectName().isEmpty()) name += QStringLiteral(" \"") + item->objectName() + QStringLiteral("\"");
    name += QStringLiteral(" (") + QString::fromLatin1(item->metaObject()->className()) + QStringLiteral(")");
    if (QQmlContext* context = qmlContext(item)) name += QStringLiteral(" in ") + context->baseUrl().toString();
    for (QQuickItem* up = item->parentItem(); up != nullptr; up = up->parentItem())
        if (!up->objectName().isEmpty()) {
            name += QStringLiteral(" under \"") + up->objectName() + QStringLiteral("\"");
            break;
        }
    return name;
}

QString codeName(char32_t c) {
    return QStringLiteral("U+%1 '%2'")
        .arg(static_cast<uint>(c), 4, 16, QLatin1Char('0'))
        .toUpper()
        .arg(QString::fromUcs4(&c, 1));
}

// Whether the fonts behind the item's font reach the shipped symbol and icon fonts: through its
// own list of families or through the fall-backs set for its first family.
bool shippedBehind(const QFont& font) {
    const QString symbols = QString::fromLatin1(symbolFontFamily);
    if (font.families().contains(symbols, Qt::CaseInsensitive)) return true;
    return QFont::substitutes(font.families().value(0, font.family())).contains(symbols, Qt::CaseInsensitive);
}

// The faults of one text: each character whose glyph is missing or comes from a font that the
// app does not ship (unless it is plain text in the item's own font, or a sign that a shipped
// font behind the item's font would draw where that font lacks it).
std::vector<QString> faultsOf(QQuickItem* item) {
    const QString text = drawnText(item);
    if (text.isEmpty()) return {};
    const QFont font = item->property("font").value<QFont>();
    const QString own = QFontInfo(font).family();
    const QStringList shipped = shippedFontFamilies();
    QTextLayout layout(text, font);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) line.setLineWidth(1e6);
    layout.endLayout();

    std::vector<QString> faults;
    for (qsizetype at = 0; at < text.size();) {
        const qsizetype length = text.at(at).isHighSurrogate() && at + 1 < text.size() ? 2 : 1;
        const char32_t c = length == 2 ? QChar::surrogateToUcs4(text.at(at), text.at(at + 1)) : text.at(at).unicode();
        if (!drawsNothing(c)) {
            for (const QGlyphRun& run : layout.glyphRuns(static_cast<int>(at), static_cast<int>(length))) {
                const QString family = run.rawFont().familyName();
                const bool missing = run.glyphIndexes().contains(0u);
                QString fault;
                if (missing) {
                    fault = QStringLiteral("no glyph in \"") + family + QStringLiteral("\"");
                } else if (!shipped.contains(family)) {
                    if (family.compare(own, Qt::CaseInsensitive) != 0)
                        fault = QStringLiteral("drawn from \"") + family + QStringLiteral("\", which the app does not ship");
                    else if (!plainRepertoire(c) && !(shippedCarries(c) && shippedBehind(font)))
                        fault = QStringLiteral("only the text font \"") + family + QStringLiteral("\" carries it");
                }
                if (!fault.isEmpty()) {
                    faults.push_back(codeName(c) + QStringLiteral(": ") + fault + QStringLiteral(", in ") + nameOf(item));
                    break;
                }
            }
        }
        at += length;
    }
    return faults;
}

// Whether a text runs out of its box: wider than the room its box leaves it, or, once it takes
// more than a line, taller, without an ellipsis. A field the user types into scrolls its text, so
// only read-only inputs (a drop-down's shown text) count; typed texts and rich editors do not.
std::optional<QString> overflowOf(QQuickItem* item) {
    const QString text = drawnText(item);
    if (text.trimmed().isEmpty() || item->width() <= 0) return std::nullopt;
    const bool label = item->inherits("QQuickText");
    if (!label && !(item->inherits("QQuickTextInput") && item->property("readOnly").toBool())) return std::nullopt;
    if (label && item->property("elide").toInt() != Qt::ElideNone) return std::nullopt;
    auto number = [&](const char* name) { return item->property(name).toReal(); };
    const qreal room = item->width() - number("leftPadding") - number("rightPadding");
    const qreal tall = item->height() - number("topPadding") - number("bottomPadding");
    const qreal wide = number("contentWidth");
    const qreal high = number("contentHeight");
    const bool lines = label && item->property("lineCount").toInt() > 1;
    if (wide <= room + 1 && !(lines && high > tall + 2)) return std::nullopt;
    return QStringLiteral("\"") + text + QStringLiteral("\" takes %1 × %2 in a box of %3 × %4, in ")
                                          .arg(wide, 0, 'f', 0)
                                          .arg(high, 0, 'f', 0)
                                          .arg(room, 0, 'f', 0)
                                          .arg(tall, 0, 'f', 0) +
           nameOf(item);
}

bool isText(QQuickItem* item) {
    return item->inherits("QQuickText") || item->inherits("QQuickTextEdit") || item->inherits("QQuickTextInput");
}

void visibleTexts(QQuickItem* item, std::vector<QQuickItem*>& into) {
    if (item == nullptr || !item->isVisible() || item->opacity() <= 0) return;
    if (isText(item)) into.push_back(item);
    for (QQuickItem* child : item->childItems()) visibleTexts(child, into);
}

// ---- finding things ----

void collect(QObject* from, const std::function<bool(QObject*)>& wanted, std::set<QObject*>& seen,
             std::vector<QObject*>& found) {
    if (from == nullptr || !seen.insert(from).second) return;
    if (wanted(from)) found.push_back(from);
    for (QObject* child : from->children()) collect(child, wanted, seen, found);
    if (auto* item = qobject_cast<QQuickItem*>(from))
        for (QQuickItem* child : item->childItems()) collect(child, wanted, seen, found);
}
std::vector<QObject*> all(QObject* from, const std::function<bool(QObject*)>& wanted) {
    std::set<QObject*> seen;
    std::vector<QObject*> found;
    collect(from, wanted, seen, found);
    return found;
}
std::vector<QObject*> allNamed(QObject* from, const QString& name) {
    return all(from, [&](QObject* o) { return o->objectName() == name; });
}
QQuickItem* visibleNamed(QObject* from, const QString& name) {
    for (QObject* o : allNamed(from, name))
        if (auto* item = qobject_cast<QQuickItem*>(o); item != nullptr && item->isVisible()) return item;
    return nullptr;
}
bool shownInWindow(QObject* o) {
    auto* item = qobject_cast<QQuickItem*>(o);
    return item != nullptr && item->isVisible();
}

// ---- the walk ----

// A kept catalogue with a lesson of each kind and a curriculum of two nodes, so that every lesson
// page has one to show.
Json walkCatalogue() {
    const Json tab{{"bars", Json::array({"6.0 6.0 6.0 6.0"})}};
    const Json text{{"type", "text"}, {"text", "One"}};
    return Json{
        {"format", 1},
        {"lessons",
         Json::array({Json{{"id", "t"}, {"kind", "theory"}, {"title", "A theory"}, {"steps", Json::array({text})}},
                      Json{{"id", "w"},
                           {"kind", "workout"},
                           {"title", "A workout"},
                           {"theory", "t"},
                           {"exercises", Json::array({Json{{"title", "An exercise"},
                                                           {"tab", tab},
                                                           {"tempo", {{"from", 60}, {"to", 100}, {"step", 5}}}}})}},
                      Json{{"id", "p"},
                           {"kind", "program"},
                           {"title", "A program"},
                           {"days", Json::array({Json{{"title", "Day one"},
                                                      {"steps", Json::array({Json{{"item", "t"}}, Json{{"item", "w"}}})}}})}},
                      Json{{"id", "s"},
                           {"kind", "song"},
                           {"title", "A song"},
                           {"song",
                            {{"key", "C"},
                             {"rights", {{"status", "own"}, {"provider", "Ondrel"}}},
                             {"sections", Json::array({Json{{"bar", 1}, {"title", "Verse"}}})},
                             {"tab", tab}}}}})},
        {"curriculum",
         {{"nodes", Json::array({Json{{"id", "n1"}, {"title", "Timing"}, {"subject", "rhythm"}, {"lesson", "t"}},
                                 Json{{"id", "n2"},
                                      {"title", "Counting"},
                                      {"subject", "rhythm"},
                                      {"prerequisites", Json::array({"n1"})},
                                      {"lesson", "w"}}})}}}};
}

struct Look {
    const char* locale;
    Appearance::Mode mode;
};

std::string lookName(const ::testing::TestParamInfo<Look>& info) {
    return std::string(QLocale(QString::fromLatin1(info.param.locale)).language() == QLocale::French ? "French" : "English") +
           (info.param.mode == Appearance::Mode::dark ? "Dark" : "Light");
}

class GlyphWalk : public ::testing::TestWithParam<Look> {
  protected:
    void SetUp() override {
        testing::ensureQtApp();
        ASSERT_TRUE(home.isValid());
    }
    void TearDown() override {
        if (window) closeDialogs();
        studio.reset();
        window.reset();
        engine.reset();
    }

    void start() {
        StartupPlatform p;
        const QString root = home.filePath(QStringLiteral("Documents"));
        p.openStore = [root]() -> QCoro::Task<std::unique_ptr<PresetStore>> { co_return presetStoreFor(root); };
        p.startEngine = []() -> QCoro::Task<std::unique_ptr<Transport>> { co_return std::unique_ptr<Transport>(); };
        p.locale = QLocale(QString::fromLatin1(GetParam().locale));
        p.supportFolder = home.filePath(QStringLiteral("support"));
        // A loopback address where nothing listens: the account section is offered, and every
        // request fails at once as offline.
        p.serverAddress = QStringLiteral("http://127.0.0.1:1");
        ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("support/ondrel")));
        QFile kept(home.filePath(QStringLiteral("support/ondrel/catalogue.json")));
        ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
        kept.write(QByteArray::fromStdString(Json{{"etag", nullptr}, {"release", walkCatalogue()}}.dump()));
        kept.close();
        studio = std::make_unique<StudioModels>();
        QCoro::waitFor(studio->start(p));
        engine = std::make_unique<QQmlEngine>();
        registerQmlModule(*engine);
        window = std::make_unique<QQuickWindow>();
        window->resize(1280, 800);
        root_ = studio->show(*window, *engine);
        ASSERT_NE(root_, nullptr);
        root_->setSize(QSizeF(1280, 800));
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        shell = qobject_cast<AppShellBase*>(visibleNamed(root_, QStringLiteral("shell")));
        if (shell == nullptr)
            for (QObject* o : allNamed(root_, QStringLiteral("shell")))
                if ((shell = qobject_cast<AppShellBase*>(o)) != nullptr) break;
        ASSERT_NE(shell, nullptr);
        studio->appearance()->setMode(GetParam().mode);
    }

    // Lets bindings, loaders and the layout settle over a few frames.
    void settle() {
        int frames = 0;
        auto counting = QObject::connect(window.get(), &QQuickWindow::frameSwapped, window.get(), [&] { ++frames; });
        waitUntil([&] {
            window->update();
            QTest::qWait(10);
            return frames >= 3;
        });
        QObject::disconnect(counting);
    }

    // Checks every visible text of the window under the name of what is shown.
    void check(const QString& where) {
        settle();
        ++views;
        std::vector<QQuickItem*> texts;
        visibleTexts(window->contentItem(), texts);
        for (QQuickItem* text : texts) {
            for (const QString& fault : faultsOf(text)) faults.insert(fault + QStringLiteral("  [") + where + QStringLiteral("]"));
            if (const std::optional<QString> over = overflowOf(text)) overflows.try_emplace(*over, where);
        }
    }

    std::vector<QObject*> openDialogs() {
        return all(window->contentItem(), [](QObject* o) {
            return o->objectName() == QLatin1String("app-dialog") && o->property("visible").toBool();
        });
    }
    void closeDialogs() {
        for (int round = 0; round < 4; ++round) {
            const std::vector<QObject*> open = openDialogs();
            if (open.empty()) return;
            for (QObject* dialog : open) QMetaObject::invokeMethod(dialog, "close");
            QTest::qWait(50);
        }
    }

    // Clicks the visible button of that name; false when there is none.
    bool click(const QString& name) {
        QQuickItem* button = visibleNamed(window->contentItem(), name);
        if (button == nullptr) return false;
        QMetaObject::invokeMethod(button, "clicked");
        return true;
    }

    // Opens a dialog by its button, checks it and every tab and menu it holds, and closes it.
    void dialog(const QString& button, const QString& where) {
        if (!click(button)) {
            missing.insert(where + QStringLiteral(" (no visible \"") + button + QStringLiteral("\")"));
            return;
        }
        if (!waitUntil([&] { return !openDialogs().empty(); })) {
            missing.insert(where + QStringLiteral(" (did not open)"));
            return;
        }
        check(where);
        for (QObject* open : openDialogs()) {
            QObject* content = open->property("contentItem").value<QObject*>();
            walkTabs(content, where);
            walkPopups(content, where);
        }
        closeDialogs();
    }

    // Every tab of each visible tab bar under an object, one after the other.
    void walkTabs(QObject* under, const QString& where) {
        for (QObject* bar : all(under, [](QObject* o) { return o->inherits("QQuickTabBar") && shownInWindow(o); })) {
            const int count = bar->property("count").toInt();
            const int was = bar->property("currentIndex").toInt();
            for (int i = 0; i < count; ++i) {
                bar->setProperty("currentIndex", i);
                check(where + QStringLiteral(" / ") + bar->objectName() + QStringLiteral(" tab ") + QString::number(i));
            }
            bar->setProperty("currentIndex", was);
        }
    }

    // Every menu and popup declared under a visible object: opened, checked and closed again.
    void walkPopups(QObject* under, const QString& where) {
        const auto popups = all(under, [](QObject* o) {
            if (!o->inherits("QQuickPopup") || o->objectName() == QLatin1String("app-dialog")) return false;
            if (o->property("visible").toBool()) return false;
            auto* parent = o->property("parent").value<QQuickItem*>();
            return parent != nullptr && parent->isVisible();
        });
        for (QObject* popup : popups) {
            if (popup->inherits("QQuickToolTip")) continue;
            QMetaObject::invokeMethod(popup, "open");
            check(where + QStringLiteral(" / popup ") + (popup->objectName().isEmpty() ? QString::fromLatin1(popup->metaObject()->className()) : popup->objectName()));
            QMetaObject::invokeMethod(popup, "close");
            QTest::qWait(20);
        }
    }

    void section(const QString& key) {
        shell->select(key);
        const QString where = QStringLiteral("section ") + key;
        check(where);
        QObject* page = visibleNamed(root_, QStringLiteral("section-") + key);
        walkTabs(page, where);
        walkPopups(page, where);
    }

    QQuickItem* lessonsSection() {
        return visibleNamed(root_, QStringLiteral("section-lessons"));
    }

    // A page pushed on the lessons stack by the section's own function, checked, walked further by
    // inside when given, and popped.
    void lessonsPage(const char* function, const QString& argument, const QString& where,
                     const std::function<void(QObject* page)>& inside = {}) {
        QQuickItem* section = lessonsSection();
        QObject* lessons = nullptr;
        for (QObject* o : all(section, [](QObject* o) { return o->metaObject()->indexOfMethod("openTrack(QString)") >= 0; })) {
            lessons = o;
            break;
        }
        if (lessons == nullptr) {
            missing.insert(where + QStringLiteral(" (no lessons section)"));
            return;
        }
        QObject* stack = lessons->property("stack").value<QObject*>();
        const int depth = stack->property("depth").toInt();
        QMetaObject::invokeMethod(lessons, function, Q_ARG(QString, argument));
        if (!waitUntil([&] { return stack->property("depth").toInt() > depth && !stack->property("busy").toBool(); })) {
            missing.insert(where + QStringLiteral(" (not pushed)"));
            return;
        }
        check(where);
        QObject* top = stack->property("currentItem").value<QObject*>();
        walkTabs(top, where);
        walkPopups(top, where);
        if (inside) inside(top);
        bool took = false;
        QMetaObject::invokeMethod(lessons, "back", Q_RETURN_ARG(bool, took));
        waitUntil([&] { return !stack->property("busy").toBool(); });
    }

    // The workout's run page: the practice tab of its lesson page, its start button, the page
    // pushed full screen on the app's root stack; checked, then closed by its own button.
    void workoutRun(QObject* lessonPage) {
        const QString where = QStringLiteral("workout run page");
        for (QObject* bar : all(lessonPage, [](QObject* o) { return o->inherits("QQuickTabBar"); }))
            bar->setProperty("currentIndex", 1);
        settle();
        if (!waitUntil([&] { return visibleNamed(window->contentItem(), QStringLiteral("run-start")) != nullptr; })) {
            missing.insert(where + QStringLiteral(" (no visible \"run-start\")"));
            return;
        }
        click(QStringLiteral("run-start"));
        QQuickItem* run = nullptr;
        if (!waitUntil([&] { return (run = visibleNamed(window->contentItem(), QStringLiteral("run-page"))) != nullptr; })) {
            missing.insert(where + QStringLiteral(" (did not open)"));
            return;
        }
        check(where);
        walkPopups(run, where);
        click(QStringLiteral("run-close"));
        if (!waitUntil([&] { return visibleNamed(window->contentItem(), QStringLiteral("run-page")) == nullptr; }))
            missing.insert(where + QStringLiteral(" (did not close)"));
    }

    // The voice import page over the references tab, and its WAV files dialog shown on a folder
    // holding a WAV file with an accented name.
    void voiceImport() {
        shell->select(QStringLiteral("voice"));
        settle();
        QQuickItem* tabs = visibleNamed(root_, QStringLiteral("voice-tabs"));
        if (tabs == nullptr) {
            missing.insert(QStringLiteral("voice import page (no voice tabs)"));
            return;
        }
        tabs->setProperty("currentIndex", 2);
        settle();
        QQuickItem* importButton = nullptr;
        if (!waitUntil([&] {
                importButton = visibleNamed(window->contentItem(), QStringLiteral("references-import"));
                return importButton != nullptr && importButton->isEnabled();
            })) {
            missing.insert(QStringLiteral("voice import page (no enabled \"references-import\")"));
            return;
        }
        click(QStringLiteral("references-import"));
        QQuickItem* page = nullptr;
        if (!waitUntil([&] { return (page = visibleNamed(window->contentItem(), QStringLiteral("voice-import"))) != nullptr; })) {
            missing.insert(QStringLiteral("voice import page (did not open)"));
            return;
        }
        check(QStringLiteral("voice import page"));
        walkPopups(page, QStringLiteral("voice import page"));

        ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("wav")));
        QFile wav(home.filePath(QStringLiteral("wav/Chœur à l'unisson.wav")));
        ASSERT_TRUE(wav.open(QIODevice::WriteOnly));
        wav.write(QByteArray(44, '\0'));
        wav.close();
        click(QStringLiteral("import-wav"));
        QQuickItem* list = nullptr;
        if (!waitUntil([&] { return (list = visibleNamed(window->contentItem(), QStringLiteral("wav-files-list"))) != nullptr; })) {
            missing.insert(QStringLiteral("WAV files dialog (did not open)"));
        } else {
            // The dialog is the root of its file: its id names it there.
            if (QQmlContext* context = qmlContext(list))
                if (QObject* dialog = context->objectForName(QStringLiteral("dialog")))
                    dialog->setProperty("folder", QUrl::fromLocalFile(home.filePath(QStringLiteral("wav"))));
            waitUntil([&] { return visibleNamed(window->contentItem(), QStringLiteral("wav-file-Chœur à l'unisson.wav")) != nullptr; });
            check(QStringLiteral("WAV files dialog"));
            QTest::keyClick(window.get(), Qt::Key_Escape);
            if (!waitUntil([&] { return visibleNamed(window->contentItem(), QStringLiteral("wav-files-list")) == nullptr; }))
                missing.insert(QStringLiteral("WAV files dialog (Escape did not close it)"));
        }
        click(QStringLiteral("import-back"));
        // The page destroys itself later: its deletion waits for the event loop, which the waits
        // here do not return to.
        if (!waitUntil([&] {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return visibleNamed(window->contentItem(), QStringLiteral("voice-import")) == nullptr;
            }))
            missing.insert(QStringLiteral("voice import page (did not close)"));
        tabs->setProperty("currentIndex", 0);
    }

    QTemporaryDir home;
    std::unique_ptr<StudioModels> studio;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQuickWindow> window;
    QQuickItem* root_ = nullptr;
    AppShellBase* shell = nullptr;
    std::set<QString> faults;
    std::map<QString, QString> overflows;  // each text that runs out of its box, and where first
    std::set<QString> missing;
    int views = 0;
};

TEST_P(GlyphWalk, everyVisibleTextOfEveryPageAndDialogHasShippedGlyphsAndFitsItsBox) {
    start();
    // The start-up audio dialog that the gate opens over the shell.
    auto* gate = qobject_cast<StartupGateBase*>(visibleNamed(root_, QStringLiteral("startup-gate")));
    if (gate != nullptr) waitUntil([&] { return gate->opened(); });
    if (waitUntil([&] { return !openDialogs().empty(); })) check(QStringLiteral("start-up audio dialog"));
    closeDialogs();

    // Every section of the navigation, with its tabs and menus.
    for (const QVariant& entry : shell->sections()) section(entry.toMap().value(QStringLiteral("key")).toString());

    // The account's creation form (the sections showed its sign-in form).
    shell->select(QStringLiteral("account"));
    if (click(QStringLiteral("account-form-create"))) {
        check(QStringLiteral("account creation form"));
        click(QStringLiteral("account-form-sign-in"));
    } else {
        missing.insert(QStringLiteral("account forms (no visible \"account-form-create\")"));
    }
    voiceImport();

    // The rig's dialogs and its tuner.
    shell->select(QStringLiteral("rig"));
    settle();
    dialog(QStringLiteral("presets"), QStringLiteral("presets dialog"));
    // The name dialog of "Keep this rig", over the presets dialog.
    if (!click(QStringLiteral("presets")) || !waitUntil([&] { return !openDialogs().empty(); }) ||
        !click(QStringLiteral("keep"))) {
        missing.insert(QStringLiteral("keep-rig name dialog (no \"keep\" in the presets dialog)"));
    } else if (!waitUntil([&] { return visibleNamed(window->contentItem(), QStringLiteral("name")) != nullptr; })) {
        missing.insert(QStringLiteral("keep-rig name dialog (did not open)"));
    } else {
        check(QStringLiteral("keep-rig name dialog"));
    }
    closeDialogs();
    dialog(QStringLiteral("audio"), QStringLiteral("audio dialog"));
    dialog(QStringLiteral("metronome"), QStringLiteral("metronome dialog"));
    // The MIDI button shows only with a MIDI port; the dialog opens from the bar's model all the same.
    if (QQuickItem* bar = visibleNamed(root_, QStringLiteral("io-bar"))) {
        const auto models = all(bar, [](QObject* o) { return o->inherits("ondrel::app::IoBarModel"); });
        if (!models.empty()) {
            QMetaObject::invokeMethod(models.front(), "openMidi", Q_ARG(QQuickItem*, bar));
            if (waitUntil([&] { return !openDialogs().empty(); })) check(QStringLiteral("MIDI dialog"));
            else missing.insert(QStringLiteral("MIDI dialog (did not open)"));
            closeDialogs();
        }
    }
    if (click(QStringLiteral("tuner"))) check(QStringLiteral("rig with tuner"));
    else missing.insert(QStringLiteral("tuner"));
    walkPopups(visibleNamed(root_, QStringLiteral("section-rig")), QStringLiteral("rig with tuner"));

    // The lessons' pages: one lesson of each kind, each subject's track and each node's map.
    shell->select(QStringLiteral("lessons"));
    settle();
    const Catalogue& catalogue = studio->lessons()->catalogue();
    for (LessonKind kind : {LessonKind::theory, LessonKind::workout, LessonKind::program, LessonKind::song}) {
        const auto items = catalogue.ofKind(kind);
        EXPECT_FALSE(items.empty()) << "the kept catalogue did not read: " << catalogue.problems.size() << " problems";
        if (!items.empty())
            lessonsPage("open", QString::fromStdString(items.front()->id),
                        QStringLiteral("lesson ") + QString::fromStdString(items.front()->id),
                        kind == LessonKind::workout ? std::function<void(QObject*)>([this](QObject* page) { workoutRun(page); })
                                                    : std::function<void(QObject*)>());
    }
    std::set<std::string> subjects;
    for (const CurriculumNode& node : catalogue.curriculum.nodes()) subjects.insert(node.subject);
    for (const std::string& subject : subjects)
        lessonsPage("openTrack", QString::fromStdString(subject), QStringLiteral("track ") + QString::fromStdString(subject));
    if (!catalogue.curriculum.nodes().empty()) {
        const std::string& node = catalogue.curriculum.nodes().front().id;
        lessonsPage("openMap", QString::fromStdString(node), QStringLiteral("focus map ") + QString::fromStdString(node));
    }

    std::string report;
    for (const QString& fault : faults) report += fault.toStdString() + "\n";
    std::string gaps;
    for (const QString& gap : missing) gaps += gap.toStdString() + "\n";
    EXPECT_TRUE(faults.empty()) << faults.size() << " characters without a shipped glyph, over " << views << " views:\n"
                                << report;
    std::string cut;
    for (const auto& [over, where] : overflows) cut += over.toStdString() + "  [" + where.toStdString() + "]\n";
    EXPECT_TRUE(overflows.empty()) << overflows.size() << " texts run out of their boxes:\n" << cut;
    EXPECT_TRUE(missing.empty()) << "not shown:\n" << gaps;
}

// The check itself, on texts made for it: an emoji no shipped font has, a sign that only the text
// font carries when its family is an alias with nothing behind it, and what passes.
TEST(GlyphCheck, namesTheItemAndTheCharacterOfEachFault) {
    testing::ensureQtApp();
    QQmlEngine engine;
    registerQmlModule(engine);
    struct Case {
        const char* qml;
        const char* fault;  // empty: none
    };
    for (const Case& c : {Case{"Text { objectName: \"bin\"; text: \"Clear \\u{1F5D1}\" }", "U+1F5D1"},
                          Case{"Text { font.family: \"Sans Serif\"; text: \"\\u2605\" }", "U+2605"},
                          Case{"Text { text: \"F\\u266F \\u2192 B\\u266D\" }", ""},
                          Case{"Text { font.family: Icons.family; text: Icons.trash }", ""},
                          Case{"Text { text: Icons.play + \" Play\" }", ""},
                          Case{"Text { font.family: \"Barlow Condensed\"; text: \"\\u2713 Done\" }", ""}}) {
        QQmlComponent component(&engine);
        component.setData(QByteArray("import QtQuick\nimport Ondrel\n") + c.qml, QUrl());
        std::unique_ptr<QObject> made(component.create());
        auto* item = qobject_cast<QQuickItem*>(made.get());
        ASSERT_NE(item, nullptr) << c.qml << component.errorString().toStdString();
        const std::vector<QString> faults = faultsOf(item);
        if (*c.fault == 0) {
            EXPECT_TRUE(faults.empty()) << c.qml << ": " << (faults.empty() ? "" : faults.front().toStdString());
        } else {
            ASSERT_EQ(faults.size(), 1u) << c.qml;
            EXPECT_TRUE(faults.front().startsWith(QString::fromLatin1(c.fault))) << faults.front().toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(LanguagesAndAppearances, GlyphWalk,
                         ::testing::Values(Look{"en_US", Appearance::Mode::light}, Look{"en_US", Appearance::Mode::dark},
                                           Look{"fr_FR", Appearance::Mode::light}, Look{"fr_FR", Appearance::Mode::dark}),
                         lookName);

// The shipped fonts load and stand behind the application font and the brand font, and every
// named icon is a glyph of the icon font.
TEST(ShippedFonts, loadAndStandBehindTheTextFontsAndCarryEveryIcon) {
    testing::ensureQtApp();
    ASSERT_TRUE(useShippedFonts());
    ASSERT_EQ(shippedRawFonts().size(), shippedFontFiles().size());
    for (std::size_t i = 0; i < shippedRawFonts().size(); ++i)
        EXPECT_EQ(shippedRawFonts()[i].familyName(), shippedFontFamilies()[static_cast<qsizetype>(i)]);
    EXPECT_TRUE(shippedBehind(QGuiApplication::font()));
    EXPECT_TRUE(shippedBehind(QFont(QString::fromLatin1(brandFontFamily))));

    const QRawFont& icons = shippedRawFonts().back();
    const Icons names;
    const QMetaObject* meta = names.metaObject();
    int count = 0;
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QString name = QString::fromLatin1(meta->property(i).name());
        if (name == QLatin1String("family")) continue;
        const QString text = meta->property(i).read(&names).toString();
        ASSERT_EQ(text.size(), 1) << name.toStdString();
        EXPECT_TRUE(icons.supportsCharacter(text.at(0))) << name.toStdString();
        ++count;
    }
    EXPECT_GT(count, 0);
}

}  // namespace
}  // namespace ondrel::app

// The shell drawn offscreen (software scene graph) and grabbed: the rail in landscape, the bar in
// portrait, a phone's navigation and tag, and the backdrop of daylight sections. Screenshots go
// to $ONDREL_SHOTS when it is set.
#include "app/ui/tests/app_shell_fixture.hpp"
#include "app/ui/tests/view_fixture.hpp"

#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

namespace ondrel::app {
namespace {

void save(const QImage& image, const char* name) {
    if (const char* out = std::getenv("ONDREL_SHOTS")) image.save(QString::fromLocal8Bit(out) + "/" + name);
}

// A stand-in rig page that keeps what the shell gives it.
constexpr const char* rigPageQml = R"(
import QtQuick
Item {
    objectName: "test-rig-page"
    property var shell
    property real safeLeft: -1
    property real safeTop: -1
    property real safeRight: -1
    property real safeBottom: -1
}
)";

// A stand-in lessons page, told whether it is shown.
constexpr const char* lessonsPageQml = R"(
import QtQuick
Item {
    objectName: "test-lessons-page"
    property var shell
    property bool shown: false
    property real safeLeft: -1
}
)";

class ShellViewTest : public testing::ViewTest {
  protected:
    void SetUp() override {
        ViewTest::SetUp();
        ASSERT_TRUE(pages.isValid());
        QFile file(pages.filePath("RigPage.qml"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(rigPageQml);
        file.close();
        ShellPages::registerPage("rig", QUrl::fromLocalFile(file.fileName()));
        QFile lessons(pages.filePath("LessonsPage.qml"));
        ASSERT_TRUE(lessons.open(QIODevice::WriteOnly));
        lessons.write(lessonsPageQml);
        lessons.close();
        ShellPages::registerPage("lessons", QUrl::fromLocalFile(lessons.fileName()));
    }
    void TearDown() override {
        ViewTest::TearDown();
        ShellPages::clear();
    }

    // The shell in a window of this size with safe-area padding P, started on the world.
    AppShellBase* showShell(testing::ShellWorld& world, QSize size, Insets P = {}) {
        window->resize(size);
        QQuickItem* view = show(QStringLiteral(R"(
            AppShell {
                width: %1; height: %2
                safeLeft: %3; safeTop: %4; safeRight: %5; safeBottom: %6
            })")
                                    .arg(size.width())
                                    .arg(size.height())
                                    .arg(P.left)
                                    .arg(P.top)
                                    .arg(P.right)
                                    .arg(P.bottom)
                                    .toUtf8());
        auto* shell = qobject_cast<AppShellBase*>(view);
        if (shell == nullptr) return nullptr;
        shell->start(world.services());
        settle();
        return shell;
    }

    // The item of that name in the item tree (delegates are found there, not among QObject children).
    static QQuickItem* inTree(QQuickItem* item, const QString& name) {
        if (item == nullptr) return nullptr;
        if (item->objectName() == name) return item;
        for (QQuickItem* child : item->childItems())
            if (QQuickItem* found = inTree(child, name)) return found;
        return nullptr;
    }
    QQuickItem* named(const char* name) const { return inTree(root.get(), QString::fromLatin1(name)); }

    QQuickItem* visibleNamed(const char* name) const {
        QQuickItem* item = named(name);
        return item != nullptr && item->isVisible() ? item : nullptr;
    }

    QTemporaryDir pages;
};

TEST_F(ShellViewTest, LandscapeRailWithBannerAccountAndRevision) {
    testing::ShellWorld world(true);
    world.welcome(3);
    AppShellBase* shell = showShell(world, {1280, 800});
    ASSERT_NE(shell, nullptr);
    EXPECT_NE(named("dark-backdrop"), nullptr);
    const QRectF rail = rectOf(named("navigation-rail"));
    EXPECT_EQ(rail, QRectF(10, 10, 72, 780));
    const QRectF banner = rectOf(named("brand"));
    EXPECT_EQ(banner.topLeft(), QPointF(10, 10));
    EXPECT_EQ(banner.width(), 72);
    QQuickItem* account = visibleNamed("account-tool");
    QQuickItem* revision = visibleNamed("revision");
    ASSERT_NE(account, nullptr);
    ASSERT_NE(revision, nullptr);
    EXPECT_GE(rectOf(account).width(), 44);
    EXPECT_GE(rectOf(account).height(), 44);
    EXPECT_LE(rectOf(account).bottom(), rectOf(revision).top());
    EXPECT_NEAR(rectOf(named("rail-trailing")).bottom(), 790 - 12, 0.5);
    EXPECT_EQ(named("revision-name")->property("text").toString(), "engine");
    EXPECT_EQ(named("revision-line")->property("text").toString(), "rev. 3");
    EXPECT_LT(rectOf(named("revision-name")).top(), rectOf(named("revision-line")).top());
    // The destinations start after the leading gap, below the banner.
    EXPECT_GE(rectOf(named("destination-rig")).top(), banner.bottom());
    // The rig page fills the window and is told where the rail stands.
    QQuickItem* rig = named("test-rig-page");
    ASSERT_NE(rig, nullptr);
    EXPECT_EQ(rectOf(rig), QRectF(0, 0, 1280, 800));
    EXPECT_EQ(rig->property("safeLeft").toDouble(), 82);
    EXPECT_EQ(rig->property("safeBottom").toDouble(), 0);
    EXPECT_FALSE(named("test-lessons-page")->property("shown").toBool());
    EXPECT_EQ(named("test-lessons-page")->property("safeLeft").toDouble(), 0);  // the rail's side is inset instead
    save(grab(), "shell_landscape.png");

    // Choosing a section by the rail: the daylight backdrop and a stored choice.
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, rectOf(named("destination-lessons")).center().toPoint());
    settle();
    EXPECT_EQ(shell->shownIndex(), 1);
    EXPECT_NE(named("studio-backdrop"), nullptr);
    EXPECT_EQ(world.shellWrites().back(), (Json{{"section", "lessons"}}));
    EXPECT_FALSE(named("section-rig")->isVisible());
    EXPECT_TRUE(named("section-lessons")->isVisible());
    EXPECT_EQ(rectOf(named("section-lessons")), QRectF(82, 0, 1280 - 82, 800));
    EXPECT_TRUE(named("test-lessons-page")->property("shown").toBool());
    save(grab(), "shell_landscape_lessons.png");

    // The account button shows the account without asking the sync.
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, rectOf(account).center().toPoint());
    settle();
    EXPECT_TRUE(shell->onAccount());
    EXPECT_TRUE(named("section-account")->isVisible());
    EXPECT_EQ(world.sync.asked, 1);
}

TEST_F(ShellViewTest, PortraitBarAndTheRigsPaddingAtTheBar) {
    for (const bool server : {true, false}) {
        testing::ShellWorld world(server);
        AppShellBase* shell = showShell(world, {800, 1280});
        ASSERT_NE(shell, nullptr);
        const QRectF bar = rectOf(named("navigation-bar"));
        EXPECT_EQ(bar, QRectF(10, 1280 - 10 - 64, 780, 64));
        EXPECT_EQ(named("entry-account") != nullptr, server);
        EXPECT_NE(named("entry-tools"), nullptr);
        QQuickItem* rig = named("test-rig-page");
        ASSERT_NE(rig, nullptr);
        EXPECT_EQ(rig->property("safeBottom").toDouble(), 74);
        EXPECT_EQ(visibleNamed("revision"), nullptr);  // the revision stands on the rail only
        EXPECT_FALSE(named("phone-tag")->isVisible());  // a desktop portrait window shows no mark
        if (server) {
            save(grab(), "shell_portrait.png");
            QTest::mouseClick(window.get(), Qt::LeftButton, {}, rectOf(named("entry-account")).center().toPoint());
            settle();
            EXPECT_TRUE(shell->onAccount());
            EXPECT_EQ(shell->selectedEntry(), 6);
            EXPECT_EQ(world.shellWrites().back(), (Json{{"section", "account"}}));
        }
        root.reset();
    }
    // With a bottom padding the bar rises by it, and so does the rig's padding.
    testing::ShellWorld world(false);
    ASSERT_NE(showShell(world, {800, 1280}, {0, 0, 0, 24}), nullptr);
    EXPECT_EQ(rectOf(named("navigation-bar")), QRectF(10, 1280 - 34 - 64, 780, 64));
    EXPECT_EQ(named("test-rig-page")->property("safeBottom").toDouble(), 24 + 74);
}

TEST_F(ShellViewTest, APhoneInLandscapeHasNoAccountButTheTiltedTag) {
    testing::ShellWorld world(true);
    world.welcome();
    const Insets P{24, 8, 24, 0};
    AppShellBase* shell = showShell(world, {844, 390}, P);
    ASSERT_NE(shell, nullptr);
    EXPECT_TRUE(shell->phone());
    EXPECT_EQ(visibleNamed("account-tool"), nullptr);
    EXPECT_EQ(visibleNamed("revision"), nullptr);
    EXPECT_EQ(visibleNamed("brand"), nullptr);
    EXPECT_EQ(named("destination-account"), nullptr);
    QQuickItem* tag = visibleNamed("phone-tag");
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(QPointF(tag->x(), tag->y()), QPointF(P.left + 20, P.top + 6));
    EXPECT_TRUE(named("destination-rig")->property("tip").toString() == "Rig");
    save(grab(), "shell_phone_landscape.png");
}

}  // namespace
}  // namespace ondrel::app

// The app's own file dialog in a window, saving: a name that no file has is given back at once; a
// name a file has asks first, and a declined question brings the dialog back with the folder and the
// name, so that the file is replaced only once the user said so.
#include "app/ui/io_bar/file_chooser.hpp"
#include "app/ui/tests/presets_fixture.hpp"
#include "app/ui/tests/view_fixture.hpp"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace ondrel::app {
namespace {

using testing::ScriptedAsks;
using testing::Settled;
using testing::ViewTest;

class FileChooserView : public ViewTest {
  protected:
    void SetUp() override {
        ViewTest::SetUp();
        ASSERT_TRUE(home.isValid());
        qputenv("HOME", home.path().toUtf8());
        documents = QDir(home.path()).filePath(QStringLiteral("Documents"));
        ASSERT_TRUE(QDir().mkpath(documents));
        asks = std::make_shared<ScriptedAsks>();
        setAsks(asks);
        ASSERT_NE(show("Item { width: 640; height: 480 }"), nullptr);
        window->requestActivate();
    }
    void TearDown() override {
        setAsks(nullptr);
        if (oldHome.isEmpty()) {
            qunsetenv("HOME");
        } else {
            qputenv("HOME", oldHome);
        }
        ViewTest::TearDown();
    }

    // The dialog's item of that name, once the dialog shows.
    QQuickItem* item(const char* name) {
        QQuickItem* found = nullptr;
        for (int i = 0; i < 100 && !found; ++i) {
            found = window->contentItem()->findChild<QQuickItem*>(QString::fromLatin1(name));
            if (found && !found->isVisible()) found = nullptr;
            if (!found) QTest::qWait(30);
        }
        return found;
    }
    void click(QQuickItem* target) {
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, centre.toPoint());
    }
    // Saves through the dialog, pressing Save each time it shows, until the chooser answers.
    std::optional<QString> saveAs(const QString& suggested, std::vector<QString>* namesShown = nullptr) {
        QuickFileChooser chooser;
        QCoro::Task<std::optional<QString>> task =
            chooser.savePath(FileType{QStringLiteral("Ondrel Studio"), QStringLiteral("ondrelrig"), QString()}, suggested);
        Settled<std::optional<QString>> out;
        QCoro::Task<> settling = testing::settle(task, out);
        for (int shown = 0; !out.done && shown < 5; ++shown) {
            QQuickItem* field = item("file-name");
            QQuickItem* save = item("file-confirm");
            if (!field || !save) break;
            if (namesShown) namesShown->push_back(field->property("text").toString());
            click(save);
            for (int i = 0; i < 50 && !out.done && item("file-name") == field; ++i) QTest::qWait(20);
        }
        for (int i = 0; i < 100 && !out.done; ++i) QTest::qWait(20);
        EXPECT_TRUE(out.done);
        return out.value ? *out.value : std::nullopt;
    }

    QTemporaryDir home;
    QByteArray oldHome = qgetenv("HOME");
    QString documents;
    std::shared_ptr<ScriptedAsks> asks;
};

TEST_F(FileChooserView, aFileThatIsThereIsReplacedOnlyOnceTheUserSaysSo) {
    const QString kept = QDir(documents).filePath(QStringLiteral("my-rig.ondrelrig"));
    {
        QFile file(kept);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("kept");
    }
    // A new name: no question.
    EXPECT_EQ(saveAs(QStringLiteral("other-rig.ondrelrig")), QDir(documents).filePath(QStringLiteral("other-rig.ondrelrig")));
    EXPECT_TRUE(asks->asked.empty());

    // The file's own name: declined once, the dialog is back with the name; then replaced.
    asks->confirms = {false, true};
    std::vector<QString> shown;
    EXPECT_EQ(saveAs(QStringLiteral("my-rig.ondrelrig"), &shown), kept);
    ASSERT_EQ(asks->kinds(), (std::vector<QString>{"confirm", "confirm"}));
    EXPECT_TRUE(asks->asked[0].text.contains(QStringLiteral("my-rig.ondrelrig"))) << asks->asked[0].text.toStdString();
    EXPECT_EQ(asks->asked[0].action, QStringLiteral("Replace"));
    EXPECT_EQ(shown, (std::vector<QString>{"my-rig.ondrelrig", "my-rig.ondrelrig"}));

    // Declined with the dialog then cancelled: nothing.
    asks->asked.clear();
    asks->confirms = {false};
    QuickFileChooser chooser;
    QCoro::Task<std::optional<QString>> task =
        chooser.savePath(FileType{QStringLiteral("Ondrel Studio"), QStringLiteral("ondrelrig"), QString()},
                         QStringLiteral("my-rig.ondrelrig"));
    Settled<std::optional<QString>> out;
    QCoro::Task<> settling = testing::settle(task, out);
    QQuickItem* save = item("file-confirm");
    ASSERT_NE(save, nullptr);
    click(save);
    for (int i = 0; i < 50 && item("file-name") == nullptr; ++i) QTest::qWait(20);
    QTest::qWait(100);
    QQuickItem* cancel = item("file-cancel");
    ASSERT_NE(cancel, nullptr);
    click(cancel);
    for (int i = 0; i < 100 && !out.done; ++i) QTest::qWait(20);
    ASSERT_TRUE(out.done);
    EXPECT_EQ(*out.value, std::nullopt);
    EXPECT_EQ(asks->kinds(), std::vector<QString>{"confirm"});
    QFile file(kept);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "kept");
}

}  // namespace
}  // namespace ondrel::app

// The accompaniment page's own save dialog on a real X server (Xvfb): the QML file dialog opens
// in the window with the suggested name, a file is chosen in it, and the MIDI file is written
// there; a cancelled dialog writes nothing.
#include "app/ui/accompaniment/accompaniment_page.hpp"
#include "app/ui/tests/view_fixture.hpp"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace ondrel::app {
namespace {

using testing::ViewTest;

class SaveDialogTest : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        ASSERT_EQ(QGuiApplication::platformName(), "xcb");
        window->resize(1000, 800);
        ASSERT_NE(show(R"(
            Item {
                width: 1000; height: 800
                AccompanimentPage { objectName: "page"; anchors.fill: parent; rig: null }
            })"),
                  nullptr);
        QQuickItem* page = find("page");
        ASSERT_NE(page, nullptr);
        model = qobject_cast<AccompanimentPage*>(page->property("model").value<QObject*>());
        ASSERT_NE(model, nullptr);
        dialog = root->findChild<QObject*>(QStringLiteral("accompaniment-save-dialog"));
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(folder.isValid());
    }

    bool waitFor(const std::function<bool()>& done) {
        for (int i = 0; i < 100 && !done(); ++i) QTest::qWait(50);
        return done();
    }

    AccompanimentPage* model = nullptr;
    QObject* dialog = nullptr;
    QTemporaryDir folder;
};

TEST_F(SaveDialogTest, theChosenFileIsWrittenAndACancelWritesNothing) {
    EXPECT_FALSE(dialog->property("visible").toBool());
    const QByteArray bytes("MThd\0\0\0\6", 8);
    model->exportMidiBytes(bytes, QStringLiteral("song.mid"), nullptr);
    ASSERT_TRUE(waitFor([&] { return dialog->property("visible").toBool(); }));
    EXPECT_TRUE(dialog->property("selectedFile").toUrl().toString().endsWith("/song.mid"))
        << dialog->property("selectedFile").toUrl().toString().toStdString();
    EXPECT_EQ(dialog->property("nameFilters").toStringList(), QStringList{"MIDI (*.mid)"});

    // The file is chosen through the dialog's folder: the page suggests the name in it.
    ASSERT_TRUE(QMetaObject::invokeMethod(dialog, "reject"));
    ASSERT_TRUE(waitFor([&] { return !dialog->property("visible").toBool(); }));
    dialog->setProperty("currentFolder", QUrl::fromLocalFile(folder.path()));
    model->exportMidiBytes(bytes, QStringLiteral("chosen.mid"), nullptr);
    ASSERT_TRUE(waitFor([&] { return dialog->property("visible").toBool(); }));
    const QString chosen = folder.filePath(QStringLiteral("chosen.mid"));
    EXPECT_EQ(dialog->property("selectedFile").toUrl(), QUrl::fromLocalFile(chosen));
    ASSERT_TRUE(QMetaObject::invokeMethod(dialog, "accept"));
    ASSERT_TRUE(waitFor([&] { return QFile::exists(chosen); }));
    QFile file(chosen);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), bytes);
    EXPECT_FALSE(dialog->property("visible").toBool());
    EXPECT_EQ(model->notice(), "");

    // Cancelled: nothing more in the folder, no notice.
    model->exportMidiBytes(bytes, QStringLiteral("other.mid"), nullptr);
    ASSERT_TRUE(waitFor([&] { return dialog->property("visible").toBool(); }));
    ASSERT_TRUE(QMetaObject::invokeMethod(dialog, "reject"));
    ASSERT_TRUE(waitFor([&] { return !dialog->property("visible").toBool(); }));
    QTest::qWait(100);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{"chosen.mid"});
    EXPECT_EQ(model->notice(), "");
}

}  // namespace
}  // namespace ondrel::app

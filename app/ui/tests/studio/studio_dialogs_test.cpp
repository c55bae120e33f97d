// The app's dialogs in the whole app, as a person uses them: ondrel_studio on the real engine
// host, driven by XTest clicks and key presses at the places the window shows. A dialog that asks
// for a name takes the keyboard as it opens: the name is typed without a click first, Enter
// confirms, and no key typed into the field presses a button behind the dialog. Dialogs grow with
// the window as the pages do, and take the app's appearance while the pages keep their own.
#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "app/ui/tests/studio/studio_rig.hpp"

namespace {

using namespace ondrel::studio_testing;

// The presets kept in the app's store, each with the names of its snapshots.
std::vector<std::pair<QString, std::vector<QString>>> keptPresets(const QString& home) {
    std::vector<std::pair<QString, std::vector<QString>>> out;
    const QDir folder(home + QStringLiteral("/Documents/ondrel/presets"));
    for (const QString& file : folder.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
        QFile in(folder.filePath(file));
        if (!in.open(QIODevice::ReadOnly)) continue;
        const QJsonObject preset = QJsonDocument::fromJson(in.readAll()).object();
        std::vector<QString> snapshots;
        for (const QJsonValue& snapshot : preset.value(QStringLiteral("snapshots")).toArray())
            snapshots.push_back(snapshot.toObject().value(QStringLiteral("name")).toString());
        out.emplace_back(preset.value(QStringLiteral("name")).toString(), std::move(snapshots));
    }
    return out;
}

class StudioDialogs : public StudioRig {
  protected:
    // Waits for the name dialog's field, then types the name and Enter without clicking.
    void answerName(const QString& name) {
        ASSERT_TRUE(steadyPlaceOf(QStringLiteral("name")).has_value()) << "no name dialog";
        type(name);
        press(XK_Return);
        ASSERT_TRUE(waitFor([&] { return !placeOf(QStringLiteral("name")).has_value(); }, 10000))
            << "the name dialog stayed open";
    }
};

TEST_F(StudioDialogs, aNameIsTypedStraightIntoTheDialogThatAsksForItAndEnterKeepsIt) {
    ASSERT_NO_FATAL_FAILURE(start(false, "dialogs_start.png"));
    ASSERT_TRUE(clickOn(QStringLiteral("presets")));
    ASSERT_TRUE(clickOn(QStringLiteral("keep"))) << "no \"Keep this rig\" in the presets dialog";
    // The name holds a space: a space that reached the button behind would keep a second rig.
    ASSERT_NO_FATAL_FAILURE(answerName(QStringLiteral("Lead Tone")));
    ASSERT_TRUE(waitFor([&] { return keptPresets(home.path()).size() == 1; }, 10000));
    EXPECT_EQ(keptPresets(home.path()).front().first, "Lead Tone");
    // Its row's menu renames it the same way.
    ASSERT_TRUE(clickOn(QStringLiteral("preset-menu-Lead Tone")));
    ASSERT_TRUE(clickOn(QStringLiteral("preset-menu-entry-rename")));
    ASSERT_NO_FATAL_FAILURE(answerName(QStringLiteral("Crunch Lead")));
    EXPECT_TRUE(waitFor([&] {
        const auto kept = keptPresets(home.path());
        return kept.size() == 1 && kept.front().first == "Crunch Lead";
    }, 10000));
    press(XK_Escape);
    ASSERT_TRUE(waitFor([&] { return !placeOf(QStringLiteral("keep")).has_value(); }, 10000));

    // The snapshot bar's "+" asks for the snapshot's name the same way.
    ASSERT_TRUE(clickOn(QStringLiteral("add-snapshot")));
    ASSERT_NO_FATAL_FAILURE(answerName(QStringLiteral("Solo Boost")));
    EXPECT_TRUE(waitFor([&] {
        const auto kept = keptPresets(home.path());
        return kept.size() == 1 && kept.front().second == std::vector<QString>{"Solo Boost"};
    }, 10000)) << keptPresets(home.path()).size() << " presets kept";
    keep(QStringLiteral("dialogs_snapshot_kept.png"));
    expectNoScreenFault();
}

TEST_F(StudioDialogs, aDialogGrowsWithTheWindowAsThePagesDo) {
    ASSERT_NO_FATAL_FAILURE(start(false, "dialogs_scale_start.png"));
    auto fieldWidth = [&] {
        EXPECT_TRUE(clickOn(QStringLiteral("presets")));
        EXPECT_TRUE(clickOn(QStringLiteral("keep")));
        const std::optional<QRect> field = steadyPlaceOf(QStringLiteral("name"));
        press(XK_Escape);
        waitFor([&] { return !placeOf(QStringLiteral("name")).has_value(); }, 10000);
        press(XK_Escape);
        waitFor([&] { return !placeOf(QStringLiteral("keep")).has_value(); }, 10000);
        return field ? field->width() : 0;
    };
    const int narrow = fieldWidth();
    ASSERT_GT(narrow, 0);
    ASSERT_NO_FATAL_FAILURE(maximise(1920, 1080));
    const int wide = fieldWidth();
    keep(QStringLiteral("dialogs_1920x1080.png"));
    // 1080 / 800: the pages' scale in a window of 1920 × 1080.
    EXPECT_NEAR(wide, narrow * 1.35, 3) << narrow << " then " << wide;
    EXPECT_TRUE(keptPresets(home.path()).empty());
    expectNoScreenFault();
}

// The middle luminance (0 to 255) of a few points along the top of a view's box, inside it.
int topLuminance(const QImage& shot, const QRect& box) {
    std::vector<int> seen;
    for (int i = 1; i <= 7; ++i) {
        const QColor c = QColor::fromRgb(shot.pixel(box.left() + box.width() * i / 8, box.top() + 6));
        seen.push_back(qRound(0.2126 * c.red() + 0.7152 * c.green() + 0.0722 * c.blue()));
    }
    std::sort(seen.begin(), seen.end());
    return seen[seen.size() / 2];
}

TEST_F(StudioDialogs, dialogsTakeTheAppearanceChosenAndThePagesKeepTheirOwn) {
    ASSERT_NO_FATAL_FAILURE(start(false, "appearance_start.png"));
    for (const QString& mode : {QStringLiteral("light"), QStringLiteral("dark")}) {
        ASSERT_TRUE(clickOn(QStringLiteral("destination-tools")));
        ASSERT_TRUE(clickOn(QStringLiteral("appearance")));
        ASSERT_TRUE(clickOn(QStringLiteral("appearance-") + mode)) << mode.toStdString();
        // The window manager is asked for the title bar of the same look.
        EXPECT_TRUE(waitFor([&] {
            return windowText(display, window->window, "_GTK_THEME_VARIANT") == mode.toStdString();
        }, 10000)) << windowText(display, window->window, "_GTK_THEME_VARIANT").value_or("<none>");
        for (const QString& page : {QStringLiteral("lessons"), QStringLiteral("voice"), QStringLiteral("tools"),
                                   QStringLiteral("rig")}) {
            ASSERT_TRUE(clickOn(QStringLiteral("destination-") + page));
            ASSERT_TRUE(steadyPlaceOf(QStringLiteral("section-") + page).has_value()) << page.toStdString();
            QThread::msleep(500);
            keep(QStringLiteral("appearance_%1_%2.png").arg(mode, page));
        }
        // On the rig page, whose room is dark in both: the presets dialog is light or dark as chosen.
        ASSERT_TRUE(clickOn(QStringLiteral("presets")));
        const std::optional<QRect> dialog = steadyPlaceOf(QStringLiteral("presets-dialog"));
        ASSERT_TRUE(dialog);
        keep(QStringLiteral("appearance_%1_presets.png").arg(mode));
        const int luminance = topLuminance(grab(display, *window), *dialog);
        if (mode == QLatin1String("light")) {
            EXPECT_GT(luminance, 200) << "a light dialog";
        }
        else EXPECT_LT(luminance, 80) << "a dark dialog";
        press(XK_Escape);
        ASSERT_TRUE(waitFor([&] { return !placeOf(QStringLiteral("presets-dialog")).has_value(); }, 10000));
    }
    expectNoScreenFault();
}


// Writes the file under the folder, making its folders.
void putFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A store as a hand or another program may leave it: a preset of each kind the store cannot take
// (too many snapshots, values out of their range, garbage, a hundred megabytes), one it can, and
// an unreadable session.
void seedBadStore(const QString& store) {
    auto preset = [](const char* name, int snapshots) {
        nlohmann::json named = nlohmann::json::array();
        for (int i = 0; i < snapshots; ++i)
            named.push_back({{"name", "S"}, {"snapshot", {{"blocks", {{{"position", 0}, {"asset", "00000000000000aa"}}}}}}});
        return nlohmann::json{{"id", name}, {"name", name}, {"setup", {{"blocks", {{{"asset", "00000000000000aa"}}}}}},
                              {"snapshots", named}};
    };
    nlohmann::json factor = preset("factor", 0);
    factor["setup"]["blocks"][0]["oversampling"] = -8;
    nlohmann::json place = preset("place", 1);
    place["snapshots"][0]["snapshot"]["blocks"][0]["position"] = -5;
    putFile(store + QStringLiteral("/presets/many.json"), QByteArray::fromStdString(preset("many", 513).dump()));
    putFile(store + QStringLiteral("/presets/factor.json"), QByteArray::fromStdString(factor.dump()));
    putFile(store + QStringLiteral("/presets/place.json"), QByteArray::fromStdString(place.dump()));
    putFile(store + QStringLiteral("/presets/garbage.json"), QByteArray("\x89\x01\xff garbage", 12));
    putFile(store + QStringLiteral("/presets/good.json"), QByteArray::fromStdString(preset("Good", 1).dump()));
    putFile(store + QStringLiteral("/session.json"), QByteArray("{\"setup\":"));
    QFile huge(store + QStringLiteral("/presets/huge.json"));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    ASSERT_TRUE(huge.resize(100 << 20));  // sparse: no room taken on the disk
}

TEST_F(StudioDialogs, theFilesTheStoreSetAsideAtStartAreToldOnceStartAudioIsPressed) {
    const QString store = home.path() + QStringLiteral("/Documents/ondrel");
    ASSERT_NO_FATAL_FAILURE(seedBadStore(store));
    protocol = home.filePath(QStringLiteral("protocol.log"));
    places = home.filePath(QStringLiteral("places.json"));
    run(QStringLiteral(ONDREL_BIN_DIR "/ondrel_studio"),
        keepingProtocol(protocol) << QStringLiteral("ONDREL_TEST_ITEM_PLACES=") + places);
    std::optional<QPoint> button;
    window = shownWithDialog("set_aside_start.png", protocol, &button);
    ASSERT_TRUE(window) << process.readAllStandardError().toStdString();
    ASSERT_TRUE(button);
    ASSERT_TRUE(pressStart(protocol, *window, *button)) << shortLines(logText(protocol));
    // Shown over the page once the dialog is done with, for a few seconds: looked for as it comes.
    QString told;
    ASSERT_TRUE(waitFor([&] {
        told = textOf(QStringLiteral("notice-text")).value_or(QString());
        return told.contains(QStringLiteral("could not be read")) || !running();
    }, 30000)) << shortLines(logText(protocol));
    keep(QStringLiteral("set_aside_notice.png"));
    for (const char* said :
         {"5 presets could not be read. They were set aside. They are kept as presets/",
          "presets/factor.json.damaged (its block 1 has the oversampling -8, out of its range: it may be 1, 2, 4 or 8)",
          "presets/garbage.json.damaged (its content is damaged)",
          "presets/huge.json.damaged (it is larger than the 32 MB the app reads of such a file)",
          "presets/many.json.damaged (it holds 513 snapshots, more than the 512 a preset may hold)",
          "presets/place.json.damaged (its snapshot 1 names the place -5, out of the rig)",
          "The last session (session.json) could not be read: its content is damaged. It was kept beside it as "
          "session.json.damaged"})
        EXPECT_TRUE(told.contains(QString::fromUtf8(said))) << said << "\nin: " << told.toStdString();
    for (const char* kept : {"many", "factor", "place", "garbage", "huge"})
        EXPECT_TRUE(QFile::exists(store + QStringLiteral("/presets/%1.json.damaged").arg(QLatin1String(kept)))) << kept;
    // The preset that could be read is in the presets dialog; the others are not.
    ASSERT_TRUE(clickOn(QStringLiteral("presets")));
    ASSERT_TRUE(steadyPlaceOf(QStringLiteral("preset-Good")).has_value());
    EXPECT_FALSE(placeOf(QStringLiteral("preset-many")).has_value());
    keepSteady(QStringLiteral("set_aside_presets.png"));
    press(XK_Escape);
    expectNoScreenFault();
}

}  // namespace

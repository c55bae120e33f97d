// The downloaded captures: the record "tone3000-library" in a real file store on a temporary
// folder, read back into the gear list at the next start and written by remember.
#include "app/engine/asset_id.hpp"
#include "app/rig/downloaded_library.hpp"
#include "app/rig/tests/store_fixture.hpp"

#include <QCoroTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

namespace ondrel::app::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

LibraryItem capture(std::string name, std::string text, std::int64_t modelId = 7) {
    return LibraryItem(Form::head, Format::nam, std::move(name), std::move(text),
                       LibraryItem::Details{.finish = Finish{.color = "#202020", .surface = Surface::paint, .knob = KnobModel::plain, .panel = {}, .grille = {}, .thread = {}, .weave = {}, .piping = {}, .badge = {}},
                                            .layout = {Place{.control = "level", .x = 0.5, .y = 0.25, .size = 1, .kind = PlaceKind::knob, .label = {}}},
                                            .category = Category::amp,
                                            .description = "Captured at the service",
                                            .external = true,
                                            .toneReference = ToneReference{42, modelId, "Ana", "CC-BY-4.0"}});
}

std::vector<std::string> namesIn(const GearList& gear) {
    std::vector<std::string> out;
    for (const LibraryItem& item : gear.items()) out.push_back(item.name);
    return out;
}

std::vector<std::string> namesInRecord(const Json& record) {
    std::vector<std::string> out;
    for (const Json& item : record["items"]) out.push_back(item["name"]);
    return out;
}

std::string failureOf(QCoro::Task<>&& task) {
    try {
        finish(task);
    } catch (const std::exception& error) {
        return error.what();
    }
    return "<none>";
}

class DownloadedLibraryTest : public FileStoreTest {
  protected:
    Json recordOnDisk() { return Json::parse(read(QStringLiteral("data/tone3000-library.json")).toStdString()); }

    // The list of the next start: the library's own gear, then what load adds.
    void restartWithLoad() {
        restart();
        gear = std::make_unique<GearList>(std::vector<LibraryItem>{builtIn});
        DownloadedLibrary library(*store, *gear);
        finish(library.load());
    }

    LibraryItem builtIn{Form::pedal, Format::looper, "Looper", "looper"};
    std::unique_ptr<GearList> gear = std::make_unique<GearList>(std::vector<LibraryItem>{builtIn});
};

TEST_F(DownloadedLibraryTest, RememberedCapturesComeBackAtTheNextStart) {
    DownloadedLibrary library(*store, *gear);
    finish(library.remember(capture("Plexi", "{\"a\":1}")));
    finish(library.remember(capture("Tweed", "{\"b\":2}", 8)));
    EXPECT_THAT(namesIn(*gear), ElementsAre("Looper", "Plexi", "Tweed"));

    const Json written = recordOnDisk();
    EXPECT_EQ(written["version"], 1);
    const Json& first = written["items"][0];
    std::vector<std::string> keys;
    for (auto it = first.begin(); it != first.end(); ++it) keys.push_back(it.key());
    EXPECT_THAT(keys, ElementsAre("asset", "name", "description", "category", "form", "finish", "layout", "format",
                                  "text", "tone3000"));
    EXPECT_EQ(first["asset"], assetIdOf("{\"a\":1}"));
    EXPECT_EQ(first["category"], "amp");
    EXPECT_EQ(first["form"], "head");
    EXPECT_EQ(first["format"], "nam");
    EXPECT_EQ(first["tone3000"], (Json{{"tone_id", 42}, {"model_id", 7}, {"creator", "Ana"}, {"license", "CC-BY-4.0"}}));

    restartWithLoad();
    ASSERT_THAT(namesIn(*gear), ElementsAre("Looper", "Plexi", "Tweed"));
    const LibraryItem& plexi = gear->items()[1];
    EXPECT_TRUE(plexi.external);
    EXPECT_EQ(plexi.format, Format::nam);
    EXPECT_EQ(plexi.form, Form::head);
    EXPECT_EQ(plexi.category, Category::amp);
    EXPECT_EQ(plexi.description, "Captured at the service");
    EXPECT_EQ(plexi.finish.color, "#202020");
    ASSERT_EQ(plexi.layout.size(), 1u);
    EXPECT_EQ(plexi.layout[0].control, "level");
    EXPECT_EQ(plexi.toneReference, (ToneReference{42, 7, "Ana", "CC-BY-4.0"}));
    EXPECT_EQ(plexi.asset, assetIdOf("{\"a\":1}"));
}

TEST_F(DownloadedLibraryTest, EachEntryLoadsOrIsSkippedOnItsOwn) {
    auto entry = [](std::string name, std::string text) {
        Json item = downloadedEntryOf(capture(std::move(name), std::move(text)));
        return item;
    };
    Json changed = entry("Changed after writing", "{\"c\":1}");
    changed["text"] = "{\"c\":2}";
    Json unknownCategory = entry("Unknown category", "{\"d\":1}");
    unknownCategory["category"] = "kazoo";
    Json unknownForm = entry("Unknown form", "{\"e\":1}");
    unknownForm["form"] = "tower";
    Json noForm = entry("No form", "{\"f\":1}");
    noForm.erase("form");
    Json noName = entry("No name", "{\"g\":1}");
    noName.erase("name");
    Json halfReference = entry("Half a reference", "{\"h\":1}");
    halfReference["tone3000"].erase("model_id");
    Json textNumber = entry("Text of a number", "{\"i\":1}");
    textNumber["text"] = 5;
    Json wav = entry("A WAV", "{\"j\":1}");
    wav["format"] = "wav";
    Json unknownFormat = entry("Unknown format", "{\"k\":1}");
    unknownFormat["format"] = "mp3";
    Json looper = entry("Same asset as the looper", "looper");
    Json items = Json::array({entry("Good", "{\"a\":1}"), changed, entry("Good again", "{\"a\":1}"), unknownCategory,
                              unknownForm, noForm, noName, halfReference, textNumber, wav, unknownFormat, 7,
                              Json::array(), looper, entry("Last", "{\"z\":1}")});
    finish(store->writeData("tone3000-library", record(Json{{"version", 9}, {"items", items}})));

    restartWithLoad();
    EXPECT_THAT(namesIn(*gear), ElementsAre("Looper", "Good", "Unknown category", "Unknown form", "No form", "Last"));
    EXPECT_EQ(gear->items()[2].category, Category::drive);
    EXPECT_EQ(gear->items()[3].form, Form::other);
    EXPECT_EQ(gear->items()[4].form, Form::pedal);
}

TEST_F(DownloadedLibraryTest, RecordThatCannotBeReadCountsAsNone) {
    for (const QByteArray& text : {QByteArray("{\"items\":"), QByteArray("[1,2]"), QByteArray("{\"version\":1}"),
                                   QByteArray("{\"items\":{\"a\":1}}")}) {
        SCOPED_TRACE(text.toStdString());
        put(QStringLiteral("data/tone3000-library.json"), text);
        restartWithLoad();
        EXPECT_THAT(namesIn(*gear), ElementsAre("Looper"));
    }
}

TEST_F(DownloadedLibraryTest, RememberingAnAssetAgainPutsItLastOnce) {
    DownloadedLibrary library(*store, *gear);
    finish(library.remember(capture("Plexi", "{\"a\":1}")));
    finish(library.remember(capture("Tweed", "{\"b\":2}", 8)));
    finish(library.remember(capture("Plexi renamed", "{\"a\":1}")));
    EXPECT_THAT(namesInRecord(recordOnDisk()), ElementsAre("Tweed", "Plexi renamed"));
    EXPECT_THAT(namesIn(*gear), ElementsAre("Looper", "Plexi", "Tweed"));
}

TEST_F(DownloadedLibraryTest, OnlyDownloadedNamCapturesAreRemembered) {
    LibraryItem notExternal = capture("Library gear", "{\"a\":1}");
    notExternal.external = false;
    LibraryItem noReference = capture("No reference", "{\"a\":1}");
    noReference.toneReference.reset();
    LibraryItem netlist = capture("A circuit", "R1 1 0 1k");
    netlist.format = Format::netlist;
    DownloadedLibrary library(*store, *gear);
    for (const LibraryItem& item : {notExternal, noReference, netlist}) {
        SCOPED_TRACE(item.name);
        QCoro::Task<> remembering = library.remember(item);
        EXPECT_TRUE(remembering.isReady());  // failed at once, before any wait
        EXPECT_EQ(failureOf(std::move(remembering)), "Expected a TONE3000 NAM capture.");
    }
    EXPECT_THAT(finish(store->dataNames()), IsEmpty());
    EXPECT_FALSE(has(QStringLiteral("data/tone3000-library.json")));
    EXPECT_THAT(namesIn(*gear), ElementsAre("Looper"));
}

TEST_F(DownloadedLibraryTest, RemembersStartedTogetherWriteInOrder) {
    DownloadedLibrary library(*store, *gear);
    QCoro::Task<> first = library.remember(capture("Plexi", "{\"a\":1}"));
    QCoro::Task<> second = library.remember(capture("Tweed", "{\"b\":2}", 8));
    QCoro::Task<> third = library.remember(capture("Plexi again", "{\"a\":1}"));
    finish(first);
    finish(second);
    finish(third);
    EXPECT_THAT(namesInRecord(recordOnDisk()), ElementsAre("Tweed", "Plexi again"));
    EXPECT_THAT(namesIn(*gear), ElementsAre("Looper", "Plexi", "Tweed"));
}

// A store whose next writes fail, for the remembers after a failed write.
class FailingStore final : public PresetStore {
  public:
    int failures = 0;
    MemoryPresetStore kept;

    QCoro::Task<std::vector<PresetPtr>> readAll() override { return kept.readAll(); }
    QCoro::Task<> write(PresetPtr preset) override { return kept.write(std::move(preset)); }
    QCoro::Task<> remove(std::string id) override { return kept.remove(std::move(id)); }
    QCoro::Task<JsonPtr> readSession() override { return kept.readSession(); }
    QCoro::Task<> writeSession(JsonPtr session) override { return kept.writeSession(std::move(session)); }
    QCoro::Task<JsonPtr> readData(std::string name) override { return kept.readData(std::move(name)); }
    QCoro::Task<> writeData(std::string name, JsonPtr record) override {
        if (failures > 0) {
            --failures;
            return failed();
        }
        return kept.writeData(std::move(name), std::move(record));
    }
    QCoro::Task<std::vector<std::string>> dataNames() override { return kept.dataNames(); }
    QCoro::Task<> eraseAll(std::set<std::string> keep) override { return kept.eraseAll(std::move(keep)); }

  private:
    static QCoro::Task<> failed() {
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        throw FileSystemError("disk full", "data/tone3000-library.json");
    }
};

TEST(DownloadedLibraryWrites, FailedWriteLeavesTheItemOutAndTheNextRememberRuns) {
    ensureQtApp();
    FailingStore failing;
    failing.failures = 1;
    GearList gear;
    DownloadedLibrary library(failing, gear);
    QCoro::Task<> first = library.remember(capture("Plexi", "{\"a\":1}"));
    QCoro::Task<> second = library.remember(capture("Tweed", "{\"b\":2}", 8));
    EXPECT_EQ(failureOf(std::move(first)), "disk full (data/tone3000-library.json)");
    finish(second);
    EXPECT_THAT(namesIn(gear), ElementsAre("Tweed"));
    const JsonPtr written = finish(failing.kept.readData("tone3000-library"));
    ASSERT_NE(written, nullptr);
    EXPECT_THAT(namesInRecord(*written), ElementsAre("Tweed"));
}

}  // namespace
}  // namespace ondrel::app::testing

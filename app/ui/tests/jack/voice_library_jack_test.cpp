// The voice library screens' models against the real engine host on a JACK server (dummy driver),
// with a real session archive and shelves in a temporary folder: the import page lists the lead
// vocal, listens to it and adds it with the engine's take (whose report then lands in the shelf),
// and the References tab opens that voice in the engine again.
#include "app/rig/tests/host_on_jack.hpp"
#include "app/ui/tests/voice_library_fixture.hpp"
#include "app/ui/voice_import/voice_import.hpp"
#include "app/ui/voice_references/voice_references.hpp"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <deque>
#include <memory>

namespace ondrel::app {
namespace {

using testing::waitUntil;

class PickedZip final : public ImportPlatform {
  public:
    explicit PickedZip(QString path) : path_(std::move(path)) {}
    QCoro::Task<std::optional<PickedFile>> openZip() override { co_return PickedFile{path_, std::nullopt}; }
    QCoro::Task<QStringList> openFiles() override { co_return QStringList(); }
    void openAddress(const QUrl&) override {}

  private:
    QString path_;
};

// A sung-like tone with a quiet lead-in.
std::vector<std::uint8_t> sungWav() {
    const std::uint32_t rate = 48000;
    std::vector<float> samples(rate / 2, 0.0f);
    for (std::uint32_t i = 0; i < 2 * rate; ++i)
        samples.push_back(0.5f * static_cast<float>(std::sin(2 * 3.14159265358979 * 220.0 * i / rate)));
    return MonoSound(std::move(samples), rate).toWav();
}

class VoiceLibraryOnJack : public testing::HostOnJack {
  protected:
    void TearDown() override {
        page.reset();
        tool.reset();
        if (shelf) shelf->dispose();
        shelf.reset();
        HostOnJack::TearDown();
    }

    QTemporaryDir folder;
    std::shared_ptr<VoiceShelf> shelf;
    std::unique_ptr<VoiceImportPageModel> page;
    std::unique_ptr<ReferencesToolModel> tool;
};

TEST_F(VoiceLibraryOnJack, aSessionsLeadVocalIsListenedToAddedAndOpenedAgain) {
    if (!rig) GTEST_SKIP();
    shelf = testing::openShelf(*rig, folder.filePath(QStringLiteral("voices")));
    const QString zip = folder.filePath(QStringLiteral("Session.zip"));
    testing::writeZip(zip, {{"Session/01 Kick.wav", testing::toneWav(0, 0.5, 48000)}, {"Session/05 Lead Vox.wav", sungWav()}});

    page = std::make_unique<VoiceImportPageModel>();
    page->setRig(rig.get());
    page->setShelf(shelf.get());
    page->setPlatform(std::make_shared<PickedZip>(zip));
    EXPECT_DOUBLE_EQ(page->longest(), static_cast<double>(rig->capabilities()->voiceTakes));
    page->openZipPressed();
    ASSERT_TRUE(waitUntil([&] { return page->opened() && !page->opening(); }));
    ASSERT_EQ(page->rows().size(), 2);
    EXPECT_EQ(page->rows().front().toMap()["name"], "05 Lead Vox.wav");
    ASSERT_TRUE(page->chosen(0));

    // Listening loads the stem into the engine and plays it from where the voice starts.
    page->listenPressed(0);
    ASSERT_TRUE(waitUntil([&] { return page->playingRow() == 0; }));
    EXPECT_FALSE(rig->takeRefusal().has_value());
    ASSERT_FALSE(rig->sungTakes().empty());
    const std::shared_ptr<SungTake> take = rig->sungTakes().back();
    EXPECT_EQ(take->name, "05 Lead Vox");
    const auto [from, to] = VoiceImportPageModel::listenSpan(*take);
    EXPECT_NEAR(from, 0.5, 0.02);
    EXPECT_NEAR(to, take->seconds, 1e-9);

    // Add keeps the same take (no second load) and closes with 1.
    QSignalSpy finished(page.get(), &VoiceImportPageModel::finished);
    const std::size_t takes = rig->sungTakes().size();
    page->addPressed();
    ASSERT_TRUE(waitUntil([&] { return !finished.isEmpty(); }));
    EXPECT_EQ(finished.front().front().toInt(), 1);
    EXPECT_EQ(rig->sungTakes().size(), takes);
    ASSERT_EQ(shelf->voices().size(), 1u);
    const std::string id = shelf->voices().front().id;
    EXPECT_EQ(shelf->voices().front().source, "Session");
    EXPECT_EQ(take->itemId, id);
    // The engine's analysis arrives and is kept with the voice.
    ASSERT_TRUE(waitUntil([&] { return shelf->item(id) && shelf->item(id)->report != nullptr; }));
    page.reset();

    // The References tab opens it as a take in the engine again.
    tool = std::make_unique<ReferencesToolModel>();
    tool->setRig(rig.get());
    tool->setShelf(shelf.get());
    EXPECT_TRUE(tool->canImport());
    EXPECT_EQ(tool->exportText(), "Export (1)");
    QSignalSpy opened(tool.get(), &ReferencesToolModel::opened);
    tool->openPressed(QString::fromStdString(id));
    ASSERT_TRUE(waitUntil([&] { return tool->opening().isEmpty(); }));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(rig->sungTakes().size(), takes + 1);
    EXPECT_EQ(rig->sungTakes().back()->itemId, id);
}

}  // namespace
}  // namespace ondrel::app

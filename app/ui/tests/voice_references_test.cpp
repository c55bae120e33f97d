// The References tab's model on a fake engine and a shelf in a temporary folder: the style chips
// and the export button's count under a filter, the style cards' medians and ranges, the voice
// cards, lengths, opening a voice, and exporting where the user chooses or to the sharing sheet.
#include "app/ui/tests/voice_library_fixture.hpp"
#include "app/ui/voice_references/voice_references.hpp"

#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <deque>

namespace ondrel::app {
namespace {

using testing::referenceItem;
using testing::voiceReport;

// Answers the save dialog from a queue (a thrown NotImplemented when asked to); records shares.
class ScriptedExport final : public ExportPlatform {
  public:
    // The name and extension are recorded before the throw, so both lists grow even when there is
    // no dialog. The body is a coroutine, so the exception reaches the caller when it awaits the
    // task rather than at the call.
    QCoro::Task<std::optional<QString>> savePath(QString, QString extension, QString suggestedName) override {
        asked.push_back(suggestedName);
        extensions.push_back(extension);
        if (noDialog) throw NotImplemented();
        std::optional<QString> path;
        // An empty queue answers nullopt, which stands for a cancelled dialog. A test therefore
        // queues one path for each export that it wants saved.
        if (!paths.empty()) {
            path = paths.front();
            paths.pop_front();
        }
        co_return path;
    }
    QString temporaryFolder() const override { return folder; }
    // The call is recorded before the throw, so a refused share still adds an entry. The rectangle
    // argument is dropped.
    QCoro::Task<> share(QString path, QString mimeType, QString subject, std::optional<QRectF>) override {
        shared.push_back({path, mimeType, subject});
        if (noSharing) throw NotImplemented();
        co_return;
    }

    bool noDialog = false;
    bool noSharing = false;
    QString folder;
    // Taken from the front, one for each answered dialog; a dialog that throws leaves the queue as
    // it was.
    std::deque<QString> paths;
    std::vector<QString> asked;
    std::vector<QString> extensions;
    // Each entry holds the path, the MIME type and the subject, in that order.
    std::vector<std::vector<QString>> shared;
};

class References : public testing::VoiceLibraryTest {
  protected:
    // With greet false the engine's welcome is left out, so a test can send it later and watch the
    // model before and after. An empty item list gives an empty shelf.
    void makeTool(const std::vector<VoiceItem>& items, bool greet = true) {
        if (greet) welcome(300);
        answerVoices();
        shelf = shelfOf(QStringLiteral("voices"), items);
        platform = std::make_shared<ScriptedExport>();
        platform->folder = folder.filePath(QStringLiteral("tmp"));
        QDir().mkpath(platform->folder);
        tool = std::make_unique<ReferencesToolModel>();
        // The model gets plain pointers to the rig and the shelf, so both have to outlive it.
        tool->setRig(rig.get());
        tool->setShelf(shelf.get());
        tool->setPlatform(platform);
        // A fixed clock makes the date in the suggested file name predictable; the export test
        // compares that name literally.
        tool->setNow([] { return QDateTime(QDate(2026, 3, 14), QTime(10, 0)); });
    }
    // The model goes before the shelf it points to.
    void TearDown() override {
        tool.reset();
        shelf.reset();
    }
    QStringList chipTexts() const {
        QStringList out;
        for (const QVariant& chip : tool->chips()) out << chip.toMap()["text"].toString();
        return out;
    }
    // Returns a copy, which keeps the card as it was at the time of the call. Ask again after a
    // change of the filter or the shelf.
    QVariantMap group(int index) const { return tool->groups().at(index).toMap(); }
    // A row without a "value" gives an empty string, so the result has as many entries as the
    // rows.
    static QStringList values(const QVariantList& rows) {
        QStringList out;
        for (const QVariant& row : rows) out << row.toMap()["value"].toString();
        return out;
    }
    // Runs the export to its end; the message it told, if any.
    QString exportNow() {
        // The spy is connected before the export starts, so a message sent during the first
        // synchronous steps is caught too.
        QSignalSpy told(tool.get(), &ReferencesToolModel::told);
        auto running = tool->exportShown();
        testing::awaitTask(std::move(running));
        // The last message counts. An empty string means that nothing was told, which is the
        // expected result both for a cancelled dialog and for a completed share.
        return told.isEmpty() ? QString() : told.back().front().toString();
    }

    std::shared_ptr<VoiceShelf> shelf;
    std::shared_ptr<ScriptedExport> platform;
    std::unique_ptr<ReferencesToolModel> tool;
};

TEST_F(References, anEmptyShelfShowsOnlyAllAndCannotExport) {
    makeTool({});
    EXPECT_TRUE(tool->empty());
    EXPECT_TRUE(tool->chips().isEmpty());
    // -1 is the filter index for no filter. The button has no count here, unlike the "Export (0)"
    // of a filter whose style has lost its voices.
    EXPECT_EQ(tool->filterIndex(), -1);
    EXPECT_EQ(tool->exportText(), "Export");
    EXPECT_FALSE(tool->canExport());
    EXPECT_TRUE(tool->groups().isEmpty());
}

TEST_F(References, chipsCountEachStyleAndTheFilterDecidesWhatIsShownAndExported) {
    makeTool({referenceItem("p1", ReferenceStyle::pop), referenceItem("p2", ReferenceStyle::pop),
              referenceItem("p3", ReferenceStyle::pop), referenceItem("j1", ReferenceStyle::jazz)});
    // The chips cover the styles that have voices, with their counts; the state without a filter
    // has no chip in this list.
    EXPECT_EQ(chipTexts(), (QStringList{"Pop \u00B7 3", "Jazz \u00B7 1"}));
    EXPECT_EQ(tool->chips().at(0).toMap()["key"], "references-style-pop");
    EXPECT_EQ(tool->exportText(), "Export (4)");
    EXPECT_EQ(tool->groups().size(), 2);
    // The argument is the number of the style in the enum, not the position of its chip: jazz is
    // the second chip here.
    tool->choose(static_cast<int>(ReferenceStyle::jazz));
    EXPECT_EQ(tool->exportText(), "Export (1)");
    ASSERT_EQ(tool->groups().size(), 1);
    EXPECT_EQ(group(0)["key"], "references-profile-jazz");
    EXPECT_TRUE(tool->chips().at(1).toMap()["selected"].toBool());
    // An import goes into the filtered style; once the filter is cleared, as at the end of this
    // test, it goes into pop.
    EXPECT_EQ(tool->importStyle(), static_cast<int>(ReferenceStyle::jazz));
    // Choosing the selected chip again keeps it.
    tool->choose(static_cast<int>(ReferenceStyle::jazz));
    EXPECT_EQ(tool->filterIndex(), static_cast<int>(ReferenceStyle::jazz));

    // The filtered style loses its last voice: no chip selected, no card, Export (0) still enabled,
    // and exporting writes a corpus of no voice.
    tool->remove(QStringLiteral("j1"));
    EXPECT_EQ(chipTexts(), (QStringList{"Pop \u00B7 3"}));
    EXPECT_FALSE(tool->chips().at(0).toMap()["selected"].toBool());
    // The filter stays on jazz although its chip is gone, which is why the cards are empty while
    // the three pop voices are still on the shelf.
    EXPECT_NE(tool->filterIndex(), -1);
    EXPECT_TRUE(tool->groups().isEmpty());
    EXPECT_EQ(tool->exportText(), "Export (0)");
    EXPECT_TRUE(tool->canExport());
    const QString path = folder.filePath(QStringLiteral("none"));
    platform->paths.push_back(path);
    // The chosen path has no extension, so .zip is added, and the message names the path actually
    // written.
    EXPECT_EQ(exportNow(), "0 voice(s) exported to " + path + ".zip");
    EXPECT_TRUE(QFile::exists(path + ".zip"));
    tool->choose(-1);
    // Without the filter the three remaining pop voices count again.
    EXPECT_EQ(tool->exportText(), "Export (3)");
    EXPECT_EQ(tool->importStyle(), static_cast<int>(ReferenceStyle::pop));
}

TEST_F(References, styleCardsGiveTheMedianAndTheRangeOfTheAnalysedVoices) {
    makeTool({referenceItem("a", ReferenceStyle::soul, voiceReport(5.2)), referenceItem("b", ReferenceStyle::soul, voiceReport(6.0)),
              referenceItem("c", ReferenceStyle::soul), referenceItem("d", ReferenceStyle::blues, voiceReport(5.2))});
    const QVariantMap soul = group(0);
    EXPECT_EQ(soul["key"], "references-profile-soul");
    EXPECT_TRUE(soul["heading"].toString().startsWith("SOUL"));
    // The heading has to show 2, the voices with a report, although the card lists three.
    EXPECT_TRUE(soul["heading"].toString().contains("2")) << soul["heading"].toString().toStdString();
    // The median of two values is their mean: (5.2 + 6.0) / 2 = 5.6. The lowest and highest follow
    // in brackets.
    EXPECT_TRUE(values(soul["measures"].toList()).contains("5.6 Hz   (5.2 Hz \u2013 6.0 Hz)"))
        << values(soul["measures"].toList()).join(" | ").toStdString();
    const QVariantList voices = soul["voices"].toList();
    ASSERT_EQ(voices.size(), 3);
    for (const QVariant& voice : voices) {
        // Voice c was made without a report; it is listed like the others but marked as not
        // analysed.
        EXPECT_EQ(voice.toMap()["analysed"].toBool(), voice.toMap()["id"] != "c");
        EXPECT_EQ(voice.toMap()["subtitle"], "Raw voice  \u00B7  12 s");
    }
    // One analysed voice: the median alone.
    const QVariantMap blues = group(1);
    EXPECT_TRUE(values(blues["measures"].toList()).contains("5.2 Hz"));
    EXPECT_TRUE(blues["heading"].toString().contains("1"));
    // The tone heading sits above the first tone measure only.
    int headings = 0;
    // The comparison adds 1 for each row that carries a heading and 0 for the others.
    for (const QVariant& row : blues["measures"].toList()) headings += !row.toMap()["heading"].toString().isEmpty();
    EXPECT_EQ(headings, 1);
}

TEST_F(References, aMixedVoiceAddsNoToneMeasures) {
    VoiceItem mixed = referenceItem("m", ReferenceStyle::rock, voiceReport(5.0), VoiceKind::mixed, 75.4);
    mixed.source = "Song";
    makeTool({mixed, referenceItem("r", ReferenceStyle::other, voiceReport(5.0))});
    const QVariantMap rock = group(0);
    const QVariantMap voice = rock["voices"].toList().at(0).toMap();
    // The source comes first when there is one, then the kind, then the length: 75.4 s is rounded
    // to 75 s, which is 1:15.
    EXPECT_EQ(voice["subtitle"], "Song  \u00B7  Mixed or extracted  \u00B7  1:15");
    // The tone heading hangs on the first tone measure, so with no tone measures no row may carry
    // one, neither in the style card nor in the voice card.
    for (const QVariantMap& rows : {rock, voice})
        for (const QVariant& row : rows["measures"].toList()) EXPECT_TRUE(row.toMap()["heading"].toString().isEmpty());
    // Both voices have the same report values, so the one row of difference is the tone measure
    // that the mixed voice leaves out.
    EXPECT_EQ(rock["measures"].toList().size() + 1, group(1)["measures"].toList().size());
}

TEST_F(References, unanalysedStylesSaySoAndAllVoicesAreListed) {
    makeTool({referenceItem("x", ReferenceStyle::classical), referenceItem("y", ReferenceStyle::classical)});
    // Without a report in the group, the flag is false on the style card as well as on its voices.
    EXPECT_FALSE(group(0)["analysed"].toBool());
    for (const QVariant& voice : group(0)["voices"].toList()) EXPECT_FALSE(voice.toMap()["analysed"].toBool());
}

TEST_F(References, restylingMovesTheVoiceToItsNewGroup) {
    makeTool({referenceItem("a", ReferenceStyle::pop), referenceItem("b", ReferenceStyle::pop)});
    tool->restyle(QStringLiteral("b"), static_cast<int>(ReferenceStyle::jazz));
    EXPECT_EQ(chipTexts(), (QStringList{"Pop \u00B7 1", "Jazz \u00B7 1"}));
    // Read from the shelf rather than from the model, to show that the new style was stored and
    // not just displayed.
    EXPECT_EQ(shelf->item("b")->style, ReferenceStyle::jazz);
}

TEST(ReferenceTexts, lengthsAndZipPaths) {
    EXPECT_EQ(voiceLength(12.4), "12 s");
    // Rounding comes before the choice of form: 59.6 becomes 60 and is written 1:00, not 60 s.
    EXPECT_EQ(voiceLength(59.6), "1:00");
    EXPECT_EQ(voiceLength(75.4), "1:15");
    // The extension is recognised in any case and the spelling the user chose is kept, so no
    // second .zip is added.
    EXPECT_EQ(withZipExtension("/a/corpus.ZIP"), "/a/corpus.ZIP");
    EXPECT_EQ(withZipExtension("/a/corpus"), "/a/corpus.zip");
    EXPECT_EQ(withZipExtension("/a/corpus.zip"), "/a/corpus.zip");
}

TEST_F(References, importWaitsForTheCapabilities) {
    // The shelf and platform are ready but the welcome is held back, so the capabilities are what
    // the model still waits for.
    makeTool({}, false);
    EXPECT_FALSE(tool->canImport());
    welcome(300);
    EXPECT_TRUE(tool->canImport());
}

TEST_F(References, openingLoadsTheVoiceAndAnUnreadableOneSaysSo) {
    makeTool({referenceItem("a", ReferenceStyle::pop)});
    QSignalSpy opened(tool.get(), &ReferencesToolModel::opened);
    tool->openPressed(QStringLiteral("a"));
    // The id is set as soon as the voice is pressed and cleared when the loading ends, whether it
    // worked or not. Waiting for an empty id therefore says nothing about success; the count of
    // opened signals does.
    EXPECT_EQ(tool->opening(), "a");
    ASSERT_TRUE(pumpUntil([&] { return tool->opening().isEmpty(); }));
    EXPECT_EQ(opened.size(), 1);
    EXPECT_EQ(rig->sungTakes().back()->itemId, "a");

    // Its sound gone from the library: the snack bar, and nothing opened.
    QFile::remove(folder.filePath(QStringLiteral("voices/a/voice.wav")));
    QSignalSpy told(tool.get(), &ReferencesToolModel::told);
    tool->openPressed(QStringLiteral("a"));
    ASSERT_TRUE(pumpUntil([&] { return tool->opening().isEmpty(); }));
    // Still the one signal from the first opening.
    EXPECT_EQ(opened.size(), 1);
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told.front().front(), "This voice can no longer be read.");
}

TEST_F(References, exportingSavesTheShownVoicesOrSharesThem) {
    makeTool({referenceItem("a", ReferenceStyle::pop), referenceItem("b", ReferenceStyle::jazz)});
    // Cancelled: nothing.
    EXPECT_EQ(exportNow(), "");
    EXPECT_EQ(platform->asked.back(), "ondrel-voices-2026-03-14.zip");
    // The extension is passed without its dot, while the suggested name includes it.
    EXPECT_EQ(platform->extensions.back(), "zip");
    EXPECT_FALSE(tool->exporting());

    tool->choose(static_cast<int>(ReferenceStyle::jazz));
    const QString path = folder.filePath(QStringLiteral("Jazz.ZIP"));
    platform->paths.push_back(path);
    // The upper-case extension is accepted as it stands, so message and file keep the chosen path.
    // The count is 1 because the jazz filter leaves out the pop voice.
    EXPECT_EQ(exportNow(), "1 voice(s) exported to " + path);
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_FALSE(tool->exporting());

    // No save dialog: the temporary folder and the sharing sheet, then nothing shown.
    platform->noDialog = true;
    EXPECT_EQ(exportNow(), "");
    ASSERT_EQ(platform->shared.size(), 1u);
    // The file is written under the suggested name in the platform's temporary folder before it is
    // shared, and it is still there afterwards.
    const QString temporary = platform->folder + "/ondrel-voices-2026-03-14.zip";
    EXPECT_EQ(platform->shared.front(), (std::vector<QString>{temporary, "application/zip", "ondrel-voices-2026-03-14.zip"}));
    EXPECT_TRUE(QFile::exists(temporary));

    // No sharing sheet either (this platform's own): export is not available.
    platform->noSharing = true;
    EXPECT_EQ(exportNow(), "Export is not available on this device yet.");
    EXPECT_FALSE(tool->exporting());
    const auto shipped = defaultExportPlatform();
    // The exception thrown in the task comes out of awaitTask, so this checks the real platform
    // class and not the scripted one.
    EXPECT_THROW(testing::awaitTask(shipped->share(temporary, "application/zip", "x", std::nullopt)), ExportPlatform::NotImplemented);

    // A place that cannot be written.
    platform->noDialog = false;
    platform->paths.push_back(folder.filePath(QStringLiteral("missing/folder/out.zip")));
    // The message carries the reason given by the failed write. The dialog answers again here, so
    // sharing is not tried.
    EXPECT_EQ(exportNow(), "The corpus could not be written: The folder does not exist.");
}

}  // namespace
}  // namespace ondrel::app

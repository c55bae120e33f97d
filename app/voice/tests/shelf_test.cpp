// The voice shelf over an in-memory library and a controller on a fake engine: the order of the
// items, adding, opening, restoring, the edits, a library that never opens, and the reports that
// arrive after a take was kept.
#include "app/engine/wav.hpp"
#include "app/voice/tests/await_task.hpp"
#include "app/rig/tests/controller_fixture.hpp"
#include "app/rig/tests/fake_engine.hpp"
#include "app/voice/shelf.hpp"
#include "app/voice/voice_library.hpp"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ondrel::app::testing {
namespace {

// An in-memory library that counts the writes it is asked for.
class CountingLibrary final : public VoiceLibrary {
  public:
    QCoro::Task<std::vector<VoiceItem>> readAll() override { return memory.readAll(); }
    // The count goes up when the write is asked for, before the inner library does anything, so it
    // counts requests and not results.
    QCoro::Task<> write(VoiceItem item, std::optional<WavBytes> wav = std::nullopt) override {
        ++writes;
        return memory.write(std::move(item), std::move(wav));
    }
    QCoro::Task<> remove(std::string id) override {
        ++removals;
        return memory.remove(std::move(id));
    }
    QCoro::Task<std::optional<WavBytes>> readWav(std::string id) override { return memory.readWav(std::move(id)); }

    // The item as stored (its JSON read back).
    std::optional<VoiceItem> stored(const std::string& id) {
        for (VoiceItem& item : awaitTask(memory.readAll())) {
            if (item.id == id) return item;
        }
        return std::nullopt;
    }

    // Open to the tests so that they can stock items here without raising `writes`; the counters
    // see only calls made through the outer class.
    MemoryVoiceLibrary memory;
    int writes = 0;
    int removals = 0;
};

// Completes at once, so a shelf built on it has its library before the constructor's caller goes
// on.
QCoro::Task<std::shared_ptr<VoiceLibrary>> readyShelf(std::shared_ptr<VoiceLibrary> library) { co_return library; }

// Suspends until the test opens its gate. The gate comes in by value, yet opening the test's own
// object resumes this coroutine, so copies of a gate share one state.
QCoro::Task<std::shared_ptr<VoiceLibrary>> afterGate(Gate gate, std::shared_ptr<VoiceLibrary> library) {
    co_await gate;
    co_return library;
}

// The day alone sets an item's place in the date order: every item is added at noon local time in
// the same month, so `day` must lie between 1 and 30.
VoiceItem itemAt(std::string id, int day, ReferenceStyle style = ReferenceStyle::pop) {
    VoiceItem item;
    item.id = std::move(id);
    item.name = "Voice " + item.id;
    item.style = style;
    item.added = QDateTime(QDate(2026, 11, day), QTime(12, 0), Qt::LocalTime);
    return item;
}

// 800 samples at 8000 Hz, a tenth of a second. The bytes come out equal on each call, so a test
// can compare stored bytes with a fresh call instead of keeping the first.
WavBytes wavBytes() { return MonoSound(std::vector<float>(800, 0.25f), 8000).toWav(); }

// The fixture joins the controller of its base with a counting library and the shelf under test.
// The shelf refers to the base's controller, and as a member of the derived class it is destroyed
// before it. Tests that need a slow or late library put their own shelf in `shelf` instead of
// calling `openShelf`.
class Shelf : public ControllerTest {
  protected:
    void SetUp() override {
        ControllerTest::SetUp();
        greet();
        library = std::make_shared<CountingLibrary>();
    }

    // The shelf over the library, with these items stored before it opens.
    void openShelf(const std::vector<VoiceItem>& items = {}) {
        // Stocked through the inner library, so `writes` is still 0 when the shelf opens and the
        // tests can count from there.
        for (const VoiceItem& item : items) awaitTask(library->memory.write(item, wavBytes()));
        shelf = std::make_unique<VoiceShelf>(*rig, readyShelf(library));
    }

    std::vector<std::string> ids() const {
        std::vector<std::string> out;
        for (const VoiceItem& item : shelf->voices()) out.push_back(item.id);
        return out;
    }

    // A take the engine reports; loaded with a name, or sung live without one.
    std::shared_ptr<SungTake> engineTake(int number, std::optional<std::string> name = std::nullopt) {
        Json line = {{"type", "voice_take"}, {"take", number}, {"seconds", 0.1}, {"peaks", Json::array()}};
        if (name) line["name"] = *name;
        transport.deliver(line.dump());
        // Relies on the controller adding a new take at the end of its list while the line is
        // being delivered, with no event loop in between.
        return rig->sungTakes().back();
    }

    // `report` is pasted in as it stands, so it must be valid JSON text. With 4 and
    // `{"cautions":["fine"]}` the line ends in `"take":4,"report":{"cautions":["fine"]}}`.
    void engineReport(int number, const std::string& report) {
        transport.deliver(R"({"type":"voice_report","take":)" + std::to_string(number) + R"(,"report":)" + report + "}");
    }

    std::shared_ptr<CountingLibrary> library;
    std::unique_ptr<VoiceShelf> shelf;
};

TEST_F(Shelf, listsNewestFirstAndFindsByIdAndStyle) {
    // Stored out of date order, days 1, 20 and 10, so that the expected order can only come from
    // sorting.
    openShelf({itemAt("old", 1), itemAt("new", 20, ReferenceStyle::jazz), itemAt("mid", 10, ReferenceStyle::jazz)});
    EXPECT_EQ(ids(), (std::vector<std::string>{"new", "mid", "old"}));
    EXPECT_EQ(shelf->revision(), 1);
    EXPECT_TRUE(shelf->isOpen());
    EXPECT_EQ(shelf->item("mid")->name, "Voice mid");
    EXPECT_FALSE(shelf->item("absent"));
    const std::vector<VoiceItem> jazz = shelf->of(ReferenceStyle::jazz);
    ASSERT_EQ(jazz.size(), 2u);
    // `of` keeps the shelf's order, so the item of day 20 comes before that of day 10.
    EXPECT_EQ(jazz[0].id, "new");
    EXPECT_EQ(jazz[1].id, "mid");

    const std::shared_ptr<SungTake> take = engineTake(3);
    QSignalSpy changed(shelf.get(), &VoiceShelf::changed);
    const MonoSound sound(std::vector<float>(16000, 0.5f), 8000);
    auto added = collect(shelf->add(sound, VoiceKind::raw, "Kept", take, {.source = "mic", .style = ReferenceStyle::soul, .wav = std::nullopt}));
    // Two levels to check: the outer value is there when the task ended without an error, the
    // inner one when the item was really added.
    ASSERT_TRUE(added->done && added->value && *added->value) << added->error.value_or("");
    // Refers into the collected result, so `added` has to outlive `item`.
    const VoiceItem& item = **added->value;
    EXPECT_EQ(ids().front(), item.id);  // the new item comes first
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(shelf->revision(), 2);
    EXPECT_EQ(take->itemId, item.id);
    EXPECT_EQ(item.name, "Kept");
    EXPECT_EQ(item.source, "mic");
    EXPECT_EQ(item.kind, VoiceKind::raw);
    EXPECT_EQ(item.style, ReferenceStyle::soul);
    EXPECT_DOUBLE_EQ(item.seconds, 2);
    // 200 peaks over 16000 samples is one for each 80 samples, and a constant sound of 0.5 gives
    // each of them the same height.
    EXPECT_EQ(item.peaks, std::vector<double>(200, 0.5));
    EXPECT_FALSE(item.report);
    EXPECT_TRUE(isSafeItemId(item.id));
    // The item is stamped inside `add`, so the exact moment is unknown here; a minute either way
    // is accepted.
    EXPECT_LE(std::abs(item.added.secsTo(QDateTime::currentDateTime())), 60);
    // Without WAV bytes of the caller's own, the sound's 16-bit WAV is kept.
    EXPECT_EQ(awaitTask(library->readWav(item.id)), sound.toWav());

    // Restored items join in date order.
    auto restored = collect(shelf->restore(itemAt("restored", 15), wavBytes()));
    ASSERT_TRUE(restored->done && restored->value);
    EXPECT_TRUE(*restored->value);
    // Day 15 falls between "new" on day 20 and "mid" on day 10.
    EXPECT_EQ(ids(), (std::vector<std::string>{item.id, "new", "restored", "mid", "old"}));
}

TEST_F(Shelf, keepsTheCallersWavAndTheTakesReport) {
    openShelf();
    const std::shared_ptr<SungTake> take = engineTake(4);
    // The report arrives before the voice is kept, so `add` can store it along with the item and a
    // single write is enough, as counted below.
    engineReport(4, R"({"cautions":["fine"]})");
    ASSERT_TRUE(take->report);
    const WavBytes own = wavBytes();
    // The sound has one sample and `own` has 800, so the bytes read back show which of the two was
    // stored.
    auto added = collect(shelf->add(MonoSound({0.1f}, 8000), VoiceKind::mixed, "Song", take, {.source = "", .style = ReferenceStyle::pop, .wav = own}));
    ASSERT_TRUE(added->value && *added->value);
    const VoiceItem& item = **added->value;
    EXPECT_EQ(item.report.get(), &take->report->report());  // the very object, not a copy
    EXPECT_EQ(awaitTask(library->readWav(item.id)), own);
    // What the library returns has been through JSON, so here the content is compared and not the
    // object's address.
    EXPECT_EQ(library->stored(item.id)->report->at("cautions"), Json::parse(R"(["fine"])"));
    EXPECT_EQ(library->writes, 1);

    // Two ids made at once still differ.
    auto other = collect(shelf->add(MonoSound({0.1f}, 8000), VoiceKind::mixed, "Song", nullptr));
    ASSERT_TRUE(other->value && *other->value);
    EXPECT_NE((*other->value)->id, item.id);
}

TEST_F(Shelf, storesAReportThatArrivesAfterKeepingOnce) {
    openShelf();
    const std::shared_ptr<SungTake> take = engineTake(5);
    auto added = collect(shelf->add(MonoSound(std::vector<float>(80, 0.2f), 8000), VoiceKind::raw, "Kept", take));
    ASSERT_TRUE(added->value && *added->value);
    const std::string id = (*added->value)->id;
    EXPECT_EQ(library->writes, 1);
    // The take had no report when it was kept, so the item is stored without one and the report
    // has to follow by a second write.
    EXPECT_FALSE(library->stored(id)->report);

    const int before = shelf->revision();
    // The take carries the item's id since `add`, which is how a report that reaches the
    // controller finds its way to the item. One report costs one write and one step of the
    // revision.
    engineReport(5, R"({"cautions":["late"]})");
    EXPECT_EQ(library->writes, 2);
    EXPECT_EQ(shelf->revision(), before + 1);
    ASSERT_TRUE(shelf->item(id)->report);
    EXPECT_EQ(shelf->item(id)->report.get(), &take->report->report());
    EXPECT_EQ(library->stored(id)->report->at("cautions"), Json::parse(R"(["late"])"));

    // Later notifications of the controller write nothing more.
    engineTake(6);
    // Each of these goes through the controller without changing the kept take: a new take without
    // an item, the voice watch, and a report for a take number that was never announced.
    rig->watchVoice(true);
    transport.deliver(R"({"type":"voice_report","take":999,"report":{}})");
    EXPECT_EQ(library->writes, 2);
    EXPECT_EQ(shelf->revision(), before + 1);

    // A later report for the same take replaces the first, once.
    engineReport(5, R"({"cautions":["again"]})");
    EXPECT_EQ(library->writes, 3);
    EXPECT_EQ(library->stored(id)->report->at("cautions"), Json::parse(R"(["again"])"));

    // A disposed shelf no longer listens.
    shelf->dispose();
    engineReport(5, R"({"cautions":["ignored"]})");
    EXPECT_EQ(library->writes, 3);
}

// The take that was kept and the same voice opened again from the shelf are two takes of one
// voice, each with the engine's own analysis: the fresh report is stored once, and from then on
// neither report is written again, however often the controller notifies.
TEST_F(Shelf, twoTakesOfOneVoiceStoreTheNewerReportOnce) {
    openShelf();
    const std::shared_ptr<SungTake> sung = engineTake(5);
    engineReport(5, R"({"cautions":["sung"]})");
    auto added = collect(shelf->add(MonoSound(std::vector<float>(80, 0.2f), 8000), VoiceKind::raw, "Kept", sung));
    ASSERT_TRUE(added->value && *added->value);
    const std::string id = (*added->value)->id;
    ASSERT_EQ(library->writes, 1);

    // `open` has to be under way before the engine speaks: the load request goes out first, then
    // the engine announces the take, and only then is the request answered.
    auto opened = collect(shelf->open(*shelf->item(id)));
    const std::shared_ptr<SungTake> again = engineTake(6, "Kept");
    answerLast();
    ASSERT_TRUE(opened->done && opened->value && *opened->value) << opened->error.value_or("");
    // From here both takes point to the same item, each with a report of its own, so the shelf has
    // to decide which one the item keeps.
    EXPECT_EQ(again->itemId, id);
    EXPECT_EQ(library->writes, 1);  // it opens with the stored report, the kept take's own
    engineReport(6, R"({"cautions":["opened"]})");
    EXPECT_EQ(library->writes, 2);
    EXPECT_EQ(shelf->item(id)->report.get(), &again->report->report());
    const int revision = shelf->revision();

    QSignalSpy notified(rig.get(), &RigController::changed);
    // The older take still holds the "sung" report and the same item id. A shelf that wrote
    // whichever report differs from the item's would swap the two back and forth on each
    // notification.
    for (int i = 0; i < 5; ++i) transport.deliver(R"({"type":"voice_report","take":999,"report":{}})");
    // Makes sure that the controller really notified five times; otherwise the unchanged counts
    // below would prove nothing.
    ASSERT_EQ(notified.count(), 5);
    EXPECT_EQ(library->writes, 2);
    EXPECT_EQ(shelf->revision(), revision);
    EXPECT_EQ(shelf->item(id)->report.get(), &again->report->report());
    EXPECT_EQ(library->stored(id)->report->at("cautions"), Json::parse(R"(["opened"])"));
}

TEST_F(Shelf, opensAnItemAsATakeWithItsAnnotationsAndStoredReport) {
    VoiceItem kept = itemAt("kept", 3);
    kept.annotations = {Annotation{0.5, 1.0, "breath"}};
    kept.report = std::make_shared<const Json>(Json::parse(R"({"cautions":["stored"]})"));
    VoiceItem damaged = itemAt("damaged", 4);
    // "notes" has to be a list, so this is valid JSON that cannot be read as a report.
    damaged.report = std::make_shared<const Json>(Json::parse(R"({"notes":"not a list"})"));
    openShelf({kept, damaged});
    QSignalSpy changed(shelf.get(), &VoiceShelf::changed);

    auto opened = collect(shelf->open(*shelf->item("kept")));
    // Copied now, because the checks below are about this request and `last()` changes with the
    // next message sent.
    const Json sent = transport.last();
    EXPECT_EQ(sent["type"], "load_voice");
    EXPECT_EQ(sent["name"], "Voice kept");
    // The WAV travels as base64 inside the JSON line; decoded, it must be the very bytes the
    // library holds.
    EXPECT_EQ(bytesOfBase64(sent["wav"].get<std::string>()), wavBytes());
    const std::shared_ptr<SungTake> take = engineTake(7, "Voice kept");
    answerLast();
    ASSERT_TRUE(opened->done && opened->value && *opened->value) << opened->error.value_or("");
    // The shelf hands out the controller's own take object, so what is set on one is seen in the
    // other.
    EXPECT_EQ(opened->value->get(), take.get());
    EXPECT_EQ(take->itemId, "kept");
    EXPECT_EQ(take->annotations, kept.annotations);
    ASSERT_TRUE(take->report);
    EXPECT_EQ(take->report->cautions(), std::vector<std::string>{"stored"});
    // Opening a voice counts as one change of the shelf, even though nothing is stored.
    EXPECT_EQ(changed.count(), 1);
    // The stored report is the item's own object: nothing to write back.
    EXPECT_EQ(library->writes, 0);
    // The engine's fresh report replaces it and lands in the item.
    engineReport(7, R"({"cautions":["fresh"]})");
    EXPECT_EQ(library->writes, 1);
    EXPECT_EQ(library->stored("kept")->report->at("cautions"), Json::parse(R"(["fresh"])"));

    // A stored report that cannot be read: the take opens without it, and the fresh one fills the item.
    auto second = collect(shelf->open(*shelf->item("damaged")));
    const std::shared_ptr<SungTake> other = engineTake(8, "Voice damaged");
    answerLast();
    ASSERT_TRUE(second->done && second->value && *second->value) << second->error.value_or("");
    EXPECT_EQ(other->itemId, "damaged");
    // The damaged report does not stop the voice from opening; the take merely has none until the
    // engine sends its own.
    EXPECT_FALSE(other->report);
    engineReport(8, R"({"cautions":["fresh"]})");
    EXPECT_EQ(library->stored("damaged")->report->at("cautions"), Json::parse(R"(["fresh"])"));
}

TEST_F(Shelf, opensNothingWithoutAWavOrWhenTheEngineRefuses) {
    openShelf({itemAt("kept", 3)});
    // Taken before the attempt: an item whose WAV the library does not have must end the call
    // before anything goes to the engine.
    const std::size_t sent = transport.sent.size();
    auto missing = collect(shelf->open(itemAt("absent", 1)));
    ASSERT_TRUE(missing->done && missing->value);
    // The task itself succeeded; the empty inner pointer is how `open` says that no take came of
    // it.
    EXPECT_FALSE(*missing->value);
    EXPECT_EQ(transport.sent.size(), sent);

    auto refused = collect(shelf->open(*shelf->item("kept")));
    // The refusal carries the id of the load request just sent, so the controller can match it to
    // the waiting call.
    transport.deliver(refusedLine(lastId(), "unsupported", "too long"));
    ASSERT_TRUE(refused->done && refused->value);
    EXPECT_FALSE(*refused->value);
    EXPECT_EQ(rig->takeRefusal(), "too long");
}

TEST_F(Shelf, restoresOnlyNewSafeIds) {
    openShelf({itemAt("there", 3)});
    // One id already on the shelf, then three that are no usable folder name: empty, the parent
    // folder, and a path leading out of the library. The file library keeps each item in a folder
    // named by its id, so such ids must be turned away before any write.
    for (const std::string id : {"there", "", "..", "../x"}) {
        auto restored = collect(shelf->restore(itemAt(id, 5), wavBytes()));
        ASSERT_TRUE(restored->done && restored->value) << id;
        EXPECT_FALSE(*restored->value) << id;
    }
    EXPECT_EQ(library->writes, 0);
    EXPECT_EQ(ids(), std::vector<std::string>{"there"});
    auto first = collect(shelf->restore(itemAt("new", 5), wavBytes()));
    // The same id a second time is refused because the first call already put it on the shelf; the
    // stored item and its WAV stay as they were.
    auto again = collect(shelf->restore(itemAt("new", 5), wavBytes()));
    EXPECT_TRUE(*first->value);
    EXPECT_FALSE(*again->value);
    EXPECT_EQ(library->writes, 1);
    EXPECT_EQ(awaitTask(library->readWav("new")), wavBytes());
}

TEST_F(Shelf, removesRestylesAndSavesAnnotations) {
    openShelf({itemAt("a", 1), itemAt("b", 2)});
    QSignalSpy changed(shelf.get(), &VoiceShelf::changed);

    auto restyled = std::make_shared<bool>(false);
    startedInto(shelf->restyle(*shelf->item("a"), ReferenceStyle::classical), restyled);
    // The flag is read without running an event loop, so the edit has to finish while it is being
    // started, which the in-memory library allows.
    EXPECT_TRUE(*restyled);
    EXPECT_EQ(shelf->item("a")->style, ReferenceStyle::classical);
    EXPECT_EQ(library->stored("a")->style, ReferenceStyle::classical);
    EXPECT_EQ(changed.count(), 1);

    const std::shared_ptr<SungTake> take = engineTake(9);
    // The id is set by hand in place of opening the item: it alone ties the take to "b".
    take->itemId = "b";
    take->annotations = {Annotation{2, std::nullopt, "here"}};
    auto saved = std::make_shared<bool>(false);
    startedInto(shelf->saveAnnotations(take), saved);
    EXPECT_TRUE(*saved);
    EXPECT_EQ(shelf->item("b")->annotations, take->annotations);
    EXPECT_EQ(library->stored("b")->annotations, take->annotations);
    EXPECT_EQ(changed.count(), 1);  // saving annotations does not notify
    const int writes = library->writes;
    // No item has this id, so there is nothing to save to and no write may follow.
    take->itemId = "elsewhere";
    startedInto(shelf->saveAnnotations(take), std::make_shared<bool>(false));
    EXPECT_EQ(library->writes, writes);

    auto removed = std::make_shared<bool>(false);
    startedInto(shelf->remove(*shelf->item("a")), removed);
    EXPECT_TRUE(*removed);
    EXPECT_EQ(ids(), std::vector<std::string>{"b"});
    EXPECT_FALSE(library->stored("a"));
    // One change from the restyling and one from the removal; the two annotation calls between
    // them added none.
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(Shelf, aLibraryThatNeverOpensLeavesTheShelfEmptyAndInert) {
    Gate gate;
    auto waiting = std::make_shared<CountingLibrary>();
    // An item is waiting in the library, so the empty shelf below comes from the library not being
    // open and not from its having no content.
    awaitTask(waiting->memory.write(itemAt("stored", 1), wavBytes()));
    shelf = std::make_unique<VoiceShelf>(*rig, afterGate(gate, waiting));
    const std::shared_ptr<SungTake> take = engineTake(10);

    // Each call from here on must end at once with an empty result instead of waiting for the
    // library, and the take must not get an item id, since nothing was kept.
    auto added = collect(shelf->add(MonoSound({0.5f}, 8000), VoiceKind::raw, "Kept", take));
    ASSERT_TRUE(added->done && added->value);
    EXPECT_FALSE(*added->value);
    EXPECT_FALSE(take->itemId);
    auto restored = collect(shelf->restore(itemAt("new", 1), wavBytes()));
    EXPECT_FALSE(*restored->value);
    auto opened = collect(shelf->open(itemAt("stored", 1)));
    EXPECT_FALSE(*opened->value);
    auto exported = collect(shelf->exportCorpus(QStringLiteral("/nowhere/x.zip"), {itemAt("stored", 1)}));
    // An export without a library is an empty result and not an error.
    ASSERT_TRUE(exported->done && exported->value) << exported->error.value_or("");
    EXPECT_TRUE(exported->value->empty());
    EXPECT_TRUE(shelf->voices().empty());
    EXPECT_FALSE(shelf->isOpen());
    EXPECT_EQ(waiting->writes, 0);

    // The library arriving after the shelf is gone touches nothing.
    shelf.reset();
    gate.open();
}

TEST_F(Shelf, aLibraryArrivingLateReplacesWhatWasInMemory) {
    Gate gate;
    auto late = std::make_shared<CountingLibrary>();
    awaitTask(late->memory.write(itemAt("stored", 1), wavBytes()));
    shelf = std::make_unique<VoiceShelf>(*rig, afterGate(gate, late));
    // Revision 0 means that no listing has come in yet; the first one makes it 1.
    EXPECT_EQ(shelf->revision(), 0);
    gate.open();
    EXPECT_TRUE(shelf->isOpen());
    EXPECT_EQ(ids(), std::vector<std::string>{"stored"});
    EXPECT_EQ(shelf->revision(), 1);
}

// A library whose listing is slow (a busy disk): it reads the items at once and hands them on
// when the gate opens, or reads them only then.
class SlowListing final : public VoiceLibrary {
  public:
    explicit SlowListing(bool readsFirst) : readsFirst_(readsFirst) {}
    // With `readsFirst_` the list is a snapshot from before the gate and lacks whatever is stored
    // meanwhile; without it the list is read after the gate and includes that.
    QCoro::Task<std::vector<VoiceItem>> readAll() override {
        std::vector<VoiceItem> items;
        if (readsFirst_) {
            auto reading = inner.readAll();
            items = co_await reading;
        }
        co_await gate;
        if (!readsFirst_) {
            auto reading = inner.readAll();
            items = co_await reading;
        }
        co_return items;
    }
    // Writes do not wait for the gate, so an item can be added and stored while the listing is
    // still held up.
    QCoro::Task<> write(VoiceItem item, std::optional<WavBytes> wav = std::nullopt) override {
        return inner.write(std::move(item), std::move(wav));
    }
    QCoro::Task<> remove(std::string id) override { return inner.remove(std::move(id)); }
    QCoro::Task<std::optional<WavBytes>> readWav(std::string id) override { return inner.readWav(std::move(id)); }

    Gate gate;
    MemoryVoiceLibrary inner;

  private:
    bool readsFirst_;
};

TEST_F(Shelf, anItemAddedWhileTheLibraryIsListedStaysOnTheShelfOnce) {
    for (const bool readsFirst : {true, false}) {
        SCOPED_TRACE(readsFirst ? "the listing read before the item was stored" : "the listing read after");
        auto slow = std::make_shared<SlowListing>(readsFirst);
        awaitTask(slow->inner.write(itemAt("stored", 1), wavBytes()));
        shelf = std::make_unique<VoiceShelf>(*rig, readyShelf(slow));
        // Open means that the library is there, not that its items are listed: the listing is
        // still held at the gate.
        ASSERT_TRUE(shelf->isOpen());
        auto added = collect(shelf->add(MonoSound({0.5f}, 8000), VoiceKind::raw, "Kept", nullptr));
        ASSERT_TRUE(added->done && added->value && *added->value);
        const std::string id = (*added->value)->id;
        slow->gate.open();
        // In the first round the listing lacks the added item, which must not vanish; in the
        // second it contains the item, which must not appear twice. Both end in the same two ids.
        EXPECT_EQ(ids(), (std::vector<std::string>{id, "stored"}));
        shelf.reset();
    }
}

}  // namespace
}  // namespace ondrel::app::testing

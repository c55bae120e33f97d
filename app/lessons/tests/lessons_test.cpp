// The lessons area against a real HTTP server on loopback: the catalogue refreshed and kept in a
// temporary folder, the media fetched, checked and kept, each medium's lookup, the settings record
// over the app store, and the active program finished as the progress changes.
#include "app/engine/clock.hpp"
#include "app/lessons/lessons.hpp"
#include "app/lessons/tests/catalogue_server.hpp"
#include "app/rig/preset_book.hpp"
#include "app/rig/preset_store_io.hpp"
#include "app/rig/tests/fake_engine.hpp"
#include "app/rig/tests/wait_until.hpp"
#include "app/server/tests/http_fixture.hpp"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ondrel::app {
namespace {

using testing::CatalogueServer;
using testing::net::finish;
using testing::net::start;

QByteArray bytesOf(const std::string& text) { return QByteArray::fromStdString(text); }
// Gives the lower-case hex of the text's SHA-256. The same string serves as a medium's hash in the
// catalogue, as the last part of its download path and as its file name on the device, so the
// tests get all three from the plain text.
std::string shaOf(const std::string& text) {
    return QCryptographicHash::hash(bytesOf(text), QCryptographicHash::Sha256).toHex().toStdString();
}

// A theory lesson with media name → (bytes' text, language or none).
Json lessonJson(const std::string& id, const std::string& language,
            std::vector<std::tuple<std::string, std::string, std::optional<std::string>>> media) {
    Json out{{"id", id}, {"kind", "theory"}, {"title", "Lesson " + id}, {"language", language}};
    Json named = Json::object();
    // The hash is worked out from the text even when the test server will serve other bytes or
    // none under it. That is how a test sets up a damaged or absent medium.
    for (const auto& [name, text, tongue] : media) {
        Json medium{{"sha256", shaOf(text)}};
        // Without a language the key is left out altogether, and such a medium is fetched whatever
        // language the model runs in.
        if (tongue) medium["language"] = *tongue;
        named[name] = medium;
    }
    if (!named.empty()) out["media"] = named;
    return out;
}

// Format 1 is the one the model accepts here. Tests pass 2 to get a catalogue that is well-formed
// JSON and yet refused whole.
QByteArray catalogueBytesOf(std::vector<Json> lessons, int format = 1) {
    Json out{{"format", format}, {"lessons", lessons}};
    return QByteArray::fromStdString(out.dump());
}

// Drives a coroutine to its end from plain test code. An exception inside the task is thrown again
// here, which lets EXPECT_THROW wrap a call to run; a task of void returns nothing.
template <class T>
T run(QCoro::Task<T> task) {
    auto out = start(std::move(task));
    EXPECT_TRUE(finish(out));
    if (out->error) std::rethrow_exception(out->error);
    if constexpr (!std::is_void_v<T>) return std::move(*out->value);
}

// Holds one model with everything it works on. Refreshes go over real HTTP to the loopback server,
// kept files land in a temporary folder, and settings and progress share one store in memory.
// Replacing the model through make, with the folder left as it is, plays the part of restarting
// the app.
class LessonsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::ensureQtApp();
        ASSERT_TRUE(folder.isValid());
        make(QString(folder.path()));
    }

    // A fresh model on the stores under the support folder, as in a new run of the app.
    void make(const std::optional<QString>& support, const std::string& language = "en") {
        // The old model goes first, because it was built on the two stores that the next lines
        // replace.
        lessons.reset();
        // Without a support folder both openers give stores in memory; with one, the files lie
        // under its "ondrel" subfolder, where mediumPath and keptFile look for them.
        keptCatalogue = openKeptCatalogue(support);
        keptMedia = openKeptMedia(support);
        lessons = std::make_unique<Lessons>(Catalogue{}, rig, language, *keptCatalogue, *keptMedia, library, book,
                                            progress, server.get());
        // Each new model is connected to the same counter, and make does not set it back. A test
        // that counts notifications from a certain point zeroes it there itself.
        QObject::connect(lessons.get(), &Lessons::changed, [this] { ++notified; });
    }
    void refresh() { run(lessons->refreshCatalogue()); }
    // Goes through the catalogue held by the model, so the lesson must have come in by a refresh
    // or from the kept file before this is called.
    MediumLookup lookUp(const std::string& id, const std::string& name) {
        const LessonItem* item = lessons->catalogue().item(id);
        EXPECT_TRUE(item);
        return run(lessons->medium(*item, name));
    }
    // The path depends on the bytes and not on the medium's name in its lesson, so two media with
    // the same text share one file.
    QString mediumPath(const std::string& text) const {
        return folder.path() + QStringLiteral("/ondrel/media/") + QString::fromStdString(shaOf(text)) +
               QStringLiteral(".wav");
    }
    // A missing file reads as an empty array, so an empty result also stands for "nothing was
    // kept".
    QByteArray keptFile() const {
        QFile file(folder.path() + QStringLiteral("/ondrel/catalogue.json"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Members are set up in the order they are declared, and all of them before SetUp runs. This
    // one therefore has to stay above http; the call in SetUp would come too late for the server's
    // thread.
    bool qt = (testing::ensureQtApp(), true);  // before the server's thread starts
    QTemporaryDir folder;
    CatalogueServer http;
    // Takes its address from http, which must be declared before it.
    std::unique_ptr<Server> server = Server::at(http.base());
    testing::FakeTransport transport;
    VirtualClock clock;
    RigController rig{transport, clock};
    MemoryPresetStore store;
    GearList library;
    PresetBook book{rig, false, library, store};
    Progress progress{store};
    std::unique_ptr<KeptCatalogue> keptCatalogue;
    std::unique_ptr<KeptMedia> keptMedia;
    // Declared after the stores, the rig, the book and the server it is given, and so destroyed
    // before them.
    std::unique_ptr<Lessons> lessons;
    int notified = 0;
};

TEST_F(LessonsTest, FirstStartOfflineThenTheCatalogueIsReadKeptAndAskedForByItsTag) {
    // With the listener gone the request gets no answer at all, which is reported as "offline",
    // unlike an answer that cannot be used.
    http.stop();
    refresh();
    ASSERT_TRUE(lessons->failure());
    EXPECT_EQ(lessons->failure()->code, QStringLiteral("offline"));
    EXPECT_TRUE(lessons->catalogue().items.empty());
    EXPECT_FALSE(lessons->refreshing());
    EXPECT_EQ(notified, 2);  // at the start and at the end

    // The Server object made with the fixture is used again without change, so the refresh below
    // works because the listener comes back at the same address.
    ASSERT_TRUE(http.listen());
    http.catalogue(catalogueBytesOf({lessonJson("a", "en", {{"riff", "riff bytes", std::nullopt}})}), "\"v1\"");
    http.medium(shaOf("riff bytes"), {200, bytesOf("riff bytes"), {}});
    refresh();
    EXPECT_FALSE(lessons->failure());
    ASSERT_EQ(lessons->catalogue().items.size(), 1u);
    EXPECT_EQ(lessons->etag(), "\"v1\"");
    EXPECT_TRUE(lessons->mediaProblems().empty());
    EXPECT_TRUE(QFile::exists(mediumPath("riff bytes")));
    const MediumLookup found = lookUp("a", "riff");
    EXPECT_FALSE(found.problem);
    ASSERT_TRUE(found.bytes);
    EXPECT_EQ(std::string(found.bytes->begin(), found.bytes->end()), "riff bytes");
    // The kept file: etag, then the release as sent.
    const QByteArray kept = keptFile();
    // The order of the keys is checked in the raw text, by position; the next check parses the
    // file and compares the content.
    EXPECT_LT(kept.indexOf("\"etag\""), kept.indexOf("\"release\""));
    EXPECT_EQ(Json::parse(kept.toStdString())["release"], Json::parse(catalogueBytesOf({lessonJson("a", "en", {{"riff", "riff bytes", std::nullopt}})}).toStdString()));
    // The refresh made while the server was stopped left no request behind, so the first one
    // recorded is this run's first fetch, when no tag was held yet.
    EXPECT_EQ(http.requests().at(0).headers.count("if-none-match"), 0u);

    // The next refresh sends the tag and gets 304: the catalogue stays and a medium lost from the
    // device is fetched again.
    ASSERT_TRUE(QFile::remove(mediumPath("riff bytes")));
    refresh();
    const std::vector<CatalogueServer::Request> requests = http.requests();
    // Two refreshes with two requests each, the catalogue and then the medium. Counted from the
    // back, the last is the medium fetched again and the one before it the conditional catalogue
    // request.
    ASSERT_GE(requests.size(), 4u);
    EXPECT_EQ(requests.back().path, "/api/v1/catalog/media/" + shaOf("riff bytes"));
    const CatalogueServer::Request& conditional = requests[requests.size() - 2];
    EXPECT_EQ(conditional.path, "/api/v1/catalog");
    EXPECT_EQ(conditional.headers.at("if-none-match"), "\"v1\"");
    EXPECT_EQ(lessons->catalogue().items.size(), 1u);
    EXPECT_TRUE(QFile::exists(mediumPath("riff bytes")));

    // A new run opens the kept catalogue with its tag before any refresh.
    make(QString(folder.path()));
    // Building a model reads nothing from the device; the kept catalogue and its tag come in with
    // this call.
    run(lessons->openKept());
    EXPECT_EQ(lessons->catalogue().items.size(), 1u);
    EXPECT_EQ(lessons->etag(), "\"v1\"");
    // An unchanged catalogue costs one request once every medium is kept.
    const std::size_t before = http.requests().size();
    // The one request is the catalogue's own, answered as unchanged. The riff file is present and
    // matches its hash, so it is not asked for.
    refresh();
    EXPECT_EQ(http.requests().size(), before + 1);
}

TEST_F(LessonsTest, ACatalogueRefusedWholeKeepsWhatIsHeldOrIsUnreadable) {
    // Nothing is held yet, so the refusal shows as a failure, and the refused release must not
    // reach the kept file either.
    http.catalogue(catalogueBytesOf({lessonJson("a", "en", {})}, 2), std::nullopt);
    refresh();
    ASSERT_TRUE(lessons->failure());
    EXPECT_EQ(lessons->failure()->code, QStringLiteral("unreadable"));
    EXPECT_TRUE(keptFile().isEmpty());
    // Valid JSON, but an array where an object is expected: it ends with the same code as an
    // unknown format.
    http.catalogue("[1, 2]", std::nullopt);
    refresh();
    EXPECT_EQ(lessons->failure()->code, QStringLiteral("unreadable"));

    // A catalogue served without a tag is still taken and kept; the model then holds no tag to
    // send with the next request.
    http.catalogue(catalogueBytesOf({lessonJson("a", "en", {})}), std::nullopt);
    refresh();
    ASSERT_EQ(lessons->catalogue().items.size(), 1u);
    EXPECT_EQ(lessons->etag(), std::nullopt);
    EXPECT_EQ(Json::parse(keptFile().toStdString())["etag"], Json(nullptr));
    // With lessons shown, neither a refused catalogue nor a server error leaves a failure.
    http.catalogue(catalogueBytesOf({lessonJson("b", "en", {})}, 2), std::nullopt);
    refresh();
    EXPECT_FALSE(lessons->failure());
    // The refused release carried lesson "b", so finding "a" shows that the held catalogue was not
    // touched.
    EXPECT_EQ(lessons->catalogue().items.at(0).id, "a");
    http.catalogue(R"({"error":{"code":"boom"}})", std::nullopt, 500);
    refresh();
    EXPECT_FALSE(lessons->failure());
    EXPECT_EQ(lessons->catalogue().items.at(0).id, "a");
}

TEST_F(LessonsTest, MediaAreCheckedByTheirHashAndEachProblemIsTheirOwn) {
    // Built again in French, so that the English voice in lesson "f" is a medium of another
    // language, while media without a language still count.
    make(QString(folder.path()), "fr");
    http.catalogue(catalogueBytesOf({lessonJson("a", "en",
                                       {{"good", "good", std::nullopt},
                                        {"wrong", "wrong", std::nullopt},
                                        {"gone", "gone", std::nullopt},
                                        {"broken", "broken", std::nullopt}}),
                                lessonJson("f", "fr", {{"voice", "english voice", "en"}, {"fine", "good", "fr"}})}),
                   "\"t\"");
    http.medium(shaOf("good"), {200, bytesOf("good"), {}});
    // The answer is a success, but its bytes do not hash to the name they were asked for under.
    // That makes the medium damaged, and it is not written to the device.
    http.medium(shaOf("wrong"), {200, bytesOf("not the file"), {}});
    http.medium(shaOf("broken"), {500, R"({"error":{"code":"boom"}})", {}});
    refresh();
    // The problems are keyed by hash. "gone" was not set up on the server and comes out as not on
    // the server, while the 500 for "broken" counts as not downloaded. The English voice is
    // missing from the map: a medium skipped for its language is no problem of the refresh.
    EXPECT_EQ(lessons->mediaProblems(), (std::map<std::string, MediumProblem>{
                                            {shaOf("wrong"), MediumProblem::damaged},
                                            {shaOf("gone"), MediumProblem::notOnServer},
                                            {shaOf("broken"), MediumProblem::notDownloaded}}));
    EXPECT_FALSE(QFile::exists(mediumPath("wrong")));
    EXPECT_EQ(http.requestsTo("/api/v1/catalog/media/" + shaOf("english voice")), 0u);
    EXPECT_EQ(http.requestsTo("/api/v1/catalog/media/" + shaOf("good")), 1u);  // shared by two lessons

    // The last name, "nothing", does not occur in the lesson at all. Looking it up gives the same
    // answer as a medium the server does not have.
    const std::vector<std::pair<std::string, std::optional<MediumProblem>>> cases{
        {"good", std::nullopt},
        {"wrong", MediumProblem::damaged},
        {"gone", MediumProblem::notOnServer},
        {"broken", MediumProblem::notDownloaded},
        {"nothing", MediumProblem::notOnServer}};
    for (const auto& [name, problem] : cases) {
        const MediumLookup found = lookUp("a", name);
        EXPECT_EQ(found.problem, problem) << name;
        // A lookup gives either bytes or a problem, not both and not neither.
        EXPECT_EQ(found.bytes.has_value(), !problem) << name;
    }
    EXPECT_EQ(lookUp("f", "voice").problem, MediumProblem::otherLanguage);
    // "fine" has the same text as "good" in the other lesson, so it is found in the file that was
    // downloaded once for both.
    EXPECT_FALSE(lookUp("f", "fine").problem);

    // The damaged medium is tried again, and now comes right; a kept file altered afterwards
    // reads as damaged until the next refresh fetches it again.
    http.medium(shaOf("wrong"), {200, bytesOf("wrong"), {}});
    refresh();
    // One request from each refresh: a damaged download is not kept, so the medium is still wanted
    // the next time.
    EXPECT_EQ(http.requestsTo("/api/v1/catalog/media/" + shaOf("wrong")), 2u);
    EXPECT_FALSE(lookUp("a", "wrong").problem);
    {
        // The inner block closes the file at its end, which puts the altered bytes on disk before
        // the lookup reads them.
        QFile file(mediumPath("good"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("altered");
    }
    EXPECT_EQ(lookUp("a", "good").problem, MediumProblem::damaged);
    refresh();
    // Three refreshes but two downloads: the first fetched the file, the second found it whole and
    // left it, the third replaced the altered one.
    EXPECT_EQ(http.requestsTo("/api/v1/catalog/media/" + shaOf("good")), 2u);
    EXPECT_FALSE(lookUp("a", "good").problem);
    // Kept but never fetched in this run: read from the device.
    make(QString(folder.path()), "fr");
    run(lessons->openKept());
    EXPECT_FALSE(lookUp("a", "good").problem);
    // What the server answered is not kept between runs. The earlier run knew "gone" as not on the
    // server; this one has not asked yet and can say no more than that it is not downloaded.
    EXPECT_EQ(lookUp("a", "gone").problem, MediumProblem::notDownloaded);
    // A build without an account server has nowhere to download it from, and says so.
    server.reset();
    // make passes server.get(), which is null from here on.
    make(QString(folder.path()), "fr");
    run(lessons->openKept());
    EXPECT_FALSE(lookUp("a", "good").problem);
    EXPECT_EQ(lookUp("a", "gone").problem, MediumProblem::noServer);
}

TEST_F(LessonsTest, AFailedWriteOfTheKeptCatalogueLeavesTheOldFileAndTheCatalogueHeld) {
    http.catalogue(catalogueBytesOf({lessonJson("a", "en", {})}), "\"1\"");
    refresh();
    const QByteArray old = keptFile();
    ASSERT_FALSE(old.isEmpty());
    // The temporary file cannot be made: a folder stands in its place.
    ASSERT_TRUE(QDir().mkpath(folder.path() + QStringLiteral("/ondrel/catalogue.json.tmp/x")));
    // Lesson, tag and file must all stay with release "1". Were the new tag held without its
    // catalogue, the server would answer the next refresh with "unchanged" and lesson "b" would
    // not arrive.
    http.catalogue(catalogueBytesOf({lessonJson("b", "en", {})}), "\"2\"");
    refresh();
    EXPECT_EQ(keptFile(), old);
    EXPECT_EQ(lessons->catalogue().items.at(0).id, "a");
    EXPECT_EQ(lessons->etag(), "\"1\"");
    EXPECT_FALSE(lessons->failure());  // lessons are shown
    // With nothing shown the same failure is "unreadable".
    make(QString(folder.path()));
    // The folder still blocks the temporary file, and the fresh model has not opened the kept
    // catalogue, so there are no lessons to fall back on.
    refresh();
    ASSERT_TRUE(lessons->failure());
    EXPECT_EQ(lessons->failure()->code, QStringLiteral("unreadable"));
}

TEST(KeptStores, FilesOnlyForMediumNamesAndMemoryWithoutAFolder) {
    testing::ensureQtApp();
    QTemporaryDir folder;
    FileKeptMedia media(folder.path() + QStringLiteral("/media"));
    const MediumBytes bytes{'a', 'b'};
    const std::string name = shaOf("ab");
    // The media folder does not exist yet; the write makes it.
    run(media.write(name, bytes));
    EXPECT_EQ(run(media.read(name)), bytes);
    EXPECT_FALSE(QFile::exists(folder.path() + QStringLiteral("/media/") + QString::fromStdString(name) + ".wav.tmp"));
    std::string upper = name;
    // Letters are set over the first two characters, so the name holds capitals whatever digits
    // the hash begins with.
    upper[0] = 'A';
    upper[1] = 'B';
    // A path leading out of the folder, capitals, 63 characters, 65 characters and none. Writing
    // under such a name throws, while reading treats it as a medium that is not there.
    for (const std::string& bad : {std::string("../x"), upper, name.substr(1), name + "0", std::string()}) {
        EXPECT_THROW(run(media.write(bad, bytes)), std::invalid_argument) << bad;
        EXPECT_EQ(run(media.read(bad)), std::nullopt) << bad;
    }
    EXPECT_EQ(QDir(folder.path() + QStringLiteral("/media")).entryList(QDir::Files).size(), 1);
    // Read and checked off the calling thread: a whole file, a damaged one, none.
    const CheckedMedium whole = run(media.readChecked(name));
    EXPECT_EQ(whole.bytes, bytes);
    EXPECT_TRUE(whole.whole);
    const std::string other = shaOf("cd");
    // A write checks the form of the name and not whether the bytes match it. Here the bytes of
    // "ab" are stored under the hash of "cd", which makes a damaged file.
    run(media.write(other, bytes));
    const CheckedMedium damaged = run(media.readChecked(other));
    // The bytes of a damaged file are still handed over, so a caller has to look at the flag too;
    // having bytes does not mean that they are right.
    EXPECT_EQ(damaged.bytes, bytes);
    EXPECT_FALSE(damaged.whole);
    EXPECT_FALSE(run(media.readChecked(shaOf("ef"))).bytes);
    EXPECT_FALSE(run(media.readChecked("../x")).bytes);
    // The verdicts alone, in the names' order, from one job off the calling thread.
    EXPECT_EQ(run(media.wholeness({name, other, shaOf("ef"), "../x", name})),
              (std::vector<bool>{true, false, false, false, true}));
    EXPECT_TRUE(run(media.wholeness({})).empty());
    QFile::remove(folder.path() + QStringLiteral("/media/") + QString::fromStdString(other) + ".wav");

    EXPECT_NE(dynamic_cast<MemoryKeptCatalogue*>(openKeptCatalogue(std::nullopt).get()), nullptr);
    EXPECT_NE(dynamic_cast<MemoryKeptMedia*>(openKeptMedia(std::nullopt).get()), nullptr);
    MemoryKeptCatalogue memory;
    EXPECT_EQ(run(memory.read()), std::nullopt);
    run(memory.write("e", Json{{"format", 1}}));
    EXPECT_EQ(run(memory.read())->etag, "e");

    EXPECT_TRUE(isMedium(bytes, name));
    // The bytes are the same and the name differs; in the next line the name is right and a byte
    // is missing.
    EXPECT_FALSE(isMedium(bytes, upper));
    EXPECT_FALSE(isMedium(MediumBytes{'a'}, name));
}

TEST(KeptStores, TheKeptCatalogueFileReadsOnlyInItsShape) {
    // The release keeps its keys in the order given, "b" before "a", and 4.0 stays a decimal
    // instead of becoming 4.
    EXPECT_EQ(keptCatalogueText("x", Json{{"b", 1}, {"a", 4.0}}), R"({"etag":"x","release":{"b":1,"a":4.0}})");
    // The tag may be a text, null or absent, but no other type; the release must be there and be
    // an object. What is inside the release is not judged at this stage, so an empty one reads.
    const std::vector<std::pair<std::string, bool>> cases{
        {R"({"etag":"x","release":{}})", true},
        {R"({"etag":null,"release":{"format":1}})", true},
        {R"({"release":{}})", true},
        {R"({"etag":3,"release":{}})", false},
        {R"({"etag":"x","release":[]})", false},
        {R"({"etag":"x"})", false},
        {R"([])", false},
        {"{\"etag\":", false},
        {"", false}};
    for (const auto& [text, reads] : cases) EXPECT_EQ(readKeptCatalogue(text).has_value(), reads) << text;
    EXPECT_EQ(readKeptCatalogue(R"({"etag":null,"release":{}})")->etag, std::nullopt);
}

TEST_F(LessonsTest, AKeptCatalogueThatDoesNotReadIsIgnored) {
    ASSERT_TRUE(QDir().mkpath(folder.path() + QStringLiteral("/ondrel")));
    // The first text fails as JSON. The second has the right outer shape and is turned down later,
    // for the format of its release; its tag "x" must not be taken without it.
    for (const char* text : {"not json", R"({"etag":"x","release":{"format":9}})"}) {
        QFile file(folder.path() + QStringLiteral("/ondrel/catalogue.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        file.close();
        // Set back in each round, so that the check below covers this openKept alone: a file that
        // is ignored tells no listener of a change.
        notified = 0;
        run(lessons->openKept());
        EXPECT_TRUE(lessons->catalogue().items.empty()) << text;
        EXPECT_EQ(lessons->etag(), std::nullopt) << text;
        EXPECT_EQ(notified, 0) << text;
    }
    // Without a server nothing is ever refreshed, and with nothing kept the lessons are out of
    // reach as when offline; a kept catalogue stands without a failure.
    Lessons offline(Catalogue{}, rig, "en", *keptCatalogue, *keptMedia, library, book, progress, nullptr);
    run(offline.refreshCatalogue());
    // The fixture's server is up and listening, so an empty list shows that the model without one
    // made no request.
    EXPECT_TRUE(http.requests().empty());
    ASSERT_TRUE(offline.failure());
    EXPECT_TRUE(offline.failure()->offline());
    Catalogue one;
    // One item with default values is enough, since what counts is whether the catalogue has any
    // items.
    one.items.push_back(LessonItem{});
    Lessons kept(std::move(one), rig, "en", *keptCatalogue, *keptMedia, library, book, progress, nullptr);
    run(kept.refreshCatalogue());
    EXPECT_FALSE(kept.failure());
}

// ---- settings ----

TEST_F(LessonsTest, TheSettingsRecordReadsByItsRules) {
    struct Case {
        Json record;
        bool notation;
        double latency;
        int countIn;
        int voiceShift;
    };
    // A count-in of 3 falls back to 1, while 2 is taken. A voice shift is held within -12 to 12,
    // so 20 reads as 12 and -30 as -12. A latency written as the whole number 1 reads as 1.0.
    const std::vector<Case> cases{
        {Json{{"count_in", 3}}, true, 0, 1, 0},
        {Json{{"count_in", 2}, {"voice_shift", 20}}, true, 0, 2, 12},
        {Json{{"voice_shift", -30}, {"notation", false}, {"latency", 1}}, false, 1.0, 1, -12},
        {Json{{"latency", 0.125}}, true, 0.125, 1, 0},
    };
    for (const Case& c : cases) {
        run(store.writeData("lessons", std::make_shared<const Json>(c.record)));
        // Fields absent from the record go back to their defaults and do not carry over: the
        // count-in of 2 from the second case is 1 again in the third, and notation is true again
        // in the fourth.
        run(lessons->load());
        EXPECT_EQ(lessons->notation(), c.notation) << c.record.dump();
        EXPECT_EQ(lessons->latency(), c.latency) << c.record.dump();
        EXPECT_EQ(lessons->countIn(), c.countIn) << c.record.dump();
        EXPECT_EQ(lessons->voiceShift(), c.voiceShift) << c.record.dump();
    }

    // A latency that is a text: notation becomes true, the latency and what follows keep theirs.
    run(lessons->setNotation(false));
    run(lessons->setLatency(0.25));
    run(lessons->setCountInBars(2));
    run(lessons->setVoiceShift(-3));
    run(lessons->started("x"));
    run(store.writeData("lessons", std::make_shared<const Json>(
                                       Json{{"notation", false}, {"latency", "fast"}, {"count_in", 1}, {"last_item", "y"}})));
    notified = 0;
    run(lessons->load());
    // Loading still tells its listeners once, although it stopped partway through the record.
    EXPECT_EQ(notified, 1);
    EXPECT_TRUE(lessons->notation());
    EXPECT_EQ(lessons->latency(), 0.25);
    // The record says 1 and "y" for the count-in and the last item, but both come after the
    // latency that could not be read, so the values set before remain.
    EXPECT_EQ(lessons->countIn(), 2);
    EXPECT_EQ(lessons->voiceShift(), -3);
    EXPECT_EQ(lessons->lastItem(), "x");

    // "setups" keeps only text values; a missing record resets everything.
    run(store.writeData("lessons", std::make_shared<const Json>(
                                       Json{{"setups", {{"l1", "p1"}, {"l2", 7}, {"l3", "p3"}}}, {"language", "fr"}})));
    run(lessons->load());
    ASSERT_EQ(lessons->setups().size(), 2u);
    EXPECT_EQ(*lessons->setups().find(std::string("l1")), "p1");
    EXPECT_EQ(*lessons->setups().find(std::string("l3")), "p3");
    EXPECT_EQ(lessons->language(), "fr");
    // "x" was still held until now. This record reads to its end and has no last item, so the old
    // one is cleared.
    EXPECT_EQ(lessons->lastItem(), std::nullopt);
    // Empties the store, so the next load finds no "lessons" record at all.
    run(store.eraseAll({}));
    run(lessons->load());
    EXPECT_TRUE(lessons->setups().empty());
    EXPECT_EQ(lessons->language(), std::nullopt);
    EXPECT_EQ(lessons->countIn(), 1);
}

TEST_F(LessonsTest, TheSettingsRecordIsWrittenInItsKeyOrder) {
    // Setting the value it already has still writes the record. A voice shift of 0 and an empty
    // set of setups are left out, while the absent last item and language are written as null.
    run(lessons->setVoiceShift(0));
    JsonPtr written = run(store.readData("lessons"));
    ASSERT_TRUE(written);
    EXPECT_EQ(written->dump(), R"({"notation":true,"latency":0.0,"count_in":1,"last_item":null,"language":null})");

    // Setters keep to the same range as load: 40 becomes 12.
    run(lessons->setVoiceShift(40));
    EXPECT_EQ(lessons->voiceShift(), 12);
    run(lessons->setLanguage("fr"));
    run(lessons->started("l9"));
    // Replaces the record that the setters had saved. After the load the language, the last item
    // and the voice shift are back at their defaults, which is why the text below shows two nulls
    // and no shift.
    run(store.writeData("lessons", std::make_shared<const Json>(Json{{"setups", {{"l1", "p1"}}}})));
    run(lessons->load());
    run(lessons->setLatency(0.5));
    written = run(store.readData("lessons"));
    EXPECT_EQ(written->dump(),
              R"({"notation":true,"latency":0.5,"count_in":1,"last_item":null,"language":null,"setups":{"l1":"p1"}})");
    // The shift is set before the count-in but written after it: the order of the keys does not
    // follow the order of the calls.
    run(lessons->setVoiceShift(-5));
    run(lessons->setCountInBars(2));
    written = run(store.readData("lessons"));
    EXPECT_EQ(written->dump(),
              R"({"notation":true,"latency":0.5,"count_in":2,"voice_shift":-5,"last_item":null,"language":null,"setups":{"l1":"p1"}})");
}

// ---- programs ----

TEST_F(LessonsTest, TheActiveProgramIsFinishedOnceNoStepIsLeft) {
    // One day with a single step that points at lesson "a", so finishing that lesson leaves no
    // step open.
    Json program{{"id", "p"}, {"kind", "program"}, {"title", "Ten days"},
                 {"days", {{{"title", "One"}, {"steps", {{{"item", "a"}}}}}}}};
    http.catalogue(catalogueBytesOf({lessonJson("a", "en", {}), program}), std::nullopt);
    refresh();
    ASSERT_EQ(lessons->catalogue().items.size(), 2u);
    // A program in the catalogue is not active by being there; it has to be started in the
    // progress.
    EXPECT_FALSE(lessons->activePlan());
    run(progress.startProgram("p"));
    std::optional<ProgramPlan> plan = lessons->activePlan();
    ASSERT_TRUE(plan);
    EXPECT_FALSE(plan->finished());
    EXPECT_EQ(lessons->plan(*lessons->catalogue().item("p")).steps().size(), 1u);

    run(progress.finishTheory("a"));
    // The model ends the program in answer to the change in progress, in work of its own that may
    // still be running when finishTheory returns, hence the wait.
    EXPECT_TRUE(testing::waitUntil([&] { return !progress.activeProgram(); }));
    EXPECT_EQ(progress.activeProgram(), std::nullopt);
    ASSERT_TRUE(progress.programs().find(std::string("p")));
    // The finished program is no longer active, but its entry stays in the progress with the new
    // status.
    EXPECT_EQ(progress.programs().find(std::string("p"))->status, ProgramStatus::finished);
}

TEST(LessonsStart, TheStartUpStepOpensTheStoresLoadsAndRefreshes) {
    testing::ensureQtApp();
    QTemporaryDir folder;
    CatalogueServer http;
    http.catalogue(catalogueBytesOf({lessonJson("a", "en", {})}), "\"s\"");
    std::unique_ptr<Server> server = Server::at(http.base());
    testing::FakeTransport transport;
    VirtualClock clock;
    RigController rig{transport, clock};
    MemoryPresetStore store;
    GearList library;
    PresetBook book{rig, false, library, store};
    Progress progress{store};
    // Stored before the area is opened, and different from the default of 1, so reading 2
    // afterwards shows that the start-up step loaded the settings.
    run(store.writeData("lessons", std::make_shared<const Json>(Json{{"count_in", 2}})));
    std::unique_ptr<LessonsArea> area =
        run(openLessonsArea(QString(folder.path()), rig, library, book, progress, server.get(), "en"));
    ASSERT_TRUE(area && area->lessons);
    EXPECT_EQ(area->lessons->countIn(), 2);
    // Opening the area may return before its refresh is done. Waiting for "not refreshing" alone
    // could end before the refresh has begun, so the lessons must have arrived as well.
    EXPECT_TRUE(testing::waitUntil(
        [&] { return !area->lessons->refreshing() && !area->lessons->catalogue().items.empty(); }));
    EXPECT_EQ(area->lessons->catalogue().items.size(), 1u);
    EXPECT_TRUE(QFile::exists(folder.path() + QStringLiteral("/ondrel/catalogue.json")));
    // With a folder given, the media store is the one on files and not the one in memory.
    EXPECT_NE(dynamic_cast<FileKeptMedia*>(area->keptMedia.get()), nullptr);
}

}  // namespace
}  // namespace ondrel::app

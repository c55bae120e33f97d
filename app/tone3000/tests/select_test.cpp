// The TONE3000 sign-in, tone, paged models and model download over real HTTPS on 127.0.0.1, against
// a stand-in of the service written here (the test's own handler on the test's own server).
#include "app/rig/tests/store_fixture.hpp"
#include "app/tone3000/select.hpp"
#include "app/tone3000/tests/https_server.hpp"

#include <QRegularExpression>
#include <QUrlQuery>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace ondrel::app::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using Items = std::vector<std::pair<QString, QString>>;

// The prefix is followed by 32 characters, and it is the prefix that select() checks before it
// opens the window.
const QString clientId = QStringLiteral("t3k_pub_0123456789abcdefghijklmnopqrstuv");
// Distinctive enough to be searched for in failure texts, which must not contain it.
const QByteArray token = "token-that-stays-in-memory";

// Keeps the order and any repeated names, so tests can compare a whole query and not just look
// values up.
Items itemsOf(const QUrlQuery& query) {
    Items out;
    for (const auto& [name, value] : query.queryItems(QUrl::FullyDecoded)) out.emplace_back(name, value);
    return out;
}

QString valueOf(const Items& items, const QString& name) {
    for (const auto& [key, value] : items)
        if (key == name) return value;
    // A marker instead of an empty text, so that a missing parameter cannot pass for an empty one.
    return QStringLiteral("<absent>");
}

bool isRandomText(const QString& text) {
    // 43 characters of the base64url alphabet are what 32 bytes give without padding.
    static const QRegularExpression shape(QStringLiteral("^[A-Za-z0-9_-]{43}$"));
    return shape.match(text).hasMatch();
}

QByteArray modelsPage(const std::vector<int>& ids, const QByteArray& totalPages) {
    QByteArray data;
    for (int id : ids) {
        if (!data.isEmpty()) data += ',';
        data += "{\"id\":" + QByteArray::number(id) + ",\"name\":\"Model " + QByteArray::number(id) +
                "\",\"model_url\":\"https://127.0.0.1/files/" + QByteArray::number(id) + ".nam\"}";
    }
    return "{\"data\":[" + data + "],\"total_pages\":" + totalPages + "}";
}

// The service's side, as far as the client meets it. Each answer can be replaced by a test.
class Tone3000Test : public ::testing::Test {
  public:
    void SetUp() override {
        // The lambda reads the fixture's members at each request, so a test may replace an answer
        // between two sign-ins and the next request sees it.
        server.handle([this](const Received& request) { return answer(request); });
    }

    // Routes by path. Only tone 42 exists, so a client that asked for another one would get the
    // 404 at the end.
    Response answer(const Received& request) {
        const QString path = request.url.path();
        const Items query = itemsOf(QUrlQuery(request.url));
        if (path == QLatin1String("/api/v1/oauth/authorize")) {
            QUrl back(QStringLiteral("ondrelstudio://oauth/callback"));
            QUrlQuery answered;
            // The callback function sees the decoded authorization query, which lets it hand back
            // the state it was given, or a wrong one.
            for (const auto& [name, value] : callback(query)) answered.addQueryItem(name, value);
            back.setQuery(answered);
            return Response::redirect(302, back.toEncoded());
        }
        if (path == QLatin1String("/api/v1/oauth/token")) return tokenAnswer;
        if (path == QLatin1String("/api/v1/tones/42")) return toneAnswer;
        if (path == QLatin1String("/api/v1/models")) {
            // A missing "page" reads as 0, which the pages set up in these tests do not have, and
            // gives a 404.
            const auto page = pages.find(valueOf(query, QStringLiteral("page")).toInt());
            return page == pages.end() ? Response{.status = 404} : page->second;
        }
        // The key is host and path without the scheme, such as "localhost/cdn/7.nam", so the same
        // path on two hosts is two files.
        if (const auto file = files.find(request.url.host() + path); file != files.end()) return file->second;
        return Response{.status = 404};
    }

    // The default callback: the state given back, a code and the tone chosen.
    std::function<Items(const Items&)> callback = [](const Items& asked) {
        return Items{{QStringLiteral("code"), QStringLiteral("the-code")},
                     {QStringLiteral("state"), valueOf(asked, QStringLiteral("state"))},
                     {QStringLiteral("tone_id"), QStringLiteral("42")}};
    };

    // The window and the client both go through the one server, while opened records only the URLs
    // the window was given.
    Tone3000Select select(QString id = clientId) {
        return Tone3000Select(tone3000Callback(), followingSignIn(server.client(), &opened), server.client(),
                              Tone3000Settings{.clientId = std::move(id),
                                               .publishableKeyPrefix = QStringLiteral("t3k_pub_"),
                                               .host = QStringLiteral("127.0.0.1")});
    }

    ToneSelection selected() {
        std::optional<ToneSelection> selection = finish(select().select());
        // Throws because the fatal gtest assertions cannot be used in a function that returns a
        // value.
        if (!selection) throw std::runtime_error("no selection");
        return *selection;
    }

    // What the select failed with; "<none>" when it did not fail.
    std::string failureOf(std::optional<std::int64_t> loadToneId = std::nullopt) {
        try {
            finish(select().select(loadToneId));
        } catch (const std::exception& error) {
            // Checked at each failure that passes through here, so the tests that use this helper
            // also show that the token stays out of the text.
            EXPECT_THAT(error.what(), Not(HasSubstr(token.toStdString())));
            return error.what();
        }
        return "<none>";
    }

    std::string downloadFailure(const ToneSelection& selection, const Json& model) {
        try {
            finish(selection.download(model));
        } catch (const std::exception& error) {
            EXPECT_THAT(error.what(), Not(HasSubstr(token.toStdString())));
            return error.what();
        }
        return "<none>";
    }

    // The pointers lead into the server's own vector, which may move its elements when another
    // request is recorded. Use them before the next sign-in or download.
    std::vector<const Received*> requestsTo(const QString& path) const {
        std::vector<const Received*> out;
        for (const Received& request : server.received())
            if (request.url.path() == path) out.push_back(&request);
        return out;
    }

    // Lives as long as the fixture, so each test starts with nothing received and no tunnels.
    HttpsServer server;
    std::vector<QUrl> opened;
    Response tokenAnswer = Response::json("{\"access_token\":\"" + token + "\",\"token_type\":\"bearer\"}");
    Response toneAnswer = Response::json(R"({"id":42,"title":"Plexi at noon","gear":"amp"})");
    // By default there is one page holding model 7. Its file is not in files, so a test that
    // downloads has to put it there.
    std::map<int, Response> pages{{1, Response::json(modelsPage({7}, "1"))}};
    std::map<QString, Response> files;
};

// Follows one sign-in from end to end and checks each request as the server saw it: the window's
// URL, the token form, the tone, the three model pages, and then the selection made of them.
TEST_F(Tone3000Test, SignsInWithPkceAndReadsTheToneAndEveryPage) {
    // Two, one and one models on three pages, so the client must ask for all three and put four
    // models together.
    pages = {{1, Response::json(modelsPage({1, 2}, "3"))},
             {2, Response::json(modelsPage({3}, "3"))},
             {3, Response::json(modelsPage({4}, "3"))}};
    const ToneSelection selection = selected();

    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].scheme(), QStringLiteral("https"));
    EXPECT_EQ(opened[0].host(), QStringLiteral("127.0.0.1"));
    // No port in the URL, though the server listens on another one; the proxy is what makes this
    // work.
    EXPECT_EQ(opened[0].port(), -1);
    EXPECT_EQ(opened[0].path(), QStringLiteral("/api/v1/oauth/authorize"));
    const Items asked = itemsOf(QUrlQuery(opened[0]));
    std::vector<QString> names;
    for (const auto& [name, value] : asked) names.push_back(name);
    // Compares names and order at once, so an extra parameter fails as well. "preview" stands
    // where a load has "tone_id".
    EXPECT_THAT(names, ElementsAre("client_id", "redirect_uri", "response_type", "code_challenge",
                                   "code_challenge_method", "state", "prompt", "preview", "format", "architecture",
                                   "menubar"));
    EXPECT_EQ(valueOf(asked, QStringLiteral("client_id")), clientId);
    EXPECT_EQ(valueOf(asked, QStringLiteral("redirect_uri")), QStringLiteral("ondrelstudio://oauth/callback"));
    EXPECT_EQ(valueOf(asked, QStringLiteral("response_type")), QStringLiteral("code"));
    EXPECT_EQ(valueOf(asked, QStringLiteral("code_challenge_method")), QStringLiteral("S256"));
    EXPECT_EQ(valueOf(asked, QStringLiteral("prompt")), QStringLiteral("select_tone"));
    EXPECT_EQ(valueOf(asked, QStringLiteral("preview")), QStringLiteral("true"));
    EXPECT_EQ(valueOf(asked, QStringLiteral("format")), QStringLiteral("nam"));
    EXPECT_EQ(valueOf(asked, QStringLiteral("architecture")), QStringLiteral("2"));
    EXPECT_EQ(valueOf(asked, QStringLiteral("menubar")), QStringLiteral("true"));
    EXPECT_TRUE(isRandomText(valueOf(asked, QStringLiteral("state"))));

    // The token form, in its order, carries the verifier whose challenge the URL named.
    const auto tokens = requestsTo(QStringLiteral("/api/v1/oauth/token"));
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(tokens[0]->method, "POST");
    EXPECT_EQ(tokens[0]->header("content-type"), "application/x-www-form-urlencoded");
    // There is no token yet at this point; the form names the client by its "client_id".
    EXPECT_EQ(tokens[0]->header("authorization"), std::nullopt);
    // The form body is encoded like a URL query, so the same parser reads it.
    const Items form = itemsOf(QUrlQuery(QString::fromLatin1(tokens[0]->body)));
    ASSERT_EQ(form.size(), 5u);
    EXPECT_EQ(form[0], (std::pair{QStringLiteral("grant_type"), QStringLiteral("authorization_code")}));
    EXPECT_EQ(form[1], (std::pair{QStringLiteral("client_id"), clientId}));
    EXPECT_EQ(form[2], (std::pair{QStringLiteral("redirect_uri"), QStringLiteral("ondrelstudio://oauth/callback")}));
    EXPECT_EQ(form[3], (std::pair{QStringLiteral("code"), QStringLiteral("the-code")}));
    EXPECT_EQ(form[4].first, QStringLiteral("code_verifier"));
    EXPECT_TRUE(isRandomText(form[4].second));
    // Were the two equal, the authorization URL would show the verifier in its "state" and the
    // challenge would protect nothing.
    EXPECT_NE(form[4].second, valueOf(asked, QStringLiteral("state")));
    // Hashes the verifier that was sent last and finds the challenge that was sent first, which is
    // the check the service makes.
    EXPECT_EQ(codeChallengeOf(form[4].second), valueOf(asked, QStringLiteral("code_challenge")));

    const auto tones = requestsTo(QStringLiteral("/api/v1/tones/42"));
    ASSERT_EQ(tones.size(), 1u);
    EXPECT_EQ(itemsOf(QUrlQuery(tones[0]->url)), (Items{{QStringLiteral("architecture"), QStringLiteral("2")}}));
    EXPECT_EQ(tones[0]->header("authorization"), "Bearer " + token);
    const auto models = requestsTo(QStringLiteral("/api/v1/models"));
    ASSERT_EQ(models.size(), 3u);
    // The index starts at 0 and the service's pages at 1, hence the page + 1 below.
    for (std::size_t page = 0; page < models.size(); ++page) {
        EXPECT_EQ(itemsOf(QUrlQuery(models[page]->url)),
                  (Items{{QStringLiteral("tone_id"), QStringLiteral("42")},
                         {QStringLiteral("architecture"), QStringLiteral("2")},
                         {QStringLiteral("page_size"), QStringLiteral("300")},
                         {QStringLiteral("page"), QString::number(page + 1)}}));
        EXPECT_EQ(models[page]->header("authorization"), "Bearer " + token);
    }

    EXPECT_EQ(selection.tone()["title"], "Plexi at noon");
    std::vector<std::int64_t> ids;
    for (const Json& model : selection.models()) ids.push_back(model["id"].get<std::int64_t>());
    // The models keep the order of the pages and the order within each page.
    EXPECT_THAT(ids, ElementsAre(1, 2, 3, 4));
    // Without this the loop below would pass on an empty list.
    EXPECT_FALSE(server.tunnels().empty());
    for (const QByteArray& host : server.tunnels()) EXPECT_EQ(host, "127.0.0.1");
}

TEST_F(Tone3000Test, LoadingAToneAsksForItInsteadOfAPreview) {
    ASSERT_EQ(failureOf(42), "<none>");
    ASSERT_EQ(opened.size(), 1u);
    const Items asked = itemsOf(QUrlQuery(opened[0]));
    std::vector<QString> names;
    for (const auto& [name, value] : asked) names.push_back(name);
    // The same names as for a selection, but with "tone_id" in the place of "preview".
    EXPECT_THAT(names, ElementsAre("client_id", "redirect_uri", "response_type", "code_challenge",
                                   "code_challenge_method", "state", "prompt", "tone_id", "format", "architecture",
                                   "menubar"));
    EXPECT_EQ(valueOf(asked, QStringLiteral("prompt")), QStringLiteral("load_tone"));
    EXPECT_EQ(valueOf(asked, QStringLiteral("tone_id")), QStringLiteral("42"));
}

TEST(Tone3000Pkce, ChallengeAndRandomTexts) {
    // The example of RFC 7636, appendix B.
    EXPECT_EQ(codeChallengeOf(QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
              QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
    const QString first = randomText();
    EXPECT_TRUE(isRandomText(first)) << first.toStdString();
    // Two draws of 256 bits are equal with a chance too small to matter, so equal texts would mean
    // that the source repeats itself.
    EXPECT_NE(first, randomText());
}

// Each callback either fails or cancels, and the order of the checks shows: a cancellation with a
// wrong state is a failure, not a cancellation.
TEST_F(Tone3000Test, CallbacksAreCheckedBeforeAnyToken) {
    struct Case {
        const char* what;
        std::function<Items(const QString& state)> answer;
        std::string failure;  // "<none>" for a cancelled sign-in
    };
    // "Invalid" goes with a state that is wrong or absent. "Incomplete" goes with a right state
    // whose code or tone cannot be used.
    const std::vector<Case> cases{
        {"cancelled with the right state",
         [](const QString& state) { return Items{{"state", state}, {"canceled", "true"}}; }, "<none>"},
        {"cancelled with another state",
         [](const QString&) { return Items{{"state", "another"}, {"canceled", "true"}}; },
         "Invalid TONE3000 authorization callback."},
        {"no state", [](const QString&) { return Items{{"code", "c"}, {"tone_id", "42"}}; },
         "Invalid TONE3000 authorization callback."},
        {"no code", [](const QString& state) { return Items{{"state", state}, {"tone_id", "42"}}; },
         "Incomplete TONE3000 authorization callback."},
        {"an empty code", [](const QString& state) { return Items{{"code", ""}, {"state", state}, {"tone_id", "42"}}; },
         "Incomplete TONE3000 authorization callback."},
        {"tone 0", [](const QString& state) { return Items{{"code", "c"}, {"state", state}, {"tone_id", "0"}}; },
         "Incomplete TONE3000 authorization callback."},
        {"a tone that is no number",
         [](const QString& state) { return Items{{"code", "c"}, {"state", state}, {"tone_id", "4x"}}; },
         "Incomplete TONE3000 authorization callback."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Refers to c without copying it. That holds because cases outlives the loop and no
        // sign-in follows it.
        callback = [&c](const Items& asked) { return c.answer(valueOf(asked, QStringLiteral("state"))); };
        if (c.failure == "<none>") {
            EXPECT_EQ(finish(select().select()), std::nullopt);
        } else {
            EXPECT_EQ(failureOf(), c.failure);
        }
    }
    // One check after the loop covers all the cases, because the server keeps the requests of
    // every one.
    EXPECT_TRUE(requestsTo(QStringLiteral("/api/v1/oauth/token")).empty());
}

// Needs no server: the window is a lambda that answers by itself, and the client without a manager
// is never used, because the callback is refused before the first call.
TEST(Tone3000Callback, OnlyTheRedirectUrisSchemeHostAndPathEndTheSignIn) {
    ensureQtApp();
    // Each URL differs from the redirect URI in one part only: the scheme, then the host, then the
    // path.
    for (const char* returned : {"https://oauth/callback", "ondrelstudio://elsewhere/callback", "ondrelstudio://oauth/other"}) {
        SCOPED_TRACE(returned);
        const Tone3000Select select(
            tone3000Callback(),
            [returned](QUrl url) -> QCoro::Task<QUrl> {
                QUrl back(QString::fromLatin1(returned));
                // Code, tone and state are all good, so the part that differs is the only reason
                // left to fail. The state needs no decoding, being made of unreserved characters.
                back.setQuery(QStringLiteral("code=c&tone_id=42&state=") +
                              QUrlQuery(url).queryItemValue(QStringLiteral("state")));
                co_return back;
            },
            Tone3000Http{}, Tone3000Settings{.clientId = clientId, .publishableKeyPrefix = "t3k_pub_", .host = "127.0.0.1"});
        EXPECT_THROW(
            {
                try {
                    finish(select.select());
                } catch (const Tone3000Error& error) {
                    EXPECT_STREQ(error.what(), "Invalid TONE3000 authorization callback.");
                    // Thrown on so that EXPECT_THROW still sees it; the inner catch is there only
                    // to compare the text.
                    throw;
                }
            },
            Tone3000Error);
    }
}

// Breaks one answer of the service at a time and checks both the failure and how far the client
// got, told by the number of model pages it asked for.
TEST_F(Tone3000Test, ServiceAnswersThatFail) {
    struct Case {
        const char* what;
        std::function<void(Tone3000Test&)> arrange;
        std::string failure;
        std::size_t modelRequests;
    };
    // Spaces after a JSON value are still valid JSON, so the answer built with them below can fail
    // only because of its size.
    const QByteArray huge(maxTone3000Answer, ' ');
    const std::vector<Case> cases{
        {"no token", [](Tone3000Test& t) { t.tokenAnswer = Response::json(R"({"token_type":"bearer"})"); },
         "Missing TONE3000 access token.", 0},
        {"an empty token", [](Tone3000Test& t) { t.tokenAnswer = Response::json(R"({"access_token":""})"); },
         "Missing TONE3000 access token.", 0},
        {"a token that is no text", [](Tone3000Test& t) { t.tokenAnswer = Response::json(R"({"access_token":7})"); },
         "Missing TONE3000 access token.", 0},
        {"the token call fails", [](Tone3000Test& t) { t.tokenAnswer = Response::json("{}", 500); },
         "TONE3000 request failed (500).", 0},
        {"a tone redirected", [](Tone3000Test& t) { t.toneAnswer = Response::redirect(302, "https://localhost/"); },
         "TONE3000 request failed (302).", 0},
        {"a tone that is no object", [](Tone3000Test& t) { t.toneAnswer = Response::json("[1]"); },
         "Invalid TONE3000 response.", 0},
        {"a tone that is no JSON", [](Tone3000Test& t) { t.toneAnswer = Response::json("{\"id\":"); },
         "Invalid TONE3000 response.", 0},
        {"a model list that is no list",
         [](Tone3000Test& t) { t.pages = {{1, Response::json(R"({"data":{},"total_pages":1})")}}; },
         "Invalid TONE3000 model list.", 1},
        {"an empty second page of three",
         [](Tone3000Test& t) {
             // After page 2 the client knows of a third page and has nothing in hand, which fails.
             // Page 3 is served here, so the count of 2 shows that it was not asked for.
             t.pages = {{1, Response::json(modelsPage({1}, "3"))},
                        {2, Response::json(modelsPage({}, "3"))},
                        {3, Response::json(modelsPage({3}, "3"))}};
         },
         "Invalid TONE3000 model pagination.", 2},
        {"pages announced without end",
         [](Tone3000Test& t) {
             t.pages.clear();
             // Serves one page more than the limit, so stopping after 100 is the client's own
             // doing and not a 404. The total is 2 to the power of 62, which still fits a signed
             // 64-bit number.
             for (int page = 1; page <= maxTone3000Pages + 1; ++page)
                 t.pages.emplace(page, Response::json(modelsPage({page}, "4611686018427387904")));
         },
         "Invalid TONE3000 model pagination.", static_cast<std::size_t>(maxTone3000Pages)},
        {"a tone answer above 4 MiB, announced",
         [](Tone3000Test& t) { t.toneAnswer = Response{.status = 200, .body = "{}", .announced = maxTone3000Answer + 1}; },
         "Invalid TONE3000 response.", 0},
        {"a tone answer above 4 MiB, sent until the connection closes",
         [huge](Tone3000Test& t) { t.toneAnswer = Response{.status = 200, .body = "{\"a\":1}" + huge, .closeDelimited = true}; },
         "Invalid TONE3000 response.", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Tone3000Test& test = *this;
        // Sets the answers back to working ones, so nothing that the case before has broken is
        // left over.
        tokenAnswer = Response::json("{\"access_token\":\"" + token + "\"}");
        toneAnswer = Response::json(R"({"id":42})");
        pages = {{1, Response::json(modelsPage({7}, "1"))}};
        c.arrange(test);
        // The server's list covers the earlier cases too, so only the difference belongs to this
        // one.
        const std::size_t before = requestsTo(QStringLiteral("/api/v1/models")).size();
        EXPECT_EQ(failureOf(), c.failure);
        EXPECT_EQ(requestsTo(QStringLiteral("/api/v1/models")).size() - before, c.modelRequests);
    }
}

// Marks the edges of the paging rule: where an empty page is allowed, and what happens when the
// total is of no use.
TEST_F(Tone3000Test, LastPageMayBeEmptyAndPagesWithoutATotalEndTheList) {
    // At page 2 of 2 the loop ends before it looks at whether the page was empty, so the result is
    // the one model of page 1.
    pages = {{1, Response::json(modelsPage({1}, "2"))}, {2, Response::json(modelsPage({}, "2"))}};
    EXPECT_EQ(selected().models().size(), 1u);
    // The total is a text and not a number, so the list ends with page 1 although the text says 3.
    pages = {{1, Response::json(R"({"data":[{"id":5}],"total_pages":"3"})")}};
    EXPECT_EQ(selected().models().size(), 1u);
    // Two pages from the first sign-in and one from the second.
    EXPECT_EQ(requestsTo(QStringLiteral("/api/v1/models")).size(), 3u);
}

TEST_F(Tone3000Test, ClientIdWithoutThePublishablePrefixStartsNothing) {
    // No client ID at all, and one that begins like the publishable prefix but goes on
    // differently.
    for (const QString& id : {QString(), QStringLiteral("t3k_cs_0123456789abcdefghijklmnopqrstuvwx")}) {
        try {
            finish(select(id).select());
            // Reached only when nothing was thrown; without it a successful sign-in would pass the
            // test.
            ADD_FAILURE() << "signed in";
        } catch (const Tone3000Error& error) {
            EXPECT_STREQ(error.what(), "A TONE3000 publishable client ID is required.");
        }
    }
    // Neither the window nor the network was used, so the check comes before both.
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(server.received().empty());
}

TEST_F(Tone3000Test, ServerTheClientDoesNotTrustIsNeverAsked) {
    // The sign-in window trusts the server; the client itself knows only the system's authorities.
    const Tone3000Select untrusting(tone3000Callback(), followingSignIn(server.client(), &opened),
                                    server.untrustingClient(),
                                    Tone3000Settings{.clientId = clientId, .publishableKeyPrefix = "t3k_pub_", .host = "127.0.0.1"});
    try {
        finish(untrusting.select());
        ADD_FAILURE() << "signed in";
    } catch (const Tone3000Error& error) {
        // The status is 0 because the TLS handshake failed and no HTTP answer ever came.
        EXPECT_STREQ(error.what(), "TONE3000 request failed (0).");
    }
    // The window did its part with the trusting client, so the failure belongs to the token call.
    EXPECT_EQ(opened.size(), 1u);
    // The handshake ends before a request is sent, so neither the code nor the verifier reached
    // the server.
    EXPECT_TRUE(requestsTo(QStringLiteral("/api/v1/oauth/token")).empty());
}

// ---- downloads ----

TEST_F(Tone3000Test, DownloadsTheModelFileWithTheToken) {
    // The "é" takes two bytes in UTF-8, so the comparison below also shows that the text survives
    // the decoding and encoding again.
    files["127.0.0.1/files/7.nam"] = Response::json(R"({"version":"0.5.4","architecture":"WaveNet","é":1})");
    const ToneSelection selection = selected();
    const ToneSelection copy = selection;  // copies share the models
    // The model is taken from the copy and handed to the original. It passes the address check
    // because both hold the same vector.
    EXPECT_EQ(finish(selection.download(copy.models().at(0))), R"({"version":"0.5.4","architecture":"WaveNet","é":1})");
    const auto downloads = requestsTo(QStringLiteral("/files/7.nam"));
    ASSERT_EQ(downloads.size(), 1u);
    EXPECT_EQ(downloads[0]->header("authorization"), "Bearer " + token);
}

TEST_F(Tone3000Test, ModelOutsideTheSelectionOrOnAnUntrustedUrlIsNotFetched) {
    // Only model 1 could be fetched. The others break one rule each: another host, a port, plain
    // HTTP, user information, no URL, and the default port written out.
    pages = {{1, Response::json(R"({"data":[
        {"id":1,"model_url":"https://127.0.0.1/files/1.nam"},
        {"id":2,"model_url":"https://localhost/files/2.nam"},
        {"id":3,"model_url":"https://127.0.0.1:8443/files/3.nam"},
        {"id":4,"model_url":"http://127.0.0.1/files/4.nam"},
        {"id":5,"model_url":"https://someone@127.0.0.1/files/5.nam"},
        {"id":6},
        {"id":7,"model_url":"https://127.0.0.1:443/files/7.nam"}],"total_pages":1})")}};
    const ToneSelection selection = selected();
    // Taken after the sign-in, whose own requests must not count.
    const std::size_t before = server.received().size();

    // Equal in content but at another address, and that alone makes it a stranger to the
    // selection.
    const Json equal = selection.models().at(0);
    try {
        finish(selection.download(equal));
        ADD_FAILURE() << "downloaded";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "Model is not in the selected tone.");
    }
    // Starts at 1 to leave out the one model whose URL is good.
    for (std::size_t model = 1; model < selection.models().size(); ++model) {
        SCOPED_TRACE(model);
        EXPECT_EQ(downloadFailure(selection, selection.models()[model]), "Untrusted TONE3000 model URL.");
    }
    // Refused models cost no request at all, so the token did not leave the client for any of
    // them.
    EXPECT_EQ(server.received().size(), before);
}

TEST_F(Tone3000Test, RedirectsAreFollowedByHandWithoutTheToken) {
    // Two kinds of redirect in a row: a relative one on the same host, then an absolute one to
    // another host with a query that must arrive unchanged.
    files["127.0.0.1/files/7.nam"] = Response::redirect(302, "/moved/7.nam");
    files["127.0.0.1/moved/7.nam"] = Response::redirect(307, "https://localhost/cdn/7.nam?signature=abc");
    files["localhost/cdn/7.nam"] = Response::json("capture text");
    const ToneSelection selection = selected();
    EXPECT_EQ(finish(selection.download(selection.models().at(0))), "capture text");

    const auto moved = requestsTo(QStringLiteral("/moved/7.nam"));
    ASSERT_EQ(moved.size(), 1u);
    // The token is gone even though this request still goes to the service's own host.
    EXPECT_EQ(moved[0]->header("authorization"), std::nullopt);
    const auto cdn = requestsTo(QStringLiteral("/cdn/7.nam"));
    ASSERT_EQ(cdn.size(), 1u);
    EXPECT_EQ(cdn[0]->url.host(), QStringLiteral("localhost"));
    EXPECT_EQ(cdn[0]->url.query(), QStringLiteral("signature=abc"));
    EXPECT_EQ(cdn[0]->header("authorization"), std::nullopt);
    // The proxy was asked for the new host, so the client did open a connection for it and did not
    // reuse the old one.
    EXPECT_EQ(server.tunnels().back(), "localhost");
}

// Each case gives the files on the servers, the failure, and the number of requests, which shows
// where the client stopped.
TEST_F(Tone3000Test, DownloadsThatFail) {
    struct Case {
        const char* what;
        std::vector<std::pair<QString, Response>> files;
        std::string failure;
        std::size_t requests;  // to the file hosts
    };
    // Gives a file behind the stated number of redirects. chain(2) sends /files/7.nam to /r/1 and
    // that to /r/2, where the text is.
    auto chain = [](int redirects) {
        std::vector<std::pair<QString, Response>> out{
            {"127.0.0.1/files/7.nam", Response::redirect(301, "/r/1")}};
        // Odd steps answer 303 and even ones 308, after a 301 at the start, so a long chain goes
        // through three redirect statuses.
        for (int at = 1; at < redirects; ++at)
            out.emplace_back("127.0.0.1/r/" + QString::number(at),
                             Response::redirect(at % 2 == 0 ? 308 : 303, "/r/" + QByteArray::number(at + 1)));
        out.emplace_back("127.0.0.1/r/" + QString::number(redirects), Response::json("the end"));
        return out;
    };
    // Both chains take six requests: with five redirects the sixth brings the file, with six it
    // brings one redirect too many. The file at /r/6 is never asked for. The 304 has a location
    // and still counts as a failed status.
    const std::vector<Case> cases{
        {"five redirects", chain(5), "<none>", 6},
        {"a sixth redirect", chain(6), "Invalid TONE3000 download redirect.", 6},
        {"a redirect without location", {{"127.0.0.1/files/7.nam", Response{.status = 302}}},
         "Invalid TONE3000 download redirect.", 1},
        {"a redirect to http",
         {{"127.0.0.1/files/7.nam", Response::redirect(302, "http://localhost/cdn/7.nam")}},
         "Untrusted TONE3000 download redirect.", 1},
        {"a redirect naming a port",
         {{"127.0.0.1/files/7.nam", Response::redirect(302, "https://localhost:8443/cdn/7.nam")}},
         "Untrusted TONE3000 download redirect.", 1},
        {"a redirect naming a user",
         {{"127.0.0.1/files/7.nam", Response::redirect(302, "https://me@localhost/cdn/7.nam")}},
         "Untrusted TONE3000 download redirect.", 1},
        {"a missing file", {{"127.0.0.1/files/7.nam", Response{.status = 404}}}, "TONE3000 download failed (404).", 1},
        {"a 304", {{"127.0.0.1/files/7.nam", Response::redirect(304, "/r/1")}}, "TONE3000 download failed (304).", 1},
        {"a file above 64 MiB",
         {{"127.0.0.1/files/7.nam", Response{.status = 200, .body = "{}", .announced = maxTone3000Model + 1}}},
         "Invalid TONE3000 response.", 1},
    };
    // One sign-in serves all the cases, since a failed download leaves the selection as it was.
    const ToneSelection selection = selected();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        files.clear();
        // The table of the case before was cleared, so a path not listed in this case answers 404.
        for (const auto& [at, response] : c.files) files[at] = response;
        const std::size_t before = server.received().size();
        EXPECT_EQ(downloadFailure(selection, selection.models().at(0)), c.failure);
        // The sign-in came before the count, so the difference is made of download requests only.
        EXPECT_EQ(server.received().size() - before, c.requests);
    }
}

}  // namespace
}  // namespace ondrel::app::testing

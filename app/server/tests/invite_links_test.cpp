// Invitation codes and the links that carry them.
#include "app/engine/tests/qt_app.hpp"
#include "app/server/ids.hpp"
#include "app/server/invite_links.hpp"
#include "app/server/tests/http_fixture.hpp"

#include <gtest/gtest.h>

namespace ondrel::app {
namespace {

TEST(InviteCodes, NormalForm) {
    struct Case {
        const char* typed;
        std::optional<const char*> code;
    };
    const Case cases[] = {
        {"abcde-fghjk", "ABCDEFGHJK"},
        {" ab cd\te-fg-hj k ", "ABCDEFGHJK"},
        {"0oO1iIlL23", "0001111123"},
        {"ABCDEFGHJ", std::nullopt},      // nine
        {"ABCDEFGHJKM", std::nullopt},    // eleven
        {"ABCDEFGHJU", std::nullopt},     // U is not a digit
        {"ABCDE!GHJK", std::nullopt},
        {"ÀBCDEFGHJK", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        // Read as UTF-8, the À is one character, so that entry has the right length of ten and
        // only its first letter can refuse it; as Latin-1 it would be eleven.
        const std::optional<QString> code = normalizeInvite(QString::fromUtf8(c.typed));
        if (c.code) {
            EXPECT_EQ(code, QString::fromLatin1(*c.code)) << c.typed;
        }
        else EXPECT_EQ(code, std::nullopt) << c.typed;
    }
    EXPECT_EQ(displayInvite(QStringLiteral("ABCDEFGHJK")), QStringLiteral("ABCDE-FGHJK"));
    // Text with a normal form is shown as five and five whatever its own spacing; "not a code"
    // leaves eight letters, has none and comes back as it was typed.
    EXPECT_EQ(shownInvite(QStringLiteral(" abcde fghjk")), QStringLiteral("ABCDE-FGHJK"));
    EXPECT_EQ(shownInvite(QStringLiteral("a-bcdefghj-k")), QStringLiteral("ABCDE-FGHJK"));
    EXPECT_EQ(shownInvite(QStringLiteral("not a code")), QStringLiteral("not a code"));
}

TEST(InviteCodes, CodesOfLinks) {
    struct Case {
        const char* uri;
        std::optional<const char*> code;
    };
    // The code is percent-decoded and trimmed but not normalised: "%20abcde%20" gives "abcde", and
    // neither case, hyphen nor length is judged. A link without a scheme counts when its path is
    // invite; one with https does not.
    const Case cases[] = {
        {"ondrelstudio://invite?code=abcde-fghjk", "abcde-fghjk"},
        {"ondrelstudio://invite?code=%20%20", std::nullopt},
        {"ondrelstudio://invite?code=", std::nullopt},
        {"ondrelstudio://invite", std::nullopt},
        {"ondrelstudio://other?code=ABCDEFGHJK", std::nullopt},
        {"https://invite?code=ABCDEFGHJK", std::nullopt},
        {"/invite?code=%20abcde%20", "abcde"},
        {"invite?code=X1", "X1"},
        {"/other?code=X1", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<QString> code = inviteCodeOf(QUrl(QString::fromLatin1(c.uri)));
        if (c.code) {
            EXPECT_EQ(code, QString::fromLatin1(*c.code)) << c.uri;
        }
        else EXPECT_EQ(code, std::nullopt) << c.uri;
    }
}

// Routes as a test hands them.
class TestRoutes final : public RouteSource {
  public:
    std::optional<QString> startRoute() const override { return start; }
    // Kept so that the test can call it and play a route that arrives later.
    void observe(Observer o) override { observer = std::move(o); }
    // Engaged by default; a test that wants no start route has to reset it.
    std::optional<QString> start = QString();
    Observer observer;
};

TEST(InviteLinks, StartAndPushedRoutes) {
    testing::ensureQtApp();
    TestRoutes routes;
    routes.start = QStringLiteral("ondrelstudio://invite?code=ABCDE-FGHJK");
    InviteLinks links(&routes);
    EXPECT_EQ(links.value(), QStringLiteral("ABCDE-FGHJK"));
    ASSERT_TRUE(routes.observer);

    int changes = 0;
    // Connected after construction, so the count leaves out the start route: clear() makes one and
    // the pushed XYZ two.
    QObject::connect(&links, &InviteNotifier::changed, [&] { ++changes; });
    links.clear();
    EXPECT_EQ(changes, 1);

    auto push = [&](const char* uri) {
        // The observer returns a task, which has to run to its end before its answer can be read.
        auto out = testing::net::start(routes.observer(QUrl(QString::fromLatin1(uri))));
        EXPECT_TRUE(testing::net::finish(out));
        return *out->value;
    };
    EXPECT_TRUE(push("ondrelstudio://invite?code=XYZ"));
    EXPECT_EQ(links.value(), QStringLiteral("XYZ"));
    EXPECT_EQ(changes, 2);
    // The app's scheme without a code is swallowed and changes nothing; another scheme is not ours.
    EXPECT_TRUE(push("ondrelstudio://invite"));
    EXPECT_TRUE(push("ondrelstudio://somewhere"));
    EXPECT_FALSE(push("https://example.com/invite?code=ABC"));
    EXPECT_EQ(links.value(), QStringLiteral("XYZ"));
    EXPECT_EQ(changes, 2);

    // A start route that does not parse is ignored; no source, no links.
    TestRoutes broken;
    broken.start = QStringLiteral("ondrelstudio://inv ite?code=%zz");
    EXPECT_EQ(InviteLinks(&broken).value(), std::nullopt);
    EXPECT_EQ(InviteLinks().value(), std::nullopt);
    TestRoutes none;
    none.start.reset();
    EXPECT_EQ(InviteLinks(&none).value(), std::nullopt);
}

}  // namespace
}  // namespace ondrel::app

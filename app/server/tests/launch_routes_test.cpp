// The links that the desktop hands the app as arguments: which are taken, which refused, and how
// the taken ones reach the invite links at start and later.
#include "app/engine/tests/qt_app.hpp"
#include "app/server/invite_links.hpp"
#include "app/server/launch_routes.hpp"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace ondrel::app {
namespace {

TEST(LaunchRoutes, OnlyInviteLinksWithAWellFormedCodeAreTaken) {
    struct Case {
        const char* argument;
        LinkVerdict verdict;
    };
    const QString tooLong = QStringLiteral("ondrelstudio://invite?code=ABCDEFGHJK&pad=") + QString(3000, QLatin1Char('x'));
    const Case cases[] = {
        {"ondrelstudio://invite?code=ABCDE-FGHJK", LinkVerdict::taken},
        {"ondrelstudio://invite?code=abcde%20fghjk", LinkVerdict::taken},
        {"ondrelstudio://invite/?code=0oO1iIlL23", LinkVerdict::taken},
        {"OndrelStudio://invite?code=ABCDEFGHJK", LinkVerdict::taken},
        // Taken as written: the account page and the server judge the code itself.
        {"ondrelstudio://invite?code=ABC123", LinkVerdict::taken},
        {"ondrelstudio://invite?code=ABCDEFGHJU", LinkVerdict::taken},
        {"ondrelstudio://invite?code=AB%3BCD", LinkVerdict::refused},      // ";" is in no code
        {"ondrelstudio://invite?code=AB%0ACD", LinkVerdict::refused},      // nor a line end
        {"ondrelstudio://invite?code=%C3%89T%C3%89", LinkVerdict::refused},  // nor a letter outside ASCII
        {"ondrelstudio://invite?code=%20", LinkVerdict::refused},
        {"ondrelstudio://invite", LinkVerdict::refused},
        {"ondrelstudio://other?code=ABCDEFGHJK", LinkVerdict::refused},
        {"ondrelstudio://invite:80?code=ABCDEFGHJK", LinkVerdict::refused},
        {"ondrelstudio://me@invite?code=ABCDEFGHJK", LinkVerdict::refused},
        {"ondrelstudio://invite/more?code=ABCDEFGHJK", LinkVerdict::refused},
        {"ondrelstudio://invite?code=ABCDEFGHJK#x", LinkVerdict::refused},
        {"ondrelstudio://invite?code=ABCDEFGHJK&code=MNPQRSTVWX", LinkVerdict::refused},
        {"ondrelstudio://inv ite?code=%zz", LinkVerdict::refused},
        {"ondrelstudio:", LinkVerdict::refused},
        // Not links of the app: left to whoever reads the arguments.
        {"https://invite?code=ABCDEFGHJK", LinkVerdict::notALink},
        {"/invite?code=ABCDEFGHJK", LinkVerdict::notALink},
        {"--first", LinkVerdict::notALink},
        {"", LinkVerdict::notALink},
    };
    for (const Case& c : cases) {
        const LinkCheck check = checkLink(QString::fromLatin1(c.argument));
        EXPECT_EQ(check.verdict, c.verdict) << c.argument;
        EXPECT_EQ(check.reason.isEmpty(), c.verdict != LinkVerdict::refused) << c.argument;
        // The reason never repeats the code.
        EXPECT_FALSE(check.reason.contains(QStringLiteral("ABC"), Qt::CaseInsensitive)) << c.argument;
    }
    EXPECT_EQ(checkLink(tooLong).verdict, LinkVerdict::refused);
    EXPECT_EQ(checkLink(QStringLiteral("ondrelstudio://invite?code=") + QString(65, QLatin1Char('A'))).verdict,
              LinkVerdict::refused);
}

TEST(LaunchRoutes, TheFirstTakenArgumentIsTheStartRouteAndLaterOnesReachTheLinks) {
    testing::ensureQtApp();
    LaunchRoutes routes({QStringLiteral("-platform"), QStringLiteral("ondrelstudio://invite?code=AB%3BCD"),
                         QStringLiteral("ondrelstudio://invite?code=abcde-fghjk"),
                         QStringLiteral("ondrelstudio://invite?code=MNPQRSTVWX")});
    EXPECT_EQ(routes.startRoute(), QStringLiteral("ondrelstudio://invite?code=abcde-fghjk"));

    // Pushed before the links observe: they wait, in order, and the last one stays.
    EXPECT_EQ(routes.push(QStringLiteral("ondrelstudio://invite?code=MNPQR-STVWX")), LinkVerdict::taken);
    EXPECT_EQ(routes.push(QStringLiteral("ondrelstudio://invite?code=%20")), LinkVerdict::refused);
    EXPECT_EQ(routes.push(QStringLiteral("--anything")), LinkVerdict::notALink);
    InviteLinks links(&routes);
    EXPECT_EQ(links.value(), QStringLiteral("abcde-fghjk"));
    QCoreApplication::processEvents();
    EXPECT_EQ(links.value(), QStringLiteral("MNPQR-STVWX"));

    links.clear();
    EXPECT_EQ(routes.push(QStringLiteral("ondrelstudio://invite?code=01234%2056789")), LinkVerdict::taken);
    EXPECT_EQ(links.value(), QStringLiteral("01234 56789"));
    // A refused link leaves the code as it was.
    EXPECT_EQ(routes.push(QStringLiteral("ondrelstudio://other?code=ABCDEFGHJK")), LinkVerdict::refused);
    EXPECT_EQ(routes.push(QStringLiteral("ondrelstudio://invite?code=AB%3BCD")), LinkVerdict::refused);
    EXPECT_EQ(links.value(), QStringLiteral("01234 56789"));

    // No taken argument, no start route.
    EXPECT_EQ(LaunchRoutes({QStringLiteral("ondrelstudio://invite")}).startRoute(), std::nullopt);
    EXPECT_EQ(LaunchRoutes({}).startRoute(), std::nullopt);
}

}  // namespace
}  // namespace ondrel::app

/*
 * Ties the section names "lessons" and "achievements" to their QML pages in the shell's page
 * registry, under the resource paths given here.
 */
#include "app/ui/lessons_page/lessons_page.hpp"

#include "app/ui/app_shell_services.hpp"

#include <QString>
#include <QUrl>

namespace ondrel::app {

void registerLessonsPages() {
    ShellPages::registerPage(QStringLiteral("lessons"),
                             QUrl(QStringLiteral("qrc:/Ondrel/ui/lessons_page/lessons_page.qml")));
    ShellPages::registerPage(QStringLiteral("achievements"),
                             QUrl(QStringLiteral("qrc:/Ondrel/ui/lessons_page/achievements_page.qml")));
}

}  // namespace ondrel::app

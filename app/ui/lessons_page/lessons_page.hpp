#pragma once
// The lessons section: its own page stack with the catalogue page at the bottom. While the section
// is the one shown, a back request closes the top page of the stack; with only the catalogue left,
// or while another section shows, the section does not take it. lessons_page.qml (LessonsPage)
// draws the section; catalogue_state.hpp holds the catalogue page's rules.
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace ondrel::app {

class LessonsSection : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
  public:
    using QObject::QObject;
    // Whether the section takes a back request: active, and a page above the catalogue.
    Q_INVOKABLE static bool takesBack(bool active, int depth) { return active && depth > 1; }
};

// Registers lessons_page.qml as the shell's "lessons" section page and achievements_page.qml as
// its "achievements" page; both are made with the shell, whose lessons model they show.
void registerLessonsPages();

}  // namespace ondrel::app

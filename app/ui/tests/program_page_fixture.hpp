#pragma once
// What the program, focus map and track views' tests share: a view window over a real lessons
// model (LessonsHarness), lookups of visible items by key in the page and the window's overlay
// (where the app dialogs stand), clicks, waits on the event loop, and a program builder.
#include "app/ui/tests/lessons_page_fixture.hpp"
#include "app/ui/tests/view_fixture.hpp"

#include <QQuickItem>
#include <QTest>

#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace ondrel::app::testing {

// A program whose days hold steps naming these lesson ids; day titles where given.
inline LessonItem programItem(std::string id, std::string title, std::vector<std::vector<std::string>> days,
                              std::vector<std::string> dayTitles = {}) {
    LessonItem item = lessonItem(std::move(id), LessonKind::program, std::move(title));
    item.days.clear();
    for (std::size_t d = 0; d < days.size(); ++d) {
        ProgramDay day;
        if (d < dayTitles.size()) day.title = dayTitles[d];
        for (std::string& lesson : days[d]) day.steps.push_back({std::move(lesson), ""});
        item.days.push_back(std::move(day));
    }
    return item;
}

class LessonsViewTest : public ViewTest {
  protected:
    // The first visible item of that key in the window (page and overlay), depth first.
    QQuickItem* item(const QString& key) const {
        QQuickItem* top = window->contentItem()->parentItem() ? window->contentItem()->parentItem()
                                                              : window->contentItem();
        return inTree(top, key);
    }
    QQuickItem* item(const char* key) const { return item(QString::fromUtf8(key)); }
    static QQuickItem* inTree(QQuickItem* top, const QString& key) {
        if (top == nullptr) return nullptr;
        for (QQuickItem* child : top->childItems()) {
            if (child->objectName() == key && child->isVisible()) return child;
            if (QQuickItem* found = inTree(child, key)) return found;
        }
        return nullptr;
    }
    bool shown(const char* key) const { return item(key) != nullptr; }
    QString textOf(const char* key) const {
        QQuickItem* found = item(key);
        return found ? found->property("text").toString() : QString();
    }
    void click(const char* key) {
        QQuickItem* found = item(key);
        ASSERT_NE(found, nullptr) << key;
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, rectOf(found).center().toPoint());
    }
    bool waitFor(const std::function<bool()>& done) {
        for (int i = 0; i < 200 && !done(); ++i) QTest::qWait(20);
        return done();
    }
    // The open app dialog (in the overlay), or null.
    QObject* dialog() const {
        for (QObject* child : window->contentItem()->children())
            if (child->objectName() == QLatin1String("app-dialog") && child->property("visible").toBool()) return child;
        return nullptr;
    }
    // Shows the QML (the page's type and its properties) over the harness's lessons model.
    QQuickItem* showPage(const QByteArray& qml, int width = 1000, int height = 800) {
        window->resize(width, height);
        QQuickItem* page = show(qml);
        if (page == nullptr) return nullptr;
        page->setWidth(width);
        page->setHeight(height);
        page->setProperty("lessons", QVariant::fromValue<QObject*>(area.lessons.get()));
        settle();
        return page;
    }
    static bool near(QColor a, QColor b, int tolerance = 40) {
        return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
               std::abs(a.blue() - b.blue()) <= tolerance;
    }

    LessonsHarness area;
};

}  // namespace ondrel::app::testing

/*
 * Writes a few lines of QML around the given type name, builds them with the rig as an initial
 * property and hands the component inside to showAppDialog, then waits for that dialog to finish.
 */
#include "app/ui/audio_dialog/rig_dialog.hpp"

#include "app/rig/rig_controller.hpp"
#include "app/ui/glass.hpp"

#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

#include <memory>

namespace ondrel::app {

QCoro::Task<> showRigDialog(QQuickItem* context, RigController* rig, QString type, bool barrierDismissible) {
    QQmlEngine* engine = context ? qmlEngine(context) : nullptr;
    if (engine == nullptr || context->window() == nullptr) co_return;
    // The dialog's content is a component made where the rig is in scope: an opener that holds both.
    QQmlComponent opener(engine);
    // The type name becomes part of the source, so it must name a QML type that has a rig
    // property.
    opener.setData("import QtQuick\nimport Ondrel\nQtObject {\n    id: opener\n    property QtObject rig\n"
                   "    property Component content: Component { " +
                       type.toUtf8() + " { rig: opener.rig } }\n}\n",
                   QUrl(QStringLiteral("qrc:/Ondrel/RigDialogOpener.qml")));
    // The opener has to outlive the wait below, because the content component was created inside
    // it and the dialog's rig is bound to opener.rig.
    std::unique_ptr<QObject> made(opener.createWithInitialProperties({{QStringLiteral("rig"), QVariant::fromValue<QObject*>(rig)}}));
    if (!made) {
        qWarning("ui: the %s cannot be made: %s", qPrintable(type), qPrintable(opener.errorString()));
        co_return;
    }
    auto* content = qvariant_cast<QQmlComponent*>(made->property("content"));
    auto showing = showAppDialog(context, content, barrierDismissible);
    co_await showing;
}

}  // namespace ondrel::app

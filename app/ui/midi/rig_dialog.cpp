/*
 * Loads a QML file as a component, opens the app dialog around it and hands the rig controller to
 * the view inside, found by its object name. The component has no owner at first, so a failed
 * opening deletes it here and a successful one gives it to the dialog. dialogClosed lets a
 * coroutine wait for that dialog's finished signal.
 */
#include "app/ui/midi/rig_dialog.hpp"

#include "app/rig/rig_controller.hpp"
#include "app/ui/glass.hpp"

#include <QCoroSignal>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QVariant>

#include <functional>

namespace ondrel::app {
namespace {

// Depth first, the item itself before its children, so the first match in child order wins; null
// gives null, which lets a missing card through.
QQuickItem* findItem(QQuickItem* item, const QString& name) {
    if (item == nullptr) return nullptr;
    if (item->objectName() == name) return item;
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = findItem(child, name)) return found;
    }
    return nullptr;
}

}  // namespace

QObject* openRigDialog(QQuickItem* context, const QString& url, const QString& viewName, RigController* rig) {
    if (context == nullptr) return nullptr;
    QQmlEngine* engine = qmlEngine(context);
    if (engine == nullptr) return nullptr;
    auto* content = new QQmlComponent(engine, QUrl(url), QQmlComponent::PreferSynchronous);
    if (!content->isReady()) {
        qWarning("ui: the dialog %s cannot be made: %s", qPrintable(url), qPrintable(content->errorString()));
        delete content;
        return nullptr;
    }
    QObject* dialog = openAppDialog(context, content, true);
    if (dialog == nullptr) {
        delete content;
        return nullptr;
    }
    content->setParent(dialog);
    // The view is made with the dialog; it is given the rig before the dialog's first frame.
    auto* card = qvariant_cast<QQuickItem*>(dialog->property("contentItem"));
    if (QQuickItem* view = findItem(card, viewName)) view->setProperty("rig", QVariant::fromValue(rig));
    return dialog;
}

QCoro::Task<> dialogClosed(QObject* dialog) {
    if (dialog == nullptr) co_return;
    QPointer<QObject> held = dialog;
    DialogRelay relay;
    // The dialog is known here only as a QObject, so the connection goes by signatures, matched at
    // run time.
    QObject::connect(dialog, SIGNAL(finished(QVariant)), &relay, SLOT(take(QVariant)));
    auto finishing = qCoro(&relay, &DialogRelay::finished);
    const QVariant value = co_await finishing;
    (void)value;
}

}  // namespace ondrel::app

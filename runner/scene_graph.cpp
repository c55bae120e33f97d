#include "runner/scene_graph.hpp"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QtGlobal>

namespace ondrel::runner {

namespace {

// The renderer name of the system's OpenGL, or empty when there is none.
QString openGlRenderer() {
    QOpenGLContext context;
    if (!context.create()) return {};
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface)) return {};
    const auto* name = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
    QString renderer = name != nullptr ? QString::fromLatin1(name) : QString();
    context.doneCurrent();
    return renderer;
}

}  // namespace

bool softwareRasterizer(const QString& renderer) {
    return renderer.contains(QLatin1String("llvmpipe"), Qt::CaseInsensitive) ||
           renderer.contains(QLatin1String("softpipe"), Qt::CaseInsensitive);
}

bool sceneGraphChosen() {
    return !qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") || !qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND");
}

bool chooseSceneGraph() {
    if (sceneGraphChosen() || !softwareRasterizer(openGlRenderer())) return false;
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    return true;
}

}  // namespace ondrel::runner

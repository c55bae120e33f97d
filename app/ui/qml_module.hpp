#pragma once
// The app's QML module "Ondrel" lives in the core library itself: its types are registered and
// its QML files found and the app's fonts loaded through this call, once per engine, before any of
// its QML loads.
class QQmlEngine;

namespace ondrel::app {

void registerQmlModule(QQmlEngine& engine);

}  // namespace ondrel::app

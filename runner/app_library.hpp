#pragma once
// The app library and its entry point. The library is "data/libapp.so" beside the program file:
// the path is made absolute from the program's own folder, so neither the working folder nor the
// library search path can put another library in its place.
#include <QLibrary>
#include <QString>

class QQmlEngine;
class QQuickWindow;

namespace ondrel::runner {

// The app's entry point: given the main window (hidden), its QML engine and the program's
// arguments without the program name. It answers 0 once it is making its root item, which it
// puts into the window's content item, now or later; anything else means there is no root view.
using EntryPoint = int (*)(QQuickWindow* window, QQmlEngine* engine, int argc, char** argv);
inline constexpr const char* entryPointName = "ondrel_app_main";
// The app's route entry, which an app may lack: an argument of a later start of the program, handed
// over by that start, as UTF-8. It answers 1 when it took the argument as a route, -1 when it
// refused it as a link it will not follow, 0 when the argument is no route of its.
using RouteEntry = int (*)(const char* argument);
inline constexpr const char* routeEntryName = "ondrel_app_route";
// The window's dynamic property through which the app tells its look (a bool: true while dark).
inline constexpr const char* darkLookProperty = "ondrelDarkLook";
// The window icon, among the resources that the app library brings.
inline constexpr const char* appIconResource = ":/assets/icon.png";

// The library's path for a program in programFolder.
QString appLibraryPath(const QString& programFolder);

// Loads the library at path and finds its entry point: none, with the reason in error, when
// either cannot be had.
EntryPoint loadEntryPoint(QLibrary& library, const QString& path, QString& error);

}  // namespace ondrel::runner

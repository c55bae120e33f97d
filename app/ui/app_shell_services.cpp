/*
 * Keeps the section pages and the arrangement maker in one process-wide registry that the static
 * methods share. Registering again replaces the earlier entry.
 */
#include "app/ui/app_shell_services.hpp"

#include <utility>

namespace ondrel::app {
namespace {

struct Registry {
    std::map<QString, QUrl> pages;
    ShellPages::ArrangementMaker arrangements;
};

// Made at the first call, so registering does not depend on the order of static initialisation.
Registry& registry() {
    static Registry r;
    return r;
}

}  // namespace

void ShellPages::registerPage(const QString& key, QUrl component) { registry().pages[key] = std::move(component); }

QUrl ShellPages::page(const QString& key) {
    // Looking up with find adds no entry for an unknown key.
    const auto found = registry().pages.find(key);
    return found == registry().pages.end() ? QUrl() : found->second;
}

void ShellPages::registerArrangementBook(ArrangementMaker maker) { registry().arrangements = std::move(maker); }

const ShellPages::ArrangementMaker& ShellPages::arrangementMaker() { return registry().arrangements; }

void ShellPages::clear() { registry() = Registry{}; }

}  // namespace ondrel::app

#include "app/ui/icons.hpp"

#include "app/ui/brand.hpp"

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>

namespace ondrel::app {

QStringList shippedFontFiles() {
    return {QStringLiteral(":/Ondrel/assets/fonts/BarlowCondensed_700Bold.ttf"),
            QStringLiteral(":/Ondrel/assets/fonts/OndrelSymbols.ttf"),
            QStringLiteral(":/Ondrel/assets/fonts/MaterialIcons-Regular.ttf")};
}

QStringList shippedFontFamilies() {
    return {QString::fromLatin1(brandFontFamily), QString::fromLatin1(symbolFontFamily),
            QString::fromLatin1(iconFontFamily)};
}

bool useShippedFonts() {
    static const bool loaded = [] {
        bool all = BrandRules().loadFont();
        const QStringList files = shippedFontFiles();
        for (qsizetype i = 1; i < files.size(); ++i) all = QFontDatabase::addApplicationFont(files[i]) >= 0 && all;
        const QStringList behind{QString::fromLatin1(symbolFontFamily), QString::fromLatin1(iconFontFamily)};
        // The shipped fonts go behind every installed family, so that texts and painters that
        // name one (the brand font, Roboto) fall back on them first; not behind the platform's
        // aliases ("Sans Serif", "Monospace"), for a fall-back set for an alias stands in for the
        // whole font. An alias is a name that resolves to another family. All is resolved before
        // the first fall-back is set.
        QStringList families;
        for (const QString& family : QFontDatabase::families())
            if (!behind.contains(family) && QFontInfo(QFont(family)).family() == family) families.push_back(family);
        QFont font = QGuiApplication::font();
        const QString family = QFontInfo(font).family();
        for (const QString& real : families) QFont::insertSubstitutions(real, behind);
        // The platform names its text font by an alias, which has no fall-backs of its own: the
        // application font becomes the real family, which draws the same, with the shipped fonts
        // behind it.
        font.setFamilies(QStringList{family} + behind);
        QGuiApplication::setFont(font);
        return all;
    }();
    return loaded;
}

Icons::Icons(QObject* parent) : QObject(parent) {
    useShippedFonts();
}

}  // namespace ondrel::app

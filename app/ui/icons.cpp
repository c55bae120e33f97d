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
        QFont::insertSubstitutions(QString::fromLatin1(brandFontFamily), behind);
        // The platform names its text font by an alias ("Sans Serif") that fall-backs cannot be
        // set for, and a fall-back set for an alias would stand in for the whole font: the
        // application font becomes the real family, which draws the same.
        QFont font = QGuiApplication::font();
        const QString family = QFontInfo(font).family();
        QFont::insertSubstitutions(family, behind);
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

/*
 * Tests how the language is chosen and what the two faces of the texts return. S takes its French
 * flag from a locale name, a QLocale or the nearest locale in an object tree, and each text method
 * then answers by that flag. Texts offers the same strings to QML, so its tests read properties
 * and call methods by name through the meta-object. Two pieces of state belong to the whole
 * process: the default locale, which its test puts back, and the Qt application, which stays alive
 * once created.
 */
#include "app/l10n/strings.hpp"
#include "app/l10n/texts.hpp"
#include "app/l10n/tests/text_test_support.hpp"

#include <QGuiApplication>
#include <QMetaProperty>
#include <QQuickItem>

#include <gtest/gtest.h>

namespace ondrel::app {
namespace {

TEST(TextLanguage, FrenchExactlyForTheFrenchLanguageCode) {
    struct Case {
        const char* locale;
        bool french;
    };
    // Only the language part counts: region, separator and letter case may vary. Names such as "C"
    // and the empty string must come out as not French.
    const Case cases[] = {
        {"fr", true},     {"fr_FR", true},  {"fr_CA", true},  {"fr-BE", true}, {"FR_ch", true},
        {"en_GB", false}, {"en", false},    {"de_DE", false}, {"ja_JP", false}, {"C", false},
        {"iw", false},    {"iw_IL", false}, {"in", false},    {"mo", false},    {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(S::isFrench(QString::fromLatin1(c.locale)), c.french) << c.locale;
        // The same name also goes through QLocale, which parses it first, so both routes have to
        // agree on each row.
        EXPECT_EQ(S::of(QLocale(QString::fromLatin1(c.locale))).french(), c.french) << c.locale;
    }
}

TEST(TextLanguage, DeprecatedSubtagIsTestedOnItsReplacement) {
    // "iw" is read as Hebrew, never as anything near French.
    EXPECT_FALSE(S::isFrench(QStringLiteral("iw-IL")));
    EXPECT_FALSE(S::isFrench(QLocale(QStringLiteral("iw")).bcp47Name()));
}

TEST(TextLanguage, OfReadsTheLocaleInForceUpTheObjectTree) {
    // Parents are declared before their children, so the children are destroyed first and no
    // parent tries to delete an object on the stack.
    QObject frame;
    // A plain QObject declares no "locale", so this adds a dynamic property, and the lookup has to
    // find it by name.
    frame.setProperty("locale", QLocale(QStringLiteral("fr_CA")));
    QObject page(&frame);
    QObject button(&page);
    EXPECT_TRUE(S::of(&button).french());

    // The nearest locale wins: the button now sees the page's English, while the frame keeps its
    // own French.
    page.setProperty("locale", QLocale(QStringLiteral("en_GB")));
    EXPECT_FALSE(S::of(&button).french());
    EXPECT_TRUE(S::of(&frame).french());
}

TEST(TextLanguage, OfFollowsParentItemsOfQuickItems) {
    // Creates an application only if the test runner has none. The variables are static because
    // QGuiApplication holds on to argc and argv for its whole life.
    if (QCoreApplication::instance() == nullptr) {
        static int argc = 1;
        static char name[] = "ondrel_app_tests";
        static char* argv[] = {name, nullptr};
        static QGuiApplication app(argc, argv);
    }
    QQuickItem root;
    root.setProperty("locale", QLocale(QStringLiteral("fr")));
    QQuickItem child;
    child.setParentItem(&root);  // a visual parent only, no QObject parent
    EXPECT_TRUE(S::of(&child).french());
}

TEST(TextLanguage, WithoutALocaleInTheTreeTheDefaultLocaleDecides) {
    // A default-constructed QLocale is a copy of the current default, kept here to be restored at
    // the end. The checks use EXPECT, so a failed one does not return before that last step.
    const QLocale saved;
    QLocale::setDefault(QLocale(QStringLiteral("fr_FR")));
    QObject lone;
    EXPECT_TRUE(S::of(&lone).french());
    // A null object is accepted and is treated like one with no locale above it.
    EXPECT_TRUE(S::of(nullptr).french());
    QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
    EXPECT_FALSE(S::of(&lone).french());
    QLocale::setDefault(saved);
}

TEST(TextObject, OwnMembers) {
    const S en(false), fr(true);
    EXPECT_EQ(t(en.cancel()), "Cancel");
    EXPECT_EQ(t(fr.cancel()), "Annuler");
    EXPECT_EQ(t(fr.rigSection()), "Rig");
    EXPECT_EQ(t(fr.preAlphaNote()), "En développement : tout peut changer, et des choses peuvent casser.");
    EXPECT_EQ(t(fr.level(Level::proficient)), "Confirmé");
    EXPECT_EQ(t(en.kind(LessonKind::workout)), "Workouts");
    // kindOne names a single lesson and kind the whole group, as the two masterclass checks below
    // show.
    EXPECT_EQ(t(fr.kindOne(LessonKind::song)), "Morceau");
    EXPECT_EQ(t(fr.kindOne(LessonKind::masterclass)), "Master class");
    EXPECT_EQ(t(fr.kind(LessonKind::masterclass)), "Master classes");
}

TEST(TextObject, SubjectByExactKeyElseCapitalisedKey) {
    const S en(false), fr(true);
    EXPECT_EQ(t(en.subject(QStringLiteral("ear-training"))), "Ear training");
    EXPECT_EQ(t(fr.subject(QStringLiteral("ear-training"))), "Oreille");
    EXPECT_EQ(t(fr.subject(QStringLiteral("repertoire"))), "Morceaux");
    for (const S& s : {en, fr}) {
        // An unknown key has only its first letter raised, so the part after the hyphen stays
        // small.
        EXPECT_EQ(t(s.subject(QStringLiteral("jazz-funk"))), "Jazz-funk");
        // An empty key has no first letter to raise and must give an empty text.
        EXPECT_EQ(t(s.subject(QString())), "");
        EXPECT_EQ(t(s.subject(QStringLiteral("Voice"))), "Voice");  // keys compare exactly
        // Raising the first letter has to work beyond ASCII as well.
        EXPECT_EQ(t(s.subject(QStringLiteral("élan"))), "Élan");
        EXPECT_EQ(t(s.subjectGroup(QStringLiteral("Other"))), "Other");
        EXPECT_EQ(t(s.subjectGroup(QStringLiteral("Styles"))), "Styles");
    }
    EXPECT_EQ(t(fr.subjectGroup(QStringLiteral("Music foundations"))), "Bases musicales");
    EXPECT_EQ(t(en.subjectGroup(QStringLiteral("Music foundations"))), "Music foundations");
}

TEST(TextObject, SubjectServesAsALabelFunction) {
    const S fr(true);
    // The lambda captures the text object by value, so it stays usable after the original goes out
    // of scope.
    const auto label = [fr](const QString& key) { return fr.subject(key); };
    EXPECT_EQ(t(label(QStringLiteral("tone"))), "Son et matériel");
}

// Every getter of every group, read through the QML face, which forwards to S.
QStringList gettersOf(const Texts& texts) {
    QStringList values;
    const QMetaObject* meta = texts.metaObject();
    // Starting at propertyOffset skips inherited properties such as QObject's objectName, which is
    // normally empty and would fail the check for blank texts.
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (property.typeId() == QMetaType::QString) values << property.read(&texts).toString();
    }
    return values;
}

TEST(TextObject, EveryGetterHasATextInBothLanguages) {
    Texts english, french;
    english.setFrench(false);
    french.setFrench(true);
    const QStringList en = gettersOf(english), fr = gettersOf(french);
    // The lower bound keeps the loop from passing on an empty or nearly empty list. Both size
    // checks are ASSERTs because the loop indexes the two lists together.
    ASSERT_GT(en.size(), 550);
    ASSERT_EQ(en.size(), fr.size());
    for (int i = 0; i < en.size(); ++i) {
        EXPECT_FALSE(en[i].isEmpty()) << i;
        EXPECT_FALSE(fr[i].isEmpty()) << i;
    }
    // Most texts differ between the languages; a handful are shared words ("Rig", "CPU").
    int same = 0;
    for (int i = 0; i < en.size(); ++i) same += en[i] == fr[i] ? 1 : 0;
    // Integer division sets the limit: with 560 texts, at most 55 may be equal.
    EXPECT_LT(same, en.size() / 10);
}

TEST(TextObject, TwoObjectsWithOneFlagAnswerAlike) {
    Texts a, b;
    a.setFrench(true);
    b.setFrench(true);
    EXPECT_EQ(gettersOf(a), gettersOf(b));
    EXPECT_EQ(t(S(true).rigSnapshots(3)), t(S(true).rigSnapshots(3)));
}

TEST(TextObject, QmlFaceFollowsItsFlag) {
    Texts texts;
    // The flag is set before connecting, so the count starts from a known state whatever the
    // initial value was.
    texts.setFrench(false);
    int changes = 0;
    QObject::connect(&texts, &Texts::frenchChanged, [&changes] { ++changes; });
    EXPECT_EQ(t(texts.property("cancel").toString()), "Cancel");
    texts.setFrench(true);
    // Setting the value it already has must not signal again, so the two calls count as one
    // change.
    texts.setFrench(true);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(t(texts.property("cancel").toString()), "Annuler");
    QString result;
    // The method is looked up by name and argument type at run time, as QML does, so the enum is
    // passed as an int. A mismatch makes the call return false.
    ASSERT_TRUE(QMetaObject::invokeMethod(&texts, "rigForm", Q_RETURN_ARG(QString, result),
                                          Q_ARG(int, static_cast<int>(Form::cabinet4x12))));
    EXPECT_EQ(t(result), "baffle 4x12");
}

}  // namespace
}  // namespace ondrel::app

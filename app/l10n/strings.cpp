/*
 * Chooses between French and English for a user interface object, then supplies the wording of
 * common buttons, section titles and lesson categories. S::of climbs from an object to the nearest
 * locale it can find, isFrench reduces that locale to a language subtag and a yes or no, and the
 * resulting S carries just that answer. Its text members read the flag and pick a literal. An S
 * therefore keeps its language: after a locale change, a new one has to be obtained.
 */
#include "app/l10n/strings.hpp"

#include <QObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QVariant>

#include <optional>
#include <utility>

namespace ondrel::app {

namespace {

// Deprecated primary language subtags of the IANA registry and their preferred values. None of
// them is replaced by "fr", so the table can only turn a tag away from French, never towards it.
struct Replacement {
    // Written in lower case, because preferredLanguage lowers the tag before it compares.
    const char* deprecated;
    const char* preferred;
};
// No preferred value is itself a deprecated one, so a single lookup is enough; a row that broke
// this would need a repeated search. "fr" stands in neither column, and a row holding it would
// change what isFrench answers.
constexpr Replacement deprecatedLanguages[] = {
    {"in", "id"}, {"iw", "he"}, {"ji", "yi"}, {"jw", "jv"}, {"mo", "ro"},
    {"aam", "aas"}, {"adp", "dz"}, {"aue", "ktz"}, {"ayx", "nun"}, {"bgm", "bcg"}, {"bjd", "drl"},
    {"ccq", "rki"}, {"cjr", "mom"}, {"cka", "cmr"}, {"cmk", "xch"}, {"coy", "pij"}, {"cqu", "quh"},
    {"drh", "khk"}, {"drw", "prs"}, {"gav", "dev"}, {"gfx", "vaj"}, {"ggn", "gvr"}, {"gti", "nyc"},
    {"guv", "duz"}, {"hrr", "jal"}, {"ibi", "opa"}, {"ilw", "gal"}, {"jeg", "oyb"}, {"kgc", "tdf"},
    {"kgh", "kml"}, {"koj", "kwv"}, {"krm", "bmf"}, {"ktr", "dtp"}, {"kvs", "gdj"}, {"kwq", "yam"},
    {"kxe", "tvd"}, {"kzj", "dtp"}, {"kzt", "dtp"}, {"lii", "raq"}, {"lmm", "rmx"}, {"meg", "cir"},
    {"mst", "mry"}, {"mwj", "vaj"}, {"myt", "mry"}, {"nad", "xny"}, {"ncp", "kdz"}, {"nnx", "ngv"},
    {"nts", "pij"}, {"oun", "vaj"}, {"pcr", "adx"}, {"pmc", "huw"}, {"pmu", "phr"}, {"ppa", "bfy"},
    {"ppr", "lcq"}, {"pry", "prt"}, {"puz", "pub"}, {"sca", "hle"}, {"skk", "oyb"}, {"tdu", "dtp"},
    {"thc", "tpo"}, {"thx", "oyb"}, {"tie", "ras"}, {"tkk", "twm"}, {"tlw", "weo"}, {"tmp", "tyj"},
    {"tne", "kak"}, {"tnf", "prs"}, {"tsf", "taj"}, {"uok", "ema"}, {"xba", "cax"}, {"xia", "acn"},
    {"xkh", "waw"}, {"xsj", "suj"}, {"ybd", "rki"}, {"yma", "lrr"}, {"ymt", "mtm"}, {"yos", "zom"},
    {"yuu", "yug"},
};

// Keeps only the first subtag, cut at a hyphen or an underscore, since both spellings of a tag
// occur: "fr-CA" and "FR_ca" both give "fr". "iw-IL" is cut to "iw" and then replaced by "he". An
// empty tag matches no row and stays empty.
QString preferredLanguage(const QString& tag) {
    QString language = tag.section(QLatin1Char('-'), 0, 0).section(QLatin1Char('_'), 0, 0).toLower();
    for (const auto& replacement : deprecatedLanguages) {
        if (language == QLatin1String(replacement.deprecated)) return QLatin1String(replacement.preferred);
    }
    return language;
}

// Looks the property up by name, so it works for any QObject that has one, whatever its class. An
// object without it yields an invalid QVariant, and a value that cannot become a QLocale is passed
// over as well; in both cases the caller goes on climbing. The object must not be null.
std::optional<QLocale> localeProperty(const QObject* object) {
    const QVariant value = object->property("locale");
    if (value.isValid() && value.canConvert<QLocale>()) return value.value<QLocale>();
    return std::nullopt;
}

}  // namespace

// The groups hold no state: the object is its flag.
static_assert(sizeof(S) == sizeof(bool));

// The nearest locale wins, the context's own included. A Qt Quick item is followed through its
// visual parent first, then its window, and through its QObject parent only when it has neither,
// because the visual and the ownership tree can differ. A null context skips the loop.
S S::of(const QObject* context) {
    const QObject* object = context;
    while (object != nullptr) {
        if (auto locale = localeProperty(object)) return of(*locale);
        if (const auto* item = qobject_cast<const QQuickItem*>(object)) {
            if (item->parentItem() != nullptr) {
                object = item->parentItem();
                continue;
            }
            // An item with no visual parent is the top of its scene, so the window comes next. The
            // window is not an item itself, so from there the climb goes on through QObject
            // parents.
            if (item->window() != nullptr) {
                object = item->window();
                continue;
            }
        }
        object = object->parent();
    }
    // Nothing on the way had a locale: the application's default one decides, which is the
    // system's unless QLocale::setDefault changed it.
    return of(QLocale());
}

S S::of(const QLocale& locale) {
    return S(isFrench(locale));
}

// Holds a single entry, which suits a run of calls with one locale; calls that alternate between
// two locales work the tag out each time. Being thread_local, the entry needs no lock, and each
// thread fills its own.
bool S::isFrench(const QLocale& locale) {
    // Asked again for every text a binding reads, mostly of one locale: the last answer is kept.
    thread_local std::optional<std::pair<QLocale, bool>> last;
    // The stored locale is compared with the one asked for, so a changed locale replaces the entry
    // instead of getting the old answer. The first test covers the first call on a thread, when
    // there is nothing to compare yet.
    if (!last || last->first != locale) last.emplace(locale, isFrench(locale.bcp47Name()));
    return last->second;
}

// The whole subtag has to equal "fr", so each regional form such as "fr-BE" counts as French,
// while a longer code that merely begins with the same letters, such as "frm", does not. Every
// other language gets English.
bool S::isFrench(const QString& languageTag) {
    return preferredLanguage(languageTag) == QLatin1String("fr");
}

QString S::cancel() const {
    return french() ? QStringLiteral("Annuler")
                    : QStringLiteral("Cancel");
}

QString S::close() const {
    return french() ? QStringLiteral("Fermer")
                    : QStringLiteral("Close");
}

QString S::save() const {
    return french() ? QStringLiteral("Enregistrer")
                    : QStringLiteral("Save");
}

QString S::replace() const {
    return french() ? QStringLiteral("Remplacer")
                    : QStringLiteral("Replace");
}

QString S::rename() const {
    return french() ? QStringLiteral("Renommer")
                    : QStringLiteral("Rename");
}

QString S::search() const {
    return french() ? QStringLiteral("Rechercher")
                    : QStringLiteral("Search");
}

QString S::start() const {
    return french() ? QStringLiteral("Commencer")
                    : QStringLiteral("Start");
}

QString S::stop() const {
    return french() ? QStringLiteral("Arrêter")
                    : QStringLiteral("Stop");
}

QString S::resume() const {
    return french() ? QStringLiteral("Reprendre")
                    : QStringLiteral("Resume");
}

QString S::next() const {
    return french() ? QStringLiteral("Suivant")
                    : QStringLiteral("Next");
}

QString S::previous() const {
    return french() ? QStringLiteral("Précédent")
                    : QStringLiteral("Previous");
}

QString S::finish() const {
    return french() ? QStringLiteral("Terminer")
                    : QStringLiteral("Finish");
}

QString S::tryAgain() const {
    return french() ? QStringLiteral("Réessayer")
                    : QStringLiteral("Try again");
}

// The same word serves both languages, so the flag is not read.
QString S::rigSection() const {
    return QStringLiteral("Rig");
}

QString S::lessonsSection() const {
    return french() ? QStringLiteral("Leçons")
                    : QStringLiteral("Lessons");
}

QString S::achievementsSection() const {
    return french() ? QStringLiteral("Gloire")
                    : QStringLiteral("Fame");
}

QString S::guitarSection() const {
    return french() ? QStringLiteral("Guitare")
                    : QStringLiteral("Guitar");
}

QString S::toolsSection() const {
    return french() ? QStringLiteral("Outils")
                    : QStringLiteral("Tools");
}

QString S::preAlpha() const {
    return french() ? QStringLiteral("Pré-alpha")
                    : QStringLiteral("Pre-alpha");
}

QString S::preAlphaNote() const {
    return french() ? QStringLiteral("En développement : tout peut changer, et des choses peuvent casser.")
                    : QStringLiteral("In development: anything may change, and things may break.");
}


// The value is an enumerator, so a new level needs a case here; without one it falls through to
// the null string at the end.
QString S::level(Level value) const {
    switch (value) {
    case Level::foundations: return french() ? QStringLiteral("Bases") : QStringLiteral("Foundations");
    case Level::intermediate: return french() ? QStringLiteral("Intermédiaire") : QStringLiteral("Intermediate");
    case Level::proficient: return french() ? QStringLiteral("Confirmé") : QStringLiteral("Proficient");
    case Level::advanced: return french() ? QStringLiteral("Avancé") : QStringLiteral("Advanced");
    }
    return {};
}

// The singular, for naming one lesson; kind() holds the plural for the same values. A new
// LessonKind needs a case in both.
QString S::kindOne(LessonKind value) const {
    switch (value) {
    case LessonKind::theory: return french() ? QStringLiteral("Théorie") : QStringLiteral("Theory");
    case LessonKind::workout: return french() ? QStringLiteral("Entraînement") : QStringLiteral("Workout");
    case LessonKind::program: return french() ? QStringLiteral("Programme") : QStringLiteral("Program");
    case LessonKind::song: return french() ? QStringLiteral("Morceau") : QStringLiteral("Song");
    case LessonKind::masterclass: return QStringLiteral("Master class");
    }
    return {};
}

// Theory keeps its singular here, as it names a field and not a number of lessons; the other kinds
// take the plural.
QString S::kind(LessonKind value) const {
    switch (value) {
    case LessonKind::theory: return french() ? QStringLiteral("Théorie") : QStringLiteral("Theory");
    case LessonKind::workout: return french() ? QStringLiteral("Entraînements") : QStringLiteral("Workouts");
    case LessonKind::program: return french() ? QStringLiteral("Programmes") : QStringLiteral("Programs");
    case LessonKind::song: return french() ? QStringLiteral("Morceaux") : QStringLiteral("Songs");
    case LessonKind::masterclass: return QStringLiteral("Master classes");
    }
    return {};
}

// Matches the exact key, hyphen included, as in "ear-training". The label need not resemble the
// key: "repertoire" reads "Songs" and "tone" reads "Tone and gear".
QString S::subject(const QString& key) const {
    const bool fr = french();
    if (key == u"rhythm") return fr ? QStringLiteral("Rythme") : QStringLiteral("Rhythm");
    if (key == u"theory") return fr ? QStringLiteral("Théorie") : QStringLiteral("Theory");
    if (key == u"ear-training") return fr ? QStringLiteral("Oreille") : QStringLiteral("Ear training");
    if (key == u"reading") return fr ? QStringLiteral("Lecture") : QStringLiteral("Reading music");
    if (key == u"technique") return QStringLiteral("Technique");
    if (key == u"fretboard") return fr ? QStringLiteral("Manche") : QStringLiteral("Fretboard");
    if (key == u"caged") return QStringLiteral("CAGED");
    if (key == u"scales") return fr ? QStringLiteral("Gammes") : QStringLiteral("Scales");
    if (key == u"chords") return fr ? QStringLiteral("Accords") : QStringLiteral("Chords");
    if (key == u"arpeggios") return fr ? QStringLiteral("Arpèges") : QStringLiteral("Arpeggios");
    if (key == u"improvisation") return QStringLiteral("Improvisation");
    if (key == u"tone") return fr ? QStringLiteral("Son et matériel") : QStringLiteral("Tone and gear");
    if (key == u"styles") return QStringLiteral("Styles");
    if (key == u"repertoire") return fr ? QStringLiteral("Morceaux") : QStringLiteral("Songs");
    if (key == u"voice") return fr ? QStringLiteral("Voix") : QStringLiteral("Voice");
    if (key == u"combined") return fr ? QStringLiteral("Guitare et voix") : QStringLiteral("Guitar and voice");
    // A subject without a line above still gets a label, made from its key by _capital, and that
    // label is the same in French and English.
    return _capital(key);
}

// The English name doubles as the key. In English it is returned untouched; in French it must
// match one of these texts to the letter, so rewording a group's English name without changing it
// here would leave that group in English on a French page.
QString S::subjectGroup(const QString& name) const {
    if (!french()) return name;
    if (name == u"Music foundations") return QStringLiteral("Bases musicales");
    if (name == u"Guitar") return QStringLiteral("Guitare");
    if (name == u"Voice") return QStringLiteral("Voix");
    return name;
}

}  // namespace ondrel::app

/*
 * Turns style keys, verdict keys and enum values into words for setting a sung take beside a
 * reference voice and beside styles. The language is asked of the enclosing S at each call, since
 * this class stores nothing itself. Input that has no text of its own is met in three ways: an
 * unknown style comes back as it is, an unknown verdict reads as too few singers, and an enum
 * value without a case gives an empty string.
 */
#include "app/l10n/take_compare_strings.hpp"

#include "app/l10n/strings.hpp"

namespace ondrel::app {

// The downcast is unchecked, so it holds only while the object is the base part of an S; the
// protected constructor keeps unrelated code from making one alone. It needs the full definition
// of S, hence strings.hpp here where the header only declares the class. S has its own french(),
// which hides the private ones of its bases, so the call reads the flag and does not come back
// here.
bool TakeCompareStrings::french() const {
    return static_cast<const S&>(*this).french();
}

QString TakeCompareStrings::stylesTitle() const {
    return french() ? QStringLiteral("Profils de style")
                    : QStringLiteral("Style profiles");
}

// The value arrives as finished text and goes in front unchanged; only the percentile is turned
// into digits here. “5 Hz” and 60 give “5 Hz, 60th percentile”, in French “5 Hz, 60e centile”.
QString TakeCompareStrings::stylePlaced(const QString& value, int percentile) const {
    return french() ? value + QStringLiteral(", ") + QString::number(percentile) + QStringLiteral("e centile")
                    : value + QStringLiteral(", ") + QString::number(percentile) + QStringLiteral("th percentile");
}

QString TakeCompareStrings::referenceTitle() const {
    return french() ? QStringLiteral("Face à une voix de référence")
                    : QStringLiteral("Against a reference voice");
}

QString TakeCompareStrings::referenceCaution() const {
    return french() ? QStringLiteral("La manière de chanter, pas le timbre : une référence est souvent mixée.")
                    : QStringLiteral("How it is sung, not its tone: a reference is often mixed.");
}

QString TakeCompareStrings::referencePickHint() const {
    return french() ? QStringLiteral("Choisir une voix de l’onglet Références à comparer à cette prise.")
                    : QStringLiteral("Pick a voice of the References tab to compare this take with.");
}

QString TakeCompareStrings::referenceNone() const {
    return french() ? QStringLiteral("Aucune voix")
                    : QStringLiteral("No voice");
}

QString TakeCompareStrings::referenceColumns(const QString& name) const {
    return french() ? QStringLiteral("Cette prise  ·  ") + name
                    : QStringLiteral("This take  ·  ") + name;
}

// Keys are compared exactly, case included. A key without a line here is returned as it came, so a
// new style shows its raw key until it gets a name; “soul-blues” gives “Soul, blues”, but “folk”
// stays “folk”.
QString TakeCompareStrings::styleName(const QString& style) const {
    const bool fr = french();
    if (style == u"classical") return fr ? QStringLiteral("Classique") : QStringLiteral("Classical");
    if (style == u"pop") return QStringLiteral("Pop");
    if (style == u"rock") return QStringLiteral("Rock");
    if (style == u"soul-blues") return QStringLiteral("Soul, blues");
    if (style == u"jazz") return QStringLiteral("Jazz");
    if (style == u"musical-theatre") return fr ? QStringLiteral("Comédie musicale") : QStringLiteral("Musical theatre");
    if (style == u"neutral") return fr ? QStringLiteral("Neutre") : QStringLiteral("Neutral");
    return style;
}

// The last line answers for every other key, the empty one included. A new verdict therefore needs
// its own line above it, or it will be shown as a lack of singers.
QString TakeCompareStrings::styleVerdict(const QString& verdict) const {
    const bool fr = french();
    if (verdict == u"expected") return fr ? QStringLiteral("comme ses chanteurs") : QStringLiteral("as its singers do");
    if (verdict == u"unusual") return fr ? QStringLiteral("inhabituel pour ce style") : QStringLiteral("unusual for it");
    if (verdict == u"outside") return fr ? QStringLiteral("hors de ce qu’ils font") : QStringLiteral("outside what its singers do");
    return fr ? QStringLiteral("trop peu de chanteurs pour juger") : QStringLiteral("too few singers for a verdict");
}

// The switch has no default, so a compiler that checks switches over enums can point out an
// enumerator left without a case. Such a value leaves the switch and gets the empty string below.
QString TakeCompareStrings::compareGroup(CompareGroup group) const {
    const bool fr = french();
    switch (group) {
    case CompareGroup::vibrato: return QStringLiteral("Vibrato");
    case CompareGroup::attacks: return fr ? QStringLiteral("Attaques") : QStringLiteral("Attacks");
    case CompareGroup::glides: return fr ? QStringLiteral("Glissés") : QStringLiteral("Glides");
    case CompareGroup::phraseEnds: return fr ? QStringLiteral("Fins de phrase") : QStringLiteral("Phrase ends");
    case CompareGroup::rhythm: return fr ? QStringLiteral("Rythme") : QStringLiteral("Rhythm");
    }
    return {};
}

// Some labels carry the sign rule of their number: a negative attack starts below the note, a
// negative release falls. Keep those words in step with how the values are computed. “Rate” and
// “Width” do not say of what, so they need a heading such as the Vibrato one from compareGroup.
QString TakeCompareStrings::comparedMeasure(CompareMeasure measure) const {
    const bool fr = french();
    switch (measure) {
    case CompareMeasure::vibratoShare: return fr ? QStringLiteral("Notes tenues avec vibrato") : QStringLiteral("Held notes with vibrato");
    case CompareMeasure::vibratoRate: return fr ? QStringLiteral("Vitesse") : QStringLiteral("Rate");
    case CompareMeasure::vibratoExtent: return fr ? QStringLiteral("Largeur") : QStringLiteral("Width");
    case CompareMeasure::attack: return fr ? QStringLiteral("Début de note (médiane ; négatif : par en dessous)") : QStringLiteral("Start of a note (median; negative: from below)");
    case CompareMeasure::scoops: return fr ? QStringLiteral("Par en dessous") : QStringLiteral("Scooped from below");
    case CompareMeasure::fromAbove: return fr ? QStringLiteral("Par au-dessus") : QStringLiteral("Reached from above");
    case CompareMeasure::glide: return fr ? QStringLiteral("Glissé entre les notes") : QStringLiteral("Glide between notes");
    case CompareMeasure::legato: return fr ? QStringLiteral("Notes liées") : QStringLiteral("Notes joined");
    case CompareMeasure::endsDown: return fr ? QStringLiteral("Fins qui descendent") : QStringLiteral("Ends that drop");
    case CompareMeasure::release: return fr ? QStringLiteral("Fin de phrase (médiane ; négatif : une chute)") : QStringLiteral("Last of a phrase (median; negative: a fall)");
    case CompareMeasure::phrase: return fr ? QStringLiteral("Phrase sur un souffle (médiane)") : QStringLiteral("Phrase on a breath (median)");
    case CompareMeasure::steadiness: return fr ? QStringLiteral("Attaques sur une pulsation") : QStringLiteral("Onsets on a pulse");
    case CompareMeasure::deviation: return fr ? QStringLiteral("Attaques autour de la pulsation") : QStringLiteral("Onsets around the pulse");
    case CompareMeasure::pulse: return fr ? QStringLiteral("Pulsation") : QStringLiteral("Pulse");
    }
    return {};
}

}  // namespace ondrel::app

/*
 * Translates the names and notes of the factory rigs by looking up their ids. English is the
 * language the rigs themselves are written in, so it passes through untouched and only French is
 * looked up. The public templates in the header take the fields from any rig type and call the two
 * private functions here.
 */
#include "app/l10n/factory_rig_strings.hpp"

#include "app/l10n/strings.hpp"

namespace ondrel::app {

bool FactoryRigStrings::french() const {
    return static_cast<const S&>(*this).french();
}


// The id must match exactly, including case and the "factory:" prefix. The name is never compared,
// so a rig can be renamed without losing its translation.
QString FactoryRigStrings::_factoryRigName(const QString& id, const QString& name) const {
    if (!french()) return name;
    if (id == u"factory:edge-of-clean") return QStringLiteral("Au bord du clair");
    if (id == u"factory:clean-chorus-echo") return QStringLiteral("Clair, chorus et écho");
    if (id == u"factory:boosted-crunch") return QStringLiteral("Crunch boosté");
    if (id == u"factory:fuzz-lead") return QStringLiteral("Solo fuzz");
    if (id == u"factory:ambient-swells") return QStringLiteral("Nappes d’ambiance");
    // An unknown id keeps its own name, so a user's rig shows as it was named and not as an empty
    // text.
    return name;
}

// Repeats the ids of _factoryRigName. A rig added to only one of the two lists would show a French
// name with untranslated notes, or the reverse.
QString FactoryRigStrings::_factoryRigNotes(const QString& id, const QString& notes) const {
    if (!french()) return notes;
    if (id == u"factory:edge-of-clean") return QStringLiteral("Un Klon qui pousse un Dumble au bord de la saturation, dans une petite pièce ; un humbucker et une Big Muff prêts à être allumés.");
    if (id == u"factory:clean-chorus-echo") return QStringLiteral("Le Dumble sur son canal clair, un chorus lent devant lui, un écho qui s’assombrit à chaque répétition et une pièce derrière.");
    if (id == u"factory:boosted-crunch") return QStringLiteral("Un treble booster dans l’AC30 poussé au-delà de la saturation, à travers ses Greenback en caisse ouverte, dans une petite pièce.");
    if (id == u"factory:fuzz-lead") return QStringLiteral("Une Big Muff qui chante dans le canal clair du Dumble, un long écho et une pièce derrière : pour des solos qui tiennent.");
    if (id == u"factory:ambient-swells") return QStringLiteral("Des notes qui éclosent sans leur attaque, un écho à bande qui ondule et une longue réverbération qui bouge : pour des nappes sous une chanson.");
    return notes;
}

}  // namespace ondrel::app

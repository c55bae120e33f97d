#pragma once

#include <QString>

#include "app/l10n/text_inputs.hpp"

namespace ondrel::app {

class S;

// Texts of names and notes of the factory rigs. A part of the text object S: every member answers in French
// when the object's French flag is set, else in English.
class FactoryRigStrings {
public:
    // A factory rig's own name in English; in French the translation kept for its id, or
    // its own name when the id is not one of the factory rigs.
    template <class Rig>
    QString factoryRigName(const Rig& rig) const { return _factoryRigName(rig.id, rig.name); }
    template <class Rig>
    QString factoryRigNotes(const Rig& rig) const { return _factoryRigNotes(rig.id, rig.notes); }

protected:
    FactoryRigStrings() = default;

private:
    bool french() const;
    QString _factoryRigName(const QString& id, const QString& name) const;
    QString _factoryRigNotes(const QString& id, const QString& notes) const;
};


}  // namespace ondrel::app

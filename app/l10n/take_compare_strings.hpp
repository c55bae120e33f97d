#pragma once

#include <QString>

#include "app/l10n/text_inputs.hpp"

namespace ondrel::app {

class S;

// Texts of comparing a take with a reference voice and with styles. A part of the text object S: every member answers in French
// when the object's French flag is set, else in English.
class TakeCompareStrings {
public:
    QString stylesTitle() const;
    QString styleName(const QString& style) const;
    QString stylePlaced(const QString& value, int percentile) const;
    QString styleVerdict(const QString& verdict) const;
    QString referenceTitle() const;
    QString referenceCaution() const;
    QString referencePickHint() const;
    QString referenceNone() const;
    QString referenceColumns(const QString& name) const;
    QString compareGroup(CompareGroup group) const;
    QString comparedMeasure(CompareMeasure measure) const;

protected:
    TakeCompareStrings() = default;

private:
    bool french() const;
};


}  // namespace ondrel::app

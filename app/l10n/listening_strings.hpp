#pragma once

#include <QList>
#include <QString>

#include "app/l10n/text_inputs.hpp"

namespace ondrel::app {

class S;

// Texts of judging the notes played against the tablature. A part of the text object S: every member answers in French
// when the object's French flag is set, else in English.
class ListeningStrings {
public:
    QString listenTooltip() const;
    QString listenOn() const;
    QString listenNoTuner() const;
    QString heardBar(int bar, const BarHeard& heard) const;
    // The end of a listened run: the rounds (numbered from 1 through the whole run) that passed and
    // those that did not; either list may be empty.
    QString roundsHeard(const QList<int>& passed, const QList<int>& failed) const;

protected:
    ListeningStrings() = default;

private:
    bool french() const;
};

QString heardRight(const BarHeard& heard);

}  // namespace ondrel::app

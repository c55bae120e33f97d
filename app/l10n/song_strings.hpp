#pragma once

#include <QString>
#include <QStringList>

#include "app/l10n/text_inputs.hpp"

namespace ondrel::app {

class S;

// Texts of the song page. A part of the text object S: every member answers in French
// when the object's French flag is set, else in English.
class SongStrings {
public:
    QString songPiece() const;
    QString songPractise() const;
    QString songPlayThrough() const;
    QString songLoop() const;
    QString songMoreWays() const;
    QString songSound() const;
    QString songSections() const;
    QString songBars(int first, int last) const;
    QString songLoopTempo(int from, int to, int times) const;
    QString songHarmony() const;
    QString songKey(const QString& tonic, bool minor) const;
    QString songKeyChords(const QString& key) const;
    QString songOutsideKey() const;
    QString songScale(const QString& section, const QString& root, const QString& pattern) const;
    QString songCapo(int fret) const;
    QString songTuning(const QStringList& notes, bool standard) const;
    QString songTechniques() const;
    QString songTechnique(const QString& key) const;
    QString songRightsLabel() const;
    QString songRights(SongRights rights) const;
    QString songHolder(const QString& holder) const;
    QString songProvidedBy(const QString& provider) const;
    QString songNoRecording() const;

protected:
    SongStrings() = default;

private:
    bool french() const;
};

QString songTempo(int bpm, const QString& mark, int beats, int unit);

}  // namespace ondrel::app

/*
 * Declares the wording shown for accompaniment, the song plan editor and plan problems as one
 * class without data members. Since it stores no language, its texts have to get the flag from the
 * S object they belong to, through the private french(). Most members take no argument and stand
 * for fixed labels. The others take the numbers, names or problem records that go into a sentence,
 * so callers hand over values and leave the wording to this class.
 */
#pragma once

#include <QString>
#include <optional>

#include "app/l10n/text_inputs.hpp"

namespace ondrel::app {

// A declaration is enough here. A class that has this one as a base must see this header first, so
// including its definition here would make the includes circular.
class S;

// Texts of accompaniment, the song plan editor and plan problems. A part of the text object S: every member answers in French
// when the object's French flag is set, else in English.
class ArrangementStrings {
public:
    QString arrangementQuick() const;
    QString arrangementSong() const;
    QString guitarMuteInput() const;
    QString guitarInputIs(bool muted, bool throughRig) const;
    QString midiLimitsTitle() const;
    QString midiLimit(accompaniment::MidiLimit limit) const;
    QString arrangementNoGuitar() const;
    QString arrangementNoAudio() const;
    QString arrangementNoTransport() const;
    QString arrangementIntro() const;
    QString arrangementNew() const;
    QString arrangementOpen() const;
    QString arrangementName() const;
    QString arrangementAddSection() const;
    QString arrangementSectionName() const;
    QString arrangementStyle() const;
    QString arrangementSectionTempo() const;
    QString arrangementSectionMeter() const;
    QString arrangementBeats() const;
    QString arrangementUnit() const;
    QString arrangementRepeats() const;
    QString arrangementBars() const;
    QString arrangementSubdivision() const;
    QString arrangementPattern() const;
    QString arrangementAccents() const;
    QString arrangementPalmMute() const;
    QString arrangementTab() const;
    QString arrangementVelocity() const;
    QString arrangementTiming() const;
    QString arrangementEarlier() const;
    QString arrangementLater() const;
    QString arrangementUpdate() const;
    QString arrangementLoop(const QString& name) const;
    QString arrangementPreview(int count) const;
    QString arrangementPart(const QString& name, int repeat, int first, int last) const;
    QString arrangementBpm(int tempo) const;
    // The two optionals are independent, so a caller can give a bar and beat without a section or
    // repeat. An absent value is distinct from an empty name or a repeat of 0.
    QString arrangementPosition(int bar, int beat, const std::optional<QString>& section, std::optional<int> repeat) const;
    QString arrangementEnded() const;
    QString arrangementStopped() const;
    QString arrangementMoreProblems(int count) const;
    QString planProblem(const accompaniment::PlanProblem& problem) const;
    QString planPlace(const accompaniment::Place& place) const;

protected:
    // Protected, so that outside code cannot create this part on its own, where there would be no
    // S to ask for the language.
    ArrangementStrings() = default;

private:
    // Only declared here because S is still incomplete at this point, and a cast down to it needs
    // the full class.
    bool french() const;
};


}  // namespace ondrel::app

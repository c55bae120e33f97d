/*
 * Declares the wording of the lesson catalogue as a base part of the text object, so callers reach
 * these members through that object. The members are const and the class holds no data of its own;
 * the language comes through the private french(). Numbers, dates and lists that belong inside a
 * sentence are passed in as parameters, and the Standing type comes by way of text_inputs.hpp.
 */
#pragma once

#include <QString>

#include "app/l10n/text_inputs.hpp"

namespace ondrel::app {

// The name alone is enough here. S derives from this class, so its full definition needs this
// header first and is included only in the .cpp, where french() casts to it.
class S;

// Texts of the lesson catalogue, its filters and the focus map. A part of the text object S: every member answers in French
// when the object's French flag is set, else in English.
class LessonsStrings {
public:
    QString lessonsCatalogueHeading() const;
    QString lessonsContinueHeading() const;
    QString lessonsStartHereHeading() const;
    QString lessonsReadyHeading() const;
    QString lessonsOtherGroup() const;
    QString lessonsListView() const;
    QString lessonsSubjectsView() const;
    QString lessonsFilters() const;
    QString lessonsAllKinds() const;
    QString lessonsAllLevels() const;
    QString lessonsAllStyles() const;
    QString lessonsAllSubjects() const;
    QString lessonsAllInstruments() const;
    QString lessonsAllLanguages() const;
    QString lessonsSearchHint() const;
    QString lessonsNoMatch() const;
    QString lessonsFoundOf(int found, int total) const;
    QString lessonsFetching() const;
    QString lessonsServerTrouble() const;
    QString lessonsNeedConnection() const;
    QString lessonsNoServer() const;
    QString lessonsProgressWarning() const;
    QString lessonsProgressSetAside() const;
    QString lessonsOpenLesson() const;
    QString lessonsDoAgain() const;
    QString lessonsNotWritten() const;
    QString lessonsComingSoon() const;
    QString lessonsNotStarted() const;
    QString lessonsInProgress() const;
    QString lessonsDoneOn(const QString& date) const;
    QString lessonsDoneOf(int done, int total) const;
    QString lessonsMin(int n) const;
    QString lessonsMinutesPractised(int n) const;
    QString lessonsStanding(Standing standing) const;
    QString lessonsDoFirst(const QString& titles) const;
    QString lessonsNotAvailable(const QString& reasons) const;
    QString lessonsMapTitle() const;
    QString lessonsMapThis() const;
    QString lessonsMapNeeds() const;
    QString lessonsMapOpens() const;
    QString lessonsMapRecentreHint() const;
    // Four strings of the same type in a row: the compiler cannot notice two that are swapped, so
    // keep to this order.
    QString lessonsMapNodeSemantics(const QString& role, const QString& title, const QString& subject, const QString& standing) const;
    QString lessonsMore(int n) const;

protected:
    // Protected, so that the class cannot be created by itself; french() relies on being inside an
    // S.
    LessonsStrings() = default;

private:
    bool french() const;
};


}  // namespace ondrel::app

#pragma once

#include <QLocale>
#include <QString>

#include "app/l10n/rig_strings.hpp"
#include "app/l10n/audio_strings.hpp"
#include "app/l10n/midi_strings.hpp"
#include "app/l10n/library_strings.hpp"
#include "app/l10n/factory_rig_strings.hpp"
#include "app/l10n/backing_strings.hpp"
#include "app/l10n/phone_strings.hpp"
#include "app/l10n/lessons_strings.hpp"
#include "app/l10n/song_strings.hpp"
#include "app/l10n/program_strings.hpp"
#include "app/l10n/listening_strings.hpp"
#include "app/l10n/resume_strings.hpp"
#include "app/l10n/workout_more_strings.hpp"
#include "app/l10n/best_tempo_strings.hpp"
#include "app/l10n/play_mode_strings.hpp"
#include "app/l10n/technique_strings.hpp"
#include "app/l10n/audio_step_strings.hpp"
#include "app/l10n/pitch_step_strings.hpp"
#include "app/l10n/voice_strings.hpp"
#include "app/l10n/voice_exercise_strings.hpp"
#include "app/l10n/take_compare_strings.hpp"
#include "app/l10n/take_target_strings.hpp"
#include "app/l10n/live_voice_strings.hpp"
#include "app/l10n/kept_take_strings.hpp"
#include "app/l10n/arrangement_strings.hpp"
#include "app/l10n/account_strings.hpp"
#include "app/l10n/player_strings.hpp"
#include "app/l10n/tools_strings.hpp"
#include "app/l10n/file_strings.hpp"
#include "app/l10n/text_inputs.hpp"

class QObject;

namespace ondrel::app {

// The text object: every text that the app shows, in English or French. It carries nothing but the
// language; each lookup makes a new one, and only the QML text object (Texts, an S itself) keeps
// one. The per-topic groups are its bases, so a text is one member, `S::of(item).rigPresets()`,
// and a misspelt name does not compile.
class S
    : public RigStrings,
      public AudioStrings,
      public MidiStrings,
      public LibraryStrings,
      public FactoryRigStrings,
      public BackingStrings,
      public PhoneStrings,
      public LessonsStrings,
      public SongStrings,
      public ProgramStrings,
      public ListeningStrings,
      public ResumeStrings,
      public WorkoutMoreStrings,
      public BestTempoStrings,
      public PlayModeStrings,
      public TechniqueStrings,
      public AudioStepStrings,
      public PitchStepStrings,
      public VoiceStrings,
      public VoiceExerciseStrings,
      public TakeCompareStrings,
      public TakeTargetStrings,
      public LiveVoiceStrings,
      public KeptTakeStrings,
      public ArrangementStrings,
      public AccountStrings,
      public PlayerStrings,
      public ToolsStrings,
      public FileStrings {
public:
    explicit S(bool french) : _french(french) {}

    // The text object for a view: French exactly when the language of the locale in force at the
    // item is French. The locale is the nearest "locale" property up the item tree and its window
    // (the app frame sets it), else the application's default locale.
    static S of(const QObject* context);
    static S of(const QLocale& locale);

    // The language test: true when the locale's language code, after the replacement of deprecated
    // language subtags by their preferred ones, is "fr".
    static bool isFrench(const QLocale& locale);
    // The same test on a BCP 47 tag or locale name ("fr-CA", "fr_CA", "iw"), as the platform's
    // preferred locales give them.
    static bool isFrench(const QString& languageTag);

    bool french() const { return _french; }

    QString cancel() const;
    QString close() const;
    QString save() const;
    QString replace() const;
    QString rename() const;
    QString search() const;
    QString start() const;
    QString stop() const;
    QString resume() const;
    QString next() const;
    QString previous() const;
    QString finish() const;
    QString tryAgain() const;
    QString rigSection() const;
    QString lessonsSection() const;
    QString achievementsSection() const;
    QString guitarSection() const;
    QString toolsSection() const;
    QString preAlpha() const;
    QString preAlphaNote() const;
    QString level(Level value) const;
    QString kindOne(LessonKind value) const;
    QString kind(LessonKind value) const;
    QString subject(const QString& key) const;
    QString subjectGroup(const QString& name) const;

private:
    bool _french;
};

}  // namespace ondrel::app

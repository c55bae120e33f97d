// Every notice of the preset book, in both languages, with its arguments put in.
#include "app/rig/preset_notices.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ondrel::app {
namespace {

// Builds the preset notices as plain strings in English and French and compares them word for word
// with the expected text. The first test fills a table once, when both PresetNotices objects have
// put the arguments in, then walks it with one loop, so a new notice needs only a new row. The
// second test guards the filling itself against names that look like placeholders.
TEST(PresetNotices, everyNoticeInEnglishAndFrench) {
    const PresetNotices en(false), fr(true);
    // Rows are filled by position: got English, got French, wanted English, wanted French. All
    // four are strings, so a swapped pair still compiles and shows up only as a failed comparison.
    struct Row {
        std::string english;
        std::string french;
        std::string wantedEnglish;
        std::string wantedFrench;
    };
    // Notices whose grammar depends on a count have two rows. setAside(1) says "A preset ... It
    // was" and setAside(2) says "2 presets ... They were"; sessionBackWithout does the same by the
    // number of names and joins them as "A, B". Details such as "too many blocks" are expected
    // untranslated inside the French sentence.
    const std::vector<Row> rows = {
        {en.setAside(1), fr.setAside(1), "A preset could not be read. It was set aside.",
         "Un preset n’a pas pu être lu. Il a été mis de côté."},
        {en.setAside(2), fr.setAside(2), "2 presets could not be read. They were set aside.",
         "2 presets n’ont pas pu être lus. Ils ont été mis de côté."},
        {en.loadedWithLooper("Loops"), fr.loadedWithLooper("Loops"),
         "Loops is loaded. The looper's recordings are not saved: it starts empty.",
         "Loops est chargé. Les enregistrements du looper ne sont pas sauvés : il démarre vide."},
        {en.needsGear("Gone", "0123456789abcdef"), fr.needsGear("Gone", "0123456789abcdef"),
         "Gone needs a piece of gear that is not here (0123456789abcdef), so nothing was changed.",
         "Gone a besoin d’un matériel absent (0123456789abcdef), donc rien n’a changé."},
        {en.notLoaded("Big", "too many blocks"), fr.notLoaded("Big", "too many blocks"),
         "Big could not be loaded: too many blocks", "Big n’a pas pu être chargé : too many blocks"},
        {en.readOnly("Fuzz lead"), fr.readOnly("Solo fuzz"),
         "Fuzz lead ships with the app and cannot be changed: duplicate it to make it yours.",
         "Solo fuzz est fourni avec l’app et ne peut pas être modifié : duplique-le pour en faire le tien."},
        {en.snapshotNotOfRig("Lead", "Snaps"), fr.snapshotNotOfRig("Lead", "Snaps"),
         "Lead is not of this rig: load Snaps to use it.", "Lead n’est pas de ce rig : charge Snaps pour l’utiliser."},
        {en.snapshotNeedsCapture("Lead", "00000000000000aa"), fr.snapshotNeedsCapture("Lead", "00000000000000aa"),
         "Lead needs a capture that is not here (00000000000000aa), so nothing was changed.",
         "Lead a besoin d’une capture absente (00000000000000aa), donc rien n’a changé."},
        {en.snapshotNotBuilt("Lead", "Amp", "the engine did not answer"),
         fr.snapshotNotBuilt("Lead", "Amp", "the engine did not answer"),
         "Lead needs Amp, which could not be built (the engine did not answer), so nothing was changed.",
         "Lead a besoin de Amp, qui n’a pas pu être construit (the engine did not answer), donc rien n’a changé."},
        {en.copyName("Crunch"), fr.copyName("Crunch"), "Crunch copy", "Crunch (copie)"},
        {en.sessionNeedsTone3000(), fr.sessionNeedsTone3000(),
         "The last session needs TONE3000 models. Load a saved preset to reconnect.",
         "La dernière session nécessite des modèles TONE3000. Chargez un preset enregistré pour vous reconnecter."},
        {en.sessionBackWithout({"My capture"}), fr.sessionBackWithout({"Ma capture"}),
         "The last session is back without My capture: it is not here any more. It is kept as it was until you load "
         "a preset.",
         "La dernière session est revenue sans Ma capture : il n’est plus là. Elle est gardée telle quelle jusqu’à ce "
         "que vous chargiez un preset."},
        {en.sessionBackWithout({"A", "B"}), fr.sessionBackWithout({"A", "B"}),
         "The last session is back without A, B: they are not here any more. It is kept as it was until you load a "
         "preset.",
         "La dernière session est revenue sans A, B : ils ne sont plus là. Elle est gardée telle quelle jusqu’à ce que "
         "vous chargiez un preset."},
    };
    // EXPECT rather than ASSERT keeps the loop going, so one run reports each wrong wording and
    // not just the first.
    for (const Row& row : rows) {
        EXPECT_EQ(row.english, row.wantedEnglish);
        EXPECT_EQ(row.french, row.wantedFrench);
    }
}

// Arguments that look like placeholders must come out unchanged. Filling one mark after another
// over the whole text would also search the arguments already put in, and would replace the
// {detail} inside the name with the detail.
TEST(PresetNotices, aNameWithBracesIsPutInAsItStands) {
    EXPECT_EQ(PresetNotices(false).notLoaded("{detail} rig", "{name}"), "{detail} rig could not be loaded: {name}");
}

}  // namespace
}  // namespace ondrel::app

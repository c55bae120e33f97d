/*
 * Turns the voices of a shelf into the maps a card view shows, and remembers which cards are
 * unfolded. No card is cached: cards() reads the shelf at each call, and the shelf's changed
 * signal, passed on as the model's own, tells a bound view to ask again. Reading the stored
 * reports and writing the measure rows is shared with the References tab.
 */
#include "app/ui/voice_kept/voice_kept.hpp"

#include "app/l10n/strings.hpp"
#include "app/ui/voice_references/voice_references.hpp"
#include "app/voice/profile.hpp"

#include <QStringList>
#include <QVariantMap>

#include <cmath>
#include <exception>

namespace ondrel::app {

QString keptLength(double seconds) { return voiceLength(seconds); }

QString keptSummary(const VoiceItem& item, bool french) {
    const S s(french);
    QStringList parts{keptLength(item.seconds)};
    if (item.report) {
        // A report that cannot be read costs the card only its notes part; the length still shows.
        try {
            const TakeReport report(item.report);
            parts << s.keptNotes(static_cast<int>(report.notes().size()));
        } catch (const std::exception&) {
        }
    }
    // The share is a fraction, so 0.834 is written as 83. storedProfile turns a failed read into
    // none, so no try is needed here.
    if (const std::optional<SingingProfile> profile = storedProfile(item, true))
        if (const std::optional<double> within = (*profile)[ProfileMeasure::heldWithin25])
            parts << s.keptWithin(static_cast<int>(std::llround(*within * 100)));
    return parts.join(QStringLiteral("  \u00B7  "));
}

KeptTakesModel::KeptTakesModel(QObject* parent) : QObject(parent) {}

void KeptTakesModel::setShelf(QObject* shelf) {
    auto* typed = qobject_cast<VoiceShelf*>(shelf);
    if (typed == shelf_) return;
    // Cut by the stored handle before shelf_ changes, or the old shelf would go on refreshing this
    // model. On the first call the handle is empty and disconnect does nothing.
    disconnect(listening_);
    shelf_ = typed;
    if (shelf_) listening_ = connect(shelf_, &VoiceShelf::changed, this, &KeptTakesModel::changed);
    emit shelfChanged();
    emit changed();
}

QVariantList KeptTakesModel::cards() const {
    QVariantList out;
    if (!shelf_) return out;
    const bool french = S::of(this).french();
    // measureRows wants a non-const QObject as its context, which a const getter cannot pass
    // directly.
    auto* self = const_cast<KeptTakesModel*>(this);
    for (const VoiceItem& voice : shelf_->voices()) {
        const QString id = QString::fromStdString(voice.id);
        const std::optional<SingingProfile> profile = storedProfile(voice, true);
        out.append(QVariantMap{
            {QStringLiteral("id"), id},
            {QStringLiteral("stamp"), keptStamp(voice.added)},
            {QStringLiteral("summary"), keptSummary(voice, french)},
            {QStringLiteral("peaks"), QVariant::fromValue(peaksOf(voice.peaks))},
            {QStringLiteral("analysed"), profile.has_value()},
            {QStringLiteral("measures"), profile ? measureRows(profileRows(*profile), self) : QVariantList()},
            {QStringLiteral("expanded"), expanded_.contains(id)},
        });
    }
    return out;
}

void KeptTakesModel::toggle(const QString& voiceId) {
    if (!expanded_.remove(voiceId)) expanded_.insert(voiceId);
    emit changed();
}

}  // namespace ondrel::app

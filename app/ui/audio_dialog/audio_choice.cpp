/*
 * Turns option lists and interface-table entries into the texts and values that the audio dialogs
 * show. A Choice is a plain snapshot: toMap flattens it for QML, and changes() checks an index
 * that comes back before it is acted on. The free functions look up a device by its name in the
 * interface table and leave out whatever the table does not have.
 */
#include "app/ui/audio_dialog/audio_choice.hpp"

#include "app/engine/audio_route.hpp"
#include "app/engine/interfaces.hpp"
#include "app/l10n/strings.hpp"
#include "app/l10n/text_format.hpp"

#include <QStringList>
#include <QUrl>

namespace ondrel::app {

// With equal values the first one wins. A current value that is not among the options gives -1 as
// well.
int Choice::currentIndex() const {
    if (!current) return -1;
    for (std::size_t i = 0; i < options.size(); ++i) {
        if (options[i].first == *current) return static_cast<int>(i);
    }
    return -1;
}

QString Choice::plainText(const S& texts) const {
    const int index = currentIndex();
    if (index >= 0) return options[static_cast<std::size_t>(index)].second;
    if (!options.empty()) return options.front().second;
    return texts.audioSetByEngine();
}

bool Choice::changes(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= options.size()) return false;
    // Without a current value, picking any option in range counts as a change.
    return !current || options[static_cast<std::size_t>(index)].first != *current;
}

QVariantMap Choice::toMap(const S& texts) const {
    QStringList shown;
    QVariantList values;
    // Both lists are filled in one pass, so an index means the same option in each.
    for (const auto& [value, text] : options) {
        values.push_back(value);
        shown.push_back(text);
    }
    return {{QStringLiteral("label"), label},
            {QStringLiteral("texts"), shown},
            {QStringLiteral("values"), values},
            {QStringLiteral("currentIndex"), currentIndex()},
            {QStringLiteral("dropDown"), dropDown()},
            {QStringLiteral("plainText"), plainText(texts)}};
}

QString deviceLabel(const Port& port, bool french) {
    QString label = QString::fromStdString(port.name);
    if (knownInterface(port.name)) label += QStringLiteral("  ★");
    if (const std::optional<InterfaceSpec> entry = interfaceFor(port.name)) {
        label += QStringLiteral("  ·  ");
        if (entry->estimate) label += QStringLiteral("≈");
        label += QString::fromStdString(entry->level(french));
    }
    return label;
}

QString interfaceNote(const std::optional<std::string>& deviceName, const S& texts) {
    if (!deviceName) return {};
    const std::optional<InterfaceSpec> entry = interfaceFor(*deviceName);
    if (!entry) return {};
    QStringList sentences{texts.audioInterfaceLevel(QString::fromStdString(entry->level(texts.french())),
                                                    text_format::decimal(entry->peakVolts(), 2, texts.french(), false))};
    // French falls back to the general note when the entry has no French one.
    const std::string& note = texts.french() && !entry->noteFr.empty() ? entry->noteFr : entry->note;
    if (!note.empty()) sentences << QString::fromStdString(note);
    const QUrl source(QString::fromStdString(entry->source));
    QString host = source.host();
    // A source without a host, such as an empty one, adds no sentence.
    if (!host.isEmpty()) {
        if (const qsizetype at = host.indexOf(QStringLiteral("www.")); at >= 0) host.remove(at, 4);
        sentences << texts.audioInterfaceSource(host);
    }
    return sentences.join(u' ');
}

// The pointer leads into the given vector and holds only until that vector changes or goes away.
const Port* portWithId(const std::vector<Port>& ports, const std::string& id) {
    for (const Port& port : ports) {
        if (port.id == id) return &port;
    }
    return nullptr;
}

}  // namespace ondrel::app

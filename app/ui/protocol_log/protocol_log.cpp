/*
 * Turns the rig controller's log into list rows without copying a line: rows_ holds sequence
 * numbers, and text is looked up and cut when a view asks for it. total_, the count of lines
 * numbered since the last reset, maps a number back to its place in the log. A new line goes
 * through _added(), which trims and inserts rows; another rig or meter setting goes through
 * _reset(), which numbers the log afresh.
 */
#include "app/ui/protocol_log/protocol_log.hpp"

#include "app/engine/mock_engine.hpp"

#include <algorithm>

namespace ondrel::app {

ProtocolLogModel::ProtocolLogModel(QObject* parent) : QAbstractListModel(parent) {}

RigController* ProtocolLogModel::rig() const { return rig_.data(); }

void ProtocolLogModel::setRig(RigController* rig) {
    if (rig == rig_) return;
    // The old link goes first: a line from the old rig would otherwise still raise total_, which
    // numbers the new rig's log from here on.
    disconnect(listener_);
    rig_ = rig;
    if (rig_) listener_ = connect(rig_, &RigController::logChanges, this, &ProtocolLogModel::_added);
    _reset();
    emit rigChanged();
    emit delayChanged();
}

void ProtocolLogModel::setMeters(bool shown) {
    if (shown == meters_) return;
    meters_ = shown;
    _reset();
    emit metersChanged();
}

MockEngine* ProtocolLogModel::mock() const {
    return rig_ ? dynamic_cast<MockEngine*>(&rig_->transport()) : nullptr;
}

int ProtocolLogModel::delay() const {
    const MockEngine* engine = mock();
    return engine ? static_cast<int>(engine->delay().count()) : 0;
}

void ProtocolLogModel::setDelay(int milliseconds) {
    MockEngine* engine = mock();
    if (engine == nullptr || milliseconds == delay()) return;
    engine->setDelay(Millis(milliseconds));
    emit delayChanged();
}

int ProtocolLogModel::delayIndex() const {
    const int now = delay();
    // A delay need not be on the list: 200 gives 2, while 75 gives -1.
    const auto* found = std::find(std::begin(delays), std::end(delays), now);
    return found == std::end(delays) ? -1 : static_cast<int>(found - std::begin(delays));
}

QStringList ProtocolLogModel::delayTexts() const {
    QStringList shown;
    for (const int ms : delays) shown << QString::number(ms) + QStringLiteral(" ms");
    return shown;
}

void ProtocolLogModel::chooseDelay(int index) {
    if (index >= 0 && index < static_cast<int>(std::size(delays))) setDelay(delays[index]);
}

QString ProtocolLogModel::_lineText(const S& texts, const std::string& line) {
    const QString whole = QString::fromStdString(line);
    if (whole.size() <= longestLine) return whole;
    qsizetype cut = longestLine;
    // A high surrogate in the last kept unit has its low half just past the cut, so one unit less
    // leaves out the whole pair.
    if (whole.at(cut - 1).isHighSurrogate()) --cut;
    return texts.audioTruncatedLine(whole.first(cut), static_cast<int>(whole.size()));
}

const LogEntry* ProtocolLogModel::_entry(std::uint64_t sequence) const {
    if (!rig_) return nullptr;
    const std::deque<LogEntry>& log = rig_->log();
    // With total_ at 10 and 4 entries kept, the log holds 6 to 9, so 8 is at position 2. A number
    // outside that range, such as a row whose line has just left, gives null.
    const std::uint64_t first = total_ - log.size();
    if (sequence < first || sequence >= total_) return nullptr;
    return &log[static_cast<std::size_t>(sequence - first)];
}

std::vector<std::uint64_t> ProtocolLogModel::_rows() const {
    std::vector<std::uint64_t> rows;
    if (!rig_) return rows;
    const std::deque<LogEntry>& log = rig_->log();
    const std::uint64_t first = total_ - log.size();
    for (std::size_t i = log.size(); i-- > 0;) {
        if (!meters_ && log[i].isMeters()) continue;
        rows.push_back(first + i);
    }
    return rows;
}

void ProtocolLogModel::_reset() {
    beginResetModel();
    total_ = rig_ ? rig_->log().size() : 0;
    rows_ = _rows();
    endResetModel();
}

void ProtocolLogModel::_added() {
    // Counts on one call per added line. Meter lines count even while hidden, since they take a
    // place in the log too.
    ++total_;
    std::vector<std::uint64_t> rows = _rows();
    // New lines come in at the front (row 0), lines gone from the log leave at the end.
    std::size_t fresh = 0;
    while (fresh < rows.size() && (rows_.empty() || rows[fresh] > rows_.front())) ++fresh;
    std::size_t kept = rows.size() - fresh;
    if (kept > rows_.size()) {
        _reset();
        return;
    }
    if (kept < rows_.size()) {
        beginRemoveRows(QModelIndex(), static_cast<int>(kept), static_cast<int>(rows_.size() - 1));
        rows_.resize(kept);
        endRemoveRows();
    }
    if (fresh > 0) {
        beginInsertRows(QModelIndex(), 0, static_cast<int>(fresh - 1));
        rows_.insert(rows_.begin(), rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(fresh));
        endInsertRows();
    }
}

int ProtocolLogModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant ProtocolLogModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) return {};
    const LogEntry* entry = _entry(rows_[static_cast<std::size_t>(index.row())]);
    if (entry == nullptr) return {};
    if (role == outgoingRole) return entry->outgoing;
    if (role == textRole || role == Qt::DisplayRole) return _lineText(texts(), entry->line);
    return {};
}

QHash<int, QByteArray> ProtocolLogModel::roleNames() const {
    return {{outgoingRole, "outgoing"}, {textRole, "text"}};
}

}  // namespace ondrel::app

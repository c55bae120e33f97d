/*
 * Turns voice readings into a scrolling pitch picture, a one-line text reading and a list of
 * measured values. The page's polled and changed signals lead to refresh, which takes a fresh
 * frame from the page, stores it and schedules a repaint; paint then draws from that stored frame
 * alone. The vertical window comes from traceLow and the note each reading is judged against from
 * traceReference, so picture and colours follow the same frame. The readout works on its own list
 * of readings but applies the same 25-cent tolerance. ProfileMeasures is a separate flat list
 * model that also decides which row carries the tone heading.
 */
#include "app/ui/voice/voice_trace.hpp"

#include "app/l10n/strings.hpp"
#include "app/ui/voice/voice_page.hpp"
#include "app/voice/follow.hpp"

#include <QFont>
#include <QFontMetricsF>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace ondrel::app {

namespace {

// Semitones shown from the bottom edge to the top.
constexpr double span = 14;
// Must agree with the 25-cent tests in paintTrace and readoutOf, or the drawn band and the in-band
// verdict would part.
constexpr double band = 0.25;  // semitones either side of a note

QColor withAlpha(QColor colour, double alpha) {
    colour.setAlphaF(static_cast<float>(alpha));
    return colour;
}

}  // namespace

// The bottom MIDI value of the window, centred on the melody's range, else the target, else the
// median of the voiced readings, else 57. A melody from 60 to 67 has its centre at 63.5 and gives
// 56.5, so 56.5 to 70.5 is shown.
double traceLow(const TraceFrame& frame) {
    double centre = 57;
    if (frame.melody && !frame.melody->empty()) {
        const auto [lowest, highest] = std::minmax_element(frame.melody->begin(), frame.melody->end(),
                                                           [](const TimedNote& a, const TimedNote& b) { return a.midi < b.midi; });
        centre = (lowest->midi + highest->midi) / 2.0;
    } else if (frame.target) {
        centre = *frame.target;
    } else {
        std::vector<double> pitches;
        for (const PitchSample& reading : frame.readings)
            if (reading.midi) pitches.push_back(*reading.midi);
        if (!pitches.empty()) {
            // The median keeps a few stray readings from shifting the window as a mean would; an
            // even count takes the upper of the middle two.
            std::sort(pitches.begin(), pitches.end());
            centre = pitches[pitches.size() / 2];
        }
    }
    return centre - span / 2;
}

// With a melody the fixed target is never used: between notes there is no reference at all.
std::optional<int> traceReference(const TraceFrame& frame, double time) {
    if (!frame.melody) return frame.target;
    const std::optional<TimedNote> note = Follow::sounding(*frame.melody, frame.start, time);
    if (!note) return std::nullopt;
    return note->midi;
}

void paintTrace(QPainter& painter, QSizeF size, const TraceFrame& frame, const TraceInks& inks) {
    const double w = size.width();
    const double h = size.height();
    const double low = traceLow(frame);
    const bool melody = frame.melody.has_value();
    // With a melody, three seconds to come are kept free on the right. With frame.seconds at 12
    // the present stands at 1 - 3/12, three quarters of the width; without a melody it is the
    // right edge.
    const double lead = melody ? 3 : 0;
    // Pixel y grows downwards, so low lands on h and low + span on 0.
    const auto y = [&](double m) { return h * (1 - (m - low) / span); };
    const auto x = [&](double t) { return w * (1 - (frame.now + lead - t) / frame.seconds); };
    painter.setRenderHint(QPainter::Antialiasing, true);

    // The note grid, naturals labelled.
    QFont font(QStringLiteral("Roboto"));
    font.setPointSizeF(11);
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    for (int i = static_cast<int>(std::floor(low)); i <= static_cast<int>(std::ceil(low + span)); ++i) {
        // Flooring a fractional low yields one note under the window: 56 for 56.5.
        if (i < low) continue;
        const QString name = QString::fromStdString(noteName(i));
        const bool sharp = name.contains(QLatin1Char('#'));
        const double line = y(i);
        painter.setPen(QPen(sharp ? withAlpha(inks.outline, 0.35) : inks.outline, 1));
        painter.drawLine(QPointF(0, line), QPointF(w, line));
        if (!sharp) {
            painter.setPen(inks.faint);
            painter.drawText(QPointF(6, line - 1 - metrics.descent()), name);
        }
    }

    // The target band.
    if (!melody && frame.target) {
        painter.fillRect(QRectF(QPointF(0, y(*frame.target + band)), QPointF(w, y(*frame.target - band))),
                         withAlpha(inks.signalInk, 0.18));
    }

    // The melody's notes and the line of the present.
    if (melody) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(inks.signalInk, 0.28));
        for (const TimedNote& note : *frame.melody) {
            // One pixel is taken off each end so that adjoining notes stay apart.
            const QRectF box(QPointF(x(frame.start + note.at) + 1, y(note.midi + band)),
                             QPointF(x(frame.start + note.at + note.beats) - 1, y(note.midi - band)));
            painter.drawRoundedRect(box, 3, 3);
        }
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(inks.faint, 1.5));
        painter.drawLine(QPointF(x(frame.now), 0), QPointF(x(frame.now), h));
    }

    // The sung pitch, broken where the voice stops or jumps more than 2 semitones.
    for (std::size_t i = 1; i < frame.readings.size(); ++i) {
        const PitchSample& first = frame.readings[i - 1];
        const PitchSample& second = frame.readings[i];
        if (!first.midi || !second.midi || std::abs(*first.midi - *second.midi) > 2) continue;
        const std::optional<int> reference = traceReference(frame, second.time);
        // The later reading decides the segment's colour; without a reference it gets the accent
        // ink.
        const bool inBand = reference && std::abs(*second.midi - *reference) * 100 <= 25;
        painter.setPen(QPen(inBand ? inks.signalInk : inks.accentInk, 3, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(x(first.time), y(*first.midi)), QPointF(x(second.time), y(*second.midi)));
    }
}

// Rounds before choosing the sign, so -0.4 reads "+0"; negative numbers bring their own minus.
QString signedWhole(double value) {
    const long long whole = std::llround(value);
    return (whole >= 0 ? QStringLiteral("+") : QString()) + QString::number(whole);
}

// Needs a frequency above zero for the logarithm. 450 Hz gives MIDI 69.39, so the nearest note is
// 69 and the offset +39 cents.
QString pitchReading(double hertz) {
    const double midi = 12 * std::log2(hertz / 440) + 69;
    const int nearest = static_cast<int>(std::lround(midi));
    return QString::fromStdString(noteName(nearest)) + QStringLiteral("  ") + signedWhole((midi - nearest) * 100);
}

QString readoutOf(const S& s, const std::vector<PitchSample>& readings, std::optional<int> note, bool withMelody,
                  std::optional<int> percent) {
    // Only the newest reading counts here: if it is unvoiced, the prompt replaces the whole line.
    if (readings.empty() || !readings.back().midi) return s.voiceSingToStart();
    const double last = *readings.back().midi;
    QString line;
    if (!note) {
        // Goes back from MIDI to hertz because pitchReading starts from a frequency.
        line = pitchReading(440 * std::pow(2.0, (last - 69) / 12));
    } else {
        line = s.voiceCentsFrom(QString::fromStdString(noteName(*note)), signedWhole((last - *note) * 100));
    }
    const QString dot = QStringLiteral("   ·   ");
    if (withMelody) {
        if (percent) line += dot + s.followShare(*percent);
    } else if (note) {
        int voiced = 0;
        int inBand = 0;
        for (const PitchSample& reading : readings) {
            if (!reading.midi) continue;
            ++voiced;
            if (std::abs(*reading.midi - *note) * 100 <= 25) ++inBand;
        }
        // The share waits for 21 voiced readings, since a few would make it jump. Unvoiced ones
        // are left out of the divisor: 18 in band of 24 voiced gives 75.
        if (voiced >= 21) line += dot + s.voiceInBand(static_cast<int>(std::lround(100.0 * inBand / voiced)));
    }
    return line;
}

TracePainter::TracePainter(QQuickItem* parent) : QQuickPaintedItem(parent) {}

QObject* TracePainter::pageObject() const { return page_.data(); }

void TracePainter::setPage(QObject* page) {
    // An object of another type casts to null and so counts as no page.
    VoicePage* voicePage = qobject_cast<VoicePage*>(page);
    if (voicePage == page_) return;
    // The old page's connections must go first, or it would keep triggering refreshes here.
    for (const QMetaObject::Connection& connection : connections_) QObject::disconnect(connection);
    connections_.clear();
    page_ = voicePage;
    if (voicePage) {
        connections_.push_back(connect(voicePage, &VoicePage::polled, this, &TracePainter::refresh));
        connections_.push_back(connect(voicePage, &VoicePage::changed, this, &TracePainter::refresh));
    }
    emit pageChanged();
    refresh();
}

void TracePainter::setInk(QColor& ink, const QColor& colour) {
    if (ink == colour) return;
    ink = colour;
    emit inksChanged();
    update();
}

void TracePainter::refresh() {
    // Without a page the last frame stays in place.
    if (page_) setFrame(page_->traceFrame());
}

void TracePainter::setFrame(TraceFrame frame) {
    frame_ = std::move(frame);
    update();
}

void TracePainter::paint(QPainter* painter) { paintTrace(*painter, size(), frame_, inks_); }

ProfileMeasures::ProfileMeasures(QObject* parent) : QAbstractListModel(parent) {}

void ProfileMeasures::setMeasures(std::vector<std::pair<ProfileMeasure, QString>> measures) {
    // The reset pair must enclose the swap so that views drop their old rows and read the new
    // ones.
    beginResetModel();
    measures_ = std::move(measures);
    endResetModel();
}

int ProfileMeasures::rowCount(const QModelIndex& parent) const {
    // A flat list: rows have no children.
    return parent.isValid() ? 0 : static_cast<int>(measures_.size());
}

bool ProfileMeasures::isTone(ProfileMeasure measure) {
    return measure == ProfileMeasure::cpps || measure == ProfileMeasure::h1h2 || measure == ProfileMeasure::alpha ||
           measure == ProfileMeasure::spr;
}

QString ProfileMeasures::headingAt(int row) const {
    if (row < 0 || row >= rowCount()) return {};
    // Only the first tone row gets the heading, so an earlier tone row rules this one out. With
    // tones at rows 3 and 4, row 3 carries it and row 4 returns empty.
    for (int i = 0; i < row; ++i)
        if (isTone(measures_[static_cast<std::size_t>(i)].first)) return {};
    if (!isTone(measures_[static_cast<std::size_t>(row)].first)) return {};
    return S::of(this).french() ? QStringLiteral("Timbre (voix brutes seulement, conditions de micro non garanties)")
                                : QStringLiteral("Tone (raw voices only, same microphone conditions not guaranteed)");
}

QVariant ProfileMeasures::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const auto& [measure, value] = measures_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case labelRole:
        return S::of(this).profileMeasure(measure);
    case valueRole:
        return value;
    case headingRole:
        return headingAt(index.row());
    default:
        return {};
    }
}

QHash<int, QByteArray> ProfileMeasures::roleNames() const {
    // These are the names QML delegates bind to, so renaming one breaks them without a compile
    // error.
    return {{labelRole, "label"}, {valueRole, "value"}, {headingRole, "heading"}};
}

}  // namespace ondrel::app

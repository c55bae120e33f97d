// The report panel on a report of the real engine host (--silent): a sung sound loaded as a take,
// analysed by the host, and read into the panel's cards.
#include "app/engine/clock.hpp"
#include "app/engine/process_transport.hpp"
#include "app/engine/tests/qt_app.hpp"
#include "app/l10n/strings.hpp"
#include "app/rig/rig_controller.hpp"
#include "app/rig/tests/wait_until.hpp"
#include "app/ui/tests/take_actions_fake.hpp"
#include "app/ui/voice/voice_report_cards.hpp"
#include "app/voice/wav_read.hpp"
#include "test_build.hpp"

#include <QCoroTask>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace ondrel::app::testing {
namespace {

// The results go through shared pointers, so the coroutine keeps their targets alive while it is
// suspended, even if the test has already returned. A null take is a possible result, so done says
// that loading has ended and out says whether it worked. The take is stored first, so whoever sees
// done can read it. The rig is a plain reference and has to outlive the loading.
QCoro::Task<> loadInto(RigController& rig, std::vector<std::uint8_t> wav, std::shared_ptr<std::shared_ptr<SungTake>> out,
                       std::shared_ptr<bool> done) {
    QCoro::Task<std::shared_ptr<SungTake>> loading = rig.loadVoice("sung", std::move(wav));
    std::shared_ptr<SungTake> take = co_await loading;
    *out = take;
    *done = true;
}

// Four held notes, A3 C4 E4 A4, of 0.8 s with a gentle vibrato and two harmonics, 0.15 s apart.
MonoSound sungNotes() {
    const std::uint32_t rate = 48000;
    std::vector<float> samples;
    for (const double hertz : {220.0, 261.63, 329.63, 440.0}) {
        double phase = 0;
        // 48000 * 8 / 10 is 38400 samples for each note, computed in whole numbers.
        for (std::size_t i = 0; i < rate * 8 / 10; ++i) {
            const double t = static_cast<double>(i) / rate;
            // The exponent swings by 0.3 / 12 of an octave, which is 30 cents either side of the
            // note, 5.5 times a second.
            const double wobble = hertz * std::pow(2.0, 0.3 / 12 * std::sin(2 * std::numbers::pi * 5.5 * t));
            // The phase is summed from the momentary frequency. Using wobble * t instead would
            // make the pitch swing grow with time.
            phase += 2 * std::numbers::pi * wobble / rate;
            // Linear fades of 30 ms at both ends avoid clicks: at t = 0.015 s the gain is 0.5.
            const double fade = std::min({1.0, t / 0.03, (0.8 - t) / 0.03});
            // The two sines add up to at most 0.4, well below full scale.
            samples.push_back(static_cast<float>(fade * (0.3 * std::sin(phase) + 0.1 * std::sin(2 * phase))));
        }
        // 7200 silent samples follow each note, the last one too.
        samples.insert(samples.end(), rate * 15 / 100, 0.0f);
    }
    return MonoSound(std::move(samples), rate);
}

TEST(ReportPanelOnHost, aReportOfTheRealEngineFillsTheCards) {
    const QString path = QStringLiteral(ONDREL_BIN_DIR "/ondrel-studio-host");
    if (!QFile::exists(path)) GTEST_SKIP() << "the engine host is not built";
    ensureQtApp();
    std::unique_ptr<ProcessTransport> transport =
        QCoro::waitFor(ProcessTransport::start(path, {QStringLiteral("--silent")}, [](const QString&) {}));
    // The rig refers to the transport and the clock, so it is declared after them and destroyed
    // before them.
    QtClock clock;
    RigController rig(*transport, clock);
    // The capabilities arrive from the host process through the event loop; loading starts once
    // they are known.
    ASSERT_TRUE(waitUntil([&] { return rig.capabilities().has_value(); }));

    auto take = std::make_shared<std::shared_ptr<SungTake>>();
    auto done = std::make_shared<bool>(false);
    // The returned task is dropped; a QCoro task starts at the call and goes on without its
    // handle.
    loadInto(rig, sungNotes().toWav(), take, done);
    ASSERT_TRUE(waitUntil([&] { return *done; }));
    ASSERT_TRUE(*take);
    // The take exists before its analysis is finished, so the report needs a wait of its own.
    ASSERT_TRUE(waitUntil([&] { return (*take)->report != nullptr; }));

    FakeTakeActions actions;
    actions.state_.take = *take;
    const TakeReport& report = *(*take)->report;
    ASSERT_FALSE(report.notes().empty());
    actions.state_.note = report.notes().front();
    // The selection spans the whole take, so the summary card counts every note of the report; the
    // last check relies on this.
    actions.state_.selection = std::pair{0.0, (*take)->seconds};
    const std::vector<ReportCard> cards = reportCards(S(false), actions);

    std::vector<std::string> keys;
    for (const ReportCard& card : cards) keys.push_back(card.key);
    const std::vector<std::string> sections = {
        "take-section-intonation", "take-section-vibrato",  "take-section-legato",   "take-section-tone",
        "take-section-resonance",  "take-section-pronunciation", "take-section-dynamics", "take-section-rhythm",
        "take-section-range",      "take-section-quality"};
    // Finds the first section and compares the run from there, so the ten cards have to follow one
    // another in this order with nothing between them.
    auto at = std::find(keys.begin(), keys.end(), sections.front());
    ASSERT_NE(at, keys.end());
    EXPECT_TRUE(std::equal(sections.begin(), sections.end(), at));
    // A picked note and a selected stretch come first, in this order, and the gestures hint ends
    // the panel.
    EXPECT_EQ(keys.front(), "take-note");
    EXPECT_EQ(keys[1], "take-summary");
    EXPECT_EQ(keys.back(), "take-gestures");
    // A take loaded from a file is judged against neither a melody nor the click.
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "take-target"), 0);

    // The reference points into cards, and the key has to be present because the result of the
    // search is dereferenced unchecked.
    auto card = [&](const std::string& key) -> const ReportCard& {
        return *std::find_if(cards.begin(), cards.end(), [&](const ReportCard& c) { return c.key == key; });
    };
    // The held notes ran from A3 to A4, and every measure the host sent is a number here.
    const ReportCard& range = card("take-section-range");
    // The lowest note was sung at 220 Hz and the highest at 440 Hz, one octave apart.
    EXPECT_EQ(range.rows[0].value, u"A3 \u2013 A4") << report.report().dump();
    const ReportCard& intonation = card("take-section-intonation");
    EXPECT_TRUE(intonation.rows[0].value.endsWith(u" cents")) << intonation.rows[0].value.toStdString();
    EXPECT_TRUE(intonation.rows[0].ink.has_value());
    // Four rows, without the fifth one that a take sung against the click gets.
    EXPECT_EQ(card("take-section-rhythm").rows.size(), 4u);
    EXPECT_NE(card("take-section-quality").rows[3].value, u"\u2014");
    const ReportCard& summary = card("take-summary");
    EXPECT_TRUE(summary.title.endsWith(QStringLiteral("%1 note(s)").arg(report.notes().size())))
        << summary.title.toStdString();
}

}  // namespace
}  // namespace ondrel::app::testing

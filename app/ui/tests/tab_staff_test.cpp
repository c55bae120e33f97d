// The staff band painted into images, with the painter's own record of what it drew: clef and
// signatures, heads on their steps with ledger lines, accidentals once per step and bar, dots,
// stems, flags, beams and their partial beams, harmonics at their sounding pitch, and notes
// without a pitch left off.
#include "app/engine/tests/qt_app.hpp"
#include "app/lessons/tab.hpp"
#include "app/protocol/json.hpp"
#include "app/ui/tab_view/tab_paint.hpp"
#include "app/ui/tab_view/tab_staff.hpp"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace ondrel::app {
namespace {

namespace tp = tab_paint;
namespace ts = tab_staff;

constexpr char32_t clef = 0xE050, halfHead = 0xE0A3, blackHead = 0xE0A4, dot = 0xE1E7;
constexpr char32_t flag8Down = 0xE241, flag16Down = 0xE243;
constexpr char32_t flat = 0xE260, sharp = 0xE262;

Tab staffTabOf(const std::string& json) { return Tab::fromJson(Json::parse(json)); }
// A tab whose bars are followed by three bars of rests, so that only its first pass shows notes
// in the band.
Tab firstPass(std::string json) {
    json.insert(json.rfind("]}"), R"(,"- - - -","- - - -","- - - -")");
    return staffTabOf(json);
}

struct Painted {
    QImage image;
    ts::StaffLog log;
};

Painted staff(const Tab& tab, double c, double w = 800) {
    Painted out{QImage(static_cast<int>(w), 110, QImage::Format_ARGB32), {}};
    out.image.fill(QColor::fromRgba(tp::paper));
    QPainter p(&out.image);
    ts::paintStaff(p, QSizeF(w, 110), tab, c, &out.log);
    p.end();
    if (const char* dir = std::getenv("ONDREL_SHOTS")) {
        static int n = 0;
        out.image.save(QString::fromUtf8(dir) + QStringLiteral("/staff-%1.png").arg(++n));
    }
    return out;
}

constexpr double t = 80;  // the bottom line of a 110-high band
double y(int step) { return ts::stepY(step, t); }

std::vector<ts::StaffLog::Glyph> glyphsOf(const ts::StaffLog& log, char32_t code, double fromX = -1e9) {
    std::vector<ts::StaffLog::Glyph> out;
    for (const auto& g : log.glyphs)
        if (g.code == code && g.at.x() >= fromX) out.push_back(g);
    return out;
}

// The vertical lines of a width drawn at x (stems).
int stemsAt(const ts::StaffLog& log, double x) {
    int n = 0;
    for (const auto& l : log.lines)
        if (l.width == 1.4 && l.a.x() == l.b.x() && std::abs(l.a.x() - x) < 1e-9) ++n;
    return n;
}

class TabStaffTest : public ::testing::Test {
  public:
    void SetUp() override { testing::ensureQtApp(); }
};

TEST_F(TabStaffTest, lowEUnderThreeLedgerLines) {
    const Tab tab = firstPass(R"({"bars":["6.0 - - -"]})");
    const double c = -2;
    const Painted drawn = staff(tab, c);
    const double g = tp::xOf(0, c, 800) + 8;
    const auto heads = glyphsOf(drawn.log, blackHead);
    ASSERT_EQ(heads.size(), 1u);
    EXPECT_DOUBLE_EQ(heads[0].at.x(), g - ts::headHalf);
    EXPECT_DOUBLE_EQ(heads[0].at.y(), y(23));
    EXPECT_EQ(heads[0].colour, tp::ink);
    std::vector<double> ledgers;
    for (const auto& l : drawn.log.lines)
        if (l.width == 1.4 && l.a.y() == l.b.y()) {
            EXPECT_DOUBLE_EQ(l.a.x(), g - 8);
            EXPECT_DOUBLE_EQ(l.b.x(), g + 8);
            ledgers.push_back(l.a.y());
        }
    EXPECT_EQ(ledgers, (std::vector<double>{y(28), y(26), y(24)}));
    EXPECT_EQ(ledgers, (std::vector<double>{88, 96, 104}));
    // In pixels: a ledger line left of the head, the head itself, and a space above it.
    auto dark = [&](int px, int py) { return qRed(drawn.image.pixel(px, py)) < 170; };
    EXPECT_TRUE(dark(static_cast<int>(g) - 7, 88) || dark(static_cast<int>(g) - 7, 87));
    EXPECT_TRUE(dark(static_cast<int>(g), 108));
    EXPECT_FALSE(dark(static_cast<int>(g), 100));
    // The clef on the G line, in played ink.
    const auto clefs = glyphsOf(drawn.log, clef);
    ASSERT_EQ(clefs.size(), 1u);
    EXPECT_EQ(clefs[0].at, QPointF(6, t - 8));
    EXPECT_EQ(clefs[0].colour, tp::playedInk);
}

TEST_F(TabStaffTest, barsScrollingUnderTheClefAreCutOffAtItsRightEdge) {
    // Low E quarters (three ledger lines, a stem) and quarter rests, scrolled so that a bar line
    // and a first step stand over the clef: left of its right edge the two pictures are the same,
    // the staff's own marks alone; right of it the notes show.
    const double c = 4 + (800 / 4.0 - 8) / 72;  // bar 2 starts at x 8, its first head at 16
    const Painted notes = staff(staffTabOf(R"({"bars":["6.0 6.0 6.0 6.0"]})"), c);
    const Painted rests = staff(staffTabOf(R"({"bars":["- - - -"]})"), c);
    ASSERT_GT(ts::clefRight(), 24);
    int differing = 0;
    for (int x = 0; x < static_cast<int>(ts::clefRight()); ++x)
        for (int row = 0; row < 110; ++row)
            if (notes.image.pixel(x, row) != rests.image.pixel(x, row)) ++differing;
    EXPECT_EQ(differing, 0) << "marks of the bars over the clef";
    ASSERT_EQ(glyphsOf(notes.log, clef).size(), 1u);
    const int g = static_cast<int>(tp::xOf(5, c, 800) + 8);  // the next step's head
    EXPECT_LT(qRed(notes.image.pixel(g, 108)), 170);
    EXPECT_GT(qRed(rests.image.pixel(g, 108)), 170);
}

TEST_F(TabStaffTest, keyAndTimeSignatures) {
    struct Case {
        const char* key;
        char32_t sign;
        int step;
        double timeX;
    };
    for (const Case& k : {Case{"C", 0, 0, 34}, Case{"G", sharp, 38, 46}, Case{"F", flat, 34, 46}, Case{"Eb", flat, 34, 34 + 27 + 3}}) {
        const Tab tab = staffTabOf(std::string(R"({"key":")") + k.key + R"(","bars":["-*4"]})");  // nothing scrolls under the signature
        const Painted drawn = staff(tab, 0.5);
        // The upper 4 is centred in the signature's width: at its left edge.
        const auto fours = glyphsOf(drawn.log, 0xE084);
        ASSERT_EQ(fours.size(), 2u) << k.key;
        EXPECT_DOUBLE_EQ(fours[0].at.x(), k.timeX) << k.key;
        EXPECT_DOUBLE_EQ(fours[0].at.y(), t - 24);
        EXPECT_DOUBLE_EQ(fours[1].at.y(), t - 8);
        if (k.sign != 0) {
            const auto signs = glyphsOf(drawn.log, k.sign);
            ASSERT_FALSE(signs.empty()) << k.key;
            EXPECT_EQ(signs[0].at, QPointF(34, y(k.step))) << k.key;
            EXPECT_EQ(glyphsOf(drawn.log, k.sign == sharp ? flat : sharp).size(), 0u) << k.key;
        }
        // In pixels: the first inked column of the signature's upper digit.
        int first = -1;
        for (int x = static_cast<int>(k.timeX) - (k.sign == sharp ? 3 : 6); x < 80 && first < 0; ++x)
            for (int row = 58; row <= 62; ++row)
                if (qRed(drawn.image.pixel(x, row)) < 150) {
                    first = x;
                    break;
                }
        if (k.sign == 0 || k.sign == sharp) {
            EXPECT_NEAR(first, k.timeX, 1) << k.key;
        }
    }
}

TEST_F(TabStaffTest, signatureChangeShowsAtTheBarAndAtEveryPass) {
    const Tab tab = staffTabOf(R"({"bars":["- - - -","- - -"],"meters":[{"bar":2,"beats":3}]})");
    const double c = -2;
    const Painted drawn = staff(tab, c, 1600);
    const double w = ts::timeSignatureWidth(3, 4);
    auto threesAt = [&](double x) {
        int n = 0;
        for (const auto& g : glyphsOf(drawn.log, 0xE083))
            if (std::abs(g.at.x() - x) < 1e-9 && g.at.y() == t - 24) ++n;
        return n;
    };
    // Under the cursor is the last bar (3/4) of the pass before: the start shows 3/4.
    EXPECT_EQ(threesAt(34 + (w - ts::advance(0xE083)) / 2), 1);
    // Bar 2 starts at 4: its 3/4 ends 3 before it; bar 1 of the next pass (at 7) shows 4/4 again.
    EXPECT_EQ(threesAt(tp::xOf(4, c, 1600) - 3 - w + (w - ts::advance(0xE083)) / 2), 1);
    int fours = 0;
    for (const auto& g : glyphsOf(drawn.log, 0xE084))
        if (g.at.y() == t - 24 && std::abs(g.at.x() - (tp::xOf(7, c, 1600) - 3 - ts::advance(0xE084))) < 1e-9) ++fours;
    EXPECT_EQ(fours, 1);
}

TEST_F(TabStaffTest, accidentalsOncePerStepAndBarTiesNone) {
    // F#5 twice (one sharp), F#6 (its own), then across the bar line a tied F#5 (none).
    const Tab tab = firstPass(R"({"bars":["1.2 1.2 1.14 1.2","1.2t - - -"]})");
    const double c = -2;
    const Painted drawn = staff(tab, c, 1200);
    const auto sharps = glyphsOf(drawn.log, sharp, 60);
    ASSERT_EQ(sharps.size(), 2u);
    const double g0 = tp::xOf(0, c, 1200) + 8;
    const double g2 = tp::xOf(2, c, 1200) + 8;
    EXPECT_EQ(sharps[0].at, QPointF(g0 - ts::headHalf - 10, y(38)));
    EXPECT_EQ(sharps[1].at, QPointF(g2 - ts::headHalf - 10, y(45)));
    EXPECT_EQ(drawn.log.ties.size(), 1u);
    // The tie runs under the heads (stems down here, so above them) from the last F#5 to the tied one.
    const QRectF tie = drawn.log.ties[0].boundingRect();
    EXPECT_NEAR(tie.left(), tp::xOf(3, c, 1200) + 8 + ts::headHalf + 1, 1e-9);
    EXPECT_NEAR(tie.right(), tp::xOf(4, c, 1200) + 8 - ts::headHalf - 1, 1e-9);
    EXPECT_LT(tie.bottom(), y(38));

    // In a key with flats a black key is the flat of the next letter: G♭5 in F major.
    const Tab flats = firstPass(R"({"key":"F","bars":["1.2 - - -"]})");
    const Painted f = staff(flats, c);
    const auto marks = glyphsOf(f.log, flat, 60);
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0].at, QPointF(tp::xOf(0, c, 800) + 8 - ts::headHalf - 10, y(39)));
}

TEST_F(TabStaffTest, dotsHeadsAndStemsByDuration) {
    // A dotted quarter and an eighth, a dotted half and a quarter rest, a whole note.
    const Tab tab = firstPass(R"({"bars":["1.0. 1.0/2 - -","1.0*3 -","1.0*4"]})");
    const double c = -2;
    const double w = 1600;
    const Painted drawn = staff(tab, c, w);
    struct Case {
        double at;
        char32_t head;
        bool stem;
        bool dotted;
    };
    for (const Case& k : {Case{0, blackHead, true, true}, Case{4, halfHead, true, true}, Case{8, halfHead, false, false}}) {
        const double g = tp::xOf(k.at, c, w) + 8;
        int heads = 0;
        for (const auto& glyph : drawn.log.glyphs)
            if (std::abs(glyph.at.x() - (g - ts::headHalf)) < 1e-9) {
                EXPECT_EQ(glyph.code, k.head) << k.at;
                EXPECT_DOUBLE_EQ(glyph.at.y(), y(37));
                ++heads;
            }
        EXPECT_EQ(heads, 1) << k.at;
        // E5 is above the middle line: the stem goes down on the left.
        EXPECT_EQ(stemsAt(drawn.log, g - ts::stemInset), k.stem ? 1 : 0) << k.at;
        int dots = 0;
        for (const auto& glyph : glyphsOf(drawn.log, dot))
            if (std::abs(glyph.at.x() - (g + ts::headHalf + 3)) < 1e-9 && glyph.at.y() == y(37)) ++dots;
        EXPECT_EQ(dots, k.dotted ? 1 : 0) << k.at;
        for (const auto& glyph : drawn.log.glyphs)
            if (glyph.code >= 0xE240 && glyph.code <= 0xE243) {
                EXPECT_GT(std::abs(glyph.at.x() - g), 15) << k.at;  // no flag here
            }
    }
    // The eighth after the dotted quarter stands alone in its beat: flagged.
    EXPECT_EQ(glyphsOf(drawn.log, flag8Down).size(), 1u);
}

TEST_F(TabStaffTest, beamsFlagsAndPartialBeams) {
    const double c = -2;
    auto stemOf = [&](double at) { return tp::xOf(at, c, 800) + 8 - ts::stemInset; };  // stems down
    {
        const Painted two = staff(firstPass(R"({"bars":["1.0/2 1.0/2 - - -"]})"), c);
        for (const auto& g : two.log.glyphs) EXPECT_FALSE(g.code >= 0xE240 && g.code <= 0xE243);
        ASSERT_EQ(two.log.segments.size(), 1u);
        EXPECT_DOUBLE_EQ(two.log.segments[0].xa, stemOf(0) - 0.7);
        EXPECT_DOUBLE_EQ(two.log.segments[0].xb, stemOf(0.5) + 0.7);
        EXPECT_EQ(stemsAt(two.log, stemOf(0)), 1);
    }
    {
        const Painted alone = staff(firstPass(R"({"bars":["-/2 1.0/2 - - -"]})"), c);
        EXPECT_TRUE(alone.log.segments.empty());
        const auto flags = glyphsOf(alone.log, flag8Down);
        ASSERT_EQ(flags.size(), 1u);
        EXPECT_EQ(flags[0].at, QPointF(stemOf(0.5) - 0.5, y(37) + 26));
    }
    // An eighth and a sixteenth: the second level's partial beam points left when it is last,
    // right when it is first, half the gap between the stems and at most 9.44 long.
    struct Partial {
        const char* bar;
        double at;
        double xa, xb;
    };
    for (const Partial& k : {Partial{"1.0/2 1.0/4 -/4 - - -", 0.5, -9.44, 0.7}, Partial{"1.0/4 1.0/2 -/4 - - -", 0, -0.7, 9}}) {
        const Painted drawn = staff(firstPass(std::string(R"({"bars":[")") + k.bar + R"("]})"), c);
        std::vector<ts::StaffLog::Segment> second;
        for (const auto& s : drawn.log.segments)
            if (s.level == 2) second.push_back(s);
        ASSERT_EQ(second.size(), 1u) << k.bar;
        EXPECT_NEAR(second[0].xa, stemOf(k.at) + k.xa, 1e-9) << k.bar;
        EXPECT_NEAR(second[0].xb, stemOf(k.at) + k.xb, 1e-9) << k.bar;
        EXPECT_LE(second[0].xb - second[0].xa, 9.44 + 0.7 + 1e-9);
    }
    // A triplet eighth is drawn as a sixteenth: two beams when beamed, a sixteenth flag alone.
    {
        const Painted three = staff(firstPass(R"({"bars":["1.0/3 1.0/3 1.0/3 - - -"]})"), c);
        int levels[3] = {0, 0, 0};
        for (const auto& s : three.log.segments) ++levels[s.level];
        EXPECT_EQ(levels[1], 2);
        EXPECT_EQ(levels[2], 2);
        EXPECT_EQ(glyphsOf(three.log, blackHead).size(), 3u);
        const Painted one = staff(firstPass(R"({"bars":["-/3 1.0/3 -/3 - - -"]})"), c);
        EXPECT_EQ(glyphsOf(one.log, flag16Down).size(), 1u);
    }
}

TEST_F(TabStaffTest, steepBeamRisesAtMostOneSpacingAndStemsStayLong) {
    // E3 then E6: the group's stems go up, the climb is held to 8 and the line raised.
    const Tab tab = firstPass(R"({"bars":["6.0/2 1.12/2 - - -"]})");
    const double c = -2;
    const Painted drawn = staff(tab, c);
    ASSERT_EQ(drawn.log.beams.size(), 1u);
    const ts::Beam& beam = drawn.log.beams[0];
    EXPECT_TRUE(beam.up);
    EXPECT_LE(std::abs(beam.y2 - beam.y1), 8 + 1e-9);
    EXPECT_DOUBLE_EQ(beam.y2 - beam.y1, -8);
    const double low = y(23) - beam.yAt(tp::xOf(0, c, 800) + 8 + ts::stemInset);
    const double high = y(44) - beam.yAt(tp::xOf(0.5, c, 800) + 8 + ts::stemInset);
    EXPECT_GE(low, 26 - 1e-9);
    EXPECT_GE(high, 26 - 1e-9);
    EXPECT_NEAR(std::min(low, high), 26, 1e-9);  // raised just enough
    // The same rule from the summaries alone, going down.
    const ts::Beam down = ts::beamOver({{40, 40, 100}, {34, 34, 130}}, t);
    EXPECT_FALSE(down.up);
    EXPECT_DOUBLE_EQ(down.y2 - down.y1, 8);
    EXPECT_GE(down.yAt(100 - ts::stemInset) - y(40), 26 - 1e-9);
    EXPECT_GE(down.yAt(130 - ts::stemInset) - y(34), 26 - 1e-9);
}

TEST_F(TabStaffTest, harmonicsAtTheirSoundingPitchAndUnknownPitchesLeftOff) {
    struct Case {
        const char* token;
        int step;
    };
    // The low E is written E3 (23); at fret 7 B3 (27); its fret-7 harmonic 19 semitones up (B4,
    // 34); its fret-12 harmonic an octave up (E4, 30).
    for (const Case& k : {Case{"6.0", 23}, Case{"6.7", 27}, Case{"6.7n", 34}, Case{"6.12n", 30}, Case{"6.5b2", 26}}) {
        const Painted drawn = staff(firstPass(std::string(R"({"bars":[")") + k.token + R"( - - -"]})"), -2);
        const auto heads = glyphsOf(drawn.log, blackHead);
        ASSERT_EQ(heads.size(), 1u) << k.token;
        EXPECT_DOUBLE_EQ(heads[0].at.y(), y(k.step)) << k.token;
    }
    // String 2 is named "X9", not a note: its notes are left off the staff, the others drawn.
    const Tab odd = staffTabOf(R"({"tuning":["X9","E4"],"bars":["1.0 2.0 1.0 2.0","2.0t 1.0 - -"]})");
    Painted drawn;
    EXPECT_NO_THROW(drawn = staff(odd, -2, 1200));
    int heads = 0;
    for (const auto& g : glyphsOf(drawn.log, blackHead))
        if (g.at.x() > tp::xOf(0, -2, 1200) && g.at.x() < tp::xOf(8, -2, 1200)) ++heads;
    EXPECT_EQ(heads, 3);  // of the first pass's five notes, those on string 1
    QImage strip(800, 150, QImage::Format_ARGB32);
    QPainter p(&strip);
    EXPECT_NO_THROW(tp::paintTab(p, QSizeF(800, 150), odd, -2));
}

TEST_F(TabStaffTest, restsAndColoursByPlayState) {
    const Tab tab = staffTabOf(R"({"bars":["1.0 - -/2 -/4 -/4 -","-*4"]})");
    const double c = 0.5;  // inside the first step
    const Painted drawn = staff(tab, c, 1600);
    const auto heads = glyphsOf(drawn.log, blackHead);
    ASSERT_FALSE(heads.empty());
    // The current step in accent; a passed one (the previous pass's whole rest) in played ink.
    bool current = false;
    for (const auto& h : heads)
        if (std::abs(h.at.x() - (tp::xOf(0, c, 1600) + 8 - ts::headHalf)) < 1e-9) current = h.colour == tp::accent;
    EXPECT_TRUE(current);
    struct Case {
        char32_t code;
        double at;
        double baseline;
    };
    for (const Case& k : {Case{0xE4E5, 1, t - 16}, Case{0xE4E6, 2, t - 16}, Case{0xE4E7, 2.5, t - 16}, Case{0xE4E5, 3, t - 16},
                          Case{0xE4E3, 4, t - 24}}) {
        int found = 0;
        for (const auto& g : glyphsOf(drawn.log, k.code))
            if (std::abs(g.at.x() - (tp::xOf(k.at, c, 1600) + 8 - 4)) < 1e-9 && g.at.y() == k.baseline) ++found;
        EXPECT_EQ(found, 1) << std::hex << static_cast<unsigned>(k.code) << " at " << k.at;
    }
}

}  // namespace
}  // namespace ondrel::app

/*
 * Checks the table of audio interfaces and their maximum input levels: finding a row from a device
 * name, falling back to an estimate per maker, writing and converting levels, and reading the
 * table from JSON. Lookups run on small tables built with row() and are squeezed into one string
 * by modelFor(). The last test loads the real asset into the app-wide table and puts it back
 * afterwards, since that table is shared state.
 */
#include "app/engine/interfaces.hpp"

#include "app/engine/tests/qt_app.hpp"

#include <QCoroTask>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ondrel::app {
namespace {

// Leaves source and both notes blank and marks the row as a real figure, not an estimate, so a
// test states only what the lookup and the conversions use.
InterfaceSpec row(std::string maker, std::string model, double level, std::string unit = "dBu") {
    return InterfaceSpec(std::move(maker), std::move(model), level, std::move(unit), "", "", "", false);
}

const std::vector<InterfaceSpec> table = {
    row("Yamaha", "AG 03", 4),
    row("Yamaha", "AG 03 MK2", 6),
    row("Behringer", "UM 20", 9),
    row("Behringer", "", 30),
    row("Behringer", "-- ", 40),
    row("Focusrite", "Scarlett 2i2", 12.5),
};

// Gives the model for a direct match, "~" and the maker for an estimate, and "none" for no match,
// so one string comparison tells the three apart.
std::string modelFor(const std::string& name, const std::vector<InterfaceSpec>& rows = table) {
    const std::optional<InterfaceSpec> found = interfaceFor(name, rows);
    if (!found) return "none";
    return found->estimate ? "~" + found->maker : found->model;
}

TEST(InterfaceTable, modelLookupTakesTheLongestPlainModelAndRefusesADigitAfterIt) {
    struct Case {
        const char* name;
        const char* found;
    };
    // Names are compared without case, spaces or punctuation: the first becomes
    // "yamahaag03mk2usb", which holds both "ag03" and "ag03mk2", and the longer one wins.
    const Case cases[] = {
        {"yamaha ag-03 mk-2 (usb)", "AG 03 MK2"},  // the longer plain model, other case and punctuation
        {"AG-03 Line", "AG 03"},
        {"UM 20 USB", "UM 20"},
        {"UM202 HD", "none"},  // a digit follows "um20", and "UM" is no whole word here
        {"Scarlett 2i2 USB", "Scarlett 2i2"},
    };
    for (const Case& c : cases) EXPECT_EQ(modelFor(c.name), c.found) << c.name;
}

TEST(InterfaceTable, emptyOrPunctuationModelsNeverMatchByModel) {
    // Both Behringer rows with no plain model would take any name if they matched by model.
    const std::vector<InterfaceSpec> rows = {row("Behringer", "", 30), row("Behringer", "-- ", 40)};
    EXPECT_EQ(modelFor("Generic USB Device", rows), "none");
    EXPECT_EQ(modelFor("Behringer thing", rows), "~Behringer");
}

TEST(InterfaceTable, makerWordOrFirstModelWordGivesTheMakersMedian) {
    struct Case {
        const char* name;
        const char* found;
    };
    const Case cases[] = {
        {"FOCUSRITE Solo", "~Focusrite"},
        {"My Scarlett 18i20", "~Focusrite"},  // the first word of a Focusrite model
        {"Focusrited box", "none"},           // the maker's name runs on into letters
        {"USB Audio Device", "none"},
    };
    for (const Case& c : cases) EXPECT_EQ(modelFor(c.name), c.found) << c.name;

    // Only one Focusrite row exists, so the median is its own 12.5. The model stays empty because
    // none was recognised.
    const std::optional<InterfaceSpec> estimate = interfaceFor("focusrite thing", table);
    ASSERT_TRUE(estimate);
    EXPECT_TRUE(estimate->estimate);
    EXPECT_EQ(estimate->model, "");
    EXPECT_EQ(estimate->unit, "dBu");
    EXPECT_EQ(estimate->source, "");
    EXPECT_DOUBLE_EQ(estimate->maxLevel, 12.5);
    EXPECT_EQ(estimate->note, "Not this model's own figure: the level of Focusrite's interfaces in the table.");
    EXPECT_EQ(estimate->noteFr, "Pas le chiffre de ce modèle : le niveau des interfaces Focusrite de la table.");
}

TEST(InterfaceTable, medianCountsDbvRowsInDbu) {
    std::vector<InterfaceSpec> rows = {row("Acme", "One", 9, "dBV"), row("Acme", "Two", 16),
                                       row("Acme", "Three", 12)};
    // 9 dBV is 11.2185 dBu, so the levels in order are 11.2185, 12 and 16, and the middle one is
    // 12.
    EXPECT_DOUBLE_EQ(interfaceFor("acme", rows)->maxLevel, 12);
    rows.push_back(row("Acme", "Four", 14));
    // With an even count the two middle levels are averaged: (12 + 14) / 2 = 13.
    EXPECT_DOUBLE_EQ(interfaceFor("acme", rows)->maxLevel, 13);
}

TEST(InterfaceTable, levelTexts) {
    EXPECT_EQ(row("A", "B", 12.0).level(false), "+12 dBu");
    EXPECT_EQ(row("A", "B", 0).level(false), "+0 dBu");
    // A negative zero must not show its sign as "-0".
    EXPECT_EQ(row("A", "B", -0.0).level(false), "+0 dBu");
    // The flag turns the decimal point into a comma; the sign is written for positive levels too,
    // and whole levels carry no decimals.
    EXPECT_EQ(row("A", "B", 9.5).level(true), "+9,5 dBu");
    EXPECT_EQ(row("A", "B", -10.5, "dBV").level(false), "-10.5 dBV");
    EXPECT_EQ(row("A", "B", -10.5, "dBV").level(true), "-10,5 dBV");
}

TEST(InterfaceTable, conversions) {
    EXPECT_DOUBLE_EQ(row("A", "B", 9, "dBV").dbu(), 11.2185);
    EXPECT_DOUBLE_EQ(row("A", "B", 9, "dbv").dbu(), 9);  // only "dBV" exactly
    // 0 dBu is taken as 0.775 V rms and 0 dBV as 1 V rms, each times √2 for the peak. +12 dBu
    // multiplies by 10^(12/20) = 3.981, so 1.0960 becomes 4.3633.
    EXPECT_NEAR(row("A", "B", 0).peakVolts(), 1.0960, 1e-4);
    EXPECT_NEAR(row("A", "B", 0, "dBV").peakVolts(), 1.4142, 1e-4);
    EXPECT_NEAR(row("A", "B", 12).peakVolts(), 4.3633, 1e-4);
}

TEST(InterfaceTable, readsRowsWholeOrNotAtAll) {
    const std::string good = R"({"interfaces": [
        {"maker": "A", "model": "M1", "max_level": 12, "unit": "dBu", "impedance": "1 MΩ",
         "gain_range_db": 56, "source": "https://a.example/m1", "note": null, "extra": [1]},
        {"maker": "A", "model": "M2", "max_level": 9.5, "unit": "dBV", "note": "n", "note_fr": "nf"}]})";
    const std::vector<InterfaceSpec> rows = readInterfaces(good);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], InterfaceSpec("A", "M1", 12, "dBu", "https://a.example/m1", "", "", false));
    // An absent source and a null note both read as empty text, and the unknown key "extra" does
    // no harm.
    EXPECT_EQ(rows[1], InterfaceSpec("A", "M2", 9.5, "dBV", "", "n", "nf", false));

    // One wrong row discards the good ones beside it, as in the first text. Impedance and gain
    // range are checked for type although a row does not keep them. Broken JSON must also give an
    // empty list, not an exception.
    const char* bad[] = {
        R"({"interfaces": [{"maker": "A", "model": "M1", "max_level": 12, "unit": "dBu"},
                           {"maker": "A", "model": "M2", "max_level": 9, "unit": "dBu", "impedance": 1000000}]})",
        R"({"interfaces": [{"maker": "A", "model": "M1", "max_level": "12", "unit": "dBu"}]})",
        R"({"interfaces": [{"maker": "A", "max_level": 12, "unit": "dBu"}]})",
        R"({"interfaces": [{"maker": "A", "model": "M", "max_level": 12, "unit": "dBu", "gain_range_db": "56"}]})",
        R"({"interfaces": [{"maker": "A", "model": "M", "max_level": 12, "unit": "dBu", "note_fr": 3}]})",
        R"({"interfaces": ["row"]})",
        R"({"interfaces": {}})",
        R"({"rows": []})",
        R"([])",
        R"({"interfaces": [)",
    };
    for (const char* text : bad) EXPECT_TRUE(readInterfaces(text).empty()) << text;
}

TEST(InterfaceTable, loadsTheShippedAssetWholeAndAMissingOneEmptiesTheTable) {
    testing::ensureQtApp();
    QFile asset(QString::fromLatin1(interfacesAsset));
    ASSERT_TRUE(asset.open(QIODevice::ReadOnly));
    const QByteArray text = asset.readAll();
    // The rows are counted in the raw JSON, apart from the reader under test, so a row lost in
    // loading shows up as a difference.
    const std::size_t rows = nlohmann::json::parse(text.toStdString()).at("interfaces").size();
    ASSERT_GT(rows, 0u);

    QCoro::waitFor(loadInterfaces());
    EXPECT_EQ(knownInterfaces().size(), rows);
    for (const InterfaceSpec& known : knownInterfaces()) {
        EXPECT_FALSE(known.estimate);
        EXPECT_TRUE(known.unit == "dBu" || known.unit == "dBV") << known.model;
        EXPECT_TRUE(known.source.rfind("https://", 0) == 0) << known.model;  // every figure names its page
    }
    EXPECT_EQ(interfaceFor("Scarlett 4i4 4th Gen")->model, "Scarlett 4i4 4th Gen");

    QTemporaryDir dir;
    QCoro::waitFor(loadInterfaces(dir.filePath(QStringLiteral("missing.json"))));
    // A failed load replaces the rows loaded before it instead of leaving them in place.
    EXPECT_TRUE(knownInterfaces().empty());
    EXPECT_EQ(interfaceFor("Scarlett 4i4 4th Gen"), std::nullopt);
    QCoro::waitFor(loadInterfaces());  // leave the app-wide table as start-up would
}

}  // namespace
}  // namespace ondrel::app

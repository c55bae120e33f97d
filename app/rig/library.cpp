/*
 * Builds the gear list from library.json and answers where a piece of gear belongs in the chain.
 * readLibrary hands each entry to entryItem, which settles the format, reads the asset files and
 * adds the versions; one exception anywhere discards the whole list. Lookups go by asset id over
 * items and their versions, and placeFor uses them to turn the running blocks into ranks from
 * which likelyPlace picks a position. The netlist readers stand apart and share commentRest.
 * GearList owns the items and signals each append.
 */
#include "app/rig/library.hpp"

#include "app/engine/wav.hpp"
#include "app/protocol/look.hpp"

#include <QFile>

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <stdexcept>
#include <utility>

namespace ondrel::app {
namespace {

struct CategoryName {
    Category value;
    std::string_view name;
    std::string_view label;
};

// labelOf and nameOf index this table by the enum's value, so the rows must stay in the order of
// Category: amp is value 8 and has to be row 8. A new category needs its row at the same position.
constexpr std::array<CategoryName, 10> categories{{
    {Category::dynamics, "dynamics", "Compression"},
    {Category::boost, "boost", "Boost"},
    {Category::drive, "drive", "Overdrive & distortion"},
    {Category::fuzz, "fuzz", "Fuzz"},
    {Category::modulation, "modulation", "Modulation"},
    {Category::pitch, "pitch", "Pitch"},
    {Category::space, "space", "Delay & reverb"},
    {Category::looping, "looping", "Looper"},
    {Category::amp, "amp", "Amplifiers"},
    {Category::cabinet, "cabinet", "Cabinets"},
}};

// Indexed by value in keyOf, so the rows follow the order of Grade. gradeFromNetlist searches the
// names instead.
constexpr std::array<std::pair<Grade, std::string_view>, 7> grades{{
    {Grade::unknown, "unknown"},
    {Grade::broken, "broken"},
    {Grade::tin, "tin"},
    {Grade::bronze, "bronze"},
    {Grade::silver, "silver"},
    {Grade::gold, "gold"},
    {Grade::platinum, "platinum"},
}};

// The comments that state a grade are only looked for this far down a netlist.
constexpr std::size_t gradeLines = 8;

// Returns a view into the text given, empty when there are only blanks. Carriage returns count as
// blanks, so "gold\r" from a netlist with Windows line ends still reads as "gold".
std::string_view trimmed(std::string_view text) {
    constexpr std::string_view blank = " \t\r\n\f\v";
    const std::size_t first = text.find_first_not_of(blank);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(blank) - first + 1);
}

// The trimmed rest of the first of the first 8 lines that begins with prefix.
std::optional<std::string_view> commentRest(std::string_view netlist, std::string_view prefix) {
    std::size_t start = 0;
    for (std::size_t line = 0; line < gradeLines && start <= netlist.size(); ++line) {
        // Without a further line break find gives npos, which min turns into the end of the text,
        // so a last line with no line break is still examined.
        const std::size_t end = std::min(netlist.find('\n', start), netlist.size());
        const std::string_view text = netlist.substr(start, end - start);
        // The prefix must start the line, and the first match decides even if its rest is empty;
        // later lines are not consulted.
        if (text.starts_with(prefix)) return trimmed(text.substr(prefix.size()));
        if (end == netlist.size()) break;
        start = end + 1;
    }
    return std::nullopt;
}

// The whole text must be the number: "87" gives 87, while "87x", "+87", " 87", an empty text and a
// value too large for int give none.
std::optional<int> wholeInt(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

std::optional<double> wholeReal(std::string_view text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars also accepts "inf" and "nan", which the isfinite test turns away.
    if (error != std::errc() || end != text.data() + text.size() || text.empty() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

bool isPickup(Format format) { return format == Format::humbucker || format == Format::p90; }

bool isCabinetForm(Form form) {
    return form == Form::cabinet1x12 || form == Form::cabinet2x12 || form == Form::cabinet4x12;
}

// Form::other counts as a pedal, so in rankOf a block of that form which the library does not hold
// gets no rank.
bool isPedalForm(Form form) {
    return form == Form::pedalMini || form == Form::pedal || form == Form::pedalDouble || form == Form::other;
}

// ---- loading ----

QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("cannot read the gear library file " + path.toStdString() + ": " +
                                 file.errorString().toStdString());
    }
    return file.readAll();
}

// Only the part after the last dot counts, compared exactly: "amp.v2.nam" is a nam file. A name
// without a dot, or with another ending, is taken as a netlist.
Format formatOfFile(std::string_view file) {
    const std::size_t dot = file.rfind('.');
    const std::string_view extension = dot == std::string_view::npos ? std::string_view() : file.substr(dot + 1);
    if (extension == "schx") return Format::schematic;
    if (extension == "nam") return Format::nam;
    if (extension == "wav") return Format::wav;
    return Format::netlist;
}

// These formats have no file of their own; entryItem uses their wire name as the asset text.
bool isBuiltIn(Format format) {
    return format == Format::looper || format == Format::octaver || format == Format::harmonizer ||
           format == Format::humbucker || format == Format::p90;
}

// The asset text of a file of the folder: a WAV file as standard base64, anything else as it stands.
std::string assetText(const QString& folder, const std::string& file, Format format) {
    const QByteArray bytes = readFile(folder + u'/' + QString::fromStdString(file));
    if (format == Format::wav) {
        return base64Of(std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                  static_cast<std::size_t>(bytes.size())));
    }
    return bytes.toStdString();
}

// What every item of one entry shares, and the fields an object (the entry or a version) gives.
LibraryItem::Details detailsOf(const Json& entry, const Json& object) {
    LibraryItem::Details details;
    details.finish = Finish::fromJson(member(entry, "finish"));
    details.layout = Place::listFromJson(member(entry, "layout"));
    details.category = parseCategory(member(entry, "category"));
    details.cabinet = optionalText(entry, "cabinet");
    details.version = optionalText(object, "version").value_or("");
    // The two descriptions are taken from the same object as a pair. A version with a
    // "description" but no "description_fr" gets an empty French text, not the entry's, which
    // would describe something else; a version without a "description" takes both from the entry.
    const Json& describing = member(object, "description").is_null() ? entry : object;
    details.description = optionalText(describing, "description").value_or("");
    details.descriptionFr = optionalText(describing, "description_fr").value_or("");
    return details;
}

LibraryItem entryItem(const QString& folder, const Json& entry) {
    requireObject(entry, "a gear library entry");
    std::string name = requireText(entry, "name");
    const Form form = parseForm(member(entry, "form"));
    const std::optional<std::string> file = optionalText(entry, "file");
    // A file's ending takes precedence over the "format" key, which is read only when there is no
    // file. An entry with neither is a looper.
    Format format = Format::looper;
    if (file) {
        format = formatOfFile(*file);
    } else if (const Json& named = member(entry, "format"); !named.is_null()) {
        format = parseFormat(named);
    }
    std::string text;
    // formatOfFile returns none of the built-in formats, so this branch is reached only by entries
    // without a file.
    if (isBuiltIn(format)) {
        text = std::string(wireOf(format));
    } else if (file) {
        text = assetText(folder, *file, format);
    } else {
        throw std::runtime_error("the gear library entry " + name + " names the format " +
                                 std::string(wireOf(format)) + " without a file");
    }

    std::vector<LibraryItem> versions;
    if (const Json* list = optionalList(entry, "versions")) {
        for (const Json& object : *list) {
            requireObject(object, "a version of a gear library entry");
            const std::string versionFile = requireText(object, "file");
            // A version is read with the entry's format, whatever its own file ending says, so it
            // must be the same kind of file. The name is copied here because it is moved out only
            // once the entry's own item is built below.
            versions.emplace_back(form, format, name, assetText(folder, versionFile, format), detailsOf(entry, object));
        }
    }
    LibraryItem::Details details = detailsOf(entry, entry);
    details.versions = std::move(versions);
    return LibraryItem(form, format, std::move(name), std::move(text), std::move(details));
}

}  // namespace

std::string_view labelOf(Category category) { return categories[static_cast<std::size_t>(category)].label; }

std::string_view nameOf(Category category) { return categories[static_cast<std::size_t>(category)].name; }

Category parseCategory(const Json& value) {
    if (!value.is_string()) return Category::drive;
    const std::string& text = value.get_ref<const std::string&>();
    for (const CategoryName& c : categories) {
        if (c.name == text) return c.value;
    }
    return Category::drive;
}

std::string_view keyOf(Grade grade) { return grades[static_cast<std::size_t>(grade)].second; }

// The whole rest of the line is the key, so "* grade: gold" gives gold but "* grade: gold,
// checked" gives unknown.
Grade gradeFromNetlist(std::string_view netlist) {
    const std::optional<std::string_view> key = commentRest(netlist, "* grade: ");
    if (!key) return Grade::unknown;
    for (const auto& [grade, name] : grades) {
        if (name == *key) return grade;
    }
    return Grade::unknown;
}

std::optional<GradeFacts> GradeFacts::fromNetlist(std::string_view netlist) {
    const std::optional<std::string_view> rest = commentRest(netlist, "* grade-facts: ");
    if (!rest) return std::nullopt;
    // Keys and values are views into the netlist, so the map must not outlive this call.
    std::map<std::string_view, std::string_view> words;
    std::size_t start = 0;
    while (start <= rest->size()) {
        const std::size_t end = std::min(rest->find(' ', start), rest->size());
        const std::string_view word = rest->substr(start, end - start);
        const std::size_t equals = word.find('=');
        // A word counts only with exactly one equals sign, which drops "a=b=c" and the empty words
        // between double spaces. When a key is repeated the last one wins: "score=80 score=90"
        // gives 90.
        if (equals != std::string_view::npos && word.find('=', equals + 1) == std::string_view::npos) {
            words.insert_or_assign(word.substr(0, equals), word.substr(equals + 1));
        }
        start = end + 1;
    }
    const auto value = [&](std::string_view key) -> std::optional<std::string_view> {
        const auto found = words.find(key);
        if (found == words.end()) return std::nullopt;
        return found->second;
    };
    GradeFacts facts;
    // A missing word compares unequal to "no", so a facts line that leaves "measured" out counts
    // as measured; only "measured=no" clears it.
    facts.measured = value("measured") != std::string_view("no");
    if (const auto score = value("score")) facts.score = wholeInt(*score);
    if (const auto ngspice = value("ngspice")) facts.ngspice = wholeReal(*ngspice);
    if (const auto compared = value("compared")) facts.compared = wholeInt(*compared).value_or(0);
    if (const auto close = value("close")) facts.close = wholeInt(*close).value_or(0);
    return facts;
}

// The first match in list order wins, and an item is tested before its versions. Only one level of
// versions is searched.
const LibraryItem* itemOf(const std::vector<LibraryItem>& library, std::string_view asset) {
    for (const LibraryItem& item : library) {
        if (item.asset == asset) return &item;
        for (const LibraryItem& version : item.versions) {
            if (version.asset == asset) return &version;
        }
    }
    return nullptr;
}

std::vector<LibraryItem> versionsOf(const std::vector<LibraryItem>& library, std::string_view asset) {
    for (const LibraryItem& item : library) {
        bool holds = item.asset == asset;
        for (const LibraryItem& version : item.versions) holds = holds || version.asset == asset;
        if (!holds) continue;
        // The items are copied, so the result stays usable after the library changes. The holding
        // item comes first even when the asset id belongs to one of its versions.
        std::vector<LibraryItem> list{item};
        list.insert(list.end(), item.versions.begin(), item.versions.end());
        return list;
    }
    return {};
}

int chainRank(Category category, Format format) {
    // Tested before the shelf, so a pickup ranks 0 even when its category is missing and was read
    // as drive.
    if (isPickup(format)) return 0;
    switch (category) {
    case Category::pitch: return 1;
    case Category::fuzz: return 2;
    case Category::dynamics: return 3;
    case Category::boost: return 4;
    case Category::drive: return 5;
    case Category::amp: return 6;
    case Category::cabinet: return 7;
    case Category::modulation: return 8;
    case Category::space: return 9;
    case Category::looping: return 10;
    }
    return 5;
}

std::optional<int> rankOf(const Block& block, const std::vector<LibraryItem>& library) {
    if (const LibraryItem* item = itemOf(library, block.asset)) return chainRank(item->category, item->format);
    if (isPickup(block.format)) return 0;
    if (isPedalForm(block.form)) return std::nullopt;
    // Pickups and pedals have been dealt with above, so what remains ranks as an amplifier, 6.
    return chainRank(Category::amp, block.format);
}

// Tries every gap and counts the ranked blocks on the wrong side: higher ranks before it, lower
// ranks after it. For rank 5 among 2, 5, 7 the gaps 0 to 3 count 1, 0, 0, 1, so the result is 2,
// behind the equal block. Blocks without a rank are never counted, and an empty chain gives 0.
std::size_t likelyPlace(int rank, const std::vector<std::optional<int>>& ranks) {
    std::size_t best = 0;
    std::size_t fewest = std::numeric_limits<std::size_t>::max();
    for (std::size_t i = 0; i <= ranks.size(); ++i) {
        std::size_t out = 0;
        for (std::size_t j = 0; j < ranks.size(); ++j) {
            if (!ranks[j]) continue;
            if (j < i ? *ranks[j] > rank : *ranks[j] < rank) ++out;
        }
        // Less-or-equal is what makes the later of two equal gaps win; a strict comparison would
        // put new gear in front of blocks of its own rank.
        if (out <= fewest) {
            fewest = out;
            best = i;
        }
    }
    return best;
}

std::size_t placeFor(const LibraryItem& item, const std::vector<Block>& blocks,
                     const std::vector<LibraryItem>& library) {
    std::vector<std::optional<int>> ranks;
    ranks.reserve(blocks.size());
    // Unranked blocks keep an empty slot, so the ranks line up with the blocks and the position
    // found can be used on the block list directly.
    for (const Block& block : blocks) ranks.push_back(rankOf(block, library));
    return likelyPlace(chainRank(item.category, item.format), ranks);
}

const LibraryItem* cabinetFor(const LibraryItem& item, const std::vector<LibraryItem>& library,
                              const std::vector<Block>& blocks) {
    if (!item.cabinet) return nullptr;
    for (const Block& block : blocks) {
        if (isCabinetForm(block.form) || block.format == Format::wav) return nullptr;
    }
    // The cabinet is given by name, not by asset id, and only the items themselves are searched,
    // not their versions. A name that matches nothing gives null, just as for gear without a
    // cabinet.
    for (const LibraryItem& candidate : library) {
        if (candidate.name == *item.cabinet) return &candidate;
    }
    return nullptr;
}

std::vector<LibraryItem> readLibrary(const QString& folder) {
    const QByteArray bytes = readFile(folder + QStringLiteral("/library.json"));
    const Json list = Json::parse(bytes.constData(), bytes.constData() + bytes.size());
    if (!list.is_array()) throw TypeError("the gear library is not a list: " + describe(list));
    std::vector<LibraryItem> items;
    items.reserve(list.size());
    for (const Json& entry : list) items.push_back(entryItem(folder, entry));
    return items;
}

// The body never awaits, so all files are read in one go, without giving way to the event loop. A
// failed load is thrown to whoever awaits the task.
QCoro::Task<std::vector<LibraryItem>> loadLibrary(QString folder) {
    std::vector<LibraryItem> items = readLibrary(folder);
    co_return items;
}

GearList::GearList() : GearList(std::vector<LibraryItem>{}) {}

GearList::GearList(std::vector<LibraryItem> items, QObject* parent) : QObject(parent), items_(std::move(items)) {}

GearList::~GearList() = default;

// The item is in the list before the signal goes out, so a directly connected slot already sees
// it. Growing the vector can move its items, so pointers that itemOf gave into this list must be
// looked up again.
void GearList::append(LibraryItem item) {
    items_.push_back(std::move(item));
    emit changed();
}

}  // namespace ondrel::app

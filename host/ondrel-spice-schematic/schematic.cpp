/*
 * Turns schematic XML into a record of wires and symbols, and reads attribute texts as numbers on
 * request. Schematic::parse loads the text into a pugixml tree, checks the root and walks its
 * children in document order; wires go through parse_point, symbols through read_symbol, and the
 * first error ends the walk. The tree lives only during parse, so names and values are copied into
 * the record's strings. Values stay text there: parse_quantity looks one up and hands it to
 * read_quantity, so an unreadable quantity fails when it is asked for, not while parsing.
 */
#include "ondrel-spice-schematic/schematic.hpp"

#include "ondrel-spice/text.hpp"

#include <fmt/format.h>
#include <pugixml.hpp>

#include <charconv>
#include <cmath>
#include <limits>

namespace ondrel::spice {
namespace {

// Drops a namespace prefix up to the first colon, so "x:Element" and "Element" compare equal. The
// view points into the given name and must not outlive it.
std::string_view local_name(const char* name) {
    const std::string_view full(name);
    const std::size_t colon = full.find(':');
    return colon == std::string_view::npos ? full : full.substr(colon + 1);
}

// Gives an empty node when no child matches; it tests false, which is how read_symbol notices a
// missing component.
pugi::xml_node first_child_named(pugi::xml_node parent, std::string_view name) {
    for (pugi::xml_node child : parent.children()) {
        if (child.type() == pugi::node_element && local_name(child.name()) == name) return child;
    }
    return {};
}

bool has_child_element(pugi::xml_node node) {
    for (pugi::xml_node child : node.children()) {
        if (child.type() == pugi::node_element) return true;
    }
    return false;
}

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

struct Scale {
    std::string_view prefix;
    double factor;
    int exponent;
};

// "m" and "M" are nine powers of ten apart, so the lookup must stay case-sensitive. factor and
// exponent state the same scale twice: exponent is joined to the digits as text, factor multiplies
// numbers that already carry an exponent.
constexpr Scale scales[] = {
    {"T", 1e12, 12}, {"G", 1e9, 9},     {"M", 1e6, 6},     {"k", 1e3, 3},     {"m", 1e-3, -3},
    {"u", 1e-6, -6}, {"n", 1e-9, -9},   {"p", 1e-12, -12}, {"f", 1e-15, -15}, {"\xC2\xB5", 1e-6, -6},
    {"\xCE\xBC", 1e-6, -6},
};

constexpr std::string_view infinity_sign = "\xE2\x88\x9E";
constexpr std::string_view capital_omega = "\xCE\xA9";
constexpr std::string_view ohm_sign = "\xE2\x84\xA6";

// Takes off at most one unit and leaves the scale prefix: "kOhm" gives "k", "MHz" gives "M", "F"
// gives empty text. Unit letters are upper case, so "f" stays for the scale lookup.
std::string_view strip_unit(std::string_view s) {
    if (s.size() >= 2 && s.ends_with("Hz")) return s.substr(0, s.size() - 2);
    if (s.size() == 2 && s == capital_omega) return {};
    if (s.size() >= 3) {
        if (s.ends_with(ohm_sign)) return s.substr(0, s.size() - ohm_sign.size());
        if (s.ends_with(capital_omega)) return s.substr(0, s.size() - capital_omega.size());
        if (s.ends_with("Ohm")) return s.substr(0, s.size() - 3);
    }
    if (!s.empty() && (s.back() == 'A' || s.back() == 'F' || s.back() == 'H' || s.back() == 'V')) {
        return s.substr(0, s.size() - 1);
    }
    return s;
}

std::optional<double> read_quantity(std::string_view value) {
    const std::string_view text = trim(value);
    std::size_t end = 0;
    // A greedy scan: "1e3k" splits into "1e3" and "k". It can also gather text such as "1-2", so
    // is_decimal has to pass before the number is read.
    while (end < text.size() && (is_ascii_digit(text[end]) || text[end] == '+' || text[end] == '-' ||
                                 text[end] == '.' || text[end] == 'e' || text[end] == 'E')) {
        ++end;
    }
    const std::string_view number = text.substr(0, end);
    std::string_view suffix = trim(text.substr(end));
    if (number.empty()) {
        // Infinity is accepted only with no number or sign before it; whatever follows the sign,
        // such as a unit, is not looked at.
        if (suffix.size() > 2 && suffix.starts_with(infinity_sign)) return std::numeric_limits<double>::infinity();
        return std::nullopt;
    }
    // The second trim is for a space between prefix and unit: "k Ohm" becomes "k " and then "k".
    suffix = trim(strip_unit(suffix));
    double factor = 1;
    int exponent = 0;
    if (!suffix.empty()) {
        bool found = false;
        for (const Scale& s : scales) {
            if (suffix == s.prefix) {
                factor = s.factor, exponent = s.exponent, found = true;
                break;
            }
        }
        if (!found) return std::nullopt;
    }
    if (!is_decimal(number)) return std::nullopt;
    // A second exponent cannot be appended to the text, so "1e3" with "k" is multiplied instead:
    // 1000 * 1000 = 1e6.
    if (number.find_first_of("eE") != std::string_view::npos) return *read_decimal(number) * factor;
    // "4.7" with "k" is read as the one text "4.7e3", so the value is the double nearest 4700.
    return read_decimal(fmt::format("{}e{}", number, exponent));
}

Result<SchematicSymbol> read_symbol(pugi::xml_node element) {
    const pugi::xml_node component = first_child_named(element, "Component");
    if (!component) return error("symbol without a component");
    if (has_child_element(component)) {
        return error(fmt::format("component `{}` contains a nested schematic, which is not supported",
                                 component.attribute("Name").value()));
    }
    SchematicSymbol symbol;
    symbol.type_name = component.attribute("_Type").value();
    std::string_view kind = symbol.type_name;
    // The comma is cut first, so that a dot after it cannot be taken for the last one:
    // "Circuit.Resistor, Circuit" becomes "Circuit.Resistor" and then "Resistor".
    kind = kind.substr(0, kind.find(','));
    if (const std::size_t dot = kind.rfind('.'); dot != std::string_view::npos) kind = kind.substr(dot + 1);
    symbol.kind = std::string(kind);
    for (pugi::xml_attribute a : component.attributes()) {
        if (std::string_view(a.name()) != "_Type") symbol.attributes.emplace_back(a.name(), a.value());
    }
    auto position = parse_point(element.attribute("Position").value());
    if (!position) return error(position.error());
    symbol.position = *position;
    // A missing and an unreadable Rotation both end in the same error. The turns are not reduced
    // here: 5 or -1 is kept as stored.
    const pugi::xml_attribute rotation = element.attribute("Rotation");
    const auto turns = rotation ? read_grid_integer(rotation.value()) : std::nullopt;
    if (!turns) return error("symbol without a rotation");
    symbol.rotation = *turns;
    symbol.flip = std::string_view(element.attribute("Flip").value()) == "true";
    return symbol;
}

}  // namespace

std::optional<std::int32_t> read_grid_integer(std::string_view text) {
    std::string_view digits = text;
    bool negative = false;
    if (digits.starts_with('+') || digits.starts_with('-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty()) return std::nullopt;
    for (char c : digits) {
        if (!is_ascii_digit(c)) return std::nullopt;
    }
    std::int64_t magnitude = 0;
    for (char c : digits) {
        magnitude = magnitude * 10 + (c - '0');
        // Checking after each digit keeps the magnitude at 2^31 or less, so the next step cannot
        // overflow 64 bits. 2^31 itself must pass for "-2147483648"; without the minus sign it is
        // refused below.
        if (magnitude > std::int64_t{1} << 31) return std::nullopt;
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

Result<GridPoint> parse_point(std::string_view text) {
    const auto bad = [&] { return error(fmt::format("bad coordinate `{}`", text)); };
    // Splits at the first comma; in "1,2,3" the rest "2,3" then fails as an integer.
    const std::size_t comma = text.find(',');
    if (comma == std::string_view::npos) return bad();
    const auto x = read_grid_integer(trim(text.substr(0, comma)));
    const auto y = read_grid_integer(trim(text.substr(comma + 1)));
    if (!x || !y) return bad();
    return GridPoint{*x, *y};
}

std::optional<std::string> SchematicSymbol::find_attribute(std::string_view attribute_name) const {
    for (const auto& [name, value] : attributes) {
        if (name == attribute_name) return value;
    }
    return std::nullopt;
}

Result<std::string> SchematicSymbol::attribute(std::string_view attribute_name) const {
    if (auto value = find_attribute(attribute_name)) return std::move(*value);
    return error(fmt::format("{} `{}` has no {}", kind, name(), attribute_name));
}

std::string SchematicSymbol::name() const { return find_attribute("Name").value_or(std::string()); }

Result<double> parse_quantity(const SchematicSymbol& symbol, std::string_view attribute_name) {
    auto value = symbol.attribute(attribute_name);
    if (!value) return error(value.error());
    if (const auto number = read_quantity(*value)) return *number;
    return error(fmt::format("{} `{}`: cannot read {} `{}`", symbol.kind, symbol.name(), attribute_name, *value));
}

Result<Schematic> Schematic::parse(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    pugi::xml_document document;
    // Escapes (the five predefined entities and character references) are part of XML itself;
    // a document type declaration is kept as a node only so that it can be refused: nothing
    // it declares is ever used.
    const unsigned options = pugi::parse_default | pugi::parse_doctype;
    // load_buffer parses its own copy, so the caller's text stays unchanged. The offset in the
    // error counts from after a removed byte order mark.
    const pugi::xml_parse_result parsed = document.load_buffer(text.data(), text.size(), options, pugi::encoding_utf8);
    if (!parsed) return error(fmt::format("{} at byte {}", parsed.description(), parsed.offset));
    for (pugi::xml_node node : document.children()) {
        if (node.type() == pugi::node_doctype) return error("document type declarations are not allowed");
    }
    const pugi::xml_node root = document.document_element();
    if (local_name(root.name()) != "Schematic") {
        return error(fmt::format("not a schematic: root element is `{}`", local_name(root.name())));
    }

    Schematic schematic;
    for (pugi::xml_attribute a : root.attributes()) schematic.attributes.emplace_back(a.name(), a.value());
    for (pugi::xml_node node : root.children()) {
        // Children with another name are skipped without an error, while an Element of unknown
        // Type ends the reading.
        if (node.type() != pugi::node_element || local_name(node.name()) != "Element") continue;
        const std::string_view type = node.attribute("Type").value();
        // Comparing the beginning accepts both "Circuit.Wire" and "Circuit.Wire, Circuit".
        if (type.starts_with("Circuit.Wire")) {
            auto a = parse_point(node.attribute("A").value());
            if (!a) return error(a.error());
            auto b = parse_point(node.attribute("B").value());
            if (!b) return error(b.error());
            schematic.elements.emplace_back(SchematicWire{*a, *b});
        } else if (type.starts_with("Circuit.Symbol")) {
            auto symbol = read_symbol(node);
            if (!symbol) return error(symbol.error());
            schematic.elements.emplace_back(std::move(*symbol));
        } else {
            return error(fmt::format("unknown schematic element `{}`", type));
        }
    }
    return schematic;
}

}  // namespace ondrel::spice

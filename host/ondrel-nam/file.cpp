/*
 * Turns a parsed JSON value into a NamFile, or into a NamError that says what stopped it.
 * NamFile::from_json reads the top-level fields first, then hands a container to read_container or
 * a plain WaveNet straight to check_a2, and both paths fill `variants`. The top-level version,
 * sample rate and metadata have to be read before the submodels, which fall back on them. The
 * json_read helpers pass absence along as nullptr or an empty optional, so lookups can be chained
 * and the caller decides whether a gap is an error, a default or an inherited value.
 */
#include "ondrel-nam/file.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include <fmt/format.h>

#include "ondrel-nam/model.hpp"

namespace ondrel::nam {

using nlohmann::json;

// ---------------------------------------------------------------------------------------------
// NamError

NamError NamError::json(std::string description) {
    // Each factory sets `kind` and only the fields that text() prints for that kind; the others
    // keep their defaults.
    NamError e;
    e.kind = Kind::Json;
    e.detail = std::move(description);
    return e;
}

NamError NamError::io(std::string description) {
    NamError e;
    e.kind = Kind::Io;
    e.detail = std::move(description);
    return e;
}

NamError NamError::field(std::string name) {
    NamError e;
    e.kind = Kind::Field;
    e.detail = std::move(name);
    return e;
}

NamError NamError::architecture(std::string name) {
    NamError e;
    e.kind = Kind::Architecture;
    e.detail = std::move(name);
    return e;
}

NamError NamError::not_a2(std::string reason) {
    NamError e;
    e.kind = Kind::NotA2;
    e.detail = std::move(reason);
    return e;
}

NamError NamError::no_submodel(std::vector<std::string> reasons) {
    NamError e;
    e.kind = Kind::NoSubmodel;
    e.reasons = std::move(reasons);
    return e;
}

NamError NamError::size() {
    NamError e;
    e.kind = Kind::Size;
    return e;
}

NamError NamError::weight_count(std::size_t expected, std::size_t found) {
    NamError e;
    e.kind = Kind::WeightCount;
    e.expected = expected;
    e.found = found;
    return e;
}

NamError NamError::weight(std::size_t position) {
    NamError e;
    e.kind = Kind::Weight;
    // Shares `found` with the weight count error, and text() prints it unchanged, so the first
    // weight is reported as weight 0.
    e.found = position;
    return e;
}

std::string NamError::text() const {
    switch (kind) {
    case Kind::Json: return fmt::format("invalid .nam JSON: {}", detail);
    case Kind::Io: return fmt::format("I/O error: {}", detail);
    case Kind::Field: return fmt::format("missing or invalid field `{}`", detail);
    case Kind::Architecture: return fmt::format("unsupported architecture `{}`", detail);
    case Kind::NotA2: return fmt::format("WaveNet is not an A2 small/large model: {}", detail);
    case Kind::NoSubmodel: {
        // The reasons follow in order with "; " before each, so an empty list, as from a container
        // without submodels, still gives a complete sentence.
        std::string out = "container has no supported A2 submodel";
        for (const auto& reason : reasons) {
            out += "; ";
            out += reason;
        }
        return out;
    }
    case Kind::Size: return "requested model size is not in the file";
    case Kind::WeightCount: return fmt::format("expected {} weights, found {}", expected, found);
    case Kind::Weight: return fmt::format("weight {} is not finite", found);
    }
    return {};
}

// ---------------------------------------------------------------------------------------------
// Reading helpers

namespace json_read {

// The pointer refers into `value`, so it lasts only as long as that JSON stays alive and
// unchanged. A member stored as JSON null gives a pointer to a null value, not nullptr; callers
// that treat both alike must test for both.
const json* member(const json& value, const char* key) {
    if (!value.is_object()) {
        return nullptr;
    }
    auto it = value.find(key);
    return it == value.end() ? nullptr : &*it;
}

namespace {

// Unicode White_Space code points.
bool is_white_space(std::uint32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// True when the UTF-8 text holds a character that is not white space. A byte sequence that does
// not decode counts as such a character (the JSON reader only hands out valid UTF-8 anyway).
bool has_visible_character(const std::string& s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto lead = static_cast<unsigned char>(s[i]);
        std::size_t length = 1;
        std::uint32_t code = lead;
        if (lead >= 0xF0) {
            length = 4;
            code = lead & 0x07u;
        } else if (lead >= 0xE0) {
            length = 3;
            code = lead & 0x0Fu;
        } else if (lead >= 0xC0) {
            length = 2;
            code = lead & 0x1Fu;
        } else if (lead >= 0x80) {
            return true;
        }
        // A sequence cut short by the end of the string stops here, before the loop below would
        // read past the end.
        if (i + length > s.size()) {
            return true;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(s[i + k]);
            if ((next & 0xC0u) != 0x80u) {
                return true;
            }
            // Each continuation byte adds six bits: E3 80 80 starts as 3, becomes 0xC0 and then
            // 0x3000, which is white space, so the scan goes on.
            code = (code << 6) | (next & 0x3Fu);
        }
        if (!is_white_space(code)) {
            return true;
        }
        i += length;
    }
    return false;
}

}  // namespace

// Blank text counts as absent, so a "version" of spaces gives the same field error as a missing
// one, and a blank metadata name can be inherited.
std::optional<std::string> text(const json* value) {
    if (value == nullptr || !value->is_string()) {
        return std::nullopt;
    }
    const auto& s = value->get_ref<const std::string&>();
    if (!has_visible_character(s)) {
        return std::nullopt;
    }
    return s;
}

std::optional<double> number(const json* value) {
    if (value == nullptr) {
        return std::nullopt;
    }
    // is_number_integer is also true for unsigned values, so this test must come first: 2^63 read
    // as a signed 64-bit integer would turn negative.
    if (value->is_number_unsigned()) {
        return static_cast<double>(value->get<std::uint64_t>());
    }
    if (value->is_number_integer()) {
        return static_cast<double>(value->get<std::int64_t>());
    }
    if (value->is_number_float()) {
        return value->get<double>();
    }
    return std::nullopt;
}

float to_single(double value) {
    // Halfway between the largest float and 2^128: from here on rounding to nearest gives infinity.
    constexpr double overflow = 0x1.ffffffp127;
    // Casting a double that is outside the float range is undefined behaviour, so overflow is
    // settled before the cast. For example 1e39 gives infinity, while 3.4e38 is below the limit
    // and is rounded normally. NaN fails both comparisons and stays NaN.
    if (value >= overflow) {
        return std::numeric_limits<float>::infinity();
    }
    if (value <= -overflow) {
        return -std::numeric_limits<float>::infinity();
    }
    return static_cast<float>(value);
}

}  // namespace json_read

using json_read::member;
using json_read::number;
using json_read::text;
using json_read::to_single;

namespace {

std::optional<float> single(const json* value) {
    if (auto n = number(value)) {
        return to_single(*n);
    }
    return std::nullopt;
}

// Every absent field of `own` takes the value of `outer`; `raw` stays own.
void inherit(NamMetadata& own, const NamMetadata& outer) {
    // An own field that was blank or of the wrong type was already read as absent, so it is filled
    // as well.
    auto fill = [](auto& field, const auto& from) {
        if (!field) {
            field = from;
        }
    };
    fill(own.name, outer.name);
    fill(own.modeled_by, outer.modeled_by);
    fill(own.gear_make, outer.gear_make);
    fill(own.gear_model, outer.gear_model);
    fill(own.gear_type, outer.gear_type);
    fill(own.tone_type, outer.tone_type);
    fill(own.input_level_dbu, outer.input_level_dbu);
    fill(own.output_level_dbu, outer.output_level_dbu);
    fill(own.loudness, outer.loudness);
    fill(own.gain, outer.gain);
    fill(own.validation_esr, outer.validation_esr);
}

// IEEE 754 total order as an integer key: negative values are reflected below the positive ones.
std::int64_t total_order_key(double value) {
    // The sign bit makes negative doubles negative integers, but in reversed order; flipping the
    // other 63 bits restores it. So -0.0 becomes -1 and +0.0 becomes 0. NaN gets a key too, which
    // keeps the sort's comparison a strict weak order.
    const auto bits = std::bit_cast<std::int64_t>(value);
    return bits < 0 ? bits ^ std::numeric_limits<std::int64_t>::max() : bits;
}

// Needs `file` with its version, sample rate and metadata already set. A submodel of another
// architecture or shape is only noted in `reasons`, but an entry without a numeric max_value or
// without a model fails the whole file.
NamResult<NamFile> read_container(NamFile file, const json& top) {
    const json* config = member(top, "config");
    const json* submodels = config ? member(*config, "submodels") : nullptr;
    if (submodels == nullptr || !submodels->is_array()) {
        return NamError::field("config.submodels");
    }
    std::vector<std::string> reasons;
    for (std::size_t i = 0; i < submodels->size(); ++i) {
        const json& entry = (*submodels)[i];
        const auto max_value = number(member(entry, "max_value"));
        if (!max_value) {
            return NamError::field("submodels[].max_value");
        }
        const json* model = member(entry, "model");
        if (model == nullptr) {
            return NamError::field("submodels[].model");
        }
        const std::string version = text(member(*model, "version")).value_or(file.version);
        const float sample_rate = single(member(*model, "sample_rate")).value_or(file.sample_rate);
        NamMetadata metadata;
        const json* own_metadata = member(*model, "metadata");
        // Without metadata of its own the submodel takes the container's whole record, `raw`
        // included. Otherwise inherit fills the gaps and `raw` stays the submodel's own, even if
        // that value is not an object.
        if (own_metadata == nullptr || own_metadata->is_null()) {
            metadata = file.metadata;
        } else {
            metadata = NamMetadata::from_json(*own_metadata);
            inherit(metadata, file.metadata);
        }
        const auto architecture = text(member(*model, "architecture"));
        if (architecture && *architecture == "WaveNet") {
            auto variant = check_a2(*model, *max_value, version, sample_rate, std::move(metadata));
            if (variant) {
                file.variants.push_back(std::move(variant).value());
            } else if (variant.error().kind == NamError::Kind::NotA2) {
                reasons.push_back(fmt::format("submodel {}: {}", i, variant.error().detail));
            } else {
                // A missing "config" or "weights", or a bad weight, is no reason to skip: it fails
                // the file even after usable variants were found.
                return variant.error();
            }
        } else {
            reasons.push_back(fmt::format("submodel {}: architecture `{}`", i, architecture.value_or("")));
        }
    }
    if (file.variants.empty()) {
        return NamError::no_submodel(std::move(reasons));
    }
    // Keeps the ascending order that NamFile promises. Submodels with equal max_value stay in file
    // order, so 1.0, 0.5, 0.5 becomes the second, the third and then the first.
    std::stable_sort(file.variants.begin(), file.variants.end(),
                     [](const NamVariant& a, const NamVariant& b) {
                         return total_order_key(a.max_value) < total_order_key(b.max_value);
                     });
    file.skipped = std::move(reasons);
    return file;
}

}  // namespace

NamMetadata NamMetadata::from_json(const json& value) {
    NamMetadata m;
    m.name = text(member(value, "name"));
    m.modeled_by = text(member(value, "modeled_by"));
    m.gear_make = text(member(value, "gear_make"));
    m.gear_model = text(member(value, "gear_model"));
    m.gear_type = text(member(value, "gear_type"));
    m.tone_type = text(member(value, "tone_type"));
    m.input_level_dbu = single(member(value, "input_level_dbu"));
    m.output_level_dbu = single(member(value, "output_level_dbu"));
    m.loudness = single(member(value, "loudness"));
    m.gain = single(member(value, "gain"));
    if (const json* training = member(value, "training")) {
        m.validation_esr = single(member(*training, "validation_esr"));
    }
    m.raw = value;
    return m;
}

NamResult<NamFile> NamFile::from_json(const json& value) {
    NamFile file;
    auto version = text(member(value, "version"));
    if (!version) {
        return NamError::field("version");
    }
    file.version = std::move(*version);
    auto architecture = text(member(value, "architecture"));
    if (!architecture) {
        return NamError::field("architecture");
    }
    file.architecture = std::move(*architecture);
    file.sample_rate = single(member(value, "sample_rate")).value_or(48000.0f);
    const json* metadata = member(value, "metadata");
    file.metadata = NamMetadata::from_json(metadata ? *metadata : json());

    if (file.architecture == "SlimmableContainer") {
        return read_container(std::move(file), value);
    }
    if (file.architecture == "WaveNet") {
        // The metadata is copied, not moved, since the file keeps its own record beside the
        // variant's. Unlike in a container, NotA2 is an error here because there is no other
        // network to fall back on.
        auto variant = check_a2(value, 1.0, file.version, file.sample_rate, file.metadata);
        if (!variant) {
            return variant.error();
        }
        file.variants.push_back(std::move(variant).value());
        return file;
    }
    return NamError::architecture(file.architecture);
}

}  // namespace ondrel::nam

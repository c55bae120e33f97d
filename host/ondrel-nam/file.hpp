#pragma once
// NAM capture files: the records a capture becomes, the reader of a parsed JSON value and the
// error type of the whole capture player. Reading runs on the main thread and allocates freely.
#include "ondrel-studio/result.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace ondrel::nam {

// Why a capture cannot be read or built. `text()` is the sentence the block factory reports.
struct NamError {
    enum class Kind { Json, Io, Field, Architecture, NotA2, NoSubmodel, Size, WeightCount, Weight };

    Kind kind = Kind::Json;
    std::string detail;                // Json, Io: description; Field: field name;
                                       // Architecture: the architecture; NotA2: the reason
    std::vector<std::string> reasons;  // NoSubmodel: the collected reasons, in entry order
    std::size_t expected = 0;          // WeightCount
    std::size_t found = 0;             // WeightCount; Weight: the zero-based position

    static NamError json(std::string description);
    static NamError io(std::string description);
    static NamError field(std::string name);
    static NamError architecture(std::string name);
    static NamError not_a2(std::string reason);
    static NamError no_submodel(std::vector<std::string> reasons);
    static NamError size();
    static NamError weight_count(std::size_t expected, std::size_t found);
    static NamError weight(std::size_t position);

    std::string text() const;
};

// A value or a NamError.
template <class T>
using NamResult = BasicResult<T, NamError>;

// The described gear. Every field is optional; an absent member stays absent.
struct NamMetadata {
    std::optional<std::string> name, modeled_by, gear_make, gear_model, gear_type, tone_type;
    std::optional<float> input_level_dbu, output_level_dbu, loudness, gain;
    std::optional<float> validation_esr;  // from "/training/validation_esr"
    nlohmann::json raw;                   // the metadata value as read; null when there is none

    // Never fails: a value that is not an object gives absent fields and is kept as `raw`.
    static NamMetadata from_json(const nlohmann::json& value);
};

enum class NamSize { Small, Large };  // 3 or 8 channels

// One runnable network that a file offers.
struct NamVariant {
    std::string version;
    std::vector<float> weights;  // file order
    NamMetadata metadata;
    double max_value = 1.0;      // the submodel's "max_value"; 1.0 for a plain WaveNet file
    float sample_rate = 48000.0f;
    NamSize size = NamSize::Small;
};

// A whole file: never without variants, which are ascending by `max_value`.
struct NamFile {
    std::string version;
    std::string architecture;
    std::vector<NamVariant> variants;
    std::vector<std::string> skipped;  // reasons of container submodels passed over
    NamMetadata metadata;
    float sample_rate = 48000.0f;

    static NamResult<NamFile> from_json(const nlohmann::json& value);
};

// Helpers of the file format shared with the shape check.
namespace json_read {

// The member `key` of an object, or nullptr when `value` is not an object or has no such member.
const nlohmann::json* member(const nlohmann::json& value, const char* key);

// A string holding at least one character that is not Unicode white space, kept as stored.
std::optional<std::string> text(const nlohmann::json* value);

// Any JSON number as a double.
std::optional<double> number(const nlohmann::json* value);

// Rounds a double to single precision; values beyond the float range become infinities.
float to_single(double value);

}  // namespace json_read

}  // namespace ondrel::nam

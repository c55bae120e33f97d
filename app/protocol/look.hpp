#pragma once
// The look of a gear item as its asset describes it: where each control sits on the drawing
// (Place) and the finish of the casing (Finish). Both compare by identity only.
#include "app/protocol/enums.hpp"
#include "app/protocol/json.hpp"

#include <optional>
#include <string>
#include <vector>

namespace ondrel::app {

struct Place {
    std::string control;
    double x = 0;
    double y = 0;
    double size = 1;
    PlaceKind kind = PlaceKind::knob;
    std::optional<std::string> label;

    Json toJson() const;
    static Place fromJson(const Json& json);
    // The places of an optional JSON list: a missing (null) list gives no places.
    static std::vector<Place> listFromJson(const Json& list);
};

Json placesToJson(const std::vector<Place>& places);

struct Finish {
    std::optional<std::string> color;
    Surface surface = Surface::paint;
    KnobModel knob = KnobModel::plain;
    std::optional<std::string> panel;
    std::optional<std::string> grille;
    std::optional<std::string> thread;
    std::optional<Weave> weave;
    std::optional<std::string> piping;
    std::optional<std::string> badge;

    // Always holds "color" (null when absent), "surface" and "knob".
    Json toJson() const;
    // A missing (null) finish gives the default finish; anything but an object throws TypeError.
    static Finish fromJson(const Json& json);
};


// Records nested in any JSON value are written through their own JSON form (presets, the session).
inline void to_json(Json& json, const Place& value) { json = value.toJson(); }
inline void to_json(Json& json, const Finish& value) { json = value.toJson(); }

}  // namespace ondrel::app

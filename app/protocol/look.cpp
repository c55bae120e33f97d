/*
 * Converts the places and the finish of a gear item to and from JSON. Reading checks the outer
 * kind first, then takes each member through the shared readers, so a required member fails with a
 * TypeError while an unknown look falls back to a usable value. Writing leaves out most members
 * that reading would restore by default.
 */
#include "app/protocol/look.hpp"

namespace ondrel::app {

Json Place::toJson() const {
    Json json = Json::object();
    json["control"] = control;
    json["x"] = x;
    json["y"] = y;
    json["size"] = size;
    // A knob is left out because parsePlaceKind reads a missing kind as a knob, so the value
    // survives a round trip.
    if (kind != PlaceKind::knob) json["kind"] = std::string(wireOf(kind));
    if (label) json["label"] = *label;
    return json;
}

Place Place::fromJson(const Json& json) {
    const Json& object = requireObject(json, "a place");
    Place place;
    place.control = requireText(object, "control");
    place.x = requireDouble(object, "x");
    place.y = requireDouble(object, "y");
    place.size = optionalDouble(object, "size").value_or(1);
    place.kind = parsePlaceKind(member(object, "kind"));
    place.label = optionalText(object, "label");
    return place;
}

// Takes the list itself, not an object and a key, so the caller looks it up first. One bad element
// fails the whole list.
std::vector<Place> Place::listFromJson(const Json& list) {
    std::vector<Place> places;
    if (list.is_null()) return places;
    if (!list.is_array()) throw TypeError(std::string("a layout is ") + list.type_name() + ", expected a list");
    places.reserve(list.size());
    for (const Json& element : list) places.push_back(fromJson(element));
    return places;
}

Json placesToJson(const std::vector<Place>& places) { return recordsToJson(places); }

Json Finish::toJson() const {
    Json json = Json::object();
    // Without a color the key is still written, holding null, which optionalText reads back as
    // none.
    json["color"] = color ? Json(*color) : Json();
    json["surface"] = std::string(wireOf(surface));
    json["knob"] = std::string(wireOf(knob));
    if (panel) json["panel"] = *panel;
    if (grille) json["grille"] = *grille;
    if (thread) json["thread"] = *thread;
    if (weave) json["weave"] = std::string(wireOf(*weave));
    if (piping) json["piping"] = *piping;
    if (badge) json["badge"] = *badge;
    return json;
}

Finish Finish::fromJson(const Json& json) {
    Finish finish;
    if (json.is_null()) return finish;
    const Json& object = requireObject(json, "a finish");
    finish.color = optionalText(object, "color");
    finish.surface = parseSurface(member(object, "surface"));
    finish.knob = parseKnobModel(member(object, "knob"));
    finish.panel = optionalText(object, "panel");
    finish.grille = optionalText(object, "grille");
    finish.thread = optionalText(object, "thread");
    // A missing weave stays none and is not written again; an unknown one becomes `other` and is
    // written as "other".
    finish.weave = parseWeave(member(object, "weave"));
    finish.piping = optionalText(object, "piping");
    finish.badge = optionalText(object, "badge");
    return finish;
}

}  // namespace ondrel::app

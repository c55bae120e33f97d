#pragma once
// Helpers shared by the netlist tests: wrap element lines into a complete netlist and read back
// the error text or the parsed netlist; build a running circuit from a netlist text.
#include "ondrel-spice/netlist.hpp"
#include "ondrel-spice/solver.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace ondrel::spice::testing {

// A netlist with a title, an input source Vin on node in and a load on node out, then the body.
inline std::string with_frame(const std::string& body) { return "frame\nVin in 0\nRload out 0 10k\n" + body + "\n"; }

// The display text of the parse error, or "ok".
inline std::string outcome(const std::string& text) {
    const auto parsed = Netlist::parse(text);
    return parsed ? std::string("ok") : parsed.error().display();
}

inline std::string framed_outcome(const std::string& body) { return outcome(with_frame(body)); }

inline Netlist parse_ok(const std::string& text) {
    auto parsed = Netlist::parse(text);
    if (!parsed) ADD_FAILURE() << parsed.error().display() << "\nin:\n" << text;
    return parsed ? std::move(parsed).value() : Netlist{};
}

inline Netlist framed(const std::string& body) { return parse_ok(with_frame(body)); }

inline const Element& element_named(const Netlist& netlist, const std::string& name) {
    for (const Element& e : netlist.elements) {
        if (e.name == name) return e;
    }
    ADD_FAILURE() << "no element " << name;
    static const Element none{};
    return none;
}

// The circuit of a netlist text at a rate; a text that does not parse or build fails the test and
// ends the program, since nothing after it could run.
inline Circuit circuit_or_abort(const std::string& text, double rate) {
    auto netlist = Netlist::parse(text);
    if (!netlist) {
        ADD_FAILURE() << netlist.error().display();
        std::abort();
    }
    auto circuit = Circuit::create(*netlist, rate);
    if (!circuit) {
        ADD_FAILURE() << circuit.error().display();
        std::abort();
    }
    return std::move(circuit).value();
}

inline std::string node_name(const Netlist& netlist, std::size_t node) { return netlist.nodes.at(node); }

}  // namespace ondrel::spice::testing

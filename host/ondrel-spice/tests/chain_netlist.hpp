#pragma once
// A netlist of any size for the tests and benches of the circuit bounds: a chain of resistors
// from the input to the output, with inductors from the input to its first nodes.
#include <cstddef>
#include <string>

namespace ondrel::spice::testing {

// `links` resistors in a chain from node in to node out, and `branches` inductors from the input
// to the chain's first nodes (each adds a branch current to the circuit's system).
inline std::string resistor_chain(std::size_t links, std::size_t branches) {
    std::string netlist = "chain\nVin in 0\nRload out 0 10k\n";
    for (std::size_t i = 1; i <= links; ++i)
        netlist += "R" + std::to_string(i) + " " + (i == 1 ? std::string("in") : "n" + std::to_string(i - 1)) + " " +
                   (i == links ? std::string("out") : "n" + std::to_string(i)) + " 100\n";
    for (std::size_t i = 1; i <= branches; ++i) netlist += "L" + std::to_string(i) + " in n" + std::to_string(i) + " 1m\n";
    return netlist + ".input Vin\n.output out\n";
}

}  // namespace ondrel::spice::testing

/*
 * Turns the netlist's element list into the tables a circuit carries beside its linear system:
 * user controls, sensed sources, reactive coefficients, delay lines and oscillators. control_of
 * decides whether an element is a control; collect_controls merges ganged ones, and
 * control_targets asks it again to pair the same elements with what the circuit builder made for
 * them. The functions keep no state between calls and link their tables by element index, so the
 * element order must stay the same from one call to the next. An element of the wrong kind in a
 * builder-made list ends the process through fault instead of returning an error.
 */
#include "ondrel-spice/tables.hpp"

#include "ondrel-spice/text.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace ondrel::spice {
namespace {

// A broken invariant of the circuit builder, never an input error.
[[noreturn]] void fault(const char* text) {
    std::fprintf(stderr, "%s\n", text);
    std::abort();
}

// The gang name wins; otherwise the element's name loses its first letter, so "Rvol" gives "vol".
// A one-letter name is kept whole, since cutting it would leave the control nameless.
std::string control_name(const Element& element) {
    if (element.gang) return *element.gang;
    if (element.name.size() <= 1) return element.name;
    return element.name.substr(1);
}

}  // namespace

std::optional<ControlDescriptor> control_of(const Element& element) {
    if (const auto* pot = std::get_if<Potentiometer>(&element.kind)) {
        return ControlDescriptor{control_name(element), ControlKind::resistor, pot->taper, pot->resistance, 0,
                                 pot->position};
    }
    if (const auto* delay = std::get_if<Delay>(&element.kind)) {
        // A delay of fixed length gives the user nothing to turn, so it yields no control.
        if (!delay->variable) return std::nullopt;
        return ControlDescriptor{control_name(element), ControlKind::delay,  Taper::lin,
                                 delay->min_time,       delay->max_time,     delay->position};
    }
    if (const Source* source = source_of(element)) {
        if (!source->wave || !source->ranged) return std::nullopt;
        return ControlDescriptor{control_name(element),  ControlKind::oscillator,  Taper::lin,
                                 source->min_frequency, source->max_frequency, source->position};
    }
    return std::nullopt;
}

std::vector<CircuitControl> collect_controls(std::span<const Element> elements) {
    std::vector<CircuitControl> controls;
    for (std::size_t i = 0; i < elements.size(); ++i) {
        std::optional<ControlDescriptor> d = control_of(elements[i]);
        if (!d) continue;
        // Only an element with a gang looks for an existing control; one without always opens its
        // own, even if the name is already taken. The first element sets the name, kind, range and
        // position, and later ones add just their index.
        if (elements[i].gang) {
            const auto joined = std::find_if(controls.begin(), controls.end(), [&](const CircuitControl& c) {
                return equals_ignoring_case(c.name, d->name);
            });
            if (joined != controls.end()) {
                joined->elements.push_back(i);
                continue;
            }
        }
        controls.push_back(CircuitControl{std::move(d->name), d->kind, d->taper, d->min, d->max, d->position, {i}, {}});
    }
    return controls;
}

std::vector<ControlTarget> control_targets(std::span<const std::size_t> control_elements,
                                           std::span<const Element> elements,
                                           std::span<const ElementTarget> element_targets) {
    std::vector<ControlTarget> targets;
    for (const std::size_t i : control_elements) {
        const std::optional<ControlDescriptor> d = control_of(elements[i]);
        if (!d || i >= element_targets.size()) continue;
        const ElementTarget& target = element_targets[i];
        if (std::holds_alternative<std::monostate>(target)) continue;
        // The delay index 0 is only a placeholder, because the variant has no empty state; each
        // branch that reaches the push replaces it.
        ControlTarget t{d->kind, d->taper, d->min, d->max, DelayLineIndex{0}};
        if (const auto* sides = std::get_if<std::vector<ResistorSide>>(&target); sides && d->kind == ControlKind::resistor) {
            t.target = *sides;
        } else if (const auto* line = std::get_if<DelayLineIndex>(&target); line && d->kind == ControlKind::delay) {
            t.target = *line;
        } else if (const auto* osc = std::get_if<OscillatorIndex>(&target); osc && d->kind == ControlKind::oscillator) {
            t.target = *osc;
        } else {
            fault("a control's kind and target are made together");
        }
        targets.push_back(std::move(t));
    }
    return targets;
}

// Keeps one entry per current-controlled source, repeats included, so entry k belongs to the k-th
// such source.
std::vector<std::size_t> sensed_sources(std::span<const Element> elements) {
    std::vector<std::size_t> sensed;
    for (const Element& element : elements) {
        if (const auto* f = std::get_if<Cccs>(&element.kind)) {
            if (!f->source) fault("a current-controlled source senses no source");
            sensed.push_back(*f->source);
        }
    }
    return sensed;
}

std::vector<double> state_coefficients(std::span<const ReactiveState> states, std::span<const Element> elements,
                                       double factor) {
    std::vector<double> coefficients;
    coefficients.reserve(states.size());
    for (const ReactiveState& state : states) {
        const ElementKind& kind = elements[state.element].kind;
        if (const auto* c = std::get_if<Capacitor>(&kind)) {
            // For example, 100 nF at 48 kHz has factor 96000 and gives 0.0096.
            coefficients.push_back(c->capacitance * factor);
        } else if (const auto* l = std::get_if<Inductor>(&kind)) {
            coefficients.push_back(l->inductance * factor);
        } else {
            fault("only capacitors and inductors carry state");
        }
    }
    return coefficients;
}

double DelayLine::clamp(double samples) const {
    return std::clamp(samples, 1.0, static_cast<double>(buffer.size()) - 4);
}

DelayLine DelayLine::create(double longest_seconds, double delay_seconds, double rate) {
    const double longest = std::ceil(longest_seconds * rate);
    // Written as a negated range so that NaN fails too; the upper bound also keeps the conversion
    // to an integer below defined.
    if (!(longest >= 0 && longest < 0x1p48)) fault("a delay line must fit in memory");
    // For example, 0.5 s at 48 kHz is 24000 samples, plus 8 is 24008, rounded up to 32768. The
    // smallest ring is 8, which leaves clamp the valid range 1 to 4.
    const std::size_t length = std::bit_ceil(static_cast<std::size_t>(longest) + 8);
    DelayLine line;
    line.buffer.assign(length, 0.0);
    // The buffer must already have its length here, because clamp reads it. Equal delay and target
    // mean the line starts without a glide.
    line.delay = line.target = line.clamp(delay_seconds * rate);
    return line;
}

std::vector<DelayLine> build_delay_lines(std::span<const std::size_t> delays, std::span<const Element> elements,
                                         double rate) {
    std::vector<DelayLine> lines;
    lines.reserve(delays.size());
    for (const std::size_t i : delays) {
        const auto* delay = std::get_if<Delay>(&elements[i].kind);
        if (!delay) fault("only delay elements own a delay line");
        // A variable line is sized for its longest setting, so later moves within the range need
        // no new buffer.
        DelayLine line = DelayLine::create(delay->variable ? delay->max_time : delay->time, delay->time, rate);
        if (delay->variable && delay->swept) {
            line.mode = DelayMode::modulated;
            line.min_delay = line.clamp(delay->min_time * rate);
            line.max_delay = line.clamp(delay->max_time * rate);
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

std::vector<Oscillator> build_oscillators(std::span<const std::size_t> sources, std::span<const Element> elements,
                                          double rate) {
    std::vector<Oscillator> oscillators;
    oscillators.reserve(sources.size());
    for (const std::size_t i : sources) {
        const Source* source = source_of(elements[i]);
        if (!source || !source->wave) fault("only sources with a wave own an oscillator");
        // Phase starts at 0, and 6 Hz at 48 kHz advances 0.000125 cycles per sample.
        oscillators.push_back(Oscillator{*source->wave, source->wave_values, 0, source->frequency / rate});
    }
    return oscillators;
}

}  // namespace ondrel::spice

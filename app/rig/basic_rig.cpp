#include "app/rig/basic_rig.hpp"

#include "app/rig/factory_presets.hpp"

#include <QCoroSignal>

#include <algorithm>
#include <string>
#include <vector>

namespace ondrel::app {
namespace {

constexpr std::string_view edgeOfClean = "factory:edge-of-clean";

// The basic rig is the record of "Edge of clean": the same gear, control values and bypasses.
const FactoryRig& basicRig() {
    const std::vector<FactoryRig>& rigs = factoryRigs();
    const auto found = std::find_if(rigs.begin(), rigs.end(),
                                    [](const FactoryRig& rig) { return rig.id == QLatin1String(edgeOfClean); });
    return *found;
}

}  // namespace

QCoro::Task<> startWithEdgeOfClean(PresetBook& book, GearList& library) {
    RigController& rig = book.rig();
    if (!rig.state().rig.blocks.empty()) co_return;
    for (const Preset& preset : book.factory()) {
        if (preset.id != edgeOfClean) continue;
        auto applying = book.apply(preset);
        const bool applied = co_await applying;
        if (applied) co_return;
        break;
    }
    auto building = setUpBasicRig(rig, library);
    co_await building;
}

QCoro::Task<> setUpBasicRig(RigController& rig, GearList& library) {
    while (!rig.capabilities()) {
        auto greeted = qCoro(&rig, &RigController::changed);
        co_await greeted;
    }
    if (!rig.state().rig.blocks.empty()) co_return;
    const FactoryRig& basic = basicRig();
    rig.setLevels(0.0, basic.outputDb);
    for (const std::string& name : basic.gear) {
        const std::vector<LibraryItem>& items = library.items();
        const auto item = std::find_if(items.begin(), items.end(), [&](const LibraryItem& i) { return i.name == name; });
        if (item == items.end()) continue;
        const LibraryItem chosen = *item;
        auto adding = rig.add(chosen);
        co_await adding;
        const std::vector<Block>& blocks = rig.state().rig.blocks;
        if (blocks.empty() || blocks.back().asset != chosen.asset) continue;
        const Block block = blocks.back();
        for (const auto& [gear, values] : basic.controls) {
            if (gear != name) continue;
            for (std::size_t index = 0; index < block.controls.size(); ++index) {
                const auto value = std::find_if(values.begin(), values.end(), [&](const Control& control) {
                    return control.name == block.controls[index].name;
                });
                if (value != values.end()) rig.setControl(block, static_cast<std::int64_t>(index), value->value);
            }
        }
        if (std::find(basic.bypassed.begin(), basic.bypassed.end(), name) != basic.bypassed.end())
            rig.setBypass(block, true);
    }
}

}  // namespace ondrel::app

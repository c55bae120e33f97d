#pragma once
// A piece of gear that can go into the rig, as far as the engine needs it: what the engine is sent
// ("put_asset") and the id under which it keeps the asset. The gear library adds its shelf,
// descriptions, versions and grade to this record.
#include "app/protocol/enums.hpp"
#include "app/protocol/look.hpp"

#include <string>
#include <vector>

namespace ondrel::app {

struct LibraryItem {
    // text is the asset text sent to the engine (a file's text, a WAV file as base64, or the format
    // name of a built-in block); asset becomes assetIdOf(text).
    LibraryItem(Form form, Format format, std::string name, std::string text, Finish finish = {},
                std::vector<Place> layout = {});

    std::string name;
    Form form;
    Format format;
    std::string text;
    Finish finish;
    std::vector<Place> layout;
    std::string asset;  // the engine's id of text
};

}  // namespace ondrel::app

#include "app/rig/library_item.hpp"

#include "app/engine/asset_id.hpp"

#include <utility>

namespace ondrel::app {

LibraryItem::LibraryItem(Form form, Format format, std::string name, std::string text, Finish finish,
                         std::vector<Place> layout)
    : name(std::move(name)),
      form(form),
      format(format),
      text(std::move(text)),
      finish(std::move(finish)),
      layout(std::move(layout)),
      asset(assetIdOf(this->text)) {}

}  // namespace ondrel::app

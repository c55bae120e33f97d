#pragma once
// Bars of a tablature taken out as a tablature of their own: a song's section, the bars an
// exercise plays.
#include "app/lessons/exercise.hpp"
#include "app/lessons/tab.hpp"

#include <cstdint>

namespace ondrel::app {

// The bar indexes first to last (both limited to the tab's bars, last not before first): the
// tempo in force at first as the tempo, the tempo changes after it, the meter of first as the
// meter, no sections.
Tab excerptOf(const Tab& tab, std::int64_t first, std::int64_t last);

// The tab of the bars an exercise plays: its whole tab, or the bars it names.
Tab playedTab(const Exercise& exercise);

}  // namespace ondrel::app

/*
 * Checks applyTheme with a stub setting and a title bar that records its calls, so no window or
 * display is needed.
 */
#include "runner/theme.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace ondrel::runner {
namespace {

struct StoredSetting final : ThemeSettings {
    std::optional<std::uint32_t> value;
    std::optional<std::uint32_t> appsUseLightTheme() const override { return value; }
};

struct RecordedTitleBar final : TitleBar {
    std::vector<bool> set;
    void setDark(bool dark) override { set.push_back(dark); }
};

TEST(Theme, followsTheStoredValueAndLeavesTheTitleBarWithoutOne) {
    StoredSetting setting;
    RecordedTitleBar bar;
    setting.value = 0;
    applyTheme(setting, bar);
    setting.value = 1;
    applyTheme(setting, bar);
    // Only 0 means dark, so 7 gives setDark(false) just as 1 does.
    setting.value = 7;
    applyTheme(setting, bar);
    EXPECT_EQ(bar.set, (std::vector<bool>{true, false, false}));

    // Without a value setDark is not called, so the count stays at 3.
    setting.value.reset();
    applyTheme(setting, bar);
    EXPECT_EQ(bar.set.size(), 3u);
}

}  // namespace
}  // namespace ondrel::runner

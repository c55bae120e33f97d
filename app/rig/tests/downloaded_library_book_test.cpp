// The preset book's downloaded captures: one library on the book's own store and gear list.
#include "app/rig/preset_book.hpp"
#include "app/rig/tests/controller_fixture.hpp"
#include "app/rig/tests/wait_until.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ondrel::app::testing {
namespace {

using ::testing::ElementsAre;

class PresetBookDownloadsTest : public ControllerTest {};

TEST_F(PresetBookDownloadsTest, BookRemembersThroughOneLibraryOnItsStoreAndList) {
    MemoryPresetStore store;
    GearList gear;
    PresetBook book(*rig, false, gear, store);
    DownloadedLibrary& library = book.downloadedLibrary();
    EXPECT_EQ(&library, &book.downloadedLibrary());

    LibraryItem capture(Form::head, Format::nam, "Plexi", "{\"a\":1}",
                        LibraryItem::Details{.external = true, .toneReference = ToneReference{42, 7, "Ana", "CC0"}});
    const auto remembered = startTask(library.remember(capture));
    ASSERT_TRUE(waitUntil([&] { return *remembered; }));
    ASSERT_EQ(gear.items().size(), 1u);
    EXPECT_EQ(gear.items()[0].name, "Plexi");
    JsonPtr written;
    const auto read = startTask([](MemoryPresetStore& from, JsonPtr& into) -> QCoro::Task<> {
        QCoro::Task<JsonPtr> reading = from.readData("tone3000-library");
        into = co_await reading;
    }(store, written));
    ASSERT_TRUE(waitUntil([&] { return *read; }));
    ASSERT_NE(written, nullptr);
    EXPECT_EQ((*written)["items"][0]["name"], "Plexi");
}

}  // namespace
}  // namespace ondrel::app::testing

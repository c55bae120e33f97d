// Which OpenGL renderers count as software rasterizers.
#include "runner/scene_graph.hpp"

#include <gtest/gtest.h>

namespace ondrel::runner {
namespace {

TEST(SceneGraph, SoftwareRasterizersAreKnownByTheirRendererNames) {
    const struct {
        const char* renderer;
        bool software;
    } cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"LLVMPIPE", true},
        {"softpipe", true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49)", false},
        {"NVIDIA GeForce GTX 1060/PCIe/SSE2", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(softwareRasterizer(QString::fromLatin1(c.renderer)), c.software) << c.renderer;
}

}  // namespace
}  // namespace ondrel::runner

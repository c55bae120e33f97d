#pragma once
// The scene graph the window draws with. A GPU scene graph on an OpenGL that a software
// rasterizer serves (Mesa's llvmpipe or softpipe: a machine without a GPU driver) renders every
// frame of the whole window on the processor, several times dearer than the software scene graph,
// which redraws only what changed. The runner therefore takes the software one there, unless the
// user chose a scene graph through the toolkit's own environment variables.
#include <QString>

namespace ondrel::runner {

// Whether an OpenGL renderer name (GL_RENDERER) is a software rasterizer.
bool softwareRasterizer(const QString& renderer);

// Whether the environment already chooses the scene graph (QT_QUICK_BACKEND, QSG_RHI_BACKEND).
bool sceneGraphChosen();

// Before the first window: takes the software scene graph when nothing else is chosen and the
// system's OpenGL is a software rasterizer. Answers whether it did.
bool chooseSceneGraph();

}  // namespace ondrel::runner

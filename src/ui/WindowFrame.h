#pragma once

#include <QMargins>

// The frame the window manager draws around an ordinary top-level window, asked of it (the
// desktop's frame-extents request for a window not yet shown) before the application's window is
// created, so that window can be given the client size that makes its outer bounds come out as
// stored. Waits at most `timeoutMs` for the answer. Zero margins when no window manager offers the
// request (a bare X server) or does not answer in time; off X11, the margins the platform gives.
QMargins RequestFrameMargins(int timeoutMs = 500);

#pragma once

#include <QMargins>

// The frame the window manager draws around an ordinary top-level window, asked of it (the
// desktop's frame-extents request for a window not yet shown) before the application's window is
// created, so that window can be given the client size that makes its outer bounds come out as
// stored. Waits at most `timeoutMs` for the answer. Zero margins when no window manager offers the
// request (a bare X server) or does not answer in time; off X11, the margins the platform gives a
// window not yet shown (none on Wayland, where the toolkit's own frame appears with the window).
QMargins RequestFrameMargins(int timeoutMs = 500);

// Whether the platform keeps window positions to itself (Wayland): a client can neither learn
// where its window is nor place it, and what it reports as a position means nothing.
bool WindowPositionUnknown();

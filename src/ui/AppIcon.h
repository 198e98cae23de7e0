#pragma once

#include <QIcon>

// The application's icon as its windows carry it: the sizes a window manager draws (title bar,
// task switcher), up to 64. The larger ones come from the installed icon theme; each size here is
// decoded at start-up and handed to the display server with every window.
QIcon AppIcon();

// The picture of the Exit action.
QIcon AppExitIcon();

#pragma once

#include <QIcon>

// The application's icon as its windows carry it, in every size built in: those a window manager
// draws (title bar, task switcher), up to 64. Larger ones come from the installed icon theme.
QIcon AppIcon();

// The picture of the Exit action.
QIcon AppExitIcon();

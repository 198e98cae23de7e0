#pragma once

#include <QIcon>

// The application's icon, in every size it ships with.
QIcon AppIcon();

// The picture of the Exit action.
QIcon AppExitIcon();

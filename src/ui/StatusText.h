#pragma once

#include "status/StatusMessage.h"

#include <QString>

// A message of the core as the user reads it: its format translated in the context
// kStatusContext ("AppStatus"), with the arguments put where the translation says. Without a
// translation this is the English text, character for character. A ready-made text is shown as
// it is.
QString TranslatedStatus(const StatusMessage& message);

#pragma once

// Marks a text that the user interface shows translated: the translation tools collect it under
// `scope` (the context the interface looks it up in), and the core keeps the English text. The
// same macro, with the same meaning, as the one the GUI toolkit defines, for code without it.
#ifndef QT_TRANSLATE_NOOP
#define QT_TRANSLATE_NOOP(scope, x) x
#endif

#pragma once

#include <QFont>
#include <QFontDatabase>

// The forms' designed fonts are Windows faces. Where such a face is installed it is used at its
// designed size; where it is not, the desktop's own font is used at the desktop's size rather
// than whatever substitute fontconfig would pick for the missing name.

// True when a font family of exactly this name (any letter case) is installed; aliases that
// fontconfig would map to another family do not count.
bool IsFontFamilyInstalled(const QString& family);

// `designed` (family and size) when its family is installed, else the desktop's `fallback`
// font (the general font for texts, the fixed font for hex data and log lines).
QFont DesignedFont(const QFont& designed,
                   QFontDatabase::SystemFont fallback = QFontDatabase::GeneralFont);

// The designed family at `pointSize` points, or the desktop's font of that kind.
QFont DesignedFont(const char* family, int pointSize,
                   QFontDatabase::SystemFont fallback = QFontDatabase::GeneralFont);

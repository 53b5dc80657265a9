#pragma once

#include "kxDeckContent.h"

#include <QString>

// What an Open XML deck holds, read from its package. Raises EKxError with the engine's texts
// when the file is no presentation package or is damaged (see KxPackageProbe).
TkxDeckContent ReadPackageContent(const QString& path);

#pragma once

#include "kxPackageReader.h"

// Checks of a whole package before anything of it is loaded. Each raises EKxError with the
// engine's text naming what is wrong.
namespace KxPackageCheck {
// A part that declares more than 256 MB, or more than 64 MB at more than 100 times its
// compressed size, and a package whose parts together do that, fail as too large: no deck is
// made of such parts, and expanding them would take memory and time without bound.
void CheckSizes(const TkxPackageReader& zip);
// Reads every entry to its end: its checksum and declared size must match, and every XML part
// must be well-formed. The parts a deck's slides are drawn from (slides, layouts, masters,
// themes) must all be there. Damage is named by the part's role ("slide 2 is damaged",
// "the theme is damaged (ppt/theme/theme1.xml)").
void CheckEntries(const TkxPackageReader& zip, const QString& mainPart);
} // namespace KxPackageCheck

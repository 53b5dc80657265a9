#pragma once

#include "kxDeckContent.h"

#include <QString>

// What a 97-2003 deck holds, read from its records without the office: its slides and their
// text (the text of each slide's shapes and of the placeholders the slide list keeps), its
// pictures, its hyperlinks and its macro project's module streams. Raises EKxError with the
// engine's texts for a file that cannot be read or is damaged.
TkxDeckContent ReadPptContent(const QString& path);

#pragma once

#include <QLocale>

// The window's texts in the user's language. The English texts are the program's own; log
// lines, state words, results, option keys and the console's texts are never translated,
// because scripts read them.
namespace KxTranslation {
// Installs the translation for locale (and Qt's own for the standard dialogs, when the system
// has it); false when the program has none for that language, which leaves the English texts.
bool Install(const QLocale& locale);
// Removes what Install installed.
void Remove();
} // namespace KxTranslation

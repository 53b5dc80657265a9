#pragma once

#include <QString>

// What the probe learnt about a file before it is loaded.
struct TkxDeckFacts {
    bool IsPackage = false;
    // Slides the package lists; -1 when the file is not an Open XML presentation package.
    int ExpectedSlides = -1;
    // The package carries a macro project (the office loads those of Open XML decks).
    bool HasMacros = false;
};

namespace KxPackageProbe {
// Raises EKxError with the engine's text for a file that is missing, empty, not a presentation,
// password-protected or a damaged package; otherwise says what to expect of the loaded deck.
TkxDeckFacts Probe(const QString& path);
} // namespace KxPackageProbe

#pragma once

#include <QString>

// What the probe learnt about a file before it is loaded.
struct TkxDeckFacts {
    bool IsPackage = false;
    // Slides the file lists (an Open XML presentation package or a 97-2003 deck); -1 when
    // the file was not read that far.
    int ExpectedSlides = -1;
    // The deck carries a macro project.
    bool HasMacros = false;
};

namespace KxPackageProbe {
// Raises EKxError with the engine's text for a file that is missing, empty, not a presentation,
// password-protected or a damaged package; otherwise says what to expect of the loaded deck.
TkxDeckFacts Probe(const QString& path);
} // namespace KxPackageProbe

#pragma once

#include <QString>
#include <QStringList>

// Work the office does for a person at a screen that a conversion does not need, cut from every
// office process corvo starts. Each cut keeps the saved file's content as it was; each can be
// turned off to measure it (CORVO_ENGINE_TRIMS: unset for all, "none", or a comma list of
// "preview", "view" and "allocator").
class TkxOfficeTrims {
public:
    static TkxOfficeTrims FromEnvironment();
    static TkxOfficeTrims Parse(const QString& names);

    // No preview picture in a 97-2003 file: drawing it costs the office half of its time per
    // deck and most of the file's size, and nothing in the deck refers to it.
    bool Preview() const { return CutPreview; }
    // Decks are loaded into a document model alone, with no frame, controller or view to lay
    // out and draw.
    bool View() const { return CutView; }
    // The office runs with a faster allocator from the system when one is installed.
    bool Allocator() const { return CutAllocator; }

    // Profile settings the cuts need, as items of a registrymodifications.xcu file.
    QString Settings() const;
    // Environment entries for the office process.
    QStringList Environment() const;
    // The allocator library preloaded into the office, empty when none is installed.
    static QString AllocatorLibrary();

private:
    bool CutPreview = true;
    bool CutView = true;
    bool CutAllocator = true;
};

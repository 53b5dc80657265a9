#pragma once

#include "kxOptionList.h"

#include <QString>

#include <cstdint>
#include <exception>

// Product information: usage counters beside the program, links to help, web pages and the
// support mail, and the error report that replaces an error box.
class TkxInfo {
public:
    TkxInfo();  // computes InstallNumber, loads the store, counts a start ("R")
    ~TkxInfo(); // writes the store

    static const QString HomeAddress;    // without a trailing "/"
    static const QString SupportAddress; // mail address

    OptionList UsageStore;
    int32_t InstallNumber = -1;

    QString StoreFile() const;
    void AddToCounter(const QString& key, int amount);
    // Builds the link (see the help document) and hands it to the shell.
    void OpenLink(const QString& page, const QString& action, const QString& extra);
    // The link OpenLink would open; exposed for tests.
    QString BuildLink(const QString& page, const QString& action, const QString& extra) const;
    void HandleException(const QString& message);
    void HandleException(const std::exception& e);

    // MS-DOS packed date and time of a UTC time; -1 when it cannot be packed.
    static int32_t PackDosDateTime(const class QDateTime& utc);

private:
    // Writes the store; a failure (read-only folder, full disk) is ignored.
    void SaveStore() const;
};

// The process-wide product information; set by start-up, null before.
extern TkxInfo* Info;

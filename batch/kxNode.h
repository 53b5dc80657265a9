#pragma once

#include <QString>

#include <cstdint>

// One job record: a queued file and its outcome.
class TkxNode {
public:
    enum : int32_t { Running = 0, Success = 1, Failure = 2 };

    TkxNode(QString fileName, int32_t index) : Index(index), FileName(std::move(fileName)) {}

    int32_t State = Running;
    const int32_t Index;
    const QString FileName;
    QString Result;

    // "Running", "Success" or "Failure" ("Running" for any other value).
    static QString StateWord(int32_t state);
};

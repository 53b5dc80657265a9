#pragma once

#include "kxOptionList.h"

#include <QString>

#include <memory>
#include <mutex>

class TkxBatch;
class TkxConvertor;
class TkxNode;

// The console runner: converts a whole project without any window.
class TkxMain {
public:
    void RunConsole();
    void LogNode(TkxBatch* batch, TkxNode* node);
    void FinishConsole();

    std::shared_ptr<TkxBatch> Batch;
    std::shared_ptr<TkxConvertor> Convertor;
    OptionList LogLines;

private:
    std::mutex LogMutex;
};

// The process-wide console runner; set by start-up, null before.
extern TkxMain* MainRunner;

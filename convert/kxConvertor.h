#pragma once

#include "kxTypes.h"
#include "kxWorkBase.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>

// A convertor thread of a chain: takes the next node, computes its target, converts it
// (subclasses), records the outcome and reports it.
class TkxConvertor : public TkxWorkBase {
public:
    TkxConvertor(std::shared_ptr<TkxBatch> batch, int count, TkxNodeEvent onNodeDone);
    ~TkxConvertor() override;

    // The whole chain, started in order.
    void StartAll();
    // Asks every convertor of the chain to stop and waits until each later one has ended.
    void StopAll();
    // Sets the end report on this convertor and the rest of the chain.
    void SetOnFinish(TkxEvent handler);

    int32_t ChainCount = 0;
    std::shared_ptr<TkxConvertor> Next;
    TkxNodeEvent OnNodeDone;

    virtual void Convert(TkxBatch* batch, TkxNode* node) {}
    virtual QString AdjustTargetName(const QString& path) { return path; }
    virtual QString GetAppPath() { return QString(); }
    virtual bool HasMacros() { return true; }

    // The target of node, or empty when the node is skipped ("IsOverwrite" = "skip").
    QString ComputeTarget(TkxBatch* batch, TkxNode* node);
    static void DeleteTarget(const QString& path);
    void FinishSource(TkxBatch* batch, TkxNode* node, const QString& target);
    static void CopyFileTime(const QString& source, const QString& target);

protected:
    void Run() override;
    void Execute() override;
    // End report, then the live count goes down.
    void OnThreadEnd() override;

    TkxEvent OnFinish;
};

// Builds the chain of "ThreadsCount" convertors of the project's convertor class (not started).
std::shared_ptr<TkxConvertor> CreateConvertors(std::shared_ptr<TkxBatch> batch,
                                               const QString& targetDir, TkxNodeEvent onNodeDone);

// Convertors that have not yet ended. The console run sets it before starting a chain.
extern std::atomic<int32_t> LiveConvertors;
// Waits until LiveConvertors reaches 0 or below (condition, not polling).
void WaitForLiveConvertors();

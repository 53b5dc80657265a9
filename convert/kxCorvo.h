#pragma once

#include "kxPowerPointOle.h"

// The presentation convertor of this program: chooses the route for each file (automation,
// compatibility converter, tool) and records the outcome.
class TkxCorvo : public TkxPowerPointOle {
public:
    using TkxPowerPointOle::TkxPowerPointOle;

    void Convert(TkxBatch* batch, TkxNode* node) override;
    QString AdjustTargetName(const QString& path) override;
    bool IsOldPPT() const;
    bool IsPPT2003() const;

    // The class reference the project names at start-up.
    static std::shared_ptr<TkxConvertor> Create(std::shared_ptr<TkxBatch> batch, int count,
                                                TkxNodeEvent onNodeDone);

private:
    // The main part of one node: the automation route, then the fallback. Raises the node's
    // failure.
    void SaveTarget(TkxBatch* batch, const QString& source, const QString& target);
};

#pragma once

#include "kxPowerPointOle.h"

// The presentation convertor of this program: chooses the route for each file (automation,
// compatibility converter, tool) and records the outcome.
class TkxCorvo : public TkxPowerPointOle {
public:
    using TkxPowerPointOle::TkxPowerPointOle;

    void Convert(TkxBatch* batch, TkxNode* node) override;
    void Prepare() override;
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
    // Why the automation route was not taken for this node (creation failed, the application
    // is too old, or it is not to be used).
    QString RouteNotTaken() const;
    static void Fail(TkxBatch* batch, TkxNode* node, const QString& message);
    // After a failed node: a convertor whose engine failed to start twice in a row takes no
    // more files; the last one of the chain to stop fails the rest at once.
    void RetireWhenEngineCannotStart(const QString& message);

    // The failure of creating the application for the current node, if any.
    QString CreationError;
    // Set when every convertor of the chain is out: each file left fails with it at once.
    QString ChainOut;
};

// Messages of the presentation convertor, written once.
namespace KxCorvoText {
// The guard for a failure without any text: no file may fail without a reason.
inline const QString NoReason =
    QStringLiteral("The conversion failed for a reason nobody reported");
// Memory ran out while the file was converted.
inline const QString OutOfMemory =
    QStringLiteral("The conversion ran out of memory (std::bad_alloc)");
// The application is there but older than the first one that writes the XML formats.
inline QString TooOld(int32_t version)
{
    return QStringLiteral("The presentation application (version %1) cannot convert this file")
        .arg(version);
}
// "PPT2003": the application is not to be used.
inline const QString NotUsed = QStringLiteral("The presentation application is not used (PPT2003)");
// Joins the failure of the main route with the failure of the fallback tried after it.
inline QString Both(const QString& first, const QString& fallback)
{
    return first + QStringLiteral("; ") + fallback;
}
} // namespace KxCorvoText

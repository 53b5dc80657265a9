#include "kxCorvo.h"

#include "kxAutoObject.h"
#include "kxBatch.h"
#include "kxDownload.h"
#include "kxError.h"
#include "kxNode.h"
#include "kxPaths.h"
#include "kxProject.h"

#include <mutex>
#include <new>
#include <optional>

namespace {

// ppSaveAsPresentation, ppSaveAsOpenXMLPresentation, ppSaveAsOpenXMLPresentationMacroEnabled
constexpr int32_t SaveAsPresentation = 1;
constexpr int32_t SaveAsOpenXml = 24;
constexpr int32_t SaveAsOpenXmlMacroEnabled = 25;

// The first version that reads and writes the XML formats itself.
constexpr int32_t FirstXmlVersion = 12;

const QString OldFormatExt = QStringLiteral(".ppt");
const QString NewOldFormatExt = QStringLiteral(".new.ppt");
const QString OpenXmlExt = QStringLiteral(".pptx");
const QString MacroExt = QStringLiteral(".pptm");

// A provider may fail with any standard exception; each one is a failure of the file, never
// the end of the thread.
QString MessageOf(const std::exception& error)
{
    if (const auto* own = dynamic_cast<const EKxError*>(&error))
        return own->message();
    // Never the library's bare word as the only reason.
    if (dynamic_cast<const std::bad_alloc*>(&error))
        return KxCorvoText::OutOfMemory;
    return QString::fromUtf8(error.what());
}

const QString Tovex = QStringLiteral("tovex");

// A route that could not run says why; the automation's own failure, when there was one, comes
// first.
QString WithReason(const QString& firstError, const QString& reason)
{
    return firstError.isEmpty() ? reason : firstError + QStringLiteral("; ") + reason;
}

int32_t SaveFormatFor(const QString& target, int32_t appVersion)
{
    const QString ext = KxPaths::ExtractFileExt(target);
    if (ext.compare(OpenXmlExt, Qt::CaseInsensitive) == 0)
        return SaveAsOpenXml;
    if (ext.compare(MacroExt, Qt::CaseInsensitive) == 0)
        return appVersion >= FirstXmlVersion ? SaveAsOpenXmlMacroEnabled : SaveAsOpenXml;
    return SaveAsPresentation;
}

} // namespace

std::shared_ptr<TkxConvertor> TkxCorvo::Create(std::shared_ptr<TkxBatch> batch, int count,
                                               TkxNodeEvent onNodeDone)
{
    return std::make_shared<TkxCorvo>(std::move(batch), count, std::move(onNodeDone));
}

bool TkxCorvo::IsOldPPT() const
{
    return Options().GetBoolOption(KxOpt::OldPPT);
}

bool TkxCorvo::IsPPT2003() const
{
    return Options().GetBoolOption(KxOpt::PPT2003);
}

QString TkxCorvo::AdjustTargetName(const QString& path)
{
    if (IsOldPPT() && KxPaths::ExtractFileExt(path).toLower() != OldFormatExt)
        return KxPaths::ChangeFileExt(path, NewOldFormatExt);
    return path;
}

void TkxCorvo::Fail(TkxBatch* batch, TkxNode* node, const QString& message)
{
    const QString text = message.trimmed().isEmpty() ? KxCorvoText::NoReason : message;
    node->Result = text;
    node->State = TkxNode::Failure;
    batch->AddFailure(text);
}

void TkxCorvo::Convert(TkxBatch* batch, TkxNode* node)
{
    if (!ChainOut.isEmpty()) {
        Fail(batch, node, ChainOut);
        return;
    }
    CreationError.clear();
    // An address is fetched first; the copy is converted and goes with the download.
    std::optional<TkxDownload> download;
    if (KxPaths::IsAddress(node->FileName)) {
        try {
            download.emplace(node->FileName, Options().GetFileTimeout());
        } catch (const std::exception& error) {
            Fail(batch, node, MessageOf(error));
            return;
        }
    }
    const QString source = download ? download->FilePath() : node->FileName;
    // Opened this early so that HasMacros can answer while the target is computed; whatever
    // fails here is decided again by the main part.
    try {
        if (!IsPPT2003())
            StartApp();
    } catch (const std::exception& error) {
        CreationError = MessageOf(error);
    }
    try {
        if (AppVersion >= FirstXmlVersion)
            OpenPresentation(source);
    } catch (const std::exception&) {
    }
    try {
        const QString target = ComputeTarget(batch, node);
        if (!target.isEmpty()) {
            SaveTarget(batch, source, target);
            ClosePresentation();
            // Nothing of the user's stands behind an address: there is no source to keep a
            // time from, delete or rename.
            node->Result = download ? target : FinishSource(batch, node, target);
            node->State = TkxNode::Success;
            batch->AddSuccess();
        }
    } catch (const std::exception& error) {
        Fail(batch, node, MessageOf(error));
        RetireWhenEngineCannotStart(node->Result);
    }
    ClosePresentation();
}

void TkxCorvo::Prepare()
{
    // The office takes most of a second to start: it starts while the source is still being
    // searched, so that the first file does not wait for it. Only the routes that use the
    // application start it.
    if (IsPPT2003() && !IsOldPPT())
        return;
    try {
        StartApp();
        AutoCall(App, QStringLiteral("StartOffice"));
    } catch (const std::exception&) {
        // An application that cannot start, or has nothing to start ahead, meets the first
        // file as it would have without this.
    }
}

void TkxCorvo::RetireWhenEngineCannotStart(const QString& message)
{
    int32_t failures = 0;
    try {
        if (App.IsObject())
            failures = AutoGet(App, QStringLiteral("StartFailures")).ToInt();
    } catch (const std::exception&) {
        // An application that does not count its starts never takes a convertor out.
    }
    if (failures >= 2 && Retire())
        ChainOut = message;
}

QString TkxCorvo::RouteNotTaken() const
{
    if (!CreationError.isEmpty())
        return CreationError;
    if (AppVersion > 0)
        return KxCorvoText::TooOld(AppVersion);
    return IsPPT2003() ? KxCorvoText::NotUsed : KxCorvoText::NoReason;
}

void TkxCorvo::SaveTarget(TkxBatch* batch, const QString& source, const QString& target)
{
    const int32_t saveFormat = SaveFormatFor(target, AppVersion);
    // An existing target stays until a new file takes its place: every route writes a part file
    // and renames it over the target when it is complete.
    QString firstError;
    // Whether the application itself failed (its text says enough) or was never reached (the
    // fallback's reason is added to say what was tried).
    bool applicationFailed = false;
    try {
        // An old application cannot write the XML formats; the external converters do it.
        if (AppVersion < FirstXmlVersion && !IsOldPPT())
            throw EKxError(RouteNotTaken());
        if (!App.IsObject()) {
            try {
                StartApp();
            } catch (const std::exception& error) {
                CreationError = MessageOf(error);
                throw;
            }
        }
        applicationFailed = true;
        OpenPresentation(source);
        RetargetLinks(KxPaths::ExtractFileExt(source), KxPaths::ExtractFileExt(target));
        AutoCall(Presentation, QStringLiteral("SaveAs"), {target, saveFormat});
        return;
    } catch (const std::exception& error) {
        firstError = MessageOf(error);
    }
    if (AppVersion >= FirstXmlVersion)
        throw EKxError(firstError);
    if (MocConfigured()) {
        try {
            // One compatibility converter at a time in the whole process.
            std::lock_guard lock(batch->LockObject());
            RunMoc(source, target);
            return;
        } catch (const std::exception& error) {
            // Its own texts are passed on only when the application was never reached.
            if (saveFormat == SaveAsPresentation)
                throw EKxError(applicationFailed ? firstError
                                                 : KxCorvoText::Both(firstError, MessageOf(error)));
        }
    } else if (saveFormat == SaveAsPresentation) {
        // Only the compatibility converter writes the 97-2003 format.
        throw EKxError(WithReason(firstError, KxRouteText::NoMocConfigured));
    }
    if (!ToolInstalled(Tovex))
        throw EKxError(WithReason(firstError, KxRouteText::NoTovexInstalled.arg(ToolPath(Tovex))));
    try {
        RunTovex(source, target);
    } catch (const std::exception& error) {
        // The tool's own text says what failed last; a route never reached is named first.
        throw EKxError(applicationFailed ? MessageOf(error)
                                         : KxCorvoText::Both(firstError, MessageOf(error)));
    }
}

#pragma once

#include "kxConvertor.h"
#include "kxVariant.h"

#include <QString>

#include <mutex>

// The convertor that drives the presentation application through automation, with the runs of
// the two external converters it falls back on.
class TkxPowerPointOle : public TkxConvertor {
public:
    TkxPowerPointOle(std::shared_ptr<TkxBatch> batch, int count, TkxNodeEvent onNodeDone);
    ~TkxPowerPointOle() override;

    TkxVariant App;
    TkxVariant Presentation;
    int32_t AppVersion = 0;

    void StartApp();
    void OpenPresentation(const QString& file);
    void ClosePresentation();
    void RetargetLinks(const QString& sourceExt, const QString& targetExt);
    bool IsReadOnly() const;
    bool HasMacros() override;
    QString GetAppPath() override;
    // Asks the application of this convertor to stop at once ("Abort"), from any thread.
    void AbortWork() override;

    static int32_t VersionNumber(const TkxVariant& value);
    // The external runs count a target only when it exists and is not empty.
    static void RunMoc(const QString& source, const QString& target);
    static void RunTool(const QString& source, const QString& target, const QString& toolName);
    static void RunTovex(const QString& source, const QString& target)
    {
        RunTool(source, target, QStringLiteral("tovex"));
    }
    // Whether each external converter is there to be run at all; a route whose program is
    // missing fails with what to set up instead of an unexplained failure.
    static bool MocConfigured();
    static bool ToolInstalled(const QString& toolName);
    static QString ToolPath(const QString& toolName);

protected:
    void OnThreadEnd() override; // "Quit" first, then the convertor's end report
    // "Quit" when there is an application (failures ignored); App and Presentation cleared.
    void QuitApp();

private:
    void SetApp(TkxVariant app);
    void RetargetSlideLinks(int32_t slideIndex, const QString& sourceExt, const QString& targetExt);

    // The application as another thread may reach it to abort; App itself belongs to the
    // convertor's thread.
    std::mutex AbortMutex;
    TkxVariant AbortTarget;
};

// The command of the compatibility converter copy; set once at start-up, empty when not found.
extern QString MocPath;

// What a route needs and does not have.
namespace KxRouteText {
inline const QString NoMocConfigured =
    QStringLiteral("No compatibility converter is configured (the registry file needs the line "
                   "HKEY_CLASSES_ROOT\\Word.Document.12\\shell\\Save As\\command=...)");
// %1: the path where the tool was looked for.
inline const QString NoTovexInstalled =
    QStringLiteral("No tovex converter is installed (expected %1)");
} // namespace KxRouteText
// Start-up step: reads the registry stand-in, derives MocPath and copies AppDir/Moc0.exe there
// (never over an existing file).
void PrepareCompatibilityConverter(const QString& appDir);

#pragma once

#include "kxConvertor.h"
#include "kxVariant.h"

#include <QString>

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

    static int32_t VersionNumber(const TkxVariant& value);
    static void RunMoc(const QString& source, const QString& target);
    static void RunTool(const QString& source, const QString& target, const QString& toolName);
    static void RunTovex(const QString& source, const QString& target) {
        RunTool(source, target, QStringLiteral("tovex"));
    }

protected:
    void OnThreadEnd() override; // "Quit" first, then the convertor's end report
};

// The command of the compatibility converter copy; set once at start-up, empty when not found.
extern QString MocPath;
// Start-up step: reads the registry stand-in, derives MocPath and copies AppDir/Moc0.exe there
// (never over an existing file).
void PrepareCompatibilityConverter(const QString& appDir);

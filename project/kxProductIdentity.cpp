/*
 * Fills a project's identity fields with fixed strings. The convertor class is moved in, and the
 * masks, filters and extensions are set. The project extension and its filter are built from the
 * program identifier, the title also becomes the Qt application name, and the version comes from
 * the usage module.
 */
#include "kxProductIdentity.h"

#include "kxUsage.h"

#include "kxProject.h"

#include <QCoreApplication>

void SetProductIdentity(TkxProject& project, TkxConvertorClass convertorClass)
{
    project.ConvertorClass = std::move(convertorClass);
    project.SourceMask = QStringLiteral("*.ppt");
    project.SourceFilter = QStringLiteral("PowerPoint File (*.ppt;*.pptx)|*.ppt;*.pptx");
    project.TargetExt = QStringLiteral(".ppt");
    project.OpenXmlExt = QStringLiteral(".pptx");
    project.MacroExt = QStringLiteral(".pptm");
    project.ProgramId = QStringLiteral("corvo");
    // This must follow the ProgramId assignment, and ProjectFilter must follow this line, because
    // each string is built from the one set before it.
    project.ProjectExt = QStringLiteral(".quade-") + project.ProgramId;
    project.ProjectFilter = QStringLiteral("Quade PPT & PPTX Project|*") + project.ProjectExt;
    project.Title = QStringLiteral("Quade PPT & PPTX Converter");
    QCoreApplication::setApplicationName(project.Title);
    project.Version = KxUsage::Version();
}

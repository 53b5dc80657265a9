/*
 * Holds the program's translator and Qt's translator in two file-scope owners, so that Remove
 * uninstalls exactly what Install put in. Install first removes any earlier pair, then loads the
 * program's translation from the resources. Only when that succeeds does it add Qt's own, whose
 * absence is not an error.
 */
#include "kxTranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>

namespace {
std::unique_ptr<QTranslator> Program, Toolkit;

} // namespace

namespace KxTranslation {

bool Install(const QLocale& locale)
{
    Remove();
    auto program = std::make_unique<QTranslator>();
    // Returning here installs nothing, so the window keeps its English texts.
    if (!program->load(locale, QStringLiteral("corvo"), QStringLiteral("_"),
                       QStringLiteral(":/corvo/i18n")))
        return false;
    QCoreApplication::installTranslator(program.get());
    Program = std::move(program);
    auto toolkit = std::make_unique<QTranslator>();
    if (toolkit->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(toolkit.get());
        Toolkit = std::move(toolkit);
    }
    return true;
}

void Remove()
{
    // Each translator is removed from the application before it is destroyed, and an owner left
    // empty is skipped.
    for (std::unique_ptr<QTranslator>* translator : {&Program, &Toolkit}) {
        if (*translator) {
            QCoreApplication::removeTranslator(translator->get());
            translator->reset();
        }
    }
}

} // namespace KxTranslation

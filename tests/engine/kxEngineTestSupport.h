#pragma once

// Fixtures of the engine tests: the sample decks, changed copies of them, and the corpus.

#include "kxPackageLinks.h"
#include "kxTestSupport.h"

#include <QHash>

namespace KxEngineTest {

inline QString Sample(const QString& name)
{
    return QStringLiteral(CORVO_SOURCE_DIR "/samples/") + name;
}

inline QString Corpus(const QString& name)
{
    return QStringLiteral(CORVO_CORPUS_DIR "/") + name;
}

// A copy of a sample package with some of its parts replaced.
inline QString PackageWith(const KxTest::TempDir& dir, const QString& name, const QString& sample,
                           const QHash<QString, QByteArray>& parts)
{
    const QString path = dir.File(name);
    KxPackageLinks::WriteWithEntries(Sample(sample), path, parts);
    return path;
}

} // namespace KxEngineTest

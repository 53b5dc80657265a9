/*
 * A Google Test fixture for batch tests. SetUp publishes a fresh TkxMatch as the shared Match and
 * sets SkipLockFiles to true, and TearDown undoes both. Helpers build a temporary tree of empty
 * files, folders, symbolic links and FIFOs. SetOption publishes a project the first time a test
 * sets an option. Scan runs a whole search through TkxBatch and hands the queue to Names, which
 * returns the queued names relative to the tree.
 */
#pragma once

#include "kxBatch.h"
#include "kxError.h"
#include "kxGlobalObject.h"
#include "kxMatch.h"
#include "kxPaths.h"
#include "kxProject.h"
#include "kxTestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

// A temporary tree, the shared matcher and (on demand) a project for the scan's options, each
// published for the length of a test.
class BatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Kept so that TearDown can restore the global; otherwise the true set below would stay in
        // force for every later test.
        SavedSkipLockFiles = SkipLockFiles;
        OwnMatch.emplace(Match, std::make_unique<TkxMatch>());
        SkipLockFiles = true;
    }
    void TearDown() override
    {
        // Released in the reverse order of publication, so the project goes before the matcher.
        OwnProject.reset();
        OwnMatch.reset();
        SkipLockFiles = SavedSkipLockFiles;
    }

    QString Root() const { return Dir.Path(); }
    QString Touch(const QString& relative)
    {
        const QString path = Dir.File(relative);
        KxTest::WriteBytes(path, QByteArray());
        return path;
    }
    QString MakeDir(const QString& relative)
    {
        const QString path = Root() + relative;
        EXPECT_TRUE(QDir().mkpath(path)) << path.toStdString();
        return path;
    }
    void Link(const QString& target, const QString& relative)
    {
        // symlink returns 0 on success; a failing ASSERT ends only this helper, and the calling
        // test goes on.
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(),
                            QFile::encodeName(Root() + relative).constData()),
                  0);
    }
    void Fifo(const QString& relative)
    {
        ASSERT_EQ(::mkfifo(QFile::encodeName(Root() + relative).constData(), 0644), 0);
    }
    void SetOption(const QString& key, const QString& value)
    {
        // Tests that never set an option run with no project published at all.
        if (!OwnProject)
            OwnProject.emplace(Project, std::make_unique<TkxProject>());
        Project->Options.SetValue(key, value);
    }

    // The queued file names relative to the tree, in queue order; checks that each node's
    // Index is its position.
    QStringList Names(const TkxBatch& batch) const
    {
        QStringList names;
        for (int i = 0; i < batch.GetCount(); ++i) {
            const TkxNode* node = batch.NodeAt(i);
            EXPECT_EQ(node->Index, i);
            EXPECT_EQ(node->State, TkxNode::Running);
            // Names outside the tree, such as dropped absolute paths or addresses, are returned
            // whole.
            names.append(node->FileName.startsWith(Root()) ? node->FileName.mid(Root().size())
                                                           : node->FileName);
        }
        return names;
    }

    // A whole scan of source; the names it queued.
    QStringList Scan(const QString& source, bool recurse)
    {
        TkxBatch batch;
        // An empty target: the scan only queues files and names no output folder.
        batch.StartSearch(source, QString(), recurse);
        batch.WaitForSearch();
        EXPECT_TRUE(batch.SearchDone);
        EXPECT_TRUE(batch.ScanError().isEmpty()) << batch.ScanError().toStdString();
        return Names(batch);
    }

    KxTest::TempDir Dir;

private:
    bool SavedSkipLockFiles = false;
    std::optional<TkxGlobalObject<TkxMatchBase, TkxMatch>> OwnMatch;
    std::optional<TkxGlobalObject<TkxProject>> OwnProject;
};

#pragma once

#include "kxBatch.h"
#include "kxError.h"
#include "kxMatch.h"
#include "kxPaths.h"
#include "kxProject.h"
#include "kxTestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

// A temporary tree, the shared matcher and (on demand) a project for the scan's options; the
// globals are put back after each test.
class BatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SavedMatch = Match;
        SavedProject = Project;
        SavedSkipLockFiles = SkipLockFiles;
        Match = &Matcher;
        SkipLockFiles = true;
    }
    void TearDown() override
    {
        Match = SavedMatch;
        Project = SavedProject;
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
        if (!OwnProject) {
            OwnProject = std::make_unique<TkxProject>();
            Project = OwnProject.get();
        }
        OwnProject->Options.SetValue(key, value);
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
            names.append(node->FileName.startsWith(Root()) ? node->FileName.mid(Root().size())
                                                           : node->FileName);
        }
        return names;
    }

    // A whole scan of source; the names it queued.
    QStringList Scan(const QString& source, bool recurse)
    {
        TkxBatch batch;
        batch.StartSearch(source, QString(), recurse);
        batch.WaitForSearch();
        EXPECT_TRUE(batch.SearchDone);
        EXPECT_TRUE(batch.ScanError().isEmpty()) << batch.ScanError().toStdString();
        return Names(batch);
    }

    KxTest::TempDir Dir;
    TkxMatch Matcher;

private:
    TkxMatchBase* SavedMatch = nullptr;
    TkxProject* SavedProject = nullptr;
    bool SavedSkipLockFiles = false;
    std::unique_ptr<TkxProject> OwnProject;
};

/*
 * Checks where Folders puts things: the user folders must match the XDG environment variables and
 * the private home of the test run, and temporary folders must be closed to other users and differ
 * from call to call.
 */
#include "Platform/Foundation/Folders.h"

#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace Folders = platform::Folders;

TEST(Folders, UserFoldersFollowTheXdgVariables)
{
    const QString home = moraveltest::privateHome();
    EXPECT_EQ(Folders::userApplicationSupport(), qEnvironmentVariable("XDG_DATA_HOME"));
    EXPECT_EQ(Folders::userCaches(), qEnvironmentVariable("XDG_CACHE_HOME"));
    EXPECT_EQ(Folders::userConfig(), qEnvironmentVariable("XDG_CONFIG_HOME"));
    EXPECT_TRUE(Folders::userDocuments().startsWith(home));
    EXPECT_TRUE(Folders::userDesktop().startsWith(home));
}

TEST(Folders, TemporaryFoldersArePrivateAndUnique)
{
    const QString temporary = Folders::temporary();
    ASSERT_FALSE(temporary.isEmpty());
    EXPECT_EQ(Folders::temporary(), temporary) << "one folder per process";
    // The masked bits must all be 0: no reading by group or others, no writing by others.
    EXPECT_EQ(QFileInfo(temporary).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther), 0);

    const QString a = Folders::makeUniqueTemporaryFolder("job");
    const QString b = Folders::makeUniqueTemporaryFolder("job");
    ASSERT_FALSE(a.isEmpty());
    EXPECT_NE(a, b);
    EXPECT_TRUE(a.startsWith(temporary + '/'));
    EXPECT_TRUE(QFileInfo(a).isDir());
    EXPECT_EQ(QFileInfo(a).permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::WriteGroup), 0);

    const QString path = Folders::uniqueTemporaryPath("doc", "trail");
    EXPECT_TRUE(path.endsWith(".trail"));
    EXPECT_FALSE(QFileInfo::exists(path));
    // Nothing was created at the first path, so the second name can't differ merely because the
    // first is taken.
    EXPECT_NE(path, Folders::uniqueTemporaryPath("doc", "trail"));
}

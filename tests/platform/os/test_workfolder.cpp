// The user's private folder for working copies, the run folders in it, and
// the user's data folder that holds the logs.

#include "platform/os/paths.h"

#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// rwx------ in the bits that Qt keeps for the user, group and others.
const QFileDevice::Permissions kOwnerOnly(0x0700);

QFileDevice::Permissions modeOf(const QString& path)
{
    return QFileInfo(path).permissions() & QFileDevice::Permissions(0x0777);
}

// The temporary folder of the test for as long as it lives.
class PrivateFolders : public ::testing::Test {
protected:
    void SetUp() override
    {
        old = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(temp.path()));
    }
    void TearDown() override { qputenv("TMPDIR", old); }
    QTemporaryDir temp;
    QByteArray old;
};

} // namespace

TEST_F(PrivateFolders, TheFolderIsTheUsersOwnAndAPlantedLinkIsNeverUsed)
{
    const QString own = temp.filePath(QStringLiteral("tarnwell-query-%1").arg(::getuid()));
    // Another user's link planted under the name first.
    QDir(temp.path()).mkdir("elsewhere");
    ASSERT_TRUE(QFile::link(temp.filePath("elsewhere"), own));
    EXPECT_TRUE(xb::privateWorkFolder().isEmpty());
    QFile::remove(own);

    const QString folder = xb::privateWorkFolder();
    ASSERT_EQ(folder, own + u'/');
    EXPECT_EQ(modeOf(own), kOwnerOnly);
    // Left open to others by someone: closed again.
    QFile::setPermissions(own, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
    EXPECT_EQ(xb::privateWorkFolder(), folder);
    EXPECT_EQ(modeOf(own), kOwnerOnly);
}

TEST_F(PrivateFolders, FoldersOfDeadRunsGoAndThoseOfLiveRunsStay)
{
    const QString root = xb::privateWorkFolder();
    ASSERT_FALSE(root.isEmpty());
    for (const char* name : {"run-dead", "run-alive"}) {
        QDir(root).mkdir(QString::fromLatin1(name));
        ASSERT_TRUE(twtest::writeFile(root + name + "/R1234567.FRX", "a working copy"));
    }
    // A live run holds the lock of its folder.
    const int fd = ::open(QFile::encodeName(root + "run-alive/.lock").constData(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);

    EXPECT_EQ(xb::removeDeadRunFolders(), 1);
    EXPECT_FALSE(QFileInfo::exists(root + "run-dead"));
    EXPECT_TRUE(QFileInfo::exists(root + "run-alive/R1234567.FRX"));
    ::close(fd);
    EXPECT_EQ(xb::removeDeadRunFolders(), 1);
    EXPECT_FALSE(QFileInfo::exists(root + "run-alive"));
}

TEST_F(PrivateFolders, ALayoutAndItsMemoAreMadeTogether)
{
    const QString folder = temp.filePath("copies");
    QDir().mkpath(folder);
    const QString frx = xb::createTempFilePair(QStringLiteral("R"), QStringLiteral("FRX"), QStringLiteral("FRT"), folder);
    ASSERT_FALSE(frx.isEmpty());
    EXPECT_TRUE(QFileInfo(frx).fileName().startsWith(u'R'));
    EXPECT_TRUE(frx.endsWith(".FRX"));
    EXPECT_TRUE(QFileInfo::exists(frx.chopped(4) + ".FRT"));
}

TEST(UserDataFolder, IsItsOwnersOnly)
{
    QTemporaryDir dir;
    const QString data = dir.filePath("share/tarnwell-query");
    xb::setUserDataFolder(data);
    EXPECT_EQ(xb::userDataFolder(), data + u'/');
    EXPECT_EQ(modeOf(data), kOwnerOnly);
    xb::setUserDataFolder(QString());
}

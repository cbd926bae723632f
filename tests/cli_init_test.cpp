#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "db/database.h"
#include "support/testsupport.h"

using namespace xm;

TEST(CliInit, MakesAnEncryptedDatabaseAndChangesNothingTheSecondTime) {
    QTemporaryDir home;
    ASSERT_EQ(test::runCli({"--home", home.path(), "init"}), 0);
    const QString f = home.filePath("data/yey.db");
    ASSERT_TRUE(QFile::exists(f));
    {
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_FALSE(file.read(16).startsWith("SQLite format 3"));
    }
    {
        Database db;
        db.open(f, "wqte", false);
        EXPECT_EQ(db.scalar("select count(*) from mzb").toInt(), 56);
        EXPECT_EQ(db.scalar("select count(*) from nj where njmc='新生年级'").toInt(), 1);
        EXPECT_EQ(db.scalar("select njmc from bj where bjmc='新生班级'").toString(), "新生年级");
        const auto admin = db.queryOne("select * from yfb where yfm='admin'");
        ASSERT_TRUE(admin);
        EXPECT_EQ(admin->text("yflb"), "超级管理员");
        EXPECT_EQ(admin->text("yfzt"), "启用");
        EXPECT_NE(admin->text("yfmm"), "qorvk");
    }
    QFile file(f);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    ASSERT_EQ(test::runCli({"--home", home.path(), "init"}), 0);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
}

TEST(CliInit, UsageErrorsExitTwo) {
    EXPECT_EQ(test::runCli({"nosuchcommand"}), 2);
    EXPECT_EQ(test::runCli({}), 2);
}

// xinmiao-cli fees: the computation as one line of JSON per view.
#include <gtest/gtest.h>

#include "common/appstate.h"
#include "common/inifile.h"
#include "support/testsupport.h"

using namespace xm;

namespace {

void insertItem(Database& db, const QString& sfbm, const QString& name, const QString& sfje, const QString& yybj) {
    test::addFeeItem(db, sfbm, name, Money::parse(sfje).value(), yybj);
}

class CliFees : public ::testing::Test {
protected:
    void SetUp() override {
        Database& db = program.db();
        db.exec("insert into yeda(xh,xm,nj,bj,sfgl,zkl,a2) values(?,?,?,?,?,?,?)",
                {"20150001", "王\"小明\"", "大班", "大一班", "BY,TF,HS", 8.5, 3});
        IniFile& ini = app().settings();
        ini.writeBool("qqts", "kqfs", false);  // 缺勤: three days absent in February
        ini.writeInteger("qqts", "2", 20);
        ini.writeInteger("qqts", "3", 22);
        ini.writeInteger("byf", "type", 1);
        ini.writeInteger("byf", "values1", 5);
    }
    QString run(const QStringList& args, int expectedExit = 0) {
        QString out, err;
        const int rc = test::runCli(QStringList{"--home", program.path()} + args, &out, &err);
        EXPECT_EQ(rc, expectedExit) << err.toStdString();
        lastErr = err;
        return out;
    }
    test::TempProgram program;
    QString lastErr;
};

TEST_F(CliFees, NoFeeItemsAtAll) {
    EXPECT_EQ(run({"fees", "20150001", "2015-03-01"}), "{\"message\":\"请设置收费项目\",\"lines\":[]}\n");
}

TEST_F(CliFees, EveryView) {
    Database& db = program.db();
    insertItem(db, "BY", "保育费", "400", "大班");
    insertItem(db, "HS", "伙食费", "12.5", "大班");
    insertItem(db, "TF", "伙食退费", "12.5", "大班");
    insertItem(db, "SB", "书本费", "120.5", "全部年级");
    db.exec("insert into jflsb(lsh,jfxm,jfje,sfbm,xh,jfy,jfm) values(?,?,?,?,?,?,?)",
            {"2015030000001", "伙食费", QVariant::fromValue(Money::fromYuan(275)), "HS", "20150001", "2015", "3"});

    // R = 3 absent, F = 22, A = 17: childcare 400 x 0.85 = 340, meal 12.5 x 22 = 275 (paid),
    // refund 12.5 x 3 = 37.5 -> -38.
    EXPECT_EQ(run({"fees", "20150001", "2015-03-15"}),
              "{\"xh\":\"20150001\",\"caption\":\"王\\\"小明\\\"2015年3月缴费详情\",\"R\":3,\"F\":22,\"A\":17,\"lines\":["
              "{\"sfbm\":\"BY\",\"sfxm\":\"保育费\",\"sflx\":\"月\",\"amount\":\"340\",\"charged\":true,\"listed\":true,"
              "\"paid\":false,\"ticked\":true},"
              "{\"sfbm\":\"TF\",\"sfxm\":\"伙食退费\",\"sflx\":\"月\",\"amount\":\"-38\",\"charged\":true,\"listed\":true,"
              "\"paid\":false,\"ticked\":true},"
              "{\"sfbm\":\"HS\",\"sfxm\":\"伙食费\",\"sflx\":\"月\",\"amount\":\"275\",\"charged\":true,\"listed\":true,"
              "\"paid\":true,\"ticked\":false},"
              "{\"sfbm\":\"SB\",\"sfxm\":\"书本费\",\"sflx\":\"月\",\"amount\":\"120.5\",\"charged\":true,\"listed\":false,"
              "\"paid\":false,\"ticked\":false}],"
              "\"due\":\"302\",\"refund\":\"38\"}\n");
    EXPECT_EQ(run({"fees", "20150001", "2015-03-15", "--view", "arrears"}),
              "{\"owes\":true,\"attended\":17,\"total\":\"302元\",\"items\":\" 保育费:340元 伙食退费:-38元\"}\n");
    EXPECT_EQ(run({"fees", "--view", "class", "20150001", "2015-03-15"}),
              "{\"total\":\"578\",\"items\":\" 保育费:340元 伙食费:275元 伙食退费:-38元\"}\n");
    EXPECT_EQ(run({"fees", "20150001", "2015-03-15", "--view", "overview"}), "{\"total\":\"577.5\"}\n");
}

TEST_F(CliFees, BadInput) {
    insertItem(program.db(), "BY", "保育费", "400", "大班");
    EXPECT_EQ(run({"fees", "20150001", "2015-02-30"}, 1), "");
    EXPECT_TRUE(lastErr.contains("2015-02-30"));
    EXPECT_EQ(run({"fees", "20150001", "March"}, 1), "");
    EXPECT_EQ(run({"fees", "20990009", "2015-03-01"}, 1), "");
    EXPECT_TRUE(lastErr.contains("20990009"));
    EXPECT_EQ(run({"fees", "20150001"}, 2), "");
    EXPECT_EQ(run({"fees", "20150001", "2015-03-01", "extra"}, 2), "");
    EXPECT_EQ(run({"fees", "20150001", "2015-03-01", "--view", "chart"}, 2), "");
    EXPECT_EQ(run({"fees", "20150001", "2015-03-01", "--view"}, 2), "");
}

}  // namespace

#include "support/statements.h"

#include <QStringEncoder>
#include <QStringList>

#include "db/database.h"
#include "fees/paymentcode.h"
#include "support/builders.h"

namespace xm::test {

namespace {

QString orSlash(const QString& s) { return s.isEmpty() ? QStringLiteral("/") : s; }

// A CSV field quoted when it must be.
QString csv(const QString& s) {
    if (!s.contains(QLatin1Char(',')) && !s.contains(QLatin1Char('"')) && !s.contains(QLatin1Char('\n'))) return s;
    QString q = s;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

const char16_t* const kSurnames[] = {u"王", u"李", u"张", u"刘", u"陈", u"杨", u"赵", u"黄", u"周", u"吴"};
const char16_t* const kChildNames[] = {u"小明", u"小红", u"子涵", u"雨桐", u"浩然", u"欣怡", u"梓轩", u"思彤", u"一诺", u"宇航",
                                      u"诗涵", u"俊杰", u"佳怡", u"子墨", u"语嫣", u"天佑", u"嘉怡", u"铭泽", u"若曦", u"博文"};
const char16_t* const kParentNames[] = {u"建国", u"秀英", u"志强", u"桂兰", u"国平", u"美华", u"卫东", u"丽娟", u"振华", u"淑珍",
                                       u"海涛", u"玉梅", u"永刚", u"晓燕", u"立新", u"春霞", u"德明", u"红梅", u"文斌", u"素芬"};

}  // namespace

QByteArray weChatBill(const QVector<BillLine>& lines, bool withBom, bool withTitle) {
    QStringList out;
    if (withTitle) {
        Money in, outgoing;
        int nIn = 0, nOut = 0;
        for (const BillLine& l : lines) {
            const Money a = Money::parse(l.amount).value_or(Money());
            if (l.direction == QStringLiteral("收入")) {
                in += a;
                ++nIn;
            } else if (l.direction == QStringLiteral("支出")) {
                outgoing += a;
                ++nOut;
            }
        }
        out << QStringLiteral("微信支付账单明细,,,,,,,,")
            << QStringLiteral("微信昵称：[欣苗幼儿园],,,,,,,,")
            << QStringLiteral("起始时间：[2026-09-01 00:00:00] 终止时间：[2026-09-30 23:59:59],,,,,,,,")
            << QStringLiteral("导出类型：[全部],,,,,,,,")
            << QStringLiteral("导出时间：[2026-10-01 09:12:45],,,,,,,,")
            << QStringLiteral(",,,,,,,,")
            << QStringLiteral("共%1笔记录,,,,,,,,").arg(lines.size())
            << QStringLiteral("收入：%1笔 %2元,,,,,,,,").arg(nIn).arg(in.toFixed(2))
            << QStringLiteral("支出：%1笔 %2元,,,,,,,,").arg(nOut).arg(outgoing.toFixed(2))
            << QStringLiteral("中性交易：0笔 0.00元,,,,,,,,")
            << QStringLiteral("注：,,,,,,,,")
            << QStringLiteral("1. 充值/提现/理财通购买/零钱通存取/信用卡还款等交易，将计入中性交易,,,,,,,,")
            << QStringLiteral("2. 本明细仅展示当前账单中的交易，不包括已删除的记录,,,,,,,,")
            << QStringLiteral("3. 本明细仅供个人对账使用,,,,,,,,")
            << QStringLiteral(",,,,,,,,")
            << QStringLiteral("----------------------微信支付账单明细列表--------------------,,,,,,,,");
    }
    out << QStringLiteral("交易时间,交易类型,交易对方,商品,收/支,金额(元),支付方式,当前状态,交易单号,商户单号,备注");
    for (const BillLine& l : lines) {
        const QString status = l.status.isEmpty() ? QStringLiteral("已存入零钱") : l.status;
        out << QStringList{l.time, l.type, csv(l.payer), csv(orSlash(l.item)), l.direction,
                           QStringLiteral("¥") + l.amount, QStringLiteral("/"), status,
                           l.number + QLatin1Char('\t'), QStringLiteral("/"), csv(orSlash(l.remark))}
                   .join(QLatin1Char(','));
    }
    QByteArray bytes = out.join(QStringLiteral("\r\n")).toUtf8() + "\r\n";
    if (withBom) bytes.prepend("\xEF\xBB\xBF");
    return bytes;
}

QByteArray alipayBill(const QVector<BillLine>& lines, bool olderLayout) {
    QStringList out;
    if (!olderLayout) {
        Money in;
        int nIn = 0;
        for (const BillLine& l : lines)
            if (l.direction == QStringLiteral("收入")) {
                in += Money::parse(l.amount).value_or(Money());
                ++nIn;
            }
        out << QStringLiteral("------------------------------------------------------------------------------------")
            << QStringLiteral("导出信息：") << QStringLiteral("姓名：欣苗幼儿园")
            << QStringLiteral("支付宝账户：xinmiao@example.com")
            << QStringLiteral("起始时间：[2026-09-01 00:00:00]    终止时间：[2026-09-30 23:59:59]")
            << QStringLiteral("导出交易类型：[全部]") << QStringLiteral("导出时间：[2026-10-01 10:00:00]")
            << QStringLiteral("共%1笔记录").arg(lines.size())
            << QStringLiteral("收入：%1笔 %2元").arg(nIn).arg(in.toFixed(2)) << QString()
            << QStringLiteral("特别提示：")
            << QStringLiteral("1.本回单内容可表明支付宝受理了你的交易申请，不代表交易已成功。")
            << QStringLiteral("------------------------支付宝（中国）网络技术有限公司  电子客户回单------------------------")
            << QStringLiteral("交易时间,交易分类,交易对方,对方账号,商品说明,收/支,金额,收/付款方式,交易状态,交易订单号,商家订单号,备注,");
        for (const BillLine& l : lines) {
            const QString status = l.status.isEmpty() ? QStringLiteral("交易成功") : l.status;
            out << QStringList{l.time, l.type, csv(l.payer), QStringLiteral("fam***@163.com"),
                               csv(l.item.isEmpty() ? QStringLiteral("转账") : l.item), l.direction, l.amount,
                               QStringLiteral("余额"), status, l.number + QLatin1Char('\t'), QStringLiteral("\t"),
                               csv(l.remark), QString()}
                       .join(QLatin1Char(','));
        }
    } else {
        out << QStringLiteral("支付宝交易记录明细查询") << QStringLiteral("账号:[xinmiao@example.com]")
            << QStringLiteral("起始日期:[2026-09-01 00:00:00]    终止日期:[2026-10-01 00:00:00]")
            << QStringLiteral("---------------------------------交易记录明细列表------------------------------------")
            << QStringLiteral("交易号                  ,商家订单号               ,交易创建时间              ,付款时间                ,"
                              "最近修改时间              ,交易来源地     ,类型              ,交易对方            ,"
                              "商品名称                ,金额（元）   ,收/支     ,交易状态    ,服务费（元）   ,"
                              "成功退款（元）  ,备注                  ,资金状态     ,");
        for (const BillLine& l : lines) {
            const QString status = l.status.isEmpty() ? QStringLiteral("交易成功") : l.status;
            out << QStringList{l.number + QStringLiteral("\t"), QStringLiteral("\t"), l.time + QStringLiteral(" "),
                               l.time + QStringLiteral(" "), l.time + QStringLiteral(" "),
                               QStringLiteral("其他（包括阿里巴巴和外部商家）"), l.type + QStringLiteral("          "),
                               csv(l.payer) + QStringLiteral("    "), csv(l.item.isEmpty() ? QStringLiteral("转账") : l.item),
                               l.amount + QStringLiteral("   "), l.direction + QStringLiteral("      "),
                               status + QStringLiteral("    "), QStringLiteral("0.00     "), QStringLiteral("0.00     "),
                               csv(l.remark) + QStringLiteral("        "), QStringLiteral("已收入      "), QString()}
                       .join(QLatin1Char(','));
        }
        out << QStringLiteral("------------------------------------------------------------------------------------")
            << QStringLiteral("共%1条记录").arg(lines.size()) << QStringLiteral("已收入:%1笔").arg(lines.size())
            << QStringLiteral("导出时间:[2026-10-01 10:00:00]    用户:欣苗幼儿园");
    }
    QStringEncoder gbk("GB18030");
    return gbk.encode(out.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
}

QString familyXh(int i) { return QStringLiteral("2026%1").arg(i + 1, 4, 10, QLatin1Char('0')); }

QString familyChildName(int i) {
    return QString::fromUtf16(kSurnames[(i / 20) % 10]) + QString::fromUtf16(kChildNames[i % 20]);
}

QString familyParentName(int i) {
    return QString::fromUtf16(kSurnames[(i / 20) % 10]) + QString::fromUtf16(kParentNames[(i + i / 20) % 20]);
}

QString familyCode(int i) { return fees::paymentCode(familyXh(i), QDate(2026, 9, 1)); }

void addTransferFamilies(Database& db, int count) {
    Transaction tx(db);
    addFeeItem(db, QStringLiteral("101"), QStringLiteral("托管费"), Money::fromYuan(700));
    addFeeItem(db, QStringLiteral("102"), QStringLiteral("校车费"), Money::fromCents(8550));
    for (int i = 0; i < count; ++i) {
        ChildRow c;
        c.xh = familyXh(i);
        c.xm = familyChildName(i);
        c.mq = familyParentName(i);
        c.sfgl = QStringLiteral("101,102");
        // They came in September: no month before it is owed.
        c.rysj = QDate(2026, 9, 1);
        addChild(db, c);
    }
    tx.commit();
}

}  // namespace xm::test

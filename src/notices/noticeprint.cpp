#include "notices/noticeprint.h"

#include <QFile>

#include "services/head.h"

namespace xm::notices {

namespace {

using report::DataSource;
using report::Page;
using report::PlacedItem;
using report::Report;

QVariant raw(Money m) { return QVariant::fromValue<qlonglong>(m.raw()); }

DataSource table(const QStringList& columns) {
    DataSource d;
    d.columns = columns;
    return d;
}

// One row with no columns: a band on that source prints once.
DataSource once(bool print) {
    DataSource d;
    d.columns = {QStringLiteral("x")};
    if (print) d.rows << QVector<QVariant>{QVariant(1)};
    return d;
}

QString dateText(const QDate& d) { return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd")) : QStringLiteral("日期不详"); }

bool loadTemplate(Report& r, const ProgramFolders& folders, const QString& rel, QString* error) {
    return r.load(folders.resourceFile(rel), error);
}

void fillHead(Report& r, const Letterhead& h, const QDate& printDate) {
    r.setText(QStringLiteral("dwmc"), h.dwmc);
    r.setText(QStringLiteral("dz"), h.address.isEmpty() ? QString() : QStringLiteral("地址：") + h.address);
    r.setText(QStringLiteral("dh"), h.tel.isEmpty() ? QString() : QStringLiteral("电话：") + h.tel);
    r.setText(QStringLiteral("tz"), h.notice);
    r.setText(QStringLiteral("dysj"), QStringLiteral("打印日期：") + printDate.toString(QStringLiteral("yyyy年M月d日")));
}

void fillNotice(Report& r, const Notice& n, const Letterhead& h, const QDate& printDate) {
    fillHead(r, h, printDate);
    r.setText(QStringLiteral("yemc"), QStringLiteral("姓名：%1　班级：%2　学号：%3").arg(n.child.xm, n.child.bj, n.child.xh));
    r.setText(QStringLiteral("jfyf"), QStringLiteral("%1年%2月").arg(n.year).arg(n.month));
    DataSource lines = table({QStringLiteral("xm"), QStringLiteral("je"), QStringLiteral("yy")});
    for (const NoticeLine& l : n.lines) lines.rows << QVector<QVariant>{l.sfxm, raw(l.amount), l.reason};
    r.bindData(QStringLiteral("frxdb"), lines);
    r.setText(QStringLiteral("zje"), n.settled ? n.settledText() : n.due.toPlain() + QStringLiteral(" 元"));
    r.bindData(QStringLiteral("frxqfbt"), once(!n.earlier.isEmpty()));
    DataSource earlier = table({QStringLiteral("yf"), QStringLiteral("je"), QStringLiteral("mx")});
    for (const EarlierMonth& e : n.earlier)
        earlier.rows << QVector<QVariant>{e.label(), raw(e.due), e.items};
    r.bindData(QStringLiteral("frxqf"), earlier);
    DataSource sum = table({QStringLiteral("hj")});
    if (!n.earlier.isEmpty()) sum.rows << QVector<QVariant>{n.total().toPlain() + QStringLiteral(" 元")};
    r.bindData(QStringLiteral("frxqfhj"), sum);
    // The payment code for a transfer, with the kindergarten's collection
    // code beside it when one is set (the picture closes up otherwise).
    DataSource code = table({QStringLiteral("jfm"), QStringLiteral("ts")});
    if (!n.paymentCode.isEmpty())
        code.rows << QVector<QVariant>{QStringLiteral("缴费码：") + n.paymentCode, paymentCodeHint()};
    r.bindData(QStringLiteral("frxjfm"), code);
    if (!n.paymentCode.isEmpty() && !h.collectionCode.isNull()) r.setPicture(QStringLiteral("skm"), h.collectionCode);
}

// The dashed cut line between the notices of a sheet.
const report::Object& cutLine() {
    static const report::Object o = [] {
        report::Object c;
        c.kind = report::Object::Kind::Line;
        c.penWidth = 0.2;
        c.penStyle = Qt::DashLine;
        c.color = QColor(0x80, 0x80, 0x80);
        return c;
    }();
    return o;
}

void addLine(Page& page, QPointF a, QPointF b) {
    PlacedItem it;
    it.kind = report::Object::Kind::Line;
    it.p1 = a;
    it.p2 = b;
    it.rect = QRectF(a, b).normalized();
    it.object = &cutLine();
    page.items << it;
}

void fillStatement(Report& r, const Statement& s, const Letterhead& h, const QDate& printDate) {
    fillHead(r, h, printDate);
    r.setText(QStringLiteral("bt"), QStringLiteral("%1年度缴费证明").arg(s.year));
    r.setText(QStringLiteral("yemc"), QStringLiteral("姓名：%1　班级：%2　学号：%3").arg(s.child.xm, s.child.bj, s.child.xh));
    r.setText(QStringLiteral("sm"), QStringLiteral("兹证明%1小朋友（学号：%2）%3年度在%4缴纳费用如下：")
                                        .arg(s.child.xm, s.child.xh)
                                        .arg(s.year)
                                        .arg(h.dwmc.isEmpty() ? QStringLiteral("本园") : h.dwmc));
    auto rows = [](const QVector<StatementPayment>& ps) {
        DataSource d = table({QStringLiteral("rq"), QStringLiteral("lsh"), QStringLiteral("mx"), QStringLiteral("je"),
                              QStringLiteral("fs")});
        for (const StatementPayment& p : ps) {
            QString mx = p.itemsText();
            if (!p.temporary && p.jfy > 0) mx = QStringLiteral("%1年%2月：").arg(p.jfy).arg(p.jfm) + mx;
            d.rows << QVector<QVariant>{dateText(p.date), p.lsh, mx, raw(p.received), p.jffs};
        }
        return d;
    };
    r.bindData(QStringLiteral("frxjfbt"), once(!s.payments.isEmpty()));
    r.bindData(QStringLiteral("frxjf"), rows(s.payments));
    r.bindData(QStringLiteral("frxnone"), once(s.count() == 0));
    r.bindData(QStringLiteral("frxlsbt"), once(!s.tempReceipts.isEmpty()));
    r.bindData(QStringLiteral("frxls"), rows(s.tempReceipts));
    r.bindData(QStringLiteral("frxyjbt"), once(!s.deposits.isEmpty()));
    DataSource dep = table({QStringLiteral("rq"), QStringLiteral("lsh"), QStringLiteral("lb"), QStringLiteral("je")});
    for (const DepositEvent& d : s.deposits)
        // The deposit number without the "YJ" of the deposit receipt: the PDF
        // text of a Latin run followed by digits does not read back whole.
        dep.rows << QVector<QVariant>{dateText(d.date), d.lsh,
                                      d.refund ? QStringLiteral("退押金") : QStringLiteral("入园押金"), raw(d.amount)};
    r.bindData(QStringLiteral("frxyj"), dep);
    r.setText(QStringLiteral("hj"), QStringLiteral("合计：%1 元（共 %2 笔）").arg(s.total.toFixed(2)).arg(s.count()));
    // Nothing paid reads as an amount too, not as a lone "整".
    r.setText(QStringLiteral("dx"), QStringLiteral("人民币（大写）：") +
                                        (s.total.isZero() ? QStringLiteral("零元整") : ToBigRMB(s.total)));
}

}  // namespace

QString noticeTemplate(int perPage) {
    return perPage == 4 ? QStringLiteral("prt/jftzd4.fr3") : QStringLiteral("prt/jftzd2.fr3");
}

bool noticeSheets(const QVector<Notice>& notices, const Letterhead& h, int perPage, const ProgramFolders& folders,
                  const QDate& printDate, report::Report* out, QString* error) {
    if (notices.isEmpty()) {
        if (error) *error = QStringLiteral("没有需要打印的缴费通知单。");
        return false;
    }
    perPage = perPage == 4 ? 4 : 2;
    Report proto;
    if (!loadTemplate(proto, folders, noticeTemplate(perPage), error)) return false;

    // Slots of an A4 sheet: two halves one above the other, or four quarters.
    const QSizeF sheet(210, 297);
    QVector<QPointF> places;
    if (perPage == 4) places = {{0, 0}, {105, 0}, {0, 148.5}, {105, 148.5}};
    else places = {{0, 0}, {0, 148.5}};

    QVector<std::shared_ptr<const Report>> sources;
    QVector<Page> sheets;
    Page current;
    int used = places.size();
    auto newSheet = [&] {
        if (used > 0 && used <= places.size() && !current.items.isEmpty()) sheets << current;
        current = Page();
        current.size = sheet;
        addLine(current, {0, 148.5}, {210, 148.5});
        if (perPage == 4) addLine(current, {105, 0}, {105, 297});
        used = 0;
    };
    for (const Notice& n : notices) {
        auto r = std::make_shared<Report>(proto);
        fillNotice(*r, n, h, printDate);
        for (const Page& p : r->layout()) {
            if (used >= places.size()) newSheet();
            const QPointF at = places[used++];
            for (PlacedItem it : p.items) {
                it.rect.translate(at);
                it.p1 += at;
                it.p2 += at;
                current.items << it;
            }
        }
        sources << r;
    }
    sheets << current;
    out->setPages(proto.name().isEmpty() ? QStringLiteral("缴费通知单") : proto.name(), sheets, sources);
    return true;
}

bool statementReports(const QVector<Statement>& statements, const Letterhead& h, const ProgramFolders& folders,
                      const QDate& printDate, QVector<std::shared_ptr<report::Report>>* out, QString* error) {
    out->clear();
    if (statements.isEmpty()) {
        if (error) *error = QStringLiteral("没有需要打印的缴费证明。");
        return false;
    }
    Report proto;
    if (!loadTemplate(proto, folders, statementTemplate(), error)) return false;
    for (const Statement& s : statements) {
        auto r = std::make_shared<Report>(proto);
        fillStatement(*r, s, h, printDate);
        *out << r;
    }
    return true;
}

bool writePdfSafely(const QVector<const report::Report*>& reports, const QString& file, QString* error) {
    // The report engine renders the whole document in memory and writes it
    // through the safe-write routine.
    return report::writePdf(reports, file, error);
}

}  // namespace xm::notices

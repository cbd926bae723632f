#include "goods/goods.h"

#include <QHash>
#include <QRegularExpression>

#include "db/numbers.h"
#include "report/report.h"

namespace xm::goods {

namespace {

const QString kInfo = QStringLiteral("信息提示");
const QString kHint = QStringLiteral("操作提示");
const QString kWarn = QStringLiteral("警告");

QVariant money(Money m) { return QVariant::fromValue(m); }

// Items of a category: codes from code up to (not including) the next code
// after every code beginning with it; a range the index on hwbm serves.
// Category codes are digits, so the last character + 1 is the bound.
QString rangeEnd(const QString& code) {
    QString end = code;
    end.back() = QChar(char16_t(end.back().unicode() + 1));
    return end;
}

bool isFourDigits(const QString& s) {
    static const QRegularExpression re(QStringLiteral("^[0-9]{4}$"));
    return re.match(s).hasMatch();
}

Item itemOf(const Row& r) {
    Item it;
    it.hwbm = r.text(QStringLiteral("hwbm"));
    it.hwmc = r.text(QStringLiteral("hwmc"));
    it.hwgg = r.text(QStringLiteral("hwgg"));
    it.jldw = r.text(QStringLiteral("jldw"));
    it.cgj = r.money(QStringLiteral("cgj"));
    it.kcl = r.integer(QStringLiteral("kcl"));
    it.spms = r.text(QStringLiteral("spms"));
    return it;
}

void checkCategoryName(const QString& name) {
    if (name.trimmed().isEmpty()) throw Refused(QStringLiteral("商品类别名称不能为空！"), kHint, QStringLiteral("mc"));
    if (name.size() > kCategoryNameMax)
        throw Refused(QStringLiteral("类别名称不能超过%1个字符！").arg(kCategoryNameMax), kHint, QStringLiteral("mc"));
}

}  // namespace

// ---------------------------------------------------------------- categories

QVector<Category> categories(Database& db) {
    QVector<Category> out;
    for (const Row& r : db.query(QStringLiteral("select bm,mc from wplbb order by ID")))
        out.push_back({r.text(QStringLiteral("bm")), r.text(QStringLiteral("mc"))});
    return out;
}

QStringList categoryEntries(Database& db) {
    QStringList out;
    for (const Category& c : categories(db)) out << c.entry();
    return out;
}

void addCategory(Database& db, const QString& code, const QString& name) {
    if (code.isEmpty()) throw Refused(QStringLiteral("商品类别编码不能为空！"), kHint, QStringLiteral("bm"));
    checkCategoryName(name);
    // Every screen takes the first four characters of "code-name" as the
    // code, so a shorter code would not survive a round trip.
    if (!isFourDigits(code))
        throw Refused(QStringLiteral("类别编码必须是4个数字，例如：0001。"), kHint, QStringLiteral("bm"));
    Transaction tx(db);
    if (db.exists(QStringLiteral("select 1 from wplbb where bm=?"), {code}))
        throw Refused(QStringLiteral("物品类别编号已存在！"), kWarn, QStringLiteral("bm"));
    db.exec(QStringLiteral("insert into wplbb(bm,mc) values(?,?)"), {code, name});
    tx.commit();
}

bool renameCategory(Database& db, const QString& code, const QString& name) {
    checkCategoryName(name);
    return db.exec(QStringLiteral("update wplbb set mc=? where bm=?"), {name, code}) > 0;
}

bool deleteCategory(Database& db, const QString& code) {
    Transaction tx(db);
    const qint64 n = code.isEmpty()
                         ? db.scalar(QStringLiteral("select count(hwbm) from kcb")).toLongLong()
                         : db.scalar(QStringLiteral("select count(hwbm) from kcb where hwbm>=? and hwbm<?"),
                                     {code, rangeEnd(code)})
                               .toLongLong();
    if (n > 0)
        throw Refused(QStringLiteral("对不起，在你指定要删除的类别下已存在物品记录，不能删除该类别！"), kHint);
    const bool deleted = db.exec(QStringLiteral("delete from wplbb where bm=?"), {code}) > 0;
    tx.commit();
    return deleted;
}

// ---------------------------------------------------------------- items

QVector<Item> listItems(Database& db, const QString& category, const QString& keyword) {
    QString sql = QStringLiteral("select hwbm,hwmc,hwgg,jldw,cgj,kcl,spms from kcb where 1=1");
    Params p;
    if (!category.isEmpty()) {
        sql += QStringLiteral(" and hwbm>=? and hwbm<?");
        p << category << rangeEnd(category);
    }
    if (!keyword.isEmpty()) {
        sql += QStringLiteral(" and hwmc like ? escape '\\'");
        p << containsPattern(keyword);
    }
    sql += QStringLiteral(" order by cgj desc, ID");
    QVector<Item> out;
    const QVector<Row> rows = db.query(sql, p);
    out.reserve(rows.size());
    for (const Row& r : rows) out.push_back(itemOf(r));
    return out;
}

std::optional<Item> item(Database& db, const QString& code) {
    const auto r = db.queryOne(QStringLiteral("select * from kcb where hwbm=?"), {code});
    if (!r) return std::nullopt;
    return itemOf(*r);
}

Money checkItemInput(const ItemInput& in) {
    if (in.category.trimmed().isEmpty()) throw Refused(QStringLiteral("请选择物品所属类别。"), kInfo, QStringLiteral("category"));
    if (in.name.trimmed().isEmpty()) throw Refused(QStringLiteral("物品名称不能为空。"), kInfo, QStringLiteral("name"));
    if (in.unit.trimmed().isEmpty()) throw Refused(QStringLiteral("物品计量单位不能为空。"), kInfo, QStringLiteral("unit"));
    if (in.price.trimmed().isEmpty()) throw Refused(QStringLiteral("物品采购价不能为空。"), kInfo, QStringLiteral("price"));
    if (Money::hasMoreThanCents(in.price))
        throw Refused(QStringLiteral("物品采购价最多两位小数（到分为止），请重新输入。"), kInfo, QStringLiteral("price"));
    const auto price = Money::parseTyped(in.price);
    if (!price || price->isNegative() || price->raw() > Money::fromYuan(100000000).raw())
        throw Refused(QStringLiteral("物品采购价不正确，请输入金额，例如：12.5。"), kInfo, QStringLiteral("price"));
    return *price;
}

QString addItem(Database& db, const ItemInput& in) {
    const Money price = checkItemInput(in);
    Transaction tx(db);
    QString code;
    try {
        code = getspid(db, in.category);
    } catch (const std::runtime_error& e) {
        throw Refused(QString::fromStdString(e.what()), kInfo);
    }
    db.exec(QStringLiteral("insert into kcb(hwbm,hwmc,hwgg,jldw,cgj,spms,kcl) values(?,?,?,?,?,?,0)"),
            {code, in.name, in.hwgg, in.unit, money(price), in.description});
    tx.commit();
    return code;
}

QString updateItem(Database& db, const QString& oldCode, const ItemInput& in) {
    const Money price = checkItemInput(in);
    Transaction tx(db);
    QString code = in.category + oldCode.mid(4);
    if (code != oldCode && db.exists(QStringLiteral("select 1 from kcb where hwbm=?"), {code})) {
        try {
            code = getspid(db, in.category);
        } catch (const std::runtime_error& e) {
            throw Refused(QString::fromStdString(e.what()), kHint);
        }
    }
    const int n = db.exec(QStringLiteral("update kcb set hwmc=?,hwgg=?,jldw=?,cgj=?,spms=?,hwbm=? where hwbm=?"),
                          {in.name, in.hwgg, in.unit, money(price), in.description, code, oldCode});
    // A code taken over into another category counts as handed out there.
    if (n > 0 && code != oldCode) noteNumberUsed(db, NumberKind::Goods, in.category, code);
    tx.commit();
    return n > 0 ? code : QString();
}

bool deleteItem(Database& db, const QString& code) {
    Transaction tx(db);
    const auto r = db.queryOne(QStringLiteral("select kcl from kcb where hwbm=?"), {code});
    if (!r) return false;
    if (r->integer(QStringLiteral("kcl")) > 0) throw Refused(QStringLiteral("物品还有库存，不能删除！"), kWarn);
    const bool deleted = db.exec(QStringLiteral("delete from kcb where hwbm=?"), {code}) > 0;
    tx.commit();
    return deleted;
}

// ---------------------------------------------------------------- quantities

std::optional<qint64> parseQuantity(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return 0;
    static const QRegularExpression re(QStringLiteral("^\\+?[0-9]{1,8}$"));
    if (!re.match(t).hasMatch()) return std::nullopt;
    return t.toLongLong();
}

// ---------------------------------------------------------------- intake

QStringList intake(Database& db, const QVector<IntakeLine>& lines, const QDateTime& at) {
    QStringList skipped;
    Transaction tx(db);
    for (const IntakeLine& l : lines) {
        if (l.quantity <= 0) continue;
        if (l.quantity > kMaxQuantity) throw Refused(QStringLiteral("入库数量太大！"), kWarn);
        if (db.exec(QStringLiteral("update kcb set kcl=coalesce(kcl,0)+? where hwbm=?"), {l.quantity, l.code}) == 0) {
            skipped << QString::number(l.quantity) + QStringLiteral("入库失败！");
            continue;
        }
        db.exec(QStringLiteral("insert into addwplog(wpdm,wpmc,wpsl,addtime) values(?,?,?,?)"),
                {l.code, l.name, l.quantity, dbDateTime(at)});
    }
    tx.commit();
    return skipped;
}

// ---------------------------------------------------------------- issue

QString issue(Database& db, const QString& recipient, const QVector<IssueLine>& lines, const QString& handler,
              const QDateTime& at) {
    const QString over = QStringLiteral("有部份物品领取数量大于物品库存数量！");
    if (recipient.trimmed().isEmpty()) throw Refused(QStringLiteral("物品获取人不能为空！"), kWarn, QStringLiteral("lqr"));
    if (lines.isEmpty()) throw Refused(QStringLiteral("领取清单中没有物品！"), kWarn);
    for (const IssueLine& l : lines) {
        if (l.quantity < 1) throw Refused(QStringLiteral("物品领取数量必须大于0！"), kWarn);
        if (l.quantity > l.stock) throw Refused(over, kWarn);
    }

    Transaction tx(db);
    // One voucher number per voucher: the moment of issuing to the
    // millisecond, moved on past every voucher number handed out before (also
    // of vouchers since cleared), so a number is never given twice.
    const QDateTime when = drawVoucherMoment(db, at);
    const QString lsh = when.toString(QStringLiteral("yyyyMMddHHmmsszzz"));
    const QString time = dbDateTime(when);
    for (const IssueLine& l : lines) {
        // The stock is checked again as stored, so a voucher never takes more
        // than there is, also when the list was shown before another issue.
        if (db.exec(QStringLiteral("update kcb set kcl=kcl-? where hwbm=? and kcl>=?"), {l.quantity, l.code, l.quantity}) == 0)
            throw Refused(over, kWarn);
        db.exec(QStringLiteral("insert into wplqlsb(bm,mc,sl,lqr,jsr,lqsj,lsh,jldw) values(?,?,?,?,?,?,?,?)"),
                {l.code, l.name, l.quantity, recipient.trimmed(), handler, time, lsh, l.unit});
    }
    tx.commit();
    return lsh;
}

QString voucherSummary(Database& db, const QString& lsh) {
    QString s;
    for (const Row& r : db.query(QStringLiteral("select mc,sl,jldw from wplqlsb where lsh=? order by ID"), {lsh}))
        s += r.text(QStringLiteral("mc")) + QLatin1Char('(') + r.text(QStringLiteral("sl")) + r.text(QStringLiteral("jldw")) +
             QStringLiteral(");");
    return s;
}

bool prepareVoucher(report::Report& r, Database& db, const QString& templateFile, const QString& lsh,
                    const QString& dwmc, const QDateTime& printedAt, QString* error) {
    if (!r.load(templateFile, error)) return false;
    // The journal keeps the name issued, so the voucher lists every line even
    // when the item was renamed, moved or deleted since.
    const QVector<Row> rows =
        db.query(QStringLiteral("select mc as hwmc,sl,lqr,jldw from wplqlsb where lsh=? order by ID"), {lsh});
    r.setText(QStringLiteral("dwmc"), dwmc + QStringLiteral("物品领取清单"));
    r.setText(QStringLiteral("lsh"), lsh);
    r.setText(QStringLiteral("lqr"), rows.isEmpty() ? QString() : rows.first().text(QStringLiteral("lqr")));
    r.setText(QStringLiteral("dysj"), printedAt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    r.bindData(QStringLiteral("frxwplqdb"), rows);
    return true;
}

// ---------------------------------------------------------------- queries

QVector<Row> intakeLog(Database& db, const QString& keyword) {
    const QString p = containsPattern(keyword);
    return db.query(QStringLiteral("select wpdm as 物品编码,wpmc as 物品名称,wpsl as 登记数量,addtime as 登记时间 "
                                   "from addwplog where wpmc like ? escape '\\' or wpdm like ? escape '\\' "
                                   "order by addtime desc, ID desc"),
                    {p, p});
}

void rebuildIssueSummaries(Database& db) {
    struct Voucher {
        QString lqr, lqsj, text;
    };
    QVector<QString> order;
    QHash<QString, Voucher> vouchers;
    for (const Row& r : db.query(QStringLiteral("select lsh,mc,sl,jldw,lqr,lqsj from wplqlsb order by ID"))) {
        const QString lsh = r.text(QStringLiteral("lsh"));
        auto it = vouchers.find(lsh);
        if (it == vouchers.end()) {
            order.push_back(lsh);
            it = vouchers.insert(lsh, {});
        }
        // Recipient and time from the voucher's last row.
        it->lqr = r.text(QStringLiteral("lqr"));
        it->lqsj = r.text(QStringLiteral("lqsj"));
        it->text += r.text(QStringLiteral("mc")) + QLatin1Char('(') + r.text(QStringLiteral("sl")) +
                    r.text(QStringLiteral("jldw")) + QStringLiteral(");");
    }
    Transaction tx(db);
    db.exec(QStringLiteral("delete from templqwpxd"));
    Statement ins = db.prepare(QStringLiteral("insert into templqwpxd(lqr,lqsj,lsh,lqxd) values(?,?,?,?)"));
    for (const QString& lsh : order) {
        const Voucher& v = vouchers[lsh];
        ins.reset();
        ins.bindAll({v.lqr, v.lqsj, lsh, v.text});
        ins.run();
    }
    tx.commit();
}

QVector<Row> issueQuery(Database& db, const QString& keyword) {
    const QString p = containsPattern(keyword);
    return db.query(QStringLiteral("select lqr as 领取人,lqsj as 领取时间,lsh as 流水号,lqxd as 领取详细单 "
                                   "from templqwpxd where lqr like ? escape '\\' or lqxd like ? escape '\\' "
                                   "order by lqsj desc, lsh desc"),
                    {p, p});
}

void clearIssueSummaries(Database& db) { db.exec(QStringLiteral("delete from templqwpxd")); }

// ---------------------------------------------------------------- statistics

QVector<StatLine> statistics(Database& db, const QDate& from, const QDate& to) {
    const QString start = dbDate(from) + QStringLiteral(" 00:00:00");
    const QString end = dbDate(to) + QStringLiteral(" 00:00:00");

    // Two summing queries over the period instead of two per item.
    QHash<QString, qint64> taken, issued;
    for (const Row& r : db.query(QStringLiteral("select wpdm,sum(wpsl) as hj from addwplog "
                                                "where addtime>=? and addtime<=? group by wpdm"),
                                 {start, end}))
        taken.insert(r.text(QStringLiteral("wpdm")), r.integer(QStringLiteral("hj")));
    for (const Row& r : db.query(QStringLiteral("select bm,sum(sl) as hj from wplqlsb "
                                                "where lqsj>=? and lqsj<=? group by bm"),
                                 {start, end}))
        issued.insert(r.text(QStringLiteral("bm")), r.integer(QStringLiteral("hj")));

    const QVector<Row> items = db.query(QStringLiteral("select hwbm,hwmc,cgj,kcl from kcb order by ID"));
    QVector<StatLine> out;
    out.push_back({StatLine::Total, QStringLiteral("所有"), {}, 0, 0, 0, {}, {}, {}});
    StatLine& total = out.front();
    QVector<StatLine> body;
    for (const Category& c : categories(db)) {
        body.push_back({StatLine::CategoryHead, c.mc, c.bm, 0, 0, 0, {}, {}, {}});
        for (const Row& r : items) {
            const QString code = r.text(QStringLiteral("hwbm"));
            if (!code.startsWith(c.bm)) continue;
            StatLine l;
            l.kind = StatLine::ItemLine;
            l.text = r.text(QStringLiteral("hwmc"));
            l.code = code;
            const Money price = r.money(QStringLiteral("cgj"));
            l.inQty = taken.value(code);
            l.outQty = issued.value(code);
            l.stock = r.integer(QStringLiteral("kcl"));
            l.inCost = price * l.inQty;
            l.outCost = price * l.outQty;
            l.stockCost = price * l.stock;
            total.inQty += l.inQty;
            total.outQty += l.outQty;
            total.stock += l.stock;
            total.inCost += l.inCost;
            total.outCost += l.outCost;
            total.stockCost += l.stockCost;
            body.push_back(l);
        }
    }
    out += body;
    return out;
}

}  // namespace xm::goods

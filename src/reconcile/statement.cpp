#include "reconcile/statement.h"

#include <QCryptographicHash>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>
#include <cstring>

#include "children/sheetreader.h"
#include "common/textfile.h"
#include "db/database.h"

namespace xm::reconcile {

namespace {

const QString kWeChat = QStringLiteral("微信支付");
const QString kAlipay = QStringLiteral("支付宝");

// The first rows looked at for a bill's title and its column line.
constexpr int kHeaderSearchRows = 60;

// What a statement cell holds, without the padding the bills add: blanks,
// tabs (the mobile bills end their numbers with one so that a spreadsheet
// keeps them as text), the quotes and "=" of a cell kept as text, and the
// "/" the WeChat bill writes for nothing.
QString cleanCell(const QString& cell) {
    QString t = cell.trimmed();
    if (t.startsWith(QLatin1String("=\"")) && t.endsWith(QLatin1Char('"')) && t.size() >= 3) t = t.mid(2, t.size() - 3);
    if (t.startsWith(QLatin1Char('\''))) t = t.mid(1);
    t = t.trimmed();
    if (t == QLatin1String("/")) return {};
    return t;
}

QString cellAt(const QStringList& row, int column) {
    return column >= 0 && column < row.size() ? cleanCell(row.at(column)) : QString();
}

// The columns of a bill, found by any of their names.
struct Field {
    QStringList names;
    int column = -1;
};

int findColumn(const QStringList& row, const QStringList& names) {
    for (const QString& name : names) {
        const QString key = headerKey(name);
        for (int c = 0; c < row.size(); ++c)
            if (headerKey(row.at(c)) == key) return c;
    }
    return -1;
}

// The columns of the mobile-payment bills, each by the names the services
// have used for it.
struct BillColumns {
    int date = -1, type = -1, payer = -1, account = -1, item = -1, direction = -1, amount = -1, status = -1,
        number = -1, merchant = -1, remark = -1, refunded = -1, fee = -1;
    bool found() const { return date >= 0 && amount >= 0 && direction >= 0; }
};

BillColumns billColumns(const QStringList& row) {
    BillColumns c;
    c.date = findColumn(row, {QStringLiteral("交易时间"), QStringLiteral("交易创建时间"), QStringLiteral("付款时间")});
    c.type = findColumn(row, {QStringLiteral("交易类型"), QStringLiteral("交易分类"), QStringLiteral("类型")});
    c.payer = findColumn(row, {QStringLiteral("交易对方")});
    c.account = findColumn(row, {QStringLiteral("对方账号")});
    c.item = findColumn(row, {QStringLiteral("商品"), QStringLiteral("商品说明"), QStringLiteral("商品名称")});
    c.direction = findColumn(row, {QStringLiteral("收/支"), QStringLiteral("收支")});
    c.amount = findColumn(row, {QStringLiteral("金额(元)"), QStringLiteral("金额")});
    c.status = findColumn(row, {QStringLiteral("当前状态"), QStringLiteral("交易状态")});
    c.number = findColumn(row, {QStringLiteral("交易单号"), QStringLiteral("交易订单号"), QStringLiteral("交易号")});
    c.merchant = findColumn(row, {QStringLiteral("商户单号"), QStringLiteral("商家订单号")});
    c.remark = findColumn(row, {QStringLiteral("备注")});
    c.refunded = findColumn(row, {QStringLiteral("成功退款(元)")});
    c.fee = findColumn(row, {QStringLiteral("服务费(元)")});
    return c;
}

// The row of a bill's column line, -1 when none.
int billHeaderRow(const StatementRows& rows) {
    const int n = std::min<int>(rows.cells.size(), kHeaderSearchRows);
    for (int r = 0; r < n; ++r)
        if (billColumns(rows.cells[r]).found()) return r;
    return -1;
}

bool containsAny(const QString& text, std::initializer_list<const char16_t*> words) {
    for (const char16_t* w : words)
        if (text.contains(QString::fromUtf16(w))) return true;
    return false;
}

// A number for a line whose statement gives none: the same line of the same
// statement always gets the same one (its fields and how many equal lines
// came before it).
QString madeNumber(const QString& source, const StatementLine& l, QHash<QString, int>& seen) {
    const QString fields = QStringList{source, l.time.toString(Qt::ISODate), l.amount.toPlain(),
                                       QString::number(int(l.kind)), l.payer, l.account, l.remark, l.item}
                               .join(QChar(0x1f));
    const int n = seen[fields]++;
    const QByteArray hash =
        QCryptographicHash::hash((fields + QChar(0x1f) + QString::number(n)).toUtf8(), QCryptographicHash::Sha1).toHex();
    return QStringLiteral("#") + QString::fromLatin1(hash.left(24));
}

// The kind of a line of a mobile-payment bill.
void classifyBillLine(StatementLine& l, const QString& direction, const QString& refunded) {
    const QString dir = headerKey(direction);
    const std::optional<Money> back = parseStatementAmount(refunded);
    if (containsAny(l.type + QLatin1Char(' ') + l.status, {u"退款", u"退还", u"已退"}) || (back && *back > Money())) {
        l.kind = LineKind::Refund;
        l.note = l.status.isEmpty() ? l.type : QStringLiteral("交易状态：") + l.status;
        return;
    }
    // A fee is told by the kind of transaction; the item text of money
    // received is the family's own and may name any fee.
    if (containsAny(l.type, {u"手续费", u"服务费"}) ||
        (dir != QStringLiteral("收入") && containsAny(l.item, {u"手续费", u"服务费"}))) {
        l.kind = LineKind::Fee;
        l.note = l.type.isEmpty() ? l.item : l.type;
        return;
    }
    if (dir == QStringLiteral("收入")) {
        if (containsAny(l.status, {u"关闭", u"失败", u"撤销", u"取消", u"待", u"未"})) {
            l.kind = LineKind::Other;
            l.note = QStringLiteral("交易状态：") + l.status;
            return;
        }
        l.kind = LineKind::Received;
        return;
    }
    if (dir == QStringLiteral("支出")) {
        l.kind = LineKind::PaidOut;
        l.note = QStringLiteral("支出");
        return;
    }
    l.kind = LineKind::Other;
    l.note = dir.isEmpty() ? QStringLiteral("不计收支") : direction.trimmed();
}

AccountStatement readBill(const StatementRows& rows, Source source) {
    const int header = billHeaderRow(rows);
    if (header < 0)
        throw StatementError(QStringLiteral("对账单中找不到交易明细的列标题（交易时间、收/支、金额）。"));
    const BillColumns c = billColumns(rows.cells[header]);
    AccountStatement s;
    s.format = source == Source::WeChat ? kWeChat : kAlipay;
    s.way = source == Source::WeChat ? QStringLiteral("微信") : QStringLiteral("支付宝");
    QHash<QString, int> seen;
    for (int r = header + 1; r < rows.cells.size(); ++r) {
        const QStringList& row = rows.cells[r];
        // The trailer lines (a rule, "共3条记录", the totals) have no time.
        const QDateTime time = parseStatementTime(cellAt(row, c.date));
        if (!time.isValid()) continue;
        StatementLine l;
        l.row = rows.rowNumbers.value(r, r + 1);
        l.time = time;
        l.payer = cellAt(row, c.payer);
        l.account = cellAt(row, c.account);
        l.item = cellAt(row, c.item);
        l.remark = cellAt(row, c.remark);
        l.type = cellAt(row, c.type);
        l.status = cellAt(row, c.status);
        l.number = cellAt(row, c.number);
        l.merchantNumber = cellAt(row, c.merchant);
        const std::optional<Money> amount = parseStatementAmount(cellAt(row, c.amount));
        if (!amount) {
            l.kind = LineKind::Other;
            l.note = QStringLiteral("金额无法识别：") + cellAt(row, c.amount);
        } else {
            l.amount = amount->abs();
            classifyBillLine(l, cellAt(row, c.direction), cellAt(row, c.refunded));
        }
        if (l.number.isEmpty()) l.number = madeNumber(s.format, l, seen);
        s.lines << l;
    }
    return s;
}

AccountStatement readBank(const StatementRows& rows, const ColumnLayout& layout) {
    QStringList wanted{layout.date};
    for (const QString& name : {layout.amount, layout.payer, layout.remark, layout.number, layout.direction, layout.credit})
        if (!name.trimmed().isEmpty()) wanted << name;
    int header = -1;
    for (int r = 0; r < rows.cells.size() && header < 0; ++r) {
        bool all = true;
        for (const QString& name : wanted) all = all && findColumn(rows.cells[r], {name}) >= 0;
        if (all) header = r;
    }
    if (header < 0)
        throw StatementError(QStringLiteral("对账单中找不到格式“%1”的列：%2。请检查所选格式是否与银行对账单相符。")
                                 .arg(layout.name, wanted.join(QStringLiteral("、"))));
    const QStringList& h = rows.cells[header];
    auto column = [&h](const QString& name) { return name.trimmed().isEmpty() ? -1 : findColumn(h, {name}); };
    const int date = column(layout.date), amount = column(layout.amount), payer = column(layout.payer),
              remark = column(layout.remark), number = column(layout.number), direction = column(layout.direction),
              credit = column(layout.credit);
    const QString receivedWord = headerKey(layout.receivedWord);
    AccountStatement s;
    s.format = layout.name;
    s.way = layout.way.trimmed().isEmpty() ? QStringLiteral("银行转账") : layout.way.trimmed();
    QHash<QString, int> seen;
    for (int r = header + 1; r < rows.cells.size(); ++r) {
        const QStringList& row = rows.cells[r];
        const QDateTime time = parseStatementTime(cellAt(row, date));
        if (!time.isValid()) continue;  // the bank's totals and footers
        StatementLine l;
        l.row = rows.rowNumbers.value(r, r + 1);
        l.time = time;
        l.payer = cellAt(row, payer);
        l.remark = cellAt(row, remark);
        l.number = cellAt(row, number);
        const QString amountText = cellAt(row, amount);
        const std::optional<Money> value = parseStatementAmount(amountText);
        if (credit >= 0) {
            const std::optional<Money> in = parseStatementAmount(cellAt(row, credit));
            if (in && *in > Money()) {
                l.amount = *in;
                l.kind = LineKind::Received;
            } else {
                l.amount = value ? value->abs() : Money();
                l.kind = value && !value->isZero() ? LineKind::PaidOut : LineKind::Other;
                l.note = l.kind == LineKind::PaidOut ? QStringLiteral("支出") : QStringLiteral("无收入金额");
            }
        } else if (!value) {
            l.kind = LineKind::Other;
            l.note = QStringLiteral("金额无法识别：") + amountText;
        } else if (direction >= 0) {
            l.amount = value->abs();
            const QString dir = headerKey(cellAt(row, direction));
            const bool in = !receivedWord.isEmpty() && dir.contains(receivedWord);
            l.kind = in ? LineKind::Received : LineKind::PaidOut;
            if (!in) l.note = cellAt(row, direction).isEmpty() ? QStringLiteral("支出") : cellAt(row, direction);
        } else {
            l.amount = value->abs();
            l.kind = value->isNegative() ? LineKind::PaidOut : (value->isZero() ? LineKind::Other : LineKind::Received);
            if (l.kind == LineKind::PaidOut) l.note = QStringLiteral("支出");
        }
        // A bank marks refunds and fees in the remark.
        if (l.kind == LineKind::Received && containsAny(l.remark, {u"退款", u"冲正", u"退回"})) {
            l.kind = LineKind::Refund;
            l.note = l.remark;
        } else if (containsAny(l.remark, {u"手续费", u"服务费"}) && l.kind != LineKind::Received) {
            l.kind = LineKind::Fee;
            l.note = l.remark;
        }
        if (l.number.isEmpty()) l.number = madeNumber(s.format, l, seen);
        s.lines << l;
    }
    return s;
}

bool startsWithBytes(const QByteArray& data, const char* magic, int n) {
    return data.size() >= n && std::memcmp(data.constData(), magic, size_t(n)) == 0;
}

}  // namespace

QString lineKindText(LineKind kind) {
    switch (kind) {
    case LineKind::Received: return QStringLiteral("收入");
    case LineKind::Refund: return QStringLiteral("退款");
    case LineKind::Fee: return QStringLiteral("手续费");
    case LineKind::PaidOut: return QStringLiteral("支出");
    case LineKind::Other: break;
    }
    return QStringLiteral("其他");
}

QString StatementLine::searchText() const {
    return QStringList{remark, item, merchantNumber}.join(QLatin1Char(' '));
}

int AccountStatement::count(LineKind kind) const {
    int n = 0;
    for (const StatementLine& l : lines)
        if (l.kind == kind) ++n;
    return n;
}

Money AccountStatement::total(LineKind kind) const {
    Money sum;
    for (const StatementLine& l : lines)
        if (l.kind == kind) sum += l.amount;
    return sum;
}

StatementRows parseCsv(const QString& text) {
    StatementRows out;
    QStringList row;
    QString field;
    bool quoted = false;      // inside a quoted field
    bool wasQuoted = false;   // the field began with a quote
    bool rowHasContent = false;
    int line = 1, rowStart = 1;
    auto endField = [&] {
        row << field;
        field.clear();
        wasQuoted = false;
    };
    auto endRow = [&] {
        endField();
        if (rowHasContent) {
            out.cells << row;
            out.rowNumbers << rowStart;
        }
        row.clear();
        rowHasContent = false;
    };
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < n && text.at(i + 1) == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                if (c == QLatin1Char('\n')) ++line;
                field += c;
            }
            continue;
        }
        if (c == QLatin1Char('"') && field.trimmed().isEmpty() && !wasQuoted) {
            // A quote opening the field (after blanks the bills may pad with).
            field.clear();
            quoted = wasQuoted = true;
            rowHasContent = true;
        } else if (c == QLatin1Char(',')) {
            endField();
        } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n')) ++i;
            endRow();
            ++line;
            rowStart = line;
        } else {
            field += c;
            if (!c.isSpace()) rowHasContent = true;
        }
    }
    if (!field.isEmpty() || !row.isEmpty()) endRow();
    return out;
}

StatementRows readStatementRows(const QString& file) {
    QFile f(file);
    if (!f.exists()) throw StatementError(QStringLiteral("找不到对账单文件：") + file);
    if (!f.open(QIODevice::ReadOnly)) throw StatementError(QStringLiteral("无法读取对账单文件：") + file + QStringLiteral("（") + f.errorString() + QStringLiteral("）"));
    const QByteArray head = f.peek(8);
    const bool workbook = startsWithBytes(head, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) || startsWithBytes(head, "PK\x03\x04", 4);
    if (workbook) {
        f.close();
        StatementRows out;
        try {
            const children::Sheet sheet = children::readFirstSheet(file);
            for (int i = 0; i < sheet.rows.size(); ++i) {
                QStringList row;
                bool any = false;
                for (const children::SheetCell& cell : sheet.rows[i]) {
                    row << cell.text;
                    any = any || !cell.text.trimmed().isEmpty();
                }
                if (!any) continue;
                out.cells << row;
                out.rowNumbers << sheet.displayRow(i);
            }
        } catch (const children::SheetError& e) {
            throw StatementError(e.message());
        }
        return out;
    }
    // A statement is a few thousand lines at most: a file far beyond that is not one.
    if (f.size() > 64 * 1024 * 1024) throw StatementError(QStringLiteral("文件太大，不是对账单：") + file);
    const QByteArray bytes = f.readAll();
    if (bytes.contains('\0') && !QStringConverter::encodingForData(bytes))
        throw StatementError(QStringLiteral("不是对账单文件（既不是CSV文本，也不是Excel表格）：") + file);
    return parseCsv(decodeTextFile(bytes));
}

Source detectSource(const StatementRows& rows) {
    const int n = std::min<int>(rows.cells.size(), kHeaderSearchRows);
    // The title lines first: each service names itself above the columns.
    for (int r = 0; r < n; ++r) {
        const QString line = rows.cells[r].join(QLatin1Char(' '));
        if (line.contains(QStringLiteral("微信支付账单")) || line.contains(QStringLiteral("微信支付账单明细列表")))
            return Source::WeChat;
        if (line.contains(QStringLiteral("支付宝交易")) || line.contains(QStringLiteral("支付宝（中国）")) ||
            line.contains(QStringLiteral("支付宝(中国)")) || line.contains(QStringLiteral("支付宝账户")))
            return Source::Alipay;
    }
    // A bill without its title lines: by the columns only one service has.
    const int header = billHeaderRow(rows);
    if (header < 0) return Source::Other;
    const QStringList& h = rows.cells[header];
    if (findColumn(h, {QStringLiteral("当前状态"), QStringLiteral("商户单号"), QStringLiteral("交易单号")}) >= 0)
        return Source::WeChat;
    if (findColumn(h, {QStringLiteral("交易订单号"), QStringLiteral("商家订单号"), QStringLiteral("交易号"),
                       QStringLiteral("资金状态"), QStringLiteral("收/付款方式")}) >= 0)
        return Source::Alipay;
    return Source::Other;
}

AccountStatement readStatement(const StatementRows& rows, const ColumnLayout* layout) {
    if (layout) return readBank(rows, *layout);
    const Source source = detectSource(rows);
    if (source == Source::Other)
        throw StatementError(QStringLiteral("无法识别对账单：它不是微信支付或支付宝的账单明细。银行对账单请先设置并选择它的格式。"));
    return readBill(rows, source);
}

AccountStatement readStatementFile(const QString& file, const ColumnLayout* layout) {
    return readStatement(readStatementRows(file), layout);
}

QString headerKey(const QString& cell) {
    const QString t = cell.normalized(QString::NormalizationForm_KC);
    QString out;
    out.reserve(t.size());
    for (const QChar c : t)
        if (!c.isSpace() && c != QLatin1Char('"') && c != QLatin1Char('\'') && c != QChar(0xfeff)) out += c;
    return out.toLower();
}

int guessHeaderRow(const StatementRows& rows) {
    const int n = std::min<int>(rows.cells.size(), kHeaderSearchRows);
    int firstWide = -1;
    for (int r = 0; r < n; ++r) {
        int filled = 0;
        bool date = false, amount = false;
        for (const QString& cell : rows.cells[r]) {
            const QString k = headerKey(cell);
            if (k.isEmpty()) continue;
            ++filled;
            if (k.size() > 12) continue;  // a sentence, not a column's name
            date = date || k.contains(QStringLiteral("日期")) || k.contains(QStringLiteral("时间"));
            amount = amount || k.contains(QStringLiteral("金额")) || k.contains(QStringLiteral("发生额")) ||
                     k.contains(QStringLiteral("收入")) || k.contains(QStringLiteral("贷方"));
        }
        if (filled >= 3 && date && amount) return r;
        if (filled >= 3 && firstWide < 0) firstWide = r;
    }
    return firstWide;
}

ColumnLayout guessLayout(const QStringList& header) {
    ColumnLayout l;
    auto pick = [&header](std::initializer_list<const char16_t*> words, const QStringList& avoid = {}) -> QString {
        for (const char16_t* w : words) {
            const QString word = QString::fromUtf16(w);
            for (const QString& cell : header) {
                const QString k = headerKey(cell);
                if (k.isEmpty() || !k.contains(word)) continue;
                bool skip = false;
                for (const QString& a : avoid) skip = skip || k.contains(a);
                if (!skip) return cell.trimmed();
            }
        }
        return {};
    };
    l.date = pick({u"交易日期", u"交易时间", u"记账日期", u"日期", u"时间"});
    l.credit = pick({u"贷方发生额", u"贷方金额", u"收入金额", u"存入金额", u"贷方"});
    l.amount = pick({u"交易金额", u"发生额", u"金额"}, {QStringLiteral("贷方"), QStringLiteral("余额"), QStringLiteral("收入")});
    if (l.amount.isEmpty() && !l.credit.isEmpty()) l.amount = pick({u"借方发生额", u"借方金额", u"支出金额", u"借方"});
    l.direction = pick({u"借贷", u"收/支", u"收支", u"收付"});
    if (!l.direction.isEmpty()) l.receivedWord = l.direction.contains(QStringLiteral("借贷")) ? QStringLiteral("贷") : QStringLiteral("收");
    l.payer = pick({u"对方户名", u"对方名称", u"付款人", u"对方账户名", u"交易对方", u"户名"});
    l.remark = pick({u"附言", u"备注", u"用途", u"摘要", u"说明"});
    l.number = pick({u"交易流水号", u"流水号", u"交易号", u"凭证号", u"交易参考号"});
    return l;
}

std::optional<Money> parseStatementAmount(const QString& text) {
    QString t = text.normalized(QString::NormalizationForm_KC);
    QString cleaned;
    for (const QChar c : t)
        if (!c.isSpace() && c != QLatin1Char(',') && c != QChar(0x00a5) && c != QLatin1Char('"')) cleaned += c;
    for (const char* unit : {"CNY", "RMB", "cny", "rmb"}) cleaned.remove(QLatin1String(unit));
    cleaned.remove(QStringLiteral("元"));
    bool negative = false;
    if (cleaned.startsWith(QLatin1Char('(')) && cleaned.endsWith(QLatin1Char(')'))) {
        negative = true;
        cleaned = cleaned.mid(1, cleaned.size() - 2);
    }
    if (cleaned.startsWith(QLatin1Char('+'))) cleaned = cleaned.mid(1);
    static const QRegularExpression number(QStringLiteral("^-?(\\d+(\\.\\d*)?|\\.\\d+)$"));
    if (cleaned.isEmpty() || !number.match(cleaned).hasMatch()) return std::nullopt;
    std::optional<Money> m = Money::parse(cleaned);
    if (m && negative) m = -*m;
    return m;
}

QDateTime parseStatementTime(const QString& text) {
    const QString t = cleanCell(text).normalized(QString::NormalizationForm_KC);
    static const QRegularExpression written(QStringLiteral(
        "^(\\d{4})\\s*[-/.年]\\s*(\\d{1,2})\\s*[-/.月]\\s*(\\d{1,2})\\s*日?(?:[\\sT]+(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?(?:\\.\\d+)?)?$"));
    static const QRegularExpression compact(QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})(?:\\s*(\\d{2}):?(\\d{2}):?(\\d{2}))?$"));
    QRegularExpressionMatch m = written.match(t);
    if (!m.hasMatch()) m = compact.match(t);
    if (!m.hasMatch()) return {};
    const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!d.isValid()) return {};
    QTime time(0, 0);
    if (!m.captured(4).isEmpty()) {
        time = QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).isEmpty() ? 0 : m.captured(6).toInt());
        if (!time.isValid()) return {};
    }
    return QDateTime(d, time);
}

// ---- Saved layouts ------------------------------------------------------------------

namespace {

ColumnLayout layoutFrom(const Row& r) {
    ColumnLayout l;
    l.name = r.text(QStringLiteral("mc"));
    l.date = r.text(QStringLiteral("rq"));
    l.amount = r.text(QStringLiteral("je"));
    l.payer = r.text(QStringLiteral("fkr"));
    l.remark = r.text(QStringLiteral("bz"));
    l.number = r.text(QStringLiteral("jyh"));
    l.direction = r.text(QStringLiteral("sz"));
    l.receivedWord = r.text(QStringLiteral("srz"));
    l.credit = r.text(QStringLiteral("dfje"));
    const QString way = r.text(QStringLiteral("jffs")).trimmed();
    if (!way.isEmpty()) l.way = way;
    return l;
}

}  // namespace

QVector<ColumnLayout> savedLayouts(Database& db) {
    QVector<ColumnLayout> out;
    for (const Row& r : db.query(QStringLiteral("select * from dzgs order by mc")))
        out << layoutFrom(r);
    return out;
}

std::optional<ColumnLayout> savedLayout(Database& db, const QString& name) {
    const std::optional<Row> r = db.queryOne(QStringLiteral("select * from dzgs where mc=? order by id limit 1"), {name.trimmed()});
    if (!r) return std::nullopt;
    return layoutFrom(*r);
}

void saveLayout(Database& db, const ColumnLayout& l) {
    const QString name = l.name.trimmed();
    if (name.isEmpty()) throw StatementError(QStringLiteral("请输入格式名称。"));
    if (l.date.trimmed().isEmpty()) throw StatementError(QStringLiteral("请选择日期所在的列。"));
    if (l.amount.trimmed().isEmpty() && l.credit.trimmed().isEmpty())
        throw StatementError(QStringLiteral("请选择金额（或收入金额）所在的列。"));
    if (!l.direction.trimmed().isEmpty() && l.receivedWord.trimmed().isEmpty())
        throw StatementError(QStringLiteral("请填写收支列中表示收入的文字（例如“收入”或“贷”）。"));
    const Params values{l.date.trimmed(),   l.amount.trimmed(),    l.payer.trimmed(),
                        l.remark.trimmed(), l.number.trimmed(),    l.direction.trimmed(),
                        l.receivedWord.trimmed(), l.credit.trimmed(),
                        l.way.trimmed().isEmpty() ? QStringLiteral("银行转账") : l.way.trimmed()};
    Transaction tx(db);
    Params update = values;
    update << name;
    const int n = db.exec(QStringLiteral("update dzgs set rq=?,je=?,fkr=?,bz=?,jyh=?,sz=?,srz=?,dfje=?,jffs=? where mc=?"), update);
    if (n == 0) {
        Params insert{name};
        insert << values;
        db.exec(QStringLiteral("insert into dzgs(mc,rq,je,fkr,bz,jyh,sz,srz,dfje,jffs) values(?,?,?,?,?,?,?,?,?,?)"), insert);
    }
    tx.commit();
}

bool deleteLayout(Database& db, const QString& name) {
    return db.exec(QStringLiteral("delete from dzgs where mc=?"), {name.trimmed()}) > 0;
}

}  // namespace xm::reconcile

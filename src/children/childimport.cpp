/*
 * Imports children from the first sheet of a spreadsheet into yeda, either for real or as a dry
 * run. importChildren works in three passes. First it checks every row below the heading and
 * collects faults. Then, inside one transaction with student numbers locked, it compares the rows
 * with the children already on file and with each other and leaves out duplicates. Only when no
 * fault was found does it draw consecutive xh values, create missing grades and classes, and
 * insert the rows. A dry run rolls everything back and a real run commits. importChildrenFile
 * reads the sheet first, and importDateText normalises the date columns.
 */
#include "children/childimport.h"

#include <QDate>
#include <QRegularExpression>
#include <QHash>
#include <QSet>
#include <cmath>
#include <optional>

#include "common/clock.h"
#include "services/head.h"
#include "services/session.h"
#include "db/numbers.h"

namespace xm::children {

namespace {

// The 20 sheet columns A..T in order and the yeda columns they fill.
const char* const kColumns[20] = {"xm",    "yesfzh", "csny", "xb", "mz",     "jg",    "dzf",  "jkdaf", "ybf",  "rysj",
                                  "nj",    "bj",     "mq",   "jzsfzh", "jzgzdw", "sj", "jtdz", "email", "bydh", "bydh1"};
// Used only in fault messages; entry c names the sheet column that fills kColumns[c].
const char* const kTitles[20] = {"姓名",     "幼儿身份证号", "出生日期", "性别",     "民族",   "籍贯",   "是否独生子女",
                                 "健康档案", "医保",         "入园时间", "年级",     "班级",   "家长姓名", "家长身份证号",
                                 "工作单位", "联系电话",     "家庭住址", "电子邮件", "备注1",  "备注2"};
// Column indexes into a sheet row and into the 20-entry value list; kGrade and kClass also pick
// out the two values replaced for new pupils.
constexpr int kBirth = 2, kSex = 3, kOnlyChild = 6, kHealthFile = 7, kInsurance = 8, kEntry = 9, kGrade = 10, kClass = 11;
// An optional 21st column (U): the opening balance, 期初欠费.
constexpr int kOpening = 20;
const QString kOpeningTitle = QStringLiteral("期初欠费");
// Longest text taken from one cell; longer ones are a mistake in the sheet
// (a pasted paragraph, a whole column in one cell).
constexpr int kMaxCellText = 255;
// How many faulty cells are listed before the rest are only counted.
constexpr int kMaxListedFaults = 50;

// Column 0 gives "A" and kOpening (20) gives "U".
QString columnLetter(int c) { return QString(QChar(u'A' + c)); }

// A row shorter than c cells reads as empty, so trailing blank cells need not be present.
QString cellText(const QVector<SheetCell>& row, int c) { return c < row.size() ? row[c].text.trimmed() : QString(); }

QDate dateFromParts(const QString& y, const QString& m, const QString& d) {
    // toInt yields 0 for unreadable text, and a 0 month or day makes the QDate invalid.
    return QDate(y.toInt(), m.toInt(), d.toInt());
}

}  // namespace

QString importStartLine() { return QStringLiteral("正在导入，请稍后..."); }

// An empty cell returns an empty text with *ok true, meaning no date. Any text that is not a real
// calendar date returns empty text with *ok false.
QString importDateText(const SheetCell& cell, bool* ok) {
    *ok = true;
    const QString t = cell.text.trimmed();
    switch (cell.kind) {
    case SheetCell::Kind::Empty: return {};
    case SheetCell::Kind::Date:
    case SheetCell::Kind::DateTime: {
        // Only the first ten characters are read, so "2019-03-05 08:30:00" from a date-time cell
        // becomes "2019-03-05".
        const QDate d = QDate::fromString(t.left(10), QStringLiteral("yyyy-MM-dd"));
        if (d.isValid()) return d.toString(QStringLiteral("yyyy-MM-dd"));
        break;
    }
    case SheetCell::Kind::Time:
    // A time alone or an unevaluated formula carries no date, so both end up with *ok false.
    case SheetCell::Kind::Formula: break;
    case SheetCell::Kind::Number:
    case SheetCell::Kind::Text: {
        if (t.isEmpty()) return {};
        // Accepts forms such as "2019-3-5", "2019/03/05", "2019.3.5", "2019年3月5日" and "2019-03-05
        // 08:30", all giving "2019-03-05".
        static const QRegularExpression sep(QStringLiteral(
            "^(\\d{4})\\s*[-/.年]\\s*(\\d{1,2})\\s*[-/.月]\\s*(\\d{1,2})\\s*日?(?:[ T]\\d{1,2}:\\d{2}(?::\\d{2}(?:\\.\\d+)?)?)?$"));
        // Eight bare digits, as a number cell holding 20190305 shows them, are read as yyyyMMdd.
        static const QRegularExpression compact(QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})$"));
        QRegularExpressionMatch m = sep.match(t);
        if (!m.hasMatch()) m = compact.match(t);
        if (m.hasMatch()) {
            const QDate d = dateFromParts(m.captured(1), m.captured(2), m.captured(3));
            // A text such as "2019-02-30" matches the pattern but gives an invalid QDate, so it
            // falls through to *ok false.
            if (d.isValid()) return d.toString(QStringLiteral("yyyy-MM-dd"));
        }
        break;
    }
    }
    *ok = false;
    return {};
}

ImportResult importChildren(Database& db, const Sheet& sheet, const ImportOptions& options) {
    ImportResult res;
    res.log << importStartLine();
    // Clears everything that could suggest rows were stored but leaves faults and duplicates in
    // place; each return gives a copy of res.
    auto fail = [&res](const QString& why) {
        res.ok = false;
        res.imported = 0;
        res.numbers.clear();
        res.rows.clear();
        res.places.clear();
        res.error = why;
        res.log << why;
        return res;
    };

    // The rows below the heading that hold a child, with their values,
    // checked before anything is written.
    struct Child {
        int row;  // index into sheet.rows
        QVariantList values;  // the 20 columns as bound
        QString grade, cls;
        QVariant opening;  // column U, 期初欠费: Money, or NULL for none
    };
    QVector<Child> kids;
    // The number of rows below the heading, used as the progress total; a sheet with only a
    // heading, or none, gives 0.
    const int rows = std::max(0, int(sheet.rows.size()) - 1);
    int faults = 0;
    auto addFault = [&](const QString& text) {
        if (++faults > kMaxListedFaults) return;
        res.log << text + QStringLiteral("。");
        res.faults << text + QStringLiteral("。");
    };
    // The grade of each class already in the database, and of each class
    // named in the file (at its first row): a class belongs to one grade.
    QHash<QString, QString> gradeOfClass;
    // Only classes that have a grade are read. The hash keeps the last row for a name, and the
    // order by bjmc then njmc decides which row that is.
    try {
        for (const Row& r : db.query(QStringLiteral("select bjmc,njmc from bj order by bjmc,njmc")))
            if (!r.text(QStringLiteral("njmc")).trimmed().isEmpty())
                gradeOfClass.insert(r.text(QStringLiteral("bjmc")).trimmed(), r.text(QStringLiteral("njmc")).trimmed());
    } catch (const DbError& e) {
        return fail(QStringLiteral("导入失败：%1，没有导入任何幼儿信息。").arg(e.message()));
    }
    QHash<QString, int> classFirstRow;  // class named in the file -> its first row (display number)
    QStringList placedLines;
    // Row 0 is the heading; sheet.displayRow turns the index into the row number the user sees.
    for (int i = 1; i < sheet.rows.size(); ++i) {
        const QVector<SheetCell>& row = sheet.rows[i];
        if (cellText(row, 0).isEmpty()) continue;  // a blank name: not a child
        Child k;
        k.row = i;
        for (int c = 0; c < 20; ++c) {
            QString fault;
            QVariant value;
            const SheetCell cell = c < row.size() ? row[c] : SheetCell();
            // A formula anywhere in columns A..T is a fault, because only its text, not its
            // result, is available.
            if (cell.kind == SheetCell::Kind::Formula) {
                // Its value is not in the file: storing nothing in its place
                // would lose it without a word.
                fault = QStringLiteral("第%1行%2列（%3）是公式“%4”，文件中没有它的计算结果，"
                                       "请在电子表格程序中打开并保存一次，或把公式换成数值")
                            .arg(sheet.displayRow(i))
                            .arg(columnLetter(c), QString::fromUtf8(kTitles[c]), cell.text.trimmed().left(40));
            } else if (cell.kind == SheetCell::Kind::Number && std::fabs(cell.number) >= 1e15 && c != kBirth && c != kEntry) {
                // A spreadsheet keeps 15 significant digits of a number: an
                // identity number typed into a number cell has lost its last digits.
                fault = QStringLiteral("第%1行%2列（%3）“%4”是数字格式，超过15位，表格软件只保存15位有效数字，"
                                       "后面的数字已丢失，请把该列设为文本格式后重新输入")
                            .arg(sheet.displayRow(i))
                            .arg(columnLetter(c), QString::fromUtf8(kTitles[c]), cell.text.trimmed().left(40));
                value = cell.text.trimmed();
            } else if (c == kBirth || c == kEntry) {
                bool ok = false;
                const QString d = importDateText(cell, &ok);
                if (!ok)
                    fault = QStringLiteral("第%1行%2列（%3）“%4”不是日期")
                                .arg(sheet.displayRow(i))
                                .arg(columnLetter(c), QString::fromUtf8(kTitles[c]), cell.text.trimmed().left(40));
                // An empty date cell is bound as NULL rather than as an empty string.
                value = d.isEmpty() ? QVariant() : QVariant(d);
            } else {
                const QString t = cellText(row, c);
                // Empty is allowed for sex and for the three 是/否 columns; any other text is a
                // fault.
                if (c == kSex && !t.isEmpty() && t != QStringLiteral("男") && t != QStringLiteral("女"))
                    fault = QStringLiteral("第%1行%2列（%3）“%4”应为“男”或“女”")
                                .arg(sheet.displayRow(i))
                                .arg(columnLetter(c), QString::fromUtf8(kTitles[c]), t.left(40));
                else if ((c == kOnlyChild || c == kHealthFile || c == kInsurance) && !t.isEmpty() &&
                         t != QStringLiteral("是") && t != QStringLiteral("否"))
                    fault = QStringLiteral("第%1行%2列（%3）“%4”应为“是”或“否”")
                                .arg(sheet.displayRow(i))
                                .arg(columnLetter(c), QString::fromUtf8(kTitles[c]), t.left(40));
                else if (t.size() > kMaxCellText)
                    fault = QStringLiteral("第%1行%2列（%3）的内容太长（%4个字）")
                                .arg(sheet.displayRow(i))
                                .arg(columnLetter(c), QString::fromUtf8(kTitles[c]))
                                .arg(t.size());
                value = t;
            }
            if (!fault.isEmpty()) addFault(fault);
            // Every child gets exactly 20 values, one per column, even for faulty cells, so later
            // indexing by column such as values[kGrade] is always in range.
            k.values << value;
        }
        // Column U, when the sheet has it: what the family already owed when
        // the kindergarten started using the program.
        if (kOpening < row.size()) {
            const SheetCell& cell = row[kOpening];
            const QString t = cell.text.trimmed();
            if (cell.kind == SheetCell::Kind::Formula) {
                addFault(QStringLiteral("第%1行%2列（%3）是公式“%4”，文件中没有它的计算结果，"
                                        "请在电子表格程序中打开并保存一次，或把公式换成数值")
                             .arg(sheet.displayRow(i))
                             .arg(columnLetter(kOpening), kOpeningTitle, t.left(40)));
            } else if (!t.isEmpty()) {
                const std::optional<Money> owed = Money::parseTyped(t);
                // An unreadable or negative amount is a fault. A zero amount leaves opening as a
                // null QVariant, so qcqf is bound as NULL.
                if (!owed || owed->isNegative())
                    addFault(QStringLiteral("第%1行%2列（%3）“%4”不是金额（不小于0，最多两位小数）")
                                 .arg(sheet.displayRow(i))
                                 .arg(columnLetter(kOpening), kOpeningTitle, t.left(40)));
                else if (!owed->isZero())
                    k.opening = QVariant::fromValue(*owed);
            }
        }
        k.grade = cellText(row, kGrade);
        k.cls = cellText(row, kClass);
        const int shown = sheet.displayRow(i);
        if (k.grade.isEmpty() && k.cls.isEmpty()) {
            // Neither given: the child joins the grade and class of new pupils,
            // where the tree shows it, and the clerk is told.
            k.grade = QStringLiteral("新生年级");
            k.cls = QStringLiteral("新生班级");
            k.values[kGrade] = k.grade;
            k.values[kClass] = k.cls;
            placedLines << QStringLiteral("第%1行（%2）没有填写年级和班级，放入“新生年级”的“新生班级”。")
                               .arg(shown)
                               .arg(cellText(row, 0));
        } else if (k.grade.isEmpty()) {
            // Filling only one of grade and class is a fault, because the missing half cannot be
            // guessed.
            addFault(QStringLiteral("第%1行%2列（年级）没有填写，班级“%3”属于哪个年级不清楚").arg(shown).arg(columnLetter(kGrade), k.cls));
        } else if (k.cls.isEmpty()) {
            addFault(QStringLiteral("第%1行%2列（班级）没有填写，年级“%3”的幼儿必须属于一个班级").arg(shown).arg(columnLetter(kClass), k.grade));
        } else if (gradeOfClass.contains(k.cls) && gradeOfClass.value(k.cls) != k.grade) {
            // If the class first appeared earlier in this file, the message cites that row;
            // otherwise the conflicting grade came from the bj table.
            const auto first = classFirstRow.constFind(k.cls);
            if (first != classFirstRow.constEnd())
                addFault(QStringLiteral("第%1行%2列（班级）“%3”在第%4行属于年级“%5”，这里却是年级“%6”")
                          .arg(shown)
                          .arg(columnLetter(kClass), k.cls)
                          .arg(*first)
                          .arg(gradeOfClass.value(k.cls), k.grade));
            else
                addFault(QStringLiteral("第%1行%2列（班级）“%3”属于年级“%4”，不属于年级“%5”")
                          .arg(shown)
                          .arg(columnLetter(kClass), k.cls, gradeOfClass.value(k.cls), k.grade));
        } else if (!gradeOfClass.contains(k.cls)) {
            // The first row that names a new class fixes its grade. Example: if row 3 puts 大一班 in
            // 大班 and row 9 puts it in 中班, row 9 gets a fault citing row 3.
            gradeOfClass.insert(k.cls, k.grade);
            classFirstRow.insert(k.cls, shown);
        }
        // Rows with faults are still kept, so the duplicate report below also covers them.
        kids << k;
    }
    if (faults > kMaxListedFaults) res.log << QStringLiteral("……共%1处错误。").arg(faults);

    // Children already on file, and rows of the file that are the same child,
    // are listed and left out.
    struct Known {
        QString xh, xm, bj, id;
        bool left = false;
    };
    QHash<QString, Known> knownById;
    QHash<QString, QVector<Known>> knownByNameBirth;
    // Case and spaces are ignored, so an id ending in "x" matches the same id ending in "X".
    auto idOf = [](const QVariant& v) { return v.toString().trimmed().toUpper(); };
    auto nameBirth = [](const QString& name, const QString& birth) {
        // The key is the name, a 0x1f separator, and the first ten characters of the birth date.
        // No birth date gives an empty key, so a name alone never matches.
        return birth.isEmpty() ? QString() : name.trimmed() + QChar(0x1f) + birth.left(10);
    };
    // The children on file are read in the transaction that stores the new
    // ones, with the student numbers locked (another seat importing or adding
    // a child waits), so that two imports of one sheet cannot both pass.
    std::optional<Transaction> tx;
    try {
        tx.emplace(db);
        // The lock is taken before yeda is read and held until commit or rollback, which keeps the
        // numbers read and those drawn by getxh consistent within this run.
        lockNumbers(db, NumberKind::Student, db.clock().now().toString(QStringLiteral("yyyy")));  // getxh's period
        for (const Row& r : db.query(QStringLiteral("select xh,xm,yesfzh,csny,bj,isly from yeda order by id"))) {
            Known k{r.text(QStringLiteral("xh")), r.text(QStringLiteral("xm")).trimmed(), r.text(QStringLiteral("bj")).trimmed(),
                    idOf(r.text(QStringLiteral("yesfzh"))), r.integer(QStringLiteral("isly")) != 0};
            // When several rows share an id, the first one by id is the one reported.
            if (!k.id.isEmpty() && !knownById.contains(k.id)) knownById.insert(k.id, k);
            const QString nb = nameBirth(k.xm, r.text(QStringLiteral("csny")).trimmed());
            if (!nb.isEmpty()) knownByNameBirth[nb] << k;
        }
    } catch (const DbError& e) {
        return fail(QStringLiteral("导入失败：%1，没有导入任何幼儿信息。").arg(e.message()));
    }
    QHash<QString, QVector<int>> fileById, fileByNameBirth;
    QVector<QString> ids, nbs;
    for (int n = 0; n < kids.size(); ++n) {
        ids << idOf(kids[n].values[1]);
        nbs << nameBirth(kids[n].values[0].toString(), kids[n].values[kBirth].toString());
        if (!ids[n].isEmpty()) fileById[ids[n]] << n;
        if (!nbs[n].isEmpty()) fileByNameBirth[nbs[n]] << n;
    }
    QVector<Child> unique;
    for (int n = 0; n < kids.size(); ++n) {
        const Child& k = kids[n];
        const QString name = k.values[0].toString();
        const Known* known = nullptr;
        QString why;
        // An id match with a child on file comes before any name and birth match.
        if (!ids[n].isEmpty() && knownById.contains(ids[n])) {
            known = &*knownById.constFind(ids[n]);
            why = QStringLiteral("身份证号相同");
        } else if (!nbs[n].isEmpty()) {
            // A name and birth match counts only when at least one side has no id. Two children
            // with the same name and birthday but different ids are treated as different children.
            for (const Known& c : knownByNameBirth[nbs[n]])
                if (ids[n].isEmpty() || c.id.isEmpty()) {
                    known = &c;
                    why = QStringLiteral("姓名和出生日期相同");
                    break;
                }
        }
        QStringList partners;
        QString partnerWhy;
        // Other rows of the file with the same id are partners; the row itself is skipped.
        if (!ids[n].isEmpty())
            for (int m : fileById.value(ids[n]))
                if (m != n) {
                    partners << QString::number(sheet.displayRow(kids[m].row));
                    partnerWhy = QStringLiteral("身份证号相同");
                }
        if (!nbs[n].isEmpty())
            for (int m : fileByNameBirth.value(nbs[n])) {
                const QString shown = QString::number(sheet.displayRow(kids[m].row));
                // A name and birth partner is added only under the same one-side-without-id rule,
                // and only if the id loop has not already listed it.
                if (m != n && (ids[n].isEmpty() || ids[m].isEmpty()) && !partners.contains(shown)) {
                    partners << shown;
                    if (partnerWhy.isEmpty()) partnerWhy = QStringLiteral("姓名和出生日期相同");
                }
            }
        // Only a row matching neither the database nor another row of the file goes on to be
        // inserted.
        if (!known && partners.isEmpty()) {
            unique << k;
            continue;
        }
        QString line = QStringLiteral("第%1行（%2）").arg(sheet.displayRow(k.row)).arg(name);
        if (known)
            line += QStringLiteral("已有档案（%1）：学号%2 %3 %4%5")
                        .arg(why, known->xh, known->xm,
                             known->bj.isEmpty() ? QStringLiteral("（无班级）") : known->bj,
                             known->left ? QStringLiteral("（已离园）") : QString());
        if (!partners.isEmpty())
            line += QStringLiteral("%1与表格第%2行是同一个幼儿（%3）")
                        .arg(known ? QStringLiteral("，又") : QString(), partners.join(QStringLiteral("、")), partnerWhy);
        // Every row of a group of partners sees the others, so all of them are left out, not just
        // the later ones.
        line += known && partners.isEmpty() ? QStringLiteral("，本行不导入。") : QStringLiteral("，这几行都不导入，请核对后只保留一行。");
        res.duplicates << line;
    }
    res.log << res.duplicates;
    kids = unique;
    // The check comes after the duplicate pass, so the log lists the duplicates as well as the
    // faults before the import is refused.
    if (faults > 0)
        return fail(QStringLiteral("导入失败：表格中有%1处错误，请改正后重新导入，没有导入任何幼儿信息。").arg(faults));

    try {
        // No number is drawn when every row was left out.
        QString xh = kids.isEmpty() ? QString() : getxh(db);
        // The four leading characters of the first number drawn; each later number must keep them.
        const QString year = xh.left(4);
        QSet<QString> seenGrades, seenClasses;
        QStringList madeLines;
        Statement insert = db.prepare(QStringLiteral(
            "insert into yeda(xm,yesfzh,csny,xb,mz,jg,dzf,jkdaf,ybf,rysj,nj,bj,mq,jzsfzh,jzgzdw,sj,jtdz,email,bydh,bydh1,xh,bm,qcqf) "
            "values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"));
        for (int n = 0; n < kids.size(); ++n) {
            const Child& k = kids[n];
            if (options.progress) options.progress(k.row, rows);
            if (n > 0) {
                // Later rows take the previous number plus one. From "20249999" the next value is
                // "20250000", which no longer starts with "2024", so the run stops with the
                // message that the year's numbers are used up.
                const QString next = QString::number(xh.toLongLong() + 1);
                if (next.size() != 8 || !next.startsWith(year))
                    throw std::runtime_error(QStringLiteral("%1年的学号已用完").arg(year).toStdString());
                xh = next;
            }
            // Grades and classes the first time their names occur; a class
            // belongs to the grade of the row where its name first occurs.
            if (!k.grade.isEmpty() && !seenGrades.contains(k.grade)) {
                seenGrades.insert(k.grade);
                // A grade is looked up once per run by name and created only when nj lacks it.
                if (!db.exists(QStringLiteral("select 1 from nj where njmc=?"), {k.grade})) {
                    db.exec(QStringLiteral("insert into nj(njmc) values(?)"), {k.grade});
                    madeLines << QStringLiteral("新建年级：%1").arg(k.grade);
                }
            }
            if (!k.cls.isEmpty() && !seenClasses.contains(k.cls)) {
                seenClasses.insert(k.cls);
                // Classes are looked up as a pair of class and grade, so an existing name under
                // another grade does not count as existing here.
                if (!db.exists(QStringLiteral("select 1 from bj where bjmc=? and njmc=?"), {k.cls, k.grade})) {
                    db.exec(QStringLiteral("insert into bj(njmc,bjmc) values(?,?)"), {k.grade, k.cls});
                    madeLines << QStringLiteral("新建班级：%1（%2）").arg(k.cls, k.grade);
                }
            }
            // The bound order follows the insert: the 20 sheet values, then xh, then the value
            // from get_namepy for bm, then the opening balance for qcqf.
            QVariantList params = k.values;
            params << xh << get_namepy(k.values[0].toString(), options.folder) << k.opening;
            insert.reset();
            insert.bindAll(params);
            // Only a run that reports exactly one row counts as imported and takes its number into
            // the result.
            if (insert.run() == 1) {
                ++res.imported;
                res.numbers << xh;
                res.rows << QStringLiteral("第%1行：%2，%3 %4，学号%5")
                                .arg(sheet.displayRow(k.row))
                                .arg(k.values[0].toString(), k.grade, k.cls, xh);
            }
        }
        // The numbers after the first one drawn count as handed out too.
        if (!kids.isEmpty()) notexh(db, xh);
        res.places = madeLines;
        res.log << placedLines << madeLines;
        const QString left = res.duplicates.isEmpty()
                                 ? QString()
                                 : QStringLiteral("，另有%1个幼儿已有档案或在表格中重复，没有导入").arg(res.duplicates.size());
        if (options.dryRun) {
            // The rollback also undoes the numbers drawn and the grades and classes created, while
            // the log still shows the xh range a real run would use.
            tx->rollback();
            res.log << res.rows;
            res.log << QStringLiteral("检查完毕，共计可以导入%1个幼儿信息（学号%2）%3，本次为试导入，没有保存任何数据。")
                           .arg(res.imported)
                           .arg(res.numbers.isEmpty() ? QStringLiteral("无")
                                                      : res.numbers.first() + QStringLiteral("至") + res.numbers.last(),
                                left);
        } else {
            tx->commit();
            res.log << QStringLiteral("导入完毕，共计成功导入%1个幼儿信息%2，为了保证能正常收费，请对已导入的幼儿进行收费关联操作。")
                           .arg(res.imported)
                           .arg(left);
        }
        res.ok = true;
        return res;
    } catch (const DbError& e) {
        return fail(QStringLiteral("导入失败：%1，没有导入任何幼儿信息。").arg(e.message()));
    } catch (const std::exception& e) {
        return fail(QStringLiteral("导入失败：%1，没有导入任何幼儿信息。").arg(QString::fromUtf8(e.what())));
    }
}

ImportResult importChildrenFile(Database& db, const QString& file, const ImportOptions& options) {
    Sheet sheet;
    try {
        // A sheet that cannot be read returns before the database is touched, with the reader's
        // message as both error and log.
        sheet = readFirstSheet(file);
    } catch (const SheetError& e) {
        ImportResult res;
        res.error = e.message();
        res.log << importStartLine() << e.message();
        return res;
    }
    return importChildren(db, sheet, options);
}

}  // namespace xm::children

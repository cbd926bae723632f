#pragma once
// The child's file (one row of yeda) as the child record editor reads and
// writes it: loading, the save checks, inserting and updating the row with its
// photo, the fee-item list sfgl, and the identity-number rule.
#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <optional>

#include "children/grades.h"
#include "common/folders.h"
#include "db/database.h"

class QWidget;

#include "common/money.h"

namespace xm {

struct ChildRecord {
    QString xh, xm;
    QString xb = QStringLiteral("女");
    QString csny, rysj;  // date box texts, "yyyy-MM-dd" or empty
    QString mz, jg, nj, bj, mq, sj, jtdz, email, kqcode, bydh, bydh1, yesfzh, jzsfzh, jzgzdw;
    QString dzf = QStringLiteral("是"), ybf = QStringLiteral("是"), jkdaf = QStringLiteral("是");
    double zkl = 0;
    QString sfgl;
    // 期初欠费: what the family owed when the kindergarten started using the
    // program (fees/openingbalance.h); 0: none.
    Money qcqf;
};

// Which box a failed check puts the focus into.
enum class ChildField { None, Name, Grade, Class, Parent, Phone };

struct ChildCheckFailure {
    QString message;  // shown with the caption "操作提示"
    ChildField focus = ChildField::None;
};

// The save checks in their order (blanks around the texts ignored); nullopt when all pass.
std::optional<ChildCheckFailure> checkChild(const ChildRecord& r);

// The text of a date box as stored: empty stays empty (NULL), otherwise it must
// be a real date "yyyy-MM-dd"; an invalid text gives an error message.
struct DateBoxValue {
    QVariant value;  // QDate or null
    QString error;   // non-empty when the text is not a date
};
DateBoxValue dateBoxValue(const QString& text);

// The row of xh; nullopt unless exactly one row exists.
std::optional<ChildRecord> loadChild(Database& db, const QString& xh);
// The stored photo bytes (empty when none).
QByteArray loadChildPhoto(Database& db, const QString& xh);

// folders: the program's, whose pinyin table gives the name's initials (bm).
// Inserts a new child (bm from get_namepy) and, when photo is given and not
// null, stores it as JPEG; all in one transaction. Returns the rows inserted.
// Throws DbError (nothing stored) when the database refuses, or when a date
// text is not a date.
int insertChild(Database& db, const ChildRecord& r, const QImage* photo, const ProgramFolders& folders = {});
// Updates every column but xh of the row r.xh; the photo is stored only when
// exactly one row was changed. Returns the rows changed (the change is kept
// only when it is exactly 1).
int updateChild(Database& db, const ChildRecord& r, const QImage* photo, const ProgramFolders& folders = {});
// Stores photo as JPEG into zp of the child's row when exactly one row has xh.
bool savepic(Database& db, const QString& xh, const QImage& photo);
QByteArray encodeJpeg(const QImage& image, int quality = 90);

// Fee-item list: codes joined by "," in the given order, each code once.
QString joinSfgl(const QStringList& codes);
// The codes of a stored list (split at commas).
QStringList splitSfgl(const QString& sfgl);

// The 18-character identity number rule: characters 7-14 give the birth date
// "yyyy-mm-dd", character 17 the sex (odd 男, even 女).
struct IdNumberInfo {
    bool applies = false;   // exactly 18 characters
    QString birth;          // "yyyy-mm-dd" as taken from the number
    std::optional<bool> male;
    bool sexUnreadable = false;  // character 17 is not a digit
};
IdNumberInfo readIdNumber(const QString& number);

// The fee items that apply to a grade (its own items and those of "全部年级").
QVector<Row> feeItemsForGrade(Database& db, const QString& grade);
QStringList ethnicGroupNames(Database& db);

}  // namespace xm

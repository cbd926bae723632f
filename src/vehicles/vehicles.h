#pragma once
// The kindergarten's vehicles (clxx) and their refuel records (jyjl): adding
// and changing vehicles, recording refuels, the totals of the month and the
// year, the vehicle sheet (prt/clqk.fr3) and the rule that a vehicle whose
// latest refuels were not printed is deleted only after printing its sheet.
#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <optional>
#include <stdexcept>

#include "common/messages.h"
#include "common/money.h"
#include "db/database.h"

namespace xm {

namespace report { class Report; }

namespace vehicles {

// A request refused with a message for the user; nothing was written.
class Refused : public std::runtime_error {
public:
    Refused(const QString& text, const QString& caption)
        : std::runtime_error(text.toStdString()), text_(text), caption_(caption) {}
    const QString& text() const { return text_; }
    const QString& caption() const { return caption_; }

private:
    QString text_, caption_;
};

// The three kinds and their icon numbers; any other kind has no icon (-1).
const QStringList& kinds();  // "小车", "货车", "校车"
int iconOfKind(const QString& kind);

struct Vehicle {
    QString cphm, scdh, sjxm, sjdh;
    QDate gcsj;
    QString cllb = QStringLiteral("小车");
    QString bz;
    QByteArray zp;  // JPEG; empty = none
    bool isprint = true;
};

// Vehicles in table order (photos included).
QVector<Vehicle> list(Database& db);
std::optional<Vehicle> find(Database& db, const QString& plate);
// The tooltip of a vehicle in the list: five lines.
QString tooltip(const Vehicle& v);

// New vehicle (isprint true). Refused: blank plate ("车版号码不能为空！",
// "错误提示"), a plate that exists already. The plate is stored trimmed. A
// photo given is stored with the row.
void add(Database& db, const Vehicle& v);
// Changes every column except the plate and isprint; the photo only when
// one is given. False when there is no such vehicle.
bool update(Database& db, const Vehicle& v);

// Records a refuel. Refused: amount not above 0 ("加油金额不能为零",
// "信息提示"), blank plate ("车牌号码不能为空！"), a vehicle not stored yet.
// The record and the vehicle's "not printed" mark are written together.
void addRefuel(Database& db, const QString& plate, const QDate& date, Money amount);
// All refuels of a vehicle, newest first: 加油时间, 加油金额.
QVector<Row> refuels(Database& db, const QString& plate);
// Sums of the refuels of the month / the year of today.
Money monthTotal(Database& db, const QString& plate, const QDate& today);
Money yearTotal(Database& db, const QString& plate, const QDate& today);
// "本月合计：350元" / "本年合计：1200.5元".
QString monthTotalText(Database& db, const QString& plate, const QDate& today);
QString yearTotalText(Database& db, const QString& plate, const QDate& today);

void markPrinted(Database& db, const QString& plate);
bool remove(Database& db, const QString& plate);

// The vehicle sheet on templateFile: the vehicle's fields, this month's total,
// the photo, and its refuels of the current year as data source "frxclxx".
// False with a message when the template cannot be loaded or there is no
// such vehicle.
bool prepareSheet(report::Report& r, Database& db, const QString& templateFile, const QString& plate,
                  const QString& dwmc, const QDate& today, QString* error = nullptr);

// The vehicle list with its refuel totals, for export: 车牌号码, 车型, 司机姓名,
// 司机电话, 随车电话, 购车时间, 加油次数, 本年加油合计, 加油总计 (amounts as text).
QStringList exportHeaders();
QVector<QStringList> exportLines(Database& db, const QDate& today);

enum class DeleteResult { Cancelled, Deleted, NotPrinted };
// Deleting a vehicle: asks "确定要删除选定的车辆吗？"; a vehicle with
// unprinted refuels is deleted only when the user agrees to print its sheet
// and printSheet reports that it was printed.
DeleteResult deleteWithRule(Messenger& messenger, Database& db, const QString& plate, const std::function<bool()>& printSheet);

}  // namespace vehicles
}  // namespace xm

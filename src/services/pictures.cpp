#include "services/pictures.h"

#include <QFile>
#include <QFileInfo>

#include "db/database.h"

namespace xm {

QByteArray kindergartenPicture(Database& db, const QString& name) {
    if (!db.hasTable(QStringLiteral("yeytp"))) return {};
    const auto row = db.queryOne(QStringLiteral("select tp from yeytp where mc=? order by ID limit 1"), {name});
    return row ? row->blob(QStringLiteral("tp")) : QByteArray();
}

void storeKindergartenPicture(Database& db, const QString& name, const QByteArray& bytes, const QString& by) {
    Transaction tx(db);
    db.exec(QStringLiteral("delete from yeytp where mc=?"), {name});
    if (!bytes.isEmpty())
        db.exec(QStringLiteral("insert into yeytp(mc,tp,gxr,gxsj) values(?,?,?,?)"),
                {name, bytes, by, db.clock().now().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))});
    tx.commit();
}

QImage pictureOf(const QByteArray& bytes) {
    if (bytes.isEmpty()) return {};
    return QImage::fromData(bytes);
}

QByteArray readPictureFile(const QString& file, QString* error) {
    auto fail = [&](const QString& why) {
        if (error) *error = why;
        return QByteArray();
    };
    const QString shown = QFileInfo(file).fileName();
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return fail(QStringLiteral("无法读取图片“%1”：%2").arg(shown, f.errorString()));
    if (f.size() > kMaxPictureBytes)
        return fail(QStringLiteral("图片“%1”太大（超过2MB），请选择一张较小的图片。").arg(shown));
    const QByteArray bytes = f.readAll();
    if (bytes.size() != f.size()) return fail(QStringLiteral("无法完整读取图片“%1”。").arg(shown));
    if (pictureOf(bytes).isNull()) return fail(QStringLiteral("“%1”不是可以打印的图片（请选择 PNG、JPG 或 BMP 图片）。").arg(shown));
    return bytes;
}

}  // namespace xm

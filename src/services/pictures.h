#pragma once
// The kindergarten's own pictures kept in the database (table yeytp), so
// that every seat prints the same papers: the collection code (收款码) that the
// monthly fee notices carry beside the payment code. A picture is kept as the
// file held it and printed as it is.
#include <QByteArray>
#include <QImage>
#include <QString>

namespace xm {

class Database;

// The name the collection code is kept under.
inline QString collectionCodePicture() { return QStringLiteral("收款码"); }

// The largest picture file taken (2 MB): a code to scan needs far less.
constexpr qint64 kMaxPictureBytes = 2 * 1024 * 1024;

// The stored bytes of picture name; empty when none is stored (or the table
// is missing in an older database not yet brought up to date).
QByteArray kindergartenPicture(Database& db, const QString& name);
// Stores bytes as picture name in one transaction, replacing the one stored
// before; empty bytes remove it. by: who set it (the signed-in user), kept
// with the time. Throws DbError when it cannot be written (nothing changed).
void storeKindergartenPicture(Database& db, const QString& name, const QByteArray& bytes, const QString& by);

// The picture the bytes hold; a null image when they hold none that can be read.
QImage pictureOf(const QByteArray& bytes);
// Reads a picture file chosen by the user: its bytes, or empty with the
// reason in *error (cannot be read, larger than kMaxPictureBytes, not a picture).
QByteArray readPictureFile(const QString& file, QString* error);

}  // namespace xm

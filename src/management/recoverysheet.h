#pragma once
// The recovery sheet of the database key: one A4 page with the
// kindergarten's name, the date, the key in large type and as a QR code, and
// what it is for and where to keep it. Painted on any paged device (a
// printer, a PDF writer); the PDF form is written through the safe write.
#include <QByteArray>
#include <QDate>
#include <QImage>
#include <QString>
#include <QStringList>

class QPagedPaintDevice;

namespace xm {

struct RecoverySheet {
    QString kindergarten;  // setting Registration/BindDomain
    QDate date;
    QString key;           // the database key (stored form)
};

// The sentences printed under the key.
QStringList recoverySheetNotes();
// The line before the key without its dashes (printed for a key shown in
// groups): what another SQLCipher tool needs.
QString recoverySheetPlainKeyNote();

// The QR code of text, one pixel per module with a quiet zone of four
// modules (black on white); a null image when text cannot be encoded.
QImage qrCodeImage(const QString& text);

// Paints the sheet on device (its page size set to A4 here). False with a
// message when painting failed.
bool paintRecoverySheet(QPagedPaintDevice& device, const RecoverySheet& sheet, QString* error = nullptr);

// The sheet as PDF bytes.
QByteArray recoverySheetPdf(const RecoverySheet& sheet);
// Writes the PDF to file. Throws FileError (common/safefile.h).
void writeRecoverySheetPdf(const RecoverySheet& sheet, const QString& file);

}  // namespace xm

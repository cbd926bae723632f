#include "kit/reportprint.h"

#include "kit/listtools.h"
#include "common/messages.h"
#include "db/database.h"

#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>

namespace xm::report {

namespace {

// A printer of that name (or the default one) set up to take pages at their own size.
bool setUpPrinter(QPrinter& printer, const QString& printerName, QString* error) {
    const QString name = printerName.trimmed();
    if (!name.isEmpty()) {
        const QPrinterInfo info = QPrinterInfo::printerInfo(name);
        if (info.isNull()) {
            if (error) *error = QStringLiteral("打印机“%1”不存在，无法打印。").arg(name);
            return false;
        }
        printer.setPrinterName(info.printerName());
    } else {
        const QPrinterInfo info = QPrinterInfo::defaultPrinter();
        if (info.isNull()) {
            if (error) *error = QStringLiteral("系统中没有默认打印机，无法打印。");
            return false;
        }
        printer.setPrinterName(info.printerName());
    }
    printer.setFullPage(true);
    return true;
}

void presetFirstPage(QPrinter& printer, const QVector<const Report*>& reports) {
    for (const Report* r : reports) {
        if (!r) continue;
        const QSizeF s = r->pageSize();
        const bool landscape = s.width() > s.height();
        printer.setPageLayout(QPageLayout(QPageSize(landscape ? s.transposed() : s, QPageSize::Millimeter, QString(),
                                                    QPageSize::ExactMatch),
                                          landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                          QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
        return;
    }
}

}  // namespace

bool printDirect(const QVector<const Report*>& reports, const QString& printerName, QString* error,
                 const QString& documentName) {
    QPrinter printer(QPrinter::HighResolution);
    if (!setUpPrinter(printer, printerName, error)) return false;
    if (!documentName.isEmpty()) printer.setDocName(documentName);
    return paintReports(printer, reports, error, true);
}

bool printWithDialog(const QVector<const Report*>& reports, QWidget* parent, const QString& printerName,
                     QString* error) {
    QPrinter printer(QPrinter::HighResolution);
    if (!printerName.trimmed().isEmpty() && !QPrinterInfo::printerInfo(printerName.trimmed()).isNull())
        printer.setPrinterName(printerName.trimmed());
    presetFirstPage(printer, reports);
    QPrintDialog dialog(&printer, parent);
    if (dialog.exec() != QDialog::Accepted) return false;
    if (printsToFile(printer)) return writePdf(reports, printer.outputFileName(), error);
    printer.setFullPage(true);
    return paintReports(printer, reports, error, true);
}

bool preview(Messenger& messenger, const QVector<const Report*>& reports, const QString& title, QWidget* parent,
             const QString& printerName) {
    QPrinter printer(QPrinter::HighResolution);
    if (!printerName.trimmed().isEmpty() && !QPrinterInfo::printerInfo(printerName.trimmed()).isNull())
        printer.setPrinterName(printerName.trimmed());
    printer.setFullPage(true);
    presetFirstPage(printer, reports);
    QPrintPreviewDialog dialog(&printer, parent);
    if (!title.isEmpty()) dialog.setWindowTitle(title);
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&reports, &messenger](QPrinter* p) {
        if (printsToFile(*p)) {
            QString error;
            if (!writePdf(reports, p->outputFileName(), &error))
                showMessage(messenger, QStringLiteral("文件“%1”没有保存：%2").arg(p->outputFileName(), error), QStringLiteral("错误"),
                            MsgIcon::Error);
            return;
        }
        p->setFullPage(true);
        paintReports(*p, reports, nullptr, true);
    });
    // The dialog is accepted only after it has printed.
    return dialog.exec() == QDialog::Accepted;
}

bool printsToFile(const QPrinter& printer) {
    return printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty();
}

QStringList printerNames() { return QPrinterInfo::availablePrinterNames(); }

QString defaultPrinterName() { return QPrinterInfo::defaultPrinterName(); }

bool previewPrepared(Messenger& messenger, const ReportFiller& prepare, const QString& title, QWidget* parent) {
    Report r;
    QString error;
    try {
        if (!prepare(r, &error)) {
            showMessage(messenger, error, QStringLiteral("错误"), MsgIcon::Error);
            return false;
        }
    } catch (const DbError& e) {
        dbFailed(messenger, e);
        return false;
    }
    return preview(messenger, {&r}, title, parent);
}

}  // namespace xm::report

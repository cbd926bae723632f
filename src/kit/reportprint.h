#pragma once
// Printing reports: straight to a printer by name, through the printer
// dialog, or from a preview window. All three paint through
// report::paintReports, the same routine that writes PDF files.
#include <QString>
#include <QVector>
#include <functional>

#include "common/messages.h"
#include "report/report.h"

class QPrinter;
class QWidget;

namespace xm::report {

// Prints without a dialog on the printer of that name, or on the system's
// default printer when the name is blank. False with a message when there is
// no such printer or the job could not be handed over.
bool printDirect(const QVector<const Report*>& reports, const QString& printerName, QString* error = nullptr,
                 const QString& documentName = {});
// Shows the printer dialog (preset to printerName when not blank) and prints
// when the user confirms. True when the report was printed.
bool printWithDialog(const QVector<const Report*>& reports, QWidget* parent = nullptr,
                     const QString& printerName = {}, QString* error = nullptr);
// Shows the preview window until it is closed; a file that cannot be written
// is told through messenger. True when the report was printed from it.
bool preview(Messenger& messenger, const QVector<const Report*>& reports, const QString& title = {}, QWidget* parent = nullptr,
             const QString& printerName = {});

// Fills a report with prepare and shows it in the preview window. When
// prepare fails (a template that cannot be loaded, data that cannot be read)
// the reason is shown ("错误") instead. True when printed from the preview.
using ReportFiller = std::function<bool(Report& report, QString* error)>;
bool previewPrepared(Messenger& messenger, const ReportFiller& prepare, const QString& title, QWidget* parent = nullptr);

// Whether the printer writes into a file (the printer dialog's "print to
// file") rather than to a printer. Such a file is written with writePdf or
// writePdfWith (complete and checked before it replaces anything), never by
// painting on the printer, which would leave a short file on a full disk.
bool printsToFile(const QPrinter& printer);

// Names of the system's printers and the default one (empty when none).
QStringList printerNames();
QString defaultPrinterName();

}  // namespace xm::report

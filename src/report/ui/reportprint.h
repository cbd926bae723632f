#pragma once
// Printing reports: straight to a printer by name, through the printer
// dialog, or from a preview window. All three paint through
// report::paintReports, the same routine that writes PDF files.
#include <QString>
#include <QVector>

#include "report/report.h"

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
// Shows the preview window until it is closed. True when the report was
// printed from it.
bool preview(const QVector<const Report*>& reports, const QString& title = {}, QWidget* parent = nullptr,
             const QString& printerName = {});

// Names of the system's printers and the default one (empty when none).
QStringList printerNames();
QString defaultPrinterName();

}  // namespace xm::report

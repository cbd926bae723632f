#pragma once
// The deposit receipt (入园押金收据单): the built-in 190 x 93 mm layout, or the
// template prt/yjxp.fr3 when the program's files have one, filled from the
// yjgl row of a deposit number. Each print is counted in printcount and the
// receipt shows the count it is (printcount + 1).
#include <QString>

#include "common/folders.h"
#include "common/inifile.h"
#include "db/database.h"
#include "report/report.h"

namespace xm::deposits {

// The built-in layout (our template format).
QByteArray builtInReceiptLayout();

// Loads the layout and fills every field from the deposit's row and the
// settings. An unknown number gives a receipt with empty values and the count
// 1. False with a message only when prt/yjxp.fr3 exists but cannot be read.
// ini: the settings (read afresh); folders: the program's (the template, the
// notice of the data folder).
bool prepareReceipt(Database& db, IniFile& ini, const ProgramFolders& folders, const QString& lsh, report::Report* r,
                    QString* error);

// Raises the stored print count of the deposit by one; the rows changed.
int raisePrintCount(Database& db, const QString& lsh);
int printCount(Database& db, const QString& lsh);

// The receipt as a PDF; the print count is not changed.
bool renderReceiptPdf(Database& db, IniFile& ini, const ProgramFolders& folders, const QString& lsh, const QString& pdfFile,
                      QString* error);

}  // namespace xm::deposits

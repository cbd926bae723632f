#pragma once
// The printed papers: the notices, filled into their template (prt/jftzd2.fr3
// for two to an A4 sheet, prt/jftzd4.fr3 for four) and put together on A4
// sheets with dashed cut lines between them; the statements, one page (or
// more) per child from prt/ndjfzm.fr3. Both are written as PDF files through
// the safe-write routine.
#include <QDate>
#include <QString>
#include <QVector>
#include <memory>

#include "common/folders.h"
#include "notices/notices.h"
#include "report/report.h"

namespace xm::notices {

// The template of notices at perPage (2 or 4) to a sheet, relative to the program's files.
QString noticeTemplate(int perPage);
inline QString statementTemplate() { return QStringLiteral("prt/ndjfzm.fr3"); }

// The notices, perPage to an A4 sheet, as one report ready to preview, print
// or write. False with a message (the template missing or broken, nothing to
// print) in *error.
bool noticeSheets(const QVector<Notice>& notices, const Letterhead& h, int perPage, const ProgramFolders& folders,
                  const QDate& printDate, report::Report* out, QString* error);

// One report per statement (a page or more per child).
bool statementReports(const QVector<Statement>& statements, const Letterhead& h, const ProgramFolders& folders,
                      const QDate& printDate, QVector<std::shared_ptr<report::Report>>* out, QString* error);

// Writes the reports into file as one PDF: the new file replaces file only
// once it is complete; otherwise file stays as it was. False with a message.
bool writePdfSafely(const QVector<const report::Report*>& reports, const QString& file, QString* error);

}  // namespace xm::notices

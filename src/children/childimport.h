#pragma once
// Loading children from a spreadsheet: one child per row below the heading
// row of the first worksheet, columns A to T in the fixed layout (name,
// identity number, birth date ... remark 2). Every child gets the next
// student number and the pinyin initials of the name; missing grades and
// classes are created on the way. Every row is checked before anything is
// written (dates are dates, sex 男/女, the yes/no columns 是/否, no cell
// longer than 255 characters, no formula without its result), and the whole
// file is stored in one transaction: a file with any fault stores nothing.
// A child already on file (the same identity number, or the same name and
// birth date where one of the two has no identity number), and rows of the
// file that are the same child, are listed and left out; both rows of a pair
// in the file are left out, since which one is right is for the clerk to say.
#include <QString>
#include <QStringList>
#include <functional>

#include "children/sheetreader.h"
#include "common/folders.h"
#include "db/database.h"

namespace xm::children {

struct ImportOptions {
    bool dryRun = false;  // check and report, store nothing
    // The program's folders, whose pinyin table gives the names' initials.
    ProgramFolders folder;
    // Called before each child is stored: its position (1-based) among the
    // rows below the heading, and their number. The dialog moves its progress
    // bar and lets the user interface process events here.
    std::function<void(int row, int rows)> progress;
};

struct ImportResult {
    bool ok = false;
    int imported = 0;     // children stored (or, on a dry run, that would be)
    QStringList numbers;  // their student numbers in sheet order
    QStringList log;      // the log lines, the last one saying how it ended
    QString error;        // why nothing was stored (also the last log line)
    // What the file holds, as a preview shows it (also on a dry run):
    QStringList rows;        // the children to be stored, one line each
    QStringList places;      // grades and classes to be created
    QStringList duplicates;  // rows left out: already on file or twice in the file
    QStringList faults;      // faulty cells, by row (any fault stores nothing)
};

// The log line shown when the import starts.
QString importStartLine();

// Reads file and imports its first worksheet. Never throws: a file that
// cannot be read, a faulty cell or a database failure gives ok false, the
// reason in error and nothing stored.
ImportResult importChildrenFile(Database& db, const QString& file, const ImportOptions& options = {});
// Imports an already read worksheet.
ImportResult importChildren(Database& db, const Sheet& sheet, const ImportOptions& options = {});

// The text stored for a date cell of the sheet: "yyyy-MM-dd" for a date cell
// or a date written as text ("2011-3-5", "2011/03/05", "2011.3.5",
// "2011年3月5日", "20110305" as text or number, also followed by a time of
// day); an empty string for a blank cell. *ok is false for anything else.
QString importDateText(const SheetCell& cell, bool* ok);

}  // namespace xm::children

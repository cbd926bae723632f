#pragma once
// Attendance-machine punches: a text file of one punch per line (the date in
// the first 10 characters, the card number in the last 8) is reduced to the
// distinct days each card was punched, staged in tempkq (one row per date and
// card) and tempkqtotal (one row per card with its day count). The staged
// days of one month are then matched to the children's attendance cards
// (kqcode) and, once the user confirms, written into that month's
// attendance column.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include "db/database.h"

namespace xm::attendance {

// A line that is neither blank nor a punch.
struct GarbledLine {
    int line = 0;  // 1-based line number in the file
    QString text;
};

struct Punch {
    QString date;  // "yyyy-MM-dd"
    QString card;  // the last 8 characters of the line
};

struct PunchFile {
    QVector<Punch> punches;  // distinct (date, card) pairs in file order
    QVector<GarbledLine> garbled;
    int lines = 0;         // lines in the file (a last line without text not counted)
    int punchLines = 0;    // lines that were punches (repeats included)
};


// Reads the punches of a file's bytes. Blank lines are skipped; a line whose
// date or card cannot be read is listed as garbled and skipped.
PunchFile parsePunches(const QByteArray& bytes);
// One line: true and the punch when it is one.
bool parsePunchLine(const QString& line, Punch* punch);

// Replaces the staged punches with those of file in one transaction.
// Returns the parsed file (for its garbled lines and counts). Throws DbError
// (staging unchanged) when the database refuses.
PunchFile stagePunches(Database& db, const QByteArray& bytes);
// The staged day counts per card (tempkqtotal), by card.
QVector<QPair<QString, int>> stagedTotals(Database& db);

// Matching the staged punches of one calendar month to the children.
struct MatchedChild {
    QString xh, xm, bj, card;
    int days = 0;   // distinct days punched in the month
    int value = 0;  // what the month's column receives (by the attendance mode)
};
struct UnknownCard {
    QString card;
    int days = 0;
};
struct UnpunchedChild {
    QString xh, xm, bj, card;
};
struct MatchResult {
    int month = 0;
    QVector<MatchedChild> matched;       // children whose card has punches, by class and student number
    QVector<UnknownCard> unknownCards;   // cards without a child, by card
    QVector<UnpunchedChild> unpunched;   // children with a card but no punch in the month
    int otherMonthPunches = 0;           // staged (date, card) pairs of other months, not counted
};

struct AttendanceMode {
    bool presence = true;  // qqts/kqfs: the column holds days present (else days absent)
    int fullDays = 21;     // qqts/<month>: the month's full-attendance days
};

// A card number as compared: blanks removed, the last 8 characters, leading
// zeros dropped (the machine writes 8 characters, the office may have typed
// more or fewer).
QString cardKey(const QString& card);

// Matches the staged punches of month (1..12) to the children still at the
// kindergarten that have a card (kqcode). Presence mode writes the days
// punched; absence mode the month's full-attendance days minus the days
// punched, at least 0. Reads only.
MatchResult matchStaged(Database& db, int month, const AttendanceMode& mode);

// Writes the matched counts into the month's column in one transaction.
// Returns the rows changed. Throws DbError (nothing changed) when the
// database refuses.
int writeMatched(Database& db, const MatchResult& match);

}  // namespace xm::attendance

#pragma once
// How a failed check prints a text: in quotes, as UTF-8.
#include <QString>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

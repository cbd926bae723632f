#pragma once
// Version numbers of the program and of upgrade modules.
#include <QString>

namespace xm {

// The version number of this program file ("1.2" unless the build sets
// XM_PROGRAM_VERSION). The version check looks for a higher one.
QString programVersion();

// The version check's rule: value, taken as a decimal number, is greater than
// current (also a decimal number). A value that is not a decimal number is
// not newer.
bool isNewerDecimal(const QString& value, const QString& current);

// Compares two module versions: dotted numbers part by part ("1.10" comes
// after "1.9", "1.2.1" after "1.2"); when a part is not a number the two
// parts are compared as text. <0, 0, >0.
int compareVersions(const QString& a, const QString& b);

}  // namespace xm

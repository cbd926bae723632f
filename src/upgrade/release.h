#pragma once
// Preparing a release folder for the update service: every file of prt/
// (type 1), image/ (type 2), config/ (type 3) and bin/ (type 4, the program)
// is signed, and the module list (modules.ini) and the update description
// (update.ini, [ver] vernumber) are written beside them.
#include <QString>
#include <QStringList>

#include "upgrade/signature.h"

namespace xm {

// Returns the names of the modules listed. Throws std::runtime_error when a
// file cannot be read or the list cannot be written.
QStringList signReleaseFolder(const QString& folder, const QString& version, const SigningKey& key);

// A key file: the 32-byte seed as 64 hexadecimal digits. Throws
// std::runtime_error when the file cannot be read or holds no key.
SigningKey readKeyFile(const QString& fileName);
// Writes a new key file readable by its owner only; returns the key.
SigningKey writeNewKeyFile(const QString& fileName);

}  // namespace xm

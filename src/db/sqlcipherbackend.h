#pragma once
// The encrypted database file: SQLCipher's C API behind db/backend.h.
#include <memory>

#include "db/backend.h"

namespace xm {

// Opens file keyed with key. readOnly opens an existing file for reading only;
// otherwise create says whether a missing file is made. Throws DbError.
std::unique_ptr<Backend> openSqlCipher(const QString& file, const QString& key, bool readOnly, bool create);

}  // namespace xm

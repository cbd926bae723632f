#pragma once
// The text of a file written by another program (a punch clock, a bank, a
// mobile-payment bill): such files come in UTF-8 or in the code page of
// Chinese Windows.
#include <QByteArray>
#include <QString>

namespace xm {

// A byte-order mark decides the encoding (the mark itself is dropped);
// without one, UTF-8 when the bytes are valid UTF-8, otherwise GB18030 (GBK).
QString decodeTextFile(const QByteArray& bytes);

}  // namespace xm

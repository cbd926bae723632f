// Values fixed when the program is built (CMake cache variables
// XM_UPGRADE_PUBLIC_KEY and XM_PROGRAM_VERSION, passed to this file only).
#include "upgrade/signature.h"
#include "upgrade/version.h"

#ifndef XM_UPGRADE_PUBLIC_KEY
#error "XM_UPGRADE_PUBLIC_KEY must be defined by the build"
#endif
#ifndef XM_PROGRAM_VERSION
#define XM_PROGRAM_VERSION "1.2"
#endif

namespace xm {

QByteArray builtInPublicKey() { return QByteArray::fromHex(QByteArrayLiteral(XM_UPGRADE_PUBLIC_KEY)); }

QString programVersion() { return QStringLiteral(XM_PROGRAM_VERSION); }

}  // namespace xm

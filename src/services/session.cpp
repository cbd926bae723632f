#include "services/session.h"

#include <QDir>

namespace xm {

void setProgramFolder(Session& s, const QString& dir) {
    QString p = QDir(dir).absolutePath();
    if (!p.endsWith(QLatin1Char('/'))) p += QLatin1Char('/');
    s.path = p;
}

}  // namespace xm

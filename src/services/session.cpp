#include "services/session.h"

#include <QDir>

namespace xm {

AppState& app() {
    static AppState state;
    return state;
}

void setProgramFolder(const QString& dir) {
    QString p = QDir(dir).absolutePath();
    if (!p.endsWith(QLatin1Char('/'))) p += QLatin1Char('/');
    app().path = p;
}

}  // namespace xm

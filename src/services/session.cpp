#include "services/session.h"

#include <QDir>

namespace xm {

namespace {
Session* g_program = nullptr;
}

Session& app() {
    static Session state;
    return g_program ? *g_program : state;
}

void useAsProgramSession(Session* s) { g_program = s; }

void setProgramFolder(Session& s, const QString& dir) {
    QString p = QDir(dir).absolutePath();
    if (!p.endsWith(QLatin1Char('/'))) p += QLatin1Char('/');
    s.path = p;
}

}  // namespace xm

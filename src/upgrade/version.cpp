#include "upgrade/version.h"

#include <QRegularExpression>
#include <QStringList>

namespace xm {

namespace {
bool decimal(const QString& text, double* out) {
    static const QRegularExpression re(QStringLiteral("^\\s*[+-]?(\\d+(\\.\\d*)?|\\.\\d+)\\s*$"));
    if (!re.match(text).hasMatch()) return false;
    bool ok = false;
    *out = text.trimmed().toDouble(&ok);
    return ok;
}
}  // namespace

bool isNewerDecimal(const QString& value, const QString& current) {
    double v = 0, c = 0;
    if (!decimal(value, &v) || !decimal(current, &c)) return false;
    return v > c;
}

int compareVersions(const QString& a, const QString& b) {
    const QStringList pa = a.trimmed().split(QLatin1Char('.'));
    const QStringList pb = b.trimmed().split(QLatin1Char('.'));
    const qsizetype n = std::max(pa.size(), pb.size());
    for (qsizetype i = 0; i < n; ++i) {
        const QString x = i < pa.size() ? pa[i].trimmed() : QStringLiteral("0");
        const QString y = i < pb.size() ? pb[i].trimmed() : QStringLiteral("0");
        bool okx = false, oky = false;
        const qulonglong nx = x.toULongLong(&okx);
        const qulonglong ny = y.toULongLong(&oky);
        if (okx && oky) {
            if (nx != ny) return nx < ny ? -1 : 1;
            continue;
        }
        const int c = QString::compare(x, y);
        if (c != 0) return c < 0 ? -1 : 1;
    }
    return 0;
}

}  // namespace xm

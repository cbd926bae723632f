#include "services/head.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QProcess>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTemporaryFile>
#include <QUrl>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "services/session.h"
#include "common/clock.h"
#include "common/config.h"
#include "common/inifile.h"
#include "common/messages.h"
#include "common/safefile.h"
#include "services/settings.h"
#include "db/database.h"
#include "db/dbfile.h"
#include "db/schema.h"
#include "db/serverdata.h"
#include "db/serversettings.h"
#include "services/serverbackup.h"

namespace xm {

// ---------------------------------------------------------------- pinyin initials

namespace {

struct PinyinTable {
    QDateTime modified;
    qint64 size = -1;
    QHash<QString, QString> map;
};

// Reads section hzpy of the pinyin table. The table is large, so it is
// parsed directly rather than through IniFile.
QHash<QString, QString> readPinyinTable(const QString& file) {
    QHash<QString, QString> map;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return map;
    const QString text = IniFile::decode(f.readAll());
    bool inSection = false;
    for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';'))) continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            inSection = line.mid(1, line.size() - 2).trimmed().compare(QLatin1String("hzpy"), Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!inSection) continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0) continue;
        const QString key = line.left(eq).trimmed().toString();
        if (!map.contains(key)) map.insert(key, line.mid(eq + 1).trimmed().toString());
    }
    return map;
}

}  // namespace

QString get_namepy(const QString& name, const ProgramFolders& folders) {
    static QMutex mutex;
    static QHash<QString, PinyinTable> cache;  // by file name
    const QString file = folders.resourceFile(QStringLiteral("config/hzpy.ini"));
    const QFileInfo info(file);
    QMutexLocker lock(&mutex);
    PinyinTable& t = cache[file];
    const QDateTime modified = info.exists() ? info.lastModified() : QDateTime();
    const qint64 size = info.exists() ? info.size() : -1;
    if (t.size != size || t.modified != modified) {
        t.map = readPinyinTable(file);
        t.modified = modified;
        t.size = size;
    }
    QString result;
    for (qsizetype i = 0; i < name.size(); ++i) {
        qsizetype len = 1;
        if (name[i].isHighSurrogate() && i + 1 < name.size() && name[i + 1].isLowSurrogate()) len = 2;
        const auto it = t.map.constFind(name.mid(i, len));
        if (it != t.map.constEnd()) result += *it;
        i += len - 1;
    }
    return result;
}

// ---------------------------------------------------------------- amounts in capitals

QString ToBigRMB(Money amount) {
    static const QString digits = QStringLiteral("零壹贰叁肆伍陆柒捌玖");
    static const QString units = QStringLiteral("万仟佰拾亿仟佰拾万仟佰拾元");
    const QChar ling = digits[0];

    const bool negative = amount.isNegative();
    const QString fixed = amount.abs().toFixed(2);
    const qsizetype dot = fixed.indexOf(QLatin1Char('.'));
    const QString I = fixed.left(dot);
    const QString D = fixed.mid(dot + 1, 2);
    if (I.size() > units.size()) throw std::invalid_argument("amount too large for Chinese capitals");

    QString S;
    if (I != QLatin1String("0")) {
        const qsizetype n = I.size();
        for (qsizetype i = 0; i < n; ++i) {
            QString N = digits[I[i].digitValue()];
            QString U = units[units.size() - n + i];
            if (N[0] == ling && S.size() >= 2 && S[S.size() - 2] == ling) S.chop(2);
            if (N[0] == ling && (U == QStringLiteral("亿") || U == QStringLiteral("万") || U == QStringLiteral("元"))) {
                N = U;
                U = U == QStringLiteral("元") ? QString() : QString(ling);
            } else if (N[0] == ling) {
                U.clear();
            }
            S += N + U;
        }
        S.replace(QStringLiteral("亿万"), QStringLiteral("亿"));
        S.replace(QStringLiteral("零零"), QStringLiteral("零"));
        S.replace(QStringLiteral("零元"), QStringLiteral("元"));
    }

    QString F;
    const int d1 = D[0].digitValue();
    const int d2 = D[1].digitValue();
    if (d1 != 0) F = digits[d1] + QStringLiteral("角");
    if (d2 != 0) {
        if (I != QLatin1String("0") && d1 == 0) F = QString(ling);
        F += digits[d2] + QStringLiteral("分");
    }

    const QString A = S + F;
    const QString sign = negative ? QStringLiteral("负") : QString();
    if (!A.contains(QStringLiteral("角")) && !A.contains(QStringLiteral("分"))) return sign + A + QStringLiteral("整");
    return sign + A;
}

// ---------------------------------------------------------------- dates

QDateTime StringToDatetime(const QString& text) {
    static const QRegularExpression re(QStringLiteral(
        "^\\s*(\\d{4})-(\\d{1,2})-(\\d{1,2})(?:\\s+(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?)?\\s*$"));
    const auto m = re.match(text);
    if (m.hasMatch()) {
        const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        const QTime t = m.captured(4).isEmpty()
                            ? QTime(0, 0, 0)
                            : QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
        if (d.isValid() && t.isValid()) return QDateTime(d, t);
    }
    throw std::invalid_argument(QStringLiteral("“%1”不是有效的日期时间").arg(text).toStdString());
}

// ---------------------------------------------------------------- files

QString GetTempPathFileName() {
    QTemporaryFile f(QDir(QDir::tempPath()).filePath(QStringLiteral("~SMXXXXXX.tmp")));
    f.setAutoRemove(true);
    if (!f.open()) return {};
    return f.fileName();  // removed when f goes out of scope
}

}  // namespace xm

#include "upgrade/upgrade.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "upgrade/httpfetch.h"
#include "upgrade/version.h"
#include "common/groupfolder.h"

namespace xm {

namespace {

bool cancelled(const std::atomic<bool>* c) { return c && c->load(); }

QString plainName(const QString& serviceName) {
    const QString n = QString(serviceName).replace(QLatin1Char('\\'), QLatin1Char('/')).section(QLatin1Char('/'), -1).trimmed();
    if (n.isEmpty() || n == QStringLiteral(".") || n == QStringLiteral("..")) return {};
    return n;
}

QString sysError() { return QString::fromLocal8Bit(std::strerror(errno)); }

// One file put in place, remembered so that it can be undone.
struct Placed {
    QString target;
    QString backup;  // the old file's bytes (hard link or copy); empty when there was none
};

void undo(const QList<Placed>& placed) {
    for (auto it = placed.crbegin(); it != placed.crend(); ++it) {
        if (it->backup.isEmpty())
            QFile::remove(it->target);
        else
            ::rename(QFile::encodeName(it->backup).constData(), QFile::encodeName(it->target).constData());
    }
}

// Keeps the old file's bytes under backup: a hard link, or a copy where links
// are not possible.
bool keepOld(const QString& target, const QString& backup) {
    if (::link(QFile::encodeName(target).constData(), QFile::encodeName(backup).constData()) == 0) return true;
    return QFile::copy(target, backup);
}

}  // namespace

QString programFolderOf(const QString& programDir) {
    QString d = QDir(programDir).absolutePath();
    if (!d.endsWith(QLatin1Char('/'))) d += QLatin1Char('/');
    return d;
}

QString stagingFolder(const QString& programDir) { return programFolderOf(programDir) + QStringLiteral("upgrade.tmp/"); }

ModuleList parseModuleList(const QByteArray& text) {
    ModuleList l;
    const IniText ini(text);
    bool ok = false;
    const int count = ini.value(QStringLiteral("modules"), QStringLiteral("count")).toInt(&ok);
    if (!ok || count < 0 || count > 10000) {
        l.error = QStringLiteral("模块清单无效");
        return l;
    }
    for (int i = 1; i <= count; ++i) {
        const QString sec = QStringLiteral("module%1").arg(i);
        if (!ini.hasSection(sec)) {
            l.error = QStringLiteral("模块清单缺少第%1个文件").arg(i);
            return l;
        }
        UpgradeModule m;
        m.type = ini.value(sec, QStringLiteral("type")).trimmed();
        m.version = ini.value(sec, QStringLiteral("version")).trimmed();
        m.name = ini.value(sec, QStringLiteral("name")).trimmed();
        m.signature = QByteArray::fromBase64(ini.value(sec, QStringLiteral("signature")).toLatin1());
        if (m.name.isEmpty()) {
            l.error = QStringLiteral("模块清单第%1个文件没有名称").arg(i);
            return l;
        }
        l.modules << m;
    }
    l.ok = true;
    return l;
}

ModuleList fetchModuleList(const UpdateService& service, bool* connected, const std::atomic<bool>* cancel) {
    FetchOptions o;
    o.caFile = service.caFile;
    o.maxBytes = 4 * 1024 * 1024;
    o.progress = [cancel](qint64, qint64) { return !cancelled(cancel); };
    QByteArray body;
    const FetchResult r = httpGet(joinUrl(service.baseUrl, kModuleListFile), &body, o);
    if (connected) *connected = r.connected;
    if (!r.ok) {
        ModuleList l;
        l.error = r.cancelled ? QStringLiteral("升级已取消") : QStringLiteral("读取模块清单失败：") + r.error;
        return l;
    }
    return parseModuleList(body);
}

QString moduleTarget(const QString& programDir, const QString& programFile, const UpgradeModule& m) {
    const QString name = plainName(m.name);
    if (name.isEmpty()) return {};
    const QString dir = programFolderOf(programDir);
    if (m.type == QStringLiteral("1")) return dir + QStringLiteral("prt/") + name;
    if (m.type == QStringLiteral("2")) return dir + QStringLiteral("image/") + name;
    if (m.type == QStringLiteral("3")) return dir + QStringLiteral("config/") + name;
    if (m.type == QStringLiteral("4")) return programFile;
    return {};
}

QString packagedUpgradeMessage() {
    return QStringLiteral("本软件是通过软件包安装的，请用系统的软件管理器（或 sudo apt upgrade）升级。");
}

UpgradeOutcome runUpgrade(const UpgradeJob& job, UpgradeObserver& obs) {
    UpgradeOutcome out;
    if (job.packaged) {
        out.reason = packagedUpgradeMessage();
        obs.log(out.reason);
        return out;
    }
    const QString staging = stagingFolder(job.programDir);
    QDir(staging).removeRecursively();  // whatever an earlier run left behind
    struct Cleanup {
        QString dir;
        ~Cleanup() { QDir(dir).removeRecursively(); }
    } cleanup{staging};

    auto cancelledOutcome = [&] {
        out.state = UpgradeOutcome::State::Cancelled;
        out.reason = QStringLiteral("升级已取消");
        obs.log(QStringLiteral("升级已取消，所有文件保持原样。"));
        return out;
    };

    const ModuleList list = fetchModuleList(job.service, nullptr, job.cancel);
    if (cancelled(job.cancel)) return cancelledOutcome();
    if (!list.ok) {
        out.reason = list.error;
        return out;
    }
    obs.moduleCount(int(list.modules.size()));
    if (!makeFolders(staging)) {
        out.reason = QStringLiteral("无法建立临时文件夹 ") + staging;
        return out;
    }

    struct Staged {
        QString file, target;
        UpgradeModule module;
        int number;
    };
    QList<Staged> staged;
    int failed = 0;
    for (int i = 0; i < list.modules.size(); ++i) {
        const UpgradeModule& m = list.modules[i];
        const int number = i + 1;
        obs.currentModule(number, m);
        if (cancelled(job.cancel)) return cancelledOutcome();
        if (compareVersions(m.version, job.currentVersion) <= 0) {
            obs.log(m.name + QStringLiteral("已是最新文件，无需升级."));
            obs.moduleState(number, QStringLiteral("已是最新"));
            continue;
        }
        // A release may carry more than one program (the GUI and the command
        // line): only the one of the running program's own name replaces it.
        if (m.type == QStringLiteral("4") && plainName(m.name) != QFileInfo(job.programFile).fileName()) {
            obs.log(m.name + QStringLiteral("不是本程序文件，跳过。"));
            obs.moduleState(number, QStringLiteral("跳过"));
            continue;
        }
        obs.log(QStringLiteral("检测到服务端存在新版本，开始下载文件 ") + m.name + QStringLiteral("..."));
        obs.moduleState(number, QStringLiteral("下载中"));
        auto fail = [&](const QString& why, const QString& state) {
            obs.log(m.name + QStringLiteral("下载文件失败！"));
            if (!why.isEmpty()) obs.log(QStringLiteral("  原因：") + why);
            obs.moduleState(number, state);
            ++failed;
        };
        const QString target = moduleTarget(job.programDir, job.programFile, m);
        if (target.isEmpty()) {
            fail(QStringLiteral("未知的文件类型“%1”").arg(m.type), QStringLiteral("下载失败"));
            continue;
        }
        if (m.signature.isEmpty()) {
            obs.log(QStringLiteral("文件 ") + m.name + QStringLiteral(" 没有签名，拒绝安装。"));
            out.refused << m.name;
            fail(QString(), QStringLiteral("签名无效"));
            continue;
        }
        const QString file = staging + QString::number(number) + QLatin1Char('-') + plainName(m.name);
        FetchOptions o;
        o.caFile = job.service.caFile;
        o.progress = [&](qint64 done, qint64 total) {
            obs.blocks(total, done);
            return !cancelled(job.cancel);
        };
        const FetchResult r = httpDownload(joinUrl(job.service.baseUrl, m.name), file, o);
        if (cancelled(job.cancel)) return cancelledOutcome();
        if (!r.ok) {
            fail(r.error, QStringLiteral("下载失败"));
            continue;
        }
        QFile f(file);
        QByteArray content;
        if (f.open(QIODevice::ReadOnly)) content = f.readAll();
        if (f.error() != QFileDevice::NoError) {
            fail(QStringLiteral("无法读取下载的文件"), QStringLiteral("下载失败"));
            continue;
        }
        if (!job.verifier.verify(moduleSignedBytes(m.type, m.name, m.version, content), m.signature)) {
            obs.log(QStringLiteral("文件 ") + m.name + QStringLiteral(" 的签名无效，拒绝安装。"));
            out.refused << m.name;
            fail(QString(), QStringLiteral("签名无效"));
            continue;
        }
        obs.moduleState(number, QStringLiteral("已下载"));
        staged << Staged{file, target, m, number};
    }
    if (cancelled(job.cancel)) return cancelledOutcome();
    if (failed > 0) {
        out.reason = QStringLiteral("%1个文件下载或校验失败，所有文件保持原样").arg(failed);
        for (const Staged& s : staged) obs.moduleState(s.number, QStringLiteral("未安装"));
        return out;
    }

    // Everything is here and verified: put it in place, undoing it all when
    // one file cannot be placed.
    const Staged* program = nullptr;
    for (const Staged& s : staged)
        if (s.module.type == QStringLiteral("4")) program = &s;
    const QString newProgram = job.programFile + QStringLiteral(".new");
    if (program) {
        const QFileInfo dir(QFileInfo(job.programFile).absolutePath());
        if (!dir.isWritable()) {
            out.reason = QStringLiteral("程序文件夹不可写：") + dir.absoluteFilePath();
            return out;
        }
    }
    QList<Placed> placed;
    int backups = 0;
    auto abandon = [&](const QString& why) {
        undo(placed);
        QFile::remove(newProgram);
        out.installed.clear();
        out.reason = why + QStringLiteral("，所有文件保持原样");
        for (const Staged& s : staged) obs.moduleState(s.number, QStringLiteral("未安装"));
        return out;
    };
    for (const Staged& s : staged) {
        if (s.module.type == QStringLiteral("4")) continue;
        if (!makeFolders(QFileInfo(s.target).absolutePath()))
            return abandon(QStringLiteral("无法建立文件夹 ") + QFileInfo(s.target).absolutePath());
        Placed p{s.target, QString()};
        if (QFileInfo::exists(s.target)) {
            p.backup = staging + QStringLiteral("old-%1").arg(++backups);
            if (!keepOld(s.target, p.backup)) return abandon(QStringLiteral("无法保留原文件 ") + s.target);
        }
        if (::rename(QFile::encodeName(s.file).constData(), QFile::encodeName(s.target).constData()) != 0) {
            const QString why = QStringLiteral("无法替换文件 ") + s.target + QStringLiteral("：") + sysError();
            return abandon(why);
        }
        placed << p;
    }
    if (program) {
        QFile::remove(newProgram);
        if (::rename(QFile::encodeName(program->file).constData(), QFile::encodeName(newProgram).constData()) != 0)
            return abandon(QStringLiteral("无法写入新程序文件：") + sysError());
        QFile::setPermissions(newProgram, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                              QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
        out.stagedProgram = newProgram;
    }
    for (const Staged& s : staged) {
        if (s.module.type == QStringLiteral("4")) continue;
        out.installed << s.target;
        obs.moduleState(s.number, QStringLiteral("已安装"));
    }
    if (program) obs.moduleState(program->number, QStringLiteral("待重启"));
    out.state = UpgradeOutcome::State::Completed;
    return out;
}

}  // namespace xm

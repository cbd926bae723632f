// Backup speed: a checked backup of a 50 MB database against a plain copy of
// the same file (goal: within twice the plain copy).
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "db/database.h"
#include "db/dbfile.h"
#include "db/schema.h"

using namespace xm;

namespace {

// A program database of about 50 MB: children with photos and long addresses.
const QString& bigDatabase() {
    static QTemporaryDir dir;
    static QString file;
    if (!file.isEmpty()) return file;
    Database db;
    openProgramDatabase(db, dir.path(), QStringLiteral("wqte"));
    QByteArray photo(40000, '\0');
    for (int i = 0; i < photo.size(); ++i) photo[i] = char((i * 2654435761u) >> 13);
    Transaction tx(db);
    for (int i = 0; QFileInfo(db.fileName()).size() < 50LL * 1024 * 1024 || i < 10; ++i) {
        for (int j = 0; j < 100; ++j)
            db.exec(QStringLiteral("insert into yeda(xh,xm,jtdz,zp) values(?,?,?,?)"),
                    {QString::number(20240000 + i * 100 + j), QStringLiteral("幼儿%1").arg(i * 100 + j),
                     QString(100, QChar(0x4E00 + j)), photo});
        tx.commit();
        tx = Transaction(db);
    }
    tx.commit();
    file = db.fileName();
    return file;
}

}  // namespace

// A plain byte copy of the file (QFile::copy), what a user would do by hand.
static void BM_PlainFileCopy50MB(benchmark::State& state) {
    const QString src = bigDatabase();
    QTemporaryDir out;
    const QString dest = out.filePath(QStringLiteral("plain.bak"));
    for (auto _ : state) {
        QFile::remove(dest);
        if (!QFile::copy(src, dest)) state.SkipWithError("copy failed");
    }
    state.counters["MB"] = double(QFileInfo(src).size()) / (1024 * 1024);
}
BENCHMARK(BM_PlainFileCopy50MB)->Unit(benchmark::kMillisecond);

// The backup of the program: written beside its name, flushed to the disk,
// opened with the key and checked (integrity check, base tables) before it
// gets its name.
static void BM_CheckedBackup50MB(benchmark::State& state) {
    const QString src = bigDatabase();
    QTemporaryDir out;
    for (auto _ : state) {
        const QString bak = backupDatabaseFile(src, QStringLiteral("wqte"), out.path(), QStringLiteral("20241224173005"));
        state.PauseTiming();
        QFile::remove(bak);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CheckedBackup50MB)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

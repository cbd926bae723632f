// One 76 mm receipt for an ESC/POS roll printer: laying it out, painting it
// as a 1-bit picture at 576 dots and encoding the raster bands.
#include <benchmark/benchmark.h>

#include <QDateTime>
#include <memory>

#include "services/session.h"
#include "common/clock.h"
#include "common/inifile.h"
#include "db/database.h"
#include "fees/receipt.h"
#include "fees/receiptescpos.h"
#include "report/escpos.h"
#include "support/testsupport.h"

using namespace xm;

namespace {

// Builds the program lazily, on the first call: one child, one payment "20250300001" of 1 200
// yuan, eight monthly items of 150 yuan each with their payment lines (8 × 150 = 1 200), and the
// print settings and clock the receipt reads.
test::TempProgram& program() {
    // A static unique_ptr set by a lambda that is called at once, so the setup runs only on the
    // first call.
    static std::unique_ptr<test::TempProgram> p = [] {
        test::ensureApp();
        auto prog = std::make_unique<test::TempProgram>();
        Database& db = prog->db();
        db.exec("insert into yeda (xh,xm,bj,nj,a2) values ('20240001','张小明','大一班','大班',21)");
        db.exec("insert into jfjl (xh,jfy,jfm,lsh,jfje,ssje,jmje,jfsj,jffs,jsf,djlb) values "
                "('20240001','2025','3','20250300001',?,?,0,'2025-03-02 09:00:00','现金','否','1')",
                {QVariant::fromValue(Money::fromYuan(1200)), QVariant::fromValue(Money::fromYuan(1200))});
        const char* items[] = {"保育费", "伙食费", "书本费", "校车费", "兴趣班", "空调费", "保险费", "校服费"};
        for (int i = 0; i < 8; ++i) {
            const QString code = QStringLiteral("%1").arg(i + 1, 2, 10, QLatin1Char('0'));
            db.exec("insert into sfxm (sfbm,sfxm,sflx,sfje,printwz) values (?,?,'月',?,'1')",
                    {code, items[i], QVariant::fromValue(Money::fromYuan(150))});
            db.exec("insert into jflsb (lsh,jfxm,jfje,sfbm,xh,jfy,jfm) values ('20250300001',?,?,?,'20240001','2025','3')",
                    {items[i], QVariant::fromValue(Money::fromYuan(150)), code});
        }
        // These keys go into the shared app() settings, which the receipt renderer reads.
        IniFile& ini = app().settings();
        ini.writeString("Registration", "BindDomain", "欣苗实验幼儿园");
        ini.writeBool("print", "print_fx", true);
        ini.writeInteger("print", "print_w", 1);
        ini.writeInteger("print", "print_zs", 1);
        // The clock is fixed on the payment's own date, 2025-03-02 09:00.
        app().clock.fix(QDateTime(QDate(2025, 3, 2), QTime(9, 0)));
        return prog;
    }();
    return *p;
}

void BM_Receipt76mmRenderAndEncode(benchmark::State& state) {
    // Called only for its setup.
    program();
    QByteArray bytes;
    QString err;
    for (auto _ : state) {
        // bytes is reused across runs, so the counter below reports the size of the last output.
        if (!renderReceiptsEscPos(app(), "20250300001", escpos::kDots80, &bytes, &err)) state.SkipWithError("render failed");
        benchmark::DoNotOptimize(bytes.data());
    }
    state.counters["bytes"] = bytes.size();
}
BENCHMARK(BM_Receipt76mmRenderAndEncode)->Unit(benchmark::kMillisecond);

// Only the painting and encoding of an already laid-out receipt.
void BM_Receipt76mmPaintAndEncodeOnly(benchmark::State& state) {
    // Layout happens once, before the loop. The loop then only paints the first page of the first
    // receipt to 576 dots and encodes it.
    ReceiptJob job;
    QString err;
    prepareReceipts(app(), "20250300001", &job, &err);
    const report::Page page = job.receipts[0].layout()[0];
    for (auto _ : state) {
        const QByteArray b = escpos::encodeReceipts({escpos::renderPage(page, escpos::kDots80)});
        benchmark::DoNotOptimize(b.data());
    }
}
BENCHMARK(BM_Receipt76mmPaintAndEncodeOnly)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

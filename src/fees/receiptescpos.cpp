#include "fees/receiptescpos.h"

#include "common/config.h"
#include "common/inifile.h"
#include "db/database.h"
#include "fees/receipt.h"
#include "services/session.h"

namespace xm {

bool receiptEscPosDestination(const IniFile& ini, escpos::Destination* to) {
    const auto kind = cfg::receiptPrinterKind(ini);
    if (kind == cfg::ReceiptPrinterKind::System) return false;
    to->kind = kind == cfg::ReceiptPrinterKind::EscPosNetwork ? escpos::Destination::Kind::Network
                                                              : escpos::Destination::Kind::Device;
    to->address = cfg::escposAddress(ini).trimmed();
    return true;
}

int receiptRollDots(const IniFile& ini) {
    switch (cfg::escposRoll(ini)) {
    case 58: return escpos::kDots58;
    case 80: return escpos::kDots80;
    default: break;
    }
    const bool posA58 = cfg::printFx(ini) && cfg::printW(ini) == 0;
    return posA58 ? escpos::kDots58 : escpos::kDots80;
}

bool renderReceiptsEscPos(Session& session, const QString& lsh, int dots, QByteArray* out, QString* error) {
    ReceiptJob job;
    if (!prepareReceipts(session, lsh, &job, error)) return false;
    if (job.receipts.isEmpty()) {
        if (error) *error = QStringLiteral("小票号 %1 没有可打印的收费项目。").arg(lsh);
        return false;
    }
    QVector<const report::Report*> list;
    for (const auto& r : job.receipts) list << &r;
    *out = escpos::encodeReports(list, dots);
    return true;
}

bool printReceiptsEscPos(Session& session, const QString& lsh, QString* error, int timeoutMs) {
    const IniFile& ini = session.settings();
    escpos::Destination to;
    if (!receiptEscPosDestination(ini, &to)) {
        if (error) *error = QStringLiteral("小票打印机不是 ESC/POS 打印机。");
        return false;
    }
    QByteArray bytes;
    if (!renderReceiptsEscPos(session, lsh, receiptRollDots(ini), &bytes, error)) return false;
    return escpos::send(to, bytes, error, timeoutMs);
}

bool openCashDrawerAfterPayment(const IniFile& ini, const QString& jffs, QString* error, bool* pulsed,
                                int timeoutMs) {
    if (pulsed) *pulsed = false;
    escpos::Destination to;
    if (jffs.trimmed() != QStringLiteral("现金") || !cfg::cashDrawer(ini) || !receiptEscPosDestination(ini, &to))
        return true;
    if (pulsed) *pulsed = true;
    return escpos::send(to, escpos::initialise() + escpos::drawerPulse(), error, timeoutMs);
}

}  // namespace xm

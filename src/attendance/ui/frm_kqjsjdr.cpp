#include "attendance/ui/frm_kqjsjdr.h"

#include <QButtonGroup>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "kit/frm_wait.h"
#include "kit/gridreport.h"
#include "services/session.h"
#include "common/config.h"
#include "common/messages.h"

namespace xm {

namespace {

// The largest punch file read: a year of punches of a large kindergarten is
// a few megabytes.
constexpr qint64 kMaxPunchFile = 64LL * 1024 * 1024;

QTableWidget* makeList(const QStringList& headers, QWidget* parent) {
    auto* g = readOnlyGrid(parent, QString(), headers);
    g->horizontalHeader()->setStretchLastSection(true);
    return g;
}

void fill(QTableWidget* g, const QVector<QStringList>& rows) {
    g->setRowCount(0);
    g->setRowCount(rows.size());
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c) g->setItem(r, c, new QTableWidgetItem(rows[r][c]));
}

}  // namespace

Tfrm_kqjsjdr::Tfrm_kqjsjdr(Session& session, QWidget* parent) : QDialog(parent), session_(session) {
    setWindowTitle(QStringLiteral("考勤机数据导入"));

    auto* step1 = new QGroupBox(QStringLiteral("第一步：请选择导入月份"), this);
    auto* grid = new QGridLayout(step1);
    auto* group = new QButtonGroup(this);
    for (int m = 1; m <= 12; ++m) {
        months[m - 1] = new QRadioButton(QStringLiteral("%1月").arg(m), step1);
        group->addButton(months[m - 1], m);
        grid->addWidget(months[m - 1], (m - 1) / 6, (m - 1) % 6);
    }
    months[0]->setChecked(true);

    auto* step2 = new QGroupBox(QStringLiteral("第二步：选择导入文件"), this);
    fileBox = new QLineEdit(step2);
    fileBox->setReadOnly(true);
    fileBox->setPlaceholderText(QStringLiteral("请选择即将要导入的考勤数据文件"));
    btnFile = new QToolButton(step2);
    btnFile->setText(QStringLiteral("..."));
    auto* fileRow = new QHBoxLayout(step2);
    fileRow->addWidget(fileBox, 1);
    fileRow->addWidget(btnFile);

    auto* step3 = new QGroupBox(QStringLiteral("第三步：确认导入文件"), this);
    tabs = new QTabWidget(step3);
    matchedList = makeList({QStringLiteral("学号"), QStringLiteral("姓名"), QStringLiteral("班级"), QStringLiteral("考勤卡号"),
                            QStringLiteral("打卡天数"), QStringLiteral("写入考勤")},
                           tabs);
    unknownList = makeList({QStringLiteral("考勤卡号"), QStringLiteral("打卡天数")}, tabs);
    unpunchedList = makeList({QStringLiteral("学号"), QStringLiteral("姓名"), QStringLiteral("班级"), QStringLiteral("考勤卡号")}, tabs);
    garbledList = makeList({QStringLiteral("行号"), QStringLiteral("内容")}, tabs);
    tabs->addTab(matchedList, QStringLiteral("已匹配的幼儿"));
    tabs->addTab(unknownList, QStringLiteral("没有对应幼儿的考勤卡"));
    tabs->addTab(unpunchedList, QStringLiteral("没有打卡记录的幼儿"));
    tabs->addTab(garbledList, QStringLiteral("无法识别的行"));
    btnStart = new QPushButton(QStringLiteral("开始导入"), step3);
    btnClose = new QPushButton(QStringLiteral("关闭"), step3);
    for (QPushButton* b : {btnStart, btnClose}) b->setAutoDefault(false);
    btnStart->setEnabled(false);  // until a file is staged
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnStart);
    buttons->addWidget(btnClose);
    auto* step3Lay = new QVBoxLayout(step3);
    step3Lay->addWidget(tabs, 1);
    step3Lay->addLayout(buttons);

    auto* root = new QVBoxLayout(this);
    root->addWidget(step1);
    root->addWidget(step2);
    root->addWidget(step3, 1);
    setFixedSize(680, 600);

    connect(btnFile, &QToolButton::clicked, this, [this] { chooseFile(); });
    connect(btnStart, &QPushButton::clicked, this, [this] { startImport(); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

int Tfrm_kqjsjdr::month() const {
    for (int m = 1; m <= 12; ++m)
        if (months[m - 1]->isChecked()) return m;
    return 1;
}

void Tfrm_kqjsjdr::setMonth(int m) {
    if (m >= 1 && m <= 12) months[m - 1]->setChecked(true);
}

void Tfrm_kqjsjdr::chooseFile() {
    const QString f = QFileDialog::getOpenFileName(this, QStringLiteral("请选择即将要导入的考勤数据文件"), QString(),
                                                   QStringLiteral("所有文件 (*)"));
    if (f.isEmpty()) return;  // cancelled: nothing changes
    stageFile(f);
}

bool Tfrm_kqjsjdr::stageFile(const QString& file) {
    fileBox->setText(file);
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        showMessage(session_.messenger(), QStringLiteral("无法打开文件“%1”。").arg(file), QStringLiteral("错误提示"), MsgIcon::Error);
        return false;
    }
    if (f.size() > kMaxPunchFile) {
        showMessage(session_.messenger(), QStringLiteral("文件“%1”太大，不是考勤机导出的打卡记录文件。").arg(file), QStringLiteral("错误提示"),
                    MsgIcon::Error);
        return false;
    }
    const QByteArray bytes = f.readAll();
    attendance::PunchFile parsed;
    try {
        WaitIndicator wait(this, QStringLiteral("考勤数据处理中，请稍后"));
        parsed = attendance::stagePunches(session_.database(), bytes);
    } catch (const DbError& e) {
        dbFailed(session_.messenger(), e);
        return false;
    }
    staged_ = true;
    for (QTableWidget* g : {matchedList, unknownList, unpunchedList}) g->setRowCount(0);
    showGarbled(parsed);
    btnStart->setEnabled(true);
    if (parsed.punchLines == 0) {
        showMessage(session_.messenger(), QStringLiteral("文件中没有可以识别的打卡记录。"), QStringLiteral("提示"), MsgIcon::Warning);
        tabs->setCurrentWidget(garbledList);
    }
    return true;
}

void Tfrm_kqjsjdr::showGarbled(const attendance::PunchFile& f) {
    QVector<QStringList> rows;
    for (const attendance::GarbledLine& g : f.garbled) rows << QStringList{QString::number(g.line), g.text};
    fill(garbledList, rows);
    tabs->setTabText(3, QStringLiteral("无法识别的行（%1）").arg(f.garbled.size()));
}

void Tfrm_kqjsjdr::showMatch(const attendance::MatchResult& m) {
    QVector<QStringList> rows;
    for (const attendance::MatchedChild& c : m.matched)
        rows << QStringList{c.xh, c.xm, c.bj, c.card, QString::number(c.days), QString::number(c.value)};
    fill(matchedList, rows);
    rows.clear();
    for (const attendance::UnknownCard& c : m.unknownCards) rows << QStringList{c.card, QString::number(c.days)};
    fill(unknownList, rows);
    rows.clear();
    for (const attendance::UnpunchedChild& c : m.unpunched) rows << QStringList{c.xh, c.xm, c.bj, c.card};
    fill(unpunchedList, rows);
    tabs->setTabText(0, QStringLiteral("已匹配的幼儿（%1）").arg(m.matched.size()));
    tabs->setTabText(1, QStringLiteral("没有对应幼儿的考勤卡（%1）").arg(m.unknownCards.size()));
    tabs->setTabText(2, QStringLiteral("没有打卡记录的幼儿（%1）").arg(m.unpunched.size()));
    tabs->setCurrentWidget(matchedList);
}

bool Tfrm_kqjsjdr::startImport() {
    if (!staged_) {
        showMessage(session_.messenger(), QStringLiteral("请先选择即将要导入的考勤数据文件。"), QStringLiteral("提示"), MsgIcon::Information);
        return false;
    }
    const int m = month();
    attendance::AttendanceMode mode;
    mode.presence = cfg::kqfs(session_.settings());
    mode.fullDays = cfg::qqts(session_.settings(), m);
    attendance::MatchResult match;
    try {
        match = attendance::matchStaged(session_.database(), m, mode);
    } catch (const DbError& e) {
        dbFailed(session_.messenger(), e);
        return false;
    }
    showMatch(match);
    if (match.matched.isEmpty()) {
        QString text = QStringLiteral("%1月没有与幼儿考勤卡号对应的打卡记录，没有写入任何考勤。").arg(m);
        if (match.otherMonthPunches > 0)
            text += QStringLiteral("文件中有%1条其他月份的打卡记录，请确认选择的导入月份。").arg(match.otherMonthPunches);
        showMessage(session_.messenger(), text, QStringLiteral("提示"), MsgIcon::Warning);
        return false;
    }
    QString question = QStringLiteral("共有%1名幼儿匹配到打卡记录").arg(match.matched.size());
    if (!match.unknownCards.isEmpty()) question += QStringLiteral("，%1张考勤卡没有对应的幼儿").arg(match.unknownCards.size());
    if (!match.unpunched.isEmpty()) question += QStringLiteral("，%1名幼儿没有打卡记录").arg(match.unpunched.size());
    if (match.otherMonthPunches > 0)
        question += QStringLiteral("，另有%1条其他月份的打卡记录不计入").arg(match.otherMonthPunches);
    question += QStringLiteral("。\n确认把%1名幼儿的%2（%3）写入%4月份的考勤吗？")
                    .arg(match.matched.size())
                    .arg(mode.presence ? QStringLiteral("出勤天数") : QStringLiteral("缺勤天数"))
                    .arg(mode.presence ? QStringLiteral("打卡天数")
                                       : QStringLiteral("按本月全勤%1天减去打卡天数").arg(mode.fullDays))
                    .arg(m);
    if (!askQuestion(session_.messenger(), question, QStringLiteral("询问"), MsgIcon::Question)) return false;
    try {
        attendance::writeMatched(session_.database(), match);
    } catch (const std::exception& e) {
        const auto* db = dynamic_cast<const DbError*>(&e);
        showMessage(session_.messenger(), QStringLiteral("写入考勤失败，没有更改任何幼儿的考勤：") +
                        (db ? db->message() : QString::fromUtf8(e.what())),
                    QStringLiteral("错误"), MsgIcon::Error);
        return false;
    }
    written_ = true;
    showMessage(session_.messenger(), QStringLiteral("考勤数据导入完成，已写入%1名幼儿%2月份的考勤。").arg(match.matched.size()).arg(m),
                QStringLiteral("信息提示"), MsgIcon::Information);
    return true;
}

}  // namespace xm

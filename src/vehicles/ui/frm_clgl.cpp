#include "vehicles/ui/frm_clgl.h"

#include <QBuffer>
#include <QComboBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QVBoxLayout>

#include "kit/gridtools.h"
#include "kit/navigation.h"
#include "kit/uiutil.h"
#include "kit/gridreport.h"
#include "services/session.h"
#include "common/clock.h"
#include "common/messages.h"
#include "kit/gridreport.h"
#include "report/report.h"
#include "kit/reportprint.h"
#include "vehicles/vehicles.h"

namespace xm {

namespace {


// The icon of a vehicle kind: a rounded badge with the kind's first character.
QIcon kindIcon(int index) {
    static const QColor colours[] = {QColor(0x2E, 0x86, 0xDE), QColor(0x8E, 0x44, 0xAD), QColor(0xF3, 0x9C, 0x12)};
    static QIcon icons[3];
    if (index < 0 || index > 2) return {};
    if (icons[index].isNull()) {
        QPixmap pm(64, 64);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(colours[index]);
        p.drawRoundedRect(2, 10, 60, 40, 10, 10);
        p.setBrush(Qt::darkGray);
        p.drawEllipse(10, 44, 14, 14);
        p.drawEllipse(40, 44, 14, 14);
        QFont f = p.font();
        f.setPixelSize(24);
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(QRect(2, 10, 60, 36), Qt::AlignCenter, vehicles::kinds()[index].left(1));
        icons[index] = QIcon(pm);
    }
    return icons[index];
}

}  // namespace

bool showVehicleSheet(Session& session_, const QString& plate, bool preview, QWidget* parent) {
    {
        report::Report r;
        QString error;
        try {
            if (!vehicles::prepareSheet(r, session_.database(), session_.resourceFile(QStringLiteral("prt/clqk.fr3")), plate, session_.dwmc,
                                        session_.today(), &error)) {
                showMessage(session_.messenger(), error, QStringLiteral("错误"), MsgIcon::Error);
                return false;
            }
        } catch (const DbError& e) {
            dbFailed(session_.messenger(), e);
            return false;
        }
        if (preview) return report::preview(session_.messenger(), {&r}, QStringLiteral("车辆信息"), parent);
        const bool printed = report::printWithDialog({&r}, parent, {}, &error);
        if (!printed && !error.isEmpty()) showMessage(session_.messenger(), error, QStringLiteral("错误"), MsgIcon::Error);
        return printed;
    }
}

// ---------------------------------------------------------------- vehicle dialog

Tfrm_cledit::Tfrm_cledit(Session& session, const QString& plate, QWidget* parent) : QDialog(parent), session_(session), newMode_(plate.isEmpty()) {
    setWindowTitle(QStringLiteral("车辆信息维护"));
    cphm = new QLineEdit(this);
    cphm->setMaxLength(20);
    scdh = new QLineEdit(this);
    scdh->setMaxLength(50);
    sjxm = new QLineEdit(this);
    sjxm->setMaxLength(15);
    sjdh = new QLineEdit(this);
    sjdh->setMaxLength(50);
    jyje = new QLineEdit(this);
    jyje->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,9}(\\.[0-9]{0,2})?")), jyje));
    bz = new QLineEdit(this);
    jysj = new QDateEdit(session_.today(), this);
    gcsj = new QDateEdit(session_.today(), this);
    for (QDateEdit* d : {jysj, gcsj}) {
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setCalendarPopup(true);
    }
    cllb = new QComboBox(this);
    cllb->addItems(vehicles::kinds());
    photo = new QLabel(this);
    photo->setFixedSize(200, 150);
    photo->setFrameShape(QFrame::Box);
    photo->setAlignment(Qt::AlignCenter);
    btnPhoto = makeButton(QStringLiteral("导入车辆照片..."), this);
    refuels = readOnlyGrid(this, QStringLiteral("jygrid"));
    refuels->setSelectionBehavior(QAbstractItemView::SelectItems);
    widths_ = new WidthMemory(refuels, session_.ini.get(), QStringLiteral("jyjlgrid"));
    monthTotal = new QLabel(QStringLiteral("本月合计：0元"), this);
    yearTotal = new QLabel(QStringLiteral("本年合计：0元"), this);
    btnRefuel = makeButton(QStringLiteral("加油"), this);
    btnSave = makeButton(QStringLiteral("保存"), this);
    btnPrint = makeButton(QStringLiteral("打印"), this);
    btnClose = makeButton(QStringLiteral("关闭"), this);

    auto* form = new QGridLayout;
    form->addWidget(new QLabel(QStringLiteral("车牌号码"), this), 0, 0);
    form->addWidget(cphm, 0, 1);
    form->addWidget(new QLabel(QStringLiteral("随车电话"), this), 0, 2);
    form->addWidget(scdh, 0, 3);
    form->addWidget(new QLabel(QStringLiteral("司机姓名"), this), 1, 0);
    form->addWidget(sjxm, 1, 1);
    form->addWidget(new QLabel(QStringLiteral("司机电话"), this), 1, 2);
    form->addWidget(sjdh, 1, 3);
    form->addWidget(new QLabel(QStringLiteral("车型"), this), 2, 0);
    form->addWidget(cllb, 2, 1);
    form->addWidget(new QLabel(QStringLiteral("购车时间"), this), 2, 2);
    form->addWidget(gcsj, 2, 3);
    form->addWidget(new QLabel(QStringLiteral("备注"), this), 3, 0);
    form->addWidget(bz, 3, 1, 1, 3);
    form->addWidget(new QLabel(QStringLiteral("加油时间"), this), 4, 0);
    form->addWidget(jysj, 4, 1);
    form->addWidget(new QLabel(QStringLiteral("加油金额"), this), 4, 2);
    form->addWidget(jyje, 4, 3);
    auto* photoBox = new QVBoxLayout;
    photoBox->addWidget(new QLabel(QStringLiteral("车辆照片"), this));
    photoBox->addWidget(photo);
    photoBox->addWidget(btnPhoto);
    auto* top = new QHBoxLayout;
    top->addLayout(form, 1);
    top->addLayout(photoBox);
    auto* totals = new QHBoxLayout;
    totals->addWidget(monthTotal);
    totals->addWidget(yearTotal);
    totals->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton* b : {btnRefuel, btnSave, btnPrint, btnClose}) buttons->addWidget(b);
    auto* root = new QVBoxLayout(this);
    root->addLayout(top);
    root->addWidget(refuels, 1);
    root->addLayout(totals);
    root->addLayout(buttons);
    resize(720, 560);

    // Enter moves on in the order the office types a vehicle and a refuel.
    const QList<QWidget*> order{cphm, scdh, sjxm, jysj, sjdh, jyje, gcsj, bz};
    for (int i = 0; i + 1 < order.size(); ++i) setTabOrder(order[i], order[i + 1]);
    for (QLineEdit* e : {cphm, scdh, sjxm, sjdh, jyje})
        connect(e, &QLineEdit::returnPressed, this, [this, e, order] {
            const int i = int(order.indexOf(e));
            if (i >= 0 && i + 1 < order.size()) order[i + 1]->setFocus();
        });

    connect(btnPhoto, &QPushButton::clicked, this, [this] {
        const QString f = QFileDialog::getOpenFileName(this, QStringLiteral("导入车辆照片"), QString(),
                                                       QStringLiteral("图片 (*.jpg *.jpeg *.png)"));
        if (!f.isEmpty()) setPhoto(f);
    });
    connect(btnRefuel, &QPushButton::clicked, this, [this] { refuel(); });
    connect(btnSave, &QPushButton::clicked, this, [this] { save(); });
    connect(btnPrint, &QPushButton::clicked, this, [this] { print(); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);

    if (newMode_) {
        btnPrint->setEnabled(false);
        cphm->setFocus();
        return;
    }
    try {
        const auto v = vehicles::find(session_.database(), plate);
        if (v) {
            cphm->setText(v->cphm);
            scdh->setText(v->scdh);
            sjxm->setText(v->sjxm);
            sjdh->setText(v->sjdh);
            if (v->gcsj.isValid()) gcsj->setDate(v->gcsj);
            bz->setText(v->bz);
            const int k = cllb->findText(v->cllb);
            if (k >= 0) cllb->setCurrentIndex(k);
            if (!v->zp.isEmpty()) image_ = QImage::fromData(v->zp);
            showPhoto();
        } else {
            cphm->setText(plate);
        }
    } catch (const DbError& e) {
        dbFailed(session_.messenger(), e);
    }
    cphm->setReadOnly(true);
    loadRefuels();
}

Tfrm_cledit::~Tfrm_cledit() = default;

void Tfrm_cledit::showPhoto() {
    if (image_.isNull()) {
        photo->clear();
        return;
    }
    QPixmap pm = QPixmap::fromImage(image_);
    // Shrunk to fit only when larger than the box.
    if (pm.width() > photo->width() || pm.height() > photo->height())
        pm = pm.scaled(photo->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    photo->setPixmap(pm);
}

bool Tfrm_cledit::setPhoto(const QString& file) {
    QImage img(file);
    if (img.isNull()) {
        showMessage(session_.messenger(), QStringLiteral("无法读取照片文件“%1”。").arg(file), QStringLiteral("错误"), MsgIcon::Error);
        return false;
    }
    image_ = img;
    imageChanged_ = true;
    showPhoto();
    return true;
}

void Tfrm_cledit::loadRefuels() {
    const QString plate = cphm->text().trimmed();
    if (plate.isEmpty()) return;
    try {
        Database& db = session_.database();
        QVector<Row> rows = vehicles::refuels(db, plate);
        fillGrid(refuels, rows, {QStringLiteral("加油时间"), QStringLiteral("加油金额")}, widths_, 45);
        for (int r = 0; r < rows.size(); ++r)
            refuels->item(r, 2)->setText(rows[r].money(QStringLiteral("加油金额")).toPlain());
        monthTotal->setText(vehicles::monthTotalText(db, plate, session_.today()));
        yearTotal->setText(vehicles::yearTotalText(db, plate, session_.today()));
    } catch (const DbError& e) {
        dbFailed(session_.messenger(), e);
    }
}

void Tfrm_cledit::save() {
    vehicles::Vehicle v;
    v.cphm = cphm->text().trimmed();
    v.scdh = scdh->text();
    v.sjxm = sjxm->text();
    v.sjdh = sjdh->text();
    v.gcsj = gcsj->date();
    v.bz = bz->text();
    v.cllb = cllb->currentText();
    if (!image_.isNull() && (newMode_ || imageChanged_)) {
        QBuffer buf(&v.zp);
        buf.open(QIODevice::WriteOnly);
        image_.save(&buf, "JPG", 90);
    }
    try {
        if (newMode_) {
            vehicles::add(session_.database(), v);
            showMessage(session_.messenger(), QStringLiteral("新增车辆保存成功！"), QStringLiteral("操作提示"));
            cphm->clear();
            scdh->clear();
            sjdh->clear();
            sjxm->clear();
            gcsj->setDate(session_.today());
            bz->clear();
            image_ = QImage();
            imageChanged_ = false;
            showPhoto();
            cllb->setCurrentIndex(0);
            cphm->setFocus();
        } else if (vehicles::update(session_.database(), v)) {
            showMessage(session_.messenger(), QStringLiteral("车辆信息修改成功！"), QStringLiteral("操作提示"));
            accept();
        } else {
            showMessage(session_.messenger(), QStringLiteral("车辆信息修改失败！"), QStringLiteral("操作提示"));
        }
    } catch (const vehicles::Refused& r) {
        showMessage(session_.messenger(), r.text(), r.caption(), MsgIcon::Warning);
        cphm->setFocus();
    } catch (const DbError& e) {
        showMessage(session_.messenger(), (newMode_ ? QStringLiteral("新增车辆保存失败！") : QStringLiteral("车辆信息修改失败！")) +
                        QLatin1Char('\n') + e.message(),
                    QStringLiteral("操作提示"), MsgIcon::Error);
    }
}

void Tfrm_cledit::refuel() {
    if (Money::hasMoreThanCents(jyje->text())) {
        showMessage(session_.messenger(), QStringLiteral("加油金额“%1”超过两位小数，请输入到分为止的金额。").arg(jyje->text().trimmed()),
                    QStringLiteral("操作提示"), MsgIcon::Warning);
        jyje->setFocus();
        return;
    }
    const auto amount = Money::parseTyped(jyje->text());
    try {
        vehicles::addRefuel(session_.database(), cphm->text(), jysj->date(), amount.value_or(Money()));
    } catch (const vehicles::Refused& r) {
        showMessage(session_.messenger(), r.text(), r.caption(), MsgIcon::Warning);
        return;
    } catch (const DbError& e) {
        dbFailed(session_.messenger(), e);
        return;
    }
    showMessage(session_.messenger(), QStringLiteral("本次加油信息已成功记录。"), QStringLiteral("操作提示"));
    loadRefuels();
}

void Tfrm_cledit::print() {
    const QString plate = cphm->text().trimmed();
    if (plate.isEmpty()) return;
    if (!showVehicleSheet(session_, plate, true, this)) return;
    try {
        vehicles::markPrinted(session_.database(), plate);
    } catch (const DbError& e) {
        dbFailed(session_.messenger(), e);
    }
}

// ---------------------------------------------------------------- vehicle screen

Tfrm_clgl::Tfrm_clgl(Session& session, QWidget* parent) : QWidget(parent), session_(session) {
    printSheet = [this](const QString& plate, bool preview, QWidget* parent) {
        return showVehicleSheet(session_, plate, preview, parent);
    };
    setWindowTitle(QStringLiteral("车辆管理"));
    btnAdd = makeButton(QStringLiteral("增加"), this);
    btnEdit = makeButton(QStringLiteral("修改"), this);
    btnClose = makeButton(QStringLiteral("关闭"), this);
    btnClose->setToolTip(QStringLiteral("返回主界面"));
    btnPrint = makeButton(QStringLiteral("打印"), this);
    btnPrint->setToolTip(QStringLiteral("打印当前表格"));
    btnDelete = makeButton(QStringLiteral("删除"), this);
    btnExport = makeButton(QStringLiteral("导出.."), this);
    btnExport->setToolTip(QStringLiteral("导出车辆列表及加油合计"));
    auto* bar = new QHBoxLayout;
    for (QPushButton* b : {btnAdd, btnEdit, btnClose, btnPrint, btnDelete, btnExport}) bar->addWidget(b);
    bar->addStretch(1);
    list = new QListWidget(this);
    list->setObjectName(QStringLiteral("cllist"));
    list->setViewMode(QListView::IconMode);
    list->setIconSize(QSize(64, 64));
    list->setResizeMode(QListView::Adjust);
    list->setMovement(QListView::Static);
    list->setGridSize(QSize(110, 100));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(4, 4, 4, 4);
    root->addLayout(bar);
    root->addWidget(list, 1);

    connect(btnAdd, &QPushButton::clicked, this, [this] { addVehicle(); });
    connect(btnEdit, &QPushButton::clicked, this, [this] { editVehicle(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { closeScreen(); });
    connect(btnPrint, &QPushButton::clicked, this, [this] { printVehicle(); });
    connect(btnDelete, &QPushButton::clicked, this, [this] { deleteVehicle(); });
    connect(btnExport, &QPushButton::clicked, this, [this] { exportList(); });
    connect(list, &QListWidget::itemDoubleClicked, this, [this] { editVehicle(); });
    connect(list, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* it) {
        list->setToolTip(it ? it->data(Qt::UserRole + 1).toString() : QString());
    });
    load();
}

void Tfrm_clgl::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    load();
}

void Tfrm_clgl::load() {
    list->clear();
    try {
        for (const vehicles::Vehicle& v : vehicles::list(session_.database())) {
            auto* it = new QListWidgetItem(kindIcon(vehicles::iconOfKind(v.cllb)), v.cphm, list);
            it->setData(Qt::UserRole, v.cphm);
            it->setData(Qt::UserRole + 1, vehicles::tooltip(v));
        }
    } catch (const DbError& e) {
        dbFailed(session_.messenger(), e);
    }
    if (list->count() > 0) list->setCurrentRow(0);
    setScreenStatus(session_, this, QString::number(list->count()) + QStringLiteral("条车辆信息。"));
}

QString Tfrm_clgl::currentPlate() const {
    const QListWidgetItem* it = list->currentItem();
    return it ? it->data(Qt::UserRole).toString() : QString();
}

void Tfrm_clgl::addVehicle() {
    {
        Tfrm_cledit d(session_, {}, this);
        runModal(session_, d);
    }
    load();
}

void Tfrm_clgl::editVehicle() {
    const QString plate = currentPlate();
    if (plate.isEmpty()) return;
    {
        Tfrm_cledit d(session_, plate, this);
        runModal(session_, d);
    }
    load();
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->data(Qt::UserRole).toString() == plate) list->setCurrentRow(i);
}

void Tfrm_clgl::printVehicle() {
    const QString plate = currentPlate();
    if (list->count() == 0 || plate.isEmpty()) {
        showMessage(session_.messenger(), QStringLiteral("没有可打印的数据."), QStringLiteral("操作提示"));
        return;
    }
    if (!printSheet(plate, true, this)) return;
    try {
        vehicles::markPrinted(session_.database(), plate);
    } catch (const DbError& e) {
        dbFailed(session_.messenger(), e);
    }
}

void Tfrm_clgl::deleteVehicle() {
    const QString plate = currentPlate();
    if (plate.isEmpty()) return;
    try {
        const auto result = vehicles::deleteWithRule(session_.messenger(), session_.database(), plate,
                                                     [this, plate] { return printSheet(plate, false, this); });
        if (result == vehicles::DeleteResult::Deleted) load();
    } catch (const DbError& e) {
        dbFailed(session_.messenger(), e);
    }
}

QString Tfrm_clgl::exportList() {
    QStandardItemModel model;
    const QStringList headers = vehicles::exportHeaders();
    model.setColumnCount(headers.size());
    model.setHorizontalHeaderLabels(headers);
    try {
        for (const QStringList& line : vehicles::exportLines(session_.database(), session_.today())) {
            QList<QStandardItem*> row;
            for (const QString& cell : line) row << new QStandardItem(cell);
            model.appendRow(row);
        }
    } catch (const DbError& e) {
        dbFailed(session_.messenger(), e);
        return {};
    }
    return exportGridToXls(session_, &model, QStringLiteral("(车辆信息表)"), this);
}

void Tfrm_clgl::closeScreen() {
    // The screen is destroyed; the navigation item makes it anew.
    xm::closeScreen(this);
}

}  // namespace xm

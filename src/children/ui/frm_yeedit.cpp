#include "children/ui/frm_yeedit.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <stdexcept>

#include "kit/gridreport.h"
#include "children/yeedit.h"
#include "services/session.h"
#include "common/messages.h"
#include "db/numbers.h"

namespace xm {

namespace {

// The discount box shows "5.0" for 5 and "0" for no discount.
class DiscountBox : public QDoubleSpinBox {
public:
    using QDoubleSpinBox::QDoubleSpinBox;
    QString textFromValue(double v) const override {
        if (v == 0) return QStringLiteral("0");
        return QString::number(v, 'f', 1);
    }
};

QLabel* label(const QString& text, bool required) {
    auto* l = new QLabel(text);
    if (required) l->setStyleSheet(QStringLiteral("color: red;"));
    return l;
}

QLineEdit* dateBox() {
    auto* e = new QLineEdit;
    e->setInputMask(QStringLiteral("9999-99-99;_"));
    return e;
}

QString dateBoxText(const QLineEdit* e) {
    QString t = e->text();
    QString bare = t;
    bare.remove(QLatin1Char('-'));
    return bare.trimmed().isEmpty() ? QString() : t;
}

}  // namespace

Tfrm_yeedit::Tfrm_yeedit(Session& session, QWidget* parent) : QDialog(parent), session_(session) {
    setWindowTitle(QStringLiteral("幼儿立户管理"));
    setModal(true);

    username = new QLineEdit;
    userxh = new QLineEdit;
    userxh->setReadOnly(true);
    yesfzh = new QLineEdit;
    yesfzh->setMaxLength(18);
    csny = dateBox();
    rysj = dateBox();
    jg = new QLineEdit;
    mq = new QLineEdit;
    jzsfzh = new QLineEdit;
    jzsfzh->setMaxLength(18);
    jzgzdw = new QLineEdit;
    sj = new QLineEdit;
    jtdz = new QLineEdit;
    email = new QLineEdit;
    kqid = new QLineEdit;
    kqid->setMaxLength(10);
    bydh = new QLineEdit;
    bydh2 = new QLineEdit;

    auto radioPair = [](const QString& a, const QString& b, QRadioButton*& ra, QRadioButton*& rb) {
        ra = new QRadioButton(a);
        rb = new QRadioButton(b);
        auto* g = new QButtonGroup(ra);
        g->addButton(ra);
        g->addButton(rb);
        ra->setChecked(true);
        auto* w = new QWidget;
        auto* h = new QHBoxLayout(w);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(ra);
        h->addWidget(rb);
        h->addStretch();
        return w;
    };
    QWidget* sexBox = radioPair(QStringLiteral("女"), QStringLiteral("男"), nr, lr);
    QWidget* dzfBox = radioPair(QStringLiteral("是"), QStringLiteral("否"), dzf, dzfNo);
    QWidget* ybfBox = radioPair(QStringLiteral("是"), QStringLiteral("否"), ybf, ybfNo);
    QWidget* jkdafBox = radioPair(QStringLiteral("是"), QStringLiteral("否"), jkdaf, jkdafNo);

    mz = new QComboBox;
    mz->setEditable(true);
    nj = new QComboBox;
    nj->setEditable(true);
    bj = new QComboBox;
    bj->setEditable(true);

    zkl = new DiscountBox;
    zkl->setRange(0, 9.9);
    zkl->setDecimals(1);
    zkl->setSingleStep(0.1);
    zkl->setValue(0);
    qcqf = new QDoubleSpinBox;
    qcqf->setRange(0, 999999.99);
    qcqf->setDecimals(2);
    qcqf->setSuffix(QStringLiteral("元"));
    qcqf->setToolTip(QStringLiteral("开始使用本软件时该幼儿已欠的费用，缴清一次后不再计欠费"));

    photo = new QLabel;
    photo->setFixedSize(146, 184);
    photo->setAlignment(Qt::AlignCenter);
    photo->setFrameShape(QFrame::Box);

    jfgrid = new QTableWidget(0, 7);
    jfgrid->setHorizontalHeaderLabels({QStringLiteral("序号"), QStringLiteral("收费编码"), QStringLiteral("收费名称"),
                                       QStringLiteral("金额"), QStringLiteral("收费周期"), QStringLiteral("备注"),
                                       QStringLiteral("是否关联")});
    jfgrid->verticalHeader()->hide();
    jfgrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    jfgrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    (new WidthMemory(jfgrid, session_.ini.get(), QStringLiteral("yejfgrid")))->apply();

    btnSave = new QPushButton(QStringLiteral("保存"));
    btnClose = new QPushButton(QStringLiteral("关闭"));
    btnPhoto = new QPushButton(QStringLiteral("插入照片"));
    btnCamera = new QPushButton(QStringLiteral("拍照..."));
    btnSave->setAutoDefault(false);
    btnClose->setAutoDefault(false);
    btnPhoto->setAutoDefault(false);
    btnCamera->setAutoDefault(false);
    btnCamera->setEnabled(canTakePhoto());  // disabled while no capture is wired

    // Layout: the file on the left, the photo on the right, the fee grid below.
    auto* form = new QGridLayout;
    int r = 0;
    auto add = [&](int col, const QString& text, bool required, QWidget* w) {
        form->addWidget(label(text, required), r, col * 2);
        form->addWidget(w, r, col * 2 + 1);
    };
    add(0, QStringLiteral("幼儿姓名"), true, username);
    add(1, QStringLiteral("幼儿学号"), true, userxh);
    ++r;
    add(0, QStringLiteral("幼儿身份证号"), false, yesfzh);
    add(1, QStringLiteral("性别"), true, sexBox);
    ++r;
    add(0, QStringLiteral("出生年月"), true, csny);
    add(1, QStringLiteral("入园时间"), true, rysj);
    ++r;
    add(0, QStringLiteral("民族"), false, mz);
    add(1, QStringLiteral("籍贯"), false, jg);
    ++r;
    add(0, QStringLiteral("幼儿年级"), true, nj);
    add(1, QStringLiteral("幼儿班级"), true, bj);
    ++r;
    add(0, QStringLiteral("家长姓名"), true, mq);
    add(1, QStringLiteral("家长身份证号"), false, jzsfzh);
    ++r;
    add(0, QStringLiteral("家长工作单位"), false, jzgzdw);
    add(1, QStringLiteral("联系电话"), true, sj);
    ++r;
    add(0, QStringLiteral("家庭住址"), false, jtdz);
    add(1, QStringLiteral("电子邮箱"), false, email);
    ++r;
    add(0, QStringLiteral("考勤卡ID"), false, kqid);
    add(1, QStringLiteral("备注1"), false, bydh);
    ++r;
    add(0, QStringLiteral("备注2"), false, bydh2);
    add(1, QStringLiteral("独生子女否"), false, dzfBox);
    ++r;
    add(0, QStringLiteral("是否医保"), false, ybfBox);
    add(1, QStringLiteral("健康档案是否在园"), false, jkdafBox);
    ++r;
    auto* discount = new QWidget;
    auto* dh = new QHBoxLayout(discount);
    dh->setContentsMargins(0, 0, 0, 0);
    dh->addWidget(new QLabel(QStringLiteral("保育费是否打")));
    dh->addWidget(zkl);
    dh->addWidget(new QLabel(QStringLiteral("折,例如：5代表5折，5.8代表58折,输入0表示不打折。")));
    dh->addWidget(new QLabel(QStringLiteral("期初欠费")));
    dh->addWidget(qcqf);
    dh->addStretch();
    form->addWidget(discount, r, 0, 1, 4);

    auto* photoBox = new QVBoxLayout;
    photoBox->addWidget(new QLabel(QStringLiteral("照片")));
    photoBox->addWidget(photo);
    photoBox->addWidget(btnPhoto);
    photoBox->addWidget(btnCamera);
    photoBox->addStretch();

    auto* top = new QHBoxLayout;
    top->addLayout(form, 1);
    top->addLayout(photoBox);

    auto* grid = new QGroupBox(QStringLiteral("缴费关联"));
    auto* gl = new QVBoxLayout(grid);
    gl->addWidget(jfgrid);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnSave);
    buttons->addWidget(btnClose);

    auto* main = new QVBoxLayout(this);
    main->addLayout(top);
    main->addWidget(grid, 1);
    main->addLayout(buttons);
    setFixedSize(860, 720);

    connect(btnSave, &QPushButton::clicked, this, &Tfrm_yeedit::savexx);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnPhoto, &QPushButton::clicked, this, [this] {
        const QString f = QFileDialog::getOpenFileName(this, QString(), QString(), QStringLiteral("照片(*.jpg)"));
        if (!f.isEmpty()) loadPictureFile(f);
    });
    connect(btnCamera, &QPushButton::clicked, this, [this] {
        const QImage img = takePhoto();
        if (!img.isNull()) setPicture(img);
    });
    connect(nj, &QComboBox::currentTextChanged, this, [this] {
        if (!loading_ && (edits == 1 || edits == 2)) njChange();
    });

    // Enter moves through the text boxes; Enter in the discount box saves.
    for (QWidget* w : {static_cast<QWidget*>(username), static_cast<QWidget*>(userxh), static_cast<QWidget*>(yesfzh),
                       static_cast<QWidget*>(jg), static_cast<QWidget*>(mq), static_cast<QWidget*>(jtdz),
                       static_cast<QWidget*>(jzsfzh), static_cast<QWidget*>(jzgzdw), static_cast<QWidget*>(sj),
                       static_cast<QWidget*>(email), static_cast<QWidget*>(kqid), static_cast<QWidget*>(bydh),
                       static_cast<QWidget*>(bydh2), static_cast<QWidget*>(zkl)})
        w->installEventFilter(this);
}

bool Tfrm_yeedit::eventFilter(QObject* o, QEvent* e) {
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            if (o == zkl) {
                savexx();
                return true;
            }
            const QList<QWidget*> order = {username, userxh, yesfzh, jg,    mq,   jtdz, jzsfzh,
                                           jzgzdw,   sj,     email,  kqid,  bydh, bydh2, zkl};
            const int i = order.indexOf(static_cast<QWidget*>(o));
            if (i >= 0 && i + 1 < order.size()) {
                order[i + 1]->setFocus();
                return true;
            }
        }
    } else if (e->type() == QEvent::FocusOut && o == yesfzh) {
        yesfzhExit();
    }
    return QDialog::eventFilter(o, e);
}

void Tfrm_yeedit::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (!prepared_) prepare();
}

void Tfrm_yeedit::prepare() {
    prepared_ = true;
    Database& db = session_.database();
    if (edits == 1) {
        loadbjnj();
        loadmz();
        try {
            userxh->setText(peekxh(db));
        } catch (const std::exception& e) {
            showMessage(session_.messenger(), QString::fromUtf8(e.what()), QStringLiteral("错误"), MsgIcon::Error);
        }
    } else if (edits == 2) {
        showxx();
        loadbjnj();
        loadmz();
    } else {
        showxx();
        btnSave->setEnabled(false);
        setename(true);
        // Nothing of the view can be saved, so no photo is taken into it either.
        btnPhoto->setEnabled(false);
        btnCamera->setEnabled(false);
    }
}

void Tfrm_yeedit::loadbjnj() {
    loading_ = true;
    const QString keep = nj->currentText();
    nj->clear();
    nj->addItems(children::gradeNames(session_.database()));
    nj->setCurrentIndex(-1);
    nj->setEditText(keep);
    loading_ = false;
}

void Tfrm_yeedit::loadmz() {
    const QStringList names = ethnicGroupNames(session_.database());
    if (names.isEmpty()) return;
    const QString keep = mz->currentText();
    mz->clear();
    mz->addItems(names);
    mz->setCurrentIndex(-1);
    mz->setEditText(keep);
}

bool Tfrm_yeedit::showxx() {
    Database& db = session_.database();
    const auto rec = loadChild(db, xh);
    if (!rec) {
        showMessage(session_.messenger(), QStringLiteral("查无幼儿信息！"), QStringLiteral("信息提示"));
        return false;
    }
    loading_ = true;
    username->setText(rec->xm);
    userxh->setText(rec->xh);
    (rec->xb == QStringLiteral("男") ? lr : nr)->setChecked(true);
    csny->setText(rec->csny);
    rysj->setText(rec->rysj);
    mz->setEditText(rec->mz);
    jg->setText(rec->jg);
    nj->setEditText(rec->nj);
    bj->setEditText(rec->bj);
    mq->setText(rec->mq);
    jzsfzh->setText(rec->jzsfzh);
    jzgzdw->setText(rec->jzgzdw);
    sj->setText(rec->sj);
    jtdz->setText(rec->jtdz);
    email->setText(rec->email);
    kqid->setText(rec->kqcode);
    bydh->setText(rec->bydh);
    bydh2->setText(rec->bydh1);
    yesfzh->setText(rec->yesfzh);
    (rec->dzf == QStringLiteral("是") ? dzf : dzfNo)->setChecked(true);
    (rec->ybf == QStringLiteral("是") ? ybf : ybfNo)->setChecked(true);
    (rec->jkdaf == QStringLiteral("是") ? jkdaf : jkdafNo)->setChecked(true);
    zkl->setValue(rec->zkl);
    qcqf->setValue(rec->qcqf.toPlain().toDouble());
    loading_ = false;

    const QByteArray zp = loadChildPhoto(db, xh);
    if (zp.isEmpty()) {
        picture_ = QImage();
        photo->clear();
    } else {
        setPicture(QImage::fromData(zp, "JPEG"));
    }
    loadjfxm(rec->nj, rec->sfgl);
    return true;
}

void Tfrm_yeedit::loadjfxm(const QString& grade, const QString& sfgl) {
    const QStringList codes = splitSfgl(sfgl);
    const QVector<Row> rows = feeItemsForGrade(session_.database(), grade);
    loading_ = true;
    jfgrid->setRowCount(0);
    jfgrid->setRowCount(rows.size());
    const Qt::ItemFlags fixed = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    for (int i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        const QString code = row.text(QStringLiteral("sfbm"));
        const QStringList cells = {QString::number(i + 1), code, row.text(QStringLiteral("sfxm")),
                                   row.money(QStringLiteral("sfje")).toPlain(), row.text(QStringLiteral("sflx")),
                                   row.text(QStringLiteral("bz"))};
        for (int c = 0; c < cells.size(); ++c) {
            auto* it = new QTableWidgetItem(cells[c]);
            it->setFlags(fixed);
            jfgrid->setItem(i, c, it);
        }
        auto* tick = new QTableWidgetItem;
        tick->setFlags(edits == 3 ? fixed : (fixed | Qt::ItemIsUserCheckable));
        const bool on = edits == 1 || codes.contains(code);
        tick->setCheckState(on ? Qt::Checked : Qt::Unchecked);
        jfgrid->setItem(i, 6, tick);
        jfgrid->setRowHidden(i, edits == 3 && !on);
    }
    loading_ = false;
}

void Tfrm_yeedit::njChange() {
    const QString grade = nj->currentText();
    bj->clear();
    bj->addItems(children::classNames(session_.database(), grade));
    bj->setCurrentIndex(-1);
    loadjfxm(grade, QString());
}

QString Tfrm_yeedit::get_sfgl() const {
    QStringList codes;
    for (int i = 0; i < jfgrid->rowCount(); ++i) {
        const QTableWidgetItem* tick = jfgrid->item(i, 6);
        if (tick && tick->checkState() == Qt::Checked && jfgrid->item(i, 1)) codes << jfgrid->item(i, 1)->text();
    }
    return joinSfgl(codes);
}

void Tfrm_yeedit::yesfzhExit() {
    if (edits != 1 && edits != 2) return;
    const IdNumberInfo info = readIdNumber(yesfzh->text());
    if (!info.applies) return;
    csny->setText(info.birth);
    if (info.male)
        (*info.male ? lr : nr)->setChecked(true);
    else
        showMessage(session_.messenger(), QStringLiteral("'%1'不是有效的整数").arg(yesfzh->text().mid(16, 1)), QStringLiteral("错误"),
                    MsgIcon::Error);
}

void Tfrm_yeedit::setPicture(const QImage& image) {
    picture_ = image;
    if (image.isNull()) {
        photo->clear();
        return;
    }
    QPixmap pm = QPixmap::fromImage(image);
    if (image.width() > photo->width() || image.height() > photo->height())
        pm = pm.scaled(photo->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    photo->setPixmap(pm);
}

bool Tfrm_yeedit::loadPictureFile(const QString& file) {
    QImage img(file);
    if (img.isNull()) return false;
    setPicture(img);
    return true;
}

void Tfrm_yeedit::clearyexx() {
    for (QLineEdit* e : {username, userxh, csny, mq, sj, jtdz, email, bydh, bydh2, jg, jzgzdw, yesfzh, jzsfzh, kqid})
        e->clear();
    mz->setEditText(QString());
    zkl->setValue(0);
    qcqf->setValue(0);
}

void Tfrm_yeedit::setename(bool ro) {
    for (QLineEdit* e : {username, csny, mq, sj, jtdz, email, bydh, rysj, jg, jzgzdw, yesfzh, jzsfzh})
        e->setReadOnly(ro);
    for (QWidget* w : {static_cast<QWidget*>(nr), static_cast<QWidget*>(lr), static_cast<QWidget*>(nj),
                       static_cast<QWidget*>(bj), static_cast<QWidget*>(mz)})
        w->setEnabled(!ro);
    zkl->setReadOnly(ro);
    qcqf->setReadOnly(ro);
}

// The one place that reaches the camera.
bool Tfrm_yeedit::canTakePhoto() const { return bool(session_.photoCapturer); }

QImage Tfrm_yeedit::takePhoto() {
    if (!canTakePhoto()) return {};
    return session_.photoCapturer->capture(this);
}

void Tfrm_yeedit::savexx() {
    if (edits != 1 && edits != 2) return;
    ChildRecord r;
    r.xm = username->text();
    r.xh = userxh->text();
    r.xb = lr->isChecked() ? QStringLiteral("男") : QStringLiteral("女");
    r.csny = dateBoxText(csny);
    r.rysj = dateBoxText(rysj);
    r.mz = mz->currentText();
    r.jg = jg->text();
    r.nj = nj->currentText();
    r.bj = bj->currentText();
    r.mq = mq->text();
    r.jzsfzh = jzsfzh->text();
    r.jzgzdw = jzgzdw->text();
    r.sj = sj->text();
    r.jtdz = jtdz->text();
    r.email = email->text();
    r.kqcode = kqid->text();
    r.bydh = bydh->text();
    r.bydh1 = bydh2->text();
    r.yesfzh = yesfzh->text();
    r.dzf = dzf->isChecked() ? QStringLiteral("是") : QStringLiteral("否");
    r.ybf = ybf->isChecked() ? QStringLiteral("是") : QStringLiteral("否");
    r.jkdaf = jkdaf->isChecked() ? QStringLiteral("是") : QStringLiteral("否");
    r.zkl = zkl->value();
    // The box shows two decimals: its text is the amount exactly.
    r.qcqf = Money::parse(QString::number(qcqf->value(), 'f', 2)).value_or(Money());
    r.sfgl = get_sfgl();

    if (const auto fail = checkChild(r)) {
        showMessage(session_.messenger(), fail->message, QStringLiteral("操作提示"));
        switch (fail->focus) {
            case ChildField::Name: username->setFocus(); break;
            case ChildField::Grade: nj->setFocus(); break;
            case ChildField::Class: bj->setFocus(); break;
            case ChildField::Parent: mq->setFocus(); break;
            case ChildField::Phone: sj->setFocus(); break;
            case ChildField::None: break;
        }
        return;
    }
    for (const QString& d : {r.csny, r.rysj}) {
        const DateBoxValue v = dateBoxValue(d);
        if (!v.error.isEmpty()) {
            showMessage(session_.messenger(), v.error, QStringLiteral("错误"), MsgIcon::Error);
            return;
        }
    }

    Database& db = session_.database();
    const QImage* pic = picture_.isNull() ? nullptr : &picture_;
    try {
        if (edits == 1) {
            if (insertChild(db, r, pic, session_.folders()) < 1) {
                showMessage(session_.messenger(), QStringLiteral("幼儿立户失败！"), QStringLiteral("操作提示"));
                return;
            }
            emit session_.childrenChanged();
            showMessage(session_.messenger(), QStringLiteral("新增幼儿保存成功！"), QStringLiteral("信息提示"));
            setPicture(QImage());
            clearyexx();
            userxh->setText(peekxh(db));
            username->setFocus();
        } else {
            if (updateChild(db, r, pic, session_.folders()) == 1) {
                emit session_.childrenChanged();
                showMessage(session_.messenger(), QStringLiteral("幼儿信息更新保存成功！"), QStringLiteral("信息提示"));
                accept();
            } else {
                showMessage(session_.messenger(), QStringLiteral("幼儿信息更新保存失败！"), QStringLiteral("信息提示"));
            }
        }
    } catch (const DbError& e) {
        dbFailed(session_.messenger(), e);
    } catch (const std::exception& e) {
        showMessage(session_.messenger(), QString::fromUtf8(e.what()), QStringLiteral("错误"), MsgIcon::Error);
    }
}

}  // namespace xm

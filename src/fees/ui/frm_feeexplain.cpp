#include "fees/ui/frm_feeexplain.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include "kit/gridtools.h"
#include "services/session.h"

namespace xm {

Tfrm_feeexplain::Tfrm_feeexplain(Session& session, const fees::FeeExplanation& e, QWidget* parent)
    : QDialog(parent), session_(session), explanation_(e) {
    setWindowTitle(QStringLiteral("为什么是这个金额？"));
    resize(620, 460);
    text = new QPlainTextEdit(this);
    text->setReadOnly(true);
    text->setPlainText(e.title + QStringLiteral("\n\n") + e.sentences.join(QLatin1Char('\n')));
    btnPrint = new QPushButton(QStringLiteral("打印"), this);
    btnClose = new QPushButton(QStringLiteral("关闭"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnPrint);
    buttons->addWidget(btnClose);
    auto* root = new QVBoxLayout(this);
    root->addWidget(text, 1);
    root->addLayout(buttons);

    model_ = new QStandardItemModel(0, 1, this);
    model_->setHorizontalHeaderLabels({QStringLiteral("计算说明")});
    for (const QString& s : e.sentences) model_->appendRow(new QStandardItem(s));

    connect(btnPrint, &QPushButton::clicked, this, &Tfrm_feeexplain::print);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::close);
}

void Tfrm_feeexplain::print() { previewGrid(session_.messenger(), model_, explanation_.title, 12, this); }

QDialog* showFeeExplanation(Session& session, const fees::FeeExplanation& e, QWidget* parent) {
    auto* d = new Tfrm_feeexplain(session, e, parent);
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->show();
    d->raise();
    return d;
}

}  // namespace xm

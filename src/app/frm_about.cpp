#include "app/frm_about.h"

#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "kit/uiutil.h"
#include "services/session.h"
#include "services/head.h"
#include "kit/navigation.h"

namespace xm {

namespace {
// The web-site line: bold and underlined while the mouse is over it; a click
// opens the site in the system's browser.
class SiteLabel : public QLabel {
public:
    SiteLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
        setCursor(Qt::PointingHandCursor);
        QPalette p = palette();
        p.setColor(QPalette::WindowText, QColor(0x2d7dd2));
        setPalette(p);
    }

protected:
    void enterEvent(QEnterEvent* e) override {
        setHover(true);
        QLabel::enterEvent(e);
    }
    void leaveEvent(QEvent* e) override {
        setHover(false);
        QLabel::leaveEvent(e);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        openurl(kMakerSite);
        QLabel::mouseReleaseEvent(e);
    }

private:
    void setHover(bool on) {
        QFont f = font();
        f.setBold(on);
        f.setUnderline(on);
        setFont(f);
    }
};
}  // namespace

Tfrm_about::Tfrm_about(Session& session, QWidget* parent) : QDialog(parent), session_(session) {
    setWindowTitle(QStringLiteral("关于"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(24, 22, 24, 18);
    root->setSpacing(22);

    const QPixmap logo = loadPixmap(session_.folders(), QStringLiteral("image/logo.jpg"));
    if (!logo.isNull()) {
        auto* pic = new QLabel(this);
        pic->setPixmap(logo.scaled(96, 96, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        pic->setAlignment(Qt::AlignTop);
        root->addWidget(pic, 0, Qt::AlignTop);
    }

    auto* col = new QVBoxLayout;
    col->setSpacing(6);
    auto* title = new QLabel(session_.softtitle, this);
    QFont tf = title->font();
    tf.setBold(true);
    tf.setPointSizeF(tf.pointSizeF() * 1.25);
    title->setFont(tf);
    col->addWidget(title);
    col->addWidget(new QLabel(QStringLiteral("（版本号 V1.1  2013年6月21日）"), this));
    auto* unit = new QLabel(session_.dwmc, this);
    unit->setObjectName(QStringLiteral("dwmc"));
    col->addWidget(unit);
    col->addSpacing(10);
    col->addWidget(new SiteLabel(QStringLiteral("官方网站：www.example.com"), this));
    col->addWidget(new QLabel(QStringLiteral("销售热线：400-000-0000"), this));
    col->addWidget(new QLabel(QStringLiteral("客服电话：400-000-0001（工作日 9:00-17:30）"), this));
    col->addSpacing(14);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btUpgrade = new QPushButton(QStringLiteral("软件升级"), this);
    btUpgrade->setEnabled(isWired(QStringLiteral("rjsj")));
    btClose = new QPushButton(QStringLiteral("关闭"), this);
    btClose->setDefault(true);
    buttons->addWidget(btUpgrade);
    buttons->addWidget(btClose);
    col->addLayout(buttons);
    root->addLayout(col, 1);

    connect(btClose, &QPushButton::clicked, this, &QDialog::accept);
    // A new upgrade window each time; the box closes.
    connect(btUpgrade, &QPushButton::clicked, this, [this] {
        runDialog(QStringLiteral("rjsj"), parentWidget());
        accept();
    });
    adjustSize();
    setFixedSize(sizeHint().expandedTo(QSize(460, 0)));
}

}  // namespace xm

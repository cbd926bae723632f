// Where the batch tools, the imports and the photo capture are reached from:
// the child management screen's 批量调班, 批量关联收费项目 and 导入幼儿基本信息..,
// the attendance screen's 导入考勤机数据 and the child editor's 拍照... . All
// in this one place until the main window's wiring list takes them over.
#include <QTimer>

#include "app/navigation.h"
#include "attendance/ui/frm_kqjsjdr.h"
#include "attendance/ui/frm_yekq.h"
#include "children/ui/frm_dryexx.h"
#include "children/ui/frm_plglsfxm.h"
#include "children/ui/frm_pltb.h"
#include "children/ui/frm_showye.h"
#include "children/ui/frm_zx.h"
#include "children/yeedit.h"

namespace xm {

namespace {

void runChildImport(QWidget* parent) {
    Tfrm_dryexx d(parent);
    d.exec();
    if (!d.touched()) return;
    // The fee collection and goods pages load fresh data when opened again;
    // the child management screen that opened the import reloads itself.
    QTimer::singleShot(0, [] {
        destroyScreen(QStringLiteral("showsf"));
        destroyScreen(QStringLiteral("wpgl"));
    });
}

QImage capturePhoto(QWidget* parent) {
    Tfrm_zx d(parent);
    return d.exec() == QDialog::Accepted ? d.photo() : QImage();
}

const bool kImportsWired = [] {
    openBatchClassTransfer = [](QWidget* p) {
        Tfrm_pltb d(p);
        d.exec();
    };
    openBatchFeeItems = [](QWidget* p) {
        Tfrm_plglsfxm d(p);
        d.exec();
    };
    openChildImport = runChildImport;
    openMachineImport = [](QWidget* p) {
        Tfrm_kqjsjdr d(p);
        d.exec();
    };
    photoCapturer() = capturePhoto;
    return true;
}();

}  // namespace

}  // namespace xm

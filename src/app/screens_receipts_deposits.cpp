// Wiring of the temporary receipts and deposits screens to the fee screen's
// buttons 临时收据 ("lssj") and 押金管理 ("yjgl"), through the screen keys of
// navigation.h. Kept in this one file so it can move into the main window's
// wiring list as a whole.
#include "app/navigation.h"
#include "deposits/ui/frm_yjgl.h"
#include "tempreceipts/ui/frm_lssj.h"

namespace xm {

XM_REGISTER_SCREEN("lssj", [] { return new Tfrm_lssj; });
XM_REGISTER_SCREEN("yjgl", [] { return new Tfrm_yjgl; });

}  // namespace xm

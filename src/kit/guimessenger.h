#pragma once
// The messenger of the running program: modal message boxes, questions with
// Yes/No buttons and No as the default button (Yes for a confirmation).
#include "common/confirm.h"

namespace xm {

class GuiMessenger : public Messenger, public ConfirmingMessenger {
public:
    void show(const QString& text, const QString& caption, MsgIcon icon = MsgIcon::Information) override;
    bool ask(const QString& text, const QString& caption, MsgIcon icon = MsgIcon::Question) override;
    bool askYesDefault(const QString& text, const QString& caption, MsgIcon icon = MsgIcon::Question) override;
};

}  // namespace xm

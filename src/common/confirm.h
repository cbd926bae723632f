#pragma once
// Confirmations: Yes/No questions with Yes as the default button, for a step
// the user normally confirms with Enter (recording a payment from the
// keyboard). They go through the given Messenger like every question; a
// messenger that can preselect Yes also implements ConfirmingMessenger, any
// other asks them as plain questions (No preselected).
#include "common/messages.h"

namespace xm {

class ConfirmingMessenger {
public:
    virtual ~ConfirmingMessenger() = default;
    // True for Yes.
    virtual bool askYesDefault(const QString& text, const QString& caption, MsgIcon icon) = 0;
};

bool confirmQuestion(Messenger& m, const QString& text, const QString& caption, MsgIcon icon = MsgIcon::Question);

}  // namespace xm

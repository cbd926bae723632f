#include "common/confirm.h"

namespace xm {

bool confirmQuestion(Messenger& m, const QString& text, const QString& caption, MsgIcon icon) {
    if (auto* c = dynamic_cast<ConfirmingMessenger*>(&m)) return c->askYesDefault(text, caption, icon);
    return m.ask(text, caption, icon);
}

}  // namespace xm

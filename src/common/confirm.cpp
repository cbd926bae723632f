#include "common/confirm.h"

namespace xm {

bool confirmQuestion(const QString& text, const QString& caption, MsgIcon icon) {
    Messenger& m = messenger();
    if (auto* c = dynamic_cast<ConfirmingMessenger*>(&m)) return c->askYesDefault(text, caption, icon);
    return m.ask(text, caption, icon);
}

}  // namespace xm

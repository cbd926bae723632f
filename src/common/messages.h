#pragma once
// Every message box and question of the program goes through a Messenger:
// the one of the session the code works for (src/services/session.h), or the
// one a routine is handed. The GUI installs one built on QMessageBox on its
// session; tests install a scripted one (tests/support) that records what was
// shown and answers.
#include <QString>

namespace xm {

enum class MsgIcon { None, Information, Question, Warning, Error };

class Messenger {
public:
    virtual ~Messenger() = default;
    // A message with an OK button.
    virtual void show(const QString& text, const QString& caption, MsgIcon icon = MsgIcon::Information) = 0;
    // A Yes/No question, No being the default button. True for Yes.
    virtual bool ask(const QString& text, const QString& caption, MsgIcon icon = MsgIcon::Question) = 0;
};

// The messenger of code that has no other: messages go to standard error and
// questions are answered No. It keeps nothing.
Messenger& stderrMessenger();

// Shorthands.
inline void showMessage(Messenger& m, const QString& text, const QString& caption,
                        MsgIcon icon = MsgIcon::Information) {
    m.show(text, caption, icon);
}
inline bool askQuestion(Messenger& m, const QString& text, const QString& caption, MsgIcon icon = MsgIcon::Question) {
    return m.ask(text, caption, icon);
}

}  // namespace xm

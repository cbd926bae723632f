#pragma once
// Every message box and question of the program goes through the current
// Messenger. The GUI installs one built on QMessageBox; tests install a
// scripted one (tests/support) that records what was shown and answers.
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

// The messenger in use. Without one installed, messages go to standard error
// and questions are answered No.
Messenger& messenger();
void setMessenger(Messenger* m);  // not owned; nullptr restores the default
Messenger* installedMessenger();  // the one set with setMessenger, or nullptr

// Shorthands.
inline void showMessage(const QString& text, const QString& caption, MsgIcon icon = MsgIcon::Information) {
    messenger().show(text, caption, icon);
}
inline bool askQuestion(const QString& text, const QString& caption, MsgIcon icon = MsgIcon::Question) {
    return messenger().ask(text, caption, icon);
}

}  // namespace xm

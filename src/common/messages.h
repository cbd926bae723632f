#pragma once
// Every message box and question of the program goes through the current
// Messenger. The GUI installs one built on QMessageBox; tests install a
// ScriptedMessenger that records what was shown and answers from a script.
#include <QString>
#include <QStringList>
#include <QVector>
#include <deque>

namespace xm {

enum class MsgIcon { None, Information, Question, Warning, Error };

struct ShownMessage {
    QString text;
    QString caption;
    MsgIcon icon = MsgIcon::None;
    bool question = false;
    bool answer = false;  // for questions: what was answered (true = Yes)
};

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

// Shorthands.
inline void showMessage(const QString& text, const QString& caption, MsgIcon icon = MsgIcon::Information) {
    messenger().show(text, caption, icon);
}
inline bool askQuestion(const QString& text, const QString& caption, MsgIcon icon = MsgIcon::Question) {
    return messenger().ask(text, caption, icon);
}

// For tests: records every message; answers questions from a queue (then the
// default answer). Installs itself while alive.
class ScriptedMessenger : public Messenger {
public:
    ScriptedMessenger();
    ~ScriptedMessenger() override;
    void show(const QString& text, const QString& caption, MsgIcon icon) override;
    bool ask(const QString& text, const QString& caption, MsgIcon icon) override;

    void answer(bool yes) { answers_.push_back(yes); }
    void setDefaultAnswer(bool yes) { defaultAnswer_ = yes; }
    const QVector<ShownMessage>& shown() const { return shown_; }
    QStringList texts() const;
    QString lastText() const { return shown_.isEmpty() ? QString() : shown_.back().text; }
    bool contains(const QString& text) const { return texts().contains(text); }
    void clear() { shown_.clear(); answers_.clear(); }

private:
    Messenger* previous_;
    QVector<ShownMessage> shown_;
    std::deque<bool> answers_;
    bool defaultAnswer_ = false;
};

}  // namespace xm

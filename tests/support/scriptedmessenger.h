#pragma once
// The scripted message double: records every message box and question the
// code under test shows, and answers questions from a script.
#include <QString>
#include <QStringList>
#include <QVector>
#include <deque>

#include "common/confirm.h"

namespace xm {

class Session;

struct ShownMessage {
    QString text;
    QString caption;
    MsgIcon icon = MsgIcon::None;
    bool question = false;
    bool answer = false;  // for questions: what was answered (true = Yes)
    bool yesDefault = false;  // for questions: Yes was the default button
};

// Records every message; answers questions from a queue (then the default
// answer). Made over a session, it is that session's messenger while alive
// and restores the previous one after; made over nullptr it is handed
// directly to the code under test.
class ScriptedMessenger : public Messenger, public ConfirmingMessenger {
public:
    explicit ScriptedMessenger(Session& session);
    explicit ScriptedMessenger(std::nullptr_t);
    ScriptedMessenger(const ScriptedMessenger&) = delete;
    ScriptedMessenger& operator=(const ScriptedMessenger&) = delete;
    ~ScriptedMessenger() override;
    void show(const QString& text, const QString& caption, MsgIcon icon) override;
    bool ask(const QString& text, const QString& caption, MsgIcon icon) override;
    bool askYesDefault(const QString& text, const QString& caption, MsgIcon icon) override;

    void answer(bool yes) { answers_.push_back(yes); }
    void setDefaultAnswer(bool yes) { defaultAnswer_ = yes; }
    const QVector<ShownMessage>& shown() const { return shown_; }
    QStringList texts() const;
    QString lastText() const { return shown_.isEmpty() ? QString() : shown_.back().text; }
    bool contains(const QString& text) const { return texts().contains(text); }
    void clear() { shown_.clear(); answers_.clear(); }

private:
    Session* session_ = nullptr;
    Messenger* previous_ = nullptr;
    QVector<ShownMessage> shown_;
    std::deque<bool> answers_;
    bool defaultAnswer_ = false;
};

}  // namespace xm

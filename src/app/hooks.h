#pragma once
// Dialogs and checks that the main window starts but other modules provide.
// A module sets its hook once, for example from a static initialiser in its
// own .cpp:
//     static const bool reg = (xm::openAttendanceDialog = [](QWidget* p) { ... }, true);
// Hooks are initialised before any dynamic initialisation runs, so the order
// of static initialisers does not matter. An unset hook does nothing.
#include <functional>
#include <memory>

class QWidget;

namespace xm {

class Hook {
public:
    using Fn = std::function<void(QWidget*)>;
    constexpr Hook() = default;
    Hook(const Hook&) = delete;
    Hook& operator=(const Hook&) = delete;
    Hook& operator=(Fn f) {
        if (!fn_) fn_ = new Fn;
        *fn_ = std::move(f);
        return *this;
    }
    explicit operator bool() const { return fn_ && *fn_; }
    // Runs the hook; false when none is set.
    bool operator()(QWidget* parent) const {
        if (!*this) return false;
        (*fn_)(parent);
        return true;
    }

private:
    Fn* fn_ = nullptr;  // lives until the program ends
};

// The monthly attendance window (button "幼儿考勤"), modal.
extern constinit Hook openAttendanceDialog;
// The settings dialog (button "系统设置"), modal; the main window reloads the
// settings afterwards.
extern constinit Hook openSettingsDialog;
// The data management dialog (buttons "数据管理"), modal, after password re-entry.
extern constinit Hook openDataManagement;
// The birthday reminder check run when the main window is first shown.
extern constinit Hook birthdayCheck;

}  // namespace xm

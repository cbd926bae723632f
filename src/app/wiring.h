#pragma once
// The program's wiring: which screens and dialogs exist and who may open them,
// and what follows a payment. See wiring.cpp for the list.

namespace xm {

class Session;

// Installs every screen, dialog and post-payment action of the program,
// replacing whatever was installed before (open screens are closed). Called
// once by main(), and by the test support before each program folder is opened.
// Every screen and dialog made by the wiring is handed this session.
void wireProgram(Session& session);

// The program's session made by main(). Only the program entry and the wiring
// reach for it; everything else is handed its session. While a session is set
// with useAsProgramSession (a test fixture's), app() is that one.
Session& app();
void useAsProgramSession(Session* s);

// Gives session the program's real outside services: receipt and voucher
// printers, cash drawer, announcements, receipt mail, camera, password re-entry.
void installOutsideServices(Session& session);

}  // namespace xm

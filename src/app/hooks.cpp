#include "app/hooks.h"

namespace xm {

constinit Hook openAttendanceDialog;
constinit Hook openSettingsDialog;
constinit Hook openDataManagement;
constinit Hook birthdayCheck;

}  // namespace xm

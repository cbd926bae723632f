#pragma once
// The settings of the program folder: restoring and saving the settings file
// through the database copy (table backconfig) and loading the most used
// values into the process-wide state.
#include <QString>

namespace xm {

class Database;
class IniFile;
struct AppState;

// Writes the database copy of the settings file (if any) over config/Config.ini.
void readconfig(Database& db, const QString& programFolder);
// Saves config/Config.ini into the database copy.
void backconfig(Database& db, const QString& programFolder);
// Loads dwmc, dwdz, ... into state and rebuilds status panel 3.
void loadcs(AppState& state);

}  // namespace xm

#pragma once
// The settings of the program folder: restoring and saving the settings file
// through the database copy (table backconfig) and loading the most used
// values into the process-wide state.
#include <QString>

namespace xm {

class Database;
class IniFile;
class Session;

// Writes the database copy of the settings file (if any) over config/Config.ini.
void readconfig(Database& db, const QString& programFolder);
// Saves config/Config.ini into the database copy.
void backconfig(Database& db, const QString& programFolder);
// After a restore: the keys that the settings copy of the restored database
// (the closed file dbFile) does not hold are taken from the current
// config/Config.ini (such as the backup folder, set after that backup was
// made), into the file and into the copy, so that the copy, which replaces
// the file at the next start, keeps them. The copy's own keys win. Nothing
// happens when the database holds no copy. Throws DbError or FileError.
void keepSettingsTheCopyLacks(const QString& dbFile, const QString& key, const QString& programFolder);
// Loads dwmc, dwdz, ... into state and rebuilds status panel 3.
void loadcs(Session& state);

}  // namespace xm

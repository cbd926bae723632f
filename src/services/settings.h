#pragma once
// The settings of the program folder: restoring and saving the settings file
// through the database copy (table backconfig) and loading the most used
// values into the process-wide state.
#include <QString>

namespace xm {

class Database;
class IniFile;
class Session;

// Whether a setting is the kindergarten's, shared by every PC through the
// copy in the database: only what decides money, papers or numbering — the
// unit's name, address, telephone and payee ([Registration]), the mail
// account ([email]), attendance and charging rules ([qqts], [sfms], [byf])
// and the number of receipt copies (print/print_zs). Every other setting
// belongs to the PC: where its data live ([server]), the database key ([db],
// and [crypt], which unscrambles it), printers, paper format, roll width and
// drawer, the look and the voice, column widths, the backup folder, the last
// user. A PC's own settings never enter the copy and are never taken from
// it, so a restore cannot move an installation to another back end, server
// or key. Sections and keys are matched ignoring letter case.
bool isSharedSetting(const QString& section, const QString& key);
// The settings text iniBytes reduced to its shared settings, in its order.
QByteArray sharedSettings(const QByteArray& iniBytes);

// Takes the shared settings of the database copy (if any) into
// config/Config.ini: the copy's shared settings replace the file's, the
// file's own settings stay (also when an older copy holds some: they are
// passed over). Nothing is written when the file already says the same, or
// when it exists but cannot be read. Throws FileError when it cannot be written.
void readconfig(Database& db, const QString& programFolder);
// Saves the shared settings of config/Config.ini into the database copy.
void backconfig(Database& db, const QString& programFolder);
// After a restore: the shared settings that the settings copy of the restored
// database (the closed file dbFile) does not hold are taken from the current
// config/Config.ini (such as the receipt payee, set after that backup was
// made), so that the copy, taken into the file at the next start, keeps them.
// The copy's own keys win; a PC's own settings an older copy holds are dropped
// from it. Nothing happens when the database holds no copy. Throws DbError or
// FileError.
void keepSettingsTheCopyLacks(const QString& dbFile, const QString& key, const QString& programFolder);
// Loads dwmc, dwdz, ... into state and rebuilds status panel 3.
void loadcs(Session& state);

}  // namespace xm

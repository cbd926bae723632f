#pragma once
// The settings of the program folder: the kindergarten's shared settings
// kept in the database (table backconfig), the PC's own in the settings file,
// and loading the most used values into the session.
#include <QString>
#include <QStringList>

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

// The start-up move of the settings file's shared settings into the
// database's copy: a key the copy does not hold yet is taken from the file
// (the first seat's file fills an empty copy), a key it holds stays as it is;
// the file keeps only the PC's own settings afterwards. Returns the keys whose
// value in the file differed from the office's, as lines in Chinese for the
// clerk (sharedSettingsNotice). Nothing is written when the file holds no
// shared setting, or when it exists but cannot be read. Throws DbError or
// FileError.
QStringList moveSharedSettingsIntoDatabase(Database& db, const QString& programFolder);
// The same move, the result not asked for.
void readconfig(Database& db, const QString& programFolder);
// Saves the shared settings still written in config/Config.ini (by a program
// that wrote the file itself) into the database's copy, over the copy's
// values, and leaves them out of the file. Nothing happens when the file
// holds none (the session's settings write them to the database at once).
void backconfig(Database& db, const QString& programFolder);
// What the clerk of a seat is told when its file said otherwise than the
// office (the lines of moveSharedSettingsIntoDatabase); empty for none.
QString sharedSettingsNotice(const QStringList& differences);
// From now on the session's settings read and write the shared settings in
// the database's copy (one read now; a save writes only the keys changed, in
// a transaction, over what the copy holds then), the PC's own in the file;
// another seat's change is read again when the session hears of it
// (settingsChanged).
void keepSharedSettingsInDatabase(Session& s);
// After a restore: the shared settings that the settings copy of the restored
// database (the closed file dbFile) does not hold are taken from
// currentShared, the settings text of the office's shared settings before the
// restore (such as the receipt payee, set after that backup was made). The
// copy's own keys win; a PC's own settings an older copy holds are dropped
// from it. Throws DbError or FileError.
void keepSettingsTheCopyLacks(const QString& dbFile, const QString& key, const QByteArray& currentShared);
// Loads dwmc, dwdz, ... into state and rebuilds status panel 3.
void loadcs(Session& state);

}  // namespace xm

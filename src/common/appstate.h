#pragma once
// Process-wide state of one running program: the program folder, the one
// database connection, the open settings file, the logged-in user and the
// values loaded from the settings (loadcs). Owned here, set up by start-up.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "common/inifile.h"
#include "db/database.h"

namespace xm {

struct AppState {
    QString path;  // program folder, always ending in '/'
    std::unique_ptr<Database> db;
    std::unique_ptr<IniFile> ini;  // config/Config.ini
    QString softtitle = QStringLiteral("欣苗幼儿园收费管理软件（高级版） V1.1");

    // Logged-in user. The password is not kept: re-entry and unlocking check
    // against the stored hash.
    QString yfm, yflb, yfjs;
    QStringList yfqx;           // permission names held
    QDateTime public_datetime;  // working fee date, midnight

    // Loaded by loadcs.
    QString dwmc, dwdz, dwlxdh;
    QString emailzf, emailzfpaw;
    QString printname;
    QString yylb = QStringLiteral("女");
    bool kqlb = true;

    // Status bar panels (the main window shows them when it is there).
    QString statusText[5];
    std::function<void(const QString&, int)> statusSink;
    void set_ztlxx(const QString& text, int index) {
        if (index >= 0 && index < 5) statusText[index] = text;
        if (statusSink) statusSink(text, index);
    }

    Database& database() { return *db; }
    IniFile& settings() { return *ini; }
    QString file(const QString& rel) const { return path + rel; }
};

// The one process-wide state.
AppState& app();

// Opens a program folder: sets path, opens (creating when missing) the settings
// file object. Does not touch the database.
void setProgramFolder(const QString& dir);

}  // namespace xm

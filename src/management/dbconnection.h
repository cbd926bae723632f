#pragma once
// The 数据库连接 page of the settings: trying the server settings typed in,
// and telling whether they differ from the ones the program runs on.
#include <QString>
#include <QStringList>

#include "db/serversettings.h"

namespace xm {

struct ConnectionTest {
    bool ok = false;
    QString message;  // what happened, for the user
};

// Connects to the server named by s (nothing is written there) and says
// whether it worked, and whether the database holds this program's data yet.
ConnectionTest testServerConnection(const ServerSettings& s);

// Whether a and b lead to the same database the same way.
bool sameServerSettings(const ServerSettings& a, const ServerSettings& b);

// The sslmode choices of the page: empty (the rule of serversettings.h), then
// libpq's own words.
QStringList sslmodeChoices();

}  // namespace xm

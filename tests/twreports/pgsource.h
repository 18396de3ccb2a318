#pragma once
// An ODBC data source set up for the test's PostgreSQL server and login.

#include "twreports/twrodbcsource.h"

#include "tests/support/pgserver.h"

namespace twtest {

inline void usePostgres(TWRDataSourceODBC& src, const PgServer& server, const QString& database)
{
    src.m_cDriver = QStringLiteral("PostgreSQL Unicode");
    src.m_cServer = server.socketDir();
    src.m_cOtherConnectInfo = QStringLiteral("Port=%1;CommLog=0").arg(server.port());
    src.m_cUserName = PgServer::user();
    src.m_cPassword = PgServer::password();
    src.m_cDatabase = database;
}

} // namespace twtest

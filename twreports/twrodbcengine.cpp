#include "twreports/twrodbcengine.h"

#include "twreports/twrodbcsource.h"

#include "platform/sql/connection.h"
#include "platform/table/session.h"

#include <QElapsedTimer>

using xb::Value;

XB_REGISTER_CLASS(ODBCDataEngine, "TWRODBC");

namespace {
const QString CrCr = QStringLiteral("\r\r");
} // namespace

QString TWRSQLSelectProblemText(const QString& tcReason)
{
    return QStringLiteral("There is a problem with the SQL SELECT statement for this report. The error message from "
                          "the database engine is:")
           + CrCr + u'\t' + tcReason;
}

ODBCDataEngine::ODBCDataEngine(QObject* parent) : TWDataEngine(parent), m_aErrorInfo(xb::Array::make(1))
{
    m_cQueryClass = QStringLiteral("ODBCQueryEngine");
    m_cQueryClassLibrary = QStringLiteral("TWRODBC");
}

void ODBCDataEngine::HandleSQLError(const QString& tcSelect, const QString& tcReason)
{
    m_cErrorMessage = TWRSQLSelectProblemText(tcReason) + CrCr + tcSelect;
}

bool ODBCDataEngine::ExecuteSQLSelect(const QString& tcSelect, const QString& tcCursor)
{
    m_cErrorMessage.clear();
    const bool ok = TWDataEngine::ExecuteSQLSelect(tcSelect, tcCursor);
    if (ok) {
        if (m_lCorrectBadData)
            CleanData();
        return ok;
    }
    if (!m_lErrorOccurred || !m_cErrorMessage.isEmpty())
        return ok; // no error, or a lower layer said what went wrong
    if (!m_lQuiet)
        ShowStatus(Value(QString()));
    const QList<xb::sql::ErrorRow> rows = xb::sql::errorRows();
    m_aErrorInfo = xb::sql::errorArray();
    const QString reason = TWRODBCErrorReason(rows);
    const QString state = rows.isEmpty() ? QStringLiteral("0") : rows.last().sqlState;
    if (TWRIsConnectionState(state))
        m_cErrorMessage = QStringLiteral("There seems to be a problem with the connection to the database engine. The "
                                         "error message from the database engine is:")
                          + CrCr + u'\t' + reason + CrCr
                          + QStringLiteral("Please ensure the database engine is running correctly and that you can "
                                           "connect to it; contact your System Administrator for details.");
    else if (!m_cSQLSelect.isEmpty())
        m_cErrorMessage = TWRSQLSelectProblemText(reason);
    else
        HandleSQLError(tcSelect, reason);
    return ok;
}

void ODBCDataEngine::CleanData()
{
    xb::WorkArea& a = xb::currentSession().current();
    if (!a.isUsed() || a.table()->isReadOnly())
        return;
    QElapsedTimer timer;
    timer.start();
    const xb::TablePtr t = a.table();
    for (int r = 1; r <= t->recordCount(); ++r) {
        a.go(r);
        for (int f = 0; f < t->fieldCount(); ++f) {
            const char type = t->fields()[f].type;
            if (type != 'C' && type != 'M' && type != 'V')
                continue;
            const Value v = a.value(f);
            if (!v.isText())
                continue;
            const QString s = v.toString();
            const qsizetype nul = s.indexOf(QChar(0));
            if (nul >= 0)
                a.replace(f, Value(s.left(nul), v.type()));
        }
    }
    if (t->recordCount() > 0)
        a.go(1);
    logMilestone(QStringLiteral("ODBCDataEngine.CleanData: time to clean data: ")
                 + QString::number(timer.elapsed() / 1000.0, 'f', 3));
}

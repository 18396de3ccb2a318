// The local SQL dialect from outside text: any statement gives a cursor or
// an error, over a small cursor and through the DBF-folder connection's
// escape and literal handling, and on its read-only road.

#include "platform/runtime/error.h"
#include "platform/sql/connection.h"
#include "platform/sql/localsql.h"
#include "platform/sql/sqlselect.h"

#include <QTemporaryDir>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = [] {
        xb::installTableEngine();
        xb::DataSession& s = xb::currentSession();
        s.createCursor(QStringLiteral("t"), {{"A", 'C', 10}, {"N", 'N', 8, 2}, {"D", 'D'}, {"L", 'L'}});
        s.current().appendValues({xb::Value("x"), xb::Value(1.5), xb::Value(QDate(2020, 1, 1)), xb::Value(true)});
        s.current().appendValues({xb::Value("y"), xb::Value(-2.0), xb::Value::emptyDate(), xb::Value(false)});
        return true;
    }();
    (void)ready;
    // The same table as a DBF file behind the DBF-folder connection.
    static QTemporaryDir folder;
    static const int handle = [] {
        auto t = xb::Table::create(folder.filePath(QStringLiteral("T.DBF")),
                                   {{"A", 'C', 10}, {"N", 'N', 8, 2}, {"D", 'D'}, {"L", 'L'}}, xb::TableFormat::DBase3);
        t->append({xb::Value("x"), xb::Value(1.5), xb::Value(QDate(2020, 1, 1)), xb::Value(true)});
        t->close();
        return xb::sql::connect(QStringLiteral("driver={Microsoft dBase Driver (*.dbf)};dbq=%1;").arg(folder.path()));
    }();
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        xb::sql::parseSqlExpression(text);
    } catch (const xb::Error&) {
    }
    try {
        xb::sql::executeSelect(text);
    } catch (const xb::Error&) {
    }
    xb::currentSession().closeAlias(u"QUERY");
    if (!text.trimmed().startsWith(QLatin1String("delete"), Qt::CaseInsensitive)) { // the file stays as it is
        xb::sql::execute(handle, text, QStringLiteral("RESULT"));
        xb::currentSession().closeAlias(u"RESULT");
    }
    // Every text on the read-only road, which refuses what would write.
    xb::sql::executeReadOnly(handle, text, QStringLiteral("RESULT"));
    xb::currentSession().closeAlias(u"RESULT");
    return 0;
}

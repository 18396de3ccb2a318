// The built-in connection over a folder of DBF files: what the dBase ODBC
// driver answers for GoldMine's databases (there is no such driver on this
// platform). Statements are read with the dialect's parser after the ODBC
// escapes are turned into its literals; "=" compares as ANSI SQL does and
// deleted records are not seen. Each table is loaded into the connection's
// work database once and again when its file changes.

#include "platform/lang/settings.h"
#include "platform/sql/connection.h"
#include "platform/sql/localsql.h"
#include "platform/sql/servedtable.h"
#include "platform/sql/sqlselect.h"
#include "platform/table/tableerrors.h"
#include "platform/table/tablepath.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <sqlite3.h>

#include <map>

namespace xb::sql {

namespace {

const QString kDriverName = QStringLiteral("Microsoft dBase Driver (*.dbf)");
const QString kPrefix = QStringLiteral("[Microsoft][ODBC dBase Driver] ");

ErrorRow odbcError(const QString& text, const QString& state, int native = 0)
{
    ErrorRow e;
    e.odbcMessage = kPrefix + text;
    e.message = QStringLiteral("Connectivity error: ") + e.odbcMessage;
    e.sqlState = state;
    e.nativeError = native;
    return e;
}

[[noreturn]] void syntaxError(const QString& text, const QString& message)
{
    throw Error(err::SyntaxError, text, message);
}

// A quoted or bracketed name of ODBC SQL as a name of the dialect.
QString identifier(const QString& name)
{
    static const QRegularExpression plain(QStringLiteral(R"(^[A-Za-z_][A-Za-z0-9_]*$)"));
    if (!plain.match(name).hasMatch())
        syntaxError(name, QStringLiteral("Syntax error in SQL statement: '%1' is not a valid name.").arg(name));
    return name;
}

// ODBC scalar functions ({fn name(...)}) that the dialect spells otherwise;
// the others share its names. `close` follows the function's arguments.
struct ScalarFunction {
    ScalarFunction(const QString& n, const QString& c = QString(), bool joined = false)
        : name(n), close(c), concat(joined)
    {
    }
    QString name;
    QString close;
    bool concat; // the arguments joined with "+"
};

ScalarFunction dialectFunction(const QString& odbc)
{
    static const std::map<QString, ScalarFunction> names = {
        {QStringLiteral("UCASE"), {QStringLiteral("UPPER")}},
        {QStringLiteral("LCASE"), {QStringLiteral("LOWER")}},
        // ODBC's length leaves out trailing blanks.
        {QStringLiteral("LENGTH"), {QStringLiteral("LEN(RTRIM"), QStringLiteral(")")}},
        {QStringLiteral("SUBSTRING"), {QStringLiteral("SUBSTR")}},
        {QStringLiteral("LOCATE"), {QStringLiteral("AT")}},
        {QStringLiteral("CURDATE"), {QStringLiteral("DATE")}},
        {QStringLiteral("CURTIME"), {QStringLiteral("TIME")}},
        {QStringLiteral("NOW"), {QStringLiteral("DATETIME")}},
        {QStringLiteral("DAYOFMONTH"), {QStringLiteral("DAY")}},
        {QStringLiteral("DAYOFWEEK"), {QStringLiteral("DOW")}},
        {QStringLiteral("ASCII"), {QStringLiteral("ASC")}},
        {QStringLiteral("CHAR"), {QStringLiteral("CHR")}},
        {QStringLiteral("IFNULL"), {QStringLiteral("NVL")}},
        {QStringLiteral("SECOND"), {QStringLiteral("SEC")}},
        {QStringLiteral("CONCAT"), {QString(), QString(), true}},
    };
    const auto it = names.find(odbc.toUpper());
    return it == names.end() ? ScalarFunction{odbc} : it->second;
}

// ODBC SQL in the dialect: literals ('...' with doubled quotes) become
// literals of the dialect that read back as the same text; quoted and
// bracketed names become names; {d '...'}, {ts '...'} and {t '...'} become
// {^...} literals and {fn name(...)} the dialect's function. An unterminated
// literal is a syntax error, as the driver gives it.
QString translateEscapes(QStringView sql)
{
    struct OpenFn {
        int parens; // the parenthesis depth where "{fn" stood
        ScalarFunction fn;
    };
    std::vector<OpenFn> open;
    int parens = 0;
    QString out;
    out.reserve(sql.size());
    // The text up to the closing `close`, with doubled `close` read as one.
    auto quoted = [&](qsizetype& i, QChar close, bool doubling) {
        QString text;
        qsizetype j = i + 1;
        for (; j < sql.size(); ++j) {
            if (sql[j] == close) {
                if (doubling && j + 1 < sql.size() && sql[j + 1] == close) {
                    text += close;
                    ++j;
                    continue;
                }
                break;
            }
            text += sql[j];
        }
        if (j >= sql.size())
            syntaxError(sql.mid(i).toString(),
                        QStringLiteral("Syntax error in SQL statement: the quoted text %1 is not closed.")
                            .arg(sql.mid(i, 20).toString()));
        i = j;
        return text;
    };
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql[i];
        if (c == u'\'') {
            out += textLiteral(quoted(i, c, true));
            continue;
        }
        if (c == u'"' || c == u'[') {
            const QString name = c == u'"' ? quoted(i, c, true) : quoted(i, u']', false);
            // A table may be named by its file's path; anything else quoted
            // this way must be a column's name.
            static const QRegularExpression tableWord(QStringLiteral(R"(\b(FROM|JOIN)\s*$)"),
                                                      QRegularExpression::CaseInsensitiveOption);
            if (tableWord.match(out).hasMatch() && !name.contains(u'"'))
                out += u'"' + name + u'"';
            else
                out += identifier(name);
            continue;
        }
        if (c == u'(')
            ++parens;
        else if (c == u')')
            --parens;
        if (c == u',' && !open.empty() && open.back().fn.concat && parens == open.back().parens + 1) {
            out += u'+';
            continue;
        }
        if (c == u'}' && !open.empty() && parens == open.back().parens) {
            out += open.back().fn.close;
            open.pop_back();
            continue;
        }
        if (c == u'{') {
            static const QRegularExpression esc(QStringLiteral(R"(^\{\s*(d|ts|t)\s+'([^']*)'\s*\})"),
                                                QRegularExpression::CaseInsensitiveOption);
            static const QRegularExpression fn(QStringLiteral(R"(^\{\s*fn\s+([A-Za-z_][A-Za-z0-9_]*))"),
                                               QRegularExpression::CaseInsensitiveOption);
            const QString rest = sql.mid(i).toString();
            const auto m = esc.match(rest);
            if (m.hasMatch()) {
                out += QStringLiteral("{^") + m.captured(2).trimmed() + u'}';
                i += m.capturedLength() - 1;
                continue;
            }
            // LIKE's escape character: {escape 'c'}.
            static const QRegularExpression escape(QStringLiteral(R"(^\{\s*escape\s+'(''|[^'])'\s*\})"),
                                                   QRegularExpression::CaseInsensitiveOption);
            const auto e = escape.match(rest);
            if (e.hasMatch()) {
                out += QStringLiteral(" ESCAPE ") + textLiteral(e.captured(1) == u"''" ? QStringLiteral("'") : e.captured(1));
                i += e.capturedLength() - 1;
                continue;
            }
            const auto f = fn.match(rest);
            if (f.hasMatch()) {
                const ScalarFunction name = dialectFunction(f.captured(1));
                out += name.name;
                open.push_back({parens, name});
                i += f.capturedLength() - 1;
                continue;
            }
        }
        out += c;
    }
    if (!open.empty())
        syntaxError(sql.toString(), QStringLiteral("Syntax error in SQL statement: an escape is not closed."));
    return out;
}

class DbfFolderConnection : public Connection {
public:
    explicit DbfFolderConnection(const QString& folder) : m_folder(folder), m_db(detail::openDatabase()) {}
    ~DbfFolderConnection() override { sqlite3_close(m_db); }

    QString driver() const override { return kDriverName; }
    // Tables are read through read-only opens anyway; the mode refuses the
    // one statement that writes, DELETE, as the driver's read-only
    // connections do.
    bool makeReadOnly() override
    {
        m_readOnly = true;
        return true;
    }

    QStringList tables() override
    {
        QStringList out;
        for (const QString& f : QDir(m_folder).entryList(QDir::Files))
            if (f.endsWith(QLatin1String(".dbf"), Qt::CaseInsensitive))
                out.append(QFileInfo(f).completeBaseName().toUpper());
        out.sort();
        return out;
    }

    QList<FieldDef> columns(const QString& table) override
    {
        const QString file = fileOf(table);
        if (file.isEmpty())
            return {};
        return Table::open(file, OpenMode::ReadOnly)->fields();
    }

    bool execute(QStringView statement, const QString& cursor, DataSession& session) override
    {
        // Files are open only while a statement runs, as the driver holds
        // them: between statements others may open them exclusively.
        struct CloseServed {
            std::map<QString, Cached>& cache;
            ~CloseServed()
            {
                for (auto& [name, c] : cache)
                    if (!c.served.isEmpty() && c.table)
                        c.table->close();
            }
        } closeServed{m_cache};
        try {
            // ODBC SQL: "=" is exact (trailing blanks aside), collation by bytes.
            SettingsScope keep;
            langSettings().ansi = true;
            QString sql = translateEscapes(statement).trimmed();
            if (sql.endsWith(u';')) // the statement's end, not part of its last name
                sql = sql.chopped(1).trimmed();
            static const QRegularExpression del(QStringLiteral(R"(^DELETE\s+FROM\s+(\S+)(?:\s+WHERE\s+(.*))?$)"),
                                                QRegularExpression::CaseInsensitiveOption
                                                    | QRegularExpression::DotMatchesEverythingOption);
            const auto m = del.match(sql);
            if (m.hasMatch()) {
                if (m_readOnly) {
                    errors.append(odbcError(QStringLiteral("Cannot update. Database or object is read-only."),
                                            QStringLiteral("HY000")));
                    return false;
                }
                return deleteRows(m.captured(1), m.captured(2));
            }
            if (!sql.startsWith(QLatin1String("select"), Qt::CaseInsensitive)) {
                errors.append(odbcError(QStringLiteral("Syntax error in SQL statement."), QStringLiteral("42000")));
                return false;
            }
            const auto parsed = parseSelect(sql);
            std::vector<QString> views;
            const auto dropViews = [&] {
                for (const QString& v : views)
                    sqlite3_exec(m_db, QStringLiteral("DROP VIEW IF EXISTS \"%1\"").arg(v).toUtf8().constData(), nullptr,
                                 nullptr, nullptr);
            };
            try {
                detail::runSelect(*parsed, sql, m_db, session,
                                  [&](const TableRef& r, const QString& alias) {
                                      const QString stored = ensureLoaded(r.table, sql);
                                      if (alias != stored) {
                                          const QString v = alias;
                                          sqlite3_exec(m_db,
                                                       QStringLiteral("CREATE TEMP VIEW \"%1\" AS SELECT rowid, * FROM \"%2\"")
                                                           .arg(QString(v).replace(u'"', QStringLiteral("\"\"")), stored)
                                                           .toUtf8()
                                                           .constData(),
                                                       nullptr, nullptr, nullptr);
                                          views.push_back(v);
                                      }
                                      return m_cache[stored].table;
                                  },
                                  cursor);
            } catch (...) {
                dropViews();
                throw;
            }
            dropViews();
            return true;
        } catch (const Error& e) {
            QString state = QStringLiteral("42000");
            if (e.number() == err::FileNotFound)
                state = QStringLiteral("42S02");
            else if (e.number() == err::VariableNotFound)
                state = QStringLiteral("42S22");
            errors.append(odbcError(e.message(), state, e.number()));
            return false;
        }
    }

private:
    struct Cached {
        QString file;
        qint64 size = -1;
        QDateTime modified;
        TablePtr table; // closed after loading or after the statement (the structure stays)
        detail::ColumnNeed columns; // the fields loaded
        QString served; // served in place rather than loaded
        bool general = false; // the collation its text columns were declared with
    };

    QString fileOf(const QString& table) const
    {
        QString name = QString(table).replace(u'\\', u'/');
        if (name.contains(u'/'))
            name = QFileInfo(name).fileName();
        if (QFileInfo(name).suffix().isEmpty())
            name += QStringLiteral(".dbf");
        return resolveExistingPath(m_folder + u'/' + name);
    }

    // The work-database table of a DBF table, loaded again when the file
    // changed or a statement uses fields not loaded yet (no statement: all).
    QString ensureLoaded(const QString& table, QStringView statement = {})
    {
        const QString file = fileOf(table);
        if (file.isEmpty())
            throw Error(err::FileNotFound, table,
                        QStringLiteral("The Microsoft Jet database engine could not find the object '%1'. "
                                       "There is no table %1 in %2.")
                            .arg(table, m_folder));
        const QString name = QFileInfo(file).completeBaseName().toUpper();
        const QFileInfo fi(file);
        Cached& c = m_cache[name];
        const bool current = c.table && c.file == file && c.size == fi.size() && c.modified == fi.lastModified();
        const auto needOf = [&](const Table& t) {
            return statement.isNull() ? detail::ColumnNeed() : detail::columnsUsed(statement, t);
        };
        // A table served in place reads the file as it is: it is served
        // again for every statement (the file is closed in between).
        const bool general = langSettings().generalCollation();
        if (current && !c.served.isEmpty() && c.general == general && c.table->isOpen())
            return name;
        if (current && c.served.isEmpty() && !detail::canServe(*c.table) && c.columns.covers(needOf(*c.table)))
            return name;
        TablePtr t = Table::open(file, OpenMode::ReadOnly);
        const bool serve = detail::canServe(*t);
        detail::ColumnNeed need = needOf(*t);
        if (current && c.served.isEmpty())
            need = c.columns.with(need); // what earlier statements used stays loaded
        detail::dropServed(m_db, name, c.served);
        sqlite3_exec(m_db, QStringLiteral("DROP TABLE IF EXISTS \"%1\"").arg(name).toUtf8().constData(), nullptr, nullptr,
                     nullptr);
        if (serve) {
            const QString served = detail::serveTable(m_db, name, t, true, true);
            c = Cached{file, fi.size(), fi.lastModified(), t, detail::ColumnNeed(), served, general};
            return name;
        }
        detail::loadTable(m_db, name, *t, true, need);
        t->close();
        c = Cached{file, fi.size(), fi.lastModified(), t, need, QString(), general};
        return name;
    }

    bool deleteRows(const QString& table, const QString& where)
    {
        const QString name = ensureLoaded(table);
        Cached& c = m_cache[name];
        const lang::NodePtr cond = where.trimmed().isEmpty() ? nullptr : parseSqlExpression(where);
        const std::vector<int> rows = detail::matchingRecords(m_db, name, *c.table, name, cond.get());
        TablePtr t = Table::open(c.file, OpenMode::Shared);
        for (int r : rows) {
            if (r > t->recordCount() || t->isDeleted(r))
                continue;
            if (!t->lockRecord(r)) {
                errors.append(odbcError(QStringLiteral("Could not update; currently locked."), QStringLiteral("HY000")));
                return false;
            }
            t->setDeleted(r, true);
            t->unlockRecord(r);
        }
        t->close();
        if (c.table->isOpen())
            c.table->close();
        c.table.reset(); // reload on next use
        return true;
    }

    QString m_folder;
    bool m_readOnly = false;
    sqlite3* m_db;
    std::map<QString, Cached> m_cache;
};

} // namespace

std::unique_ptr<Connection> makeDbfFolderConnection(const QString& connectString, QList<ErrorRow>* errors)
{
    const QString driver = connectValue(connectString, QStringLiteral("DRIVER"));
    if (!driver.contains(QLatin1String("dBase"), Qt::CaseInsensitive))
        return nullptr;
    QString folder = connectValue(connectString, QStringLiteral("DBQ"));
    if (folder.isEmpty())
        folder = connectValue(connectString, QStringLiteral("DEFAULTDIR"));
    const QString resolved = resolveExistingPath(folder);
    if (folder.isEmpty() || resolved.isEmpty() || !QFileInfo(resolved).isDir()) {
        errors->append(odbcError(QStringLiteral("'%1' is not a valid path.").arg(folder), QStringLiteral("HY024")));
        return nullptr;
    }
    return std::make_unique<DbfFolderConnection>(QFileInfo(resolved).absoluteFilePath());
}

} // namespace xb::sql

#include "twreports/twrnative.h"

#include "twreports/twrobjects.h"

#include "twcommon/twlogger.h"
#include "twcommon/twvaluetext.h"
#include "twcommon/twutility.h"

#include "platform/lang/variables.h"
#include "platform/runtime/object.h"
#include "platform/table/session.h"
#include "platform/table/table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

XB_REGISTER_CLASS(TWReportNative, "TWReports");

using xb::Value;

namespace {

constexpr int kHeader = 1, kField = 8, kBand = 9, kPicture = 17, kVariable = 18, kEnvironment = 25, kCursor = 26;
constexpr int kGroupHeader = 3, kDetail = 4, kSummary = 8;

const QString kNoExpression = QStringLiteral("*:TWREPORTS NOEXPRESSION");

QString text(xb::Table& t, int r, QStringView field)
{
    return t.value(r, field).toString();
}

void setText(xb::Table& t, int r, QStringView field, const QString& v)
{
    const int f = t.fieldIndex(field);
    if (f >= 0)
        t.setValue(r, f, Value(v));
}

int number(xb::Table& t, int r, QStringView field)
{
    return t.value(r, field).toInt();
}

// Live records of a kind (and band code when given), in file order.
QList<int> records(xb::Table& t, int type, int code = -1)
{
    QList<int> out;
    for (int r = 1; r <= t.recordCount(); ++r)
        if (!t.isDeleted(r) && number(t, r, u"objtype") == type && (code < 0 || number(t, r, u"objcode") == code))
            out << r;
    return out;
}

// An object of the running data engine (loDataEngine), or null.
QObject* dataEngineMember(const char* name)
{
    const Value* engine = xb::findDynamicVariable(u"loDataEngine");
    if (!engine || !engine->isObject())
        return nullptr;
    const Value v = xb::getProperty(engine->toObject(), QString::fromLatin1(name));
    return v.isObject() ? v.toObject() : nullptr;
}

// The member of a collection by key, or null when it has none.
QObject* collectionItem(QObject* collection, const QString& key)
{
    if (!collection || key.isEmpty())
        return nullptr;
    if (xb::callMethod(collection, u"GetIndex", {Value(key)}).toInt() <= 0)
        return nullptr;
    const Value v = xb::callMethod(collection, u"Item", {Value(key)});
    return v.isObject() ? v.toObject() : nullptr;
}

// The text after marker up to the next carriage return (empty: none).
QString propertyLine(const QString& expr, const QString& marker, int* start = nullptr, int* length = nullptr)
{
    const int at = int(expr.indexOf(marker));
    if (at < 0)
        return QString();
    const int from = at + int(marker.size());
    int end = int(expr.indexOf(u'\r', from));
    if (end < 0)
        end = int(expr.size());
    if (start)
        *start = from;
    if (length)
        *length = end - from;
    return expr.mid(from, end - from);
}

QString fullPath(const QString& name, const QString& folder)
{
    QString n = name.trimmed();
    n.remove(u'"');
    if (n.isEmpty())
        return n;
    return QDir::cleanPath(QDir(folder).absoluteFilePath(n));
}

} // namespace

namespace twreports {

QStringList splitLines(const QString& text)
{
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    QStringList lines = t.split(u'\n');
    for (QString& l : lines)
        l = l.trimmed();
    return lines;
}

QString keptPrinterLines(const QString& expr, int orientation)
{
    QString out;
    for (const QString& line : splitLines(expr)) {
        const QString name = line.section(u'=', 0, 0).trimmed().toUpper();
        if (name == u"PAPERSIZE" || name == u"COPIES" || name == u"DEFAULTSOURCE" || name == u"DUPLEX")
            out += line + u'\r';
        else if (name == u"ORIENTATION")
            out += QStringLiteral("ORIENTATION=") + (orientation == 2 ? u'1' : u'0') + u'\r';
    }
    return out;
}

QString withHook(const QString& expr, const QString& hook)
{
    if (expr.trimmed().isEmpty())
        return hook;
    if (expr.contains(hook, Qt::CaseInsensitive))
        return expr;
    return hook + QStringLiteral(" and (") + expr + u')';
}

QString selectCursorInInit(const QString& program)
{
    const QString select = QStringLiteral("select (loReport.cCursor)");
    QString out;
    bool inInit = false, closed = false;
    for (const QString& line : splitLines(program)) {
        if (line.startsWith(u"PROCEDURE Init"))
            inInit = true;
        else if (inInit && line.startsWith(u"ENDPROC")) {
            out += select + u'\r';
            inInit = false;
            closed = true;
        }
        out += line + u'\r';
    }
    if (!closed)
        out += u'\r' + select + u'\r';
    return out;
}

QString columnPicture(const QString& format, const QString& inputMask, const QString& type, bool* widened)
{
    QString f = format;
    f.remove(QStringLiteral("YS"));
    QString picture = f.isEmpty() ? inputMask : u'@' + f + u' ' + inputMask;
    const bool numeric = QStringLiteral("NFIBY").contains(type.trimmed().left(1).toUpper()) && !type.trimmed().isEmpty();
    bool wider = false;
    if (numeric && f.contains(u'$')) {
        const int nine = int(picture.indexOf(u'9'));
        if (nine >= 0) {
            picture.insert(nine, u'9');
            wider = true;
        }
    }
    if (widened)
        *widened = wider;
    return picture;
}

QString memoFileOf(const QString& tablePath)
{
    const QFileInfo fi(tablePath);
    const QString stem = fi.path() + u'/' + fi.completeBaseName();
    for (const char* ext : {".fpt", ".FPT", ".frt", ".FRT", ".lbt", ".LBT", ".dbt", ".DBT"})
        if (QFileInfo::exists(stem + QLatin1String(ext)))
            return stem + QLatin1String(ext);
    return stem + QStringLiteral(".fpt");
}

} // namespace twreports

TWReportNative::TWReportNative(QObject* parent) : TWReport(parent) {}

TWReportNative::~TWReportNative()
{
    eraseWorkingCopy();
}

void TWReportNative::ReleaseMembers()
{
    eraseWorkingCopy();
    TWReport::ReleaseMembers();
}

void TWReportNative::eraseWorkingCopy()
{
    if (m_cTempFRXName.isEmpty())
        return;
    QFile::remove(twreports::memoFileOf(m_cTempFRXName));
    QFile::remove(m_cTempFRXName);
}

QString TWReportNative::newWorkingCopyName(const QString& extension)
{
    // A name made exclusively in the user's temporary folder, never one
    // derived from the report name, so two runs or two users never share it.
    return utility()->TempFile(Value(extension), Value(QStringLiteral("R")));
}

void TWReportNative::SetOutputProperties(const Value& toOutput)
{
    TWReport::SetOutputProperties(toOutput);
    if (toOutput.isObject())
        xb::setProperty(toOutput.toObject(), u"cReportFile", Value(m_cTempFRXName));
}

bool TWReportNative::CreateTempFRX()
{
    const QString layout = m_cReportFileName.trimmed();
    if (layout.isEmpty() || !QFileInfo(layout).isFile()) {
        m_cErrorMessage = TWLocalizedText(QStringLiteral("ERR_FILE_NOT_FOUND"), QStringLiteral("Cannot find <Insert1>."))
                              .replace(QStringLiteral("<Insert1>"), layout);
        return false;
    }
    if (m_cTempFRXName.isEmpty())
        m_cTempFRXName = newWorkingCopyName(QFileInfo(layout).suffix().isEmpty() ? QStringLiteral("FRX")
                                                                                  : QFileInfo(layout).suffix());
    xb::SelectScope keep;
    eraseWorkingCopy();
    if (!QFile::copy(layout, m_cTempFRXName)) {
        m_cErrorMessage = TWLocalizedText(QStringLiteral("ERR_FILE_NOT_FOUND"), QStringLiteral("Cannot find <Insert1>."))
                              .replace(QStringLiteral("<Insert1>"), m_cTempFRXName);
        return false;
    }
    QFile::setPermissions(m_cTempFRXName, QFile::ReadOwner | QFile::WriteOwner);
    const QString memo = twreports::memoFileOf(layout);
    if (QFileInfo::exists(memo)) {
        const QString target = QFileInfo(m_cTempFRXName).path() + u'/' + QFileInfo(m_cTempFRXName).completeBaseName()
                               + u'.' + QFileInfo(memo).suffix();
        QFile::copy(memo, target);
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    }

    xb::TablePtr t = xb::Table::open(m_cTempFRXName, xb::OpenMode::Exclusive);
    if (!m_lUsePrinter)
        adjustPrinterLines(*t);
    insertHooks(*t);
    pointDataEnvironment(*t);
    stripAliases(*t);
    fullPicturePaths(*t);
    t->close();
    return true;
}

void TWReportNative::adjustPrinterLines(xb::Table& t)
{
    const QList<int> header = records(t, kHeader);
    if (header.isEmpty())
        return;
    const int r = header.first();
    setText(t, r, u"expr", twreports::keptPrinterLines(text(t, r, u"expr"), m_nOrientation));
    setText(t, r, u"tag", QString());
    setText(t, r, u"tag2", QString());
}

void TWReportNative::insertHooks(xb::Table& t)
{
    const QList<int> detail = records(t, kBand, kDetail);
    if (!detail.isEmpty()) {
        const QString old = text(t, detail.first(), u"tag");
        const QString now = twreports::withHook(old, QStringLiteral("loReport.OnEntryDetail()"));
        if (now != old)
            setText(t, detail.first(), u"tag", now);
    }
    const QList<int> summary = records(t, kBand, kSummary);
    if (!summary.isEmpty()) {
        const QString old = text(t, summary.first(), u"tag2");
        const QString now = twreports::withHook(old, QStringLiteral("loReport.OnExitSummary()"));
        if (now != old)
            setText(t, summary.first(), u"tag2", now);
    }
}

void TWReportNative::pointDataEnvironment(xb::Table& t)
{
    const QList<int> de = records(t, kEnvironment);
    if (!de.isEmpty()) {
        const int f = t.fieldIndex(u"environ");
        if (f >= 0)
            t.setValue(de.first(), f, Value(false));
    }
    xb::DataSession& s = xb::currentSession();
    const bool cursorOpen = !m_cCursor.trimmed().isEmpty() && s.findAlias(m_cCursor.trimmed()) != nullptr;
    if (cursorOpen) {
        // The layout prints the run's cursor, never its own tables.
        if (!de.isEmpty()) {
            const QString program = text(t, de.first(), u"tag");
            if (program.contains(u"PROCEDURE Init"))
                setText(t, de.first(), u"tag", twreports::selectCursorInInit(program));
        }
        for (int r : records(t, kCursor))
            t.setDeleted(r, true);
        return;
    }
    const QString folder = QFileInfo(m_cReportFileName.trimmed()).absolutePath();
    QObject* tables = dataEngineMember("oCursorCollection");
    QObject* databases = dataEngineMember("oDatabaseCollection");
    for (int r : records(t, kCursor)) {
        QString expr = text(t, r, u"expr");
        int srcAt = 0, srcLen = 0, dbAt = 0, dbLen = 0;
        const QString source = propertyLine(expr, QStringLiteral("CursorSource = "), &srcAt, &srcLen);
        const QString database = propertyLine(expr, QStringLiteral("Database = "), &dbAt, &dbLen);
        if (source.trimmed().isEmpty())
            continue;
        QObject* table = collectionItem(tables, QFileInfo(QString(source).remove(u'"')).completeBaseName());
        if (!table && database.isEmpty())
            expr.replace(srcAt, srcLen, fullPath(source, folder));
        else if (!table)
            expr.replace(dbAt, dbLen, fullPath(database, folder));
        else if (database.isEmpty())
            expr.replace(srcAt, srcLen, xb::getProperty(table, u"cCursorPath").toString());
        else if (QObject* db = collectionItem(databases, xb::getProperty(table, u"cDatabase").toString())) {
            const Value ds = xb::getProperty(db, u"oDataSource");
            if (ds.isObject())
                expr.replace(dbAt, dbLen, xb::getProperty(ds.toObject(), u"cDatabase").toString());
        }
        setText(t, r, u"expr", expr);
    }
}

void TWReportNative::stripAliases(xb::Table& t)
{
    QObject* tables = dataEngineMember("oCursorCollection");
    QObject* fields = dataEngineMember("oFieldsCollection");
    for (int r = 1; r <= t.recordCount(); ++r) {
        if (t.isDeleted(r))
            continue;
        const int type = number(t, r, u"objtype");
        const bool picture = type == kPicture && text(t, r, u"picture").trimmed().isEmpty();
        const bool group = type == kBand && number(t, r, u"objcode") == kGroupHeader;
        if (type != kField && type != kVariable && !picture && !group)
            continue;
        const QString comment = text(t, r, u"comment");
        if (comment.toUpper().contains(kNoExpression))
            continue;
        const bool fromName = picture && !text(t, r, u"name").trimmed().isEmpty();
        QString stored = text(t, r, fromName ? u"name" : u"expr");
        QString expr = stored.trimmed();
        const bool parenthesised = fromName && expr.startsWith(u'(');
        if (parenthesised)
            expr = expr.mid(1, expr.size() - 2);
        const QString before = expr;
        if (!expr.isEmpty() && tables) {
            auto names = xb::Array::make(1);
            utility()->FieldsInExpr(Value(names), Value(expr));
            QStringList done;
            for (const Value& n : names->elements()) {
                const QString name = n.toString();
                const int dot = int(name.lastIndexOf(u'.'));
                if (dot <= 0)
                    continue;
                const QString alias = name.left(dot);
                if (done.contains(alias) || !collectionItem(tables, alias))
                    continue;
                done << alias;
                expr.remove(alias + u'.');
            }
        }
        if (type == kField && comment.toUpper().contains(QStringLiteral("*:TWREPORTS DEFAULT FORMAT"))) {
            const int at = int(comment.indexOf(QStringLiteral("*:TWREPORTS EXPRESSION"), 0, Qt::CaseInsensitive));
            if (at >= 0) {
                QString name = comment.mid(at + 22);
                name = name.section(u'\r', 0, 0).section(u'\n', 0, 0).trimmed();
                if (QObject* field = collectionItem(fields, name)) {
                    QString type = xb::getProperty(field, u"cOutputType").toString().trimmed();
                    if (type.isEmpty())
                        type = xb::getProperty(field, u"cFieldType").toString();
                    const QString pic = twreports::columnPicture(xb::getProperty(field, u"cFormat").toString(),
                                                                 xb::getProperty(field, u"cInputMask").toString(), type);
                    setText(t, r, u"picture", u'"' + pic + u'"');
                }
            }
        }
        if (expr != before || parenthesised)
            setText(t, r, fromName ? u"name" : u"expr", expr);
    }
}

void TWReportNative::fullPicturePaths(xb::Table& t)
{
    const QString folder = QFileInfo(m_cReportFileName.trimmed()).absolutePath();
    for (int r : records(t, kPicture)) {
        const QString file = text(t, r, u"picture");
        if (!file.trimmed().isEmpty())
            setText(t, r, u"picture", u'"' + fullPath(file, folder) + u'"');
    }
}

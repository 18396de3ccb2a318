// GoldMineDataEngine's report query: the fields GoldMine keeps in rows of
// CONTSUPP (e-mail addresses, web sites, details, referrals) are offered as
// fields of CONTACT1 and of the additional contacts. No server statement can
// return them, so they are taken out of the statement (a join key in their
// place), the per-table path runs the rest, and the CONTSUPP rows are joined
// in locally before the caller's columns, filter and order are applied.

#include "source/goldminedataengine.h"

#include "twcommon/twutility.h"
#include "twquery/twcondition.h"
#include "twquery/twqueryengine.h"
#include "twreports/twrcustom.h"
#include "twreports/twrdatasource.h"
#include "twreports/twrfields.h"
#include "twreports/twrmeta.h"

#include "platform/runtime/object.h"
#include "platform/sql/sqlscanner.h"
#include "platform/table/session.h"

#include <QSet>

using xb::Value;

namespace {

const QString XContSupp = QStringLiteral("XCONTSUPP");
const QString TempCurs = QStringLiteral("TEMPCURS");
const QString Temp = QStringLiteral("TEMP");
const QString AccountKey = QStringLiteral("CONTACT1.ACCOUNTNO");
const QString RecidKey = QStringLiteral("CONTSUPP.RECID");
// The referred contact's account number, carried from the referral join to
// the referral e-mail join.
const QString ReferredColumn = QStringLiteral("XREFACCT");

bool sameText(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

QStringList referralFields()
{
    QStringList f{"REFREFERENCE", "REFREFERRAL", "REFNOTES", "REFDATE", "REFLASTUSER", "REFLASTDATE", "REFLASTTIME",
                  "REFFLAG10", "REFFLAG11", "REFFLAG12", "REFFLAG13"};
    for (int i = 1; i <= 9; ++i)
        f << QStringLiteral("REFFLAG%1").arg(i);
    f << QStringList{"REFCOMPANY", "REFCONTACT", "REFTITLE", "REFPHONE1", "REFFAX", "REFADDRESS1", "REFADDRESS2",
                     "REFADDRESS3", "REFCITY", "REFSTATE", "REFZIP", "REFSOURCE"};
    for (int i = 1; i <= 5; ++i)
        f << QStringLiteral("REFKEY%1").arg(i);
    f << QStringLiteral("REFEMAIL");
    return f;
}

const QStringList ProfileFields{"DETAIL", "REFERENCE", "DETNOTES", "DETDATE", "DETLASTUSER", "DETLASTDATE", "DETLASTTIME",
                                "EMAIL", "MAINEMAIL", "MERGEEMAIL", "MERGEMAINEMAIL", "WEBSITE", "MAINWEB"};
const QStringList DetailFields{"DETAIL", "REFERENCE", "DETNOTES", "DETDATE", "DETLASTUSER", "DETLASTDATE", "DETLASTTIME"};

// Whether a qualified field name is one of the fields kept in CONTSUPP rows.
bool isVirtualField(const QString& field)
{
    const QString table = field.section(u'.', 0, 0).trimmed().toUpper(), name = field.section(u'.', 1).trimmed().toUpper();
    if (table == u"CONTSUPP")
        return name == u"CONTEMAIL" || name == u"MERGECONTEMAIL";
    return table == u"CONTACT1" && (ProfileFields.contains(name) || referralFields().contains(name));
}

QString webText(const QString& a)
{
    return QStringLiteral("padr(iif(empty(nvl(%1.CONTSUPREF, '')), alltrim(nvl(%1.NOTES, '')), alltrim(%1.CONTSUPREF)), 80)")
        .arg(a);
}

QString rowDate(const QString& a)
{
    // Year, month and day read as one ISO text: blanks or an impossible
    // date give the empty date.
    return QStringLiteral("ctod(substr(nvl(%1.CITY, ''), 9, 4) + '-' + substr(nvl(%1.CITY, ''), 13, 2) + '-' + "
                          "substr(nvl(%1.CITY, ''), 15, 2))")
        .arg(a);
}

// The value of a detail or referral field from the CONTSUPP row `a`.
QString supplementValue(const QString& field, const QString& a)
{
    static const QHash<QString, QString> plain{{"DETAIL", "CONTACT"},        {"REFERENCE", "CONTSUPREF"},
                                               {"DETNOTES", "NOTES"},        {"DETLASTUSER", "LASTUSER"},
                                               {"DETLASTDATE", "LASTDATE"},  {"DETLASTTIME", "LASTTIME"},
                                               {"REFREFERENCE", "CONTACT"},  {"REFREFERRAL", "CONTSUPREF"},
                                               {"REFNOTES", "NOTES"},        {"REFLASTUSER", "LASTUSER"},
                                               {"REFLASTDATE", "LASTDATE"},  {"REFLASTTIME", "LASTTIME"}};
    if (plain.contains(field))
        return a + u'.' + plain.value(field);
    if (field == u"DETDATE" || field == u"REFDATE")
        return rowDate(a);
    if (field.startsWith(u"REFFLAG"))
        return QStringLiteral("(substr(nvl(%1.STATE, ''), %2, 1) == '1')").arg(a).arg(field.mid(7).toInt());
    return a + QStringLiteral(".TITLE"); // the referred contact's account number
}

// The result column name of a select-list item.
QString columnName(const QString& item)
{
    const int as = xb::sql::findKeyword(item, u"as");
    if (as >= 0)
        return item.mid(as + 2).trimmed();
    return item.section(u'.', -1).trimmed();
}

} // namespace

// One local join of CONTSUPP rows: the rows so far (`leftKey`) joined
// `kind` with the fetched rows that pass `rows` (`rightKey`), adding
// `columns`.
struct GoldMineSupplementJoin {
    QString kind, leftKey, rightKey, rows;
    QStringList columns;
};

namespace {


// The CONTSUPP columns the joins read, in the table's order: the fetch
// names these instead of every column (the memos among them).
QStringList fetchedColumns(const QList<GoldMineSupplementJoin>& joins)
{
    static const QStringList candidates{"ACCOUNTNO", "RECTYPE",  "CONTACT",  "TITLE",     "CONTSUPREF",
                                        "LINKACCT",  "NOTES",    "ADDRESS1", "CITY",      "STATE",
                                        "ZIP",       "MERGECODES", "LASTUSER", "LASTDATE", "LASTTIME"};
    QString read;
    for (const GoldMineSupplementJoin& j : joins)
        read += j.rightKey + u' ' + j.rows + u' ' + j.columns.join(u',') + u' ';
    read = xb::sql::replaceQualifier(read, XContSupp, QString());
    QStringList out;
    for (const QString& c : candidates)
        if (gmsql::hasName(read, c))
            out << c;
    return out;
}

} // namespace

bool GoldMineDataEngine::HandleContSuppField(const QString& tcField, const QString& tcRecType)
{
    if (!gmsql::hasName(m_cSelect, tcField))
        return false;
    TWQueryEngine* q = query();
    if (q && xb::sql::findKeyword(m_cSelect, u"where") >= 0 && q->RemoveConditionsForField(tcField))
        m_lRedoQuery = true;
    const QString key = tcField.startsWith(QStringLiteral("CONTSUPP."), Qt::CaseInsensitive) ? RecidKey : AccountKey;
    const bool keyPresent = gmsql::hasName(m_cSelectFields, key);
    if (gmsql::hasName(m_cSelectFields, tcField)) {
        ReplaceFieldInSelect(tcField, keyPresent ? QString() : key);
    } else if (!keyPresent) {
        addSelectColumn(key);
    }
    m_lJoins = true;
    // The referral e-mail is the referred contact's own e-mail row: it
    // needs the profile rows as well as the referral rows.
    QStringList types{tcRecType};
    if (sameText(tcField, QStringLiteral("CONTACT1.REFEMAIL")))
        types << QStringLiteral("P");
    for (const QString& type : types) {
        const QString quoted = u'\'' + type + u'\'';
        if (!m_cRecType.contains(quoted))
            m_cRecType += (m_cRecType.isEmpty() ? QString() : QStringLiteral(",")) + quoted;
    }
    return true;
}

void GoldMineDataEngine::addSelectColumn(const QString& column)
{
    if (gmsql::hasName(m_cSelectFields, column))
        return;
    const int from = xb::sql::findKeyword(m_cSelect, u"from");
    if (from <= 0)
        return;
    QString head = m_cSelect.left(from);
    while (head.endsWith(u' '))
        head.chop(1);
    m_cSelect = head + u',' + column + u' ' + m_cSelect.mid(from);
    m_cSelectFields = gmsql::selectList(m_cSelect);
}

void GoldMineDataEngine::ReplaceFieldInSelect(const QString& tcField1, const QString& tcField2)
{
    const int from = xb::sql::findKeyword(m_cSelect, u"from");
    if (from < 0)
        return;
    QStringList list;
    for (const QString& item : xb::sql::splitList(gmsql::selectList(m_cSelect))) {
        const QString expr = item.section(QStringLiteral(" as "), 0, 0, QString::SectionCaseInsensitiveSeps).trimmed();
        if (sameText(expr, tcField1)) {
            if (!tcField2.isEmpty())
                list << tcField2;
        } else {
            list << item;
        }
    }
    QString rest = m_cSelect.mid(from);
    if (!tcField2.isEmpty())
        rest = xb::sql::replaceIdentifier(rest, tcField1, tcField2, false, true);
    m_cSelect = gmsql::withSelectList(m_cSelect.left(from) + rest, list.join(u','));
    m_cSelectFields = gmsql::selectList(m_cSelect);
}

bool GoldMineDataEngine::ExecuteSQLSelect(const QString& tcSelect, const QString& tcCursor)
{
    m_cSelect = tcSelect;
    m_cRecType.clear();
    m_lJoins = false;
    m_lRedoQuery = false;
    m_cSelectFields = gmsql::selectList(tcSelect);
    TWQueryEngine* q = query();
    const xb::ArrayPtr kept = q && q->aQuery() ? q->aQuery()->clone() : xb::ArrayPtr();

    // The statement for the server, step by step.
    writeLiteralsForServer(q);
    const bool wholeFilterLocal = moveWholeFilterLocal(q);
    const QSet<QString> used = takeOutSupplementFields(tcSelect, q);
    finishServerStatement(q);

    const bool quiet = m_lQuiet;
    m_lQuiet = m_lJoins;
    bool ok = TWQDataEngine::ExecuteSQLSelect(m_cSelect, tcCursor);
    m_lQuiet = quiet;

    // The caller's condition rows, whatever was removed or added.
    QList<Value> conditions;
    if (q) {
        q->setAQuery(kept && kept->rows() > 0 ? kept : xb::Array::make(1));
        for (int i = 1; i <= q->nConditions(); ++i)
            conditions << q->GetCondition(i);
    }
    if (!ok || !m_lJoins)
        return ok;

    // The CONTSUPP rows joined in locally, then the caller's columns,
    // filter and order.
    const QString filter = supplementFilter(conditions, wholeFilterLocal, used);
    const QList<GoldMineSupplementJoin> joins = planSupplementJoins(used);
    QString current = TempCurs, source = TempCurs;
    ok = joinSupplements(joins, tcCursor, &current, &source);
    return selectJoinedRows(tcSelect, tcCursor, filter, current, source, ok);
}

void GoldMineDataEngine::writeLiteralsForServer(TWQueryEngine* q)
{
    // Every statement made here goes to a GoldMine server (SendStatement),
    // also for tables of a dBase folder, which count as local data: values
    // written as local literals (the ask-at-run-time rows as resolved, or a
    // value with an apostrophe in double quotes) are written again as
    // literals of the server's SQL, apostrophes doubled.
    const QStringList computedValues{TWQueryText(QStringLiteral("STR_VALUE_TYPE_EXPR")).trimmed(),
                                     TWQueryText(QStringLiteral("STR_VALUE_TYPE_FIELD")).trimmed()};
    for (int i = 1; q && i <= q->nConditions(); ++i) {
        const Value cv = q->GetCondition(i);
        auto* c = qobject_cast<TWCondition*>(cv.toObject());
        if (!c || c->m_lRemove || computedValues.contains(c->m_cValueType.trimmed(), Qt::CaseInsensitive)
            || (!c->m_lAskAtRuntime
                && !(c->m_lLocalData && (c->m_cSQLCondition.contains(u'"') || c->m_cSQLCondition.contains(u'[')))))
            continue;
        const QString before = c->m_cSQLCondition;
        c->m_lLocalData = false;
        c->CalcCondition();
        if (c->m_cSQLCondition != before) {
            q->SaveCondition(cv, Value(i));
            m_lRedoQuery = true;
        }
    }

}

bool GoldMineDataEngine::moveWholeFilterLocal(TWQueryEngine* q)
{
    // An OR between a condition on a virtual field and another condition:
    // the server never sees the virtual one, so no condition goes to it and
    // the whole filter is applied to the joined rows, which then carry the
    // columns the other conditions read.
    bool wholeFilterLocal = false;
    if (q) {
        bool anyOr = false, onVirtual = false;
        QStringList others;
        for (int i = 1; i <= q->nConditions(); ++i) {
            const Value cv = q->GetCondition(i);
            auto* c = qobject_cast<TWCondition*>(cv.toObject());
            if (!c || c->m_lRemove)
                continue;
            anyOr = anyOr || c->m_cConnection.toUpper().contains(QLatin1String("OR"));
            const QString field = c->m_cFieldName.trimmed().toUpper();
            if (isVirtualField(field))
                onVirtual = true;
            else if (!others.contains(field))
                others << field;
        }
        wholeFilterLocal = anyOr && onVirtual && !others.isEmpty() && xb::sql::findKeyword(m_cSelect, u"where") >= 0;
        for (const QString& field : wholeFilterLocal ? others : QStringList()) {
            QStringList read{field};
            const Value item = fields() ? fields()->Item(Value(field)) : Value::null();
            if (auto* f = qobject_cast<TWRField*>(item.toObject());
                f && f->m_lCalculated && f->m_aCalcFields && f->m_aCalcFields->count() > 0) {
                read.clear();
                for (const Value& source : f->m_aCalcFields->elements())
                    if (source.isText() && !source.toString().trimmed().isEmpty())
                        read << source.toString().trimmed().toUpper();
            }
            for (const QString& column : read)
                addSelectColumn(column);
            if (q->RemoveConditionsForField(field))
                m_lRedoQuery = true;
        }
    }

    return wholeFilterLocal;
}

QSet<QString> GoldMineDataEngine::takeOutSupplementFields(const QString& tcSelect, TWQueryEngine* q)
{
    QSet<QString> used;
    for (const QString& f : referralFields())
        if (HandleContSuppField(QStringLiteral("CONTACT1.") + f, QStringLiteral("R")))
            used << f;
    for (const QString& f : ProfileFields)
        if (HandleContSuppField(QStringLiteral("CONTACT1.") + f, QStringLiteral("P")))
            used << f;

    // CONTSUPP as a table: its additional contacts only.
    if (xb::sql::replaceQualifier(tcSelect, QStringLiteral("CONTSUPP"), QString()) != tcSelect) {
        const QString restriction = QStringLiteral("CONTSUPP.RECTYPE='C'");
        m_cSelect = AddToWhere(m_cSelect, restriction);
        if (!gmsql::hasName(m_cSelectFields, QStringLiteral("CONTSUPP.RECTYPE"))) {
            const int from = xb::sql::findKeyword(m_cSelect, u"from");
            QString head = m_cSelect.left(from);
            while (head.endsWith(u' '))
                head.chop(1);
            m_cSelect = head + QStringLiteral(",CONTSUPP.RECTYPE ") + m_cSelect.mid(from);
            m_cSelectFields = gmsql::selectList(m_cSelect);
        }
        for (const QString& f : {QStringLiteral("CONTEMAIL"), QStringLiteral("MERGECONTEMAIL")})
            if (HandleContSuppField(QStringLiteral("CONTSUPP.") + f, QStringLiteral("P")))
                used << f;
        if (q) {
            auto c = xb::create<TWCondition>();
            c->m_cConnection = q->nConditions() == 0 ? QString() : QStringLiteral(" and ");
            c->m_cFieldName = QStringLiteral("CONTSUPP.RECTYPE");
            c->m_cFieldExpr = c->m_cFieldName;
            c->m_cFieldDesc = c->m_cFieldName;
            c->m_cFieldType = QStringLiteral("C");
            c->m_nFieldLen = 1;
            c->m_cOperator = QStringLiteral("{FIELD}={PAD}{VALUE}");
            c->m_cSQLOperator = c->m_cOperator;
            c->setValues({Value(QStringLiteral("C"))});
            auto shown = xb::Array::make(1);
            shown->set(1, Value(QStringLiteral("C")));
            c->setAcValues(shown);
            c->m_cSQLCondition = restriction;
            c->m_cFilterCondition = QStringLiteral("CONTSUPP.RECTYPE=") + TWTextLiteral(QStringLiteral("C"));
            c->m_lLocalData = false;
            q->SaveCondition(Value(xb::ObjectRef(c)));
        }
    }

    return used;
}

void GoldMineDataEngine::finishServerStatement(TWQueryEngine* q)
{
    // The WHERE clause again from the condition rows that are left.
    if (m_lRedoQuery && q)
        m_cSelect = regenerate(m_cSelect, QString());
    if (m_lJoins) {
        if (const int order = xb::sql::findKeyword(m_cSelect, u"order by"); order >= 0)
            m_cSelect = m_cSelect.left(order).trimmed();
    }
}

QString GoldMineDataEngine::supplementFilter(const QList<Value>& conditions, bool wholeFilterLocal,
                                             const QSet<QString>& used)
{
    // The local filter: the conditions on the virtual fields.
    QStringList texts, connections;
    for (const Value& cv : conditions) {
        auto* c = qobject_cast<TWCondition*>(cv.toObject());
        if (!c || c->m_lRemove)
            continue;
        const QString field = c->m_cFieldName.trimmed().toUpper();
        if (!wholeFilterLocal && !(isVirtualField(field) && used.contains(field.section(u'.', 1))))
            continue;
        texts << localCondition(field, cv);
        connections << c->m_cConnection;
    }
    const QString filter = joinConditions(texts, connections);

    return filter;
}

QList<GoldMineSupplementJoin> GoldMineDataEngine::planSupplementJoins(const QSet<QString>& used)
{
    // Each join: the CONTSUPP rows it needs, with their values worked out,
    // into XJOIN; then the rows so far joined with them on the key alone.
    // The joins are planned first, so that the fetch names only the
    // columns they read.
    QList<GoldMineSupplementJoin> joins;
    auto join = [&](const QString& kind, const QString& leftKey, const QString& rightKey, const QString& rows,
                    const QStringList& columns) { joins.append({kind, leftKey, rightKey, rows, columns}); };
    // Exact comparisons first: the usual spelling is compared by the
    // database itself, other letter cases fall through to upper().
    const QString email = QStringLiteral("RECTYPE == 'P' and (CONTACT == 'E-mail Address' or upper(alltrim(CONTACT)) == "
                                         "'E-MAIL ADDRESS')");
    const QString own = email + QStringLiteral(" and (isnull(LINKACCT) or LINKACCT == '')");
    const QString web = QStringLiteral("RECTYPE == 'P' and (CONTACT == 'Web Site' or upper(alltrim(CONTACT)) == 'WEB SITE')");
    const QString primary = QStringLiteral(" and alltrim(ZIP) == '01'");
    const QString account = QStringLiteral("ACCOUNTNO");
    auto pick = [&](const QStringList& pairs) {
        QStringList out;
        for (int i = 0; i + 1 < pairs.size(); i += 2)
            if (used.contains(pairs[i]))
                out << pairs[i + 1] + QStringLiteral(" as ") + pairs[i];
        return out;
    };
    if (used.contains(QStringLiteral("EMAIL")) || used.contains(QStringLiteral("MERGEEMAIL")))
        join(QStringLiteral("left outer"), account, account, own,
             pick({"EMAIL", gmsql::emailText(XContSupp), "MERGEEMAIL", "XCONTSUPP.MERGECODES"}));
    if (used.contains(QStringLiteral("MAINEMAIL")) || used.contains(QStringLiteral("MERGEMAINEMAIL")))
        join(QStringLiteral("left outer"), account, account, own + primary,
             pick({"MAINEMAIL", gmsql::emailText(XContSupp), "MERGEMAINEMAIL", "XCONTSUPP.MERGECODES"}));
    if (used.contains(QStringLiteral("WEBSITE")))
        join(QStringLiteral("left outer"), account, account, web, {webText(XContSupp) + QStringLiteral(" as WEBSITE")});
    if (used.contains(QStringLiteral("MAINWEB")))
        join(QStringLiteral("left outer"), account, account, web + primary,
             {webText(XContSupp) + QStringLiteral(" as MAINWEB")});
    if (used.contains(QStringLiteral("CONTEMAIL")) || used.contains(QStringLiteral("MERGECONTEMAIL")))
        join(QStringLiteral("left outer"), QStringLiteral("RECID"), QStringLiteral("LINKACCT"), email,
             pick({"CONTEMAIL", gmsql::emailText(XContSupp), "MERGECONTEMAIL", "XCONTSUPP.MERGECODES"}));
    QStringList details;
    for (const QString& f : DetailFields)
        if (used.contains(f))
            details << supplementValue(f, XContSupp) + QStringLiteral(" as ") + f;
    if (!details.isEmpty())
        join(QStringLiteral("inner"), account, account, QStringLiteral("RECTYPE == 'P'"), details);
    // One row per referral row of the contact, the referral e-mail among
    // the columns of that same row.
    QStringList referrals;
    for (const QString& f : referralFields())
        if (used.contains(f))
            referrals << (f == u"REFEMAIL" ? XContSupp + QStringLiteral(".TITLE as ") + ReferredColumn
                                           : supplementValue(f, XContSupp) + QStringLiteral(" as ") + f);
    if (!referrals.isEmpty())
        join(QStringLiteral("inner"), account, account, QStringLiteral("RECTYPE == 'R'"), referrals);
    if (used.contains(QStringLiteral("REFEMAIL")))
        join(QStringLiteral("left outer"), ReferredColumn, account, own + primary,
             {gmsql::emailText(XContSupp) + QStringLiteral(" as REFEMAIL")});

    return joins;
}

bool GoldMineDataEngine::joinSupplements(const QList<GoldMineSupplementJoin>& joins, const QString& tcCursor,
                                         QString* currentOut, QString* sourceOut)
{
    bool ok = true;
    // The rows so far move between TEMPCURS and TEMP: first the per-table
    // result itself, under the first name, so that the final rows can take
    // the caller's name without a copy. The last join is made by the final
    // select itself.
    xb::DataSession& session = xb::currentSession();
    QString current = TempCurs;
    if (xb::WorkArea* result = session.findAlias(tcCursor)) {
        const xb::TablePtr first = result->table();
        closeCursors({TempCurs});
        session.attach(first, TempCurs, 0);
        session.closeAlias(tcCursor);
    } else {
        ok = false;
    }

    // The CONTSUPP rows of the record types needed, with the columns the
    // joins read.
    const QString fetch = QStringLiteral("select ") + fetchedColumns(joins).join(u',')
                          + (m_cRecType.contains(u',') ? QStringLiteral(" from CONTSUPP where RECTYPE in (") + m_cRecType + u')'
                                                       : QStringLiteral(" from CONTSUPP where RECTYPE=") + m_cRecType);
    ok = ok && SendStatement(fetch, XContSupp);
    QString source = current;
    for (qsizetype k = 0; k < joins.size() && ok; ++k) {
        const GoldMineSupplementJoin& j = joins[k];
        ok = runLocal(QStringLiteral("select ") + j.rightKey + QStringLiteral(" as XKEY, ")
                          + j.columns.join(QStringLiteral(", ")) + QStringLiteral(" from XCONTSUPP where ") + j.rows,
                      QStringLiteral("XJOIN"));
        source = current + u' ' + j.kind + QStringLiteral(" join XJOIN on ") + current + u'.' + j.leftKey
                 + QStringLiteral(" = XJOIN.XKEY");
        if (!ok || k + 1 == joins.size())
            break;
        QStringList names;
        for (const QString& c : j.columns)
            names << QStringLiteral("XJOIN.") + columnName(c);
        const QString next = current == TempCurs ? Temp : TempCurs;
        ok = runLocal(QStringLiteral("select ") + current + QStringLiteral(".*, ") + names.join(QStringLiteral(", "))
                          + QStringLiteral(" from ") + source,
                      next);
        closeCursors({current, QStringLiteral("XJOIN")});
        current = source = next;
    }

    *currentOut = current;
    *sourceOut = source;
    return ok;
}

bool GoldMineDataEngine::selectJoinedRows(const QString& tcSelect, const QString& tcCursor, const QString& filter,
                                          const QString& current, const QString& source, bool ok)
{
    xb::DataSession& session = xb::currentSession();
    // The caller's columns, filter and order.
    QStringList columns;
    for (const QString& item : xb::sql::splitList(gmsql::selectList(tcSelect)))
        columns << columnName(item);
    QString order;
    int orderEnd = 0;
    if (xb::sql::findKeyword(tcSelect, u"order by", 0, &orderEnd) >= 0) {
        order = tcSelect.mid(orderEnd).trimmed();
        for (const QString& table : xb::sql::tablesFromSelect(tcSelect))
            order = xb::sql::replaceQualifier(order, table.section(u' ', 0, 0), QString());
    }
    const bool distinct = TWDataEngine::SelectClause(tcSelect).contains(QStringLiteral("distinct"), Qt::CaseInsensitive);
    int rows = 0;
    if (ok) {
        const QString final = QStringLiteral("select ") + (distinct ? QStringLiteral("distinct ") : QString())
                              + columns.join(u',') + QStringLiteral(" from ") + source
                              + (filter.isEmpty() ? QString() : QStringLiteral(" where ") + filter)
                              + (order.isEmpty() ? QString() : QStringLiteral(" order by ") + order);
        ok = runLocal(final, tcCursor);
        closeCursors({current, QStringLiteral("XJOIN")});
        xb::WorkArea* a = ok ? session.findAlias(tcCursor) : nullptr;
        rows = a ? a->recordCount() : 0;
        if (rows > 0) {
            xb::currentSession().select(tcCursor);
            CleanData();
        } else {
            closeCursors({tcCursor});
        }
    }
    if (!m_lQuiet)
        ShowStatus(Value(TWRText(QStringLiteral("MSG_SELECT_STATUS"),
                                 {QString::number(rows) + u' '
                                  + TWRText(rows == 1 ? QStringLiteral("STR_RECORD") : QStringLiteral("STR_RECORDS"))})));
    closeCursors({TempCurs, Temp, XContSupp, QStringLiteral("XJOIN")});
    if (rows > 0)
        xb::currentSession().select(tcCursor);
    return rows > 0;
}

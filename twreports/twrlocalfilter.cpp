// TWDataEngine: the field lists and local filters of the per-table path.
// Every search in SQL text goes through the token-aware scanner, so that a
// condition value holding " and ", "(" or a field's name changes nothing,
// and KEY1 never matches inside KEY10.

#include "twreports/twrdataengine.h"

#include "twreports/twrfields.h"
#include "twreports/twrmeta.h"

#include "twquery/twcondition.h"
#include "twquery/twqueryengine.h"

#include "twcommon/twutility.h"

#include "platform/lang/evaluator.h"
#include "platform/runtime/error.h"
#include "platform/sql/sqlscanner.h"

using xb::Value;

namespace {

using xb::sql::ScanToken;

bool sameText(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Value types are held in conditions as the text TWQueryText gives for an id, so both setting and
// testing a type go through this lookup. Comparing with a fixed word would fail as soon as that
// text differs.
QString valueTypeText(const char* id) { return TWQueryText(QString::fromLatin1(id)).trimmed(); }
bool isValueType(const TWCondition* c, const char* id) { return sameText(c->m_cValueType.trimmed(), valueTypeText(id)); }

// The text split at its top-level commas (outside literals), items trimmed.
QStringList splitItems(const QString& text)
{
    QStringList items;
    int start = 0;
    for (const ScanToken& t : xb::sql::scanSql(text))
        if (t.kind == ScanToken::Punct && text[t.pos] == u',') {
            // For "A.X, B.Y" the first item is cut before the comma and start moves one past it,
            // so the rest begins with the blank that trimming takes away.
            items << text.mid(start, t.pos - start).trimmed();
            start = t.pos + 1;
        }
    items << text.mid(start).trimmed();
    // Empty text leaves one empty item, which is dropped so that callers loop zero times. An empty
    // item beside others stays: "A.X," gives "A.X" and an empty text.
    if (items.size() == 1 && items.first().isEmpty())
        items.clear();
    return items;
}

// Every qualifier `alias` followed by "." replaced by `prefix` (which holds
// its own point, or is empty to drop the qualifier).
QString requalify(const QString& text, const QString& alias, const QString& prefix)
{
    // With alias A and prefix "T." the text "A.X = 1" becomes "T.X = 1", and with an empty prefix
    // "X = 1". Because the scanner's tokens are compared whole, "AB.X" is left alone, and so is
    // "A.X" inside a literal.
    const QList<ScanToken> tokens = xb::sql::scanSql(text);
    QString out;
    int copied = 0;
    for (int i = 0; i + 1 < tokens.size(); ++i) {
        const ScanToken& t = tokens[i];
        const ScanToken& n = tokens[i + 1];
        if (t.kind != ScanToken::Word || n.kind != ScanToken::Punct || text[n.pos] != u'.'
            || !sameText(text.mid(t.pos, t.len), alias))
            continue;
        // Only a qualifier that starts a name (not the B of A.B.C).
        if (i > 0 && tokens[i - 1].kind == ScanToken::Punct && text[tokens[i - 1].pos] == u'.')
            continue;
        // Only the stretch since the last replacement is copied, then copied moves past the point.
        // Text between and after the qualifiers therefore keeps its spacing exactly.
        out += QStringView(text).mid(copied, t.pos - copied);
        out += prefix;
        copied = n.pos + 1;
    }
    return out + text.mid(copied);
}

// The position of the first top-level " AS " of an item, -1 when none.
int asPosition(const QString& item) { return xb::sql::findKeyword(item, u"as"); }

// Whether a comma-separated list holds `name` as a whole item (without
// regard to case, also without the name delimiters).
bool listHolds(const QString& list, const QString& name, const QString& delimiters)
{
    // Both sides are compared once more with every delimiter character removed, so with the double
    // quote as delimiter a quoted name equals the same name written bare.
    auto bare = [&](QString s) {
        for (QChar d : delimiters)
            s.remove(d);
        return s.trimmed();
    };
    for (const QString& item : splitItems(list))
        if (sameText(item, name) || sameText(bare(item), bare(name)))
            return true;
    return false;
}

} // namespace

// Returns the leading "distinct" or "top n [percent]" and, when list is given, puts the field list
// there. For "select top 10 percent A.X from T" the result is "top 10 percent" and the list is
// "A.X". Without a FROM the whole text is taken as the head, and without either clause the result
// is empty.
QString TWDataEngine::SelectClause(const QString& tcSelect, QString* list)
{
    const QString select = tcSelect.trimmed();
    int from = xb::sql::findKeyword(select, u"from");
    QString head = (from < 0 ? select : select.left(from)).trimmed();
    if (head.startsWith(QLatin1String("select"), Qt::CaseInsensitive))
        head = head.mid(6).trimmed();
    QString clause;
    const QStringList words = head.split(u' ', Qt::SkipEmptyParts);
    int skip = 0;
    if (!words.isEmpty() && sameText(words[0], QStringLiteral("distinct"))) {
        clause = QStringLiteral("distinct");
        skip = 1;
    } else if (words.size() > 1 && sameText(words[0], QStringLiteral("top"))) {
        clause = QStringLiteral("top ") + words[1];
        skip = 2;
        if (words.size() > 2 && sameText(words[2], QStringLiteral("percent"))) {
            clause += QStringLiteral(" percent");
            skip = 3;
        }
    }
    if (list) {
        // The skipped words are cut off the head one after another instead of joining the
        // remaining words again, because a join would change runs of blanks inside the field list.
        QString rest = head;
        for (int i = 0; i < skip; ++i)
            rest = rest.mid(rest.indexOf(words[i], 0, Qt::CaseInsensitive) + words[i].size()).trimmed();
        *list = rest;
    }
    return clause;
}

QString TWDataEngine::StripFields(const QString& tcFields, const QString& tcAlias)
{
    TWUtility* u = utility();
    // The point belongs to the prefix, so that alias A does not also claim the fields of a table
    // AB.
    const QString prefix = tcAlias.trimmed() + u'.';
    QStringList kept;
    for (const QString& item : splitItems(tcFields)) {
        // The output name after AS is left out of the test only; an item that is kept goes into
        // the result whole, with its AS part.
        const int as = asPosition(item);
        const QString expr = (as < 0 ? item : item.left(as)).trimmed();
        if (expr.isEmpty())
            continue;
        auto names = xb::Array::make(1);
        const int n = u ? u->FieldsInExpr(Value(names), Value(expr)) : 0;
        // An item that reads several fields goes to the table of its first field name, so it lands
        // in one table's list. An item in which no field is found, such as a constant, is dropped.
        const bool keep = (n > 1 && names->get(1).toString().startsWith(prefix, Qt::CaseInsensitive))
                          || (n == 1 && expr.startsWith(prefix, Qt::CaseInsensitive));
        if (keep)
            kept << item;
    }
    return kept.join(u',');
}

// Works on the caller's array in place: one row per table, with the alias in column 1, the
// comma-separated fields in column 2 and the local cursor's name in column 9. The table's own
// fields are added first. Then the fields named in the join expression go to the tables that
// already have a row.
void TWDataEngine::AddFieldsToList(const QString& tcAlias, const QString& tcFields, const QString& tcJoinExpr,
                                   const Value& taTables)
{
    xb::ArrayPtr list = taTables.toArray();
    if (!list)
        return;
    if (list->cols() < 10)
        list->redimension(qMax(1, list->rows()), 10);
    // Rows count from 1, so 0 can stand for "not listed" and the callers test the result directly
    // as a condition.
    auto rowOf = [&](const QString& alias) {
        for (int r = 1; r <= list->rows(); ++r)
            if (list->get(r, 1).isText() && sameText(list->get(r, 1).toString().trimmed(), alias.trimmed()))
                return r;
        return 0;
    };
    auto addItem = [&](int row, const QString& item) {
        // A list of "*" already brings every field, and a field that is listed already is not
        // added twice. Everything else is appended behind a comma.
        QString fields = list->get(row, 2).isText() ? list->get(row, 2).toString() : QString();
        if (fields.trimmed() == u"*" || listHolds(fields, item, m_cNameDelimiters))
            return;
        list->set(row, 2, Value(fields.isEmpty() ? item : fields + u',' + item));
    };
    const QString items = StripFields(tcFields, tcAlias);
    if (const int row = rowOf(tcAlias)) {
        for (const QString& item : splitItems(items))
            addItem(row, item);
    } else {
        // An array fresh from its caller has one row without an alias. That row is filled instead
        // of adding a second one, which would leave an empty table entry at the top.
        const bool firstEmpty = list->rows() == 1 && !list->get(1, 1).isText();
        const int newRow = firstEmpty ? 1 : list->rows() + 1;
        if (!firstEmpty)
            list->appendRow();
        TWUtility* u = utility();
        const QString cursor = IsCursorLocal(tcAlias) ? tcAlias + QStringLiteral("CURSOR")
                                                      : (u ? u->GetValidName(Value(tcAlias)) : tcAlias);
        list->setRow(newRow, {Value(tcAlias), Value(items), Value(QString()), Value(0), Value(0), Value(QString()),
                           Value(0), Value(0), Value(cursor), Value(false)});
    }
    if (tcJoinExpr.trimmed().isEmpty())
        return;
    // The join expression's parts at its top-level ANDs; the names of each
    // side go to the lists of the tables already listed.
    QStringList parts;
    // end receives the place behind the found AND, where the next part starts. "A.ID = B.ID and
    // B.K = C.K" gives the two comparisons as parts, and an expression without AND gives itself as
    // the only part.
    int start = 0, end = 0;
    for (int at = xb::sql::findKeyword(tcJoinExpr, u"and", 0, &end); at >= 0;
         at = xb::sql::findKeyword(tcJoinExpr, u"and", end, &end)) {
        parts << tcJoinExpr.mid(start, at - start);
        start = end;
    }
    parts << tcJoinExpr.mid(start);
    TWUtility* u = utility();
    for (const QString& part : parts) {
        // Each part is split at its first "=" outside literals, and a part without one is searched
        // as a single side. For "A.ID = B.ID" the name A.ID goes to the row of A and B.ID to the
        // row of B.
        int eq = -1;
        for (const ScanToken& t : xb::sql::scanSql(part))
            if (t.kind == ScanToken::Punct && part[t.pos] == u'=') {
                eq = t.pos;
                break;
            }
        const QStringList sides = eq < 0 ? QStringList{part.trimmed()}
                                         : QStringList{part.left(eq).trimmed(), part.mid(eq + 1).trimmed()};
        for (const QString& side : sides) {
            if (side.isEmpty() || !u)
                continue;
            auto names = xb::Array::make(1);
            const int n = u->FieldsInExpr(Value(names), Value(side));
            for (int i = 1; i <= n; ++i) {
                const QString name = names->get(i).toString();
                // The text before the first point is the table's alias. Names of tables without a
                // row are passed over, so a join never adds a table to the array.
                if (const int row = rowOf(name.section(u'.', 0, 0)))
                    addItem(row, name);
            }
        }
    }
}

QString TWDataEngine::ConvertToLocalFieldName(const QString& tcExpr, const Value& toField)
{
    TWUtility* u = utility();
    auto* f = qobject_cast<TWRField*>(toField.toObject());
    if (!u || !f)
        return tcExpr;
    auto valid = [&](const QString& s) { return u->GetValidName(Value(s)); };
    // Without an output expression the local column carries the valid form of the name itself, so
    // nothing inside the text has to be searched.
    if (f->m_cOutputExpr.trimmed().isEmpty())
        return valid(tcExpr);
    QString expr = tcExpr;
    auto rename = [&](const QString& name) {
        if (name.isEmpty())
            return;
        // The qualified name is replaced before its part behind the point. In the other order the
        // part could already have changed inside the full name, which would then no longer be
        // found.
        expr.replace(name, valid(name), Qt::CaseInsensitive);
        const QString part = name.section(u'.', 1);
        if (!part.isEmpty())
            expr.replace(part, valid(part), Qt::CaseInsensitive);
    };
    if (f->m_lCalculated) {
        for (const QString& source : f->calcFieldList())
            rename(source);
    } else {
        rename(f->get_cFieldName().trimmed());
    }
    return expr;
}

// Turns a condition whose values are expressions into one with plain values: the texts are
// evaluated, stored as values, and the condition is calculated again. The result is false when
// toCondition is no condition or when evaluating or calculating throws.
bool TWDataEngine::HandleExpressionCondition(const Value& toCondition)
{
    auto* c = qobject_cast<TWCondition*>(toCondition.toObject());
    if (!c)
        return false;
    const xb::ArrayPtr texts = c->acValues();
    const QString first = texts && texts->count() >= 1 && texts->get(1).isText() ? texts->get(1).toString() : QString();
    // The type changes before CalcCondition runs, so the condition is calculated from values.
    // ConvertToLocalFilter, which CreateLocalFiltersForTable calls next, then also sees a plain
    // value condition and does not evaluate it a second time.
    c->m_cValueType = valueTypeText("STR_VALUE_TYPE_VALUE");
    try {
        xb::ArrayPtr values = c->aValues();
        if (!values || values->cols() < 1)
            values = xb::Array::make(1, 2);
        values->set(1, 1, xb::lang::evaluate(first));
        // A second value is taken only when there are exactly two texts. The array gets its second
        // row first, because a one-row array has no place for it.
        if (texts && texts->count() == 2) {
            if (values->rows() < 2)
                values->resizeRows(2);
            values->set(2, 1, xb::lang::evaluate(texts->get(2).toString()));
        }
        c->setAValues(values);
        c->m_cDisplay.clear();
        c->CalcCondition();
    } catch (const std::exception&) {
        // Failed and successful attempts both count, so m_evaluations tells that an evaluation
        // took place and m_lastEvaluationOk how the last one ended.
        ++m_evaluations;
        m_lastEvaluationOk = false;
        return false;
    }
    ++m_evaluations;
    m_lastEvaluationOk = true;
    return true;
}

// Returns the condition's SQL with the field replaced by its local name under tcNewAlias, or
// without a qualifier when that alias is empty. The condition itself is changed on the way: it
// stays marked as local and with m_lCase off, and its SQL may have been calculated again.
QString TWDataEngine::ConvertToLocalFilter(const QString& tcField, const Value& toCondition, const QString& tcNewAlias)
{
    auto* c = qobject_cast<TWCondition*>(toCondition.toObject());
    if (!c)
        return QString();
    TWRMetaData* fs = fields();
    const Value fv = fs ? fs->Item(Value(tcField)) : Value::null();
    auto* f = qobject_cast<TWRField*>(fv.toObject());
    const QString alias = tcField.section(u'.', 0, 0);
    const QString prefix = tcNewAlias.isEmpty() ? QString() : tcNewAlias + u'.';
    // Literals written for a server (apostrophes doubled) are not literals
    // of the local language: a condition written for a server is written
    // again for local data.
    const bool wasServerText = !c->m_lLocalData;
    const bool serverCase = c->m_lCase;
    c->m_lLocalData = true;
    c->m_lCase = false;
    const QString fieldExpr = f ? f->get_cFieldExpr() : QString();
    // While the condition is calculated its field expression is the plain field name, because the
    // last line searches the SQL for exactly tcField. The real expression is put back once the
    // calculation is done.
    if (f && tcField != fieldExpr)
        c->m_cFieldExpr = tcField;
    const bool isExpr = isValueType(c, "STR_VALUE_TYPE_EXPR");
    if (f && !isExpr) {
        const QStringList sources = f->calcFieldList();
        const QString type = f->get_cFieldType().trimmed().toUpper();
        const QString cls = f->get_cClass().trimmed().toUpper();
        // A field calculated from other sources, or a date, time, logical or memo field of no
        // class or a TWDATE class, is calculated again even if the condition was already local.
        // Other fields need it only when their literals were written for a server.
        if (sources.size() > 1 || (sources.size() == 1 && !sameText(sources.first(), tcField))
            || (QStringList{"D", "T", "L", "M"}.contains(type) && (cls.isEmpty() || cls.startsWith(u"TWDATE")))) {
            c->CalcCondition();
        } else if (wasServerText) {
            // The same comparison, only its literals in the local form.
            c->m_lCase = serverCase;
            c->CalcCondition();
            c->m_lCase = false;
        }
    } else if (isExpr) {
        HandleExpressionCondition(toCondition);
    }
    if (f)
        c->m_cFieldExpr = fieldExpr;
    QString local = tcField;
    if (f && f->get_cClass().trimmed().isEmpty() && (f->m_lCalculated || !f->m_cOutputExpr.trimmed().isEmpty()))
        local = f->m_cOutputExpr.trimmed().isEmpty() ? tcField : f->m_cOutputExpr.trimmed();
    // The alias can appear in its valid form after the renaming or still as it was given, so both
    // spellings are replaced. With alias A and new alias T, "A.X" ends as "T.X".
    local = requalify(ConvertToLocalFieldName(local, fv), utility() ? utility()->GetValidName(Value(alias)) : alias,
                      prefix);
    local = requalify(local, alias, prefix);
    return xb::sql::replaceIdentifier(c->m_cSQLCondition, tcField, local);
}

// Rewrites the filter text of one table, or of all tables when tcAlias is empty, for local data.
// Conditions are replaced one by one, then the table name after FROM, and last the delimited names
// that are still left.
QString TWDataEngine::CreateLocalFiltersForTable(const QString& tcText, const QString& tcAlias,
                                                 const QString& tcNewAlias)
{
    TWQueryEngine* q = query();
    QString text = tcText;
    const QString prefix = tcNewAlias.isEmpty() ? QString() : tcNewAlias + u'.';
    for (int i = 1; q && i <= q->nConditions(); ++i) {
        const Value cv = q->GetCondition(i);
        auto* c = qobject_cast<TWCondition*>(cv.toObject());
        if (!c || c->m_lRemove)
            continue;
        const QString field = c->m_cFieldName.trimmed();
        const QString alias = field.section(u'.', 0, 0);
        if (!tcAlias.isEmpty() && !sameText(alias, tcAlias))
            continue;
        if (isValueType(c, "STR_VALUE_TYPE_EXPR")) {
            c->m_lLocalData = IsCursorLocal(alias);
            // An expression that cannot be evaluated ends the loop. The conditions after it keep
            // their text, while the table name and the delimited names are still converted.
            if (!HandleExpressionCondition(cv))
                break;
        }
        // The SQL is taken before ConvertToLocalFilter, which may calculate the condition again.
        // The filter text still holds the earlier wording, and that is what must be found.
        const QString sql = c->m_cSQLCondition;
        const QString local = ConvertToLocalFilter(field, cv, tcNewAlias);
        const QString prefixed = requalify(sql, alias, prefix);
        // The condition is looked for as stored, then with the new alias, then without any
        // qualifier, since the text may already have been requalified by the time it arrives here.
        if (!sql.isEmpty() && text.contains(sql))
            text.replace(sql, local);
        else if (!prefixed.isEmpty() && text.contains(prefixed))
            text.replace(prefixed, local);
        else if (!sql.isEmpty())
            text.replace(requalify(sql, alias, QString()), requalify(local, tcNewAlias, QString()));
    }
    if (!tcNewAlias.isEmpty() && !tcAlias.isEmpty())
        text = xb::sql::replaceTableAfterFrom(text, tcAlias, tcNewAlias);
    // Delimited dictionary names become their valid names.
    const QChar open = m_cNameDelimiters.isEmpty() ? QChar(u'"') : m_cNameDelimiters.at(0);
    // With "[]" the names open with the first and close with the last character; with a single
    // character both are the same, which is why the closing one is searched from a + 1.
    const QChar close = m_cNameDelimiters.isEmpty() ? QChar(u'"') : m_cNameDelimiters.back();
    TWRMetaData* fs = fields();
    TWUtility* u = utility();
    for (int from = 0;;) {
        const int a = text.indexOf(open, from);
        const int b = a < 0 ? -1 : text.indexOf(close, a + 1);
        if (b < 0)
            break;
        // The name is looked up together with its delimiters. One the dictionary does not know
        // keeps them, as it may be a quoted text.
        const QString name = text.mid(a, b - a + 1);
        if (fs && u && fs->Item(Value(name)).toObject()) {
            const QString valid = u->GetValidName(Value(name));
            text.replace(name, valid);
            // The search goes on behind the inserted name, so text that has just been converted is
            // not read again.
            from = a + int(valid.size());
        } else {
            from = b + 1;
        }
    }
    return text;
}

/*
 * Builds lists of queryable fields, with their captions, types, masks and index keys, and of the
 * relations that join their tables. On the field side FillCollection lets GetTables walk from a
 * main alias into m_aTables, unless that list already starts with an entry, and GetFields then
 * turns each entry into TWField items. The relation side reads either the current database's
 * persistent relations or those set between open work areas. Details come from an optional manager
 * object, the database and directives in its comments. Both sides work on the session's work
 * areas, and the field side also switches the current database.
 */
#include "twquery/twfieldcollection.h"

#include "twquery/twcondition.h"

#include "platform/lang/evaluator.h"
#include "platform/lang/settings.h"
#include "platform/lang/variables.h"
#include "platform/table/database.h"
#include "platform/table/session.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>

#include <optional>

#include <algorithm>

using xb::Array;
using xb::ArrayPtr;
using xb::Value;

// The class names and the library text match what the two collection constructors put in
// m_cItemClass and m_cItemLibrary, so a renamed class has to change in both places.
XB_REGISTER_CLASS(TWField, "twquery");
XB_REGISTER_CLASS(TWRelation, "twquery");
XB_REGISTER_CLASS(TWFieldCollection, "twquery");
XB_REGISTER_CLASS(TWRelationCollection, "twquery");

namespace {

QString quotedPart(const QString& s)
{
    // Quotes appear just around a part that holds a space, so TWFieldKey makes orders.qty but
    // "order items".qty. Code that looks up a table or field by such a part has to take the quotes
    // off first, as GetFieldCaption does.
    return s.contains(u' ') ? u'"' + s + u'"' : s;
}

QString sourceName(const QString& path)
{
    QString name = path;
    // Both kinds of slash count, and the later one wins, so C:\data\orders.dbf gives orders. A dot
    // in first place is not taken for the start of an extension.
    const int slash = int(qMax(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\')));
    name = name.mid(slash + 1);
    const int dot = int(name.lastIndexOf(u'.'));
    return dot > 0 ? name.left(dot) : name;
}

// "CUST_NO" -> "Cust No".
QString properWords(QString s)
{
    s.replace(u'_', u' ');
    // Only a space starts a new word, and the other letters are lowered, so ORDER_ITEMS gives
    // Order Items but O'NEIL gives O'neil.
    bool start = true;
    for (QChar& c : s) {
        c = start ? c.toUpper() : c.toLower();
        start = c == u' ';
    }
    return s;
}

// The alias a table list entry stands for.
QString aliasOfEntry(const QString& entry)
{
    const int bang = int(entry.indexOf(u'!'));
    // An entry may carry a database, a path, an extension and quotes: sales!order items.dbf ends
    // as ORDER_ITEMS, and 2024 as A2024. The result has to equal the alias under which the table
    // gets opened, since GetFields looks the work area up by it.
    QString alias = sourceName(bang >= 0 ? entry.mid(bang + 1) : entry).toUpper();
    alias.remove(u'"');
    alias.replace(u' ', u'_');
    if (!alias.isEmpty() && !alias.at(0).isLetter())
        alias.prepend(u'A');
    return alias;
}

// The first line of a comment that holds the directive, with the directive
// taken out and the rest trimmed; empty when no line holds it.
QString directive(const QString& comment, const QString& word, bool* found = nullptr)
{
    for (const QString& line : comment.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")))) {
        // Later lines with the same word are ignored. A directive with nothing after it and a
        // missing one both return an empty text, and found is what tells them apart.
        const int at = int(line.indexOf(word, 0, Qt::CaseInsensitive));
        if (at >= 0) {
            if (found)
                *found = true;
            QString rest = line;
            rest.remove(at, word.size());
            return rest.trimmed();
        }
    }
    if (found)
        *found = false;
    return QString();
}

QString defaultInputMask(QChar type, int width, int decimals)
{
    const xb::LangSettings& s = xb::langSettings();
    switch (type.unicode()) {
    case 'N':
    case 'F':
    case 'I':
    case 'B':
    case 'Y': {
        // The width of N and F includes the decimal point and the decimals, so width 8 with 2
        // decimals leaves 8 - 3 = 5 whole digits and gives 99999.99. The other numeric types get
        // 20 whole digits whatever their width. At least one whole digit remains even when the
        // decimals use up the width.
        const int whole = (type == u'N' || type == u'F') ? width - (decimals > 0 ? decimals + 1 : 0) : 20;
        QString mask(qMax(1, whole), u'9');
        if (decimals > 0)
            mask += u'.' + QString(decimals, u'9');
        return mask;
    }
    case 'D':
        return s.century ? QStringLiteral("99/99/9999") : QStringLiteral("99/99/99");
    case 'T': {
        // Starting from the date mask makes the century setting apply here too. With century,
        // seconds and a 12-hour clock the result is 99/99/9999 99:99:99 PM.
        QString mask = defaultInputMask(u'D', 0, 0) + QStringLiteral(" 99:99");
        if (s.seconds)
            mask += QStringLiteral(":99");
        if (!s.hours24)
            mask += QStringLiteral(" PM");
        return mask;
    }
    case 'L':
        return QStringLiteral("Y");
    default:
        return QString();
    }
}

xb::WorkArea* areaOf(const QString& alias)
{
    return alias.isEmpty() ? nullptr : xb::currentSession().findAlias(alias);
}

// The callers in this file ignore the result and look the alias up again afterwards, so an area
// that can be found is what counts as opened.
bool openThrough(const Value& filter, const QString& name, bool noData)
{
    QObject* f = filter.toObject();
    if (!f)
        return false;
    Value ok;
    xb::tryCallMethod(f, u"OpenCursor", {Value(name), Value(noData)}, &ok);
    // The message is emptied after success and failure alike, so a table that could not be opened
    // while a list is built does not leave its error on the filter object.
    if (xb::hasProperty(f, u"cErrorMessage"))
        xb::setProperty(f, u"cErrorMessage", Value(QString()));
    return ok.toBool();
}

// A key of the manager's object (asked by name and type, or by id), null
// without a manager or an answer.
Value metaKey(const Value& meta, const QString& object, const QString& type, const QString& key)
{
    Value v = Value::null();
    QObject* m = meta.toObject();
    if (!m || !xb::tryCallMethod(m, u"readKey", {Value(object), Value(type), Value(key)}, &v))
        return Value::null();
    return v;
}

Value metaKeyById(const Value& meta, int id, const QString& key)
{
    Value v = Value::null();
    QObject* m = meta.toObject();
    if (!m || !xb::tryCallMethod(m, u"readKeyById", {Value(id), Value(key)}, &v))
        return Value::null();
    return v;
}

QString textOf(const Value& v)
{
    // Null and empty text become the same here. Where no answer must differ from a negative one,
    // as in IsFieldInSet, the code reads the key with metaKey instead.
    return v.isNull() ? QString() : v.toString();
}

QString metaText(const Value& meta, const QString& object, const QString& type, const QString& key)
{
    return textOf(metaKey(meta, object, type, key));
}

// The manager's debug mode is off while a list is built, and put back.
class DebugModeOff {
public:
    explicit DebugModeOff(const Value& meta) : m_meta(meta.toObject())
    {
        if (m_meta && xb::hasProperty(m_meta, u"lDebugMode")) {
            m_saved = xb::getProperty(m_meta, u"lDebugMode");
            xb::setProperty(m_meta, u"lDebugMode", Value(false));
        } else {
            // A null m_meta also tells the destructor that there is nothing to put back. Otherwise
            // the bare pointer is used again at the end of the scope, so the manager has to
            // outlive this object. Nested use, as in the recursive GetTables, works because an
            // inner object saves and restores false and the outermost one restores the real value.
            m_meta = nullptr;
        }
    }
    ~DebugModeOff()
    {
        if (m_meta)
            xb::setProperty(m_meta, u"lDebugMode", m_saved);
    }
    // A copy would put the saved mode back a second time, possibly too early.
    DebugModeOff(const DebugModeOff&) = delete;
    DebugModeOff& operator=(const DebugModeOff&) = delete;

private:
    QObject* m_meta;
    Value m_saved;
};

} // namespace

QString TWFieldKey(const QString& table, const QString& field)
{
    return quotedPart(table) + u'.' + quotedPart(field);
}

// --- field collection ------------------------------------------------------------

TWFieldCollection::TWFieldCollection(QObject* parent) : TWCollectionOneClass(parent), m_aTables(Array::make(1))
{
    m_cItemClass = QStringLiteral("TWField");
    m_cItemLibrary = QStringLiteral("twquery");
    // One blank element is the list's empty state. FillCollection takes it as the sign that the
    // tables still have to be found.
    m_aTables->set(1, Value(QString()));
}

void TWFieldCollection::setATables(const ArrayPtr& a)
{
    if (a) {
        // The list may be a plain one of table entries or have rows of caption and alias;
        // GetFields reads both shapes. GetFields also removes entries that gave no field, so the
        // list can be shorter after a fill.
        m_aTables = a;
    } else {
        // Null resets the list to its empty state, so the other methods can read the first element
        // without testing the pointer.
        m_aTables = Array::make(1);
        m_aTables->set(1, Value(QString()));
    }
}

Value TWFieldCollection::AddItem(const Value& tuFirst, const Value& tuSecond, const Value& tuThird)
{
    // A key that is already present returns its item and makes no second one. When GetFields meets
    // the same field again, it therefore overwrites the details of the existing item.
    if (tuFirst.isText()) {
        const Value existing = Item(tuFirst);
        if (existing.isObject())
            return existing;
    }
    const Value item = TWCollectionOneClass::AddItem(tuFirst, tuSecond, tuThird);
    if (auto* f = qobject_cast<TWField*>(item.toObject())) {
        // When the first argument is not text, the name is taken from the second. Name and
        // expression are filled in just where they are still empty, so values set while the item
        // was created stay.
        const QString name = tuFirst.isText() ? tuFirst.toString() : tuSecond.toString();
        if (f->m_cFieldName.isEmpty())
            f->m_cFieldName = name;
        if (f->m_cFieldExpr.isEmpty())
            f->m_cFieldExpr = name;
    }
    return item;
}

void TWFieldCollection::Clear()
{
    TWCollectionOneClass::Clear();
    // The table list goes along with the items, so the next FillCollection walks from its main
    // alias again.
    m_aTables = Array::make(1);
    m_aTables->set(1, Value(QString()));
}

QString TWFieldCollection::SetExact(const QString& tcOnOff)
{
    xb::LangSettings& s = xb::langSettings();
    // The old state comes back as the same ON or OFF that this method accepts, so a caller can
    // restore it by passing it in. The setting is shared by the whole language runtime and not
    // held by this collection. Any text other than ON switches it off.
    const QString previous = s.exact ? QStringLiteral("ON") : QStringLiteral("OFF");
    s.exact = tcOnOff.trimmed().compare(u"ON", Qt::CaseInsensitive) == 0;
    return previous;
}

Value TWFieldCollection::InExpr(const QString& tcField, const QString& tcExpr, bool tlPosn, bool tlTable)
{
    // Positions are counted from 1, so that 0 can mean not found: CITY in UPPER(CITY) gives 7.
    auto answer = [&](qsizetype at) { return tlPosn ? Value(int(at + 1)) : Value(true); };
    if (tcField.isEmpty())
        return tlPosn ? Value(0) : Value(false);
    // A side of the name is checked for a word boundary only if the name has a letter or digit
    // there. A quoted name brings its own boundary and needs no check.
    const bool testBefore = tcField.front().isLetterOrNumber();
    const bool testAfter = tcField.back().isLetterOrNumber();
    qsizetype at = 0;
    while ((at = tcExpr.indexOf(tcField, at, Qt::CaseInsensitive)) >= 0) {
        const qsizetype end = at + tcField.size();
        if (at == 0 && end == tcExpr.size())
            return answer(at);
        const QChar after = end < tcExpr.size() ? tcExpr.at(end) : QChar(u' ');
        bool ok = true;
        // A bracket after the name makes it a function or an array, and a period makes it an
        // alias, so neither is the field asked for. With tlTable the name is itself a table and
        // the period is allowed: ORDERS is then found in ORDERS.ID.
        if (testAfter)
            ok = !(after.isLetterOrNumber() || after == u'_' || after == u'(' || after == u'['
                   || (after == u'.' && !tlTable));
        if (ok && testBefore && at > 0) {
            // A period in front is no obstacle, so CITY is found in CUSTOMER.CITY but not in
            // OLD_CITY.
            const QChar before = tcExpr.at(at - 1);
            ok = !(before.isLetterOrNumber() || before == u'_');
        }
        if (ok)
            return answer(at);
        // A rejected place does not end the search. In XCITY+CITY the hit at index 1 fails because
        // of the X, and the one at index 6 is accepted.
        ++at;
    }
    return tlPosn ? Value(0) : Value(false);
}

QString TWFieldCollection::GetFieldCaption(const QString& tcField, const QString& tcType, const QString& tcDBC,
                                           const Value& toMeta)
{
    // The sources are tried in turn until one gives text: the manager, the caption stored in the
    // database, and last the field name itself, so that CUSTOMER.CUST_NO becomes Cust No.
    const int dot = int(tcField.indexOf(u'.'));
    const QString table = dot >= 0 ? tcField.left(dot) : QString();
    const QString field = dot >= 0 ? tcField.mid(dot + 1) : tcField;
    QString caption;
    if (toMeta.isObject()) {
        const QString object = tcDBC + u'!' + tcField;
        caption = metaText(toMeta, object, tcType, QStringLiteral("DXEcDlgCaptn")).trimmed();
        // The manager's second caption key is asked just for calculated fields and for fields
        // without a database. For a field of a database table the stored caption below comes next
        // instead.
        if (caption.isEmpty() && (tcType.compare(u"User", Qt::CaseInsensitive) == 0 || tcDBC.isEmpty()))
            caption = metaText(toMeta, object, tcType, QStringLiteral("CBcCaption")).trimmed();
    }
    if (caption.isEmpty() && tcType.compare(u"Field", Qt::CaseInsensitive) == 0 && !tcDBC.isEmpty()) {
        if (const xb::DatabasePtr db = xb::findDatabase(tcDBC)) {
            if (const xb::DatabaseTable* t = db->table(QString(table).remove(u'"')))
                if (const xb::DatabaseField* f = t->field(QString(field).remove(u'"')))
                    caption = f->caption.trimmed();
        }
    }
    if (caption.isEmpty())
        caption = properWords(QString(field).remove(u'"')).trimmed();
    return caption;
}

bool TWFieldCollection::IsFieldInSet(const QString& tcField, const QString& tcFieldType, const QString& tcDBC,
                                     const QString& tcComment, const Value& toMeta, bool tlCalculated)
{
    // This test stands first, so neither the manager nor a comment can bring a field of type G
    // into the set.
    if (tcFieldType.startsWith(u'G', Qt::CaseInsensitive))
        return false;
    Value opinion = Value::null();
    const QString type = tlCalculated ? QStringLiteral("User") : QStringLiteral("Field");
    if (QObject* meta = toMeta.toObject()) {
        // The cVersion property tells two manager interfaces apart. With it, keys are read by
        // object name; without it, an object id must be fetched first, and 0 means that the object
        // is unknown.
        if (xb::hasProperty(meta, u"cVersion")) {
            const QString object = tcDBC + u'!' + tcField;
            opinion = metaKey(toMeta, object, type, QStringLiteral("TDTFilter"));
            // The second key is asked only when the first gave null, so an explicit false in
            // TDTFilter is not overruled.
            if (opinion.isNull())
                opinion = metaKey(toMeta, object, type, QStringLiteral("DXElSearch"));
        } else if (!tcDBC.isEmpty()) {
            // The older manager is asked by object id.
            Value id = Value(0);
            if (!xb::tryCallMethod(meta, u"objectId", {Value(tcDBC), Value(type), Value(tcField)}, &id))
                id = Value(0);
            if (id.toInt() != 0) {
                opinion = metaKeyById(toMeta, int(id.toInt()), QStringLiteral("TDTFilter"));
                if (opinion.isNull())
                    opinion = metaKeyById(toMeta, int(id.toInt()), QStringLiteral("XElFilter"));
            }
        }
    }
    // Only a logical value counts as the manager's decision and then outranks the comment. Null or
    // a value of another type leaves the decision to the NOFILTER directive.
    if (opinion.isLogical())
        return opinion.toBool();
    return !tcComment.contains(QStringLiteral("*:TWQUERY NOFILTER"), Qt::CaseInsensitive);
}

bool TWFieldCollection::fieldInSet(const QString& field, const QString& type, const QString& dbc,
                                   const QString& comment, const Value& meta, bool calculated)
{
    // The test is a replaceable expression. An empty one admits every field, even type G, which is
    // refused in IsFieldInSet and not here. The default text is answered by a direct call without
    // being evaluated, and any other text is evaluated below.
    const QString test = m_cIsFieldInSet.trimmed();
    if (test.isEmpty())
        return true;
    if (test == defaultFieldInSetTest())
        return IsFieldInSet(field, type, dbc, comment.toUpper(), meta, calculated);
    try {
        // The candidate's details under the names the default test uses.
        xb::VarTable names;
        names.define(QStringLiteral("lcTableField"), Value(field));
        names.define(QStringLiteral("lcFieldType"), Value(type));
        names.define(QStringLiteral("lcDBC"), Value(dbc));
        names.define(QStringLiteral("lcComment"), Value(comment));
        names.define(QStringLiteral("toMeta"), meta);
        names.define(QStringLiteral("llCalculated"), Value(calculated));
        xb::lang::Env env;
        // With the collection as self and as the WITH object, a custom test can reach its members
        // as well as the locals defined above.
        env.self = this;
        env.withObject = this;
        env.locals = &names;
        return xb::lang::Expression(test).evaluate(env).toBool();
    } catch (const xb::Error&) {
        // A test that cannot be parsed or evaluated admits the field, so a mistake in it shows up
        // as too many fields and not as an empty list.
        return true;
    }
}

QString TWFieldCollection::GetTableCaption(const QString& tcAlias, const QString& tcTable, const QString& tcType,
                                           const QString& tcDBC, const Value& toMeta)
{
    QString caption;
    // With a manager present the comment directive is not read, even if both manager keys are
    // empty; the caption then comes from the alias. Without one, a comment line *:TWQUERY CAPTION
    // Open Orders gives Open Orders.
    if (toMeta.isObject()) {
        const QString object = tcDBC + u'!' + tcTable;
        caption = metaText(toMeta, object, tcType, QStringLiteral("DXEcDescript")).trimmed();
        if (caption.isEmpty())
            caption = metaText(toMeta, object, tcType, QStringLiteral("CBcCaption")).trimmed();
    } else if (!tcDBC.isEmpty()) {
        if (const xb::DatabasePtr db = xb::findDatabase(tcDBC)) {
            if (const xb::DatabaseTable* t = db->table(tcTable))
                caption = directive(t->comment, QStringLiteral("*:TWQUERY CAPTION"));
        }
    }
    if (caption.isEmpty())
        caption = properWords(tcAlias);
    return caption;
}

void TWFieldCollection::GetTables(const QString& tcMainAlias, int tnMethod, const Value& toMeta,
                                  const Value& toFilter, const Value& tcAlias)
{
    DebugModeOff debug(toMeta);
    // A text in tcAlias marks a call that this method makes to itself. Just the outermost call
    // resets m_walked and m_aTables, which the inner calls go on filling.
    const bool first = !tcAlias.isText();
    if (first) {
        m_walked.clear();
        m_aTables = Array::make(1);
        m_aTables->set(1, Value(QString()));
    }
    const QString alias = (first ? tcMainAlias : tcAlias.toString()).trimmed().toUpper();
    if (alias.isEmpty() || m_walked.contains(alias))
        return;
    // The alias is noted before its relations are followed. With persistent relations, which are
    // walked in both directions, a child would otherwise lead straight back to its parent without
    // end.
    m_walked << alias;

    xb::WorkArea* area = areaOf(alias);
    if (!area) {
        openThrough(toFilter, alias, true);
        area = areaOf(alias);
    }
    if (!area)
        return;
    const QString path = area->table()->path();
    const QString table = sourceName(path);
    const xb::DatabaseTable* stored = nullptr;
    // A cursor is not looked up in a database, so stored stays null for it and the persistent
    // relations below are not followed from it.
    const xb::DatabasePtr db = area->table()->isCursor() ? nullptr : xb::databaseOfFile(path, &stored);
    // GetPersistentRelations reads the current database, so a relation fill that follows works on
    // the one set here unless something else changes it in between.
    if (db)
        xb::setCurrentDatabase(db->name());
    const QString kind = stored && stored->view ? QStringLiteral("View") : QStringLiteral("Table");

    bool excluded = false;
    if (toMeta.isObject()) {
        const Value keep =
            metaKey(toMeta, (db ? db->path() : QString()) + u'!' + table, kind, QStringLiteral("TDTFilter"));
        // Only a logical false excludes the table; a missing or other answer keeps it.
        excluded = keep.isLogical() && !keep.toBool();
    } else {
        excluded = stored && stored->comment.contains(QStringLiteral("*:TWQUERY NOFILTER"), Qt::CaseInsensitive);
    }
    if (!excluded) {
        const QString caption = GetTableCaption(alias, table, kind, db ? db->name() : QString(), toMeta);
        const bool firstRowFree = m_aTables->isTwoDimensional() && m_aTables->get(1, 2).toString().isEmpty();
        // The first table kept turns the one-element list into rows of caption and alias, and
        // later tables append a row. After an excluded main table the blank first row stays and
        // the next table goes into row 2; GetFields steps over the blank one.
        if (!m_aTables->isTwoDimensional()) {
            m_aTables = Array::make(1, 2);
            m_aTables->fill(Value(QString()));
        } else if (!(first && firstRowFree)) {
            m_aTables->appendRow({Value(QString()), Value(QString())});
        }
        const int r = m_aTables->rows();
        m_aTables->set(r, 1, Value(caption));
        m_aTables->set(r, 2, Value(alias));
    } else if (first) {
        // An excluded main table leaves the first row empty.
        m_aTables = Array::make(1, 2);
        m_aTables->fill(Value(QString()));
    }

    // An excluded table is missing from the list, but its relations are still followed, so tables
    // behind it can be reached. Method 1 goes from parent to child along relations set between
    // work areas, method 2 goes both ways along persistent relations, and method 0 stops at the
    // main table.
    if (tnMethod == 1) {
        for (const xb::WorkArea::Relation& rel : area->relations()) {
            if (xb::WorkArea* child = xb::currentSession().areaIfUsed(rel.child))
                GetTables(tcMainAlias, tnMethod, toMeta, toFilter, Value(child->alias()));
        }
    } else if (tnMethod == 2 && db && stored && !stored->view) {
        for (const xb::PersistentRelation& rel : db->relations()) {
            QString other;
            // The relation names tables and not aliases, so it is compared with the table name.
            // The name on the other side is then turned into an alias, Order Items into
            // ORDER_ITEMS, before the walk goes on.
            if (rel.child.compare(table, Qt::CaseInsensitive) == 0)
                other = rel.parent;
            else if (rel.parent.compare(table, Qt::CaseInsensitive) == 0)
                other = rel.child;
            if (!other.isEmpty())
                GetTables(tcMainAlias, tnMethod, toMeta, toFilter, Value(other.toUpper().replace(u' ', u'_')));
        }
    }
}

void TWFieldCollection::GetFields(const Value& toMeta, const Value& toFilter)
{
    DebugModeOff debug(toMeta);
    const bool twoColumns = m_aTables->isTwoDimensional() && m_aTables->cols() >= 2;
    int entry = 1;
    // The limit is read again on each pass because entries can be removed further down.
    while (entry <= (twoColumns ? m_aTables->rows() : m_aTables->count())) {
        const QString text = (twoColumns ? m_aTables->get(entry, 2) : m_aTables->at(entry)).toString().trimmed();
        if (text.isEmpty()) {
            ++entry;
            continue;
        }
        const QString alias = aliasOfEntry(text);
        // A caption given with the entry is used for all fields of this table. An empty one is
        // looked up by addField when the first field needs it, and kept for the rest.
        QString tableCaption = twoColumns ? m_aTables->get(entry, 1).toString() : QString();
        if (QObject* f = toFilter.toObject())
            xb::tryCallMethod(f, u"ShowStatus",
                              {Value(TWQueryText(QStringLiteral("MSG_PROCESSING")).replace(QStringLiteral("<Insert1>"), text))});

        xb::WorkArea* area = areaOf(alias);
        bool openedHere = false;
        if (!area) {
            // The filter object gets the entry as written, with its database or path, while the
            // area is looked up by the alias made from it.
            openThrough(toFilter, text, true);
            area = areaOf(alias);
            openedHere = area != nullptr;
        }
        int added = 0;
        if (area) {
            const QString path = area->table()->path();
            const QString table = sourceName(path);
            const xb::DatabaseTable* stored = nullptr;
            const xb::DatabasePtr db = area->table()->isCursor() ? nullptr : xb::databaseOfFile(path, &stored);
            if (db)
                xb::setCurrentDatabase(db->name());
            const QString dbc = db ? db->name() : QString();
            const QString kind = stored && stored->view ? QStringLiteral("View") : QStringLiteral("Table");
            const QString tableAlias = quotedPart(table);

            // The key of the first index tag that is the name or holds it as a whole word.
            auto keyOf = [&](const QString& name, bool normalized) {
                for (const QString& tagName : area->tagNames()) {
                    const xb::IndexTag* tag = area->tag(tagName);
                    if (!tag)
                        continue;
                    // Calculated fields are compared in normalized form, because their name is
                    // normalized too. What is returned is the tag's expression as defined, in
                    // upper case: CITY with a tag on upper(city) gives UPPER(CITY).
                    const QString expr = (normalized ? tag->normalized : tag->expression).trimmed();
                    if (expr.compare(name, Qt::CaseInsensitive) == 0 || InExpr(name, expr).toBool())
                        return tag->expression.trimmed().toUpper();
                }
                return QString();
            };
            // A new item with what table fields and calculated fields share.
            auto addField = [&](const QString& key, const QString& caption, QChar type, int width, int decimals,
                                QString mask, const QString& format, int order, const QString& keyName,
                                bool normalizedKey) -> TWField* {
                if (tableCaption.isEmpty())
                    tableCaption = GetTableCaption(alias, table, kind, dbc, toMeta);
                auto* item = qobject_cast<TWField*>(AddItem(Value(key)).toObject());
                if (!item)
                    return nullptr;
                ++added;
                // A mask from the database or the manager wins; the one made from type and width
                // is just the fallback.
                if (mask.isEmpty())
                    mask = defaultInputMask(type, width, decimals);
                item->m_cCaption = caption;
                item->m_cFieldName = key;
                item->m_cFieldExpr = key;
                item->m_cFieldType = QString(type);
                item->m_nFieldLen = width;
                item->m_nFieldDec = decimals;
                item->m_cInputMask = mask;
                item->m_cFormat = format;
                item->m_cAlias = tableAlias;
                item->m_nOrder = order;
                item->m_cDatabase = stored ? dbc : QString();
                item->m_cAliasCaption = tableCaption;
                // A table stored in a database is named as sales!orders, while any other table is
                // given by its file path and has an empty m_cDatabase.
                item->m_cCursorPath = stored ? dbc + u'!' + stored->name : path;
                item->m_lAllowValueSelection = type != u'M' && type != u'G' && type != u'L';
                item->m_cKey = keyOf(keyName, normalizedKey);
                // An exclamation mark at the start of the format means upper case input. The flag
                // stays off when the index key already begins with UPPER(, so it is set for the
                // key CITY but not for UPPER(CITY).
                item->m_lUpper = format.startsWith(u'!') && !item->m_cKey.startsWith(QStringLiteral("UPPER("));
                return item;
            };

            int position = 0;
            for (const xb::FieldDef& def : area->table()->fields()) {
                // Counting comes before the tests that skip a field, so m_nOrder is the place in
                // the table: if the second of three fields is left out, the others keep 1 and 3.
                ++position;
                const QString key = TWFieldKey(table, def.name);
                const xb::DatabaseField* storedField = stored ? stored->field(def.name) : nullptr;
                // The case-sensitive search for USEDISPLAYCLASS below relies on this upper case.
                // Class, library and method names taken from directives come out in upper case as
                // well.
                const QString comment = storedField ? storedField->comment.toUpper() : QString();
                if (!fieldInSet(table + u'.' + def.name, QString(QChar::fromLatin1(def.type)), dbc, comment, toMeta))
                    continue;
                const QString caption =
                    GetFieldCaption(table + u'.' + def.name, QStringLiteral("Field"), dbc, toMeta);
                // GetFieldCaption falls back to the field name, so this can be met only by a name
                // that leaves nothing once underscores become blanks and are trimmed.
                if (caption.isEmpty())
                    continue;
                QString mask = storedField ? storedField->inputMask : QString();
                QString format = storedField ? storedField->format : QString();
                if (!stored && toMeta.isObject()) {
                    // The table is not stored in a database, so the manager's object name has
                    // nothing before the exclamation mark, as in !orders.city.
                    const QString object = u'!' + table + u'.' + def.name;
                    mask = metaText(toMeta, object, QStringLiteral("Field"), QStringLiteral("CBmInputMask"));
                    format = metaText(toMeta, object, QStringLiteral("Field"), QStringLiteral("CBmFormat"));
                }
                const QChar type = QChar::fromLatin1(def.type).toUpper();

                QString cls, library, getMethod, setMethod;
                if (storedField) {
                    bool found = false;
                    const QString c = directive(comment, QStringLiteral("*:TWQUERY CLASS"), &found);
                    // A directive *:TWQUERY CLASS MYBOX, MYLIB splits at the first comma into
                    // class MYBOX and library MYLIB. With no name after CLASS, the display class
                    // can still apply.
                    if (found && !c.isEmpty()) {
                        const int comma = int(c.indexOf(u','));
                        cls = comma >= 0 ? c.left(comma).trimmed() : c;
                        library = comma >= 0 ? c.mid(comma + 1).trimmed() : QString();
                    } else if (comment.contains(QStringLiteral("*:TWQUERY USEDISPLAYCLASS"))) {
                        cls = storedField->displayClass;
                        // The stored library path is taken relative to the directory of the
                        // database: /data/sales.dbc with libs/ctl.vcx gives /data/libs/ctl.vcx.
                        library = storedField->displayLibrary.isEmpty()
                                      ? QString()
                                      : QFileInfo(QFileInfo(db->path()).absolutePath() + u'/'
                                                  + storedField->displayLibrary)
                                            .absoluteFilePath();
                    }
                    if (!cls.isEmpty()) {
                        // The two value methods belong to a special control, so their directives
                        // are ignored when no class was found.
                        getMethod = directive(comment, QStringLiteral("*:TWQUERY GETVALUE"));
                        setMethod = directive(comment, QStringLiteral("*:TWQUERY SETVALUE"));
                    }
                }

                TWField* item =
                    addField(key, caption, type, def.width, def.decimals, mask, format, position, def.name, false);
                if (!item)
                    continue;
                item->m_cClass = cls;
                item->m_cLibrary = library;
                item->m_cGetMethod = getMethod;
                item->m_cSetMethod = setMethod;
                // This call comes last, so that whatever overrides it sees the item with its class
                // and methods already set.
                AfterFieldAdded(Value(item), dbc, comment, toMeta);
            }

            // Calculated fields of the table, from the manager's listing.
            if (toMeta.isObject()) {
                const ArrayPtr rows = Array::make(1, 2);
                Value count = Value(0);
                // The table name closed by its period, so that ORDERS does not
                // list the calculated fields of ORDERS_OLD.
                if (!xb::tryCallMethod(toMeta.toObject(), u"listObjects",
                                       {Value(dbc + QStringLiteral("!User ") + table + u'.'),
                                        Value(QStringLiteral("CBmExpr")), Value(rows)},
                                       &count))
                    count = Value(0);
                // The manager writes expressions with the table name, but the area may be open
                // under another alias: with alias O, ORDERS.QTY*2 is tested as O.QTY*2. The
                // look-behind keeps OLD_ORDERS.QTY from being changed, and escaping makes special
                // characters in a name count as themselves.
                const QRegularExpression qualifier(
                    QStringLiteral("(?<![A-Z0-9_])(%1|%2)\\.")
                        .arg(QRegularExpression::escape(tableAlias.toUpper()),
                             QRegularExpression::escape(table.toUpper())));
                const int fieldCount = int(area->table()->fields().size());
                for (int i = 1; i <= count.toInt() && i <= rows->rows(); ++i) {
                    const QString expression = textOf(rows->get(i, 1)).trimmed().toUpper();
                    const QString listed = textOf(rows->get(i, 2)).trimmed();
                    QString name = listed.toUpper();
                    // The listing may name the field with its table, so orders.total ends as
                    // TOTAL.
                    if (name.startsWith(table.toUpper() + u'.'))
                        name = name.mid(table.size() + 1);
                    name = name.section(u'.', 0, 0).trimmed(); // without any extension
                    if (expression.isEmpty() || name.isEmpty())
                        continue;
                    const QString tested = QString(expression).replace(qualifier, alias + u'.');
                    QString testedType;
                    Value value = Value::null();
                    // An expression with no usable type or one that raises an error is skipped.
                    // Without validation testedType stays empty and value null, so the type and
                    // width below have to come from the manager or the defaults.
                    if (m_lValidateCalcFields) {
                        xb::lang::Env env;
                        env.noCalls = true;
                        testedType = xb::lang::typeWithoutCalls(tested, env);
                        if (testedType.isEmpty() || testedType == u"U")
                            continue;
                        try {
                            value = xb::lang::Expression(tested).evaluate(env);
                        } catch (const xb::Error&) {
                            continue;
                        }
                    }
                    const QString tableField = table + u'.' + name;
                    // The last argument makes IsFieldInSet ask the manager for a User object. The
                    // comment is empty, so the NOFILTER directive cannot exclude a calculated
                    // field.
                    if (!fieldInSet(tableField, testedType, dbc, QString(), toMeta, true))
                        continue;
                    const QString caption = GetFieldCaption(tableField, QStringLiteral("User"), dbc, toMeta);
                    if (caption.isEmpty())
                        continue;
                    const QString object = dbc + u'!' + listed;
                    const QString user = QStringLiteral("User");
                    QString type = metaText(toMeta, object, user, QStringLiteral("CBcType")).trimmed().toUpper();
                    if (type.isEmpty())
                        type = testedType;
                    if (type.isEmpty())
                        type = QStringLiteral("C");
                    const QChar letter = type.front();
                    int width = int(metaKey(toMeta, object, user, QStringLiteral("CBnSize")).toInt());
                    if (width <= 0) {
                        if (letter == u'C')
                            width = m_lValidateCalcFields ? qMax(1, int(value.toString().size())) : 10;
                        else if (QStringLiteral("DTYB").contains(letter))
                            width = 8;
                        else
                            width = letter == u'I' ? 4 : 10;
                    }
                    const int decimals = int(metaKey(toMeta, object, user, QStringLiteral("CBnDecimals")).toInt());
                    const QString mask = metaText(toMeta, object, user, QStringLiteral("CBmInputMask")).trimmed();
                    const QString format = metaText(toMeta, object, user, QStringLiteral("CBmFormat")).trimmed();
                    QString keyName;
                    // keyOf compares this name with the normalized tag expressions, so it gets the
                    // same form. If that fails, the plain text is still worth a comparison.
                    try {
                        keyName = xb::lang::normalizeExpression(tested);
                    } catch (const xb::Error&) {
                        keyName = tested;
                    }
                    // Without the alias, O.QTY*2 can match an index tag written as QTY*2.
                    keyName.remove(alias + u'.', Qt::CaseInsensitive);
                    // Calculated fields are numbered after the table's own ones: with five table
                    // fields, the second listed expression gets 5 + 2 = 7.
                    TWField* item = addField(TWFieldKey(table, name), caption, letter, width, decimals, mask, format,
                                             fieldCount + i, keyName, true);
                    if (!item)
                        continue;
                    // addField has put the field key here. It is replaced by the manager's
                    // expression with its table name, not by the form with the alias that was used
                    // for testing.
                    item->m_cFieldExpr = expression;
                    AfterFieldAdded(Value(item), dbc, QString(), toMeta, true);
                }
            }
            // An area that was already in use before this entry stays open.
            if (openedHere)
                xb::currentSession().closeArea(area->number());
        }
        // Pending events run between tables, so other code can act while the list is still being
        // built.
        QCoreApplication::processEvents();
        if (added == 0) {
            // A table that gave no field leaves the list.
            if (twoColumns && m_aTables->rows() > 1)
                m_aTables->removeRow(entry);
            else if (!twoColumns && m_aTables->count() > 1)
                m_aTables->removeRow(entry);
            else
                m_aTables->fill(Value(QString()));
            if (m_aTables->count() == 1 || (twoColumns && m_aTables->rows() == 1 && m_aTables->get(1, 2).isEmpty()))
                break;
            // The index is not advanced here, because removing a row has moved the next table into
            // its place.
            continue;
        }
        ++entry;
    }
}

void TWFieldCollection::FillCollection(const Value& toMeta, const QString& tcMainAlias, int tnMethod,
                                       const Value& toFilter)
{
    xb::devAssert(tnMethod >= 0 && tnMethod <= 2,
                  QStringLiteral("TWFieldCollection.FillCollection: improper tnMethod parameter"));
    // Tables named beforehand take precedence: the walk is skipped, and tcMainAlias and tnMethod
    // then have no effect. The list also survives a fill, so a second one reuses it unless Clear
    // came in between.
    const Value firstTable = m_aTables->at(1);
    if (firstTable.toString().trimmed().isEmpty()) {
        GetTables(tcMainAlias, tnMethod, toMeta, toFilter);
    }
    GetFields(toMeta, toFilter);
}

int TWFieldCollection::GetArray(const Value& taArray, const Value& tcFilter)
{
    if (!taArray.isArray()) {
        raise(QStringLiteral("GetArray"), 11);
        return 0;
    }
    struct Row {
        QString caption, key, tableCaption;
        int order = 0;
        int table = 0;
    };
    QList<Row> rows;
    QStringList tables;
    const QString filter = tcFilter.isText() ? tcFilter.toString().trimmed() : QString();
    std::optional<xb::lang::Expression> test;
    // The filter is parsed once, before the loop, so a text that cannot be parsed ends the call
    // with the caller's array still unchanged.
    try {
        if (!filter.isEmpty())
            test.emplace(filter);
    } catch (const xb::Error&) {
        raise(QStringLiteral("GetArray"), 11);
        return 0;
    }
    for (int i = 1; i <= Count(); ++i) {
        auto* field = this->item<TWField>(i);
        if (!field)
            continue;
        if (test) {
            Value ok;
            try {
                xb::lang::Env env;
                // The filter is evaluated with the field as self and as the WITH object, so it can
                // test that field's properties directly.
                env.self = field;
                env.withObject = field;
                ok = test->evaluate(env);
            } catch (const xb::Error&) {
                ok = Value::null();
            }
            // An evaluation error was turned into null above and ends up here together with
            // results that are not logical. The scan stops, but the rows gathered before are still
            // sorted and returned.
            if (!ok.isLogical()) {
                raise(QStringLiteral("GetArray"), 11);
                break;
            }
            if (!ok.toBool())
                continue;
        }
        Row r;
        r.caption = field->m_cCaption;
        r.key = field->m_cFieldName;
        r.tableCaption = field->m_cAliasCaption.isEmpty() ? properWords(QString(field->m_cAlias).remove(u'"'))
                                                          : field->m_cAliasCaption;
        r.order = field->m_nOrder;
        if (!tables.contains(r.tableCaption))
            tables << r.tableCaption;
        // Tables rank by first appearance in the collection and not by name: if Orders comes
        // before Customers, they get 1 and 2.
        r.table = int(tables.indexOf(r.tableCaption)) + 1;
        rows << r;
    }
    // Absolute order outranks the alphabetical setting. As m_nOrder starts again in each table, it
    // puts the first fields of all tables before the second ones; the default below keeps each
    // table together. Equal rows stay in collection order because the sorts are stable.
    if (m_lSortAbsoluteOrder)
        std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.order < b.order; });
    else if (!m_lSortAlpha)
        std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
            return a.table != b.table ? a.table < b.table : a.order < b.order;
        });
    else
        std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
            return a.caption.compare(b.caption, Qt::CaseInsensitive) < 0;
        });
    const ArrayPtr out = taArray.toArray();
    // The array keeps at least one row, so an empty result is one blank row with a return value of
    // 0. Callers have to go by the returned count and not by the array's size.
    out->redimension(qMax<int>(1, int(rows.size())), 3);
    out->fill(Value(QString()));
    for (int i = 0; i < rows.size(); ++i) {
        out->set(i + 1, 1, Value(rows[i].caption));
        out->set(i + 1, 2, Value(rows[i].key));
        out->set(i + 1, 3, Value(rows[i].tableCaption));
    }
    return int(rows.size());
}

// --- relation collection -------------------------------------------------------------

TWRelationCollection::TWRelationCollection(QObject* parent) : TWCollectionOneClass(parent)
{
    m_cItemClass = QStringLiteral("TWRelation");
    m_cItemLibrary = QStringLiteral("twquery");
}

Value TWRelationCollection::AddItem(const Value& tuFirst, const Value& tuSecond, const Value& tuThird)
{
    Value name = tuFirst;
    // The fill methods call AddItem without arguments and so get Relation 1, Relation 2 and so on,
    // numbered from the current count.
    if (!tuFirst.isObject() && (!tuFirst.isText() || tuFirst.toString().isEmpty()))
        name = Value(QStringLiteral("Relation %1").arg(Count() + 1));
    const Value item = TWCollectionOneClass::AddItem(name, tuSecond, tuThird);
    if (auto* r = qobject_cast<TWRelation*>(item.toObject())) {
        if (r->m_cName.isEmpty())
            r->m_cName = name.isText() ? name.toString() : tuSecond.toString();
    }
    return item;
}

void TWRelationCollection::GetPersistentRelations(bool tlOpenTables, const Value& toFilter)
{
    const xb::DatabasePtr db = xb::currentDatabase();
    // This return comes before Clear, so without a database or relations the items from an earlier
    // fill stay.
    if (!db || db->relations().isEmpty())
        return;
    xb::DataSession& s = xb::currentSession();
    auto aliasOf = [&](const QString& name) -> QString {
        QString alias = name;
        if (!alias.startsWith(u'"') && !alias.startsWith(u'\''))
            alias.replace(u' ', u'_');
        // The name is tried as an alias first, then against the file names of open tables, so
        // ORDERS is also found when it is open as O. Opening the table is the last resort and
        // needs tlOpenTables.
        if (s.findAlias(alias))
            return alias;
        for (const auto& [open, number] : s.usedAliases()) {
            xb::WorkArea* a = s.areaIfUsed(number);
            if (a && sourceName(a->table()->path()).compare(name, Qt::CaseInsensitive) == 0)
                return open;
        }
        if (tlOpenTables) {
            if (toFilter.isObject()) {
                openThrough(toFilter, db->name() + u'!' + name, false);
            } else if (const xb::DatabaseTable* t = db->table(name)) {
                // A table that cannot be opened is no error here. The alias lookup that follows
                // finds nothing, and the relation is left out.
                try {
                    s.use(t->file, alias, 0);
                } catch (const xb::Error&) {
                }
            }
            if (s.findAlias(alias))
                return alias;
        }
        return QString();
    };
    struct Found {
        QString child, parent, childKey, parentKey;
    };
    QList<Found> found;
    for (const xb::PersistentRelation& rel : db->relations()) {
        const QString child = aliasOf(rel.child);
        const QString parent = aliasOf(rel.parent);
        xb::WorkArea* c = child.isEmpty() ? nullptr : s.findAlias(child);
        xb::WorkArea* p = parent.isEmpty() ? nullptr : s.findAlias(parent);
        const xb::IndexTag* ct = c ? c->tag(rel.childTag) : nullptr;
        const xb::IndexTag* pt = p ? p->tag(rel.parentTag) : nullptr;
        // The index expressions serve as the join expressions, so a relation counts only when both
        // tables are open and both named tags exist.
        if (ct && pt)
            found.append({child, parent, ct->expression, pt->expression});
        QCoreApplication::processEvents();
    }
    Clear();
    for (const Found& f : found) {
        auto* r = qobject_cast<TWRelation*>(AddItem().toObject());
        if (!r)
            continue;
        // Here the child is side 1 and the parent side 2, while GetTemporalRelations stores them
        // the other way round. Code that uses these items must not read a direction from the
        // sides.
        r->m_cAlias1 = f.child;
        r->m_cAlias2 = f.parent;
        r->m_cExpression1 = f.childKey;
        r->m_cExpression2 = f.parentKey;
    }
}

void TWRelationCollection::GetTemporalRelations(const QString& tcAlias)
{
    xb::WorkArea* area = areaOf(tcAlias.trimmed());
    if (!area)
        return;
    for (const xb::WorkArea::Relation& rel : area->relations()) {
        xb::WorkArea* child = xb::currentSession().areaIfUsed(rel.child);
        if (!child)
            continue;
        // Deeper relations are added first: with A to B and B to C, the item for B and C precedes
        // the one for A and B. The collection is not cleared here, since that would drop what
        // inner calls added. The descent relies on the relations not forming a circle.
        GetTemporalRelations(child->alias());
        auto* r = qobject_cast<TWRelation*>(AddItem().toObject());
        if (!r)
            continue;
        r->m_cAlias1 = tcAlias.trimmed();
        r->m_cAlias2 = child->alias();
        r->m_cExpression1 = rel.expression;
        r->m_cExpression2 = child->keyExpression();
    }
}

Value TWRelationCollection::FindRelation(const QString& tcParent, const QString& tcChild)
{
    const QString a = tcParent.trimmed().toUpper();
    const QString b = tcChild.trimmed().toUpper();
    for (int i = 1; i <= Count(); ++i) {
        auto* r = item<TWRelation>(i);
        if (!r)
            continue;
        const QString one = r->m_cAlias1.trimmed().toUpper();
        const QString two = r->m_cAlias2.trimmed().toUpper();
        // Either order matches, which is needed because the two fill methods put the parent on
        // different sides. The first match wins, even if the same tables are joined twice.
        if ((one == a && two == b) || (one == b && two == a))
            return Value(static_cast<QObject*>(r));
    }
    return Value::null();
}

int TWRelationCollection::GetRelated(const QString& tcMain, const Value& taArray)
{
    const QString main = tcMain.trimmed().toUpper();
    // Commas on both sides of each name make the search exact: ,CUSTOMER,ORDERS, does not contain
    // ,ORDER, although ORDER is part of it.
    m_cProcessed = u',' + main + u',';
    QList<Value> related;
    for (int i = 1; i <= Count(); ++i) {
        auto* r = item<TWRelation>(i);
        if (!r)
            continue;
        QString other;
        if (r->m_cAlias1.trimmed().toUpper() == main)
            other = r->m_cAlias2.trimmed().toUpper();
        else if (r->m_cAlias2.trimmed().toUpper() == main)
            other = r->m_cAlias1.trimmed().toUpper();
        // An empty name means that the relation does not touch the main table. The main alias is
        // in the list from the start, so a relation of the table to itself is dropped, and a
        // second relation to the same table is dropped too.
        if (other.isEmpty() || m_cProcessed.contains(u',' + other + u','))
            continue;
        m_cProcessed += other + u',';
        related << Value(static_cast<QObject*>(r));
    }
    if (taArray.isArray()) {
        const ArrayPtr out = taArray.toArray();
        // With nothing related, one empty element remains, so the returned 0 is what tells the
        // caller.
        out->redimension(qMax<int>(1, int(related.size())));
        out->set(1, Value());
        for (int i = 0; i < related.size(); ++i)
            out->set(i + 1, related[i]);
    }
    return int(related.size());
}

int TWRelationCollection::GetArray(const Value& taArray)
{
    // An empty collection leaves the caller's array as it was, so its contents count only when the
    // result is above 0.
    if (!taArray.isArray() || Count() == 0)
        return 0;
    const ArrayPtr out = taArray.toArray();
    out->redimension(Count(), 3);
    for (int i = 1; i <= Count(); ++i) {
        auto* r = item<TWRelation>(i);
        // An item of another class gives a blank row and is not skipped, so row numbers stay equal
        // to item numbers.
        out->set(i, 1, Value(r ? r->m_cAlias1.trimmed().toUpper() : QString()));
        out->set(i, 2, Value(r ? r->m_cAlias2.trimmed().toUpper() : QString()));
        out->set(i, 3, Value(r ? r->m_cName : QString()));
    }
    return Count();
}

void TWRelationCollection::FillCollection(bool tlUseTemporal, bool tlOpenTables, const QString& tcAlias,
                                          const Value& toFilter)
{
    // The persistent fill replaces the items once it has relations to read, while the temporal one
    // adds to those present. tcAlias matters just for the temporal fill, tlOpenTables and toFilter
    // just for the persistent one.
    if (tlUseTemporal)
        GetTemporalRelations(tcAlias);
    else
        GetPersistentRelations(tlOpenTables, toFilter);
}

/*
 * Holds a filter as an array of condition rows and turns it into an expression and a readable
 * text. Conditions are edited as TWCondition objects that are read from and written back to rows;
 * CreateFilter then rebuilds both texts, which row edits alone leave unchanged. Show fills the
 * field collection and runs the filter dialog on this object. Saved filters live in a table under
 * the alias FILTERS, where OpenFilterTable must succeed before LocateFilter can position on a
 * record. Failures come back as false, mostly with the reason in m_cErrorMessage.
 */
#include "twquery/twquery.h"

#include "twcommon/twutility.h"
#include "twquery/twcondition.h"

#include "platform/runtime/error.h"
#include "platform/lang/evaluator.h"
#include "platform/lang/settings.h"
#include "platform/os/paths.h"
#include "platform/table/database.h"
#include "platform/table/metamanager.h"
#include "platform/table/savedarray.h"
#include "platform/table/session.h"
#include "platform/table/tablepath.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QMessageBox>

using xb::Array;
using xb::ArrayPtr;
using xb::Value;

XB_REGISTER_CLASS(TWQuery, "twquery");

// --- help file and stop messages ------------------------------------------------

namespace {

// One state for the whole process, kept in a function-local static so that it exists at the first
// call, whatever the order of static initialisation.
struct HelpState {
    QString file;
    bool on = true;
};
HelpState& helpState()
{
    static HelpState s;
    return s;
}

TWStopMessageBox& stopBox()
{
    static TWStopMessageBox box;
    return box;
}

QString messageText(const char* id)
{
    return TWQueryText(QString::fromLatin1(id));
}

// Both kinds of slash count, and the last dot ends the stem: "data\orders.old.dbf" gives
// "orders.old". A dot in first place does not start an extension, so ".dbf" stays whole.
QString stemOf(const QString& path)
{
    QString name = path;
    const int slash = int(qMax(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\')));
    name = name.mid(slash + 1);
    const int dot = int(name.lastIndexOf(u'.'));
    return dot > 0 ? name.left(dot) : name;
}

// The dot is looked for after the last slash, so "data.v2/orders" has no extension.
bool hasExtension(const QString& path)
{
    QString name = path;
    const int slash = int(qMax(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\')));
    return name.mid(slash + 1).lastIndexOf(u'.') > 0;
}

// Serves both as the alias of the saved-filter table and as the name of its index tag.
const QString kFiltersAlias = QStringLiteral("FILTERS");

} // namespace

void TWSetHelpFile(const QString& file)
{
    helpState().file = file;
}
QString TWHelpFile()
{
    return helpState().file;
}
void TWSetHelpOn(bool on)
{
    helpState().on = on;
}
bool TWHelpOn()
{
    return helpState().on;
}

void TWSetStopMessageBox(TWStopMessageBox box)
{
    stopBox() = std::move(box);
}

// An installed handler takes the message and nothing more is shown. Without one, a run with no
// screen gets a log line, because a modal box there would wait for an answer that cannot come.
void TWShowStopMessage(const QString& text)
{
    if (stopBox()) {
        stopBox()(text, TWMainWindowCaption());
        return;
    }
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())
        && QGuiApplication::platformName() != QLatin1String("offscreen")) {
        QMessageBox::critical(nullptr, TWMainWindowCaption(), text);
        return;
    }
    qWarning().noquote() << text;
}

// --- the filter object -------------------------------------------------------------

TWQuery::TWQuery(QObject* parent) : TWCustom(parent), m_aQuery(Array::make(1)), m_aTables(Array::make(1))
{
    // One element with an empty text is the form of "no conditions": conditionCount gives 0 for an
    // array that is not two-dimensional.
    m_aQuery->set(1, Value(QString()));
    m_aTables->set(1, Value(QString()));
    // The public data-dictionary manager, when it is one of the package's
    // two manager classes.
    const Value meta = TWPublic(QStringLiteral("oMeta"));
    if (meta.isObject() && xb::isMetaManager(meta.toObject()))
        m_oMeta = meta;
    createFieldCollection();
}

// When the class cannot be made the collection is null; SetupFieldCollection then returns false
// and Show reports that there are no fields.
void TWQuery::createFieldCollection()
{
    const xb::ObjectRef c = xb::createObject(m_cFieldCollectionClass, m_cFieldCollectionLibrary);
    m_oFieldCollection = c ? Value(c) : Value::null();
}

// The array is taken over without a copy, so later edits reach whoever else holds it. Null is
// turned into the empty form because the other methods use m_aQuery without a null check.
void TWQuery::setAQuery(const ArrayPtr& a)
{
    if (a) {
        m_aQuery = a;
    } else {
        m_aQuery = Array::make(1);
        m_aQuery->set(1, Value(QString()));
    }
}

// The field name in column 3 of row 1 decides for the whole array: when it is blank there are no
// conditions, otherwise the number of rows is the count.
int TWQuery::conditionCount(const Array& a)
{
    if (!a.isTwoDimensional() || a.cols() < 3)
        return 0;
    const Value& field = a.at(1, 3);
    if (!field.isText() || field.toString().trimmed().isEmpty())
        return 0;
    return a.rows();
}

// Returns the caller's array itself, so methods that write rows change it in place; anything that
// is not an array means the filter's own rows.
ArrayPtr TWQuery::targetArray(const Value& taArray) const
{
    return taArray.isArray() ? taArray.toArray() : m_aQuery;
}

// No collection, an empty key and a collection without an Item method all give null, so callers
// test the object they get from the result.
Value TWQuery::fieldItem(const QString& key) const
{
    QObject* fields = m_oFieldCollection.toObject();
    if (!fields || key.isEmpty())
        return Value::null();
    Value item;
    if (!xb::tryCallMethod(fields, u"Item", {Value(key)}, &item))
        return Value::null();
    return item;
}

// Joins the rows into m_cFilter and m_cDisplay and balances the parentheses. No conditions is a
// success with empty texts. False means that the expression grew too long; m_cFilter then holds
// just the part built so far, so callers must go by the result. A passed array is changed: the
// connection of its first used row is blanked.
bool TWQuery::CreateFilter(const Value& taArray)
{
    m_cFilter.clear();
    m_cDisplay.clear();
    // Without an argument: a copy, so that aQuery itself never changes.
    const ArrayPtr rows = taArray.isArray() ? taArray.toArray() : m_aQuery->clone();
    m_lHaveQuery = rows->isTwoDimensional() && rows->cols() >= 7 && !rows->at(1, 7).toString().isEmpty();
    if (!m_lHaveQuery)
        return true;
    m_lHaveAskAtRuntime = false;
    bool ok = true;
    bool first = true;
    int opened = 0, closed = 0;
    const int width = rows->cols();
    for (int r = 1; r <= rows->rows(); ++r) {
        // m_cIgnore lists row numbers with a comma on both sides, as in ",2,12,". Searching for
        // ",2," therefore does not hit the 12.
        if (m_cIgnore.contains(u',' + QString::number(r) + u','))
            continue;
        // The first row used, not always row 1, has nothing before it to connect to. With row 1
        // ignored, row 2 leads and loses its "and".
        if (first)
            rows->set(r, 1, Value(QString()));
        first = false;
        const QString connection = rows->at(r, 1).toString();
        // One connection can close and open at once, as ") or (" does, so both tests are made and
        // both counters may go up.
        if (TWConnectionCloses(connection))
            ++closed;
        if (TWConnectionOpens(connection))
            ++opened;
        // Column 7 has the SQL form of the condition and column 5 the other one; m_lSQL chooses
        // for the whole filter.
        m_cFilter += connection + rows->at(r, m_lSQL ? 7 : 5).toString();
        // Narrower arrays have no column 12 or 17, so the width is checked before either is read.
        const QString shownConnection = width >= 12 ? rows->at(r, 12).toString() : QString();
        if (!shownConnection.isEmpty())
            m_cDisplay += u' ' + shownConnection + u' ';
        m_cDisplay += rows->at(r, 2).toString();
        if (width >= 17 && rows->at(r, 17).toBool())
            m_lHaveAskAtRuntime = true;
        if (m_cFilter.size() > kMaxFilterLength) {
            m_cErrorMessage = messageText("MSG_FILTER_TOO_LONG");
            ok = false;
            break;
        }
    }
    // Supplies the parentheses the connections leave unmatched. Rows A and B joined by ") or ("
    // have one of each, and wrapping the whole gives "(A) or (B)". Two opened and one closed adds
    // one ")" at the end; one closed and none opened puts one "(" in front. The shown text gets
    // the same treatment.
    if (opened || closed) {
        if (opened == closed) {
            m_cFilter = u'(' + m_cFilter + u')';
            m_cDisplay = u'(' + m_cDisplay + u')';
        } else if (opened > closed) {
            m_cFilter += QString(opened - closed, u')');
            m_cDisplay += QString(opened - closed, u')');
        } else {
            m_cFilter.prepend(QString(closed - opened, u'('));
            m_cDisplay.prepend(QString(closed - opened, u'('));
        }
    }
    return ok;
}

// Starts a new array instead of emptying the old one, so a holder of the old array keeps its rows.
// The alias, the tables and the field collection stay for the next filter.
void TWQuery::Clear()
{
    m_aQuery = Array::make(1);
    m_aQuery->set(1, Value(QString()));
    m_cFilter.clear();
    m_cDisplay.clear();
    m_cFilterName.clear();
    m_cFilterDescrip.clear();
    m_lHaveQuery = false;
    // Nothing is left to ask for.
    m_lHaveAskAtRuntime = false;
}

// Makes a new condition object from row tnIndex, counted from 1. Changes to the object reach the
// row only through SaveCondition. An index outside the conditions gives null.
Value TWQuery::GetCondition(int tnIndex, const Value& taArray)
{
    const ArrayPtr rows = targetArray(taArray);
    if (tnIndex < 1 || tnIndex > conditionCount(*rows))
        return Value::null();
    const xb::ObjectRef made = xb::createObject(m_cConditionClass, m_cConditionLibrary);
    auto* condition = qobject_cast<TWCondition*>(made.get());
    // The condition class is set by name; an object that is not a TWCondition is handed back
    // without being filled from the row.
    if (!condition)
        return made ? Value(made) : Value::null();
    xb::SettingsScope settings;
    // Dates stored as text in the row are read without strict date checking, whatever the session
    // has set.
    xb::langSettings().strictDate = 0;
    condition->readRow(rows, tnIndex);
    const Value fieldRef = fieldItem(condition->m_cFieldName);
    // Whether comparisons are exact comes from the field's present definition, which takes
    // precedence over what the row gave.
    if (QObject* item = fieldRef.toObject()) {
        if (xb::hasProperty(item, u"lExact"))
            condition->m_lExact = xb::getProperty(item, u"lExact").toBool();
    }
    return Value(made);
}

// Replaces the contents inside the same array object, so everyone who holds the pointer sees the
// wide rows. Without conditions the result is just blank rows.
void TWQuery::widenTo21(const ArrayPtr& a) const
{
    // Older narrow rows are read by their own width's rules and written again
    // in 21 columns, so every row keeps its meaning.
    const int rows = a->rows();
    const bool hasConditions = conditionCount(*a) > 0;
    auto wide = Array::make(rows, 21);
    wide->fill(Value(QString()));
    if (hasConditions) {
        for (int r = 1; r <= rows; ++r) {
            TWCondition c;
            c.readRow(a, r);
            c.writeRow(wide, r);
        }
    }
    *a = *wide;
}

// Writes a condition over an existing row or adds it as a new one. With a number the row must be
// at most one past the end: for three rows, 4 appends and 5 raises error 1234. Without a number
// the condition goes after the last one. An object that is not a TWCondition is ignored.
void TWQuery::SaveCondition(const Value& toCondition, const Value& tnCondition, const Value& taArray)
{
    auto* condition = qobject_cast<TWCondition*>(toCondition.toObject());
    if (!condition)
        return;
    const ArrayPtr rows = targetArray(taArray);
    const int count = conditionCount(*rows);
    int row;
    if (tnCondition.isNumeric()) {
        row = int(tnCondition.toInt());
        // An array that is not two-dimensional holds no rows yet, so row 1 is the one place to
        // write.
        if (row < 1 || row > rows->rows() + 1 || (!rows->isTwoDimensional() && row > 1)) {
            raise(QStringLiteral("SaveCondition"), 1234);
            return;
        }
    } else {
        row = count == 0 ? 1 : count + 1;
    }
    // An existing row is overwritten at the array's present width; only a row past the end makes
    // the array grow.
    if (!(rows->isTwoDimensional() && row <= rows->rows())) {
        // Must come before the copy below, which reads 21 columns from each kept row.
        if (rows->isTwoDimensional() && rows->cols() != 21 && count > 0)
            widenTo21(rows);
        // The blank row of an empty filter is not carried over. Adding a fourth condition to three
        // keeps 3 rows and makes 4.
        const int keep = count > 0 ? rows->rows() : 0;
        auto grown = Array::make(qMax(row, keep), 21);
        grown->fill(Value(QString()));
        for (int r = 1; r <= keep; ++r)
            for (int c = 1; c <= 21; ++c)
                grown->set(r, c, rows->get(r, c));
        *rows = *grown;
    }
    condition->writeRow(rows, row);
}

// Takes out one row of the filter's own array. The filter texts still contain the condition until
// CreateFilter runs again.
void TWQuery::RemoveCondition(int tnCondition)
{
    const int count = nConditions();
    if (tnCondition < 1 || tnCondition > count) {
        raise(QStringLiteral("RemoveCondition"), 1234);
        return;
    }
    // The last row is blanked instead of removed, so the array keeps a row 1 for the code that
    // reads it.
    if (m_aQuery->rows() == 1)
        m_aQuery->fill(Value(QString()));
    else
        m_aQuery->removeRow(tnCondition);
    // If row 1 went, the former row 2 now leads and must not begin with "and" or "or".
    m_aQuery->set(1, 1, Value(QString()));
}

// The argument is trimmed and put in upper case, while column 3 is compared as stored. True means
// that at least one condition went.
bool TWQuery::RemoveConditionsForField(const QString& tcField)
{
    const QString field = tcField.trimmed().toUpper();
    bool removed = false;
    // From the end, because a removal shifts the later rows and would make a forward loop miss
    // one.
    for (int r = nConditions(); r >= 1; --r) {
        const QString key = m_aQuery->get(r, 3).toString();
        if (!key.isEmpty() && key == field) {
            RemoveCondition(r);
            removed = true;
        }
    }
    if (m_aQuery->isTwoDimensional())
        m_aQuery->set(1, 1, Value(QString()));
    return removed;
}

// Fills taQuery with one condition object for each row. The count is returned even when there is
// no array to fill.
int TWQuery::CreateQueryArrayFromTextArray(const ArrayPtr& taQuery, const Value& taArray)
{
    const ArrayPtr rows = targetArray(taArray);
    const int count = conditionCount(*rows);
    if (!taQuery)
        return count;
    // The array keeps at least one element, so for no conditions it holds a single empty value and
    // the returned 0 tells the difference.
    taQuery->redimension(qMax(1, count));
    taQuery->set(1, Value());
    for (int i = 1; i <= count; ++i)
        taQuery->set(i, GetCondition(i, Value(rows)));
    return count;
}

// The way back from condition objects to rows, followed by a rebuild of the filter texts. Without
// taArray the rows are collected in a new array that replaces m_aQuery.
void TWQuery::CreateTextArrayFromQueryArray(const ArrayPtr& taQuery, const Value& taArray)
{
    const ArrayPtr rows = taArray.isArray() ? taArray.toArray() : Array::make(1);
    if (!taArray.isArray())
        rows->set(1, Value(QString()));
    int next = 0;
    if (taQuery) {
        for (const Value& v : taQuery->elements()) {
            if (!v.isObject())
                continue;
            // Rows are numbered by the objects found, not by their places, so an object, an empty
            // element and another object fill rows 1 and 2.
            SaveCondition(v, Value(++next), Value(rows));
        }
    }
    if (!taArray.isArray())
        m_aQuery = rows;
    // The array itself is passed, not a copy, so blanking the first connection also takes effect
    // in the stored rows.
    CreateFilter(Value(rows));
}

// --- fields, tables and dialogs ------------------------------------------------------

bool TWQuery::CheckAlias()
{
    if (!m_cAlias.isEmpty())
        return true;
    // Without an alias the first table supplies it: from column 2 when the list has one, otherwise
    // from the table name itself. The choice is kept in m_cAlias for later calls.
    const Value first = m_aTables->at(1);
    if (!first.isEmpty() && first.isText()) {
        m_cAlias = m_aTables->isTwoDimensional() && m_aTables->cols() >= 2 ? m_aTables->get(1, 2).toString()
                                                                            : first.toString();
        return true;
    }
    m_cErrorMessage = messageText("MSG_NO_TABLE_SELECTED");
    return false;
}

// Fills the field collection when it is empty and passes the sorting settings on every call. A
// filled collection is not read again, so a changed alias or table list does not reach it here.
// The result tells whether there are fields to offer.
bool TWQuery::SetupFieldCollection()
{
    QObject* fields = m_oFieldCollection.toObject();
    if (!fields)
        return false;
    if (xb::getProperty(fields, u"Count").toInt() == 0) {
        // Tells the collection where its tables come from: 1 temporal relations, 2 persistent
        // relations, 0 the list in aTables. Temporal relations win when both flags are set, and
        // the list is passed as a copy so that the collection cannot change m_aTables.
        int method = 0;
        if (m_lUseTemporalRelations)
            method = 1;
        else if (m_lUsePersistentRelations)
            method = 2;
        else if (xb::hasProperty(fields, u"aTables"))
            xb::setProperty(fields, u"aTables", Value(m_aTables->clone()));
        if (CheckAlias()) {
            if (xb::hasProperty(fields, u"lValidateCalcFields"))
                xb::setProperty(fields, u"lValidateCalcFields", Value(m_lValidateCalcFields));
            xb::tryCallMethod(fields, u"FillCollection", {m_oMeta, Value(m_cAlias), Value(method), Value(this)});
            // Runs after the fill, so that it finds the fields already in place.
            GetFields();
        }
    }
    if (xb::hasProperty(fields, u"lSortAlpha"))
        xb::setProperty(fields, u"lSortAlpha", Value(m_lSortAlpha));
    if (xb::hasProperty(fields, u"cCollate"))
        xb::setProperty(fields, u"cCollate", Value(m_cCollate));
    return xb::getProperty(fields, u"Count").toInt() > 0;
}

// Runs the filter dialog and returns whether the user saved. The help settings are swapped for the
// time it is open.
bool TWQuery::Show()
{
    if (!SetupFieldCollection()) {
        m_cErrorMessage = messageText("MSG_NO_FIELDS");
        return false;
    }
    SetHelp();
    // Cleared before the dialog exists, so an answer from an earlier run cannot be taken for this
    // one.
    m_lSaved = false;
    const xb::ObjectRef dialog = xb::createObject(m_cFilterClass, m_cFilterClassLibrary, {Value(this)});
    m_oFilterDialog = dialog ? Value(dialog) : Value::null();
    if (dialog) {
        SetFilterDialogProperties();
        // Shown modally: the dialog works on this object until it closes.
        if (!xb::tryCallMethod(dialog.get(), u"Show", {Value(1)}))
            xb::tryCallMethod(dialog.get(), u"exec", {});
    }
    // Copied before the dialog is released, so nothing that runs during the release can alter the
    // result.
    const bool saved = m_lSaved;
    if (QObject* d = m_oFilterDialog.toObject())
        xb::tryCallMethod(d, u"Release", {});
    m_oFilterDialog = Value::null();
    RestoreHelp();
    // An empty expression also drops the leftover rows, name and description, so that the object
    // is wholly empty.
    if (m_cFilter.isEmpty())
        Clear();
    return saved;
}

// Remembers the application's help file and switches to the filter's own. Without an existing file
// nothing is switched, and m_lShowHelp tells RestoreHelp that there is nothing to undo.
void TWQuery::SetHelp()
{
    if (m_cHelpFile.isEmpty() || !QFileInfo::exists(xb::resolvePath(m_cHelpFile))) {
        m_lShowHelp = false;
        return;
    }
    m_lShowHelp = true;
    m_cCurrHelpFile = TWHelpFile();
    m_cCurrHelp = TWHelpOn() ? QStringLiteral("ON") : QStringLiteral("OFF");
    TWSetHelpFile(m_cHelpFile);
    TWSetHelpOn(true);
}

void TWQuery::RestoreHelp()
{
    if (m_lShowHelp && !m_cCurrHelpFile.isEmpty() && QFileInfo::exists(xb::resolvePath(m_cCurrHelpFile))) {
        TWSetHelpFile(m_cCurrHelpFile);
        TWSetHelpOn(m_cCurrHelp.compare(u"OFF", Qt::CaseInsensitive) != 0);
    }
}

// Gives an expression text that is tested against a field object, hence the leading dot. Both
// sides are in upper case, so the spelling of the alias does not matter.
QString TWQuery::GetFieldsFilter(const QString& tcAlias)
{
    return QStringLiteral("upper(.cAliasCaption) == ") + TWTextLiteral(tcAlias.toUpper());
}

// A calculated field qualifies when its source fields come from its own table. With cAlias
// "orders", a part "customer.name" makes the result false. Plain fields pass at once.
bool TWQuery::CanCompareToField(const Value& toField)
{
    QObject* field = toField.toObject();
    if (!field || !xb::hasProperty(field, u"lCalculated") || !xb::getProperty(field, u"lCalculated").toBool())
        return true;
    // The dot belongs to the prefix; without it "orders2.total" would pass as a field of "orders".
    const QString prefix = xb::getProperty(field, u"cAlias").toString() + u'.';
    const Value parts = xb::hasProperty(field, u"aCalcFields") ? xb::getProperty(field, u"aCalcFields") : Value();
    if (!parts.isArray())
        return true;
    for (const Value& p : parts.toArray()->elements()) {
        if (p.isText() && !p.toString().startsWith(prefix, Qt::CaseInsensitive))
            return false;
    }
    return true;
}

void TWQuery::ShowStatus(const Value& tcMessage, const Value& tnTimeout)
{
    Q_UNUSED(tnTimeout);
    const QString text = tcMessage.isText() ? tcMessage.toString() : QString();
    // A status object gets the text even when m_lQuiet is set; quiet mode silences just the
    // transient message.
    if (QObject* status = m_oStatus.toObject()) {
        xb::tryCallMethod(status, u"ShowStatus", {Value(text)});
        return;
    }
    if (m_lQuiet)
        return;
    if (text.isEmpty())
        TWClearTransientMessage();
    else
        TWShowTransientMessage(text);
}

// Makes sure a table is open under an alias derived from its name, and returns true at once if
// that alias is already in use. The places are tried in turn: the named database, a file of the
// full name, a file of the bare name, then the path given by the field collection.
bool TWQuery::OpenCursor(const QString& tcCursor, bool tlNoData)
{
    Q_UNUSED(tlNoData); // tables are read on demand; nothing is fetched up front
    const int bang = int(tcCursor.indexOf(u'!'));
    QString tablePart = bang >= 0 ? tcCursor.mid(bang + 1) : tcCursor;
    if (hasExtension(tablePart))
        tablePart = stemOf(tablePart);
    // For sales!"order details" the table name is order details and the alias order_details. An
    // alias must begin with a letter, so "3rdparty" becomes "A3rdparty".
    QString cursorName = tablePart;
    cursorName.remove(u'"');
    QString alias = stemOf(cursorName).replace(u' ', u'_');
    if (!alias.isEmpty() && !alias.at(0).isLetter())
        alias.prepend(u'A');

    xb::DataSession& session = xb::currentSession();
    if (!session.findAlias(alias)) {
        auto open = [&](const QString& path) {
            session.use(path, alias, 0, xb::OpenMode::ReadOnly, true);
            return true;
        };
        // The name is tried as given first; ".dbf" is added only when it has no extension.
        auto tableFile = [](const QString& name) {
            QString found = xb::findTableFile(name);
            if (found.isEmpty() && !hasExtension(name))
                found = xb::findTableFile(name + QStringLiteral(".dbf"));
            return found;
        };
        // A table of a database, named "database!table".
        auto databaseFile = [](const QString& database, const QString& table) {
            const xb::DatabasePtr db = xb::findDatabase(database);
            const xb::DatabaseTable* t = db ? db->table(QString(table).remove(u'"')) : nullptr;
            return t ? t->file : QString();
        };
        try {
            const QString databasePart = bang >= 0 ? tcCursor.left(bang).trimmed() : QString();
            if (!databasePart.isEmpty())
                xb::setCurrentDatabase(databasePart);
            QString path = databasePart.isEmpty() ? QString() : databaseFile(databasePart, cursorName);
            if (path.isEmpty())
                path = tableFile(tcCursor);
            if (path.isEmpty())
                path = tableFile(cursorName);
            if (!path.isEmpty()) {
                open(path);
            } else if (const Value itemRef = fieldItem(cursorName + QStringLiteral(".*")); itemRef.toObject()) {
                QObject* item = itemRef.toObject();
                QString itemAlias = xb::getProperty(item, u"cAlias").toString();
                itemAlias.remove(u'"');
                // The entry found must really belong to this alias before its path is used.
                if (itemAlias.compare(cursorName, Qt::CaseInsensitive) == 0) {
                    QString where = xb::getProperty(item, u"cCursorPath").toString().trimmed();
                    // A path that begins with "=" is an expression, and its value is the path.
                    if (where.startsWith(u'='))
                        where = xb::lang::evaluate(QStringView(where).mid(1)).toString();
                    const QString database = xb::getProperty(item, u"cDatabase").toString().trimmed();
                    if (!database.isEmpty())
                        xb::setCurrentDatabase(database);
                    const int mark = int(where.indexOf(u'!'));
                    const QString file = where.isEmpty() ? QString()
                                         : mark >= 0     ? databaseFile(where.left(mark), where.mid(mark + 1))
                                                         : tableFile(where);
                    if (!file.isEmpty())
                        open(file);
                }
            }
        } catch (const xb::Error& e) {
            // Error 1523 leaves no text of its own, so the general message below can take its
            // place. Other errors keep their own text as the reason.
            if (e.number() != 1523)
                m_cErrorMessage = e.message();
        }
    }
    // The alias alone decides, so every way of opening above is judged by the same test.
    if (session.findAlias(alias))
        return true;
    if (m_cErrorMessage.isEmpty())
        m_cErrorMessage = messageText("MSG_TABLE_NOT_FOUND").replace(QStringLiteral("<Insert1>"), tcCursor);
    // In quiet mode the caller gets the bare reason; otherwise the text also names the cursor and
    // is shown.
    if (!m_lQuiet) {
        m_cErrorMessage = messageText("MSG_ERROR_OPENING").replace(QStringLiteral("<Insert1>"), tcCursor)
                          + QStringLiteral("\r\n\r\n") + m_cErrorMessage;
        TWShowStopMessage(m_cErrorMessage);
    }
    return false;
}

// Shows the values of one field just for viewing, with the values dialog reduced to a single
// button. An unknown field does nothing.
void TWQuery::GetValuesForField(const QString& tcField)
{
    const Value itemRef = fieldItem(tcField);
    QObject* item = itemRef.toObject();
    if (!item)
        return;
    const QString name = xb::getProperty(item, u"cFieldName").toString();
    const QString expr = xb::getProperty(item, u"cFieldExpr").toString();
    // A plain field passes length 0. A field whose expression differs from its name passes its own
    // width, since the expression's result has no field to take one from.
    const int length = name.compare(expr, Qt::CaseInsensitive) == 0 ? 0
                                                                     : int(xb::getProperty(item, u"nFieldLen").toInt());
    const QString alias = xb::getProperty(item, u"cAlias").toString();
    // The alias is cleaned in the same way as in OpenCursor, or an open table would not be
    // recognised. Opening is quiet and its error is discarded, because the dialog makes its own
    // attempt to get the values.
    if (IsCursorLocal(alias) && !xb::currentSession().findAlias(QString(alias).remove(u'"').replace(u' ', u'_'))) {
        const bool quiet = m_lQuiet;
        m_lQuiet = true;
        OpenCursor(alias, false);
        m_lQuiet = quiet;
        m_cErrorMessage.clear();
    }
    const xb::ObjectRef dialog = xb::createObject(
        m_cGetValuesClass, m_cGetValuesClassLibrary,
        {Value(tcField), Value(alias), Value(this), xb::getProperty(item, u"cValuesMethod"), Value(length), Value(expr)});
    if (!dialog)
        return;
    // The dialog class can be replaced by name, so each property is tested before it is used.
    QObject* d = dialog.get();
    if (xb::hasProperty(d, u"Caption"))
        xb::setProperty(d, u"Caption",
                        Value(messageText("FRM_CAP_FIELD_VALUES")
                                  .replace(QStringLiteral("<Insert1>"), xb::getProperty(item, u"cCaption").toString())));
    // Only an OK button, centred, that also answers Escape.
    if (QObject* cancel = xb::hasProperty(d, u"cmdCancel") ? xb::getProperty(d, u"cmdCancel").toObject() : nullptr) {
        if (xb::hasProperty(cancel, u"Visible"))
            xb::setProperty(cancel, u"Visible", Value(false));
        if (xb::hasProperty(cancel, u"Cancel"))
            xb::setProperty(cancel, u"Cancel", Value(false));
    }
    if (QObject* ok = xb::hasProperty(d, u"cmdOK") ? xb::getProperty(d, u"cmdOK").toObject() : nullptr) {
        // Half of the space left over: a dialog 400 wide with a button 84 wide puts the button at
        // 158.
        if (xb::hasProperty(d, u"Width") && xb::hasProperty(ok, u"Width") && xb::hasProperty(ok, u"Left"))
            xb::setProperty(ok, u"Left",
                            Value(int((xb::getProperty(d, u"Width").toInt() - xb::getProperty(ok, u"Width").toInt()) / 2)));
        if (xb::hasProperty(ok, u"Cancel"))
            xb::setProperty(ok, u"Cancel", Value(true));
    }
    xb::tryCallMethod(d, u"Show", {Value(1)});
}

// Lets go of the other objects before the base class finishes. The dialog goes before the field
// collection, since it works on this object and its fields.
void TWQuery::ReleaseMembers()
{
    m_oMeta = Value::null();
    m_oStatus = Value::null();
    if (QObject* d = m_oFilterDialog.toObject())
        xb::tryCallMethod(d, u"Release", {});
    m_oFilterDialog = Value::null();
    if (QObject* f = m_oFieldCollection.toObject())
        xb::tryCallMethod(f, u"Release", {});
    m_oFieldCollection = Value::null();
    // An error while closing the table is dropped, so that it cannot stop the rest of the release.
    try {
        if (xb::WorkArea* a = xb::currentSession().findAlias(kFiltersAlias))
            xb::currentSession().closeArea(a->number());
    } catch (const xb::Error&) {
    }
    TWCustom::ReleaseMembers();
}

// --- saved filters -----------------------------------------------------------------

namespace {

// The layout of a newly made table. An existing one may lack DESCRIP, which is why that field is
// tested for before use.
QList<xb::FieldDef> filterFields()
{
    return {{QStringLiteral("NAME"), 'C', 30}, {QStringLiteral("ALIAS"), 'C', 90},
            {QStringLiteral("DESCRIP"), 'M', 4}, {QStringLiteral("FILTEXPR"), 'M', 4}};
}

bool hasField(xb::WorkArea& a, const QString& name)
{
    for (const xb::FieldDef& f : a.table()->fields()) {
        if (f.name.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Makes the FILTERS area current for the span of a call, then puts back the
// area selected before.
class FiltersArea {
public:
    // Takes the number of the selected area and no more; opening and selecting FILTERS is left to
    // the function that holds the object.
    FiltersArea() : m_session(xb::currentSession()), m_previous(m_session.selected()) {}
    // An exception that left a destructor would end the program, so a failed return to the old
    // area is swallowed.
    ~FiltersArea()
    {
        try {
            m_session.select(m_previous);
        } catch (const xb::Error&) {
        }
    }
    // Looked up at each call, so the same object gives null before the table is opened and the
    // area afterwards.
    xb::WorkArea* area() { return m_session.findAlias(kFiltersAlias); }

private:
    xb::DataSession& m_session;
    int m_previous;
};

} // namespace

// Opens the saved-filter table, making it if it is missing, and prepares its order and filter. It
// can be called repeatedly: an open table is reused, but the filter is set again because m_cAlias
// may have changed.
bool TWQuery::OpenFilterTable()
{
    FiltersArea scope;
    xb::DataSession& session = xb::currentSession();
    try {
        if (xb::WorkArea* a = scope.area()) {
            session.select(a->number());
        } else {
            const QString stored = m_cSavedFilterTable.trimmed();
            // Found without regard to case, so an existing table is never
            // taken for a missing one and replaced.
            QString path = xb::resolveExistingPath(stored);
            if (path.isEmpty() && !hasExtension(stored))
                path = xb::resolveExistingPath(stored + QStringLiteral(".dbf"));
            if (path.isEmpty()) {
                // Only the file name is lower-cased; the folder stays as it is.
                const QString target = xb::resolveForCreate(stored);
                const QFileInfo info(target);
                path = info.dir().filePath(info.fileName().toLower());
                xb::Table::create(path, filterFields());
            }
            try {
                session.use(path, kFiltersAlias, 0, xb::OpenMode::Shared, true);
            } catch (const xb::Error&) {
                // A table the user may not write is still listed and loaded.
                session.use(path, kFiltersAlias, 0, xb::OpenMode::ReadOnly, true);
            }
        }
    } catch (const xb::Error&) {
        // Shows as the failure below.
    }
    // Success is judged by whether the area exists now, since the errors above are swallowed.
    // Without the table, saving is switched off as well.
    xb::WorkArea* a = scope.area();
    if (!a) {
        m_cErrorMessage = messageText("MSG_CANNOT_OPEN");
        m_lCanSaveQuery = false;
        return false;
    }
    // An error in these steps ends them and goes to m_cErrorMessage, but the table still counts as
    // open: a missing index does not prevent listing or loading.
    xb::captureError(m_cErrorMessage, [&] {
        // Without buffering, changes to a record are written directly and need no separate update.
        if (a->buffering() != xb::Buffering::None)
            a->setBuffering(xb::Buffering::None);
        // The tag is made once, in MACHINE order, so it does not depend on the collation in force
        // at the time.
        if (!a->tag(kFiltersAlias)) {
            xb::SettingsScope settings;
            xb::langSettings().collation = QStringLiteral("MACHINE");
            a->indexOn(QStringLiteral("UPPER(NAME)"), kFiltersAlias);
        }
        a->setOrder(kFiltersAlias);
        // A filter set by the application wins. Otherwise just the filters saved for this alias
        // are visible, and with no alias the rule stays empty and hides nothing.
        QString rule = m_cFiltersTableFilter.trimmed();
        if (rule.isEmpty() && !m_cAlias.isEmpty())
            rule = QStringLiteral("UPPER(ALLTRIM(ALIAS)) == ") + TWTextLiteral(m_cAlias.trimmed().toUpper());
        a->setFilter(rule);
        a->goTop();
    });
    if (a->table()->isReadOnly())
        m_lCanSaveQuery = false;
    return true;
}

// On success the record pointer stays on the match, and storing, loading and deleting all work on
// that record. The table must already be open; if it is not, the result is false.
bool TWQuery::LocateFilter(const Value& tcName, const Value& toParameters)
{
    Q_UNUSED(toParameters);
    FiltersArea scope;
    xb::WorkArea* a = scope.area();
    if (!a || !tcName.isText())
        return false;
    // Names compare in upper case over the width of the NAME field.
    const int nameField = a->table()->fieldIndex(u"NAME");
    const int width = nameField >= 0 ? a->table()->fields().at(nameField).width : 30;
    // Padded or cut to the field width like the stored name: "Late orders" becomes 11 characters
    // and 19 spaces for a width of 30. Names that agree over the whole width are therefore the
    // same filter.
    const QString wanted = tcName.toString().toUpper().leftJustified(width, u' ', true);
    bool found = false;
    a->goTop();
    while (!a->eof()) {
        // A removed filter stays as a deleted record: it is never found.
        if (!a->isDeleted() && a->value(u"NAME").toString().toUpper().leftJustified(width, u' ', true) == wanted) {
            found = true;
            break;
        }
        a->skip(1);
    }
    return found;
}

// Writes the current conditions under a name, replacing a saved filter of that name or adding a
// record. The name and description of this object change only once the writing has succeeded.
bool TWQuery::StoreFilter(const Value& tcName, const Value& tcDescrip, const Value& toParameters)
{
    if (!tcName.isText() || tcName.toString().trimmed().isEmpty()) {
        m_cErrorMessage = messageText("MSG_INVALID_FILTER");
        return false;
    }
    // A filter that cannot be built whole is refused rather than kept.
    {
        // A separate object does the trial, so the current texts stay as they are. It takes over
        // m_lSQL because that picks the column and with it the length that is tested, and it gets
        // a copy because building blanks the first connection.
        TWQuery probe;
        probe.m_lSQL = m_lSQL;
        if (!probe.CreateFilter(Value(m_aQuery->clone()))) {
            m_cErrorMessage = probe.m_cErrorMessage;
            return false;
        }
    }
    if (!OpenFilterTable())
        return false;
    FiltersArea scope;
    xb::WorkArea* a = scope.area();
    if (!xb::captureError(m_cErrorMessage, [&] {
            // A match leaves its record current and is overwritten; otherwise the new blank record
            // becomes the current one.
            if (!LocateFilter(tcName, toParameters))
                a->appendBlank();
            a->replace(u"NAME", Value(tcName.toString()));
            a->replace(u"ALIAS", Value(m_cAlias));
            QString descrip;
            if (hasField(*a, QStringLiteral("DESCRIP"))) {
                descrip = tcDescrip.isText() ? tcDescrip.toString().trimmed() : QString();
                a->replace(u"DESCRIP", Value(descrip, xb::Type::Memo));
            }
            xb::saveArrayToMemo(*a, QStringLiteral("FILTEXPR"), QStringLiteral("laSave"), *m_aQuery->clone());
            m_cFilterName = tcName.toString();
            m_cFilterDescrip = descrip;
        }))
        return false;
    // Runs after the record is complete, so an override can add its own data to it.
    if (toParameters.isObject())
        Store(toParameters);
    else
        Store();
    return true;
}

// Replaces the current conditions with a saved set. The rows are loaded first, then the texts are
// built, and QueryChanged runs when both and the name are in place.
bool TWQuery::RetrieveFilter(const Value& tcName, const Value& toParameters)
{
    if (!tcName.isText() || tcName.toString().trimmed().isEmpty()) {
        m_cErrorMessage = messageText("MSG_INVALID_FILTER");
        return false;
    }
    if (!OpenFilterTable())
        return false;
    FiltersArea scope;
    xb::WorkArea* a = scope.area();
    if (!LocateFilter(tcName, toParameters)) {
        m_cErrorMessage = messageText("MSG_FILTER_NOT_FOUND");
        return false;
    }
    if (!xb::captureError(m_cErrorMessage, [&] {
            const ArrayPtr saved = xb::restoreArrayFromMemo(*a, QStringLiteral("FILTEXPR"));
            // Reached only when the memo could be read, so an error while reading keeps the
            // present rows. A memo without an array gives an empty filter.
            m_aQuery = saved ? saved : Array::make(1);
            m_cFilterDescrip =
                hasField(*a, QStringLiteral("DESCRIP")) ? a->value(u"DESCRIP").toString().trimmed() : QString();
        }))
        return false;
    CreateFilter();
    m_cFilterName = tcName.toString();
    QueryChanged();
    SetupFieldCollection();
    return true;
}

// Marks the record as deleted, after which LocateFilter passes over it; saving under the same name
// later adds a new record. The conditions in m_aQuery stay in force, and just the name and
// description are cleared.
bool TWQuery::DeleteFilter(const Value& tcName, const Value& toParameters)
{
    if (!tcName.isText() || tcName.toString().trimmed().isEmpty()) {
        m_cErrorMessage = messageText("MSG_INVALID_FILTER");
        return false;
    }
    if (!OpenFilterTable())
        return false;
    FiltersArea scope;
    if (!LocateFilter(tcName, toParameters)) {
        m_cErrorMessage = messageText("MSG_FILTER_NOT_FOUND");
        return false;
    }
    if (!xb::captureError(m_cErrorMessage, [&] {
            scope.area()->deleteRecord();
        }))
        return false;
    m_cFilterName.clear();
    m_cFilterDescrip.clear();
    return true;
}

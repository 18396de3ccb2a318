/*
 * Drives an edit form over the current record of one main table, with the tables kept in a data
 * session that the form creates and releases itself. Bound controls are filled from the record by
 * RefreshForm and copied back by WriteBuffer, so an edit passes from control to row buffer to
 * disk. Moves, searches, additions and closing first ask IsRecordChanged and then call Save(true),
 * and a false result stops them. Save commits the buffered tables of the session in one
 * transaction; an update conflict is merged field by field and written in a second transaction.
 * The main table's name and the bindings have to be set before Init, which uses both.
 */
#include "twcommon/twmaintform.h"

#include "platform/runtime/error.h"
#include "platform/runtime/object.h"
#include "platform/table/database.h"
#include "platform/table/index.h"
#include "platform/table/session.h"
#include "platform/table/table.h"
#include "twcommon/twbase.h"
#include "twcommon/twmessage.h"
#include "twcommon/twvaluetext.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScopeGuard>

using xb::Value;

namespace {

QString localized(const char* id, const char* english)
{
    return TWLocalizedText(QLatin1String(id), QLatin1String(english));
}

bool askYesNo(const QString& text)
{
    // Only the answer 6 counts as yes, so whatever else the box returns is taken as a no.
    return TWShowMessageBox(text, TWMainWindowCaption(), 4 + 32 + 256) == 6;
}

void showError(const QString& text)
{
    TWShowMessageBox(text, TWMainWindowCaption(), 16);
}

// The form's session is current for the duration of each operation.
struct FormSession {
    explicit FormSession(int id) : scope(id) {}
    xb::SessionScope scope;
};

// Line edits give their text and buttons their checked state. Another kind of widget gives an
// empty Value, which WriteBuffer tests for and skips, so such a control is shown but not written.
Value controlValue(QWidget* w)
{
    if (auto* box = qobject_cast<QLineEdit*>(w))
        return Value(box->text());
    if (auto* check = qobject_cast<QAbstractButton*>(w))
        return Value(check->isChecked());
    return Value();
}

void setControlValue(QWidget* w, const Value& v)
{
    // Text is trimmed for display, and a null shows as an empty box. sameValue trims too, so
    // showing a padded field does not by itself make it look edited.
    if (auto* box = qobject_cast<QLineEdit*>(w))
        box->setText(v.isNull() ? QString() : v.toString().trimmed());
    else if (auto* check = qobject_cast<QAbstractButton*>(w))
        check->setChecked(v.toBool());
}

// Decides whether a field counts as changed. Two texts are compared without outer blanks, so
// "Smith" equals "Smith     "; a null equals only another null; other pairs are compared by their
// text, so that the "12" typed in a box can match a number that prints as 12.
bool sameValue(const Value& a, const Value& b)
{
    if (a.isText() && b.isText())
        return a.toString().trimmed() == b.toString().trimmed();
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    return a.toString() == b.toString();
}

} // namespace

TWMaintForm::TWMaintForm(QWidget* parent) : TWForm(parent)
{
    m_dataSessionId = xb::newDataSession();
    // A private session hides deleted records, as a form's own set of tables does.
    xb::dataSession(m_dataSessionId).settings.deleted = true;
    m_nBorderStyle = 3;
}

TWMaintForm::~TWMaintForm()
{
    // The session may already have been released elsewhere, so its number is looked up among the
    // live ones first.
    if (m_dataSessionId > 0 && xb::dataSessionIds().contains(m_dataSessionId))
        xb::releaseDataSession(m_dataSessionId);
}

// Finds the main table through the form's own session number, so it works whichever session is
// current. The result is null when no name is set, the session is gone or the alias has no open
// table, and callers have to test for that. The area belongs to the session.
xb::WorkArea* TWMaintForm::mainArea() const
{
    if (m_cMainTable.isEmpty() || !xb::dataSessionIds().contains(m_dataSessionId))
        return nullptr;
    xb::WorkArea* a = xb::dataSession(m_dataSessionId).findAlias(m_cMainTable);
    return a && a->table() ? a : nullptr;
}

void TWMaintForm::bind(QWidget* control, const QString& field)
{
    // The field name is stored in capitals, as Init does with the table name. Controls have to be
    // bound before Init runs, because applyRights walks this list to lock them.
    m_bindings.append({control, field.toUpper()});
}

bool TWMaintForm::Init()
{
    if (!TWForm::Init())
        return false;
    m_cMainTable = m_cMainTable.toUpper();
    // Without buffering, an edit could not be reverted or checked against another user's change.
    // An area that already has a buffering mode keeps it.
    if (xb::WorkArea* a = mainArea(); a && a->buffering() == xb::Buffering::None)
        a->setBuffering(xb::Buffering::RowOptimistic);
    applyRights();
    // A query object that was set beforehand is kept; otherwise one is made when a class is named.
    if (!m_cQueryClass.isEmpty() && !m_oQuery.isObject()) {
        const xb::ObjectRef query = xb::createObject(m_cQueryClass, m_cQueryLibrary);
        if (query) {
            m_oQuery = Value(query);
            // The filter dialog offers the fields of the main table.
            if (xb::hasProperty(query.get(), u"cAlias"))
                xb::setProperty(query.get(), u"cAlias", Value(m_cMainTable));
            // The filter dialog keeps its settings under the application's key.
            QObject* app = TWPublicObject(QStringLiteral("oApp"));
            // The dialog's key is the application's key plus "Query", with exactly one backslash
            // added if none is there: both "Software\App" and "Software\App\" give
            // "Software\App\Query".
            const QString key = app && xb::hasProperty(app, u"cRegistryKey")
                                    ? xb::getProperty(app, u"cRegistryKey").toString().trimmed()
                                    : QString();
            if (!key.isEmpty() && xb::hasProperty(query.get(), u"cRegistryKey"))
                xb::setProperty(query.get(), u"cRegistryKey",
                                Value(key + (key.endsWith(u'\\') ? QString() : QStringLiteral("\\")) + QStringLiteral("Query")));
        }
    }
    // Filter returns at once without a query object, so the menu must not offer it.
    if (!m_oQuery.isObject())
        m_lCanFilter = false;
    // The record pointer has to be placed before the flags are worked out and the controls filled,
    // since both read the current record.
    FormSession s(m_dataSessionId);
    if (xb::WorkArea* a = mainArea())
        a->goTop();
    updateFlags();
    RefreshForm();
    return true;
}

// Narrows the form's permissions by the letters CheckAccess returns for the form's object name. A
// leading F grants everything; otherwise A, D and E stand for add, delete and edit, so "AE" leaves
// adding and editing but no deleting, and an empty text denies all three. A permission that was
// already off stays off, and without a user object nothing changes.
void TWMaintForm::applyRights()
{
    if (QObject* users = TWPublicObject(QStringLiteral("oUser")); users && xb::hasMethod(users, u"CheckAccess")) {
        const QString rights = xb::callMethod(users, u"CheckAccess", {Value(objectName())}).toString().toUpper();
        const bool full = rights.startsWith(u'F');
        m_lCanAdd = m_lCanAdd && (full || rights.contains(u'A'));
        m_lCanDelete = m_lCanDelete && (full || rights.contains(u'D'));
        m_lCanEdit = m_lCanEdit && (full || rights.contains(u'E'));
    }
    // A form that may not edit has nothing to type into.
    if (!m_lCanEdit)
        for (const Binding& b : m_bindings) {
            // A read-only box still lets its text be selected and copied, which a disabled one
            // would not.
            if (auto* box = qobject_cast<QLineEdit*>(b.control))
                box->setReadOnly(true);
            else
                b.control->setEnabled(false);
        }
}

// Fills the controls from the current record, or blanks them when there is none. Text typed but
// not yet passed to WriteBuffer is lost here, so a caller that wants to keep it has to write it
// first.
void TWMaintForm::RefreshForm()
{
    FormSession s(m_dataSessionId);
    xb::WorkArea* a = mainArea();
    if (a && a->buffering() != xb::Buffering::None)
        a->keepOriginal();
    for (const Binding& b : m_bindings)
        setControlValue(b.control, a && !a->eof() ? a->value(b.field) : Value(QString()));
}

// Copies into the row buffer the controls that differ from their fields and tells whether there
// were any; nothing reaches the disk here. With tlNoReplace it only compares, which is how
// IsRecordChanged uses it. The answer is false when there is no record or the form may not edit.
bool TWMaintForm::WriteBuffer(bool tlNoReplace)
{
    FormSession s(m_dataSessionId);
    xb::WorkArea* a = mainArea();
    if (!a || a->eof() || !m_lCanEdit)
        return false;
    bool differed = false;
    for (const Binding& b : m_bindings) {
        const Value v = controlValue(b.control);
        // Equal values are not written, because a replace would mark the field as edited and an
        // untouched new record could no longer be recognized as such.
        if (v.isUndefined() || sameValue(v, a->value(b.field)))
            continue;
        differed = true;
        if (!tlNoReplace)
            a->replace(b.field, v);
    }
    return differed;
}

// Looks in two places: text still in the controls that differs from the buffer, and then edits
// already in the buffer of any buffered table of the session.
bool TWMaintForm::IsRecordChanged()
{
    if (WriteBuffer(true))
        return true;
    FormSession s(m_dataSessionId);
    for (xb::WorkArea* a : bufferedAreas()) {
        const QString states = a->eof() ? QString() : a->fieldStates();
        // The states hold one digit for each position, and 1 means untouched: "1111" is unchanged,
        // "1121" is changed. An appended record reads "3333" and so counts as changed too, which
        // brings it to Save, where it can be dropped.
        if (!states.isEmpty() && states.count(u'1') != states.size())
            return true;
    }
    return false;
}

// Reverts the current row of each buffered table if it was appended and never filled in. The
// result is true only when the main table lost its row; rows dropped from other tables are not
// reported.
bool TWMaintForm::RemoveNewUnchangedRecords()
{
    FormSession s(m_dataSessionId);
    bool mainDropped = false;
    for (xb::WorkArea* a : bufferedAreas()) {
        const QString states = a->eof() ? QString() : a->fieldStates();
        // "3333" is an appended row with no field touched and is dropped; "3343" has one edited
        // field and stays. A leading 4 drops the row whatever follows.
        if (!states.isEmpty() && (states.count(u'3') == states.size() || states.startsWith(u'4'))) {
            a->tableRevert(false);
            mainDropped = mainDropped || a == mainArea();
        }
    }
    return mainDropped;
}

// Collects the session's open tables that use buffering, not just the main one, so that saving and
// cancelling treat related tables together. The areas still belong to the session.
QList<xb::WorkArea*> TWMaintForm::bufferedAreas() const
{
    QList<xb::WorkArea*> out;
    xb::DataSession& session = xb::dataSession(m_dataSessionId);
    for (const auto& [alias, number] : session.usedAliases()) {
        Q_UNUSED(alias);
        if (xb::WorkArea* a = session.areaIfUsed(number); a && a->buffering() != xb::Buffering::None)
            out << a;
    }
    return out;
}

// Writes all pending changes. True means that nothing pending stands in the way any more, not that
// something was stored: it is also returned when an untouched new record was dropped or the user
// chose to discard. tlNoRefresh is passed when the form is about to leave the record, and it also
// brings up the question whether to save.
bool TWMaintForm::Save(bool tlNoRefresh)
{
    const bool couldTest = m_lCanTest;
    m_lCanTest = false;
    // The guard puts the flag back on every way out, including the early returns below.
    const auto restore = qScopeGuard([&] { m_lCanTest = couldTest; });
    // A form that may not edit writes nothing, whoever asks.
    if (!m_lCanEdit)
        return false;
    // What was typed has to be in the buffer before the next step, or a new record just filled in
    // would look untouched and be dropped.
    WriteBuffer();
    if (RemoveNewUnchangedRecords()) {
        if (!tlNoRefresh)
            RefreshForm();
        return true;
    }
    // Only leaving a record asks, and only without automatic saving; a direct Save() does not. A
    // "no" reverts the changes and returns true, so the move or the closing goes on.
    if (tlNoRefresh && !m_lAutoSave
        && !askYesNo(localized("MSG_SAVE_RECORD", "Do you want to save your changes?"))) {
        Cancel(true);
        return true;
    }
    // A refusal here comes before the transaction starts, so the buffers keep the edits.
    if (!PreSave())
        return false;
    FormSession s(m_dataSessionId);
    xb::DataSession& session = xb::currentSession();
    session.beginTransaction();
    try {
        for (xb::WorkArea* a : bufferedAreas())
            a->tableUpdate(true);
        // A refusal at this point is thrown as an error so that it takes the same path as a failed
        // update: rollback, message, false.
        if (!BeforeEndTransaction())
            throw xb::Error(xb::err::UserError, QString(), QStringLiteral("The changes were not saved."));
        session.endTransaction();
    } catch (const xb::Error& e) {
        // The rollback has to come before the handler, since for an update conflict the handler
        // opens a transaction of its own. The result is false even if that second attempt stores
        // the changes, so a move that called Save stops on this record.
        session.rollback();
        handleTableError(e, QStringLiteral("SAVE"));
        return false;
    }
    if (!tlNoRefresh) {
        showRecord();
    }
    PostSave();
    return true;
}

// Throws away the pending changes of all buffered tables, without asking. With tlNoRefresh the
// controls are left as they are, for a caller that is about to show another record.
bool TWMaintForm::Cancel(bool tlNoRefresh)
{
    {
        FormSession s(m_dataSessionId);
        for (xb::WorkArea* a : bufferedAreas())
            a->tableRevert(true);
        // Reverting an appended record can leave the pointer past the end, so the last record is
        // taken instead.
        if (xb::WorkArea* a = mainArea(); a && a->eof())
            a->goBottom();
    }
    if (!tlNoRefresh) {
        RefreshForm();
        RefreshOnChange();
    }
    return true;
}

void TWMaintForm::showRecord()
{
    // updateFlags moves the pointer away and back, so it runs before the record is read into the
    // controls.
    updateFlags();
    RefreshForm();
    RefreshOnChange();
    RefreshOnNavigate();
}

// Finds out whether the record has neighbours by stepping to each side and returning. On record 5
// in the order 3, 5, 9 the step back lands on 3 and the step forward on 9, so neither flag is set.
// With no record both are set, which disables all four navigation entries of the menu.
void TWMaintForm::updateFlags()
{
    FormSession s(m_dataSessionId);
    xb::WorkArea* a = mainArea();
    if (!a || a->eof()) {
        m_lFirst = m_lLast = true;
        return;
    }
    const int here = a->recNo();
    // A negative number is an appended record that is not stored yet; it is treated as the last
    // one, with no stepping away from it.
    if (here < 0) {
        m_lFirst = false;
        m_lLast = true;
        return;
    }
    a->skip(-1);
    m_lFirst = a->bof();
    a->go(here);
    a->skip(1);
    m_lLast = a->eof();
    a->go(here);
}

// Each move saves the pending changes first; a save that fails stops it.
#define TW_SAVE_BEFORE_MOVING()                                                                                      \
    if (IsRecordChanged() && !Save(true))                                                                            \
        return false;

// The common path of the four navigation methods: save, move within the form's session, then
// refresh. It returns false only when the save fails. The saving step returns from the method
// itself, so it has to stand before anything that would need undoing.
bool TWMaintForm::moveTo(const std::function<void(xb::WorkArea*)>& how)
{
    TW_SAVE_BEFORE_MOVING();
    {
        FormSession s(m_dataSessionId);
        if (xb::WorkArea* a = mainArea())
            how(a);
    }
    updateFlags();
    RefreshForm();
    RefreshOnNavigate();
    return true;
}

bool TWMaintForm::FirstRecord()
{
    return moveTo([](xb::WorkArea* a) { a->goTop(); });
}

bool TWMaintForm::LastRecord()
{
    return moveTo([](xb::WorkArea* a) { a->goBottom(); });
}

bool TWMaintForm::NextRecord()
{
    return moveTo([](xb::WorkArea* a) {
        if (a->eof())
            return;
        a->skip(1);
        // Stepping past the last record goes back to it, so the form does not end up on an empty
        // position while there are records.
        if (a->eof())
            a->goBottom();
    });
}

bool TWMaintForm::PreviousRecord()
{
    return moveTo([](xb::WorkArea* a) {
        a->skip(-1);
        // Stepping before the first record is corrected in the same way.
        if (a->bof())
            a->goTop();
    });
}

// Seeks a value on the given tag. If it is not found, the form goes back to the record it was on
// and RefreshOnNavigate is not called.
bool TWMaintForm::SeekRecord(const Value& tuValue, const QString& tcTag)
{
    TW_SAVE_BEFORE_MOVING();
    bool found = false;
    {
        FormSession s(m_dataSessionId);
        xb::WorkArea* a = mainArea();
        if (!a)
            return false;
        // Zero stands for no record to return to. Only positive numbers are gone back to, since a
        // record not yet stored has a negative one.
        const int before = a->eof() ? 0 : a->recNo();
        found = a->seek(tuValue, tcTag);
        if (!found && before > 0)
            a->go(before);
    }
    updateFlags();
    RefreshForm();
    if (found)
        RefreshOnNavigate();
    return found;
}

bool TWMaintForm::AddRecord()
{
    const bool couldTest = m_lCanTest;
    m_lCanTest = false;
    const auto restore = qScopeGuard([&] { m_lCanTest = couldTest; });
    // Adding needs the right to edit as well, because the new record could not be filled in or
    // saved without it.
    if (!m_lCanAdd || !m_lCanEdit)
        return false;
    TW_SAVE_BEFORE_MOVING();
    if (!NewRec())
        return false;
    showRecord();
    return true;
}

bool TWMaintForm::NewRec()
{
    FormSession s(m_dataSessionId);
    xb::WorkArea* a = mainArea();
    if (!a)
        return false;
    a->appendBlank();
    // A record nobody touches after its defaults still counts as new.
    a->markAppendedUnchanged();
    return true;
}

// Deletes the current record and moves on. True is also returned if another user had already
// deleted it.
bool TWMaintForm::DeleteRecord(bool tlNoPrompt)
{
    if (!m_lCanDelete)
        return false;
    const bool couldTest = m_lCanTest;
    m_lCanTest = false;
    const auto restore = qScopeGuard([&] { m_lCanTest = couldTest; });
    if (!tlNoPrompt && !askYesNo(localized("MSG_DELETE_RECORD", "Do you want to delete this record?")))
        return false;
    bool deleted = false;
    {
        FormSession s(m_dataSessionId);
        xb::WorkArea* a = mainArea();
        if (!a || a->eof())
            return false;
        // The number is noted now because the error path needs it after the row has been reverted.
        const int recno = a->recNo();
        a->deleteRecord();
        try {
            // With buffering the deletion is only pending until this update; without it there is
            // nothing to send.
            if (a->buffering() != xb::Buffering::None)
                a->tableUpdate(true);
            deleted = true;
        } catch (const xb::Error& e) {
            // The form's own deletion is undone and the table reread first, so that the test below
            // sees what is really on disk and not this form's mark. The range check keeps out
            // records never stored, whose number is negative.
            a->tableRevert(false);
            a->table()->refresh();
            if (recno > 0 && recno <= a->table()->recordCount() && a->table()->isDeleted(recno)) {
                // Another user deleted it meanwhile: what was asked for is done.
                deleted = true;
            } else if (e.number() == xb::err::UpdateConflict) {
                // Another user changed the record meanwhile: it stays.
                showError(localized("ERR_REC_MODIFIED", "The record was changed by another user."));
            } else {
                handleTableError(e, QStringLiteral("DELETERECORD"));
            }
        }
    }
    // The form does not stay on a deleted record; if it was the last one, NextRecord falls back to
    // the new last. After a failure the record is shown again.
    if (deleted)
        NextRecord();
    else
        RefreshForm();
    return deleted;
}

// Merges another user's changes into the current row of the given alias in the current session,
// both set by the caller. For each field, old is the value first read, current the one on disk and
// mine the one in the buffer. With old A and current B, mine A takes B, mine B needs nothing, and
// mine C is a conflict for the user to decide.
void TWMaintForm::HandleConflict(const QString& tcAlias)
{
    xb::WorkArea* a = xb::currentSession().findAlias(tcAlias);
    if (!a || a->eof() || a->recNo() < 0)
        return;
    bool conflict = false;
    // Their values are collected first and written after the loop, so that the comparisons run on
    // the row as the user left it.
    QList<std::pair<int, Value>> theirs;
    for (int f = 0; f < a->table()->fieldCount(); ++f) {
        const Value old = a->oldValue(f), current = a->currentValue(f), mine = a->value(f);
        const bool otherChanged = !sameValue(old, current);
        const bool iChanged = !sameValue(mine, old);
        if (otherChanged && !iChanged)
            theirs.append({f, current});
        else if (otherChanged && iChanged && !sameValue(mine, current))
            conflict = true;
    }
    // The other user's changes of fields this user left alone are taken.
    for (const auto& [f, v] : theirs)
        a->replace(f, v);
    // One question covers the whole row. A "no" reverts the entire row, including the fields that
    // were not in conflict.
    if (conflict
        && !askYesNo(localized("MSG_REC_MODIFIED",
                               "Another user changed this record too. Do you want to keep your changes?")))
        a->tableRevert(false);
}

// Settles the conflicts after Save has rolled back: each modified stored row goes through
// HandleConflict, then all buffered tables are updated again in a new transaction.
void TWMaintForm::errRecChangedByAnother()
{
    FormSession s(m_dataSessionId);
    xb::DataSession& session = xb::currentSession();
    for (const auto& [alias, number] : session.usedAliases()) {
        xb::WorkArea* a = session.areaIfUsed(number);
        if (!a || a->buffering() == xb::Buffering::None || a->eof())
            continue;
        const int here = a->recNo();
        // nextModified is given the last row handled, starting from 0, and the loop ends at the
        // first number that is not positive. HandleConflict works on the current row, hence the go
        // before it.
        for (int r = a->nextModified(0); r > 0; r = a->nextModified(r)) {
            a->go(r);
            HandleConflict(alias);
        }
        // Only a stored record can be returned to, so the number has to lie between 1 and the
        // record count.
        if (here > 0 && here <= a->recordCount())
            a->go(here);
    }
    session.beginTransaction();
    try {
        for (xb::WorkArea* a : bufferedAreas())
            a->tableUpdate(true, true);
        session.endTransaction();
    } catch (const xb::Error&) {
        session.rollback();
        showError(localized("ERR_REC_MODIFIED_FAIL", "The record could not be saved."));
    }
    RefreshForm();
}

// Adds a record with the values of the current one, except for a primary key made of a single
// field. The values are read before AddRecord moves the pointer, and after WriteBuffer, so they
// include what was just typed, even if the user then declines to save the original.
bool TWMaintForm::DuplicateRecord()
{
    QList<Value> copied;
    int ownKey = -1; // the primary key of a single field keeps the new record's value
    {
        FormSession s(m_dataSessionId);
        xb::WorkArea* a = mainArea();
        if (!a || a->eof())
            return false;
        WriteBuffer();
        for (int f = 0; f < a->table()->fieldCount(); ++f)
            copied << a->value(f);
        const xb::DatabaseTable* stored = nullptr;
        if (xb::currentDatabase() && xb::databaseOfFile(a->table()->path(), &stored) && stored
            && !stored->primaryKey.isEmpty())
            if (xb::IndexTag* key = a->tag(stored->primaryKey)) {
                // A key expression with a comma or a plus is taken as made of several fields; then
                // ownKey stays -1 and every field is copied. Otherwise the field is matched as a
                // whole word: NAME is found in "UPPER(NAME)", while ID is not found in "CUST_ID".
                const QString expression = key->expression.trimmed();
                // The one field the key is made of ("ID", "UPPER(NAME)").
                if (!expression.contains(u',') && !expression.contains(u'+'))
                    for (int f = 0; f < a->table()->fieldCount(); ++f)
                        if (QRegularExpression(QStringLiteral("\\b%1\\b").arg(a->table()->fields()[f].name),
                                               QRegularExpression::CaseInsensitiveOption)
                                .match(expression)
                                .hasMatch())
                            ownKey = f;
            }
    }
    if (!AddRecord())
        return false;
    {
        FormSession s(m_dataSessionId);
        xb::WorkArea* a = mainArea();
        QList<std::pair<int, Value>> values;
        for (int f = 0; f < int(copied.size()); ++f)
            if (f != ownKey)
                values.append({f, copied[f]});
        a->replaceValues(values);
    }
    showRecord();
    return true;
}

// Gives the alias and field behind a control, such as "CUSTOMER.NAME", or an empty text if the
// control is not bound.
QString TWMaintForm::boundField(QWidget* control) const
{
    for (const Binding& b : m_bindings)
        if (b.control == control)
            return m_cMainTable + u'.' + b.field;
    return QString();
}

// Opens the find dialog, offering the field and value of the control that has the focus. If that
// control is not bound, both are passed empty. Pending changes are saved first, since a search can
// leave the record.
void TWMaintForm::FindRecord()
{
    if (IsRecordChanged() && !Save(true))
        return;
    QWidget* active = focusWidget();
    const QString field = active ? boundField(active) : QString();
    const xb::ObjectRef parameters = xb::adopt(new TWCustom);
    QObject* p = parameters.get();
    xb::addProperty(p, QStringLiteral("cAlias"), Value(m_cMainTable));
    xb::addProperty(p, QStringLiteral("oCaller"), Value(static_cast<QObject*>(this)));
    xb::addProperty(p, QStringLiteral("cField"), Value(field));
    xb::addProperty(p, QStringLiteral("uValue"), field.isEmpty() ? Value(QString()) : controlValue(active));
    xb::addProperty(p, QStringLiteral("cExpression"), Value(QString()));
    xb::addProperty(p, QStringLiteral("cTag"), Value(QString()));
    xb::addProperty(p, QStringLiteral("cCaption"), Value(QString()));
    xb::addProperty(p, QStringLiteral("oQuery"), m_oQuery);
    const xb::ObjectRef find = xb::createObject(m_cFindFieldClass, m_cFindFieldLibrary, {Value(parameters)});
    if (!find)
        return;
    // The member keeps the dialog object alive once the local reference is gone.
    m_oFind = Value(find);
    xb::callMethod(find.get(), u"Show");
}

QString TWMaintForm::joinFilters(const QString& user, const QString& standard)
{
    // The parentheses keep an "or" inside one filter from reaching into the other: "A or B" and
    // "C" give "(A or B) and (C)". If one is empty, the other is used as it stands.
    if (!user.isEmpty() && !standard.isEmpty())
        return u'(' + user + QStringLiteral(") and (") + standard + u')';
    return user.isEmpty() ? standard : user;
}

// With true, shows the filter dialog and applies its condition; with false, drops the user's
// condition. The standard filter applies in both cases.
void TWMaintForm::Filter(bool tlSetFilter)
{
    QObject* query = m_oQuery.toObject();
    if (!query)
        return;
    const QString standard = GetStandardFilter();
    // What was typed into the active control is kept in the buffer, not
    // overwritten by the refresh that follows.
    WriteBuffer();
    if (tlSetFilter) {
        if (xb::hasProperty(query, u"lSQL"))
            xb::setProperty(query, u"lSQL", Value(false));
        xb::callMethod(query, u"Show");
        // The condition is read as soon as Show returns, so the dialog has to be finished by then.
        m_cFilter = xb::getProperty(query, u"cFilter").toString().trimmed();
    } else {
        xb::tryCallMethod(query, u"Clear", {});
        m_cFilter.clear();
    }
    const QString joined = tlSetFilter ? joinFilters(m_cFilter, standard) : standard;
    bool meets = true;
    {
        FormSession s(m_dataSessionId);
        xb::WorkArea* a = mainArea();
        if (!a)
            return;
        a->setFilter(joined);
        // Tells whether the current record still passes the new filter. If it does, the form stays
        // on it; if not, FirstRecord goes to the first one that does and refreshes the form
        // itself.
        meets = joined.isEmpty() || (!a->eof() && a->recNo() > 0 && a->isVisible(a->recNo()));
    }
    if (tlSetFilter && !meets) {
        FirstRecord();
        return;
    }
    updateFlags();
    RefreshForm();
    RefreshOnNavigate();
}

void TWMaintForm::Sort()
{
    if (!m_lCanSort)
        return;
    QObject* meta = TWPublicObject(QStringLiteral("oMeta"));
    QObject* toolkit = meta ? meta->findChild<QObject*>(QStringLiteral("oTDTMgr")) : nullptr;
    // The object is looked for as a child first and then as a property. Without it no order is
    // chosen and the form is only refreshed.
    if (!toolkit && meta && xb::hasProperty(meta, u"oTDTMgr"))
        toolkit = xb::getProperty(meta, u"oTDTMgr").toObject();
    if (toolkit)
        xb::tryCallMethod(toolkit, u"SelectTag", {Value(m_cMainTable), Value(m_dataSessionId)});
    updateFlags();
    RefreshForm();
    RefreshOnNavigate();
}

void TWMaintForm::ShortcutMenu(const Value& toMenu, const QString& tcObject)
{
    AddStandardMenu(toMenu, tcObject);
}

// Adds the form's commands to a menu, leaving out those it does not permit. Commands, marks and
// disabling conditions are passed as expression texts built on tcObject, which therefore has to be
// a name that reaches this form when the menu evaluates them.
void TWMaintForm::AddStandardMenu(const Value& toMenu, const QString& tcObject)
{
    QObject* menu = toMenu.toObject();
    if (!menu)
        return;
    const auto hasBars = [menu] { return xb::getProperty(menu, u"nBarCount").toInt() > 0; };
    const auto separatorIfNeeded = [&] {
        if (hasBars())
            xb::callMethod(menu, u"AddMenuSeparator");
    };
    const auto bar = [&](const char* id, const char* english, const QString& command, const QString& mark,
                         const QString& disabled) {
        xb::callMethod(menu, u"AddMenuBar",
                       {Value(localized(id, english)), Value(tcObject + u'.' + command), Value(QString()), Value(0),
                        mark.isEmpty() ? Value() : Value(mark), disabled.isEmpty() ? Value() : Value(disabled)});
    };
    const QString unchanged = u'!' + tcObject + QStringLiteral(".IsRecordChanged()");
    bool first = true;
    // Puts one separator before the first entry of a group that is really added. If only finding
    // and sorting are allowed, it stands before Find and not before Sort. The flag is set again
    // below for the second group.
    const auto group = [&] {
        if (first)
            separatorIfNeeded();
        first = false;
    };
    if (m_lCanAdd) {
        group();
        bar("MENU_NEW_RECORD", "\\<New Record", QStringLiteral("AddRecord()"), {}, {});
        bar("MENU_DUPE_RECORD", "D\\<uplicate Record", QStringLiteral("DuplicateRecord()"), {}, {});
    }
    if (m_lCanDelete) {
        group();
        bar("MENU_DELETE", "\\<Delete", QStringLiteral("DeleteRecord()"), {}, {});
    }
    if (m_lCanEdit) {
        group();
        bar("MENU_SAVE", "\\<Save", QStringLiteral("Save()"), {}, unchanged);
        bar("MENU_REVERT", "Re\\<vert", QStringLiteral("Cancel()"), {}, unchanged);
    }
    first = true;
    if (m_lCanFind) {
        group();
        bar("MENU_FIND_RECORD", "\\<Find...", QStringLiteral("FindRecord()"), {}, {});
    }
    if (m_lCanFilter) {
        group();
        // One entry switches the filter on and off: with cFilter empty the call becomes
        // Filter(true) and shows the dialog, otherwise Filter(false) clears it. The mark shows
        // while a filter is set.
        bar("MENU_FILTER", "F\\<ilter", QStringLiteral("Filter(empty(") + tcObject + QStringLiteral(".cFilter))"),
            QStringLiteral("!empty(") + tcObject + QStringLiteral(".cFilter)"), {});
    }
    if (m_lCanSort) {
        group();
        bar("MENU_SORT", "S\\<ort...", QStringLiteral("Sort()"), {}, {});
    }
    if (m_lCanNavigate) {
        separatorIfNeeded();
        bar("MENU_FIRST_RECORD", "Fi\\<rst Record", QStringLiteral("FirstRecord()"), {}, tcObject + QStringLiteral(".lFirst"));
        bar("MENU_LAST_RECORD", "\\<Last Record", QStringLiteral("LastRecord()"), {}, tcObject + QStringLiteral(".lLast"));
        bar("MENU_PREV_RECORD", "\\<Previous Record", QStringLiteral("PreviousRecord()"), {}, tcObject + QStringLiteral(".lFirst"));
        bar("MENU_NEXT_RECORD", "Ne\\<xt Record", QStringLiteral("NextRecord()"), {}, tcObject + QStringLiteral(".lLast"));
    }
}

// Builds the message by the number of captions. None gives "This record already exists.", one
// gives "This Code already exists.", and two give "This combination of Code and Name is the same
// as one that already exists."; the request to enter another value or combination follows.
QString TWMaintForm::DuplicateKeyText(const QStringList& captions)
{
    const int n = int(captions.size());
    QString what;
    if (n == 0) {
        what = QStringLiteral("This record");
    } else {
        QString list = n == 1 ? captions[0] : QStringList(captions.mid(0, n - 1)).join(QStringLiteral(", ")) + QStringLiteral(" and ") + captions.last();
        what = QStringLiteral("This ") + (n > 1 ? QStringLiteral("combination of ") : QString()) + list;
    }
    return what + (n > 1 ? QStringLiteral(" is the same as one that") : QString()) + QStringLiteral(" already exists.")
           + QStringLiteral("\r\r") + QStringLiteral("Please enter a different ")
           + (n > 1 ? QStringLiteral("combination") : QStringLiteral("value")) + u'.';
}

// Chooses the response to a failed update by its error number. Save calls it after the rollback,
// which the conflict case relies on because it starts a transaction again.
void TWMaintForm::handleTableError(const xb::Error& e, const QString& method)
{
    Q_UNUSED(method);
    switch (e.number()) {
    case xb::err::UpdateConflict: errRecChangedByAnother(); break;
    case 108:
    case 109: showError(localized("ERR_RECORD_IN_USE", "The record is in use by another user.")); break;
    case 1884: showError(DuplicateKeyText({})); break;
    default: showError(e.message()); break;
    }
}

void TWMaintForm::closeEvent(QCloseEvent* e)
{
    // A failed field rule stops one attempt to close; the flag is cleared, so the next attempt
    // gets past this point.
    if (m_lFieldRuleFailed) {
        m_lFieldRuleFailed = false;
        e->ignore();
        return;
    }
    // Save returns false for a form that may not edit, so without the first test such a form could
    // be kept from closing. Declining to save returns true, and the form closes without the
    // changes.
    if (m_lCanEdit && IsRecordChanged() && !Save(true)) {
        e->ignore();
        return;
    }
    TWForm::closeEvent(e);
}

/*
 * Holds an incremental search over an index and five controls: a combo that accepts values outside
 * its list, a combo of names and ids, a combo that completes what is typed, a search box, and a
 * memo box that expands codes. Where they need a table they find it by alias in the data session
 * that TWControlDataSession reads from the control or its parents, so the session scope has to
 * stand before findAlias. The list loads and the dictionary look-up note the record number first
 * and go back to it afterwards. Settings such as exact are changed for one seek and then put back.
 */
#include "twcommon/twcombos.h"

#include "platform/lang/evaluator.h"
#include "platform/runtime/array.h"
#include "platform/runtime/object.h"
#include "platform/table/index.h"
#include "platform/table/session.h"
#include "platform/table/table.h"
#include "platform/os/paths.h"
#include "twcommon/twmessage.h"
#include "twcommon/twutility.h"

#include <QApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTextBlock>

#include <algorithm>

using xb::Value;

namespace {

QString localized(const char* id, const char* english)
{
    return TWLocalizedText(QLatin1String(id), QLatin1String(english));
}

// 127 counts as printable here because the search takes it as the key that removes the last
// character; see TWIncrementalSearch::type().
bool isPrintable(int code)
{
    return code >= 32 && code <= 127;
}

// Runs program text from a control's settings (an Enter action) with the
// form reachable as "Thisform".
void runAction(QWidget* control, const QString& text)
{
    if (text.trimmed().isEmpty())
        return;
    xb::MethodScope scope(control);
    xb::lang::Env env;
    env.program = true;
    xb::lang::evaluate(text, env);
}

// Opens a form by its name: through the application when there is one.
void openForm(const QString& form, const QList<Value>& args)
{
    if (QObject* app = TWPublicObject(QStringLiteral("oApp")); app && xb::hasMethod(app, u"OpenForm")) {
        QList<Value> all{Value(form)};
        all += args;
        xb::callMethod(app, u"OpenForm", all);
        return;
    }
    if (const xb::ObjectRef f = xb::createObject(form, QString(), args))
        xb::tryCallMethod(f.get(), u"Show", {});
}

} // namespace

// --- incremental search ----------------------------------------------------------------------

double TWIncrementalSearch::now()
{
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

// Each key restarts the interval, so the text grows as long as no pause reaches m_nInterval. With
// 0.5 seconds, S at 10.0 and M at 10.3 give "SM", and T at 11.0 starts again with "T". Code 127
// takes off the last character however long the pause was.
QString TWIncrementalSearch::type(int keyCode, double at)
{
    if (keyCode == 127)
        m_cSearchString.chop(1);
    else if (at - m_nKeyTime < m_nInterval)
        m_cSearchString += QChar(keyCode);
    else
        m_cSearchString = QString(QChar(keyCode));
    m_nKeyTime = at;
    return m_cSearchString;
}

// Positions the area on a key that fits the text in its current order. False when there is no area
// or no order; a failed search goes to the record given in otherwise if that is a valid number,
// else the pointer stays where the seek left it.
bool TWIncrementalSearch::seek(xb::WorkArea* a, const QString& text, int otherwise)
{
    if (!a || a->order().isEmpty())
        return false;
    xb::DataSession& session = *a->session();
    const xb::TableSettings kept = session.settings;
    // Restores the settings on every way out, also when an evaluation or a seek throws.
    const auto restore = qScopeGuard([&] { session.settings = kept; });
    session.settings.exact = false;
    xb::IndexTag* tag = a->tag(a->order());
    Value sample;
    // The type of the index key is learned from a record: the current one, or the top one when the
    // pointer is at the end. An empty table gives no sample and is searched as text.
    if (tag && a->recordCount() > 0) {
        const int here = a->eof() ? 0 : a->recNo();
        if (here <= 0)
            a->goTop();
        sample = a->eof() ? Value(QString()) : a->evaluate(xb::lang::Expression(tag->expression));
        if (here > 0)
            a->go(here);
    }
    bool found = false;
    if (sample.isNumeric() || sample.isDate() || sample.isDateTime()) {
        // With near on, a seek without a match stops at the next key in order: 50 among 10 and 75
        // lands on 75. That counts as found; only running off the end does not.
        session.settings.near = true;
        Value key;
        if (sample.isNumeric())
            key = Value(text.trimmed().toDouble());
        else if (sample.isDate())
            key = Value(QDate::fromString(text.trimmed(), QStringLiteral("MM/dd/yyyy")));
        else
            key = Value(QDateTime::fromString(text.trimmed(), QStringLiteral("MM/dd/yyyy hh:mm:ss")));
        a->seek(key);
        found = !a->eof();
    } else {
        // The text is tried as typed and then in capitals, for indexes whose keys are upper case.
        found = a->seek(Value(text)) || a->seek(Value(text.toUpper()));
    }
    if (!found && otherwise > 0 && otherwise <= a->recordCount())
        a->go(otherwise);
    return found;
}

int TWControlDataSession(QObject* control)
{
    for (QObject* o = control; o; o = o->parent())
        if (xb::hasProperty(o, u"DataSessionId"))
            return int(xb::getProperty(o, u"DataSessionId").toInt());
    return 0;
}

// --- ad-hoc combo ---------------------------------------------------------------------------

TWAdHocComboBox::TWAdHocComboBox(QWidget* parent) : TWComboBox(parent)
{
    m_nRowSourceType = twrow::None;
    setStyle(0);
}

void TWAdHocComboBox::initHook()
{
    // Not the base's: the rows come from the table alone.
    LoadList();
    // Rows past this count were typed by the user or came from the bound value, and
    // dropTypedRows() removes them.
    m_nActualListCount = count();
}

void TWAdHocComboBox::LoadList()
{
    m_rows.clear();
    xb::SessionScope scope(TWControlDataSession(this));
    xb::SelectScope keep;
    xb::WorkArea* a = xb::currentSession().findAlias(m_cSourceTable);
    if (a && !m_cSourceTableField.isEmpty()) {
        const xb::lang::Expression e(m_cSourceTableField);
        const int here = a->eof() ? 0 : a->recNo();
        for (a->goTop(); !a->eof(); a->skip(1)) {
            if (a->isDeleted())
                continue;
            const Value v = a->evaluate(e);
            const QString t = v.isNull() ? QString() : v.toString().trimmed();
            if (!t.isEmpty())
                m_rows << t;
        }
        if (here > 0 && here <= a->recordCount())
            a->go(here);
    }
    const QString typed = currentText();
    Clear();
    for (const QString& r : m_rows)
        AddItem(r);
    setEditText(typed);
}

QString TWAdHocComboBox::PutIntoList(const QString& tcValue)
{
    const QString v = tcValue.isEmpty() ? QStringLiteral(" ") : tcValue;
    m_rows << v;
    const QString typed = currentText();
    AddItem(v);
    setEditText(typed);
    return v;
}

bool TWAdHocComboBox::InsertPermListValue(const QString& tcValue)
{
    xb::SessionScope scope(TWControlDataSession(this));
    xb::WorkArea* a = xb::currentSession().findAlias(m_cSourceTable);
    if (!a)
        return false;
    QList<Value> values{Value(tcValue.trimmed())};
    a->appendValues(values);
    if (a->buffering() != xb::Buffering::None)
        a->tableUpdate(false);
    return true;
}

QString TWAdHocComboBox::MsgBoxExpr()
{
    return QStringLiteral("Do you want to add \"") + currentText().trimmed()
           + QStringLiteral("\" to the permanent list of values for this field?");
}

void TWAdHocComboBox::dropTypedRows()
{
    if (m_rows.size() <= m_nActualListCount)
        return;
    m_rows = m_rows.mid(0, m_nActualListCount);
    const QString typed = currentText();
    Clear();
    for (const QString& r : m_rows)
        AddItem(r);
    setEditText(typed);
}

Value TWAdHocComboBox::validationHook()
{
    // Earlier typed rows go first, so that unless they are made permanent the list holds at most
    // one of them.
    dropTypedRows();
    const QString typed = currentText();
    if (findText(typed) < 0) {
        PutIntoList(typed);
        setCurrentIndex(count() - 1);
        if (m_lPersistentAdHocValues)
            ++m_nActualListCount;
        // The question comes only with m_lPromptBeforeAdding; 4 + 32 asks Yes or No with a
        // question mark, and 6 is the answer Yes. Blank text is not written to the table.
        if (m_lAddToSourceTable && !typed.trimmed().isEmpty()
            && (!m_lPromptBeforeAdding || TWShowMessageBox(MsgBoxExpr(), TWMainWindowCaption(), 4 + 32) == 6)) {
            InsertPermListValue(typed);
            setCurrentIndex(count() - 1);
        }
    }
    return TWComboBox::validationHook();
}

void TWAdHocComboBox::Refresh()
{
    dropTypedRows();
    TWComboBox::Refresh();
    Value bound;
    // A stored value that the list lacks gets a temporary row, so that it can be shown; the next
    // Refresh or validation drops it. Null is handled as empty text.
    if (!m_cControlSource.isEmpty() && TWReadControlSource(this, m_cControlSource, &bound)) {
        const QString v = bound.isNull() ? QString() : bound.toString().trimmed();
        if (findText(v) < 0)
            PutIntoList(v);
        setEditText(v);
    }
}

// --- lookup combo ---------------------------------------------------------------------------

TWLookupComboBox::TWLookupComboBox(QWidget* parent) : TWComboBox(parent)
{
    // Column 2 holds the id in the array that Requery() builds; column 1 has the name and column 3
    // its upper-case form.
    m_nBoundColumn = 2;
    m_lBoundTo = true;
}

void TWLookupComboBox::initHook()
{
    // Must come before Requery(), which filters by both: "customer.region" gives table customer
    // and field region. A table set beforehand is left alone.
    if (m_cTable.isEmpty() && m_cControlSource.contains(u'.')) {
        m_cTable = m_cControlSource.section(u'.', 0, 0).trimmed();
        m_cField = m_cControlSource.section(u'.', 1).trimmed();
    }
    TWComboBox::initHook();
    Requery();
}

void TWLookupComboBox::Requery(bool tlNoAction)
{
    struct Row {
        Value name, id;
        QString upper;
    };
    QList<Row> rows;
    {
        xb::SessionScope scope(TWControlDataSession(this));
        xb::SelectScope keep;
        xb::WorkArea* a = xb::currentSession().findAlias(m_cLookupAlias);
        if (a) {
            // The filter is evaluated as an expression over the current row, so the lookup table
            // has to be the selected area meanwhile; the scope above keeps the earlier selection.
            xb::currentSession().select(a->number());
            const int tableField = a->table()->fieldIndex(u"TABLE");
            // A lookup table with a character field TABLE can serve many fields: only active rows
            // whose TABLE and FIELD match this combo are taken. Without that field, or with
            // m_cTable empty, the rows are limited by the filter alone.
            const bool byTable = tableField >= 0 && a->table()->fields()[tableField].type == 'C' && !m_cTable.isEmpty();
            const int here = a->eof() ? 0 : a->recNo();
            for (a->goTop(); !a->eof(); a->skip(1)) {
                if (byTable) {
                    const QString table = a->value(u"TABLE").toString().trimmed();
                    const QString field = a->value(u"FIELD").toString().trimmed();
                    if (table.compare(m_cTable.trimmed(), Qt::CaseInsensitive) != 0
                        || field.compare(m_cField.trimmed(), Qt::CaseInsensitive) != 0 || !a->value(u"ACTIVE").toBool())
                        continue;
                }
                if (!m_cFilter.isEmpty() && !xb::lang::evaluate(m_cFilter).toBool())
                    continue;
                const Value name = a->value(m_cNameField);
                rows.append({Value(name.toString().trimmed()), a->value(m_cIDField), name.toString().trimmed().toUpper()});
            }
            if (here > 0 && here <= a->recordCount())
                a->go(here);
        }
    }
    std::stable_sort(rows.begin(), rows.end(), [](const Row& x, const Row& y) { return x.upper < y.upper; });
    m_aItems = xb::Array::make(qMax(1, int(rows.size())), 3);
    for (int r = 0; r < rows.size(); ++r) {
        m_aItems->set(r + 1, 1, rows[r].name);
        m_aItems->set(r + 1, 2, rows[r].id);
        m_aItems->set(r + 1, 3, Value(rows[r].upper));
    }
    if (rows.isEmpty())
        m_aItems->set(1, 1, Value(QString()));
    m_nRowSourceType = twrow::Array;
    TWComboBox::Requery(tlNoAction);
}

void TWLookupComboBox::EditList()
{
    const QString form = m_cLookupForm.isEmpty() ? m_cLookupAlias : m_cLookupForm;
    if (m_cLookupAlias.compare(QStringLiteral("LOOKUPS"), Qt::CaseInsensitive) == 0)
        openForm(form, {Value(m_cTable), Value(m_cField), Value(static_cast<QObject*>(this))});
    else
        openForm(form, {Value(static_cast<QObject*>(this))});
}

void TWLookupComboBox::shortcutMenuBars(const Value& toMenu, const QString& tcObject)
{
    TWComboBox::shortcutMenuBars(toMenu, tcObject);
    QObject* users = TWPublicObject(QStringLiteral("oUser"));
    const QString form = m_cLookupForm.isEmpty() ? m_cLookupAlias : m_cLookupForm;
    // An empty answer from CheckAccess for the form leaves the edit bar out of the menu.
    if (users && xb::hasMethod(users, u"CheckAccess")
        && xb::callMethod(users, u"CheckAccess", {Value(form)}).toString().trimmed().isEmpty())
        return;
    QObject* menu = toMenu.toObject();
    if (!menu)
        return;
    if (xb::getProperty(menu, u"nBarCount").toInt() > 0)
        xb::callMethod(menu, u"AddMenuSeparator");
    xb::callMethod(menu, u"AddMenuBar", {Value(QStringLiteral("\\<Edit List")), Value(tcObject + QStringLiteral(".EditList()"))});
}

// --- auto-fill combo ------------------------------------------------------------------------

TWAutoFillComboBox::TWAutoFillComboBox(QWidget* parent) : TWComboBox(parent)
{
    m_nRowSourceType = twrow::None;
    setStyle(0);
}

// Returns the first entry that begins with the typed text, or empty when there is none. Entries of
// an array are compared without case, value lists and items added by hand with it; for a table the
// typed part is sought on m_cAutoFillTag.
QString TWAutoFillComboBox::completion(const QString& typed)
{
    if (typed.isEmpty())
        return QString();
    if (m_nRowSourceType == twrow::Array) {
        for (const QString& t : itemTexts())
            if (t.startsWith(typed, Qt::CaseInsensitive))
                return t;
        return QString();
    }
    if (m_nRowSourceType == twrow::ValueList) {
        for (const QString& t : m_cRowSource.split(u','))
            if (t.startsWith(typed))
                return t;
        return QString();
    }
    if (m_nRowSourceType == twrow::None) {
        for (int i = 0; i < count(); ++i)
            if (itemText(i).startsWith(typed))
                return itemText(i);
        return QString();
    }
    // A table, a query or fields: the typed part sought on the tag.
    if (m_cAutoFillTag.isEmpty() || m_cAutoFillValue.isEmpty())
        return QString();
    const QString source = (m_nRowSourceType == 2 || m_nRowSourceType == 6) ? m_cRowSource : m_cAutoFillAlias;
    xb::SessionScope scope(TWControlDataSession(this));
    xb::WorkArea* a = xb::currentSession().findAlias(source.section(u'.', 0, 0).trimmed());
    if (!a)
        return QString();
    const xb::TableSettings kept = a->session()->settings;
    a->session()->settings.exact = false;
    const bool found = a->seek(Value(m_lUpper ? typed.toUpper() : typed), m_cAutoFillTag);
    a->session()->settings = kept;
    if (!found)
        return QString();
    // For type 6 the field comes from the first entry of the row source: "cust.name,city" gives
    // name, and cust is the alias.
    const QString field = m_nRowSourceType == 6 ? m_cRowSource.section(u',', 0, 0).section(u'.', -1).trimmed()
                                                : m_cAutoFillValue;
    return a->value(field).toString().trimmed();
}

void TWAutoFillComboBox::InteractiveChange()
{
    QLineEdit* line = lineEdit();
    if (!m_lAutoFill || !line) {
        TWComboBox::InteractiveChange();
        return;
    }
    QString typed = line->text().left(line->cursorPosition());
    // After a completion, Backspace has removed just the selected tail, so one more character
    // goes. With "Sm" completed to "Smith", the line holds "Sm" again and is shortened to "S";
    // without this the same completion would return at once.
    if (m_lastKey == 127 && m_lFoundMatch && !typed.isEmpty())
        typed.chop(1);
    const QString found = completion(typed);
    const bool completed = !found.isEmpty() && found.size() > typed.size();
    {
        // Keeps the changes made to the line here from raising its signals and so leading back
        // into this method.
        const QSignalBlocker block(line);
        if (!found.isEmpty()) {
            line->setText(typed + found.mid(typed.size()));
            // The negative length selects from the end backwards, which leaves the caret behind
            // the typed part: for "Sm" in "Smith" it is setSelection(5, -3) with the caret at 2.
            // The next change reads the typed text up to that caret.
            line->setSelection(int(line->text().size()), int(typed.size()) - int(line->text().size()));
        } else {
            line->setText(typed);
            line->setCursorPosition(int(typed.size()));
        }
    }
    m_lFoundMatch = completed;
    if (found.isEmpty())
        TWComboBox::InteractiveChange();
}

// --- incremental search box -----------------------------------------------------------------

TWIncSearchTextBox::TWIncSearchTextBox(QWidget* parent) : TWTextBox(parent)
{
    setCursor(Qt::ArrowCursor);
    m_search.m_nInterval = double(QApplication::doubleClickInterval()) / 1000.0;
}

QString TWIncSearchTextBox::searchedAlias() const
{
    if (!m_cAlias.isEmpty())
        return m_cAlias;
    for (QObject* o = parent(); o; o = o->parent())
        if (xb::hasProperty(o, u"RecordSource"))
            return xb::getProperty(o, u"RecordSource").toString().trimmed();
    return QString();
}

void TWIncSearchTextBox::refreshGrid()
{
    for (QObject* o = parent(); o; o = o->parent())
        if (xb::hasProperty(o, u"RecordSource")) {
            xb::tryCallMethod(o, u"Refresh", {});
            return;
        }
}

bool TWIncSearchTextBox::KeyPress(int tnKeyCode, int tnShiftAltCtrl)
{
    xb::SessionScope scope(TWControlDataSession(this));
    xb::WorkArea* a = xb::currentSession().findAlias(searchedAlias());
    if (isPrintable(tnKeyCode) && !(tnShiftAltCtrl & twkey::Ctrl)) {
        // Searching needs an order, either m_cSeekTag or the one already set; without one, or
        // without the table, the key is swallowed.
        if (!a || (m_cSeekTag.isEmpty() && a->order().isEmpty()))
            return true;
        const QString order = a->order();
        const bool descending = a->orderDescending();
        // The seek works on the area's current order, so the tag is made current for it, and the
        // earlier order returns with its direction before the grid is refreshed.
        if (!m_cSeekTag.isEmpty())
            a->setOrder(m_cSeekTag);
        const int here = a->eof() ? 0 : a->recNo();
        const QString text = m_search.type(tnKeyCode, TWIncrementalSearch::now());
        if (!text.isEmpty())
            TWIncrementalSearch::seek(a, text, here);
        else if (here > 0)
            a->go(here);
        if (!m_cSeekTag.isEmpty())
            a->setOrder(order, descending);
        refreshGrid();
        return true;
    }
    switch (tnKeyCode) {
    case twkey::Home:
    case twkey::End:
        if (a)
            tnKeyCode == twkey::Home ? a->goTop() : a->goBottom();
        refreshGrid();
        return true;
    case twkey::Enter:
        runAction(this, m_cEnterAction);
        return true;
    case twkey::Delete: return true;
    default: return TWTextBox::KeyPress(tnKeyCode, tnShiftAltCtrl);
    }
}

void TWIncSearchTextBox::DblClick()
{
    runAction(this, m_cEnterAction);
}

// Goes to the given record; a number out of range puts the pointer behind the last record, so 0
// and 11 both do so in a table of 10.
void TWIncSearchTextBox::Reposition(int tnRecNo, const QString& tcAlias)
{
    xb::SessionScope scope(TWControlDataSession(this));
    xb::WorkArea* a = xb::currentSession().findAlias(tcAlias.isEmpty() ? searchedAlias() : tcAlias);
    if (!a)
        return;
    if (tnRecNo >= 1 && tnRecNo <= a->recordCount()) {
        a->go(tnRecNo);
    } else {
        a->goBottom();
        if (!a->eof())
            a->skip(1);
    }
}

void TWIncSearchTextBox::focusInEvent(QFocusEvent* e)
{
    TWTextBox::focusInEvent(e);
    // The caret is hidden while the box is searched (a read-only line edit shows none).
    m_wasReadOnly = isReadOnly();
    setReadOnly(true);
    if (!m_cSeekTag.isEmpty()) {
        const QString hint = localized("MSG_INC_SEARCH", "Enter characters to search");
        setToolTip(hint);
        setStatusTip(hint);
    }
}

void TWIncSearchTextBox::focusOutEvent(QFocusEvent* e)
{
    setReadOnly(m_wasReadOnly);
    TWTextBox::focusOutEvent(e);
}

void TWIncSearchTextBox::mouseDoubleClickEvent(QMouseEvent* e)
{
    e->accept();
    TWRunEvent(this, QStringLiteral("DblClick"), [this] { xb::callMethod(this, u"DblClick"); });
}

// --- memo dictionary box --------------------------------------------------------------------

TWMemoDictEditBox::TWMemoDictEditBox(QWidget* parent) : TWEditBox(parent) {}

TWMemoDictEditBox::~TWMemoDictEditBox()
{
    // Closes just an alias this box opened itself, and only while its data session still exists;
    // an alias that was already open stays open.
    if (m_lOpened && xb::dataSessionIds().contains(m_session)) {
        xb::SessionScope scope(m_session);
        xb::currentSession().closeAlias(m_cDictAlias);
    }
}

void TWMemoDictEditBox::initHook()
{
    if (m_cDictAlias.isEmpty())
        return;
    m_session = TWControlDataSession(this);
    xb::SessionScope scope(m_session);
    xb::DataSession& session = xb::currentSession();
    if (session.findAlias(m_cDictAlias))
        return;
    const QString file = xb::resolvePath(m_cDictFile);
    if (!QFileInfo(file).isFile())
        return;
    xb::SelectScope keep;
    session.use(file, m_cDictAlias, 0, xb::OpenMode::Shared);
    m_lOpened = true;
}

bool TWMemoDictEditBox::isExpandKey(int code) const
{
    // toInt() gives 0 for a blank entry, so the test for empty text keeps "32,,13" from matching
    // code 0.
    for (const QString& c : m_cExpandKeyCodes.split(u','))
        if (c.trimmed().toInt() == code && !c.trimmed().isEmpty())
            return true;
    return false;
}

bool TWMemoDictEditBox::KeyPress(int tnKeyCode, int tnShiftAltCtrl)
{
    // Expanded before the base gets the key, while the caret still stands directly behind the
    // code.
    if (isExpandKey(tnKeyCode))
        FindCode();
    return TWEditBox::KeyPress(tnKeyCode, tnShiftAltCtrl);
}

Value TWMemoDictEditBox::validationHook()
{
    FindCode();
    return TWEditBox::validationHook();
}

void TWMemoDictEditBox::FindCode()
{
    const QString text = toPlainText();
    const int caret = textCursor().position();
    int start = -1;
    if (!m_cDictCodeChar.isEmpty()) {
        // The nearest code character before the caret starts the code and is replaced with it:
        // "see #ab" with the caret at 7 gives start 4, and the phrase takes the place of 4 to 7.
        // With the caret at 0 the search could still hit position 0, hence the extra test.
        start = int(text.lastIndexOf(m_cDictCodeChar.at(0), qMax(0, caret - 1)));
        if (start < 0 || caret == 0)
            return;
        ExpandCode(start, caret, false);
        return;
    }
    // Walks back to an expand key or a line break. In "the abc" with 32 among the key codes start
    // is 3; if nothing is found it stays -1 and the word begins at 0.
    for (int i = caret - 1; i >= 0 && start < 0; --i)
        if (isExpandKey(text.at(i).unicode()) || text.at(i) == u'\n')
            start = i;
    // Without a code character the code is the word before the caret.
    ExpandCode(start, caret, true);
}

void TWMemoDictEditBox::ExpandCode(int tnStart, int tnEnd, bool tlNoReplace)
{
    const QString text = toPlainText();
    const int from = tnStart + 1; // the code begins after the delimiter (or the code character)
    if (tnEnd <= from || tnEnd > text.size())
        return;
    const QString code = text.mid(from, tnEnd - from);
    if (code.trimmed().isEmpty())
        return;
    xb::SessionScope scope(m_session ? m_session : TWControlDataSession(this));
    xb::WorkArea* dict = xb::currentSession().findAlias(m_cDictAlias);
    if (!dict)
        return;
    xb::DataSession& session = xb::currentSession();
    const xb::TableSettings kept = session.settings;
    // On, so that a short code does not match a longer one that starts the same way.
    session.settings.exact = true;
    const int here = dict->eof() ? 0 : dict->recNo();
    bool found = false;
    try {
        found = dict->seek(Value(code.toUpper()), m_cDictTag);
    } catch (const xb::Error&) {
        // An error in the seek counts as no match, so that the settings and the record pointer are
        // still put back and typing goes on.
        found = false;
    }
    session.settings = kept;
    if (!found) {
        if (here > 0)
            dict->go(here);
        return;
    }
    QString phrase = dict->value(m_cDictField).toString();
    while (phrase.endsWith(u' '))
        phrase.chop(1);
    if (here > 0)
        dict->go(here);
    QTextCursor c = textCursor();
    // With tlNoReplace the selection begins behind the delimiter, which stays; otherwise it takes
    // in the code character. insertText() then replaces the selection, and the caret ends behind
    // the phrase.
    c.setPosition(tlNoReplace ? from : qMax(0, tnStart));
    c.setPosition(tnEnd, QTextCursor::KeepAnchor);
    c.insertText(phrase);
    setTextCursor(c);
}

void TWMemoDictEditBox::EditList()
{
    openForm(m_cEditForm, {});
}

void TWMemoDictEditBox::shortcutMenuBars(const Value& toMenu, const QString& tcObject)
{
    TWEditBox::shortcutMenuBars(toMenu, tcObject);
    QObject* menu = toMenu.toObject();
    if (!menu)
        return;
    xb::callMethod(menu, u"AddMenuSeparator");
    xb::callMethod(menu, u"AddMenuBar",
                   {Value(QStringLiteral("\\<Edit Dictionary Codes")), Value(tcObject + QStringLiteral(".EditList()"))});
}

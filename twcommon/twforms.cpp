/*
 * Implements the form that edits one record, the form that serves a caller's list, and the find
 * dialogs with the search container they share. In the find dialogs the value box leads: an edit
 * clears m_lFound and switches the button, and a click runs TWFindField::FindNext, which moves the
 * record pointer in the calling form's data session and asks that form to refresh. m_lFound turns
 * a first search into a continued one, so a change of value, option or field has to clear it. The
 * dialog with a field list only sets the expression and a fitting value, then relies on the same
 * search.
 */
#include "twcommon/twforms.h"

#include "twcommon/twcombos.h"

#include "platform/lang/evaluator.h"
#include "platform/runtime/object.h"
#include "platform/table/database.h"
#include "platform/table/index.h"
#include "platform/table/session.h"
#include "platform/table/table.h"
#include "twcommon/twmessage.h"
#include "twcommon/twutility.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

using xb::Value;

// Registered by name, so these dialogs can be made with creation arguments and without their C++
// type; the other forms here are not registered in this file.
TW_REGISTER_FORM(TWFindFieldForm, "TWForms");
TW_REGISTER_FORM(TWFindAnyFieldForm, "TWForms");

namespace {

// Both texts are read as Latin-1, one byte per character, so a literal with characters outside
// that set would come out garbled.
QString localized(const char* id, const char* english)
{
    return TWLocalizedText(QLatin1String(id), QLatin1String(english));
}

// Captions carry access key marks such as \<. The visible text gets them converted, while the
// accessible name has them removed so that a screen reader does not speak them. A widget that is
// neither button nor label gets the accessible name only; w must not be null.
void setCaption(QWidget* w, const QString& caption)
{
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        b->setText(TWCaptionForDisplay(caption));
    else if (auto* l = qobject_cast<QLabel*>(w))
        l->setText(TWCaptionForDisplay(caption));
    w->setAccessibleName(TWCaptionWithoutMarks(caption));
}

bool isEmptyValue(const Value& v)
{
    if (v.isNull() || v.isUndefined())
        return true;
    if (v.isText())
        return v.toString().trimmed().isEmpty();
    if (v.isDate())
        return !v.toDate().isValid();
    // Numbers and logicals count as filled: a search for 0 is carried out, and a key of 0 seeks a
    // record instead of adding one.
    return false;
}

// Returns the argument at index i, and an empty string when it is missing or not text. The index
// must not be negative.
QString firstTextArgument(const QList<Value>& args, int i)
{
    return i < args.size() && args[i].isText() ? args[i].toString() : QString();
}

} // namespace

// --- add/edit form --------------------------------------------------------------------------

TWAddEditForm::TWAddEditForm(QWidget* parent) : TWMaintForm(parent)
{
    setWindowFlag(Qt::WindowMinimizeButtonHint, false);
    // Set in the constructor and so before Init runs; a subclass can still change these flags in
    // its own constructor, which runs later.
    m_lCanAdd = m_lCanDelete = m_lCanFilter = m_lCanFind = m_lCanTest = false;
    m_cQueryClass.clear();
    cmdOK = new TWOKButton(this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdCancel = new TWCancelButton(this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    // OK acts on clicked, but Cancel is tied to pressed, which Qt emits first. The changes are
    // therefore reverted before anything that hangs on the click of the cancel button.
    connect(cmdOK, &QPushButton::clicked, this, [this] { ok(); });
    // The cancel button releases the form after the changes are reverted.
    connect(cmdCancel, &QPushButton::pressed, this, [this] { Cancel(); });
}

bool TWAddEditForm::Init()
{
    if (!TWMaintForm::Init())
        return false;
    const QList<Value>& args = creationArguments();
    if (args.isEmpty())
        return true;
    // QList::value yields a default Value for a missing place, so fewer arguments do not fail
    // here. The parent name is then empty, which InitRecord asserts against.
    return InitRecord(args.value(0), args.value(1), firstTextArgument(args, 2));
}

// The key alone selects the mode: an empty one adds a record, any other is sought by the primary
// key. The title shows which, so "Contact" with the parent "Order 12" becomes "New Contact for
// Order 12" or "Edit Contact for Order 12".
bool TWAddEditForm::InitRecord(const Value& tuKey, const Value& tuInsertValues, const QString& tcParent)
{
    xb::devAssert(!tcParent.isEmpty(), QStringLiteral("TWAddEditForm: parent name not passed"));
    if (m_cPrimaryKey.isEmpty()) {
        // The main table is open in the form's own data session, so its work area has to be looked
        // up there. A key name already set by a subclass skips this search in the database.
        xb::SessionScope s(DataSessionId());
        const xb::DatabaseTable* table = nullptr;
        if (xb::WorkArea* a = mainArea())
            xb::databaseOfFile(a->table()->path(), &table);
        m_cPrimaryKey = table ? table->primaryKey : QString();
        xb::devAssert(!m_cPrimaryKey.isEmpty(), QStringLiteral("TWAddEditForm: no primary key for ") + m_cMainTable);
    }
    // The title set so far is taken as the noun of the new title, so it must be read before either
    // branch overwrites it.
    const QString caption = windowTitle();
    if (isEmptyValue(tuKey)) {
        AddRecord();
        Q_UNUSED(tuInsertValues);
        setWindowTitle(QStringLiteral("New ") + caption + QStringLiteral(" for ") + tcParent);
    } else {
        SeekRecord(tuKey, m_cPrimaryKey);
        setWindowTitle(QStringLiteral("Edit ") + caption + QStringLiteral(" for ") + tcParent);
    }
    return true;
}

bool TWAddEditForm::AddRecord()
{
    if (!NewRec())
        return false;
    // Only after NewRec has succeeded, so that the controls show the new record; after a refusal
    // they are left as they were.
    RefreshForm();
    return true;
}

// The caller's flag is ignored: the base receives true, so Save() and Save(false) act alike here.
// Cancel below does the same.
bool TWAddEditForm::Save(bool)
{
    return TWMaintForm::Save(true);
}

bool TWAddEditForm::Cancel(bool)
{
    return TWMaintForm::Cancel(true);
}

// The answer is read after the modal Show has returned, so closing must not destroy the form
// object at once. Only ok() sets m_lSaved in this class; leaving by the cancel button does not.
bool TWAddEditForm::Run()
{
    Show(1);
    return m_lSaved;
}

// A failed Save leaves the form open with the entries in it, so the user can correct them.
void TWAddEditForm::ok()
{
    if (!Save())
        return;
    // Set before Release, because Release may end the modal Show and let Run read the flag.
    m_lSaved = true;
    Release();
}

// --- lookup list form ----------------------------------------------------------------------

TWMaintFormLookup::TWMaintFormLookup(QWidget* parent) : TWMaintForm(parent) {}

// Runs this class's Destroy, not an override further down, since the subclass part is already
// gone. It covers a form that is deleted without passing through ReleaseMembers.
TWMaintFormLookup::~TWMaintFormLookup()
{
    Destroy();
}

bool TWMaintFormLookup::Init()
{
    if (!TWMaintForm::Init())
        return false;
    if (!creationArguments().isEmpty())
        m_oCaller = creationArguments().first();
    return true;
}

void TWMaintFormLookup::Destroy()
{
    // The caller reloads its list once, whether the form is closed or released.
    if (QObject* caller = m_oCaller.toObject(); caller && !m_requeried && xb::hasMethod(caller, u"Requery")) {
        // Set before the call, so a Requery that leads back into Destroy cannot start a second
        // reload.
        m_requeried = true;
        xb::callMethod(caller, u"Requery");
    }
    // Not guarded by m_requeried: ReleaseMembers and the destructor both lead here, so the base
    // version must bear being called more than once.
    TWMaintForm::Destroy();
}

void TWMaintFormLookup::ReleaseMembers()
{
    // Has to come before m_oCaller is cleared, or the caller's list would not be reloaded.
    Destroy();
    m_oCaller = Value::null();
    TWMaintForm::ReleaseMembers();
}

// --- find container ------------------------------------------------------------------------

TWFindField::TWFindField(QWidget* parent) : TWContainer(parent)
{
    setObjectName(QStringLiteral("oFind"));
    setFrameShape(QFrame::NoFrame);
    lblValue = new TWLabel(this);
    lblValue->setObjectName(QStringLiteral("lblValue"));
    txtValue = new TWTextBox(this);
    txtValue->setObjectName(QStringLiteral("txtValue"));
    // A label takes no focus itself; as its buddy, the text box receives the focus when the
    // label's access key is pressed.
    lblValue->setBuddy(txtValue);
    const QString lookFor = localized("LBL_CAP_LOOK_FOR", "\\<Look for:");
    setCaption(lblValue, lookFor);
    txtValue->setAccessibleName(TWCaptionWithoutMarks(lookFor));
    opgWhere = new TWOptionGroup(this);
    opgWhere->setObjectName(QStringLiteral("opgWhere"));
    opgWhere->setButtonCount(2);
    auto* options = new QVBoxLayout(opgWhere);
    const char* captions[][2] = {{"OPT_CAP_FIND_AT_START", "Find at \\<start of field"},
                                 {"OPT_CAP_FIND_ANYWHERE", "Find \\<anywhere in field"}};
    // Buttons count from 1 and the caption table from 0, hence i - 1. The order matters:
    // anywhere() takes button 2 for the search within the field.
    for (int i = 1; i <= 2; ++i) {
        auto* b = qobject_cast<QAbstractButton*>(opgWhere->Buttons(i).toObject());
        setCaption(b, localized(captions[i - 1][0], captions[i - 1][1]));
        options->addWidget(b);
        // A switch between the options reports from both buttons, and only the one turned on
        // counts. The next search must start afresh under the new rule, so the found mark goes.
        connect(b, &QAbstractButton::toggled, this, [this](bool on) {
            if (on)
                m_lFound = false;
        });
    }
    opgWhere->setControlValue(Value(1));
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(lblValue, 0, 0);
    layout->addWidget(txtValue, 0, 1);
    layout->addWidget(opgWhere, 1, 1);
    connect(txtValue, &QLineEdit::textChanged, this, [this] { valueEdited(); });
}

void TWFindField::valueEdited()
{
    m_lFound = false;
    m_uFindValue = txtValue->controlValue();
    // Start or middle of a field matters for text only; other types are compared as a whole, so
    // the options are disabled for them.
    opgWhere->setEnabled(m_uFindValue.isText());
    emit valueChanged();
}

void TWFindField::setUFindValue(const Value& v)
{
    txtValue->setControlValue(v.isNull() || v.isUndefined() ? Value(QString()) : v);
    // textChanged stays silent when the shown text is the same, yet the type of the value may
    // differ, so the update is run directly. If the text did change it may run twice, to the same
    // result.
    valueEdited();
}

bool TWFindField::anywhere() const
{
    return opgWhere->controlValue().toInt() == 2;
}


// Searches in one of two ways. With an index tag and the option for the start of the field it
// seeks in the index, or steps to the next entry if the last search found something. Otherwise it
// evaluates the expression record by record. A hit leaves the record pointer on the match and
// refreshes the calling form; a miss puts the pointer back where it was.
void TWFindField::FindNext()
{
    Value value = txtValue->controlValue();
    if (isEmptyValue(value))
        return;
    // Outer blanks are dropped, so "Ann " looks for "Ann" and not for a name followed by a blank.
    if (value.isText())
        value = Value(value.toString().trimmed());
    xb::devAssert(!m_cExpression.isEmpty() || !m_cTag.isEmpty(),
                  QStringLiteral("TWFindField.FindNext: Invalid cExpression/cTag property."));
    xb::devAssert(m_oForm.isObject(), QStringLiteral("TWFindField.FindNext: Invalid oForm property."));
    // The alias is that of a table open in the calling form's session; without the scope it would
    // be looked up in whichever session is current.
    xb::SessionScope scope(TWControlDataSession(m_oForm.toObject()));
    xb::DataSession& session = xb::currentSession();
    const QString alias = m_cAlias.isEmpty() ? session.current().alias() : m_cAlias.toUpper();
    xb::devAssert(!alias.isEmpty(), QStringLiteral("TWFindField.FindNext: Alias not specified."));
    xb::WorkArea* a = session.findAlias(alias);
    xb::devAssert(a != nullptr, QStringLiteral("TWFindField.FindNext: Alias not found."));
    if (!a)
        return;
    // End of file is remembered as one past the last record: 51 in a table of 50. No record has
    // that number, so the restoring step at the end can tell the two cases apart.
    const int before = a->eof() ? a->recordCount() + 1 : a->recNo();

    QString expression = m_cExpression.toUpper();
    QString tag = m_cTag;
    if (!tag.isEmpty()) {
        xb::IndexTag* t = a->tag(tag);
        xb::devAssert(t != nullptr, QStringLiteral("TWFindField.FindNext: Tag ") + tag + QStringLiteral(" not found."));
        if (!t)
            return;
        // A given tag overrides m_cExpression, so a search anywhere in the field evaluates the
        // same expression the index is built on.
        expression = t->expression;
    } else if (!a->tagNames().isEmpty()) {
        // Takes the part after the first dot: CUSTOMER.CITY gives CITY, and an expression without
        // a dot is used whole.
        const QString field = expression.contains(u'.') ? expression.mid(expression.indexOf(u'.') + 1) : expression;
        QObject* form = m_oForm.toObject();
        // The calling form's own utility object comes first, then the public one, so a replaced
        // GetFieldTag is respected. A temporary TWUtility steps in when none is found or the one
        // found lacks the method.
        QObject* utility = form ? xb::getProperty(form, u"oUtility").toObject() : nullptr;
        if (!utility)
            utility = TWPublicObject(QStringLiteral("oUtility"));
        if (utility && xb::hasMethod(utility, u"GetFieldTag"))
            tag = xb::callMethod(utility, u"GetFieldTag", {Value(alias + u'.' + field), Value(session.id())}).toString();
        else
            tag = TWUtility().GetFieldTag(Value(alias + u'.' + field), Value(session.id()));
        if (tag.isEmpty() && a->tag(field))
            tag = field;
        // Remembered, so the next click takes the branch for a given tag and skips this lookup.
        m_cTag = tag;
    }

    bool found = false;
    // Keeps the selected work area, which the next line changes, from staying changed for the
    // caller once the method ends.
    xb::SelectScope keepSelection;
    session.select(a->number());
    if (!tag.isEmpty() && !anywhere()) {
        const QString key = a->tag(tag)->expression.trimmed().toUpper();
        if (value.isText()) {
            QString v = value.toString();
            // The text must have the case of the index key or the seek would miss: with
            // UPPER(NAME), "smi" is sought as "SMI". Under a key without such a function it goes
            // in as typed, whereas the record scan below ignores case.
            if (key.startsWith(u"UPPER("))
                v = v.toUpper();
            else if (key.startsWith(u"LOWER("))
                v = v.toLower();
            else if (key.startsWith(u"PROPER("))
                v = TWProperCase(v);
            value = Value(v);
        }
        if (m_lFound) {
            // The tag becomes the order for a single step and the former order returns with its
            // direction, so the form's own sorting survives. One step is enough, because keys with
            // the same start stand together in the index: if the next one does not match, there
            // are no more.
            const QString order = a->order();
            const bool descending = a->orderDescending();
            a->setOrder(tag);
            a->skip(1);
            if (!a->eof()) {
                const Value k = a->evaluate(xb::lang::Expression(a->tag(tag)->expression));
                found = value.isText() ? k.toString().startsWith(value.toString()) : k.toString() == value.toString();
            }
            a->setOrder(order, descending);
        } else {
            found = a->seek(value, tag);
        }
    } else {
        TWShowTransientMessage(localized("MSG_SEARCHING", "Searching..."));
        const xb::lang::Expression e(expression);
        const bool text = value.isText();
        const QString wanted = text ? value.toString().toUpper() : value.toString();
        // Values that are not text must agree whole, so 5 does not match 50. Text is compared in
        // upper case: "ann" finds "Joanne" anywhere in the field, but not at its start.
        const auto matches = [&] {
            const Value v = a->evaluate(e);
            if (!text)
                return v.toString() == wanted;
            const QString have = v.toString().toUpper();
            return anywhere() ? have.contains(wanted) : have.startsWith(wanted);
        };
        // The pointer stands on the last hit, so a continued search steps past it first; otherwise
        // it would find the same record again.
        if (m_lFound)
            a->skip(1);
        else
            a->goTop();
        for (; !a->eof(); a->skip(1))
            if (matches()) {
                found = true;
                break;
            }
        TWClearTransientMessage();
    }
    // A miss clears the mark, so another click starts again from the beginning.
    m_lFound = found;
    if (found) {
        if (QObject* form = m_oForm.toObject())
            xb::tryCallMethod(form, u"RefreshForm", {});
        return;
    }
    if (m_lWarningNoFind)
        Warning();
    // Continues the example of 50 records: 51 fails this test and the pointer goes to the last
    // record and one beyond, back to end of file. An empty table gives 1 against a count of 0 and
    // takes that path too, with no step if it is already at the end.
    if (before >= 1 && before <= a->recordCount()) {
        a->go(before);
    } else {
        a->goBottom();
        if (!a->eof())
            a->skip(1);
    }
}

void TWFindField::Warning()
{
    TWUtility().ErrorSound();
    TWShowTransientMessage(localized("MSG_RECORD_NOT_FOUND", "No matching record was found."));
    // The lambda captures nothing and the timer has no tie to this object, so the message is
    // cleared even if the dialog closes within the two seconds.
    QTimer::singleShot(2000, [] { TWClearTransientMessage(); });
}

// --- find dialogs ---------------------------------------------------------------------------

TWFindFieldForm::TWFindFieldForm(QWidget* parent) : TWForm(parent)
{
    setObjectName(QStringLiteral("frmFind"));
    setWindowTitle(localized("FRM_CAP_FIND", "Find"));
    setWindowIcon(QIcon::fromTheme(QStringLiteral("edit-find")));
    m_nDataSession = 1;
    oFind = new TWFindField(this);
    cmdOK = new TWOKButton(this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    setCaption(cmdOK, localized("CMD_CAP_FIND_NEXT", "Find \\<Next"));
    cmdCancel = new TWCancelButton(this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    // Measured from the actual caption, so a longer translation widens the button: a text of 60
    // pixels asks for at least 84.
    for (QPushButton* b : {static_cast<QPushButton*>(cmdOK), static_cast<QPushButton*>(cmdCancel)})
        b->setMinimumWidth(b->fontMetrics().horizontalAdvance(b->text()) + 24);
    m_grid = new QGridLayout(this);
    // Row 0 stays free in columns 0 and 1; TWFindAnyFieldForm puts its field list there.
    m_grid->addWidget(oFind, 1, 0, 1, 2);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    buttons->addStretch();
    m_grid->addLayout(buttons, 0, 2, 3, 1);
    m_grid->setRowStretch(2, 1);
    cmdOK->setEnabled(false);
    connect(oFind, &TWFindField::valueChanged, this, [this] { RefreshForm(); });
    connect(cmdOK, &QPushButton::clicked, oFind, [this] { oFind->FindNext(); });
    // Each call places the second widget right behind the first, so the pairs have to follow the
    // intended order.
    setTabOrder(oFind->txtValue, oFind->opgWhere);
    setTabOrder(oFind->opgWhere, cmdOK);
    setTabOrder(cmdOK, cmdCancel);
}

// Null without creation arguments, so callers test the result before use.
QObject* TWFindFieldForm::parameters() const
{
    return creationArguments().isEmpty() ? nullptr : creationArguments().first().toObject();
}

bool TWFindFieldForm::Init()
{
    if (!TWForm::Init())
        return false;
    QObject* p = parameters();
    if (!p)
        return true;
    // Each text is optional: a property that is missing or holds no text reads as empty, which
    // FindNext takes as not given.
    const auto text = [p](const char16_t* name) {
        const Value v = xb::hasProperty(p, name) ? xb::getProperty(p, name) : Value();
        return v.isText() ? v.toString() : QString();
    };
    oFind->m_cExpression = text(u"cExpression");
    oFind->m_cAlias = text(u"cAlias");
    oFind->m_cTag = text(u"cTag");
    oFind->m_oForm = xb::hasProperty(p, u"oCaller") ? xb::getProperty(p, u"oCaller") : Value::null();
    if (xb::hasProperty(p, u"uValue"))
        oFind->setUFindValue(xb::getProperty(p, u"uValue"));
    // The name is inserted into the translated sentence, so a language can place it where it
    // belongs; "City" gives "Find in City".
    if (const QString caption = text(u"cCaption"); !caption.isEmpty())
        setWindowTitle(localized("MSG_FIND_IN_FIELD", "Find in <Insert1>").replace(QStringLiteral("<Insert1>"), caption));
    RefreshForm();
    return true;
}

void TWFindFieldForm::RefreshForm()
{
    // Only the button follows the value: a refresh of the members would
    // put the value box back to its (empty) source.
    cmdOK->setEnabled(!isEmptyValue(oFind->uFindValue()));
}

TWFindAnyFieldForm::TWFindAnyFieldForm(QWidget* parent) : TWFindFieldForm(parent)
{
    setObjectName(QStringLiteral("frmFindAny"));
    lblField = new TWLabel(this);
    lblField->setObjectName(QStringLiteral("lblField"));
    cboField = new TWComboBox(this);
    cboField->setObjectName(QStringLiteral("cboField"));
    // The list has no source of its own, as fillRows adds its rows one by one.
    cboField->m_nRowSourceType = twrow::None;
    const QString caption = localized("LBL_CAP_FIELD", "\\<Field:");
    setCaption(lblField, caption);
    lblField->setBuddy(cboField);
    cboField->setAccessibleName(TWCaptionWithoutMarks(caption));
    m_grid->addWidget(lblField, 0, 0);
    m_grid->addWidget(cboField, 0, 1);
    // The labels of both rows line up.
    const int labels = qMax(lblField->sizeHint().width(), oFind->lblValue->sizeHint().width());
    lblField->setMinimumWidth(labels);
    oFind->lblValue->setMinimumWidth(labels);
    setTabOrder(cboField, oFind->txtValue);
    // Qt emits activated only for a choice by the user. A row set by code needs its own call of
    // fieldChosen, as in Init.
    connect(cboField, &QComboBox::activated, this, [this](int row) { fieldChosen(row); });
}

// Fills m_rows first and the list from it, so both share the same indexes; fieldChosen depends on
// that. Rows come from the field collection, or from the table itself if that yields none.
void TWFindAnyFieldForm::fillRows(const QString& alias)
{
    m_rows.clear();
    // The fields are those of the table as the calling form has it open.
    xb::SessionScope scope(TWControlDataSession(oFind->m_oForm.toObject()));
    QObject* meta = TWPublicObject(QStringLiteral("oMeta"));
    m_oFieldCollection = xb::createObject(m_cFieldCollectionClass, m_cFieldCollectionLibrary);
    if (QObject* fields = m_oFieldCollection.get()) {
        QObject* p = parameters();
        xb::setProperty(fields, u"lSortAlpha", Value(true));
        xb::callMethod(fields, u"FillCollection",
                       {meta ? Value(meta) : Value::null(), Value(alias), Value(0),
                        p && xb::hasProperty(p, u"oQuery") ? xb::getProperty(p, u"oQuery") : Value::null()});
        // The collection counts from 1, unlike m_rows. An entry that is no object is skipped
        // without upsetting the indexes, because the list is built from m_rows afterwards.
        const int n = int(xb::getProperty(fields, u"Count").toInt());
        for (int i = 1; i <= n; ++i) {
            QObject* f = xb::callMethod(fields, u"Item", {Value(i)}).toObject();
            if (!f)
                continue;
            const QString name = xb::getProperty(f, u"cFieldName").toString().trimmed().toUpper();
            // A field without an expression of its own is searched by its name.
            QString expr = xb::getProperty(f, u"cFieldExpr").toString().trimmed();
            m_rows.append({xb::getProperty(f, u"cCaption").toString().trimmed(), name,
                           xb::getProperty(f, u"cFieldType").toString().trimmed().toUpper(),
                           expr.isEmpty() ? name : expr});
        }
    }
    if (m_rows.isEmpty()) {
        // Without a field collection the table's own fields are offered.
        if (xb::WorkArea* a = xb::currentSession().findAlias(alias)) {
            for (const xb::FieldDef& f : a->table()->fields()) {
                const QString name = alias + u'.' + f.name;
                m_rows.append({TWProperCase(f.name.toLower()), name, QString(QChar::fromLatin1(f.type)), name});
            }
            std::sort(m_rows.begin(), m_rows.end(),
                      [](const FieldRow& x, const FieldRow& y) { return x.caption.compare(y.caption, Qt::CaseInsensitive) < 0; });
        }
    }
    cboField->Clear();
    for (const FieldRow& r : m_rows)
        cboField->AddItem(r.caption);
}

bool TWFindAnyFieldForm::Init()
{
    if (!TWFindFieldForm::Init())
        return false;
    QObject* p = parameters();
    if (!p)
        return true;
    const QString alias = xb::getProperty(p, u"cAlias").toString().trimmed().toUpper();
    oFind->m_cAlias = alias;
    oFind->m_oForm = xb::getProperty(p, u"oCaller");
    // Must follow the setting of m_oForm, from which fillRows takes the data session.
    fillRows(alias);
    const Value field = xb::hasProperty(p, u"cField") ? xb::getProperty(p, u"cField") : Value(QString());
    const QString wanted = field.isText() ? field.toString().trimmed().toUpper() : QString();
    int row = 0;
    if (!wanted.isEmpty()) {
        // A full match or a match of the part after the last dot will do, so CITY finds
        // CUSTOMER.CITY. The first fitting row wins, and without one the list starts at row 0.
        for (int i = 0; i < m_rows.size(); ++i)
            if (m_rows[i].name.compare(wanted, Qt::CaseInsensitive) == 0
                || m_rows[i].name.section(u'.', -1).compare(wanted.section(u'.', -1), Qt::CaseInsensitive) == 0) {
                row = i;
                oFind->setUFindValue(xb::getProperty(p, u"uValue"));
                break;
            }
    }
    if (!m_rows.isEmpty()) {
        cboField->setCurrentIndex(row);
        fieldChosen(row);
    }
    return true;
}

// Keeps a value that fits the field and otherwise gives a blank one rather than converting it: the
// text "12" becomes 0 for a numeric field, and the number 12 becomes empty text for a character
// field. A missing type counts as character.
Value TWFindAnyFieldForm::valueForFieldType(const Value& value, const QString& type)
{
    const QChar t = type.isEmpty() ? u'C' : type.at(0).toUpper();
    if (t == u'C' || t == u'M')
        return value.isText() ? value : Value(QString());
    if (QStringLiteral("NFIBY").contains(t))
        return value.isNumeric() ? value : Value(0.0);
    if ((t == u'D' && value.isDate()) || (t == u'T' && value.isDateTime()) || (t == u'L' && value.isLogical()))
        return value;
    return Value::emptyDate();
}

void TWFindAnyFieldForm::fieldChosen(int row)
{
    if (row < 0 || row >= m_rows.size())
        return;
    const FieldRow& r = m_rows[row];
    oFind->m_cExpression = r.expression;
    // The tag belongs to the previous field. If it stayed, FindNext would go on searching by that
    // index and ignore the new expression.
    oFind->m_cTag.clear();
    const Value current = oFind->uFindValue();
    const Value kept = valueForFieldType(current, r.type);
    // The box is written only if the type or the text changes, so an entry that still fits is left
    // alone.
    if (kept.type() != current.type() || (kept.isText() && current.isText() && kept.toString() != current.toString()))
        oFind->setUFindValue(kept);
    // Needed when the box was left alone, since valueEdited has not run then; the new field must
    // be searched from the start.
    oFind->m_lFound = false;
    RefreshForm();
}

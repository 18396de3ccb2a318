// The application object's form registry and the Window pad.
#include "libs/twapplic.h"

#include "platform/os/paths.h"
#include "platform/runtime/object.h"
#include "platform/ui/menusystem.h"
#include "twcommon/twformfile.h"
#include "twcommon/twmenuobjects.h"
#include "twcommon/twvaluetext.h"

#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QWidget>

using xb::Value;

namespace {

// Columns of a registry row.
enum Column { FileName = 1, Form, Toolbar, ToolbarClass, AllowMultiple, Instance, ObjectName, InWindowMenu, Columns = 8 };

const QString windowPopup = QStringLiteral("Window");

// A null object and an absent property both read as empty text, so where the difference matters
// the caller asks hasProperty itself, as OpenForm does for cToolbarClass.
QString textOf(QObject* o, const char16_t* name)
{
    return o && xb::hasProperty(o, name) ? xb::getProperty(o, name).toString() : QString();
}

// A logical property of the form: absent gives the default.
bool logicalOf(QObject* o, const char16_t* name, bool absent)
{
    if (!o || !xb::hasProperty(o, name))
        return absent;
    // A property that exists but holds something other than a logical is not converted; it gives
    // the default too.
    const Value v = xb::getProperty(o, name);
    return v.isLogical() ? v.toBool() : absent;
}

void showError(const QString& id, const QString& english, const QString& insert = QString())
{
    // The text is looked up by id with the English as the other argument, and nothing is shown
    // when there is no oMessage object.
    QString text = TWLocalizedText(id, english);
    text.replace(QStringLiteral("<Insert1>"), insert);
    if (QObject* m = TWPublicObject(QStringLiteral("oMessage")))
        xb::callMethod(m, u"ErrorMessage", {Value(text)});
}

bool isSeparator(const QString& prompt)
{
    // A blank prompt counts as a separator as well as the "\-" that AddToWindowMenu writes.
    return prompt.trimmed().isEmpty() || prompt.trimmed() == QLatin1String("\\-");
}

} // namespace

void TWApplication::emptyFormRegistry()
{
    // Empty means one row of nulls, not zero rows. The null FileName is what marks it, so a real
    // row must have its FileName set.
    m_aForms = xb::Array::make(1, Columns);
    for (int c = 1; c <= Columns; ++c)
        m_aForms->set(1, c, Value::null());
}

bool TWApplication::formRegistryEmpty() const
{
    // A registry not yet made counts as empty too, so a true result does not mean m_aForms can be
    // read.
    return !m_aForms || (m_aForms->rows() == 1 && m_aForms->get(1, FileName).isNull());
}

bool TWApplication::OpenForm(const Value& tcForm, const Value& p1, const Value& p2, const Value& p3, const Value& p4,
                             const Value& p5, const Value& p6, const Value& p7, const Value& p8)
{
    if (!tcForm.isText() || tcForm.toString().trimmed().isEmpty()) {
        showError(QStringLiteral("ERR_BAD_FORM_NAME"), QStringLiteral("The form name is not valid."));
        return false;
    }
    const QString name = tcForm.toString().trimmed();
    if (!TWFormFileExists(name)) {
        showError(QStringLiteral("ERR_FILE_NOT_FOUND"), QStringLiteral("Cannot find <Insert1>."), name);
        return false;
    }
    if (!m_aForms)
        emptyFormRegistry();
    const QString upper = name.toUpper();
    // Taken before the row is added, since the number comes from the rows already there. With
    // instances 1 and 2 of this file open, it is 3.
    const int instance = GetNewFormInstance(name);
    int row = 1;
    // The blank row is filled for the first form; appending beside it would leave a null row that
    // formRegistryEmpty no longer recognises.
    if (!formRegistryEmpty()) {
        m_aForms->appendRow();
        row = m_aForms->rows();
    }
    // The row goes in before the form runs, so code run by the form already finds its file and
    // instance here. Until the form returns, Form is null and ObjectName holds the file name.
    m_aForms->setRow(row, {Value(upper), Value::null(), Value::null(), Value(QStringLiteral(",")), Value(false),
                           Value(instance), Value(upper), Value(false)});

    // Undefined parameters are left out, not passed as gaps: with the first and third given, the
    // form receives them as its first and second.
    QList<Value> args;
    for (const Value* v : {&p1, &p2, &p3, &p4, &p5, &p6, &p7, &p8})
        if (!v->isUndefined())
            args.append(*v);
    const xb::ObjectRef form = TWRunFormFile(name, args);
    QObject* f = form.get();
    if (!f) {
        CloseForm(upper);
        // Still true: false is kept for a bad form name or a missing form file.
        return true;
    }
    // The registry may have changed while the form ran (a modal form): find
    // this opening's row again.
    row = 0;
    for (int r = 1; r <= m_aForms->rows(); ++r)
        if (m_aForms->get(r, FileName).toString() == upper && m_aForms->get(r, Instance).toInt() == instance)
            row = r;
    // The row was removed while the form ran, so there is nothing left to fill in and the current
    // form is not set.
    if (row == 0)
        return true;
    const QString toolbarClass = textOf(f, u"cToolbarClass");
    const bool hasToolbarClass = xb::hasProperty(f, u"cToolbarClass");
    // Library and class together identify a toolbar: "bars" and "Main" give "bars,Main". A form
    // without the class property keeps the bare comma.
    const QString toolbarKey = hasToolbarClass ? textOf(f, u"cToolbarLibrary") + u',' + toolbarClass : QStringLiteral(",");
    m_aForms->set(row, Form, Value(form));
    m_aForms->set(row, ToolbarClass, Value(toolbarKey));
    m_aForms->set(row, AllowMultiple, Value(logicalOf(f, u"lAllowMultiple", false)));
    m_aForms->set(row, ObjectName, Value(f->objectName()));

    if (!toolbarClass.trimmed().isEmpty()) {
        // Forms with the same key share one toolbar. This row's key is already stored, so the
        // search ends here at the latest; first equal to row means no earlier row has that toolbar
        // and it must be created.
        int first = 0;
        for (int r = 1; r <= m_aForms->rows() && !first; ++r)
            if (m_aForms->get(r, ToolbarClass).toString().compare(toolbarKey, Qt::CaseInsensitive) == 0)
                first = r;
        if (first == row) {
            const xb::ObjectRef toolbar = xb::createObject(toolbarClass, textOf(f, u"cToolbarLibrary"));
            if (toolbar && xb::hasMethod(toolbar.get(), u"Show"))
                xb::callMethod(toolbar.get(), u"Show");
            m_aForms->set(row, Toolbar, toolbar ? Value(toolbar) : Value::null());
        } else {
            m_aForms->set(row, Toolbar, m_aForms->get(first, Toolbar));
        }
    } else if (m_oToolbar.isObject()) {
        m_aForms->set(row, Toolbar, m_oToolbar);
    }
    const Value toolbar = m_aForms->get(row, Toolbar);
    // Only a form whose oToolbar is still null receives the toolbar; one that has set its own
    // keeps it.
    if (xb::hasProperty(f, u"oToolbar") && xb::getProperty(f, u"oToolbar").isNull() && toolbar.isObject()) {
        xb::setProperty(f, u"oToolbar", toolbar);
        xb::tryCallMethod(toolbar.toObject(), u"Refresh", {});
    }

    if (logicalOf(f, u"lAddToWindowMenu", false)) {
        const QString caption = textOf(f, u"Caption");
        AddToWindowMenu(caption, f->objectName());
        m_aForms->set(row, InWindowMenu, Value(true));
        // Closed, the form leaves the Window pad.
        QPointer<TWApplication> self(this);
        // The handler captures file name and instance rather than the row number, because rows
        // move up when others are removed. The caption is the one the bar was defined with, so a
        // later change of the form's caption does not matter.
        connect(f, &QObject::destroyed, this, [self, caption, upper, instance] {
            if (!self || !self->m_aForms)
                return;
            // The flag is cleared before RemoveFromWindowMenu, which keeps the separator as long
            // as some row has it set. The row itself stays.
            for (int r = 1; r <= self->m_aForms->rows(); ++r)
                if (self->m_aForms->get(r, FileName).toString() == upper
                    && self->m_aForms->get(r, Instance).toInt() == instance)
                    self->m_aForms->set(r, InWindowMenu, Value(false));
            self->RemoveFromWindowMenu(caption);
        });
    }
    m_oCurrentForm = Value(form);
    return true;
}

bool TWApplication::RunForm(const QString& tcForm)
{
    if (!TWFormFileExists(tcForm))
        return false;
    // True says only that the form file was found; what the run returned is not looked at.
    TWRunFormFile(tcForm);
    return true;
}

void TWApplication::CloseForm(const QString& tcForm)
{
    // Matches the form's object name, not its file name, and drops only the first row found. The
    // form object itself is not released here.
    if (m_aForms && !formRegistryEmpty())
        for (int r = 1; r <= m_aForms->rows(); ++r)
            if (m_aForms->get(r, ObjectName).toString().compare(tcForm.trimmed(), Qt::CaseInsensitive) == 0) {
                // The last row is blanked instead of removed, which keeps the registry at one row
                // or more.
                if (m_aForms->rows() == 1)
                    emptyFormRegistry();
                else
                    m_aForms->removeRow(r);
                break;
            }
    // Done even when no row matched.
    m_oCurrentForm = Value::null();
    if (QObject* toolbar = m_oToolbar.toObject())
        xb::tryCallMethod(toolbar, u"Refresh", {});
}

bool TWApplication::MaxFormsOpen(const QString& tcForm)
{
    if (!m_aForms || formRegistryEmpty())
        return false;
    const QString upper = tcForm.trimmed().toUpper();
    // The first row of the file decides. AllowMultiple is false until the form has returned to
    // OpenForm, so a form still starting counts as the maximum.
    for (int r = 1; r <= m_aForms->rows(); ++r)
        if (m_aForms->get(r, FileName).toString() == upper)
            return !m_aForms->get(r, AllowMultiple).toBool();
    return false;
}

void TWApplication::CloseAllForms()
{
    // Runs from the last row down, so that a row taken out during its form's Release does not
    // shift those still to be visited.
    if (m_aForms && !formRegistryEmpty())
        for (int r = m_aForms->rows(); r >= 1; --r)
            if (QObject* f = m_aForms->get(r, Form).toObject())
                xb::tryCallMethod(f, u"Release", {});
    emptyFormRegistry();
    m_oCurrentForm = Value::null();
}

int TWApplication::GetNewFormInstance(const QString& tcForm)
{
    if (!m_aForms || formRegistryEmpty())
        return 1;
    const QString upper = tcForm.trimmed().toUpper();
    int last = 0;
    // The last matching row counts, and gaps are not refilled: of instances 1, 2 and 3, closing 2
    // makes the next one 4, while closing 3 makes it 3 again.
    for (int r = 1; r <= m_aForms->rows(); ++r)
        if (m_aForms->get(r, FileName).toString() == upper)
            last = m_aForms->get(r, Instance).toInt();
    return last + 1;
}

int TWApplication::GetFormInstance(const QString& tcForm, const Value& tnInstance, bool tlInstance)
{
    if (!m_aForms || formRegistryEmpty())
        return 0;
    // A form reports its file with folder and extension.
    QString name = tcForm.trimmed();
    name = xb::fileStem(name).toUpper();
    // 0 or a non-numeric value asks for the first instance, -1 for the last, another number for
    // the first instance at or above it, else the last. With instances 1, 3 and 4 in rows 2, 5 and
    // 6, asking for 2 gives row 5 and asking for 9 gives row 6.
    const int wanted = tnInstance.isNumeric() ? tnInstance.toInt() : 0;
    int first = 0, last = 0, atLeast = 0;
    for (int r = 1; r <= m_aForms->rows(); ++r) {
        if (m_aForms->get(r, FileName).toString() != name)
            continue;
        // tlInstance changes only what is returned, the instance number instead of the row; the
        // choice is the same. No match leaves 0.
        const int candidate = tlInstance ? m_aForms->get(r, Instance).toInt() : r;
        if (!first)
            first = candidate;
        last = candidate;
        if (!atLeast && m_aForms->get(r, Instance).toInt() >= wanted)
            atLeast = candidate;
    }
    if (wanted == 0)
        return first;
    if (wanted == -1)
        return last;
    return atLeast ? atLeast : last;
}

Value TWApplication::GetFormReference(const QString& tcForm, const Value& tnInstance)
{
    // Asks for the row, not the instance number, because the result indexes the registry below.
    const int row = GetFormInstance(tcForm, tnInstance.isNumeric() ? tnInstance : Value(0), false);
    if (row <= 0)
        return Value::null();
    const Value form = m_aForms->get(row, Form);
    // A row can exist without an object, for instance while its form is still starting.
    return form.toObject() ? form : Value::null();
}

int TWApplication::GetNumberForms()
{
    // Counts rows that hold an object, so a form still starting is left out.
    int n = 0;
    if (m_aForms && !formRegistryEmpty())
        for (int r = 1; r <= m_aForms->rows(); ++r)
            if (m_aForms->get(r, Form).toObject())
                ++n;
    return n;
}

bool TWApplication::AnyFormsInWindowMenu()
{
    if (!m_aForms || formRegistryEmpty())
        return false;
    for (int r = 1; r <= m_aForms->rows(); ++r)
        if (m_aForms->get(r, InWindowMenu).toBool())
            return true;
    return false;
}

void TWApplication::AddToWindowMenu(const QString& tcCaption, const QString& tcName)
{
    if (!xb::ui::popupExists(windowPopup))
        return;
    auto nextNumber = [] {
        // One above the last bar number, or the bar count plus one when that is not positive: 7
        // gives 8, an empty popup gives 1.
        const int last = xb::ui::lastBarNumber(windowPopup);
        return last > 0 ? last + 1 : int(xb::ui::barNumbers(windowPopup).size()) + 1;
    };
    // The first form bar needs a separator above it. OpenForm sets the row's InWindowMenu only
    // after this call, so the form being added does not yet count as one in the menu.
    const bool onlyRow = !m_aForms || formRegistryEmpty() || m_aForms->rows() == 1;
    if (onlyRow || !AnyFormsInWindowMenu()) {
        xb::ui::BarDefinition separator;
        separator.prompt = QStringLiteral("\\-");
        xb::ui::defineBar(windowPopup, nextNumber(), separator);
    }
    xb::ui::BarDefinition bar;
    bar.prompt = tcCaption;
    // Asked again, since the separator may have taken the previous number.
    const int number = nextNumber();
    xb::ui::defineBar(windowPopup, number, bar);
    // The name goes into the command as a literal, never as code.
    QString name = tcName;
    name.remove(QRegularExpression(QStringLiteral("[^A-Za-z0-9_]")));
    xb::ui::onSelectionBar(windowPopup, number, QStringLiteral("oApp.ActivateForm('") + name + QStringLiteral("')"));
}

void TWApplication::RemoveFromWindowMenu(const QString& tcCaption)
{
    if (!xb::ui::popupExists(windowPopup))
        return;
    // Only one bar goes per call, so another form with the same caption keeps its own.
    QList<int> bars = xb::ui::barNumbers(windowPopup);
    for (int i = int(bars.size()) - 1; i >= 0; --i)
        if (xb::ui::barPrompt(windowPopup, bars[i]) == tcCaption) {
            xb::ui::releaseBar(windowPopup, bars[i]);
            break;
        }
    if (!formRegistryEmpty() && AnyFormsInWindowMenu())
        return;
    // Once no form is left in the menu, the last separator in the list goes as well; the numbers
    // are read again because a bar may just have been released.
    bars = xb::ui::barNumbers(windowPopup);
    for (int i = int(bars.size()) - 1; i >= 0; --i)
        if (isSeparator(xb::ui::barPrompt(windowPopup, bars[i]))) {
            xb::ui::releaseBar(windowPopup, bars[i]);
            break;
        }
}

void TWApplication::ActivateForm(const QString& tcName)
{
    if (!m_aForms || formRegistryEmpty())
        return;
    // Compares the widget's present object name, not the ObjectName column, and passes over rows
    // whose form is not a widget.
    for (int r = 1; r <= m_aForms->rows(); ++r)
        if (auto* w = qobject_cast<QWidget*>(m_aForms->get(r, Form).toObject());
            w && w->objectName().compare(tcName, Qt::CaseInsensitive) == 0) {
            w->show();
            w->raise();
            w->activateWindow();
            return;
        }
}

bool TWApplication::EnableMenuItem(const QString& tcMenuItem, const QString& tcPad, const Value& tnBar)
{
    QObject* form = TWActiveForm();
    if (!form)
        return false;
    // The form must have the method; the flag can only forbid. A form with AddRecord but no
    // lCanAdd has ADD enabled.
    auto allowed = [form](const char16_t* method, const char16_t* flag) {
        return xb::hasMethod(form, method) && logicalOf(form, flag, true);
    };
    const QString item = tcMenuItem.trimmed().toUpper();
    // Here an absent lCanTest counts as false, unlike the other flags. IsRecordChanged runs last,
    // after the form is known to have it.
    if (item == u"SAVE" || item == u"REVERT")
        return logicalOf(form, u"lCanTest", false) && xb::hasMethod(form, u"Save")
            && xb::hasMethod(form, u"IsRecordChanged") && xb::callMethod(form, u"IsRecordChanged").toBool();
    if (item == u"ADD")
        return allowed(u"AddRecord", u"lCanAdd");
    if (item == u"DELETE")
        return allowed(u"DeleteRecord", u"lCanDelete");
    if (item == u"FIND")
        return allowed(u"FindRecord", u"lCanFind");
    if (item == u"SORT")
        return allowed(u"Sort", u"lCanSort");
    if (item == u"FILTER") {
        const bool ok = allowed(u"Filter", u"lCanFilter");
        // Besides answering, this sets the bar's mark when cFilter has text and clears it when
        // blank.
        if (ok && !tcPad.trimmed().isEmpty() && tnBar.isNumeric())
            xb::ui::markBar(tcPad, tnBar.toInt(), !textOf(form, u"cFilter").trimmed().isEmpty());
        return ok;
    }
    return false;
}

void TWApplication::SetDataDirectory(const Value& toDataEnvironment)
{
    QObject* de = toDataEnvironment.toObject();
    if (!de || m_cDataDir.trimmed().isEmpty())
        return;
    const QString folder = xb::withTrailingSlash(m_cDataDir);
    // Keeps only the file name. Backslashes are turned first, because QFileInfo does not split on
    // them on every platform: "D:\old\main.dbc" with folder "/data/" gives "/data/main.dbc".
    auto moved = [&](const QString& path) {
        return folder + QFileInfo(QString(path).replace(u'\\', u'/')).fileName();
    };
    // Searches children at every depth and takes an object with a CursorSource property as a
    // cursor.
    for (QObject* cursor : de->findChildren<QObject*>()) {
        if (!xb::hasProperty(cursor, u"CursorSource"))
            continue;
        // With a Database, only that path moves and CursorSource stays as it is; without one,
        // CursorSource is itself treated as the file path.
        const QString database = textOf(cursor, u"Database");
        if (!database.trimmed().isEmpty())
            xb::setProperty(cursor, u"Database", Value(moved(database)));
        else if (const QString source = textOf(cursor, u"CursorSource"); !source.trimmed().isEmpty())
            xb::setProperty(cursor, u"CursorSource", Value(moved(source)));
    }
}

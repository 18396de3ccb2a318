// The main reports window's report management: the report types and their
// wizards, new, edit, copy and delete, renaming reports and groups in the
// tree, the exchange files, the shortcut menu and the closing rules.

#include "twreports/twrwizard.h"

#include "twreports/twrengine.h"
#include "twreports/twrnamerule.h"

#include "twcommon/twbutton.h"
#include "twcommon/twmenu.h"
#include "twcommon/twmessage.h"
#include "twcommon/twtreeview.h"
#include "twcommon/twvaluetext.h"

#include "platform/os/paths.h"
#include "platform/os/registry.h"
#include "platform/runtime/object.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

using xb::Value;

namespace {

// Gives null for a value that holds no object, so callers can fetch and test in one condition.
QObject* obj(const Value& v)
{
    return v.isObject() ? v.toObject() : nullptr;
}

QString text(const char* id, const char* english)
{
    return TWLocalizedText(QString::fromLatin1(id), QString::fromUtf8(english));
}

// This text is also the mode flag: MainReportWizard compares its argument with it. The mode must
// therefore come from this function and not from a literal, or the comparison fails in a
// translated program.
QString newModeText()
{
    return text("STR_NEW", "New");
}

QString editModeText()
{
    return text("STR_EDIT", "Edit");
}

// A null item gives false, so RenameReport treats a call without a node as the renaming of a
// report.
bool isGroupItem(const QTreeWidgetItem* item)
{
    return item && !TWRWizard::groupPathOf(item).isEmpty();
}

// The by-reference argument of a tree hook: a one-element array.
void setReference(const Value& ref, const Value& v)
{
    // A plain value is left alone: a caller that passes no array gets no answer back.
    if (const xb::ArrayPtr a = ref.toArray())
        a->set(1, v);
}

// The reading side accepts both forms, the one-element array and a plain value.
Value referenced(const Value& ref)
{
    if (const xb::ArrayPtr a = ref.toArray())
        return a->at(1);
    return ref;
}

// An empty folder stays empty instead of turning into the root, and a folder that already ends in
// either kind of slash is not given a second one.
QString withBackslash(QString folder)
{
    if (!folder.isEmpty() && !folder.endsWith(u'\\') && !folder.endsWith(u'/'))
        folder += u'\\';
    return folder;
}

// The subkey "Options" of the window's key.
QString optionsKey(const QString& registryKey)
{
    // "Software\App" and "Software\App\" both give "Software\App\Options".
    QString key = registryKey.trimmed();
    if (!key.endsWith(u'\\'))
        key += u'\\';
    return key + QStringLiteral("Options");
}

constexpr int GroupPathRole = Qt::UserRole + 41; // as the tree's group nodes keep it

} // namespace

// --- rights -------------------------------------------------------------------------

bool TWRWizard::userMayChangeReport() const
{
    // Three ways lead to yes: the general right, a report without an owner, or being the owner.
    // Names are compared without regard to case or surrounding blanks.
    const QString owner = m_cUser.trimmed();
    return m_lAllowEditOrDelete || owner.isEmpty() || owner.compare(m_cUserName.trimmed(), Qt::CaseInsensitive) == 0;
}

// The button names its method in the property twMethod; without one, or when this form has no such
// method, the answer is no. A button outside the four handled here is refused as well.
bool TWRWizard::managementAllowed(const QWidget* button)
{
    const QString method = button->property("twMethod").toString();
    if (method.isEmpty() || !xb::hasMethod(this, method))
        return false;
    // True only when the tree has nodes and the selection is a report, not a group.
    const bool report = m_tree && m_tree->topLevelItemCount() > 0 && !m_lSelectedGroup && !m_cReportName.isEmpty();
    if (button == cmdNew)
        return m_lCanEditReports;
    if (button == cmdCopy)
        return m_lCanEditReports && report;
    // Editing also depends on a wizard for the report's type. If the external wizard has been
    // taken out of the list, a report of type E can be copied but not edited.
    if (button == cmdEdit)
        return m_lCanEditReports && report && FindWizard(m_cRepType) > 0 && userMayChangeReport();
    if (button == cmdDelete)
        return m_lCanDeleteReports && report && userMayChangeReport();
    return false;
}

QString TWRWizard::enabledButtons()
{
    // The list begins and ends with a comma, as in ",cmdNew,cmdEdit,". The shortcut menu searches
    // for ',cmdEdit,' with both commas, so one button's name cannot match inside another's.
    QString names = QStringLiteral(",");
    for (TWWizardCommandButton* b : {cmdNew, cmdCopy, cmdEdit, cmdDelete, cmdPreview, cmdPrint}) {
        if (!b)
            continue;
        // The hook runs first because it may change the enabled state that is read next.
        if (b->onRefresh)
            b->onRefresh();
        if (b->isEnabled())
            names += b->objectName() + u',';
    }
    return names;
}

// Judges the node selected in the tree. A group needs only the right to rename; a report also
// needs the general right or the same user. A blank owner is no exception here, unlike in
// userMayChangeReport.
bool TWRWizard::CheckSecurity()
{
    QTreeWidgetItem* node = m_tree ? m_tree->currentItem() : nullptr;
    if (!m_lCanRenameReports || !node)
        return false;
    return isGroupItem(node) || m_lAllowEditOrDelete
        || m_cUser.trimmed().compare(m_cUserName.trimmed(), Qt::CaseInsensitive) == 0;
}

// --- report types and their wizards ---------------------------------------------------------

void TWRWizard::CreateWizardsArray()
{
    // The rows are copied into a list for sorting and filtering and then written back. The columns
    // used in this class are 2 for the type, 4 for the wizard class, 5 for its library and 8 for
    // the sort order.
    m_aWizards = xb::Array::make(1, 9);
    TWReportEngine* e = engine();
    const int n = e ? e->GetWizardsArray(m_aWizards, QStringLiteral("NEWWIZ")) : 0;
    QList<QList<Value>> rows;
    for (int r = 1; r <= n; ++r) {
        QList<Value> row;
        for (int c = 1; c <= m_aWizards->cols(); ++c)
            row << m_aWizards->at(r, c);
        rows << row;
    }
    // The list counts from 0, so index 7 is column 8. The sort is stable: types with equal numbers
    // keep the order in which the engine gave them.
    std::stable_sort(rows.begin(), rows.end(), [](const QList<Value>& a, const QList<Value>& b) {
        return a.value(7).toDouble() < b.value(7).toDouble();
    });
    if (!m_lAllowExternalWizard) {
        // Index 1 is column 2, the type; the first row whose type begins with E is the one
        // removed.
        const auto external = std::find_if(rows.begin(), rows.end(), [](const QList<Value>& row) {
            return row.value(1).toString().trimmed().startsWith(u'E', Qt::CaseInsensitive);
        });
        if (external != rows.end())
            rows.erase(external);
    }
    // One blank row is kept so that row 1 can be read without a check, as MainReportWizard does.
    // FindWizard skips blank types and so does not find it.
    if (rows.isEmpty()) {
        m_aWizards = xb::Array::make(1, 9);
        m_aWizards->fill(Value(QString()));
        return;
    }
    m_aWizards = xb::Array::make(int(rows.size()), 9);
    for (int r = 0; r < rows.size(); ++r)
        m_aWizards->setRow(r + 1, rows[r]);
}

// Returns the row, counted from 1, or 0 when no row has the type. The array is built on first use,
// so callers need not prepare it.
int TWRWizard::FindWizard(const QString& tcRepType)
{
    if (!m_aWizards)
        CreateWizardsArray();
    for (int r = 1; r <= m_aWizards->rows(); ++r) {
        const QString type = m_aWizards->at(r, 2).toString().trimmed();
        if (!type.isEmpty() && type.compare(tcRepType.trimmed(), Qt::CaseInsensitive) == 0)
            return r;
    }
    return 0;
}

bool TWRWizard::ShowWizardsDialog()
{
    const xb::ObjectRef made = xb::createObject(m_cWizardsDialogClass.trimmed(), m_cWizardsDialogLibrary.trimmed());
    // The guarded pointer becomes null if the dialog is destroyed while it is shown; it is tested
    // again before the answer is read.
    QPointer<QObject> dialog = made.get();
    if (!dialog)
        return false;
    if (xb::hasProperty(dialog, u"HelpContextID"))
        xb::setProperty(dialog, u"HelpContextID", Value(GetContextHelpID(QStringLiteral("WIZARD TYPES"))));
    // The dialog works on a copy, so nothing it does to the array changes the wizard's own list.
    const xb::ArrayPtr copy = xb::Array::make(m_aWizards->rows(), m_aWizards->cols());
    for (int r = 1; r <= m_aWizards->rows(); ++r)
        for (int c = 1; c <= m_aWizards->cols(); ++c)
            copy->set(r, c, m_aWizards->at(r, c));
    xb::setProperty(dialog, u"aWizards", Value(copy));
    xb::callMethod(dialog, u"Show", {Value(1)});
    if (!dialog || !xb::getProperty(dialog, u"lOK").toBool())
        return false;
    // Read before Release, after which the dialog may be gone. On a cancel the method has already
    // returned and m_cRepType keeps its value.
    m_cRepType = xb::getProperty(dialog, u"cRepType").toString();
    xb::callMethod(dialog, u"Release");
    return true;
}

// Leaves the new wizard in m_oNewWizard, not yet shown. Fails when the type has no row, when the
// row names no class, or when that class is not registered.
bool TWRWizard::GetWizard(const QString& tcRepType, const QString& tcMode)
{
    const int row = FindWizard(tcRepType);
    if (row == 0)
        return false;
    const QString cls = m_aWizards->at(row, 4).toString().trimmed();
    const QString library = m_aWizards->at(row, 5).toString().trimmed();
    if (cls.isEmpty() || !xb::isClassRegistered(cls, library))
        return false;
    const xb::ObjectRef made = xb::createObject(cls, library, {Value(tcMode), Value(static_cast<QObject*>(this))});
    m_oNewWizard = made ? Value(made) : Value::null();
    return made.get() != nullptr;
}

// MainReportWizard calls this once the wizard exists and before it is shown, the moment at which
// its properties can still be set.
void TWRWizard::SetNewWizardProperties(const QString& tcMode, const Value& toNewForm)
{
    Q_UNUSED(tcMode);
    Q_UNUSED(toNewForm);
}

// Runs one wizard from the choice of type to its release and tells whether the user confirmed it.
// It saves nothing; NewReport and EditReport do that when the result is true.
bool TWRWizard::MainReportWizard(const QString& tcMode)
{
    const QString remembered = m_cReportName;
    const bool newMode = tcMode == newModeText();
    if (!m_aWizards)
        CreateWizardsArray();
    QString type;
    if (newMode) {
        // With a single report type there is nothing to choose and row 1 is used directly. If that
        // is the blank placeholder row, the type is blank and GetWizard fails below.
        if (m_aWizards->rows() > 1) {
            if (!ShowWizardsDialog())
                return false;
            type = m_cRepType;
        } else {
            type = m_aWizards->at(1, 2).toString().trimmed();
        }
    } else {
        type = m_cRepType;
    }
    if (!GetWizard(type, tcMode)) {
        // A blank type ends without a message; the message is for a known type whose wizard cannot
        // be created.
        if (!type.isEmpty())
            if (QObject* m = obj(m_oMessage))
                xb::callMethod(m, u"ErrorMessage",
                               {Value(text("ERR_NO_WIZARD", "The wizard of this report type is not available."))});
        return false;
    }
    QPointer<QObject> wizard = obj(m_oNewWizard);
    SetNewWizardProperties(tcMode, m_oNewWizard);
    if (wizard)
        xb::callMethod(wizard, u"Show", {Value(1)});
    // A wizard that was destroyed during Show, or that has no lOK, counts as cancelled.
    const bool ok = wizard && xb::hasProperty(wizard, u"lOK") && xb::getProperty(wizard, u"lOK").toBool();
    if (wizard)
        xb::callMethod(wizard, u"Release");
    m_oNewWizard = Value::null();
    if (!remembered.isEmpty() && !ok)
        showEngineMessage();
    return ok;
}

// --- new, edit, copy, delete -----------------------------------------------------------------

bool TWRWizard::SaveReport()
{
    TWReportEngine* e = engine();
    if (!e)
        return false;
    // The current user becomes the owner. This must come before the properties go to the engine,
    // and NewReport must come after them.
    m_cUser = m_cUserName;
    SetReportEngineProperties(Value(this));
    e->m_cUser = m_cUserName;
    const bool ok = e->NewReport(m_cReportName);
    showEngineMessage();
    if (!ok)
        return false;
    // A blank group falls back to the default group, so that the new report has a group node to
    // stand under.
    const QString group = m_cGroupName.trimmed().isEmpty() ? m_cDefaultReportGroupName : m_cGroupName.trimmed();
    m_cGroupName = group;
    // The group comes first because AddReport needs its node as the parent.
    const Value node = AddGroup(group, oTree(), Value(true));
    AddReport(m_cReportName, node, oTree(), Value(true));
    return true;
}

bool TWRWizard::NewReport()
{
    FinishSetup();
    // With a group selected there is no report to return to, so a cancelled wizard clears the data
    // environment instead.
    const QString remembered = m_lSelectedGroup ? QString() : m_cReportName;
    if (MainReportWizard(newModeText()))
        return SaveReport();
    // The wizard reset the shared objects: the report shown before comes
    // back.
    if (!remembered.isEmpty())
        SelectReport(remembered);
    else
        ClearDataEnvironment();
    return false;
}

namespace {

// Where a node of this text goes among its sorted siblings (itself left out).
int sortedPlaceAmong(QTreeWidget* tree, QTreeWidgetItem* parent, const QTreeWidgetItem* self, const QString& label)
{
    // A null parent stands for the top level. Among Alpha, Delta and Mango the label Echo passes
    // two siblings and stops at Mango, which gives 2. An equal label is passed too, so the node
    // goes behind it; with no greater sibling the result is the end of the list.
    const int n = parent ? parent->childCount() : tree->topLevelItemCount();
    int place = 0;
    for (int i = 0; i < n; ++i) {
        const QTreeWidgetItem* sibling = parent ? parent->child(i) : tree->topLevelItem(i);
        if (sibling == self)
            continue;
        if (sibling->text(0).compare(label, Qt::CaseInsensitive) > 0)
            return place;
        ++place;
    }
    return place;
}

// Takes the node out and puts it back in its sorted place, under a new
// parent when one is given; selection and expansion stay.
void placeSorted(QTreeWidget* tree, QTreeWidgetItem* item, QTreeWidgetItem* newParent, bool moveParent)
{
    // moveParent tells whether newParent counts at all. With true a null newParent means the top
    // level; with false the node stays under its present parent.
    QTreeWidgetItem* parent = moveParent ? newParent : item->parent();
    // Both states are read before the node is taken out, since the tree does not keep them for a
    // removed item.
    const bool current = tree->currentItem() == item;
    const bool expanded = item->isExpanded();
    QTreeWidgetItem* from = item->parent();
    if (from)
        from->removeChild(item);
    else
        tree->takeTopLevelItem(tree->indexOfTopLevelItem(item));
    // The item is already out of the tree, so there is no sibling to leave out and null is passed
    // for it.
    const int at = sortedPlaceAmong(tree, parent, nullptr, item->text(0));
    if (parent)
        parent->insertChild(at, item);
    else
        tree->insertTopLevelItem(at, item);
    item->setExpanded(expanded);
    if (current) {
        tree->setCurrentItem(item);
        tree->scrollToItem(item);
    }
}

} // namespace

bool TWRWizard::EditReport()
{
    FinishSetup();
    TWReportEngine* e = engine();
    if (!e || m_cReportName.isEmpty())
        return false;
    const QString oldGroup = m_cGroupName;
    const QString oldName = m_cReportName;
    // The report is selected afresh so that the wizard starts from its stored state, and only then
    // is its data environment set up.
    SelectReport(oldName);
    SetupDataEnvironment();
    const bool ok = MainReportWizard(editModeText());
    if (ok) {
        // The node has to be found by the old name: RenameReport replaces its key. Report keys are
        // R followed by the name in capitals.
        QTreeWidgetItem* node = m_tree ? m_tree->itemByKey(u'R' + oldName.toUpper()) : nullptr;
        if (m_cReportName != oldName) {
            // The edits are saved under the old name first: the rename loads
            // the report afresh from its record, which then holds them.
            const QString newName = m_cReportName;
            m_cReportName = oldName;
            SetReportEngineProperties(Value(this));
            e->SaveReportProperties(true, Value(oldName));
            m_cReportName = newName;
            // If the rename is refused, the old name comes back and the save below goes to the old
            // record, so the other edits are kept.
            if (!RenameReport(oldName, newName, node ? m_tree->wrap(node) : Value()))
                m_cReportName = oldName;
        }
        SetReportEngineProperties(Value(this));
        e->SaveReportProperties(true, Value(m_cReportName));
        showEngineMessage();
        // The node moves before the former group goes to RemoveGroup, so that group no longer
        // contains the report at that point.
        if (m_cGroupName != oldGroup && node && m_tree) {
            QTreeWidgetItem* former = node->parent();
            QTreeWidgetItem* group = nodeOf(AddGroup(m_cGroupName, oTree(), Value(true)));
            if (group && group != former) {
                placeSorted(m_tree, node, group, true);
                if (former)
                    RemoveGroup(m_tree->wrap(former), oTree());
            }
        }
    } else {
        ClearDataEnvironment();
    }
    // Runs after a cancel too, and brings the stored report back in place of what the wizard
    // changed.
    SelectReport(m_cReportName);
    return ok;
}

bool TWRWizard::CopyReport()
{
    FinishSetup();
    TWReportEngine* e = engine();
    if (!e || m_cReportName.isEmpty())
        return false;
    const xb::ObjectRef made = xb::createObject(m_cCopyReportClass.trimmed(), m_cCopyReportLibrary.trimmed());
    QPointer<QObject> dialog = made.get();
    if (!dialog)
        return false;
    // Only properties the dialog has are set, so a dialog class named in m_cCopyReportClass may
    // leave some of them out.
    const auto set = [&](const char16_t* name, const Value& v) {
        if (xb::hasProperty(dialog, name))
            xb::setProperty(dialog, name, v);
    };
    set(u"oWizardObject", Value(static_cast<QObject*>(this)));
    set(u"HelpContextID", Value(GetContextHelpID(QStringLiteral("COPY REPORT"))));
    set(u"cRepType", Value(m_cRepType));
    set(u"cGroupName", Value(m_cGroupName));
    xb::ArrayPtr groups = xb::Array::make(1);
    // Without stored groups the dialog is offered one entry, the default group.
    if (e->GetGroups(groups) <= 0) {
        groups = xb::Array::make(1);
        groups->set(1, Value(m_cDefaultReportGroupName));
    }
    set(u"aGroups", Value(groups));
    xb::callMethod(dialog, u"Show", {Value(1)});
    if (!dialog || !xb::getProperty(dialog, u"lOK").toBool())
        return false;
    // The members are overwritten before the engine makes the copy, because the engine takes its
    // values from them. The old values are kept to undo this when the copy fails.
    const QString oldName = m_cReportName;
    const QString oldGroup = m_cGroupName;
    const QString oldComments = m_cComments;
    m_cReportName = xb::getProperty(dialog, u"cReportName").toString().trimmed();
    m_cGroupName = xb::getProperty(dialog, u"cGroupName").toString().trimmed();
    m_cComments = xb::getProperty(dialog, u"cComments").toString().trimmed();
    xb::callMethod(dialog, u"Release");
    SetReportEngineProperties(Value(this));
    const bool ok = e->CopyReport(oldName, m_cReportName);
    showEngineMessage();
    if (!ok) {
        m_cReportName = oldName;
        m_cGroupName = oldGroup;
        m_cComments = oldComments;
        SelectReport(oldName);
        return false;
    }
    // The tree is changed only after the engine has made the copy, so a failure leaves no node
    // behind.
    const Value group = AddGroup(m_cGroupName, oTree(), Value(true));
    AddReport(m_cReportName, group, oTree(), Value(true));
    return true;
}

bool TWRWizard::DeleteReport()
{
    TWReportEngine* e = engine();
    if (!e || m_cReportName.isEmpty() || m_lSelectedGroup)
        return false;
    bool yes = false;
    const QString question = text("MSG_DELETE_REPORT", "Are you sure you want to delete this report?");
    // The form's message object asks if there is one; otherwise a message manager made for the
    // moment does.
    if (QObject* m = obj(m_oMessage))
        yes = xb::callMethod(m, u"YesNo", {Value(question)}).toBool();
    else
        yes = TWMessageMgr().YesNo(question);
    bool deleted = false;
    // Kept as a copy, because the working copy and the tree node are looked up by this name after
    // the report has been removed.
    const QString name = m_cReportName;
    if (yes && e->RemoveReport()) {
        deleted = true;
        e->dropWorkingCopy(name);
        if (QTreeWidgetItem* node = m_tree ? m_tree->itemByKey(u'R' + name.toUpper()) : nullptr) {
            // The parent is read first, as the node no longer exists after Remove.
            QTreeWidgetItem* group = node->parent();
            m_tree->Remove(Value(u'R' + name.toUpper()));
            if (group)
                RemoveGroup(m_tree->wrap(group), oTree());
        }
        if (m_nCurrentStep != 1)
            SelectStep(1);
        if (m_tree && m_tree->topLevelItemCount() > 0) {
            // Something is selected again at once, the tree's current item or else its first node,
            // so that the members do not go on describing the deleted report. An empty tree clears
            // the selection.
            QTreeWidgetItem* next = m_tree->currentItem();
            TreeNodeClick(m_tree->wrap(next ? next : m_tree->topLevelItem(0)), oTree());
        } else {
            clearSelection();
        }
    }
    RefreshSteps();
    return deleted;
}

// --- renaming in the tree -----------------------------------------------------------------

void TWRWizard::StartLabelEdit()
{
    QTreeWidgetItem* node = m_tree ? m_tree->currentItem() : nullptr;
    if (!node || !m_lCanRenameReports)
        return;
    if (m_nCurrentStep != 1)
        SelectStep(1);
    // The click handler runs first so that the selected report and its owner are those of this
    // node; TreeBeforeLabelEdit judges the edit by them.
    TreeNodeClick(m_tree->wrap(node), oTree());
    m_tree->setFocus();
    m_tree->StartLabelEdit();
}

// A 1 put into tnCancel stops the edit. A report node must also show the name of the loaded
// report, since CheckSecurity compares that report's owner with the user.
void TWRWizard::TreeBeforeLabelEdit(const Value& tnCancel, const Value& toNode, const Value& toTree)
{
    Q_UNUSED(toTree);
    // The rights were looked at for the selected node: another node is not
    // edited.
    QTreeWidgetItem* node = nodeOf(toNode);
    if (!CheckSecurity() || !node || node != m_tree->currentItem()
        || (!isGroupItem(node) && node->text(0).compare(m_cReportName, Qt::CaseInsensitive) != 0))
        setReference(tnCancel, Value(1));
}

void TWRWizard::TreeAfterLabelEdit(const Value& tnCancel, const Value& tcNewName, const Value& toNode, const Value& toTree)
{
    Q_UNUSED(toTree);
    const Value cancelled = referenced(tnCancel);
    // The flag may arrive as a logical or as a number; true, or anything but 0, means that the
    // edit was already given up and there is nothing to store.
    if (cancelled.isLogical() ? cancelled.toBool() : cancelled.toDouble() != 0)
        return;
    QTreeWidgetItem* node = nodeOf(toNode);
    TWReportEngine* e = engine();
    if (!node || !e) {
        setReference(tnCancel, Value(1));
        return;
    }
    const QString name = referenced(tcNewName).toString().trimmed();
    // An empty result means that the name is accepted; otherwise it is the reason, which
    // TWRReportNameMessage turns into text for the user.
    const QString refused = TWRReportNameError(name, e->m_nReportNameSize);
    if (!refused.isEmpty()) {
        if (QObject* m = obj(m_oMessage))
            xb::callMethod(m, u"ErrorMessage", {Value(TWRReportNameMessage(refused))});
        setReference(tnCancel, Value(1));
        return;
    }
    if (!RenameReport(node->text(0), name, toNode)) {
        setReference(tnCancel, Value(1));
        return;
    }
    // The tree gets the trimmed name back, so that its label agrees with the name that was stored.
    setReference(tcNewName, Value(name));
}

// Renames in the engine first and changes the members and the tree only when that has worked. For
// a group tcOldName is not used: the path kept in the node is.
bool TWRWizard::RenameReport(const QString& tcOldName, const QString& tcNewName, const Value& toNode)
{
    TWReportEngine* e = engine();
    QTreeWidgetItem* node = nodeOf(toNode);
    if (!e)
        return false;
    const QString name = tcNewName.trimmed();
    bool ok;
    if (!isGroupItem(node)) {
        ok = e->RenameReport(tcOldName, name);
        if (ok) {
            m_cReportName = name;
            if (node) {
                m_tree->setKey(node, u'R' + name.toUpper());
                node->setText(0, name);
            }
            setCaptionFor(name);
            QObject* report = obj(e->m_oReport);
            // The header follows the new name only when the report object has no header text of
            // its own.
            if (!report || !xb::hasProperty(report, u"cHeader") || xb::getProperty(report, u"cHeader").toString().trimmed().isEmpty())
                m_cHeader = name;
        }
    } else {
        // The node shows the last part of the group's path; the reports
        // table and the key hold the whole path, and the groups below it
        // take the new path too.
        const QString oldPath = groupPathOf(node);
        // For the path Sales\Europe and the name EMEA the cut is at 5, and the first 6 characters
        // plus the name give Sales\EMEA. A group at the top level has no backslash and takes the
        // name alone.
        const int cut = oldPath.lastIndexOf(u'\\');
        const QString newPath = (cut > 0 ? oldPath.left(cut + 1) : QString()) + name;
        const xb::ArrayPtr groups = xb::Array::make(1);
        // The list is read before the first rename, so it still holds the old paths that the loop
        // below looks for.
        const int count = e->GetGroups(groups);
        ok = e->RenameGroup(oldPath, newPath);
        for (int g = 1; ok && g <= count; ++g) {
            const QString path = groups->get(g).toString().trimmed();
            // The added backslash keeps a neighbour such as Sales\Europe2 out. Sales\Europe\North
            // keeps what follows the 12 characters of the old path and becomes Sales\EMEA\North.
            // The loop stops at the first rename that fails.
            if (path.startsWith(oldPath + u'\\', Qt::CaseInsensitive))
                ok = e->RenameGroup(path, newPath + path.mid(oldPath.size()));
        }
        if (ok) {
            m_cGroupName = newPath;
            node->setText(0, name);
            // The node and every group node below it: path and key.
            QList<QTreeWidgetItem*> pending{node};
            // Works through the group nodes level by level. Each node's old path is read before it
            // is overwritten; for the renamed node nothing is left after the old path, so it gets
            // newPath itself. Report nodes carry no path and are skipped.
            while (!pending.isEmpty()) {
                QTreeWidgetItem* n = pending.takeFirst();
                if (!isGroupItem(n))
                    continue;
                const QString path = newPath + groupPathOf(n).mid(oldPath.size());
                n->setData(0, GroupPathRole, path);
                m_tree->setKey(n, u'G' + path.toUpper());
                for (int i = 0; i < n->childCount(); ++i)
                    pending << n->child(i);
            }
        }
    }
    if (!ok) {
        showEngineMessage();
        return false;
    }
    // The node takes its sorted place once the tree has finished the edit
    // (the edit still refers to the node's row).
    if (node && m_tree) {
        // The timer is given the key and not the node, which may be gone by the time it runs; the
        // look-up then finds nothing and nothing is moved. The key is read here, after the rename
        // has changed it.
        const QString key = m_tree->wrapper(node)->Key();
        QTimer::singleShot(0, this, [this, key] {
            if (QTreeWidgetItem* n = m_tree ? m_tree->itemByKey(key) : nullptr)
                placeSorted(m_tree, n, nullptr, false);
        });
    }
    return true;
}

// --- exchange files -------------------------------------------------------------------

QString TWRWizard::exchangeFolder() const
{
    // The folder remembered in the registry is used only if it still exists. Next comes a Reports
    // folder beside the program, and last the program's own folder.
    QString folder;
    if (!m_cRegistryKey.trimmed().isEmpty())
        folder = xb::reg::readString(xb::reg::HKEY_CURRENT_USER, optionsKey(m_cRegistryKey), QStringLiteral("Import Directory"));
    if (!folder.trimmed().isEmpty() && QFileInfo(xb::resolvePath(folder)).isDir())
        return xb::resolvePath(folder);
    const QDir program(QCoreApplication::applicationDirPath());
    return program.exists(QStringLiteral("Reports")) ? program.filePath(QStringLiteral("Reports")) : program.path();
}

namespace {

QList<TWFileType> exchangeTypes()
{
    return {TWFileType{text("STR_IMPORT_FILE_TYPE", "Report files"), {QStringLiteral("*.twq")}},
            TWFileType{text("STR_ALL_FILES", "All files"), {QStringLiteral("*.*")}}};
}

} // namespace

bool TWRWizard::ImportReports(const Value& tcFile, const Value& tlNoRefresh)
{
    FinishSetup();
    QObject* import = obj(m_oImport);
    if (!import)
        return false;
    QStringList files;
    // A blank file name counts as none given and opens the file dialog, in which several files can
    // be chosen.
    const bool fromDialog = !(tcFile.isText() && !tcFile.toString().trimmed().isEmpty());
    if (!fromDialog) {
        files << xb::resolvePath(tcFile.toString().trimmed());
    } else {
        TWFileRequest request;
        request.caption = text("STR_IMPORT_DIALOG_CAPTION", "Import Reports");
        request.types = exchangeTypes();
        request.selectedType = 0;
        request.preset = exchangeFolder() + u'/';
        request.multiple = true;
        files = TWAskFiles(request);
    }
    if (files.isEmpty())
        return false;
    // Only a choice made in the dialog is remembered; a file named by the caller does not change
    // the folder.
    if (fromDialog && !m_cRegistryKey.trimmed().isEmpty())
        xb::reg::writeString(xb::reg::HKEY_CURRENT_USER, optionsKey(m_cRegistryKey), QStringLiteral("Import Directory"),
                             withBackslash(QDir::toNativeSeparators(QFileInfo(files.first()).absolutePath())));
    if (xb::hasProperty(import, u"cUserName"))
        xb::setProperty(import, u"cUserName", Value(m_cUserName));
    // Every good file is imported, also those after a bad one; the bad ones
    // are named in one message.
    QStringList failed;
    QString lastImported;
    for (const QString& file : files) {
        // A missing file counts as failed without a call to the importer. The name is taken after
        // each success, so the last good file decides what is selected.
        if (QFileInfo::exists(file) && xb::callMethod(import, u"Import", {Value(file)}).toBool()) {
            lastImported = xb::getProperty(import, u"cReportName").toString().trimmed();
            continue;
        }
        const QString reason = xb::hasProperty(import, u"cErrorMessage") ? xb::getProperty(import, u"cErrorMessage").toString() : QString();
        failed << QFileInfo(file).fileName() + (reason.isEmpty() ? QString() : QStringLiteral(": ") + reason);
    }
    // The tree is loaded afresh first, because the imported report has no node until then. With
    // nothing imported, or when the caller asked for no refresh, the tree stays as it is.
    if (!lastImported.isEmpty() && !tlNoRefresh.toBool()) {
        LoadTree();
        if (QTreeWidgetItem* node = m_tree ? m_tree->itemByKey(u'R' + lastImported.toUpper()) : nullptr) {
            // The groups above the node are opened so that the selected report can be seen.
            for (QTreeWidgetItem* up = node->parent(); up; up = up->parent())
                up->setExpanded(true);
            m_tree->setSelectedItem(m_tree->wrap(node));
            TreeNodeClick(m_tree->wrap(node), oTree());
        }
    }
    if (!failed.isEmpty()) {
        const QString message = text("STR_INVALID_IMPORT_FILE", "The file is missing or is not a valid report file.")
                                + QStringLiteral("\n\n") + failed.join(u'\n');
        if (QObject* m = obj(m_oMessage))
            xb::callMethod(m, u"ErrorMessage", {Value(message)});
        else
            TWMessageMgr().ErrorMessage(message);
    }
    // True only when each file was imported; a run with some good and some bad files returns false
    // although the good ones are stored.
    return failed.isEmpty();
}

bool TWRWizard::ExportReport()
{
    QObject* import = obj(m_oImport);
    if (!import || m_cReportName.trimmed().isEmpty())
        return false;
    TWFileRequest request;
    request.save = true;
    request.caption = text("STR_EXPORT_DIALOG_CAPTION", "Export Report");
    request.types = exchangeTypes();
    request.selectedType = 0;
    // The proposed name is the report's; the name box's rule keeps path
    // characters out of it.
    request.preset = QDir(exchangeFolder()).filePath(m_cReportName.trimmed() + QStringLiteral(".twq"));
    const QString file = TWAskFile(request);
    if (file.isEmpty())
        return false;
    // Written to the same registry value as in ImportReports, so importing and exporting start in
    // the same folder.
    if (!m_cRegistryKey.trimmed().isEmpty())
        xb::reg::writeString(xb::reg::HKEY_CURRENT_USER, optionsKey(m_cRegistryKey), QStringLiteral("Import Directory"),
                             withBackslash(QDir::toNativeSeparators(QFileInfo(file).absolutePath())));
    const bool ok = xb::callMethod(import, u"Export", {Value(file), Value(m_cReportName)}).toBool();
    if (!ok && xb::hasProperty(import, u"cErrorMessage")) {
        const QString reason = xb::getProperty(import, u"cErrorMessage").toString();
        // A failed export without a reason shows no message; the caller learns of it only from the
        // result.
        if (QObject* m = obj(m_oMessage); m && !reason.isEmpty())
            xb::callMethod(m, u"ErrorMessage", {Value(reason)});
    }
    return ok;
}

// --- the shortcut menu and closing -----------------------------------------------------------

void TWRWizard::ShortcutMenu(const Value& toMenu, const QString& tcObject)
{
    auto* menu = qobject_cast<TWShortcutMenu*>(obj(toMenu));
    if (!menu)
        return;
    // The menu commands are script text, so they need the name by which that script knows this
    // window.
    const QString self = tcObject.isEmpty() ? QStringLiteral("loObject") : tcObject;
    // Our entries follow whatever the menu already holds; the separator is added only when there
    // is something to separate.
    if (menu->nBarCount() > 0)
        menu->AddMenuSeparator();
    // Puts the object's name before the command. The condition in disabled is script text as well,
    // and the entry is greyed while it is true.
    const auto bar = [&](const char* id, const char* english, const QString& run, const QString& disabled,
                         const char* picture = "") {
        menu->AddMenuBar(Value(text(id, english)), Value(self + u'.' + run), QString(), 0, Value(), Value(disabled),
                         Value(), QString::fromLatin1(picture));
    };
    // With the default name the command is loObject.NewReport(). The operator $ tests whether the
    // left text occurs in the right one, so the entry is disabled when ',cmdNew,' is not in
    // cEnabledButtons.
    bar("MENU_NEW", "\\<New...", QStringLiteral("NewReport()"), QStringLiteral("!(',cmdNew,' $ %1.cEnabledButtons)").arg(self), "_mfi_new");
    bar("MENU_COPY_REPORT", "\\<Copy...", QStringLiteral("CopyReport()"), QStringLiteral("!(',cmdCopy,' $ %1.cEnabledButtons)").arg(self));
    bar("MENU_EDIT", "\\<Edit...", QStringLiteral("EditReport()"), QStringLiteral("!(',cmdEdit,' $ %1.cEnabledButtons)").arg(self));
    bar("MENU_RENAME", "\\<Rename", QStringLiteral("StartLabelEdit()"), QStringLiteral("!%1.lMayRename").arg(self));
    bar("MENU_DELETE", "\\<Delete", QStringLiteral("DeleteReport()"), QStringLiteral("!(',cmdDelete,' $ %1.cEnabledButtons)").arg(self));
    menu->AddMenuSeparator();
    // The condition .F. is false at all times, so this entry stays available.
    bar("MENU_REFRESH", "Re\\<fresh", QStringLiteral("LoadTree()"), QStringLiteral(".F."), "refresh.bmp");
    menu->AddMenuSeparator();
    bar("MENU_IMPORT", "\\<Import...", QStringLiteral("ImportReports()"), QStringLiteral("!%1.lCanImport").arg(self));
    // arg replaces each %1 in the text, so one argument fills all three places.
    bar("MENU_EXPORT", "E\\<xport...", QStringLiteral("ExportReport()"),
        QStringLiteral("EMPTY(%1.cReportName) OR %1.lSelectedGroup OR !%1.lCanExport").arg(self));
    menu->AddMenuSeparator();
    bar("MENU_SHOW_SQL", "Show \\<SQL...", QStringLiteral("ShowSQL(%1)").arg(self),
        QStringLiteral("EMPTY(%1.cReportName) OR %1.lSelectedGroup").arg(self));
    menu->AddMenuSeparator();
    // Preview and print share the method Finish; only the argument .T. tells them apart.
    bar("MENU_PREVIEW", "Pre\\<view", QStringLiteral("Finish(.T.)"), QStringLiteral("!(',cmdPreview,' $ %1.cEnabledButtons)").arg(self));
    bar("MENU_PRINT", "\\<Print", QStringLiteral("Finish()"), QStringLiteral("!(',cmdPrint,' $ %1.cEnabledButtons)").arg(self));
    bar("MENU_PRINT_SETUP", "Print Se\\<tup...", QStringLiteral("PrintSetup()"), QStringLiteral(".F."));
    menu->AddMenuSeparator();
    bar("MENU_EXIT", "E\\<xit", QStringLiteral("Release()"), QStringLiteral(".F."));
}

bool TWRWizard::QueryUnload()
{
    // The report designer: our layout editor, or a window of that title.
    const QString designer = QStringLiteral("Report Designer");
    // Only visible windows count, so a hidden editor does not hold the window open, and the window
    // itself is left out.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != this && w->isVisible() && (w->inherits("TWRLayoutEditor") || w->windowTitle() == designer))
            return false;
    return true;
}

void TWRWizard::closeEvent(QCloseEvent* e)
{
    // Ignoring the event keeps the window open. The base class is not called in that case, so its
    // own closing work does not start while a layout is being edited.
    if (!QueryUnload()) {
        e->ignore();
        return;
    }
    TWWizardForm::closeEvent(e);
}

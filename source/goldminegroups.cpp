/*
 * Sends a report's contacts to GoldMine as a contact group and puts entries into its File menu,
 * using bracketed command strings over the link and SQL on CONTGRPS. The group command opens the
 * link twice: first to learn the user's name, then, after the dialog and the report have run, to
 * create the group, drop the old one and add the members. The result cursor is remembered by its
 * work area number, because the statements in between can move the selection. The window variant
 * wraps the same command with callbacks that prepare the report window and put its settings back.
 */
#include "source/goldminegroups.h"

#include "platform/os/goldmine.h"
#include "platform/os/paths.h"
#include "platform/runtime/object.h"
#include "platform/table/session.h"
#include "programs/executesqlselect.h"
#include "programs/gmfunctions.h"
#include "programs/readini.h"
#include "twcommon/twbase.h"
#include "twcommon/twmessage.h"

using xb::Value;

namespace {

const QString NotRunning = QStringLiteral("GoldMine does not appear to be running. Please start GoldMine, then try again.");

void errorBox(const QString& text)
{
    // Without an oMessage object the text still reaches the user, through a plain message box.
    if (QObject* m = TWPublicObject(QStringLiteral("oMessage")))
        xb::callMethod(m, u"ErrorMessage", {Value(text)});
    else
        TWShowMessageBox(text, QString(), 16);
}

void messageBox(const QString& text)
{
    if (QObject* m = TWPublicObject(QStringLiteral("oMessage")))
        xb::callMethod(m, u"Message", {Value(text)});
    else
        TWShowMessageBox(text, QString(), 64);
}

// A DDE argument: between double quotes, which it must not hold itself.
QString ddeArgument(const QString& v) { return u'"' + v + u'"'; }

// NewGroup with A, B and C becomes [NewGroup("A", "B", "C")]. Nothing is escaped here, so the
// caller must refuse text holding a double quote beforehand.
QString ddeCommand(const QString& name, const QStringList& args)
{
    QStringList quoted;
    for (const QString& a : args)
        quoted << ddeArgument(a);
    return u'[' + name + u'(' + quoted.join(QStringLiteral(", ")) + QStringLiteral(")]");
}

// The rows of a select as values of one column; false when it failed.
bool selectColumn(const QString& statement, const QString& column, QList<QList<Value>>* rows, const QStringList& more = {})
{
    // The caller's work area is noted before the select, since opening and closing CONTGRPS can
    // move the selection; it is selected again before returning.
    xb::DataSession& s = xb::currentSession();
    const int saved = s.selected();
    const bool ok = ExecuteSQLSelect(Value(statement), Value(QStringLiteral("CONTGRPS")));
    if (ok) {
        if (xb::WorkArea* a = s.findAlias(u"CONTGRPS")) {
            for (a->goTop(); !a->eof(); a->skip(1)) {
                // The main column comes first and those of `more` follow in their order, so a
                // caller reads r[0] for `column` and r[1] for the first extra one.
                QList<Value> row{a->value(column)};
                for (const QString& m : more)
                    row << a->value(m);
                rows->append(row);
            }
        }
    }
    // Tried after a failed select too, so that no cursor of this name is left behind.
    if (s.findAlias(u"CONTGRPS"))
        s.closeAlias(u"CONTGRPS");
    if (saved >= 1)
        s.select(saved);
    return ok;
}

} // namespace

QStringList TWGoldMineGroupNames(const QString& user)
{
    QList<QList<Value>> rows;
    // The returned flag is not used: a failed select leaves `rows` empty and the dialog gets an
    // empty list.
    selectColumn(QStringLiteral("select REF from CONTGRPS where USERID = ") + TWSqlText(user)
                     + QStringLiteral(" and ACCOUNTNO like '*M%'"),
                 QStringLiteral("REF"), &rows);
    QStringList names;
    for (const QList<Value>& r : rows) {
        const QString n = r.first().toString().trimmed();
        if (!n.isEmpty())
            names << n;
    }
    return names;
}

// Up to the NewGroup request nothing in GoldMine is changed, so a missing link, a cancelled
// dialog, a refused name or a failed run can simply return.
void TWCreateGoldMineGroup(const std::function<GoldMineGroupChoice(const QStringList& names)>& choose,
                           const std::function<bool()>& run, const std::function<void(const QString&)>& status)
{
    std::unique_ptr<xb::GoldMineLink> link = xb::makeGoldMineLink();
    if (!link || !link->open()) {
        errorBox(NotRunning);
        return;
    }
    // A request without an answer counts as an empty name. The link is closed right after it and
    // is not held open while the dialog and the report run.
    const QString user = link->request(QStringLiteral("&UserName")).value_or(QString()).trimmed();
    link->close();

    const GoldMineGroupChoice choice = choose(TWGoldMineGroupNames(user));
    if (!choice.ok)
        return;
    // Checked before run(), so that nobody waits for a report whose group could not be created:
    // these three texts go into the quoted NewGroup arguments.
    if (choice.group.contains(u'"') || choice.code.contains(u'"') || user.contains(u'"')) {
        errorBox(QStringLiteral("A GoldMine group name, code or user name cannot hold a double quote (\")."));
        return;
    }
    if (!run())
        return;

    // The user's own group of that name is replaced; another owner's group
    // of the same name is left as it is.
    xb::DataSession& s = xb::currentSession();
    // run() has left its result selected. The number is taken before the next select, and the
    // member loop finds the cursor by it.
    const int result = s.selected();
    QList<QList<Value>> existing;
    selectColumn(QStringLiteral("select RECID, USERID from CONTGRPS where REF = ") + TWSqlText(choice.group)
                     + QStringLiteral(" and ACCOUNTNO like '*M%'"),
                 QStringLiteral("RECID"), &existing, {QStringLiteral("USERID")});
    QString oldGroup;
    bool othersOwn = false;
    // r[0] is RECID and r[1] USERID. For user ANY1, the rows (R1, any1) and (R2, ANY2) give
    // oldGroup = R1 and othersOwn = true; of several own groups the first is taken.
    for (const QList<Value>& r : existing) {
        const QString id = r[0].isNull() ? QString() : r[0].toString().trimmed();
        if (id.isEmpty())
            continue;
        if (r[1].toString().trimmed().compare(user, Qt::CaseInsensitive) == 0) {
            if (oldGroup.isEmpty())
                oldGroup = id;
        } else {
            othersOwn = true;
        }
    }
    s.select(result);

    link = xb::makeGoldMineLink();
    if (!link || !link->open()) {
        errorBox(NotRunning);
        return;
    }
    // The new group first: the old one goes only once GoldMine has made it.
    const QString number =
        link->request(ddeCommand(QStringLiteral("NewGroup"), {choice.group, choice.code, user})).value_or(QString()).trimmed();
    // An empty answer or one starting with 0 is a refusal. Another answer, such as 57, is the
    // group number that NewMember needs as its first argument.
    if (number.isEmpty() || number.startsWith(u'0')) {
        link->close();
        errorBox(QStringLiteral("Tarnwell Query could not create this group for some reason. Please try again later."));
        return;
    }
    if (!oldGroup.isEmpty()) {
        // The id is matched twice: in RECID for the group's own row, and in USERID for the rows
        // that carry the group's id there.
        for (const char* column : {"RECID", "USERID"})
            ExecuteSQLStatement(Value(QStringLiteral("delete from CONTGRPS where %1 = ").arg(QLatin1String(column))
                                   + TWSqlText(oldGroup)));
        s.select(result);
    }
    if (status)
        status(oldGroup.isEmpty() ? QStringLiteral("Creating group...") : QStringLiteral("Updating group..."));
    if (xb::WorkArea* rows = s.areaIfUsed(result)) {
        for (rows->goTop(); !rows->eof(); rows->skip(1)) {
            const QString account = rows->value(u"ACCOUNTNO").toString();
            // The quote test comes first, so such an account number is never sent. Leaving by
            // break keeps the members added so far and still clears the status and closes the
            // link.
            if (account.contains(u'"')
                || link->request(ddeCommand(QStringLiteral("NewMember"), {number, account})).value_or(QString()).isEmpty()) {
                errorBox(QStringLiteral("Tarnwell Query had trouble adding members to this group. Please try again later."));
                break;
            }
        }
    }
    if (status)
        status(QString());
    link->close();
    if (othersOwn)
        messageBox(QStringLiteral("Another GoldMine user has a group named ") + choice.group
                   + QStringLiteral(" too; that group was left as it is."));
}

void TWCreateGoldMineGroupInWindow(QObject* window,
                                   const std::function<GoldMineGroupChoice(const QStringList& names)>& choose)
{
    if (!window)
        return;
    // Set once the run callback is entered. After a cancelled dialog it stays false, and the
    // window, not yet touched, needs no restoring.
    bool ran = false;
    Value refresh;
    auto run = [&] {
        ran = true;
        // Read before the flag is changed below, so the user's own setting can be put back at the
        // end.
        refresh = xb::getProperty(window, u"lRefreshData");
        const Value fields = xb::getProperty(window, u"oFieldsCollection");
        if (QObject* f = fields.toObject()) {
            const QString account = QStringLiteral("CONTACT1.ACCOUNTNO");
            // The column is added only if the collection has no such item. The refresh flag is
            // then forced, because the result must hold a column the report did not ask for.
            if (!xb::callMethod(f, u"Item", {Value(account)}).toObject()) {
                const Value column = xb::callMethod(f, u"AddItem", {Value(account)});
                if (QObject* c = column.toObject())
                    xb::setProperty(c, u"nOrder", Value(9999));
                xb::setProperty(window, u"lRefreshData", Value(true));
            }
        }
        // cOutput is put back on both ways out of Finish(), and an exception is passed on
        // afterwards.
        const Value output = xb::getProperty(window, u"cOutput");
        xb::setProperty(window, u"cOutput", Value(QStringLiteral("NULL")));
        bool ok = false;
        try {
            ok = xb::callMethod(window, u"Finish").toBool();
        } catch (...) {
            xb::setProperty(window, u"cOutput", output);
            throw;
        }
        xb::setProperty(window, u"cOutput", output);
        return ok;
    };
    auto status = [window](const QString& text) {
        if (xb::hasMethod(window, u"ShowStatus"))
            xb::callMethod(window, u"ShowStatus", {Value(text)});
    };
    TWCreateGoldMineGroup(choose, run, status);
    if (ran) {
        // The report's own settings again: the added column goes.
        xb::callMethod(window, u"SelectReport", {xb::getProperty(window, u"cReportName")});
        // Written after SelectReport, so the saved value stands whatever that call does to the
        // flag.
        xb::setProperty(window, u"lRefreshData", refresh);
    }
}

bool TWCanCreateGoldMineGroup(QObject* window)
{
    if (!window)
        return true;
    // A window without lSelectedGroup counts as having no group selected, while one without
    // cReportName counts as having no report.
    if (xb::hasProperty(window, u"lSelectedGroup") && xb::getProperty(window, u"lSelectedGroup").toBool())
        return true;
    return !xb::hasProperty(window, u"cReportName") || xb::getProperty(window, u"cReportName").toString().trimmed().isEmpty();
}

QString TWGoldMineMenuEntry(const QString& programPath, const QString& reportName)
{
    // With C:\TQ\TQ.EXE and report Sales the result is: Run Sales Report,C:\TQ\TQ.EXE
    // "report=Sales" preview exit, ,1
    if (reportName.isEmpty())
        return QStringLiteral("Tarnwell Query,") + programPath + QStringLiteral(", ,1");
    return QStringLiteral("Run ") + reportName + QStringLiteral(" Report,") + programPath + QStringLiteral(" \"report=")
        + reportName + QStringLiteral("\" preview exit, ,1");
}

void TWAddToGoldMineMenu(const QString& programPath, const QString& reportName)
{
    std::unique_ptr<xb::GoldMineLink> link = xb::makeGoldMineLink();
    if (!link || !link->open()) {
        errorBox(NotRunning);
        return;
    }
    const QString sysDir = link->request(QStringLiteral("&SysDir")).value_or(QString()).trimmed();
    const QString user = link->request(QStringLiteral("&UserName")).value_or(QString()).trimmed();
    link->close();

    // A double quote would end the quoted report argument and a comma the
    // entry's part: such names are refused before anything is written.
    for (const QString& part : {programPath, reportName})
        if (part.contains(u'"') || part.contains(u',')) {
            errorBox(QStringLiteral("Tarnwell Query cannot add an entry whose report name or program path holds a "
                                    "double quote or a comma to GoldMine's menu."));
            return;
        }
    const QString entry = TWGoldMineMenuEntry(programPath, reportName);
    const QString shown = reportName.isEmpty() ? QStringLiteral("Tarnwell Query") : reportName;

    // Both answers are needed: the folder to search and the user name that forms the file name. If
    // either is empty, the search is skipped and the error below is shown.
    const QString ini = sysDir.isEmpty() || user.isEmpty()
        ? QString()
        : xb::findFileNoCase(xb::resolvePath(sysDir), user + QStringLiteral(".ini"));
    if (ini.isEmpty()) {
        errorBox(QStringLiteral("Tarnwell Query cannot locate the INI file for the current GoldMine user."));
        return;
    }
    QString key;
    // The loop stops at the first usable slot. With opt1 and opt2 taken by other entries and opt3
    // empty, key becomes opt3; a slot already holding this entry is written again in place.
    for (int n = 1; n <= 19 && key.isEmpty(); ++n) {
        const QString name = QStringLiteral("opt%1").arg(n);
        const QString value =
            ReadINI(Value(ini), Value(QStringLiteral("FileMenu")), Value(name), Value(QString())).toString();
        if (value.isEmpty() || value.contains(entry, Qt::CaseInsensitive))
            key = name;
    }
    if (key.isEmpty())
        return;
    if (WriteINI(Value(ini), Value(QStringLiteral("FileMenu")), Value(key), Value(entry)))
        messageBox(shown + QStringLiteral(" will appear in GoldMine's File menu the next time you start GoldMine."));
    else
        errorBox(QStringLiteral("Tarnwell Query could not update the INI file for the current GoldMine user."));
}

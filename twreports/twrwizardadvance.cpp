// The quick report wizard's advanced layout and custom SELECT: the
// customise dialog's results turned into the report's query script, and
// the layout editor opened on the report's working copy.

#include "twreports/twrwizardquick.h"

#include "twreports/twrcontrols.h"
#include "twreports/twrengine.h"
#include "twreports/twrfields.h"
#include "twreports/twrlayouteditor.h"
#include "twreports/twrnative.h"
#include "twreports/twrqueryscript.h"
#include "twreports/twrreport.h"
#include "twreports/twrwizard.h"
#include "twreports/twrwizardcustomize.h"

#include "twcommon/twmessage.h"
#include "twcommon/twvaluetext.h"

#include "platform/runtime/object.h"
#include "platform/table/table.h"

#include <QDateTime>
#include <QFileInfo>
#include <QPointer>

using xb::Value;

namespace {

QString text(const char* id, const char* english)
{
    return TWLocalizedText(QLatin1String(id), QString::fromUtf8(english));
}

} // namespace

// The tick box is wired through Qt's clicked signal, which setChecked() does not emit.
// advanceLayoutToggled can therefore put the tick back without being called again; with toggled it
// would re-enter itself.
void TWRWizardQuick::connectAdvanceControls()
{
    cmdAdvanceEdit->onClick = [this] { EditAdvanceLayout(); };
    cmdShowSQL->onClick = [this] { Customize(); };
    connect(chkAdvanceLayout, &QCheckBox::clicked, this, [this](bool ticked) { advanceLayoutToggled(ticked); });
}

// Unticking asks first when the report has an advanced layout, because DeleteAdvanceLayout drops
// its working copy. Ticking asks nothing and creates nothing here; the layout is made in
// EditAdvanceLayout.
void TWRWizardQuick::advanceLayoutToggled(bool ticked)
{
    if (!ticked && m_lAdvance) {
        TWMessageMgr messages;
        const bool yes = messages.YesNo(text("MSG_DELETE_ADVANCE_LAYOUT",
                                             "Do you want to delete the advanced layout of this report?"),
                                        false, Value(m_cCaption));
        if (yes)
            DeleteAdvanceLayout();
        else
            chkAdvanceLayout->setChecked(true);
    }
    // Read from the box and not from ticked: after a refused deletion ticked is still false while
    // the box is ticked again.
    m_lAdvanceCurrent = chkAdvanceLayout->isChecked();
    refreshPageControls();
}

// Fetches the SELECT to show, then opens the customise dialog on this wizard. Nothing is read back
// from the dialog here: its Finish sets cSQLSelectCommand and calls SetSQLSelectCommand on the
// wizard itself.
void TWRWizardQuick::Customize()
{
    QObject* o = owner();
    Value made;
    if (o && xb::hasMethod(o, u"CreateSQLCommand")) {
        xb::tryCallMethod(o, u"CreateSQLCommand", {Value(static_cast<QObject*>(this))}, &made);
        m_cSQLSelectCommand = made.toString();
    } else if (auto* w = qobject_cast<TWRWizard*>(o)) {
        ShowStatus(Value(QStringLiteral("MSG_CREATING_SQL")));
        // The wizard's choices go to the engine before its data environment is set up, and
        // m_cSQLSelect is read after both, so that GetSQLSelect starts from the engine's state
        // after these steps.
        w->SetReportEngineProperties(Value(static_cast<QObject*>(this)));
        if (auto* e = qobject_cast<TWReportEngine*>(reportEngine()))
            e->SetupDataEnvironment();
        QString stored;
        if (auto* e = qobject_cast<TWReportEngine*>(reportEngine()))
            stored = e->m_cSQLSelect;
        m_cSQLSelectCommand = w->GetSQLSelect(stored);
        ShowStatus();
    }
    // The script already in force, taken from the report object if it has the property and
    // otherwise from the engine. The dialog uses it to tell whether a custom SELECT exists: when
    // it is blank, the SELECT shown counts as the default.
    QString current;
    if (auto* e = qobject_cast<TWReportEngine*>(reportEngine())) {
        QObject* report = e->m_oReport.toObject();
        current = report && xb::hasProperty(report, u"cSQLSelect") ? xb::getProperty(report, u"cSQLSelect").toString()
                                                                    : e->m_cSQLSelect;
    }
    if (!TWUserCanAnswer()) {
        TWReportUnanswered(QStringLiteral("The report cannot be customised: nobody can answer."), m_cCaption);
        return;
    }
    // A QPointer, because the form may be destroyed while it is shown; the pointer then turns null
    // and Release is skipped.
    QPointer<TWRWizardCustomize> dialog =
        TWCreateFormWith<TWRWizardCustomize>({Value(static_cast<QObject*>(this)), Value(current)});
    if (!dialog)
        return;
    dialog->Show(1);
    if (dialog)
        dialog->Release();
}

// Wraps m_cSQLSelectCommand into a query script, or shows an error and returns an empty string.
// The test wants a blank after the word SELECT, which is why SetSQLSelectCommand first turns tabs
// into blanks and joins continued lines: "SELECT;" followed by "a" arrives as "SELECT a" and
// passes.
QString TWRWizardQuick::CreateSQLSelectString()
{
    if (m_cSQLSelectCommand.startsWith(QLatin1String("SELECT "), Qt::CaseInsensitive))
        return TWRWriteQueryScript(m_cSQLSelectCommand);
    TWMessageMgr messages;
    messages.ErrorMessage(text("ERR_ONLY_USE_SELECT", "Only a SELECT statement can be used for a report."),
                          Value(m_cCaption));
    return QString();
}

// Normalises the text in m_cSQLSelectCommand, decides whether it counts as a custom SELECT, and
// stores the outcome in the wizard, its owner, the engine, the report and the data object. The
// first two hold the plain SELECT, the others the script made from it.
void TWRWizardQuick::SetSQLSelectCommand()
{
    // Lines ending in ";" continue on the next line; tabs count as blanks.
    QStringList lines = twreports::splitLines(m_cSQLSelectCommand);
    // Runs from the last line up so that a chain of continuations is already joined when its first
    // line is reached. With "SELECT a;", "FROM t;", "WHERE x", the second line becomes "FROM t
    // WHERE x" and then the first "SELECT a FROM t WHERE x". A ";" on the last line stays, as
    // nothing follows it.
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        lines[i] = lines[i].replace(u'\t', u' ').trimmed();
        if (i + 1 < lines.size() && lines[i].endsWith(u';')) {
            lines[i].chop(1);
            // Trimming took the blanks at the line's end, so one is put back to keep the words
            // apart. "a ;" already leaves "a " after the chop and gets no second blank.
            if (!lines[i].endsWith(u' '))
                lines[i] += u' ';
            lines[i] += lines[i + 1];
            lines[i + 1].clear();
        }
    }
    // Removes the lines emptied by joining, and blank lines in the user's text with them.
    lines.removeAll(QString());
    const QString joined = lines.join(QStringLiteral("\r\n"));
    // Stored before the choice below, because CreateSQLSelectString reads this member and takes no
    // argument.
    m_cSQLSelectCommand = joined;
    auto* engine = qobject_cast<TWReportEngine*>(reportEngine());
    QObject* report = engine ? engine->m_oReport.toObject() : nullptr;
    const QString reportScript =
        report && xb::hasProperty(report, u"cSQLSelect") ? xb::getProperty(report, u"cSQLSelect").toString() : QString();
    // The owner's SELECT is compared without regard to case. An equal text is still kept as custom
    // when the report already carries a script.
    const QString ownerSelect = ownerValue("cSQLSelectCommand", Value(QString())).toString();
    QString select, script;
    if (joined.isEmpty()) {
        // No custom SELECT: the report returns to the generated one.
    } else if (joined.compare(ownerSelect, Qt::CaseInsensitive) == 0 && reportScript.isEmpty()) {
        // The generated SELECT as it stands is no custom SELECT.
    } else {
        // Whatever its number of lines, a custom SELECT is kept only as the
        // query script around a SELECT: a text of another kind would run as
        // a program of its own at every run of the report.
        script = CreateSQLSelectString();
        // After a refusal script is empty and select stays empty too, so the two cannot disagree.
        // The code below then stores the same values as for an empty text.
        if (!script.isEmpty())
            select = joined;
    }
    m_cSQLSelectCommand = select;
    setOwnerValue("cSQLSelectCommand", Value(select));
    if (engine) {
        // Written even when empty, so that a script from an earlier customising is cleared in the
        // engine, the report and the data object alike.
        engine->m_cSQLSelect = script;
        if (report && xb::hasProperty(report, u"cSQLSelect"))
            xb::setProperty(report, u"cSQLSelect", Value(script));
        if (QObject* data = engine->m_oData.toObject(); data && xb::hasProperty(data, u"cSQLSelect"))
            xb::setProperty(data, u"cSQLSelect", Value(script));
    }
}

// Makes sure a working copy of the layout exists, opens the editor on it and reads back what the
// edit may have changed. Returns false when there is no engine or no copy could be made, and true
// once the editor has been closed, whether or not anything was saved.
bool TWRWizardQuick::EditAdvanceLayout()
{
    auto* engine = qobject_cast<TWReportEngine*>(reportEngine());
    if (!engine)
        return false;
    ShowStatus(Value(QStringLiteral("MSG_CREATING_LAYOUT")));
    if (auto* w = qobject_cast<TWRWizard*>(owner()))
        w->SetReportEngineProperties(Value(static_cast<QObject*>(this)));
    engine->SetReportProperties();
    auto* report = qobject_cast<TWReportNative*>(engine->m_oReport.toObject());
    const QString name = m_cReportName.trimmed();
    // A report renamed on step 1 keeps the copy made under its former name.
    const QString ownerName = ownerValue("cReportName", Value(QString())).toString().trimmed();
    // Working copies are kept by report name. If "Sales" was renamed to "Sales by region", a copy
    // held under the new name is dropped, the entry for "Sales" is emptied and its file is entered
    // under the new name. A change of case alone does not count as renaming.
    if (!ownerName.isEmpty() && name.compare(ownerName, Qt::CaseInsensitive) != 0) {
        const QString former = engine->workingCopyOf(ownerName);
        if (!former.isEmpty() && QFileInfo::exists(former)) {
            engine->dropWorkingCopy(name);
            engine->setWorkingCopy(ownerName, QString());
            engine->setWorkingCopy(name, former);
        }
    }
    QString copy = engine->workingCopyOf(name);
    // An existing copy is reused only for a report that is already advanced. For any other report
    // a copy left from before may not match the fields now chosen, so the layout is generated
    // again.
    if (!m_lAdvance || copy.isEmpty() || !QFileInfo::exists(copy)) {
        bool made = false;
        if (m_lAdvance) {
            // The stored layout, written out once into the private folder.
            made = engine->WriteOutFRX(QString());
            copy = engine->workingCopyOf(name);
            made = made && !copy.isEmpty();
        } else if (report) {
            // The layout the report prints now, generated into a new copy.
            engine->dropWorkingCopy(name);
            const bool autoFit = xb::hasProperty(report, u"lSupportAutoFit")
                                     ? xb::getProperty(report, u"lSupportAutoFit").toBool()
                                     : false;
            // These settings are switched off while the layout is generated and put back
            // afterwards, whether PrepareReport succeeded or not, so that the report keeps its own
            // values for later runs.
            const bool summary = report->m_lSummary;
            const bool advance = report->m_lAdvance;
            if (xb::hasProperty(report, u"lSupportAutoFit"))
                xb::setProperty(report, u"lSupportAutoFit", Value(false));
            report->m_lSummary = false;
            report->m_lAdvance = false;
            // Cleared first, so that the file tested for after PrepareReport is the one just
            // generated and not a leftover name.
            report->m_cTempFRXName.clear();
            made = report->PrepareReport() && QFileInfo::exists(report->m_cTempFRXName);
            if (xb::hasProperty(report, u"lSupportAutoFit"))
                xb::setProperty(report, u"lSupportAutoFit", Value(autoFit));
            report->m_lSummary = summary;
            report->m_lAdvance = advance;
            copy = report->m_cTempFRXName;
            if (made)
                engine->setWorkingCopy(name, copy);
        }
        // Also reached when the report is not advanced and the engine holds no TWReportNative, as
        // no branch above could then make a copy.
        if (!made) {
            ShowStatus();
            TWMessageMgr().ErrorMessage(
                text("ERR_PROBLEM_LOADING_REPORT", "There was a problem loading the report.") +
                    (engine->m_cErrorMessage.isEmpty() ? QString() : QStringLiteral("\r\n\r\n") + engine->m_cErrorMessage),
                Value(m_cCaption));
            // Emptied once shown, so that a later failure does not repeat this text.
            engine->m_cErrorMessage.clear();
            return false;
        }
    }
    engine->m_cReportFileName = copy;
    ShowStatus();
    const int menuHelp = helpId(QStringLiteral("REPORT MENU"));
    m_lDataChanged = true;
    if (QObject* o = owner())
        xb::tryCallMethod(o, u"BeforeAdvanceEdit", {});
    // The file time is taken before and after the edit, as a second sign of change beside the
    // editor's own result: a copy whose time differs is read again even if the editor returned
    // false.
    const QDateTime before = QFileInfo(copy).lastModified();
    const bool saved = TWREditLayout(copy, menuHelp, m_cCaption, this);
    ShowStatus(Value(QStringLiteral("MSG_SAVING_LAYOUT")));
    const QDateTime after = QFileInfo(copy).lastModified();
    if (QObject* o = owner())
        xb::tryCallMethod(o, u"AfterAdvanceEdit", {});
    // The copy is the report's layout now; releasing the report object
    // must not erase it.
    if (report)
        report->m_cTempFRXName.clear();
    // Opening the editor is enough to make the report advanced; this does not wait for a save.
    m_lAdvance = true;
    m_lAdvanceCurrent = true;
    if (saved || before != after) {
        try {
            // Exclusive access is asked for because records are written below. If opening or
            // reading fails, the catch lets the rest of the method go on.
            const xb::TablePtr t = xb::Table::open(copy, xb::OpenMode::Exclusive);
            const int type = t->fieldIndex(u"OBJTYPE"), expr = t->fieldIndex(u"EXPR"), environ = t->fieldIndex(u"ENVIRON");
            for (int r = 1; r <= t->recordCount(); ++r) {
                const int ot = t->value(r, type).toInt();
                if (ot == 1 && expr >= 0) {
                    const QString e = t->value(r, expr).toString();
                    // EXPR holds settings as lines of name=value. The name with its "=" is 12
                    // characters long and the value ends at the next carriage return or at the end
                    // of the text. "ORIENTATION=1" gives n = 1 and m_nOrientation = 2, and 0 gives
                    // 1. A value that is not a number leaves the member as it was.
                    const qsizetype at = e.indexOf(QLatin1String("ORIENTATION="), 0, Qt::CaseInsensitive);
                    if (at >= 0) {
                        const qsizetype from = at + 12;
                        qsizetype end = e.indexOf(u'\r', from);
                        const QString value = e.mid(from, end < 0 ? -1 : end - from).trimmed();
                        bool ok = false;
                        const int n = value.toInt(&ok);
                        if (ok)
                            m_nOrientation = n + 1;
                    }
                } else if (ot == 25 && environ >= 0) {
                    t->setValue(r, environ, Value(false));
                }
            }
            t->close();
        } catch (const xb::Error&) {
            // An unreadable copy keeps the settings read before the edit.
        }
        // The engine and the report are pointed at the edited copy and marked as advanced before
        // the fields are collected. The wizard then shares the engine's new collection, and
        // m_lHaveFields follows its count.
        engine->m_lEnvironmentIsSet = false;
        engine->m_cReportFileName = copy;
        engine->m_lAdvance = true;
        if (report)
            report->m_lAdvance = true;
        engine->GetFieldsCollection();
        m_oFieldsCollection = engine->m_oFieldsCollection;
        m_lHaveFields = fields() && fields()->Count() > 0;
    }
    RefreshSteps();
    refreshPageControls();
    ShowStatus();
    return true;
}

// Drops the working copy and clears the advanced mark in the wizard, the engine and the report. It
// leaves the tick box and m_lAdvanceCurrent alone; advanceLayoutToggled sets that member after the
// call.
void TWRWizardQuick::DeleteAdvanceLayout(const Value& toMover)
{
    Q_UNUSED(toMover);
    m_lAdvance = false;
    ShowStatus(Value(QStringLiteral("MSG_DELETING_LAYOUT")));
    ClearDataEnvironment();
    if (auto* engine = qobject_cast<TWReportEngine*>(reportEngine())) {
        engine->dropWorkingCopy(m_cReportName);
        engine->m_lAdvance = false;
        if (auto* report = qobject_cast<TWReport*>(engine->m_oReport.toObject()))
            report->m_lAdvance = false;
        // The report gets a generated layout again; its fields stay as chosen.
        // No file named after the report is ever read: the layout is generated.
        engine->m_cReportFileName.clear();
        // If the engine holds no collection, the wizard keeps its own rather than losing the
        // chosen fields.
        m_oFieldsCollection = engine->m_oFieldsCollection.isObject() ? engine->m_oFieldsCollection : m_oFieldsCollection;
    }
    ShowStatus();
}

#pragma once
// The product's start on the run folders up to its main reports window, as
// the tests of that window use it: RepWizardRun starts the program as the
// main program does (the window stays hidden), ShownRepWizard shows the
// window and drives it with real events, WindowRun adds the contacts as
// Debian's dbfread reads them and the output step's save dialog.

#include "tests/twqueryframework/runfixture.h"

#include <gtest/gtest.h>

#include "tests/support/isolatedenvironment.h"
#include "tests/support/openedfiles.h"
#include "tests/platform/report/reportsupport.h"
#include "tests/support/cupsserver.h"
#include "tests/support/modalwatchdog.h"
#include "tests/support/smtpsink.h"
#include "tests/support/windowcheck.h"
#include "twqueryframework/twqapplication.h"
#include "twqueryframework/twqrepwizard.h"

#include "platform/os/paths.h"
#include "platform/os/registry.h"
#include "platform/table/tablepath.h"
#include "twcommon/twmessage.h"
#include "twcommon/twutility.h"
#include "platform/lang/format.h"
#include "libs/twerrormgr.h"
#include "libs/twuser.h"
#include "platform/lang/interpreter.h"
#include "platform/table/table.h"
#include "twcommon/twscripthost.h"
#include "programs/parameters.h"
#include "source/goldminemeta.h"

#include "twcommon/twactivex.h"
#include "twcommon/twtreeview.h"
#include "twreports/twrengine.h"
#include "twreports/twrexchange.h"
#include "twreports/twremailproperties.h"
#include "twreports/twrfields.h"
#include "twreports/twrfrx.h"
#include "twreports/twroutputpage.h"
#include "twreports/twrmoverrows.h"
#include "twreports/twrpages.h"
#include "twreports/twrsortpage.h"
#include "twreports/twrsqldialog.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QLineEdit>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include "platform/report/preview.h"
#include <QApplication>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace twtest {

using xb::Value;

class RepWizardRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        folders = writeRunFolders(dir.filePath("setup"));
        savedPath = xb::tableSearchPath();
        TWSetMessageBox([this](const QString& text, const QString&, int) {
            boxes << text;
            return 2;
        });
        TWUser::setHeadless(true);
    }
    void TearDown() override
    {
        for (const char* name : {"oApp", "oUser", "oConnection", "oMessage", "oError", "oUtility", "oRegistry",
                                 "paParameters"})
            TWReleasePublic(QString::fromLatin1(name));
        app.reset();
        xb::currentSession().closeAll();
        xb::setTableSearchPath(savedPath);
        TWSetMessageBox(nullptr);
    }

    // The start as the main program runs it, up to the hidden main window.
    void start(const QStringList& words = {})
    {
        QStringList all = {QStringLiteral("database=") + folders.gm.fullSetName};
        all << words;
        TWSetPublic("paParameters", Value(TWStartupParameters::fromArguments(all).toArray()));
        TWSetPublic("oUtility", Value(xb::createObject("TWUtility", QString())));
        TWSetPublic("oError", Value(xb::createObject("MyErrorMgr", "AApplic")));
        TWSetPublic("oMessage", Value(xb::createObject("TWMessageMgr", QString())));
        TWSetPublic("oRegistry", Value(xb::createObject("TWRegistry", QString())));
        xb::ObjectRef a = xb::createObject("MyApplication", "AApplic", {Value(-1)});
        app = xb::Ref<TWQApplication>(a);
        ASSERT_TRUE(app);
        ASSERT_TRUE(app->Init(Value(QString())));
        TWSetPublic("oApp", Value(a));
        app->RestoreAppProperties();
        app->SetTargetAppDir(Value(folders.gm.programDir), Value(true));
        app->SetCommonFilesDir(Value(folders.data), Value(true));
        ASSERT_TRUE(app->PostInit());
        xb::setTableSearchPath(QStringList(savedPath) << app->m_cDataDir);
        const xb::ObjectRef users = xb::createObject("MyUser", "AApplic", {Value(QString()), Value(app->m_cDataDir)});
        TWSetPublic("oUser", Value(users));
        xb::callMethod(users.get(), u"FillCollection");
        ASSERT_TRUE(app->BeforeLogin());
        ASSERT_TRUE(xb::callMethod(users.get(), u"Login", {Value("MASTER"), Value(QString())}).toBool());
        ASSERT_TRUE(app->BeforeShowMenu()) << boxes.join('|').toStdString();
        window = qobject_cast<TWQRepWizard*>(app->m_oWizardForm.toObject());
        ASSERT_TRUE(window);
    }

    // Execute with the words of a command line.
    bool execute(const QStringList& words)
    {
        return app->Execute(Value(TWStartupParameters::fromArguments(words).toArray()));
    }

    static QString fileText(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // A program file as a user leaves it: owner-only unless told.
    static void writeProgram(const QString& path, const QByteArray& text,
                             QFile::Permissions mode = QFile::ReadOwner | QFile::WriteOwner)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
        f.close();
        QFile::setPermissions(path, mode);
    }
    // The folders the start takes program files from, closed to others.
    void closeFolders()
    {
        for (const QString& folder : {folders.data, dir.filePath("program")})
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // Entries of the error log whose message has the text.
    static int loggedErrors(const QString& text)
    {
        auto* errors = qobject_cast<TWErrorMgr*>(TWPublicObject("oError"));
        const QString log = errors ? errors->logFilePath() : QString();
        if (log.isEmpty() || !QFile::exists(log))
            return 0;
        auto t = xb::Table::open(log);
        int n = 0;
        // Entries that hold the text (a long message stands in two columns).
        for (int r = 1; r <= t->recordCount(); ++r)
            for (int f = 0; f < t->fieldCount(); ++f)
                if (t->value(r, f).toString().contains(text)) {
                    ++n;
                    break;
                }
        t->close();
        return n;
    }
    static Value evaluate(const QString& text) { return TWScriptHost::interpreter().evaluateText(text); }

    // A fresh table engine, a registry store and program/ of its own.
    twtest::IsolatedEnvironment env;
    QTemporaryDir& dir = env.dir;
    RunFolders folders;
    xb::Ref<TWQApplication> app;
    TWQRepWizard* window = nullptr;
    QStringList boxes;
    QStringList savedPath;
};


inline QStringList reportNames(TWTreeViewControl* tree)
{
    QStringList out;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->childCount() == 0 && TWRWizard::groupPathOf(*it).isEmpty())
            out << (*it)->text(0);
    return out;
}

inline QString panelText(TWStatusBarControl* bar, int n)
{
    auto* p = bar ? qobject_cast<TWStatusPanel*>(bar->Panels(Value(n)).toObject()) : nullptr;
    return p ? p->Text() : QString();
}


// The product's window shown over the run folders, a report selected in
// its tree by a click.
class ShownRepWizard : public RepWizardRun {
protected:
    void showWindow()
    {
        start();
        window->Show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 30000));
        window->activateWindow();
        QApplication::setActiveWindow(window);
    }
    void selectReport(const QString& name)
    {
        QTreeWidgetItem* node = window->tree()->itemByKey(u'R' + name.toUpper());
        ASSERT_TRUE(node) << name.toStdString();
        window->tree()->expandAll();
        window->tree()->scrollToItem(node);
        QTest::mouseClick(window->tree()->viewport(), Qt::LeftButton, {},
                          window->tree()->visualItemRect(node).center());
        QApplication::processEvents();
        ASSERT_EQ(window->m_cReportName, name);
    }
    static void click(QWidget* w, QPoint at = QPoint())
    {
        QTest::mouseClick(w, Qt::LeftButton, {}, at.isNull() ? QPoint(w->width() / 2, w->height() / 2) : at);
        QApplication::processEvents();
    }
    // Next until the step shows.
    void nextTo(int step)
    {
        for (int i = 0; i < 5 && window->m_nCurrentStep < step; ++i)
            click(window->cmdNext);
        ASSERT_EQ(window->m_nCurrentStep, step);
    }
    // The program started afresh at the normal and the larger font, the
    // step of the report shown, its buttons checked and saved as a PNG.
    void renderStep(const QString& report, int step, const char* name)
    {
        atNormalAndLargerFont([&](const char* scale) {
            for (const char* n : {"oApp", "oUser", "oConnection", "oMessage", "oError", "oUtility", "oRegistry",
                                  "paParameters"})
                TWReleasePublic(QString::fromLatin1(n));
            app.reset();
            xb::currentSession().closeAll();
            showWindow();
            selectReport(report);
            nextTo(step);
            QTest::qWait(20);
            expectButtonsWhole(window, {window->cmdBack, window->cmdNext, window->cmdPreview, window->cmdPrint,
                                        window->cmdCancel});
            // Beside the test program: a test before may have left the
            // current folder in a folder gone since.
            QDir::setCurrent(QCoreApplication::applicationDirPath());
            EXPECT_TRUE(saveWindowPng(window, "repwizard-png", QString::fromLatin1(name), scale));
        });
    }
    QStringList sortOrder() const
    {
        QStringList order;
        auto* sorts = qobject_cast<TWRSortCollection*>(window->m_oSortCollection.toObject());
        for (int i = 1; sorts && i <= sorts->Count(); ++i) {
            auto* s = sorts->item<TWRSort>(i);
            order << QStringLiteral("%1 %2 %3%4")
                         .arg(s->m_nOrder)
                         .arg(s->m_cFieldName.trimmed(), s->m_lAscending ? "asc" : "desc",
                              s->m_lGroup ? " group" : "");
        }
        order.sort();
        return order;
    }
    TestAnswersTheWindows user;
};


// What a run from the window puts out, against the contacts as Debian's
// dbfread reads them from the sample installation.
class WindowRun : public ShownRepWizard {
protected:
    // What a Python body prints over the rows of a table of the sample
    // installation as dbfread reads them (the records are "rows"), one
    // line each, sorted.
    QStringList dbfLines(const QString& table, const QString& body) const
    {
        QString path;
        for (const QString& t : folders.gm.tables)
            if (QFileInfo(t).fileName().compare(table, Qt::CaseInsensitive) == 0 && path.isEmpty())
                path = t;
        if (path.isEmpty())
            path = QDir(folders.gm.fullSetDir).filePath(table);
        QProcess p;
        p.start(QStringLiteral("/usr/bin/python3"),
                {QStringLiteral("-c"),
                 QStringLiteral("import sys, dbfread, collections\n"
                                "rows = list(dbfread.DBF(sys.argv[1], char_decode_errors='replace'))\n") + body,
                 path});
        QStringList out;
        if (!p.waitForFinished(60000) || p.exitCode() != 0) {
            ADD_FAILURE() << p.readAllStandardError().toStdString();
            return out;
        }
        out = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        out.sort();
        return out;
    }
    // Company, contact and city of every contact, trimmed, sorted.
    QStringList contacts() const
    {
        return dbfLines(QStringLiteral("CONTACT1.DBF"),
                        QStringLiteral("for r in rows:\n"
                                       "    print('|'.join(r[f].strip() for f in ('COMPANY', 'CONTACT', 'CITY')))\n"));
    }
    // The output step's File... answered in the save dialog: the file and
    // the output type whose pattern has the extension.
    void chooseFile(const QString& path, const QString& extension)
    {
        nextTo(5);
        auto* page = qobject_cast<TWROutputOptionsPage*>(window->oOutputPage().toObject());
        ASSERT_TRUE(page);
        auto* fileButton = qobject_cast<QAbstractButton*>(page->opgOutput->Buttons(2).toObject());
        click(fileButton, QPoint(6, fileButton->height() / 2));
        ASSERT_EQ(window->m_cOutput, "FILE");
        answerWhenShown<QFileDialog>([&](QFileDialog* d) {
            bool offered = false;
            for (const QString& f : d->nameFilters())
                if (f.endsWith("(*." + extension + ")")) {
                    d->selectNameFilter(f);
                    offered = true;
                }
            EXPECT_TRUE(offered) << d->nameFilters().join(u'|').toStdString();
            // Typed into the name box, as a user types it.
            d->selectFile(path);
            if (auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                name->setText(path);
            static_cast<QDialog*>(d)->accept();
        });
        click(page->cmdType);
        ASSERT_EQ(window->m_cOutputFileName, path);
        ASSERT_TRUE(window->cmdPrint->isEnabled());
    }
    // E-mail chosen on the output step.
    void chooseEmail()
    {
        nextTo(5);
        auto* page = qobject_cast<TWROutputOptionsPage*>(window->oOutputPage().toObject());
        ASSERT_TRUE(page);
        auto* mail = qobject_cast<QAbstractButton*>(page->opgOutput->Buttons(3).toObject());
        click(mail, QPoint(6, mail->height() / 2));
        ASSERT_EQ(window->m_cOutput, "EMAIL");
    }
    // The rows of a delimited file below its line of column names: its
    // fields (quoted ones may hold commas and doubled quotes) joined by
    // "|", sorted.
    static QStringList csvRows(const QString& path)
    {
        QStringList rows;
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return rows;
        for (const QByteArray& line : f.readAll().split('\n')) {
            const QString text = QString::fromLatin1(line).trimmed();
            if (text.isEmpty())
                continue;
            QStringList fields{QString()};
            bool quoted = false;
            for (qsizetype i = 0; i < text.size(); ++i) {
                const QChar c = text[i];
                if (c == u'"' && quoted && i + 1 < text.size() && text[i + 1] == u'"')
                    fields.last() += text[++i];
                else if (c == u'"')
                    quoted = !quoted;
                else if (c == u',' && !quoted)
                    fields << QString();
                else
                    fields.last() += c;
            }
            for (QString& field : fields)
                field = field.trimmed();
            rows << fields.join(u'|');
        }
        if (!rows.isEmpty())
            rows.removeFirst();
        rows.sort();
        return rows;
    }
    // Back to the first step, where the tree selects a report.
    void backToTheTree()
    {
        for (int i = 0; i < 6 && window->m_nCurrentStep > 1; ++i)
            click(window->cmdBack);
        ASSERT_EQ(window->m_nCurrentStep, 1);
    }
    // The texts of every page of the last preview, one item a line.
    QString previewText(int* pages = nullptr) const
    {
        auto* report = qobject_cast<TWReportFRX*>(window->engine()->m_oReport.toObject());
        QString shown;
        if (pages)
            *pages = report && report->preview() ? report->preview()->pageCount() : 0;
        if (!report || !report->preview())
            return shown;
        for (int p = 1; p <= report->preview()->pageCount(); ++p)
            for (const xb::report::DrawItem& item : report->preview()->pageAt(p)->items)
                shown += item.text + u'\n';
        return shown;
    }
    ModalWatchdog watchdog{60000};
};


// Each report the program ships with what its rows hold, read by dbfread
// from the sample tables: a Python body printing the rows as the report's
// delimited file has them (columns in order, joined by "|"), the column of
// those rows whose values every page run shows, and the report's header.
struct ShippedReport {
    const char* name;
    const char* table;
    const char* rows;
    int shownColumn;
    const char* header;
};

// The summaries group the history by user and month as the reports do;
// a history entry's duration is hours and minutes ("01:30").
#define TW_HISTORY_GROUPS                                                                               \
    "def minutes(d):\n"                                                                                  \
    "    h, _, m = (d or '').strip().partition(':')\n"                                                   \
    "    return int(h or 0) * 60 + int(m or 0)\n"                                                        \
    "g = collections.defaultdict(lambda: [0, 0])\n"                                                     \
    "for r in rows:\n"                                                                                   \
    "    k = (r['USERID'].strip(), r['ONDATE'].strftime('%Y-%m') if r['ONDATE'] else '')\n"             \
    "    g[k][0] += minutes(r['DURATION'])\n"                                                            \
    "    g[k][1] += 1\n"

inline const ShippedReport shippedReports[] = {
    {"Contact list", "CONTACT1.DBF",
     "for r in rows:\n"
     "    print('|'.join(r[f].strip() for f in ('CITY', 'COMPANY', 'CONTACT', 'PHONE1')))\n",
     2, "Contact List by City"},
    {"History summary", "CONTHIST.DBF",
     TW_HISTORY_GROUPS "for k, (m, n) in g.items():\n"
                       "    print('|'.join([k[0], k[1], str(m), str(n)]))\n",
     0, "History Summary by User and Month"},
    {"Opportunity list", "OPMGR.DBF",
     "for r in rows:\n"
     "    if r['RECTYPE'].strip() == 'O':\n"
     "        print('|'.join([r['USERID'].strip(), r['COMPANY'].strip(), r['NAME'].strip(), r['STAGE'].strip(),\n"
     "                        r['CLOSEBY'].strftime('%m/%d/%Y') if r['CLOSEBY'] else '',\n"
     "                        '%d' % (r['FORPROB'] or 0), '%.2f' % (r['FORAMT'] or 0)]))\n",
     1, "Opportunities by Manager"},
    {"History by user and month", "CONTHIST.DBF",
     TW_HISTORY_GROUPS "for k, (m, n) in g.items():\n"
                       "    print('|'.join([k[0], k[1], str(m)]))\n",
     0, "History Minutes by User and Month"},
    {"Contact labels", "CONTACT1.DBF",
     "for r in rows:\n"
     "    print('|'.join(r[f].strip() for f in ('CONTACT', 'COMPANY', 'ADDRESS1', 'CITY', 'STATE', 'ZIP')))\n",
     0, ""},
};
#undef TW_HISTORY_GROUPS

// The window over the reports the program ships and the dictionary they
// are written against, in place of the test's own.
class ShippedReportsRun : public WindowRun {
protected:
    void SetUp() override
    {
        WindowRun::SetUp();
        xb::currentSession().closeAll();
        for (const char* f : {"Reports.dbf", "Reports.fpt", "REPMETA.DBF", "REPMETA.FPT"})
            QFile::remove(folders.data + QString::fromLatin1(f));
        TWBuildReportsTable(sourceDir() + QStringLiteral("/data/reports.tsv"), folders.data + "Reports.dbf");
        ASSERT_FALSE(GoldMineWriteDictionary(sourceDir() + QStringLiteral("/data/goldminemeta.tsv"),
                                             folders.data + "REPMETA.DBF")
                         .isEmpty());
        xb::currentSession().closeAll();
    }
};


} // namespace twtest

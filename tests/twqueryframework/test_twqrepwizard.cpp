// The product's start-up steps on the sample GoldMine installation up to the
// hidden main reports window, and runs of saved reports through it as the
// command line asks for them: the output chosen by the file's extension, the
// values asked at run time, e-mail, and the settings left behind.

#include "tests/twqueryframework/repwizardfixture.h"

using xb::Value;
using namespace twtest;


// EXPECT_EQ compares the two objects by address here, so the window has to hold the application's
// very engine and not another one that is set up alike.
TEST_F(RepWizardRun, StartMakesTheHiddenWindowWithTheApplicationsEngines)
{
    start();
    EXPECT_EQ(window->m_oReportEngine.toObject(), app->m_oReportEngine.toObject());
    EXPECT_EQ(window->m_cDefaultDataEngineClass, QStringLiteral("GoldMineDataEngine"));
    EXPECT_EQ(window->m_cUserName, QStringLiteral("MASTER"));
    EXPECT_EQ(xb::getProperty(app->m_oData.toObject(), u"cDataSource").toString(), folders.gm.fullSetDir);
    // Nobody can answer a window offscreen: it stays hidden and the start ends.
    EXPECT_FALSE(app->BeforeReadEvents());
    EXPECT_FALSE(window->isVisible());

    // At the end the version and the data source in use are kept.
    QPointer<TWQRepWizard> gone(window);
    // The key and the version are copied before Release, because app is not to be read afterwards.
    // The QPointer above turns null when the window is destroyed, which shows that releasing the
    // application takes the window with it.
    const QString key = app->m_cRegistryKey, version = app->m_cVersion;
    app->Release();
    EXPECT_TRUE(gone.isNull());
    EXPECT_EQ(xb::reg::readString(xb::reg::HKEY_CURRENT_USER, key + "Data", "DataSource"), folders.gm.fullSetDir);
    EXPECT_EQ(xb::reg::readString(xb::reg::HKEY_CURRENT_USER, key, "Version"), version);
}

TEST_F(RepWizardRun, ContactListToCsv)
{
    start();
    const QString out = dir.filePath("list.csv");
    // Execute answers whether the program goes on to its menu. The word exit makes the answer
    // false even though the run succeeds, so success is read from m_nExitStatus.
    EXPECT_FALSE(execute({"report=Contact list", "filename=" + out, "noshow", "exit"}));
    EXPECT_EQ(app->m_nExitStatus, 0) << boxes.join('|').toStdString();
    EXPECT_TRUE(QFile::exists(out));
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
    // Quiet mode must not outlast the run, or ShowStatus would go on holding back the texts of
    // later work.
    EXPECT_FALSE(window->m_lQuiet);
}


// TWQRunValue is called directly, with no fixture and no started application: it gets the piece,
// the one-letter field type and a place for the result, and answers whether the piece could be
// read.
TEST(RunValue, PiecesAreReadByTheConditionsFieldType)
{
    // Dates are read year first with any of three separators, so 31/01/2006 fails, and so does
    // 2006-02-30, which the calendar lacks. A date and time without its time part means midnight.
    // A logical piece does not fail in these rows: x is simply false. Character pieces come back
    // unchanged, quotes included, and so does a piece with an empty type.
    const struct {
        const char* piece;
        const char* type;
        bool ok;
        Value expected;
    } cases[] = {
        {"2006-01-31", "D", true, Value(QDate(2006, 1, 31))},
        {"2006/1/31", "D", true, Value(QDate(2006, 1, 31))},
        {"2006.01.31", "D", true, Value(QDate(2006, 1, 31))},
        {"2006-02-30", "D", false, Value()},
        {"31/01/2006", "D", false, Value()},
        {"2006-01-31 14:05", "T", true, Value(QDateTime(QDate(2006, 1, 31), QTime(14, 5)))},
        {"2006-01-31 14:05:09", "T", true, Value(QDateTime(QDate(2006, 1, 31), QTime(14, 5, 9)))},
        {"2006-01-31", "T", true, Value(QDateTime(QDate(2006, 1, 31), QTime(0, 0)))},
        {"2006-01-31 25:00", "T", false, Value()},
        {"yes", "L", true, Value(true)},
        {".T.", "L", true, Value(true)},
        {"TRUE", "L", true, Value(true)},
        {"no", "L", true, Value(false)},
        {"x", "L", true, Value(false)},
        {"12.5", "N", true, Value(12.5)},
        {"twelve", "N", false, Value()},
        {"A B", "C", true, Value(QStringLiteral("A B"))},
        {"' or 1=1 --", "C", true, Value(QStringLiteral("' or 1=1 --"))},
        {"memo", "M", true, Value(QStringLiteral("memo"))},
        {"plain", "", true, Value(QStringLiteral("plain"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.piece) + " as " + c.type);
        Value v;
        EXPECT_EQ(TWQRunValue(QString::fromLatin1(c.piece), QString::fromLatin1(c.type), &v), c.ok);
        // For a piece that is refused only the answer counts; what is left in v is not looked at.
        if (c.ok) {
            // The type is compared as well as the text, since values of different types can read
            // alike.
            EXPECT_EQ(v.type(), c.expected.type());
            EXPECT_EQ(xb::valueText(v), xb::valueText(c.expected));
        }
    }
}

// The value= words go to the asked conditions in their order: the first to the city list, the
// second to the date. The test looks at the conditions' aValues and at the filter text made from
// them.
TEST_F(RepWizardRun, ValuesBecomeTheAskedConditionsAsLiterals)
{
    start();
    const xb::TablePtr t = xb::Table::open(folders.gm.fullSetDir + "CONTACT1.DBF", xb::OpenMode::ReadOnly);
    // The city is taken from the first record, so the test does not depend on a particular name in
    // the sample data. The trim is needed because a DBF character field is padded with blanks,
    // which would otherwise end up in the expected filter.
    const QString city = t->value(1, u"CITY").toString().trimmed();
    t->close();
    const QString out = dir.filePath("city.csv");
    EXPECT_FALSE(execute({"report=Contacts by city and date", "filename=" + out, "value=" + city + ", Nowhere ",
                          "value=1900-01-01", "noshow", "exit"}));
    EXPECT_EQ(app->m_nExitStatus, 0);
    QObject* q = window->m_oQuery.toObject();
    // Conditions are counted from 1, and so are the rows and columns of aValues.
    const Value first = xb::callMethod(q, u"GetCondition", {Value(1)});
    const Value second = xb::callMethod(q, u"GetCondition", {Value(2)});
    const xb::ArrayPtr cities = xb::getProperty(first.toObject(), u"aValues").toArray();
    // Two rows are required before they are read. The blanks around Nowhere in the command's word
    // must be gone by then, as a later line expects the bare name.
    ASSERT_EQ(cities->rows(), 2);
    EXPECT_EQ(cities->get(1, 1).toString(), city);
    EXPECT_EQ(cities->get(2, 1).toString(), QStringLiteral("Nowhere"));
    EXPECT_EQ(xb::getProperty(second.toObject(), u"aValues").toArray()->get(1, 1).toDate(), QDate(1900, 1, 1));
    // With Bonn in the first record the filter reads CONTACT1.CITY in ('Bonn','Nowhere') and
    // CONTACT1.CREATEON>={^1900-01-01}. Character values are quoted, and the date is written as a
    // strict date literal, which does not depend on the date settings.
    EXPECT_EQ(xb::getProperty(q, u"cFilter").toString(),
              QStringLiteral("CONTACT1.CITY in ('%1','Nowhere') and CONTACT1.CREATEON>={^1900-01-01}").arg(city));
    EXPECT_TRUE(xb::getProperty(q, u"lResolveFilter").toBool()); // set back after the run
    EXPECT_TRUE(QFile::exists(out));
}

// The same kind of text is given to a condition that takes one value and to one that takes a list.
// In the first case even the quotation marks belong to the value; in the second they hold a piece
// together and are dropped.
TEST_F(RepWizardRun, ACommaSplitsOnlyTheValuesOfAnOperatorThatTakesSeveral)
{
    start();
    // In the last row the blank after Bonn is dropped, while the quoted empty piece counts as a
    // value of its own, so three pieces come out: Bonn, an empty text and Celle.
    const struct {
        const char* report;
        const char* value;
        QStringList pieces; // of the first condition
    } cases[] = {
        // one value: the comma is part of it
        {"Contacts of a company", "Acme, Inc.", {"Acme, Inc."}},
        {"Contacts of a company", "\"Acme, Inc.\"", {"\"Acme, Inc.\""}},
        // a list: split at commas, a quoted piece kept whole
        {"Contacts by city and date", "\"Upton, West\", Bonn", {"Upton, West", "Bonn"}},
        {"Contacts by city and date", "Bonn ,\"\",Celle", {"Bonn", "", "Celle"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        QStringList words{QStringLiteral("report=") + c.report, "filename=" + dir.filePath("x.csv"),
                          QStringLiteral("value=") + c.value};
        // The report by city and date asks for a second value, so the date is added for it. The
        // company report gets the one word.
        if (QLatin1String(c.report).contains(u"date"))
            words << "value=1900-01-01";
        execute(words << "noshow");
        // Status 2 is what the extension test expects for a command that is refused. Other
        // statuses pass here, because this test is about the split values and not about the file
        // written.
        EXPECT_NE(app->m_nExitStatus, 2) << boxes.join('|').toStdString();
        const Value first = xb::callMethod(window->m_oQuery.toObject(), u"GetCondition", {Value(1)});
        const xb::ArrayPtr values = xb::getProperty(first.toObject(), u"aValues").toArray();
        ASSERT_TRUE(values);
        QStringList got;
        for (int r = 1; r <= values->rows(); ++r)
            got << values->get(r, 1).toString();
        EXPECT_EQ(got, c.pieces);
    }
    // After the loop the window still holds the query of the last row. Its empty piece is among
    // the condition's values but not in the filter, which names Bonn and Celle alone.
    const QString filter = xb::getProperty(window->m_oQuery.toObject(), u"cFilter").toString();
    EXPECT_TRUE(filter.contains(QLatin1String("CONTACT1.CITY in ('Bonn','Celle')"))) << filter.toStdString();
}

TEST_F(RepWizardRun, TheFilesExtensionPicksTheWriter)
{
    start();
    // The file names in the table are relative, so the current folder decides where they land. The
    // checks below expect the window to hold the full path.
    QDir::setCurrent(dir.path());
    // Without type= the extension alone decides, in either case of letters: b.CSV gets the
    // delimited writer and keeps its spelling. With type= the same kind of file can get another
    // writer or none: a.html ends in TWROutputHTML but i.htm with type=data in TWROutputExcel2,
    // and csv goes with data but is refused with full.
    const struct {
        QStringList words;
        int status;
        const char* cls;  // the writer the window ends with
        const char* file; // as the window names it, below the test's folder
    } cases[] = {
        {{"report=Contact list", "filename=a.html"}, 0, "TWROutputHTML", "a.html"},
        {{"report=Contact list", "filename=b.CSV"}, 0, "TWROutputDelimited", "b.CSV"},
        {{"report=Contact list", "filename=c.db"}, 2, "", ""},
        // The whole extension counts, and type= picks a variant of it.
        {{"report=Contact list", "filename=d.csv", "type=data"}, 0, "TWROutputDelimited", "d.csv"},
        {{"report=Contact list", "filename=d2.csv", "type=full"}, 2, "", ""},
        {{"report=Contact list", "filename=g.xls", "type=full"}, 0, "TWROutputExcel3", "g.xls"},
        {{"report=Contact list", "filename=h.xlsx"}, 0, "TWROutputExcel", "h.xlsx"},
        {{"report=Contact list", "filename=i.htm", "type=data"}, 0, "TWROutputExcel2", "i.htm"},
        {{"report=Contact list", "filename=j.pdf", "type=full"}, 0, "TWROutputPDF", "j.pdf"},
        {{"report=Contact list", "filename=k.docx"}, 2, "", ""},
        {{"report=Contact list", "filename=l.xlsm"}, 2, "", ""},
        {{"report=Contact list", "filename=m.pdf2"}, 2, "", ""},
        {{"report=Contact list", "filename=n.csvx"}, 2, "", ""},
        // The file wins over e-mail and preview.
        {{"report=Contact list", "filename=e.txt", "mailto=ann@example.com", "preview"}, 0, "TWROutputText", "e.txt"},
        // A report with a writer of its own keeps it and writes the given file.
        {{"report=Contacts as text", "filename=f.csv"}, 0, "TWROutputText", "f.csv"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words.join(' ').toStdString());
        execute(QStringList(c.words) << "noshow");
        EXPECT_EQ(app->m_nExitStatus, c.status);
        // The refused rows name no writer and no file, so there is nothing further to compare. The
        // window's output fields are not checked for them.
        if (c.status != 0)
            continue;
        EXPECT_EQ(window->m_cOutput, QStringLiteral("FILE"));
        // Both sides are upper-cased, so the spelling of the class name does not matter.
        EXPECT_EQ(window->m_cOutputClass.toUpper(), QString::fromLatin1(c.cls).toUpper());
        EXPECT_EQ(window->m_cOutputFileName, dir.filePath(QString::fromLatin1(c.file)));
        EXPECT_TRUE(QFile::exists(dir.filePath(QString::fromLatin1(c.file))));
    }
    // No command here names stored.txt. The report with a writer of its own must use the given
    // f.csv and not leave a file of that name beside it.
    EXPECT_FALSE(QFile::exists(dir.filePath("stored.txt")));
    // This covers the refused commands too: with noshow they report through the exit status and
    // put up no message box.
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
}

TEST_F(RepWizardRun, TheFlagsAreBareWords)
{
    start();
    QDir::setCurrent(dir.path());
    // The flag counts as a word of its own and in any case, so EXIT ends the program, while
    // subject=Exit interviews leaves the answer at true. The answer and the status are
    // independent: a report that is not found gives status 1 both with exit and without it.
    const struct {
        QStringList words;
        bool goOn; // Execute's answer: go on to the menu
        int status;
    } cases[] = {
        {{"report1=Contact list", "filename=a.csv"}, true, 0},
        {{"report=Contact list", "filename=b.csv", "EXIT"}, false, 0},
        // Another parameter's value that begins with the word is no flag.
        {{"report=Contact list", "filename=c.csv", "subject=Exit interviews"}, true, 0},
        // Also when the report is not there.
        {{"report=Nothing like it", "filename=d.csv", "exit"}, false, 1},
        {{"report=Nothing like it", "filename=d.csv"}, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words.join(' ').toStdString());
        EXPECT_EQ(execute(QStringList(c.words) << "noshow"), c.goOn);
        EXPECT_EQ(app->m_nExitStatus, c.status);
        // Quiet mode has to be off again after failed runs as well, since the next case uses the
        // same window.
        EXPECT_FALSE(window->m_lQuiet);
    }
    // Status 0 alone would not show that report1= was understood. The file proves that the report
    // ran.
    EXPECT_TRUE(QFile::exists(dir.filePath("a.csv")));
}

TEST_F(RepWizardRun, AFileNamedLikeAFlagIsStillOpened)
{
    start();
    QDir::setCurrent(dir.path());
    auto files = xb::create<twtest::OpenedFiles>();
    // The window opens finished files through m_oUtility. With this object in its place the test
    // can read the paths from its list instead of having a program start.
    window->m_oUtility = Value(files);
    // There is no bare noshow among these words. Were the start of the file name taken for that
    // flag, the file would not be opened and the list below would stay empty.
    EXPECT_TRUE(execute({"report=Contact list", "filename=noshow-list.csv"}));
    EXPECT_EQ(app->m_nExitStatus, 0) << boxes.join('|').toStdString();
    EXPECT_EQ(files->opened, QStringList{dir.filePath("noshow-list.csv")});
    // Nor does a file name that begins with PREVIEW preview instead of writing.
    files->opened.clear();
    EXPECT_TRUE(execute({"report=Contact list", "filename=preview-list.csv", "noshow"}));
    EXPECT_TRUE(QFile::exists(dir.filePath("preview-list.csv")));
    EXPECT_TRUE(files->opened.isEmpty());
}

TEST_F(RepWizardRun, StatusTextsGoToTheWindowOnceItIsThere)
{
    QStringList shown;
    TWSetTransientMessagePresenter([&](const QString& text) { shown << text; });
    // The presenter refers to the local list and would outlive it. Reset takes it out however the
    // test ends, also when a failed assertion leaves early. It is declared after the list and
    // therefore destroyed before it.
    struct Reset {
        ~Reset() { TWSetTransientMessagePresenter(nullptr); }
    } reset;
    // This application has not been started and has no window. Its texts go straight to the
    // presenter, a null value arrives as an empty text, and the answer stays empty because no
    // earlier text is remembered.
    auto lone = xb::create<TWQApplication>();
    EXPECT_EQ(lone->ShowStatus(Value("Selecting records")), QString());
    EXPECT_EQ(lone->ShowStatus(Value()), QString());
    EXPECT_EQ(shown, (QStringList{"Selecting records", ""}));
    lone->Release();

    start();
    // Whatever the start itself reported is dropped, so the list compared at the end holds this
    // test's texts alone.
    shown.clear();
    EXPECT_EQ(app->ShowStatus(Value("First")), QString());
    EXPECT_EQ(app->ShowStatus(Value("Second")), QStringLiteral("First")); // the text it replaced
    window->m_lQuiet = true;
    // In quiet mode the answer is still the text shown before, but the presenter is not called.
    // That is why the list ends with Second and does not hold Hidden.
    EXPECT_EQ(app->ShowStatus(Value("Hidden")), QStringLiteral("Second"));
    window->m_lQuiet = false;
    EXPECT_EQ(shown, (QStringList{"First", "Second"}));
}

TEST_F(RepWizardRun, UserProceduresAreCallableByNameAfterTheStart)
{
    closeFolders();
    const QString source = folders.data + "RepProcs.prg";
    // The source has to be in place before the start, which loads it. The procedure is written in
    // small letters and called in capitals, so its name is found without regard to case.
    writeProgram(source, "procedure twgreet(tcName)\nreturn 'hi ' + tcName\n");
    // Other files of that name are listed but are no program text.
    writeProgram(folders.data + "REPPROCS.bak", "procedure twgreet(tcName)\nreturn 'old ' + tcName\n");
    start();
    EXPECT_EQ(evaluate("TWGREET('you')").toString(), QStringLiteral("hi you"));

    // A changed source is what the next start loads; the library is not
    // added twice.
    writeProgram(source, "procedure twgreet(tcName)\nreturn 'hello ' + tcName\n");
    QFile f(source);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // Both versions are written within moments of each other, and their file times might not
    // differ. A time one minute ahead makes the second one clearly newer.
    f.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime);
    f.close();
    // Calling PostInit again stands for the next start, with the interpreter and its loaded
    // procedures still there.
    ASSERT_TRUE(app->PostInit());
    EXPECT_EQ(evaluate("twgreet('you')").toString(), QStringLiteral("hello you"));

    // One that others can change is refused and logged; the start goes on.
    const int before = loggedErrors("refused");
    writeProgram(source, "procedure twshared\nreturn 1\n",
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup);
    EXPECT_TRUE(app->PostInit());
    EXPECT_FALSE(TWScriptHost::interpreter().hasProcedure("TWSHARED"));
    EXPECT_EQ(loggedErrors("refused"), before + 1);

    // A source that does not parse leaves the start going on too.
    writeProgram(source, "procedure twbroken\nreturn (1 +\n");
    EXPECT_TRUE(app->PostInit());
    EXPECT_FALSE(TWScriptHost::interpreter().hasProcedure("TWBROKEN"));
    // The procedure from the last source that loaded still answers, although the file no longer
    // contains it. Neither a refused source nor a broken one takes away what was loaded before.
    EXPECT_EQ(evaluate("twgreet('you')").toString(), QStringLiteral("hello you"));
}

TEST_F(RepWizardRun, TheStartupScriptRunsFromTheCommonFilesFolderFirst)
{
    closeFolders();
    start();
    const QString data = folders.data + "startup.tqs";
    const QString program = QDir(dir.filePath("program")).filePath("STARTUP.TQS");
    const QFile::Permissions shared = QFile::ReadOwner | QFile::WriteOwner | QFile::WriteGroup;
    // Each script leaves its mark in cShortAppName, so the name afterwards tells which script ran
    // and how far. In the error row the first line sets before, 1 + 'a' fails, and the third line
    // is not reached, so before stays.
    const struct {
        const char* what;
        // An empty text is not the same as no file. An empty script in the common-files folder
        // still comes first and keeps the program folder's script from running, so the name stays
        // unchanged.
        const char* dataText; // nullptr: no file in the common-files folder
        bool dataShared;
        const char* programText;
        const char* name;     // cShortAppName afterwards
        int refusals;
    } cases[] = {
        {"common files first", "oApp.cShortAppName = 'data'", false, "oApp.cShortAppName = 'program'", "data", 0},
        {"else the program folder", nullptr, false, "oApp.cShortAppName = 'program'", "program", 0},
        {"an empty one is skipped", "", false, "oApp.cShortAppName = 'program'", "unchanged", 0},
        {"an error is swallowed", "oApp.cShortAppName = 'before'\nx = 1 + 'a'\noApp.cShortAppName = 'after'", false,
         "", "before", 0},
        {"others can change it", "oApp.cShortAppName = 'data'", true, "", "unchanged", 1},
        // a program file it names is found on the search path
        {"a program file it names", "DO twname IN twhelpers WITH 'helper'", false, "", "helper", 0},
    };
    // The helper's procedure is called as DO twname IN twhelpers, without folder or extension, so
    // it has to be found by its base name.
    writeProgram(folders.data + "TWHELPERS.PRG", "procedure twname(tcName)\noApp.cShortAppName = tcName\n");
    // With diagnostic logging on, every file that runs is noted by its path.
    writeProgram(QDir(dir.filePath("program")).filePath("LOG.TXT"), "");
    const QString diagnostic = QDir(dir.filePath("program")).filePath("DIAGNOSTIC.TXT");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The log is removed in each round, so that a path noted in an earlier case cannot satisfy
        // this one.
        QFile::remove(diagnostic);
        // A script left by the case before would be found first, so it goes even when this case
        // writes none.
        QFile::remove(data);
        if (c.dataText)
            writeProgram(data, c.dataText, c.dataShared ? shared : QFile::ReadOwner | QFile::WriteOwner);
        writeProgram(program, c.programText);
        app->m_cShortAppName = QStringLiteral("unchanged");
        const int before = loggedErrors("refused");
        // The step that runs the script is called directly in each round. It has to answer true
        // also when the script was refused or stopped with an error, because the start goes on to
        // the menu.
        EXPECT_TRUE(app->BeforeShowMenu());
        EXPECT_EQ(app->m_cShortAppName, QString::fromLatin1(c.name));
        EXPECT_EQ(loggedErrors("refused"), before + c.refusals);
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
        const QString noted = fileText(diagnostic);
        // Every script here that gets to run changes the name, so an unchanged name means that
        // none ran and that no path may be noted. The path expected otherwise is the common-files
        // script if the case has one, else the program folder's.
        const bool ran = QString::fromLatin1(c.name) != u"unchanged";
        EXPECT_EQ(noted.contains("taken: " + (c.dataText ? data : program)), ran)
            << noted.toStdString();
    }
}


TEST_F(RepWizardRun, TheWindowShowsTheDatabaseAndOnlyExitClosesItEndingTheEventLoop)
{
    start();
    window->Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 30000));
    // The window is destroyed once it closes, and the fixture's plain pointer would not show that.
    // The QPointer turns null and can be asked at any time.
    QPointer<TWQRepWizard> alive(window);
    EXPECT_EQ(reportNames(window->tree()),
              (QStringList{"Contact list", "Contacts as text", "Contacts by city and date", "Contacts of a company"}));
    EXPECT_TRUE(panelText(window->oStatusBar, 1).startsWith("Database: ")) << panelText(window->oStatusBar, 1).toStdString();
    EXPECT_EQ(panelText(window->oStatusBar, 2), "Ready");
    // The ampersand only marks the keyboard shortcut in the caption, so it is taken out before the
    // comparison.
    EXPECT_EQ(window->cmdCancel->text().remove(u'&'), "Exit");

    // Escape is no way out of the program's window.
    QTest::keyClick(window->tree(), Qt::Key_Escape);
    QCoreApplication::processEvents();
    ASSERT_TRUE(alive && window->isVisible());

    // Exit ends the event loop the program waits in.
    bool clicked = false;
    // ReadEvents does not return until the event loop ends, so the click has to be queued
    // beforehand. A timer of zero fires as soon as the loop turns.
    QTimer::singleShot(0, window, [&] {
        clicked = true;
        QTest::mouseClick(window->cmdCancel, Qt::LeftButton);
    });
    bool stuck = false;
    // Goes with the test, so that it never fires into a later one.
    QTimer stuckTimer;
    // If Exit did not end the loop, the test would hang. After a minute this timer ends the loop
    // itself and leaves stuck set, which turns the hang into a failure.
    stuckTimer.setSingleShot(true);
    QObject::connect(&stuckTimer, &QTimer::timeout, [&] {
        stuck = true;
        app->EndEvents();
    });
    stuckTimer.start(60000);
    app->ReadEvents();
    EXPECT_TRUE(clicked);
    EXPECT_FALSE(stuck);
    // Qt holds a deleteLater back until control returns to an event loop, and here that loop has
    // just ended. Sending the deferred deletions by hand lets the check below see the window gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
    // The application still refers to the window that no longer exists, so the reference is
    // cleared before the fixture cleans up.
    app->m_oWizardForm = Value::null();
}

TEST_F(RepWizardRun, AFirstRunImportsTheShippedReportsKeepsTheGoodOnesAndSaysWhichFailed)
{
    // Two exchange files of saved reports and one that is none, in the
    // common-files folder's "reports" folder; the reports table empty.
    const QString shipped = folders.data + "reports/";
    QDir().mkpath(shipped);
    {
        // The two reports are exported while the reports table still holds them. This has to come
        // before the table is removed further down.
        auto exporter = xb::create<TWRImport>();
        exporter->m_cReportsTable = folders.data + "Reports.dbf";
        ASSERT_TRUE(exporter->Export(shipped + "list.twq", "Contact list")) << exporter->m_cErrorMessage.toStdString();
        ASSERT_TRUE(exporter->Export(shipped + "text.twq", "Contacts as text"));
        exporter->Release();
    }
    QFile bad(shipped + "broken.twq");
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("no report in here\n");
    bad.close();
    // The tables are closed before their files are removed, since an open table could block the
    // removal or keep serving the old records.
    xb::currentSession().closeAll();
    ASSERT_TRUE(QFile::remove(folders.data + "Reports.dbf"));
    QFile::remove(folders.data + "Reports.fpt");
    {
        auto maker = xb::create<TWReportEngine>();
        maker->m_cWizardsTable = folders.data + "TWRWizard.dbf";
        // The table is made anew with its structure but no reports. The start therefore finds a
        // reports table that is there and empty.
        maker->CreateReportsTable(folders.data + "Reports.dbf");
        maker->Release();
        xb::currentSession().closeAll();
    }

    start();
    // Messages of the start itself are dropped. The one box counted at the end must come from Show
    // or later.
    boxes.clear();
    window->Show();
    EXPECT_EQ(reportNames(window->tree()), (QStringList{"Contact list", "Contacts as text"}));
    TWReportEngine* e = window->engine();
    // Shipped or not, an imported report waits for approval.
    for (const char* name : {"Contacts as text", "Contact list"}) {
        ASSERT_TRUE(e->SelectReport(name));
        EXPECT_TRUE(e->m_lUntrusted) << name;
    }
    EXPECT_TRUE(e->m_cUser.trimmed().isEmpty());
    // One box for the whole import is expected, naming the file that failed. The other two files
    // are imported all the same, as the list above shows.
    ASSERT_EQ(boxes.size(), 1) << boxes.join('|').toStdString();
    EXPECT_TRUE(boxes[0].contains("broken.twq")) << boxes[0].toStdString();
    EXPECT_EQ(panelText(window->oStatusBar, 2), "Ready");
}

TEST_F(RepWizardRun, OnlyTheReportsOfTheDatabasesDataGroupsAreListed)
{
    // Reports of three data groups, of none and of all.
    {
        xb::TablePtr t = xb::Table::open(folders.data + "Reports.dbf", xb::OpenMode::Exclusive);
        const QStringList groups{"Sales", "Support", "", "All"};
        // The groups go to the records in stored order, not in the order of the tree: record 1
        // gets Sales, record 2 Support, record 3 a blank and record 4 All. The second record is
        // Contacts by city and date, the one missing from the list expected below.
        for (int r = 1; r <= t->recordCount() && r <= groups.size(); ++r)
            t->setValue(r, t->fieldIndex(u"DATAGROUP"), Value(groups[r - 1]));
        t->close();
    }
    start();
    // The groups are set after the start, when the engine has its data object, and before Show,
    // after which the list is compared. Service belongs to no report, so an entry without a match
    // must do no harm.
    QObject* data = xb::getProperty(window->engine(), u"oData").toObject();
    ASSERT_TRUE(data);
    xb::ArrayPtr groups = xb::Array::make(2);
    groups->set(1, Value("Sales"));
    groups->set(2, Value("Service"));
    xb::setProperty(data, u"aDataGroups", Value(groups));
    window->Show();
    // The first report (Sales) stays, the second (Support) goes, blank and
    // all stay.
    EXPECT_EQ(reportNames(window->tree()), (QStringList{"Contact list", "Contacts as text", "Contacts of a company"}));
    // A value that is no group name stays a value.
    groups->set(2, Value("x') OR .T. OR ('"));
    window->FilterReportsOnDataGroups(Value());
    EXPECT_EQ(reportNames(window->tree()), (QStringList{"Contact list", "Contacts as text", "Contacts of a company"}));
}


TEST_F(ShownRepWizard, TheSortStepOffersTheColumnsNotGroupedAndLeavingItSetsTheSort)
{
    showWindow();
    selectReport("Contact list");
    nextTo(3);
    auto* page = qobject_cast<TWRSortPage*>(window->oSortPage().toObject());
    ASSERT_TRUE(page);
    TWListBox* available = page->oSortMover->available();
    TWListBox* chosen = page->oSortMover->chosen();
    // The city is the group: named in the sentence, in neither list.
    EXPECT_EQ(TWRFindRow(available, 2, "CONTACT1.CITY") + TWRFindRow(chosen, 2, "CONTACT1.CITY"), 0);
    EXPECT_TRUE(window->lblGroupString->isVisible());
    EXPECT_EQ(window->lblGroupString->text(), "This report is grouped by the field Town"); // GoldMine's label
    ASSERT_EQ(chosen->count(), 1);
    EXPECT_EQ(TWRRowColumn(chosen, 1, 1), "Company (Contact)");
    EXPECT_EQ(TWRRowColumn(chosen, 1, 3), "Y");
    ASSERT_GT(TWRFindRow(available, 2, "CONTACT1.CONTACT"), 0);
    EXPECT_EQ(TWRFindRow(available, 2, "CONTACT1.COMPANY"), 0);

    // The contact added by a double click becomes the current row; the
    // descending toggle turns it round.
    const int row = TWRFindRow(available, 2, "CONTACT1.CONTACT");
    // The row is counted from 1 but Qt's item from 0, hence the minus one. The double click goes
    // to the viewport, because that is the widget in which an item view receives its mouse events.
    QTest::mouseDClick(available->viewport(), Qt::LeftButton, {}, available->visualItemRect(available->item(row - 1)).center());
    QApplication::processEvents();
    ASSERT_EQ(chosen->count(), 2);
    EXPECT_EQ(TWRRowColumn(chosen, 2, 3), "Y");
    ASSERT_TRUE(page->chkDesc->isEnabled());
    // The click lands near the left edge at half height, where the check box itself is drawn. The
    // middle of a wide check box may lie beyond its label, where a click does nothing.
    click(page->chkDesc, QPoint(6, page->chkDesc->height() / 2));
    EXPECT_FALSE(page->chkAsc->isChecked());
    EXPECT_EQ(TWRRowColumn(chosen, 1, 3), "Y");
    EXPECT_EQ(TWRRowColumn(chosen, 2, 3), "N");
    // The contact was the only column left to choose, so the available list is now empty.
    EXPECT_EQ(available->count(), 0);

    // Leaving the step puts the group first, then the rows top to bottom.
    click(window->cmdNext);
    // The city is in neither list on the page, yet it comes first in the sort order as the group.
    // The chosen rows follow as 2 and 3, the contact descending because its third column was N.
    EXPECT_EQ(sortOrder(), (QStringList{"1 CONTACT1.CITY asc group", "2 CONTACT1.COMPANY asc", "3 CONTACT1.CONTACT desc"}));
    renderStep("Contact list", 3, "sort-step");
}

TEST_F(ShownRepWizard, TheOrientationOfTheOptionsStepIsTheWindowsOrientation)
{
    showWindow();
    selectReport("Contact list");
    nextTo(4);
    auto* page = qobject_cast<QWidget*>(window->oReportOptionPage().toObject());
    ASSERT_TRUE(page);
    auto* orientation = page->findChild<TWRPortraitVLandscape*>();
    ASSERT_TRUE(orientation);
    // The buttons are counted from 1 and the orientation from 0: button 1, Automatic, stands for 0
    // and button 3 for 2.
    const auto button = [&](int n) { return qobject_cast<QAbstractButton*>(orientation->optLandscape->Buttons(n).toObject()); };
    EXPECT_EQ(button(1)->text(), "Automatic");
    // The clicks run from 3 down to 1, so the loop ends with orientation 0. Setting 2 afterwards
    // is then a real change that the page has to pick up.
    for (int n : {3, 2, 1}) {
        SCOPED_TRACE(n);
        click(button(n), QPoint(6, button(n)->height() / 2));
        EXPECT_EQ(window->m_nOrientation, n - 1);
    }
    // The form's value is what the group shows.
    window->m_nOrientation = 2;
    // Setting the member does not by itself reach the page. RefreshSteps carries the form's value
    // to the buttons.
    window->RefreshSteps();
    EXPECT_TRUE(button(3)->isChecked());
    renderStep("Contact list", 4, "options-step");
}


TEST_F(WindowRun, EscapeStopsARunWhileTheWindowShowsItsProgressAndTheOldFileStays)
{
    showWindow();
    selectReport("Contact list");
    const QString out = dir.filePath("list.csv");
    chooseFile(out, "csv");
    ASSERT_TRUE(twtest::writeFile(out, QByteArray("the list of last week\n")));

    // The timer can fire only while the run lets the events turn.
    QString during;
    bool fired = false;
    // The callback runs inside the click on cmdPrint, in the middle of the report. It keeps the
    // text of the status panel first and then sends Escape, so the text seen belongs to the
    // running report.
    QTimer::singleShot(0, window, [&] {
        fired = true;
        during = panelText(window->oStatusBar, 2);
        QTest::keyClick(window, Qt::Key_Escape);
    });
    click(window->cmdPrint);
    EXPECT_TRUE(fired);
    EXPECT_NE(during, "Ready");
    EXPECT_FALSE(during.isEmpty());
    EXPECT_EQ(fileText(out), "the list of last week\n");
    // The search takes in hidden names that begin with a dot, so a half-written file left beside
    // the old one would be found as well.
    EXPECT_EQ(QDir(dir.path()).entryList({"*.csv", ".*.csv"}, QDir::Files | QDir::Hidden), QStringList{"list.csv"});
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(panelText(window->oStatusBar, 2), TWLocalizedText("MSG_REPORT_STOPPED", "MSG_REPORT_STOPPED"));

    // Without Escape the same run replaces the file.
    click(window->cmdPrint);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
    EXPECT_NE(fileText(out), "the list of last week\n");
    EXPECT_FALSE(watchdog.fired);
}

TEST_F(WindowRun, ToFilesChosenInTheSaveDialogAndToThePreview)
{
    showWindow();
    selectReport("Contact list");
    const QStringList expected = contacts();
    ASSERT_EQ(expected.size(), 60);

    const QString csv = dir.filePath("contacts.csv");
    chooseFile(csv, "csv");
    EXPECT_EQ(window->cmdPrint->text().remove(u'&'), "Process");
    click(window->cmdPrint);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
    QStringList rows = csvRows(csv);
    ASSERT_FALSE(rows.isEmpty());
    QStringList reordered;
    for (const QString& r : std::as_const(rows)) {
        const QStringList f = r.split(u'|');
        // The report's columns stand in another order than the expected lines: a row a|b|c in the
        // file becomes b|c|a here. The rows are then sorted, so this test checks the contents and
        // not their order in the file.
        reordered << QStringList{f.value(1), f.value(2), f.value(0)}.join(u'|');
    }
    reordered.sort();
    EXPECT_EQ(reordered, expected);

    const QString pdf = dir.filePath("contacts.pdf");
    chooseFile(pdf, "pdf");
    click(window->cmdPrint);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
    const QString text = pdfText(pdf);
    for (const QString& row : expected) {
        const QString contact = row.section(u'|', 1, 1);
        // The first twelve characters are enough, so a long name that is cut or wrapped on the
        // page still counts as shown.
        EXPECT_TRUE(text.contains(contact.left(12))) << contact.toStdString();
    }

    // The preview shows every contact; the output stays the file.
    click(window->cmdPreview);
    EXPECT_EQ(window->m_cOutput, "FILE");
    int pages = 0;
    const QString shown = previewText(&pages);
    ASSERT_GT(pages, 0);
    for (const QString& row : expected)
        EXPECT_TRUE(shown.contains(row.section(u'|', 1, 1).left(12))) << row.toStdString();
    EXPECT_FALSE(watchdog.fired);
}

TEST_F(WindowRun, ByEmailToTheServerTheTestStarts)
{
    showWindow();
    selectReport("Contact list");
    const QStringList expected = contacts();
    SmtpSink sink;
    // The sink has a port of its own choosing, so the engine's mail server is set to the local
    // address with that port before the run.
    window->engine()->m_cMailServer = QStringLiteral("127.0.0.1:%1").arg(sink.port());
    window->engine()->m_cSenderEmail = QStringLiteral("reports@example.com");
    chooseEmail();
    // The run asks for the recipients; the dialog is answered with keys.
    bool asked = false;
    // The answer is arranged before the click, because the click does not return until the dialog
    // has been dealt with.
    answerWhenShown<TWREmailProperties>([&](TWREmailProperties* d) {
        asked = true;
        QTest::keyClicks(d->txtRecipients, "sales@example.com");
        QTest::keyClicks(d->txtSubject, "Contacts");
        QTest::mouseClick(d->cmdOK, Qt::LeftButton);
    });
    click(window->cmdPrint);
    EXPECT_TRUE(asked);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
    // The server's side of the exchange has to be complete before its commands and data are read.
    sink.wait();
    EXPECT_TRUE(sink.commands.contains(QByteArray("RCPT TO:<sales@example.com>")));
    const QString data = QString::fromLatin1(sink.data);
    const qsizetype start = data.indexOf(QStringLiteral("Content-Disposition: attachment"));
    ASSERT_GE(start, 0) << data.left(400).toStdString();
    // The attachment's content starts after the blank line that ends its headers; the 4 skips the
    // two line ends found there. It runs up to the next line that begins with two hyphens, the
    // MIME boundary. The line breaks inside are removed before the Base64 text is decoded.
    const qsizetype body = data.indexOf(QStringLiteral("\r\n\r\n"), start) + 4;
    const qsizetype end = data.indexOf(QStringLiteral("\r\n--"), body);
    const QString copy = dir.filePath("attached.pdf");
    ASSERT_TRUE(twtest::writeFile(copy, QByteArray::fromBase64(data.mid(body, end - body).remove("\r\n").toLatin1())));
    const QString text = pdfText(copy);
    for (const QString& row : expected)
        EXPECT_TRUE(text.contains(row.section(u'|', 1, 1).left(12))) << row.toStdString();
    EXPECT_FALSE(watchdog.fired);
}

TEST_F(ShownRepWizard, ShowSqlShowsTheSelectOfTheSelectedReportWithoutTheValuesAskedAtRunTime)
{
    showWindow();
    selectReport("Contacts by city and date");
    ModalWatchdog watchdog(30000);
    QString shown;
    bool closedByEscape = false;
    answerWhenShown<TWRShowSQL>([&](TWRShowSQL* d) {
        shown = d->m_cSQLSelect;
        // Answered once the dialog waits for its user.
        QTimer::singleShot(0, d, [&, d] {
            QPointer<TWRShowSQL> alive(d);
            QTest::keyClick(d, Qt::Key_Escape);
            // Escape may destroy the dialog, so the QPointer is asked first and the dialog is
            // touched only if it still exists.
            closedByEscape = !alive || !d->isVisible();
        });
    });
    EXPECT_TRUE(window->ShowSQL());
    EXPECT_TRUE(closedByEscape);
    EXPECT_FALSE(watchdog.fired);
    EXPECT_TRUE(shown.contains("CONTACT1", Qt::CaseInsensitive)) << shown.toStdString();
    EXPECT_FALSE(shown.contains("CREATEON", Qt::CaseInsensitive)) << "the asked condition is left out: " << shown.toStdString();
    // The window keeps the same text that the dialog showed. The check at the end relies on this,
    // as it sees the text emptied by the next selection.
    EXPECT_EQ(window->m_cSQLSelectCommand, shown);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
    // Another selection builds the text afresh.
    selectReport("Contact list");
    EXPECT_TRUE(window->m_cSQLSelectCommand.isEmpty());
}

TEST_F(ShippedReportsRun, EachShippedReportToThePreview)
{
    showWindow();
    for (const ShippedReport& r : shippedReports) {
        SCOPED_TRACE(r.name);
        selectReport(r.name);
        const QStringList expected = dbfLines(r.table, r.rows);
        ASSERT_FALSE(expected.isEmpty());
        click(window->cmdPreview);
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
        // The messages are cleared for each report, so a failure is counted once and against the
        // report that caused it.
        boxes.clear();
        int pages = 0;
        const QString shown = previewText(&pages);
        EXPECT_GT(pages, 0);
        EXPECT_TRUE(shown.contains(QString::fromLatin1(r.header)));
        for (const QString& row : expected)
            EXPECT_TRUE(shown.contains(row.section(u'|', r.shownColumn, r.shownColumn))) << row.toStdString();
        backToTheTree();
    }
    EXPECT_FALSE(watchdog.fired);
}

TEST_F(ShippedReportsRun, EachShippedReportToCsvAndPdfChosenInTheSaveDialog)
{
    showWindow();
    for (const ShippedReport& r : shippedReports) {
        SCOPED_TRACE(r.name);
        selectReport(r.name);
        const QStringList expected = dbfLines(r.table, r.rows);
        ASSERT_FALSE(expected.isEmpty());
        // Blanks in the report's name become hyphens, so each report gets files of its own in the
        // test's folder.
        const QString base = dir.filePath(QString::fromLatin1(r.name).replace(u' ', u'-'));

        chooseFile(base + ".csv", "csv");
        click(window->cmdPrint);
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
        boxes.clear();
        // Unlike the contact list above, the rows are compared as they stand, so their order and
        // the order of the columns count too.
        EXPECT_EQ(csvRows(base + ".csv"), expected);

        chooseFile(base + ".pdf", "pdf");
        click(window->cmdPrint);
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
        boxes.clear();
        EXPECT_GT(pdfPages(base + ".pdf"), 0);
        const QString text = pdfText(base + ".pdf");
        EXPECT_TRUE(text.contains(QString::fromLatin1(r.header)));
        for (const QString& row : expected) {
            const QString value = row.section(u'|', r.shownColumn, r.shownColumn);
            EXPECT_TRUE(text.contains(value.left(12))) << row.toStdString();
        }
        // The window has to be back at the tree before the next round can select its report there.
        backToTheTree();
    }
    EXPECT_FALSE(watchdog.fired);
}

TEST_F(ShippedReportsRun, EachShippedReportByEmailToTheServerTheTestStarts)
{
    showWindow();
    window->engine()->m_cSenderEmail = QStringLiteral("reports@example.com");
    for (const ShippedReport& r : shippedReports) {
        SCOPED_TRACE(r.name);
        // Each report gets a new sink, so the data read below belongs to one message. The port
        // changes with it, and the engine's mail server is set again each time.
        SmtpSink sink;
        window->engine()->m_cMailServer = QStringLiteral("127.0.0.1:%1").arg(sink.port());
        selectReport(r.name);
        chooseEmail();
        answerWhenShown<TWREmailProperties>([&](TWREmailProperties* d) {
            QTest::keyClicks(d->txtRecipients, "sales@example.com");
            QTest::keyClicks(d->txtSubject, QString::fromLatin1(r.name));
            QTest::mouseClick(d->cmdOK, Qt::LeftButton);
        });
        click(window->cmdPrint);
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
        boxes.clear();
        sink.wait();
        const QString data = QString::fromLatin1(sink.data);
        const qsizetype start = data.indexOf(QStringLiteral("Content-Disposition: attachment"));
        ASSERT_GE(start, 0) << data.left(400).toStdString();
        const qsizetype body = data.indexOf(QStringLiteral("\r\n\r\n"), start) + 4;
        const qsizetype end = data.indexOf(QStringLiteral("\r\n--"), body);
        // The decoded attachment is saved under the report's name so that the PDF helpers can read
        // it from a file. The page count and the header then show that what arrived is a readable
        // report.
        const QString copy = dir.filePath(QString::fromLatin1(r.name).replace(u' ', u'-') + "-attached.pdf");
        ASSERT_TRUE(twtest::writeFile(copy, QByteArray::fromBase64(data.mid(body, end - body).remove("\r\n").toLatin1())));
        EXPECT_GT(pdfPages(copy), 0);
        EXPECT_TRUE(pdfText(copy).contains(QString::fromLatin1(r.header)));
        backToTheTree();
    }
    EXPECT_FALSE(watchdog.fired);
}

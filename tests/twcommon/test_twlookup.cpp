// The lookup box, the pick-list grid and the "Select Record" dialog over a
// real table, with real keys and clicks in the modal dialog.

#include "twcommon/twlookup.h"
#include "twcommon/twmessage.h"

#include "platform/runtime/array.h"
#include "platform/runtime/object.h"
#include "platform/table/session.h"
#include "platform/table/table.h"

#include "../support/modalwatchdog.h"
#include "../support/windowcheck.h"

#include <QApplication>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using xb::Value;

namespace {

// The message dialog of the lookup box: records the buttons offered and answers.
class Messages : public QObject {
    Q_OBJECT
public:
    // Has to be invokable because the lookup code reaches this object by the public name oMessage
    // and calls the method by name. The defaults allow a call with just the message and the
    // buttons.
    Q_INVOKABLE QString MessageDialog(const QString&, const QString& tcButtons, const QString& = QString(),
                                      const QString& = QString(), double = 0)
    {
        offered << tcButtons;
        return answer;
    }
    QStringList offered;
    // Spelled like the offered button, hot-key marker included.
    QString answer = QStringLiteral("\\<Reenter");
};

// Sets up a table of six cities, two index tags, and a lookup box that searches by name but stores
// the code in the form's cCity property. A second text box is there to take the focus, since
// leaving the lookup box is what starts a search.
class Lookup : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath("cities.dbf");
        xb::TablePtr t = xb::Table::create(path, {{"CODE", 'C', 4}, {"NAME", 'C', 12}, {"COUNTRY", 'C', 10}});
        // The rows are not in the order of the names, so a list in record order would be noticed.
        // Three names begin with "Ro", which makes that prefix ambiguous.
        const char* rows[][3] = {{"OSL", "Oslo", "Norway"},   {"ROM", "Rome", "Italy"},  {"BER", "Bergen", "Norway"},
                                 {"MIL", "Milan", "Italy"},   {"ROT", "Rotterdam", "Holland"}, {"ROS", "Rostock", "Germany"}};
        for (const auto& r : rows) {
            // The blank record's number is used to fill its fields, which count from 0.
            const int n = t->appendBlank();
            for (int f = 0; f < 3; ++f)
                t->setValue(n, f, Value(r[f]));
        }
        t->close();
        xb::currentSession().use(path, QStringLiteral("CITIES"), 0, xb::OpenMode::Shared);
        // The keys are upper case, so the box's seek expression has to convert the typed text as
        // well: "oslo" is looked for as "OSLO".
        cities()->indexOn(QStringLiteral("UPPER(NAME)"), QStringLiteral("NAME"));
        cities()->indexOn(QStringLiteral("CODE"), QStringLiteral("CODE"));
        // One row for each column of the pick list, holding the field name and then the heading.
        columns = xb::Array::make(2, 2);
        columns->set(1, 1, Value("NAME"));
        columns->set(1, 2, Value("City"));
        columns->set(2, 1, Value("COUNTRY"));
        columns->set(2, 2, Value("Country"));
        TWSetPublic(QStringLiteral("oMessage"), Value(static_cast<QObject*>(&messages)));
        form = new TWForm;
        auto* layout = new QVBoxLayout(form);
        box = new TWLookup(form);
        box->m_cAlias = QStringLiteral("CITIES");
        box->m_cTag = QStringLiteral("NAME");
        box->m_cSeekExpression = QStringLiteral("upper(trim(Value))");
        box->m_cReturnExpression = QStringLiteral("CODE");
        box->m_aColumns = columns;
        // The property has to exist before Init, because the control source below names it.
        xb::addProperty(form, QStringLiteral("cCity"), Value(QString()));
        box->m_cControlSource = QStringLiteral("thisform.cCity");
        other = new TWTextBox(form);
        layout->addWidget(box);
        layout->addWidget(other);
        box->Init();
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.data()));
    }
    void TearDown() override
    {
        // The form goes first, taking both boxes with it, while the table and the message object
        // they use are still there.
        delete form.data();
        xb::currentSession().closeAll();
        // The public name must not keep pointing to a member that is about to be destroyed.
        TWSetPublic(QStringLiteral("oMessage"), Value::null());
    }
    xb::WorkArea* cities() { return xb::currentSession().findAlias(u"CITIES"); }
    // Trimmed because CODE is a fixed-width field: "OSL" is stored in four characters.
    QString chosenCity() { return xb::getProperty(form, u"cCity").toString().trimmed(); }
    // Types into the lookup box and leaves it.
    void typeAndLeave(const char* text)
    {
        box->txtLookup->setFocus();
        box->txtLookup->clear();
        QTest::keyClicks(box->txtLookup, QLatin1String(text));
        // Moving the focus away triggers the lookup. If a pick list opens, it runs inside this
        // call or the event processing after it.
        other->setFocus();
        QApplication::processEvents();
    }
    twtest::TestAnswersTheWindows answering;
    QTemporaryDir dir;
    QString path;
    xb::ArrayPtr columns;
    Messages messages;
    // Turns null if the form is deleted elsewhere, and deleting null does nothing.
    QPointer<TWForm> form;
    TWLookup* box = nullptr;
    TWTextBox* other = nullptr;
};

} // namespace

TEST_F(Lookup, OneMatchIsTakenTwoOpenThePickList)
{
    typeAndLeave("oslo");
    // The single match is taken without a dialog, and the bound property receives the code, not
    // the name.
    EXPECT_EQ(chosenCity(), "OSL");
    EXPECT_TRUE(messages.offered.isEmpty());

    // "ro" begins three names: the pick list decides; Down and Enter pick the second.
    QString caption;
    twtest::ModalWatchdog watchdog;
    // Registered before the typing, because the dialog is modal and typeAndLeave doesn't return
    // until it has been closed.
    twtest::answerWhenShown<TWPickList>([&](TWPickList* list) {
        caption = list->windowTitle();
        // The list holds the whole table, not just the three matches; the search only decides the
        // starting row.
        EXPECT_EQ(list->grdPickList->rowCount(), 6);
        QTest::keyClick(list->grdPickList, Qt::Key_Down);
        QTest::keyClick(list->grdPickList, Qt::Key_Return);
    });
    typeAndLeave("ro");
    EXPECT_FALSE(watchdog.fired);
    EXPECT_EQ(caption, "Select Record");
    EXPECT_EQ(chosenCity(), "ROS") << "Rome, then Rostock in the order of the names";
    // After a choice the box shows the return value, not the name that was searched for.
    EXPECT_EQ(box->txtLookup->text(), "ROS");

    // The text that is the accepted value is taken without a search.
    const int before = cities()->recNo();
    // No city has this name, so a search would have raised the question or moved the record
    // pointer.
    box->m_value = Value("nowhere");
    typeAndLeave("nowhere");
    EXPECT_TRUE(messages.offered.isEmpty());
    EXPECT_EQ(cities()->recNo(), before);
}

TEST_F(Lookup, AFailedLookupOffersItsChoices)
{
    // L and A add the List and Add buttons, and E adds Edit to them. E alone accepts the unknown
    // text without asking, while no options at all refuse it without asking.
    const struct {
        const char* options;
        const char* typed;
        const char* offered; // empty: no question
    } cases[] = {
        {"LA", "paris", "\\<Reenter,\\<List,\\<Add"},
        {"LAE", "paris", "\\<Reenter,\\<List,\\<Add,\\<Edit"},
        {"E", "paris", ""},
        {"", "paris", ""},
    };
    for (const auto& c : cases) {
        messages.offered.clear();
        box->m_cLookupOptions = QLatin1String(c.options);
        // Clears the accepted value, since text equal to it would be taken without a search.
        box->m_value = Value(QString());
        box->txtLookup->setText(QLatin1String(c.typed));
        cities()->go(1);
        // LookupValue returns true just for the "E" case. The QByteArray makes this a comparison
        // of text, not of pointers.
        EXPECT_EQ(box->LookupValue(box->m_cLookupOptions), QByteArray(c.options) == "E") << c.options;
        EXPECT_EQ(messages.offered.join(u'|'), QLatin1String(c.offered)) << c.options;
    }
    // Reenter keeps the focus in the box.
    box->m_cLookupOptions = QStringLiteral("LA");
    // The recorder answers Reenter, so the focus that has just gone to the other box must come
    // back.
    typeAndLeave("paris");
    QApplication::processEvents();
    EXPECT_TRUE(box->txtLookup->hasFocus());
    EXPECT_TRUE(chosenCity().isEmpty()) << "nothing was accepted";
}

TEST_F(Lookup, ThePickListDialogHonoursItsFilterAndStartsOnTheInitialValue)
{
    QPointer<TWPickListForm> dialog = new TWPickListForm;
    // The filter leaves Bergen, Milan, Oslo and Rome. "MO" falls between Milan and Oslo, so the
    // start is the next name, Oslo.
    ASSERT_TRUE(dialog->InitPickList(path, QStringLiteral("NAME"), columns, QStringLiteral("CODE"), Value("MO"),
                                     QStringLiteral("Cities"), QStringLiteral("COUNTRY = 'Italy' or COUNTRY = 'Norway'")));
    EXPECT_EQ(dialog->windowTitle(), "Cities");
    twtest::ModalWatchdog watchdog;
    QStringList shown;
    QString start;
    twtest::answerWhenShown<TWPickListForm>([&](TWPickListForm* d) {
        for (int r = 0; r < d->grdPickList->rowCount(); ++r)
            shown << d->grdPickList->item(r, 0)->text();
        start = d->grdPickList->item(d->grdPickList->currentRow(), 0)->text();
        twtest::expectButtonsWhole(d, {d->cmdOK, d->cmdCancel});
        QTest::mouseClick(d->cmdOK, Qt::LeftButton);
    });
    // Returns once the dialog is closed, so the handler above has finished with the local
    // variables it captured by reference.
    dialog->Show();
    EXPECT_FALSE(watchdog.fired);
    EXPECT_EQ(shown.join(u','), "Bergen,Milan,Oslo,Rome");
    EXPECT_EQ(start, "Oslo") << "no Mo...: the next record after it";
    EXPECT_EQ(dialog->m_cSelected, "OSL");
    delete dialog.data();

    QPointer<TWPickListForm> missing = new TWPickListForm;
    // A table that can't be opened is reported by the return value, before any dialog is shown.
    EXPECT_FALSE(missing->InitPickList(dir.filePath("nosuch.dbf"), QString(), columns, QStringLiteral("CODE"), Value(),
                                       QString(), QString()));
    delete missing.data();
    // Created by name, the dialog takes the same settings as constructor arguments, and a failed
    // setup gives an empty reference.
    EXPECT_FALSE(xb::createObject(QStringLiteral("TWPickListForm"), QStringLiteral("TWCCtrls"),
                                  {Value(dir.filePath("nosuch.dbf")), Value(QString()), Value(columns), Value("CODE")}))
        << "a dialog whose table cannot be opened is not made";
}

TEST_F(Lookup, TypingQuicklyInThePickListSearchesAPauseStartsAgain)
{
    QPointer<TWPickListForm> dialog = new TWPickListForm;
    ASSERT_TRUE(dialog->InitPickList(path, QStringLiteral("NAME"), columns, QStringLiteral("CODE"), Value(), QString(),
                                     QString()));
    twtest::ModalWatchdog watchdog;
    QStringList seen;
    twtest::answerWhenShown<TWPickListForm>([&](TWPickListForm* d) {
        TWPickListGrid* g = d->grdPickList;
        const auto current = [g] { return g->item(g->currentRow(), 0)->text(); };
        g->setNSearchInterval(60);
        // Keys typed within the interval add up: "r" and "ro" stop at Rome, and "ros" moves on to
        // Rostock.
        QTest::keyClicks(g, "ros");
        seen << current() << g->cSearchString();
        // Moving the last key time back by 120 imitates the pause without waiting. As 120 exceeds
        // the interval of 60, "m" starts a new search instead of making "rosm".
        g->setNKeyTime(g->nKeyTime() - 120); // a pause longer than the interval
        QTest::keyClicks(g, "m");
        seen << current() << g->cSearchString();
        // Rotterdam is the last name in index order, though not the last record.
        QTest::keyClick(g, Qt::Key_End);
        seen << current();
        twtest::atNormalAndLargerFont([&](const char* scale) {
            // The dialog is sized again for the current font before its picture is saved.
            d->adjustSize();
            QApplication::processEvents();
            EXPECT_TRUE(twtest::saveWindowPng(d, "lookup-png", "picklist", scale));
        });
        QTest::mouseClick(d->cmdCancel, Qt::LeftButton);
    });
    dialog->Show();
    EXPECT_FALSE(watchdog.fired);
    EXPECT_EQ(seen.join(u','), "Rostock,ros,Milan,m,Rotterdam");
    // The pointer is null if the dialog has already been deleted after closing, so it is tested
    // before use.
    if (dialog) {
        EXPECT_TRUE(dialog->m_cSelected.isEmpty()) << "cancelled";
    }
    delete dialog.data();
}

// Shows a short name but measures against the longest one in the table, Rotterdam, so the box has
// to be wide enough for any of the cities at both font sizes.
TEST_F(Lookup, TheLookupBoxAtBothFonts)
{
    twtest::atNormalAndLargerFont([&](const char* scale) {
        box->txtLookup->setText(QStringLiteral("Oslo"));
        form->adjustSize();
        QApplication::processEvents();
        EXPECT_TRUE(box->cmdPickList->isVisible());
        EXPECT_GE(box->txtLookup->width(), box->txtLookup->fontMetrics().horizontalAdvance(QStringLiteral("Rotterdam")));
        EXPECT_TRUE(twtest::saveWindowPng(form.data(), "lookup-png", "lookupbox", scale));
    });
}

#include "test_twlookup.moc"

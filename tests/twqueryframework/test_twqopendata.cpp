// The Open Data Source dialog with real keys and clicks, as the connection
// manager runs it for one of several data sources: Open stays disabled
// until a row is chosen, a double click opens, a data source that cannot be
// connected keeps the dialog after its message, and Cancel chooses nothing.
#include "twqueryframework/twqopendata.h"
#include "twqueryframework/twqconnectionmgr.h"

#include "tests/support/modalwatchdog.h"
#include "tests/support/testsupport.h"
#include "tests/support/windowcheck.h"
#include "twcommon/twbase.h"
#include "twcommon/twbutton.h"
#include "twcommon/twlists.h"

#include "platform/runtime/array.h"

#include <QApplication>
#include <QListWidget>
#include <QTest>
#include <gtest/gtest.h>

using xb::Value;

namespace {

// Runs the connection manager's own SelectDataSource with only the connecting itself replaced, so
// the dialog, its list and its messages are the real ones. choose queues the user's part and then
// calls SelectDataSource, which returns once the dialog has closed; the queued callback acts in
// between. Manager records each source it is asked to connect, and Messages records the errors
// shown. Both are reached through public names that SetUp sets and TearDown releases.
class Messages : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE void ErrorMessage(const QString& text) { shown << text; }
    QStringList shown;
};

// Three contact sets; connecting one of them fails.
class Manager : public TWQConnectionMgr {
    Q_OBJECT
public:
    // Fills the list the dialog offers. The array counts from 1 and the C++ table from 0, hence r
    // - 1. The description is in lower case, and the first test expects the title "Open Database".
    Manager()
    {
        m_cDataSourceDescription = QStringLiteral("database");
        m_aDataSources = xb::Array::make(3, 2);
        const char* rows[][2] = {{"Alpha", "A:\\"}, {"Beta", "B:\\"}, {"Gamma", "G:\\"}};
        for (int r = 1; r <= 3; ++r) {
            m_aDataSources->set(r, 1, Value(QString::fromLatin1(rows[r - 1][0])));
            m_aDataSources->set(r, 2, Value(QString::fromLatin1(rows[r - 1][1])));
        }
    }
    // Notes the source before deciding, so failed attempts are in tried as well. Only "B:\" fails,
    // leaving its reason in m_cErrorMessage for the dialog to report.
    bool SQLConnect(const Value& source, const Value&) override
    {
        tried << source.toString();
        if (source.toString() == u"B:\\") {
            m_cErrorMessage = QStringLiteral("Beta cannot be opened.");
            return false;
        }
        // A nonzero handle stands for an open connection; SQLDisconnect sets it back to 0.
        m_nHandle = 1;
        return true;
    }
    void SQLDisconnect() override { m_nHandle = 0; }
    QStringList tried;
};

class OpenData : public ::testing::Test {
protected:
    void SetUp() override
    {
        manager = xb::create<Manager>();
        TWSetPublic("oConnection", Value(manager));
        TWSetPublic("oMessage", Value(static_cast<QObject*>(&messages)));
    }
    // Releases the names first and then handles pending events, while messages and manager still
    // exist.
    void TearDown() override
    {
        TWReleasePublic("oConnection");
        TWReleasePublic("oMessage");
        QApplication::processEvents();
    }
    // SelectDataSource of the manager with nothing named, while answer()
    // plays the user.
    bool choose(const std::function<void(TWQOpenDataForm*)>& answer)
    {
        // Both guards last for this call only and must exist before SelectDataSource opens the
        // dialog.
        twtest::TestAnswersTheWindows answering;
        twtest::ModalWatchdog watchdog;
        twtest::answerWhenShown<TWQOpenDataForm>([answer](TWQOpenDataForm* d) {
            (void)QTest::qWaitForWindowExposed(d);
            answer(d);
        });
        // An empty name means no data source was given, so the manager has to ask the user.
        const bool ok = manager->SelectDataSource(Value(QString()));
        EXPECT_FALSE(watchdog.fired);
        QApplication::processEvents();
        return ok;
    }
    xb::Ref<Manager> manager;
    Messages messages;
};

// The result is in viewport coordinates, so the clicks must go to the list's viewport and not to
// the list widget. row counts from 0.
QPoint rowCentre(QListWidget* list, int row)
{
    return list->visualItemRect(list->item(row)).center();
}

} // namespace

TEST_F(OpenData, AFailedConnectionKeepsTheDialogAndADoubleClickOpens)
{
    // Each starts as the opposite of what is expected, so the test fails if the callback never
    // runs.
    bool openAtFirst = true, stayed = false;
    QString caption;
    const bool ok = choose([&](TWQOpenDataForm* d) {
        caption = d->windowTitle();
        openAtFirst = d->cmdOpen->isEnabled();
        // Row 1 is Beta, the source that fails; row 2 further down is Gamma, which connects.
        QTest::mouseClick(d->lstDataSources->viewport(), Qt::LeftButton, {}, rowCentre(d->lstDataSources, 1));
        QTest::mouseClick(d->cmdOpen, Qt::LeftButton);
        QApplication::processEvents();
        stayed = d->isVisible();
        QTest::mouseClick(d->lstDataSources->viewport(), Qt::LeftButton, {}, rowCentre(d->lstDataSources, 2));
        QTest::mouseDClick(d->lstDataSources->viewport(), Qt::LeftButton, {}, rowCentre(d->lstDataSources, 2));
    });
    EXPECT_EQ(caption, "Open Database");
    EXPECT_FALSE(openAtFirst);
    EXPECT_TRUE(stayed);
    EXPECT_EQ(messages.shown, QStringList{"Beta cannot be opened."});
    ASSERT_TRUE(ok) << manager->m_cErrorMessage.toStdString();
    EXPECT_EQ(manager->cDataSource(), "G:\\");
    EXPECT_EQ(manager->tried, (QStringList{"B:\\", "G:\\"})); // connected once, in the dialog
}

TEST_F(OpenData, CancelChoosesNothing)
{
    const bool ok = choose([](TWQOpenDataForm* d) {
        // Moves within the list first, so that Escape is tried after the user has touched the
        // rows.
        QTest::keyClick(d->lstDataSources, Qt::Key_Down);
        QTest::keyClick(d, Qt::Key_Escape);
    });
    EXPECT_FALSE(ok);
    EXPECT_TRUE(manager->tried.isEmpty());
    EXPECT_TRUE(manager->cDataSource().isEmpty());
}

TEST_F(OpenData, RenderedAtTheNormalAndTheLargerFont)
{
    twtest::atNormalAndLargerFont([&](const char* scale) {
        // The arguments are the current data source and the word for the title. "G:\" is the third
        // row, so index 2 is selected and Open is enabled without a click.
        QPointer<TWQOpenDataForm> d = TWCreateFormWith<TWQOpenDataForm>({Value(QStringLiteral("G:\\")), Value(QStringLiteral("Database"))});
        ASSERT_TRUE(d);
        d->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(d.data()));
        EXPECT_EQ(d->lstDataSources->currentRow(), 2);
        EXPECT_TRUE(d->cmdOpen->isEnabled());
        twtest::expectButtonsWhole(d, {d->cmdOpen, d->cmdCancel});
        EXPECT_TRUE(twtest::saveWindowPng(d, "opendata-png", "opendata", scale));
        delete d.data();
    });
}

#include "test_twqopendata.moc"

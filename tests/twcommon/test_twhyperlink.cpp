/*
 * Drives link labels and read-only controls with simulated clicks and keys, and checks what comes
 * out. For the links, the fixture swaps the process launcher for a recorder, so a click becomes a
 * command line in a list and no program starts. The read-only tests work on a shown form, where
 * focus moves as it would for a user, and on an expression that reads a test object through a
 * public name.
 */
#include "twcommon/twform.h"
#include "twcommon/twhyperlink.h"
#include "twcommon/twro.h"

#include "platform/os/system.h"

#include "tests/support/testsupport.h"

#include <QTest>
#include <gtest/gtest.h>

using xb::Value;

namespace {

// Records what the desktop's opener was asked to open.
class Opener : public ::testing::Test {
protected:
    void SetUp() override
    {
        xb::setProcessLauncher([this](const QString& program, const QStringList& args, const QString&) {
            opened << program + u' ' + args.join(u' ');
            return true;
        });
    }
    // The recorder captures this, so it has to go before the fixture does.
    void TearDown() override { xb::setProcessLauncher({}); }
    QStringList opened;
};

// The property lets an expression read nCount by name, while a test can change m_count directly
// and without any signal.
class Counter : public QObject {
    Q_OBJECT
    Q_PROPERTY(int nCount MEMBER m_count)
public:
    int m_count = 7;
};

} // namespace

TEST_F(Opener, LinksOpenTheirAddressWithThePrefix)
{
    struct Case {
        const char* what;
        QString kind;
        const char* caption;
        const char* url;
        const char* opened; // empty: nothing opens
    } cases[] = {
        {"mail caption", "email", "support@example.com", "", "xdg-open mailto:support@example.com"},
        {"web caption", "web", "www.example.com", "", "xdg-open http://www.example.com"},
        {"cURL wins over the caption", "web", "Our site", "example.org/help", "xdg-open http://example.org/help"},
        {"empty mail label", "email", "", "", ""},
    };
    for (const Case& c : cases) {
        opened.clear();
        // The casts give both branches of the conditional the same pointer type.
        TWHyperlinkLabel* link = c.kind == u"email" ? static_cast<TWHyperlinkLabel*>(new TWHyperlinkEmail)
                                                    : static_cast<TWHyperlinkLabel*>(new TWHyperlinkWeb);
        link->setText(QString::fromLatin1(c.caption));
        link->m_cURL = QString::fromLatin1(c.url);
        link->resize(200, 20);
        link->show();
        QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(5, 5));
        // An empty expected text stands for an empty list, that is no launch at all, not one
        // launch with an empty command.
        EXPECT_EQ(opened, *c.opened ? QStringList{QString::fromLatin1(c.opened)} : QStringList()) << c.what;
        delete link;
    }
}

TEST_F(Opener, TheImageOpensItsAddress)
{
    TWHyperlinkImage logo;
    logo.resize(40, 40);
    logo.show();
    QTest::mouseClick(&logo, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(opened.isEmpty()) << "no address yet";
    logo.m_cURL = QStringLiteral("www.example.com");
    QTest::mouseClick(&logo, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(opened, QStringList({"xdg-open http://www.example.com"}));
    EXPECT_EQ(logo.cursor().shape(), Qt::PointingHandCursor);
}

TEST(ReadOnly, NeitherClickNorTabEntersAReadOnlyControl)
{
    TWForm form;
    auto* first = new TWTextBox(&form);
    first->setGeometry(0, 0, 100, 24);
    QList<QWidget*> readOnly = {new TWReadOnlyTextBox(&form), new TWReadOnlyEditBox(&form), new TWReadOnlyCheckBox(&form),
                                new TWReadOnlyComboBox(&form), new TWReadOnlyListBox(&form), new TWReadOnlySpinner(&form)};
    // Controls are 24 high and 30 apart, so none overlaps: the six start at 30 and end at 180, and
    // the last box lands at 210.
    int y = 30;
    for (QWidget* w : readOnly) {
        w->setGeometry(0, y, 100, 24);
        y += 30;
    }
    auto* last = new TWTextBox(&form);
    last->setGeometry(0, y, 100, 24);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    first->setFocus();
    // Tab follows the order of creation, so reaching the last box means all six controls in
    // between were skipped.
    QTest::keyClick(first, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), last);
    for (QWidget* w : readOnly) {
        // Focus starts from the first box again, so one control's click can't affect the next
        // check.
        first->setFocus();
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(10, 10));
        EXPECT_NE(QApplication::focusWidget(), w) << w->metaObject()->className();
        EXPECT_FALSE(xb::callMethod(w, u"When").toBool()) << w->metaObject()->className();
    }
}

TEST(ReadOnly, ATagExpressionIsShownAfterEachRefresh)
{
    Counter counter;
    TWSetPublic(QStringLiteral("oCounter"), Value(&counter));
    TWReadOnlyTextBox box;
    box.m_cTag = QStringLiteral("oCounter.nCount * 2");
    box.Refresh();
    EXPECT_EQ(box.text(), "14");
    // Nothing announces this change. Only evaluating the expression again in Refresh can turn 7 *
    // 2 = 14 into 10 * 2 = 20.
    counter.m_count = 10;
    box.Refresh();
    EXPECT_EQ(box.text(), "20");
    // The public name holds a pointer to a local object, so it is released before that object goes
    // out of scope.
    TWReleasePublic(QStringLiteral("oCounter"));
}

#include "test_twhyperlink.moc"

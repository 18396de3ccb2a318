// The GoldMine group dialog with real keys and clicks: the user's groups in
// the list, OK only once a name is there and the box was left, a typed name
// joining the list, name and code handed back exactly as typed, and Cancel
// handing back nothing.
#include "source/agetgroup.h"

#include "tests/support/testsupport.h"
#include "tests/support/windowcheck.h"
#include "twcommon/twbutton.h"
#include "twcommon/twctrls.h"
#include "twcommon/twformfile.h"
#include "twcommon/twlists.h"

#include "platform/runtime/array.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

using xb::Value;

namespace {

QPointer<MyCreateGroupForm> openWith(const QStringList& names)
{
    const xb::ArrayPtr list = xb::Array::make(qMax<qsizetype>(1, names.size()));
    list->set(1, Value(QString()));
    for (int i = 0; i < names.size(); ++i)
        list->set(i + 1, Value(names[i]));
    QPointer<MyCreateGroupForm> d = TWCreateFormWith<MyCreateGroupForm>({Value(list)});
    if (d) {
        d->show();
        QTest::qWaitForWindowExposed(d.data());
    }
    return d;
}

QStringList entries(QComboBox* c)
{
    QStringList out;
    for (int i = 0; i < c->count(); ++i)
        out << c->itemText(i);
    return out;
}

} // namespace

TEST(GroupDialog, ATypedNameJoinsTheListAndIsHandedBackAsTyped)
{
    ASSERT_TRUE(TWFormFileExists("GetGroup"));
    QPointer<MyCreateGroupForm> d = openWith({});
    ASSERT_TRUE(d);
    EXPECT_EQ(d->cboGroup->count(), 0);
    EXPECT_FALSE(d->cmdOK->isEnabled());
    d->cboGroup->setFocus();
    QTest::keyClicks(d->cboGroup->lineEdit(), "  New 'group'  ");
    EXPECT_FALSE(d->cmdOK->isEnabled()); // until the box is left
    QTest::keyClick(d->cboGroup->lineEdit(), Qt::Key_Tab);
    QApplication::processEvents();
    EXPECT_TRUE(d->cmdOK->isEnabled());
    EXPECT_EQ(entries(d->cboGroup), QStringList{"  New 'group'  "});
    QTest::mouseClick(d->cmdOK, Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->m_lOK);
    EXPECT_EQ(d->m_cGroup, "  New 'group'  "); // neither trimmed nor checked
    EXPECT_EQ(d->m_cCode, ""); // an empty code is an empty text
    EXPECT_FALSE(d->isVisible());
    delete d.data();
}

TEST(GroupDialog, AnExistingGroupIsChosenWithItsCodeAndCancelHandsBackNothing)
{
    QPointer<MyCreateGroupForm> d = openWith({"Customers", "Prospects"});
    ASSERT_TRUE(d);
    EXPECT_EQ(entries(d->cboGroup), (QStringList{"Customers", "Prospects"}));
    d->cboGroup->setFocus();
    QTest::keyClick(d->cboGroup, Qt::Key_Down);
    QTest::keyClick(d->cboGroup, Qt::Key_Down);
    QTest::keyClick(d->cboGroup->lineEdit(), Qt::Key_Tab);
    QTest::keyClicks(d->txtCode, "CODE12345"); // at most 8 characters
    QTest::keyClick(d->txtCode, Qt::Key_Return);
    QApplication::processEvents();
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->m_lOK);
    EXPECT_EQ(d->m_cGroup, "Prospects");
    EXPECT_EQ(d->m_cCode, "CODE1234");
    delete d.data();

    d = openWith({"Customers"});
    ASSERT_TRUE(d);
    QTest::keyClicks(d->cboGroup->lineEdit(), "Typed");
    QTest::keyClick(d, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_TRUE(!d || d->lRelease());
}

TEST(GroupDialog, RenderedAtTheNormalAndTheLargerFont)
{
    twtest::atNormalAndLargerFont([](const char* scale) {
        QPointer<MyCreateGroupForm> d = openWith({"Customers", "Prospects"});
        ASSERT_TRUE(d);
        twtest::expectButtonsWhole(d, {d->cmdOK, d->cmdCancel});
        EXPECT_TRUE(twtest::saveWindowPng(d, "group-png", "group", scale));
        delete d.data();
    });
}

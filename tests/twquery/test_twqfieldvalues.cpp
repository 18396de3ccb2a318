// The field values dialog: the operator rows each field type gets, the
// values read into the condition with the operator switch, stored values
// shown again, and the dialog as the prompt that asks a condition's values
// before a query runs.

#include "twquery/twqfieldvalues.h"
#include "twquery/twcondition.h"
#include "twquery/twqueryengine.h"

#include "twcommon/twmessage.h"

#include "platform/lang/settings.h"
#include "platform/table/session.h"

#include "tests/support/modalwatchdog.h"
#include "tests/support/testsupport.h"
#include "tests/support/windowcheck.h"
#include "tests/twquery/enginefixture.h"

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

using xb::Array;
using xb::Value;

namespace {

// Flattens an operator array to short names so a whole list can be compared at once. Rows count
// from 1, column 1 holds the caption and column 2 the class. Rows with an empty caption are
// skipped, so blank rows do not count as a difference.
QStringList classesOf(const xb::ArrayPtr& rows)
{
    QStringList out;
    for (int r = 1; r <= rows->rows(); ++r) {
        const QString t = rows->get(r, 1).toString();
        if (t.isEmpty())
            continue;
        // A caption of "\-" is a menu separator and becomes "-". Otherwise the ten letters of
        // "twoperator" are cut off, so "twoperatornotequals" gives "notequals".
        out << (t == u"\\-" ? QStringLiteral("-") : rows->get(r, 2).toString().mid(10));
    }
    return out;
}

struct FieldValues : EngineFixture<TWQueryEngine> {
    void SetUp() override
    {
        EngineFixture::SetUp();
        // Both message functions are replaced so that no message box can block the run. The texts
        // collect in shown, and the first kind is answered with 1.
        TWSetMessageBox([this](const QString& text, const QString&, int) {
            shown << text;
            return 1;
        });
        TWSetStopMessageBox([this](const QString& text, const QString&) { shown << text; });
        field("CUSTOMER.CITY", "C", 20)->m_cCaption = QStringLiteral("City");
        field("CUSTOMER.BAL", "N", 10)->m_nFieldDec = 2;
        fields->Item(Value("CUSTOMER.BAL"));
        qobject_cast<TWField*>(fields->Item(Value("CUSTOMER.BAL")).toObject())->m_cCaption = QStringLiteral("Balance");
        field("CUSTOMER.VISITS", "I", 4)->m_cCaption = QStringLiteral("Visits");
        field("CUSTOMER.SINCE", "D", 8)->m_cCaption = QStringLiteral("Since");
        // The cursor repeats the names, types and widths of the field entries above. Keep the two
        // in step when a field is added.
        xb::currentSession().createCursor("CUSTOMER", {{"CITY", 'C', 20}, {"BAL", 'N', 10, 2}, {"VISITS", 'I', 4},
                                                       {"SINCE", 'D', 8}});
    }
    // The order matters. The dialogs are let go and their deferred deletes run while the fixture
    // and its message functions still exist. Only then are the two lambdas taken out, because they
    // capture this fixture and must not outlive it.
    void TearDown() override
    {
        held.clear();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        TWSetMessageBox(nullptr);
        TWSetStopMessageBox(nullptr);
        EngineFixture::TearDown();
    }
    // Returns a plain pointer that stays valid because conditions holds the reference until the
    // fixture itself is destroyed, which is after the dialogs were released in TearDown. With an
    // empty list setValues is not called at all, so the condition keeps the values it has after
    // setOperatorClass.
    TWCondition* condition(const QString& fieldName, const QString& op, const QList<Value>& values = {})
    {
        auto c = xb::createObject("TWCondition", "twquery");
        auto* cond = qobject_cast<TWCondition*>(c.get());
        conditions << c;
        cond->m_cFieldName = fieldName;
        cond->setOperatorClass(op);
        if (!values.isEmpty())
            cond->setValues(values);
        return cond;
    }
    // Creates the dialog by class name, as program code would. The result is null when no dialog
    // comes back, which is what a condition on a missing field gives, so callers check it before
    // use. The reference in held keeps the dialog alive after this returns.
    TWGetFieldValuesDialog* dialog(TWCondition* c, bool resolve = false)
    {
        const xb::ObjectRef d = xb::createObject("TWGetFieldValuesDialog", "twquery",
                                                 {Value(q.get()), Value(fields.get()), Value(c), Value(resolve)});
        held << d;
        return qobject_cast<TWGetFieldValuesDialog*>(d.get());
    }
    QStringList shown;
    QList<xb::ObjectRef> held, conditions;
};

} // namespace

TEST_F(FieldValues, EachFieldTypeGetsItsOperatorRows)
{
    // Numbers, currency, dates and date-times share one list: it has no begins or contains rows,
    // since those compare text.
    const QStringList oneOrTwo = {"equals", "notequals", "-", "blank", "notblank", "notnull", "null", "-",
                                  "greater", "greaterequal", "lessthan", "lessequal", "-",
                                  "between", "notbetween", "inlist", "notinlist"};
    struct Case {
        const char* type;
        QStringList rows;
    };
    const Case cases[] = {
        {"C", {"equals", "notequals", "-", "begins", "notbegins", "contains", "notcontains", "-", "blank",
               "notblank", "notnull", "null", "-", "greater", "greaterequal", "lessthan", "lessequal", "-",
               "between", "notbetween", "inlist", "notinlist"}},
        {"M", {"begins", "notbegins", "contains", "notcontains", "-", "blank", "notblank", "notnull", "null"}},
        {"N", oneOrTwo},
        {"Y", oneOrTwo},
        {"D", oneOrTwo},
        {"T", oneOrTwo},
        {"L", {"isyes", "isno"}},
        {"G", {}},
    };
    const xb::ArrayPtr list = TWMakeOperatorList();
    // The count includes separators: the 22 rows expected for type C plus the isyes and isno rows
    // make 24.
    ASSERT_EQ(list->rows(), 24);
    // The same list is passed for each type in turn, so a filter that changed its source would
    // make the later types fail.
    for (const Case& c : cases)
        EXPECT_EQ(classesOf(TWOperatorRowsForType(list, QString::fromLatin1(c.type))), c.rows) << c.type;
}

TEST_F(FieldValues, TheNumberOfValuesEnteredSwitchesTheOperator)
{
    struct Case {
        const char* field;
        const char* op;
        QList<std::pair<int, QString>> typed; // box number, text
        bool ask;
        const char* result;
        // One entry for each row of the condition's value array, filled or not: one for a single
        // value, two for a range, ten for a list.
        QStringList values;
        const char* display;
    };
    // With nothing entered, equals, contains and notbetween turn into blank and notequals into
    // notblank, unless the value is asked at run time. A range or list with only its first box
    // filled turns into equals or notequals, but its array keeps its two or ten rows. A typed 0
    // counts as a value for equals, yet as the upper end of a range it counts as not entered, so 5
    // and 0 give "equals 5.00". List values from boxes 1, 3 and 5 move up to rows 1, 2 and 3,
    // while a lone value in box 2 stays in row 2.
    const Case cases[] = {
        {"CUSTOMER.CITY", "twoperatorequals", {}, false, "twoperatorblank", {""}, "City is blank"},
        {"CUSTOMER.CITY", "twoperatornotequals", {}, false, "twoperatornotblank", {""}, "City is not blank"},
        {"CUSTOMER.CITY", "twoperatorcontains", {}, false, "twoperatorblank", {""}, "City is blank"},
        {"CUSTOMER.CITY", "twoperatornotbetween", {}, false, "twoperatorblank", {"", ""}, "City is blank"},
        {"CUSTOMER.BAL", "twoperatorequals", {{1, "0"}}, false, "twoperatorequals", {"0"}, "Balance equals 0.00"},
        {"CUSTOMER.CITY", "twoperatorbetween", {{1, "Aston"}}, false, "twoperatorequals", {"Aston", ""},
         "City equals Aston"},
        {"CUSTOMER.CITY", "twoperatornotinlist", {{1, "Aston"}}, false, "twoperatornotequals",
         {"Aston", "", "", "", "", "", "", "", "", ""},
         "City does not equal Aston"},
        {"CUSTOMER.CITY", "twoperatorinlist", {{1, "Aston"}, {3, "Bray"}, {5, "Cobh"}}, false, "twoperatorinlist",
         {"Aston", "Bray", "Cobh", "", "", "", "", "", "", ""}, "City is one of Aston, Bray, Cobh"},
        {"CUSTOMER.CITY", "twoperatorinlist", {{2, "Bray"}}, false, "twoperatorinlist",
         {"", "Bray", "", "", "", "", "", "", "", ""}, "City is one of Bray"},
        {"CUSTOMER.BAL", "twoperatorbetween", {{1, "5"}, {2, "0"}}, false, "twoperatorequals", {"5", ""},
         "Balance equals 5.00"},
        {"CUSTOMER.CITY", "twoperatorequals", {}, true, "twoperatorequals", {""}, "City equals (ask at runtime)"},
    };
    for (const Case& c : cases) {
        // The number of typed values tells apart rows that share an operator, such as the two
        // inlist rows with 3 and 1.
        SCOPED_TRACE(std::string(c.op) + " " + std::to_string(c.typed.size()));
        TWCondition* cond = condition(QString::fromLatin1(c.field), QString::fromLatin1(c.op));
        TWGetFieldValuesDialog* d = dialog(cond);
        ASSERT_TRUE(d);
        d->m_lAskAtRuntime = c.ask;
        // Runs before the typing, since the boxes must match the operator; the check in the loop
        // below stops the test if a box to be typed in is hidden.
        d->CheckControls();
        // The two letters are enough because the table uses only CITY and BAL.
        const QChar kind = d->m_cFieldType == u"C" ? u'C' : u'N';
        for (const auto& [n, t] : c.typed) {
            TWFilterValue* b = d->oValues->box(kind, n);
            ASSERT_FALSE(b->isHidden()) << n;
            b->setText(t);
        }
        // Called directly without showing the dialog, so this covers the reading of the boxes and
        // not the button.
        d->OK();
        EXPECT_TRUE(cond->m_lOK);
        EXPECT_EQ(cond->m_cOperatorClass, c.result);
        QStringList got;
        for (int r = 1; r <= cond->aValues()->rows(); ++r) {
            const Value v = cond->aValues()->get(r, 1);
            // Numbers are turned into plain text, so 5.0 compares as "5" next to the empty strings
            // of unused rows.
            got << (v.isNumeric() ? QString::number(v.toDouble()) : v.toString());
        }
        EXPECT_EQ(got, c.values);
        EXPECT_EQ(cond->m_cDisplay, c.display);
    }
}

// The conditions hold text, and the boxes must give back values of the field's own type.
TEST_F(FieldValues, StoredValuesAreShownInTheFieldsType)
{
    TWCondition* balance = condition("CUSTOMER.BAL", "twoperatorequals", {Value(QStringLiteral("42"))});
    TWGetFieldValuesDialog* d = dialog(balance);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->oValues->box(u'N', 1)->controlValue().toDouble(), 42);
    TWCondition* visits = condition("CUSTOMER.VISITS", "twoperatorequals", {Value(QStringLiteral("42.7"))});
    d = dialog(visits);
    ASSERT_TRUE(d);
    // An integer field drops the fraction: 42.7 shows as 42, where rounding would give 43.
    EXPECT_EQ(d->oValues->box(u'N', 1)->controlValue().toDouble(), 42);
    // The stored dates are written with four-digit years, so the century setting is on before the
    // dialog is made.
    xb::langSettings().century = true;
    TWCondition* since = condition("CUSTOMER.SINCE", "twoperatorbetween",
                                   {Value(QStringLiteral("06/01/2008")), Value(QStringLiteral("06/30/2008"))});
    d = dialog(since);
    ASSERT_TRUE(d);
    // Box 2 is the upper end of the range, so this also shows that the second stored value reached
    // its own box.
    EXPECT_EQ(d->oValues->box(u'D', 2)->controlValue().toDate(), QDate(2008, 6, 30));
    xb::langSettings().century = false;
}

TEST_F(FieldValues, AConditionOnAMissingFieldOpensNoDialogAndCancelChangesNothing)
{
    TWCondition* gone = condition("CUSTOMER.GONE", "twoperatorequals", {Value(QStringLiteral("x"))});
    EXPECT_FALSE(dialog(gone));
    // Stops the test here if there is no message, since the next line reads the first one.
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0], "The field of this condition is no longer available.");
    EXPECT_EQ(gone->m_cOperatorClass, "twoperatorequals");

    TWCondition* c = condition("CUSTOMER.CITY", "twoperatorequals", {Value(QStringLiteral("Aston"))});
    // Fills the filter and display texts first, so there is something to compare after the cancel.
    c->CalcCondition();
    const QString before = c->m_cFilterCondition + u'|' + c->m_cDisplay;
    TWGetFieldValuesDialog* d = dialog(c);
    ASSERT_TRUE(d);
    // The box is changed before the cancel; without that, a cancel that wrote the boxes back would
    // go unnoticed.
    d->oValues->box(u'C', 1)->setText(QStringLiteral("Bray"));
    twtest::TestAnswersTheWindows answering;
    twtest::ModalWatchdog watchdog(30000);
    // Has to be set up before Show(1), which does not return until the dialog is closed.
    twtest::answerWhenShown<TWGetFieldValuesDialog>([](TWGetFieldValuesDialog* dlg) {
        // Escape reaches Cancel only once the dialog is the active window.
        dlg->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(dlg, 30000));
        QTest::keyClick(dlg, Qt::Key_Escape);
    });
    d->Show(1);
    EXPECT_FALSE(watchdog.fired);
    EXPECT_FALSE(c->m_lOK);
    EXPECT_EQ(c->m_cFilterCondition + u'|' + c->m_cDisplay, before);
    EXPECT_EQ(c->aValues()->get(1, 1).toString(), "Aston");
}

TEST_F(FieldValues, ACustomValueControlTakesThePlaceOfTheBoxes)
{
    qobject_cast<TWField*>(fields->Item(Value("CUSTOMER.SINCE")).toObject())->m_cClass = QStringLiteral("TWDatePicker");
    TWCondition* since = condition("CUSTOMER.SINCE", "twoperatorequals");
    TWGetFieldValuesDialog* d = dialog(since);
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->m_lUseCustom);
    // Ten controls, the same number as the values an inlist condition holds.
    ASSERT_EQ(d->oValues->customControls().size(), 10);
    d->CheckControls();
    EXPECT_FALSE(d->oValues->customControls().first()->isHidden());
    // The date box would otherwise serve this field, so its hiding shows that the custom control
    // replaces it and does not just join it.
    EXPECT_TRUE(d->oValues->box(u'D', 1)->isHidden());
    // Another field without one: the custom controls hide.
    d->GetFieldProperties(QStringLiteral("CUSTOMER.CITY"));
    // The controls follow the new field's properties only after another CheckControls, so it runs
    // before the visibility is tested.
    d->CheckControls();
    EXPECT_FALSE(d->m_lUseCustom);
    for (QWidget* w : d->oValues->customControls())
        EXPECT_TRUE(w->isHidden());
    EXPECT_FALSE(d->oValues->box(u'C', 1)->isHidden());
    // A class of "*" is no class.
    qobject_cast<TWField*>(fields->Item(Value("CUSTOMER.BAL")).toObject())->m_cClass = QStringLiteral("*");
    d->GetFieldProperties(QStringLiteral("CUSTOMER.BAL"));
    EXPECT_FALSE(d->m_lUseCustom);
}

TEST_F(FieldValues, ThePromptAsksTheValueBeforeTheQueryRuns)
{
    xb::WorkArea& customer = *xb::currentSession().findAlias(u"CUSTOMER");
    // The values go in the cursor's column order: CITY, BAL, VISITS, SINCE.
    for (const char* city : {"Aston", "Bray", "Aston"})
        customer.appendValues({Value(QString::fromLatin1(city)), Value(1.0), Value(1), Value::emptyDate()});
    q->m_cAlias = QStringLiteral("CUSTOMER");
    TWCondition* c = condition("CUSTOMER.CITY", "twoperatorequals", {Value(QString())});
    c->m_lAskAtRuntime = true;
    c->m_cFieldDesc = QStringLiteral("City");
    // The condition's texts are calculated before it is saved to the query, and the filter is
    // created from the saved conditions before ResolveFilter asks for the open value.
    c->CalcCondition();
    q->SaveCondition(Value(c));
    q->CreateFilter();
    twtest::TestAnswersTheWindows answering;
    twtest::ModalWatchdog watchdog(30000);
    QStringList captions;
    twtest::answerWhenShown<TWGetFieldValuesDialog>([&captions](TWGetFieldValuesDialog* dlg) {
        // Collects the title of each prompt, so the comparison below also fails if the query asks
        // twice or not at all.
        captions << dlg->windowTitle();
        EXPECT_FALSE(dlg->chkRemove->isHidden());
        dlg->activateWindow();
        TWFilterValue* box = dlg->oValues->box(u'C', 1);
        box->setFocus();
        QTest::keyClicks(box, "Bray");
        QTest::mouseClick(dlg->cmdOK, Qt::LeftButton);
    });
    ASSERT_TRUE(q->ResolveFilter());
    EXPECT_FALSE(watchdog.fired);
    EXPECT_EQ(captions, QStringList({"City equals"}));
    // The blank after Bray is part of the check: the typed value is padded beyond its four
    // letters.
    EXPECT_TRUE(q->m_cFilter.startsWith(u"CUSTOMER.CITY='Bray ")) << q->m_cFilter.toStdString();
}

TEST_F(FieldValues, ThePromptRendered)
{
    TWCondition* c = condition("CUSTOMER.CITY", "twoperatorinlist", {Value(QStringLiteral("Aston")), Value(QStringLiteral("Bray"))});
    // A failed ASSERT inside this lambda returns from the lambda only, not from the test.
    twtest::atNormalAndLargerFont([&](const char* scale) {
        TWGetFieldValuesDialog* d = dialog(c, true);
        ASSERT_TRUE(d);
        d->setWindowTitle(QStringLiteral("City is one of"));
        d->CheckControls();
        d->oValues->Refresh();
        d->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(d, 30000));
        twtest::expectButtonsWhole(d, {d->cmdOK, d->cmdCancel, d->oValues->cmdValues});
        EXPECT_TRUE(twtest::saveWindowPng(d, "filter-png", "field-values", scale));
        // The dialog is released and its deferred delete run at once, so the one for the next font
        // size does not share the screen with it.
        d->Release();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
}

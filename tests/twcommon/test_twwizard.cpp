/*
 * Drives a three-step wizard form with mouse and key events and checks which step it lands on,
 * what its buttons and step list show, and what is left after it closes. ThreeSteps gives its
 * steps rules and offers that read its own properties, so a test sets a property, shows the form
 * or calls RefreshSteps(), and reads the outcome. The form also records the StepDone, StepSelected
 * and Finish calls it receives. The Wizard fixture holds the form by a guarded pointer, since in
 * some tests the form is deleted by its own closing.
 */
#include "twcommon/twbutton.h"
#include "twcommon/twwizard.h"

#include "platform/table/session.h"

#include "tests/support/testsupport.h"
#include "tests/support/windowcheck.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QStandardItemModel>
#include <QTest>
#include <gtest/gtest.h>

using xb::Value;

namespace {

// Three steps, each page with a text box bound to a property of the form.
class ThreeSteps : public TWWizardForm {
    Q_OBJECT
    Q_PROPERTY(QString cName MEMBER m_cName)
    Q_PROPERTY(QString cCity MEMBER m_cCity)
    Q_PROPERTY(bool lSecondHolds MEMBER m_lSecondHolds)
    Q_PROPERTY(bool lOfferSecond MEMBER m_lOfferSecond)
    Q_PROPERTY(bool lOfferThird MEMBER m_lOfferThird)

public:
    // The array index runs from 0 and the steps from 1, so box[0] sits on the page of step 1.
    ThreeSteps() : TWWizardForm(3)
    {
        const char* names[] = {"txtName", "txtCity", "txtNote"};
        const char* sources[] = {"thisform.cName", "thisform.cCity", ""};
        for (int i = 0; i < 3; ++i) {
            TWPage* page = pgfWizard->stepPage(i + 1);
            box[i] = new TWWizardTextBox(page);
            box[i]->setObjectName(QString::fromLatin1(names[i]));
            box[i]->m_cControlSource = QString::fromLatin1(sources[i]);
            box[i]->setAccessibleName(QString::fromLatin1(names[i]));
            box[i]->move(12, 12);
            box[i]->resize(260, box[i]->sizeHint().height());
            page->setMinimumSize(300, 140);
        }
    }
    // Rules and offers are passed as expression text, not as results, so a later change of a
    // property counts at the next evaluation. 42 is step 2's own help topic, which the help test
    // expects to win over the form's.
    void SetupSteps() override
    {
        setStep(1, QStringLiteral("Name"), Value(QStringLiteral("!EMPTY(thisform.cName)")));
        setStep(2, QStringLiteral("City"), Value(QStringLiteral("thisform.lSecondHolds")),
                Value(QStringLiteral("thisform.lOfferSecond")), 42);
        setStep(3, QStringLiteral("Note"), Value(QStringLiteral("thisform.ThirdRule()")),
                Value(QStringLiteral("thisform.lOfferThird")));
    }
    // Counts its own runs, so that a test can tell a rule that was skipped from one that ran.
    Q_INVOKABLE bool ThirdRule()
    {
        ++thirdRuleRuns;
        return true;
    }
    // Logs before it answers, so a refused departure appears in the log as well.
    bool StepDone(int tnStep) override
    {
        log << QStringLiteral("done %1").arg(tnStep);
        return !refuseLeaving;
    }
    void StepSelected(int tnStep) override { log << QStringLiteral("selected %1").arg(tnStep); }
    // Keeps the step on which Finish was asked for, then hands over to the base class for the real
    // work.
    bool Finish() override
    {
        finishedOn = m_nCurrentStep;
        return TWWizardForm::Finish();
    }

    TWWizardTextBox* box[3];
    QString m_cName = QStringLiteral("Smith");
    QString m_cCity;
    bool m_lSecondHolds = true;
    bool m_lOfferSecond = true;
    bool m_lOfferThird = true;
    int thirdRuleRuns = 0;
    int finishedOn = 0;
    bool refuseLeaving = false;
    QStringList log;
};

// A text box whose Valid refuses while it holds "bad".
class PickyBox : public TWWizardTextBox {
    Q_OBJECT
public:
    using TWWizardTextBox::TWWizardTextBox;
    Value Valid() override { return Value(text() != QLatin1String("bad")); }
};

QStringList comboEntries(TWComboBox* c)
{
    QStringList out;
    for (int i = 0; i < c->count(); ++i)
        out << c->itemText(i);
    return out;
}

// The guarded pointer turns null when the form is deleted, by a test or by its own closing, so the
// delete in TearDown then does nothing.
class Wizard : public ::testing::Test {
protected:
    // Leaves showing to show(), so a test can set properties in between and have them count in the
    // first evaluation it checks.
    ThreeSteps* make()
    {
        w = TWCreateForm<ThreeSteps>();
        return w.data();
    }
    // A failed ASSERT here returns from this helper but does not stop the test that called it.
    void show()
    {
        w->Show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.data()));
    }
    void TearDown() override
    {
        delete w.data();
        QApplication::processEvents();
    }
    QPointer<ThreeSteps> w;
};

} // namespace

TEST_F(Wizard, RulesCascadeAndMarkThePromptsOfStepsThatCannotBeReached)
{
    make();
    w->m_lSecondHolds = false;
    show();
    EXPECT_EQ(w->m_nCurrentStep, 1);
    EXPECT_TRUE(w->stepResult(1));
    EXPECT_FALSE(w->stepResult(2));
    // Step 3 fails because step 2 failed, although ThirdRule() itself would return true.
    EXPECT_FALSE(w->stepResult(3));
    EXPECT_EQ(w->thirdRuleRuns, 0) << "a rule after a failed one is not evaluated";
    // Step 2 can still be reached, since step 1's rule holds. The backslash marks step 3, which
    // lies beyond the failed rule.
    EXPECT_EQ(w->stepPrompt(2), QStringLiteral("City"));
    EXPECT_EQ(w->stepPrompt(3), QStringLiteral("\\Note"));
    EXPECT_FALSE(w->cmdFinish->isEnabled());
    EXPECT_FALSE(w->cmdBack->isVisible());

    QTest::mouseClick(w->cmdNext, Qt::LeftButton);
    EXPECT_EQ(w->m_nCurrentStep, 2);
    EXPECT_TRUE(w->cmdBack->isVisible());
    EXPECT_FALSE(w->cmdNext->isEnabled());
    EXPECT_EQ(w->cboSteps->currentText(), QStringLiteral("City"));
    // The log begins with a StepDone call for step 0, before the first step, and holds no
    // "selected 1". The click then adds "done 1" and "selected 2".
    EXPECT_EQ(w->log, QStringList({"done 0", "done 1", "selected 2"}));

    // Once the rule holds again, the mark goes at the next evaluation.
    w->m_lSecondHolds = true;
    w->RefreshSteps();
    EXPECT_EQ(w->stepPrompt(3), QStringLiteral("Note"));
    EXPECT_TRUE(w->cmdNext->isEnabled());
    EXPECT_TRUE(w->cmdFinish->isEnabled());
    // The count was 0 until the second rule held, so a single RefreshSteps() runs the third rule
    // exactly once.
    EXPECT_EQ(w->thirdRuleRuns, 1);
}

TEST_F(Wizard, StepsNotOfferedArePassedOverInTheDirectionOfTravel)
{
    // A case starts on step from and asks for step to. With step 2 not offered, going from 3 to 2
    // carries on to 1, and going from 1 to 2 carries on to 3. With step 3 not offered nothing lies
    // beyond it, so the wizard stays on 2.
    struct Case {
        const char* what;
        bool offerSecond, offerThird;
        int from, to;
        bool moved;
        int landsOn;
    } cases[] = {
        {"back over an unoffered step", false, true, 3, 2, true, 1},
        {"next over an unoffered step", false, true, 1, 2, true, 3},
        {"last step not offered", true, false, 2, 3, false, 2},
        {"out of range", true, true, 2, 4, false, 2},
    };
    for (const Case& c : cases) {
        make();
        w->m_lOfferSecond = c.offerSecond;
        w->m_lOfferThird = c.offerThird;
        show();
        // Puts the wizard on the starting step directly, without going through SelectStep(), which
        // is what the case tests.
        w->m_nCurrentStep = c.from;
        w->RefreshSteps();
        EXPECT_EQ(w->SelectStep(c.to), c.moved) << c.what;
        EXPECT_EQ(w->m_nCurrentStep, c.landsOn) << c.what;
        EXPECT_EQ(w->pgfWizard->ActivePage(), c.landsOn) << c.what;
        // Ends this case's form before make() overwrites the pointer; otherwise the form would be
        // left behind.
        delete w.data();
    }
}

TEST_F(Wizard, StepDoneThatRefusesKeepsTheStep)
{
    make();
    show();
    w->refuseLeaving = true;
    QTest::mouseClick(w->cmdNext, Qt::LeftButton);
    EXPECT_EQ(w->m_nCurrentStep, 1);
    // The refused move leaves no trace in the former step either, which is still 0.
    EXPECT_EQ(w->m_nFormerStep, 0);
}

TEST_F(Wizard, TypingIntoABoxTheRuleTestsEnablesNextAtOnceOrWhenTheBoxIsLeft)
{
    for (bool onChange : {true, false}) {
        make();
        // With the name empty, step 1's rule fails from the start and Next comes up disabled.
        w->m_cName.clear();
        w->box[0]->m_lRefreshStepsOnChange = onChange;
        show();
        EXPECT_FALSE(w->cmdNext->isEnabled());
        w->box[0]->setFocus();
        QTest::keyClicks(w->box[0], QStringLiteral("Jones"));
        // Typing alone enables Next only when the box refreshes on change. Otherwise the Tab below
        // does it, by leaving the box.
        EXPECT_EQ(w->cmdNext->isEnabled(), onChange) << "on change " << onChange;
        QTest::keyClick(w->box[0], Qt::Key_Tab);
        EXPECT_TRUE(w->cmdNext->isEnabled()) << "on change " << onChange;
        EXPECT_EQ(w->m_cName, QStringLiteral("Jones"));
        delete w.data();
    }
}

TEST_F(Wizard, PageKeysMoveByTheRulesAndNotPastAControlThatRefusesItsValue)
{
    make();
    // Sits on the page of step 2, so the page keys meet its Valid when they try to leave that
    // step.
    auto* picky = new PickyBox(w->pgfWizard->stepPage(2));
    picky->setObjectName(QStringLiteral("txtPicky"));
    picky->move(12, 60);
    show();
    w->box[0]->setFocus();
    QTest::keyClick(w->box[0], Qt::Key_PageDown);
    EXPECT_EQ(w->m_nCurrentStep, 2);
    picky->setFocus();
    picky->setText(QStringLiteral("bad"));
    QTest::keyClick(picky, Qt::Key_PageDown);
    EXPECT_EQ(w->m_nCurrentStep, 2);
    picky->setText(QStringLiteral("good"));
    QTest::keyClick(picky, Qt::Key_PageDown);
    EXPECT_EQ(w->m_nCurrentStep, 3);
    // The key goes to whichever control took the focus on step 3, since picky belongs to the page
    // just left.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageUp);
    EXPECT_EQ(w->m_nCurrentStep, 2);
    // Enter takes the default: Next while offered, then Finish.
    picky->setFocus();
    QTest::keyClick(picky, Qt::Key_Return);
    EXPECT_EQ(w->m_nCurrentStep, 3);
    // Step 3 is the last, so Next is no longer offered and Enter falls to Finish.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(w->finishedOn, 3);
    EXPECT_TRUE(w->m_lFinish);
}

TEST_F(Wizard, TheStepsListOffersTheStepsAndRefusesAnUnavailableOne)
{
    make();
    w->m_lSecondHolds = false;
    w->m_lOfferSecond = true;
    show();
    EXPECT_EQ(comboEntries(w->cboSteps), QStringList({"Name", "City", "Note"}));
    auto* model = qobject_cast<QStandardItemModel*>(w->cboSteps->model());
    ASSERT_NE(model, nullptr);
    // Model rows count from 0, so item 2 is the entry of step 3.
    EXPECT_FALSE(model->item(2)->isEnabled());
    // Chosen by the keyboard: the unavailable third entry leaves the wizard on step 1.
    w->cboSteps->setCurrentIndex(2);
    // Qt emits activated() for a user's choice and not for setCurrentIndex(), so the test has to
    // emit it.
    emit w->cboSteps->activated(2);
    EXPECT_EQ(w->m_nCurrentStep, 1);
    // The list is set back too, so that it does not name a step the wizard never went to.
    EXPECT_EQ(w->cboSteps->currentIndex(), 0);
    emit w->cboSteps->activated(1);
    w->cboSteps->setCurrentIndex(1);
    emit w->cboSteps->activated(1);
    EXPECT_EQ(w->m_nCurrentStep, 2);

    w->m_lOfferSecond = false;
    w->m_lSecondHolds = true;
    w->RefreshSteps();
    EXPECT_EQ(comboEntries(w->cboSteps), QStringList({"Name", "Note"}));
    // With City left out, list position and step number differ: the second entry stands for step
    // 3, and m_aItems holds that number.
    EXPECT_EQ(w->cboSteps->m_aItems->get(2).toInt(), 3);
}

TEST_F(Wizard, CancelEscapeTheCloseBoxAndFinishRevertBufferedChanges)
{
    QTemporaryDir dir;
    const QString table = dir.filePath(QStringLiteral("work.dbf"));
    {
        // Writes one record and closes the area again, so that the table holds "kept" before a
        // form opens it.
        xb::TablePtr t = xb::Table::create(table, {xb::FieldDef{QStringLiteral("NAME"), 'C', 10}});
        xb::DataSession& s = xb::currentSession();
        const int area = s.attach(t, QStringLiteral("seed"), 0);
        s.area(area).appendValues({Value(QStringLiteral("kept"))});
        s.closeArea(area);
    }
    enum class End { CancelButton, Escape, CloseBox, Finish };
    for (End end : {End::CancelButton, End::Escape, End::CloseBox, End::Finish}) {
        make();
        const int session = w->DataSessionId();
        {
            // Opens the table in the form's own data session, whose end must drop the change.
            // After this block the test's session is current again.
            xb::SessionScope scope(session);
            xb::DataSession& s = xb::currentSession();
            const int area = s.use(table, QStringLiteral("work"), 0);
            xb::WorkArea& a = s.area(area);
            a.setBuffering(xb::Buffering::TableOptimistic);
            a.goTop();
            a.replace(u"NAME", Value(QStringLiteral("typed")));
            // Without a pending change the case would pass whatever the form did on closing.
            ASSERT_TRUE(a.hasPendingChanges());
        }
        show();
        switch (end) {
        case End::CancelButton:
            QTest::mouseClick(w->cmdCancel, Qt::LeftButton);
            break;
        case End::Escape:
            QTest::keyClick(w->box[0], Qt::Key_Escape);
            break;
        case End::CloseBox:
            w->close();
            break;
        case End::Finish:
            // Finish can be clicked on step 1 because all three rules hold with the default
            // properties.
            QTest::mouseClick(w->cmdFinish, Qt::LeftButton);
            break;
        }
        // When no event loop runs, processEvents() alone does not carry out deferred deletions, so
        // they are sent explicitly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
        EXPECT_TRUE(w.isNull()) << int(end);
        EXPECT_FALSE(xb::dataSessionIds().contains(session));
        xb::DataSession& s = xb::currentSession();
        const int area = s.use(table, QStringLiteral("check"), 0);
        s.area(area).goTop();
        // Finish is expected to leave "kept" as well, since ThreeSteps adds no saving of its own.
        // The field is 10 wide, hence the trimming.
        EXPECT_EQ(s.area(area).value(u"NAME").toString().trimmed(), QStringLiteral("kept")) << int(end);
        s.closeArea(area);
    }
}

TEST_F(Wizard, HelpOpensTheStepsTopicElseTheFormsElseTheContents)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("wizard.chm"));
    ASSERT_TRUE(twtest::writeFile(file, "help"));
    QList<int> opened;
    TWSetHelpViewer([&opened](int topic) { opened << topic; });
    TWSetCurrentHelp({QStringLiteral("/nowhere/main.chm"), false});

    make();
    show();
    EXPECT_FALSE(w->cmdHelp->isVisible());
    delete w.data();

    const QString before = dir.filePath(QStringLiteral("main.chm"));
    ASSERT_TRUE(twtest::writeFile(before, "main"));
    TWSetCurrentHelp({before, false});
    make();
    w->m_cHelpFile = file;
    show();
    EXPECT_TRUE(w->cmdHelp->isVisible());
    EXPECT_EQ(TWCurrentHelp().file, file);
    EXPECT_TRUE(TWCurrentHelp().on);
    QTest::mouseClick(w->cmdHelp, Qt::LeftButton); // step 1: no topic of its own, none on the form
    w->m_nHelpContextID = 7;
    QTest::mouseClick(w->cmdHelp, Qt::LeftButton);
    w->SelectStep(2);
    QTest::mouseClick(w->cmdHelp, Qt::LeftButton);
    // The first click finds no topic and gives 0, the second takes the form's 7, and on step 2 the
    // step's own 42 wins over that 7.
    EXPECT_EQ(opened, QList<int>({0, 7, 42}));
    delete w.data();
    // The form put its own help in force while it lived; deleting it brings back the former file
    // and its off state.
    EXPECT_EQ(TWCurrentHelp().file, before);
    EXPECT_FALSE(TWCurrentHelp().on);
    // The viewer captures the local list by reference, so it has to be taken out before the test
    // ends.
    TWSetHelpViewer(nullptr);
    TWSetCurrentHelp({});
}

TEST_F(Wizard, ShowsWholeAtTheNormalAndTheLargerFontWithNamedControlsInTabOrder)
{
    twtest::atNormalAndLargerFont([this](const char* scale) {
        make();
        w->m_cHelpFile = QStringLiteral("x");
        show();
        // Moves to step 2, where Back is visible and can be measured with the others.
        QTest::mouseClick(w->cmdNext, Qt::LeftButton);
        twtest::expectButtonsWhole(w.data(), {w->cmdBack, w->cmdNext, w->cmdFinish, w->cmdCancel, w->cmdHelp});
        EXPECT_TRUE(w->cmdHelp->isVisible());
        EXPECT_FALSE(w->cboSteps->accessibleName().isEmpty());
        // Tab runs from the page to Back, Next, Finish, Cancel.
        w->box[1]->setFocus();
        QStringList order;
        for (int i = 0; i < 4; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            order << QApplication::focusWidget()->objectName();
        }
        EXPECT_EQ(order, QStringList({"cmdBack", "cmdNext", "cmdFinish", "cmdCancel"}));
        EXPECT_TRUE(twtest::saveWindowPng(w.data(), QStringLiteral("wizard-png"), QStringLiteral("wizard"), scale));
        delete w.data();
    });
}

#include "test_twwizard.moc"

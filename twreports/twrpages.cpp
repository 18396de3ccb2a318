/*
 * Builds the orientation choice and the page range for the reports form and ties both to the
 * form's properties. The orientation buttons write nOrientation when the user picks one, and
 * Refresh reads it back; the page spinners name nStartPage and nEndPage as their control sources.
 * A page spinner that is being edited puts off the refresh of the wizard's steps until it loses
 * focus, so the steps are not redone for each digit.
 */
#include "twreports/twrpages.h"

#include "twreports/twrcontrols.h"

#include "platform/runtime/object.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QHBoxLayout>

#include <algorithm>

XB_REGISTER_CLASS(TWRPages, "TWReports");
XB_REGISTER_CLASS(TWRPortraitVLandscape, "TWReports");

TWRPortraitVLandscape::TWRPortraitVLandscape(QWidget* parent) : TWWizardContainer(parent)
{
    setObjectName(QStringLiteral("cntOrientation"));
    lblOrientation = twreports::control<TWWizardLabel>(this, "lblOrientation", "LBL_CAP_ORIENTATION", "Orientation:");
    optLandscape = twreports::named<TWWizardOptionGroup>(this, "optLandscape", QStringLiteral("Orientation"));
    optLandscape->setButtonCount(3);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(lblOrientation);
    row->addWidget(optLandscape, 1);
    auto* buttons = new QHBoxLayout(optLandscape);
    buttons->setContentsMargins(0, 0, 0, 0);
    // The three captions are the program's own, not resource texts.
    const char* names[] = {"Automatic", "Portrait", "Landscape"};
    for (int i = 1; i <= 3; ++i) {
        // Buttons count from 1 but nOrientation from 0: Automatic is button 1 and value 0,
        // Landscape button 3 and value 2.
        auto* b = qobject_cast<QAbstractButton*>(optLandscape->Buttons(i).toObject());
        b->setText(QString::fromLatin1(names[i - 1]));
        b->setAccessibleName(b->text());
        buttons->addWidget(b);
        // A change of choice toggles two buttons, one off and one on; only the one going on
        // writes. The m_filling test keeps Refresh from writing back the value it has just read.
        connect(b, &QAbstractButton::toggled, this, [this, i](bool on) {
            if (on && !m_filling)
                if (QObject* h = TWWizardFormOf(this))
                    xb::setProperty(h, u"nOrientation", xb::Value(i - 1));
        });
    }
    buttons->addStretch(1);
    lblOrientation->setBuddy(optLandscape);
}

void TWRPortraitVLandscape::Refresh()
{
    QObject* h = TWWizardFormOf(this);
    if (!h)
        return;
    m_filling = true;
    // A value out of range picks the nearest button, so 7 shows Landscape; the form's own value
    // stays as it was.
    const int orientation = std::clamp(int(xb::getProperty(h, u"nOrientation").toInt()), 0, 2);
    if (auto* b = qobject_cast<QAbstractButton*>(optLandscape->Buttons(orientation + 1).toObject()))
        b->setChecked(true);
    m_filling = false;
}

void TWRPortraitVLandscape::showEvent(QShowEvent* e)
{
    // Reads the form again at each showing, so changes made while the page was hidden appear.
    TWWizardContainer::showEvent(e);
    Refresh();
}

TWRPageSpinner::TWRPageSpinner(QWidget* parent) : TWWizardSpinner(parent)
{
    m_lRefreshStepsOnChange = false;
}

void TWRPageSpinner::ProgrammaticChange()
{
    // Without focus the change did not come from typing, so the wizard spinner's own handling runs
    // at once. With focus that level is bypassed and the change is only marked.
    if (!hasFocus()) {
        TWWizardSpinner::ProgrammaticChange();
        return;
    }
    TWSpinner::ProgrammaticChange();
    m_typed = true;
}

void TWRPageSpinner::InteractiveChange()
{
    TWSpinner::InteractiveChange();
    m_typed = true;
}

void TWRPageSpinner::focusOutEvent(QFocusEvent* e)
{
    TWSpinner::focusOutEvent(e);
    // Not while the form is going away (its properties are gone with it).
    if (m_typed && entry().withinLimits(value()) && TWWizardFormOf(this)) {
        // Cleared before the call, so a focus change during RefreshSteps does not start it again.
        // A value outside the limits leaves the mark set for a later loss of focus.
        m_typed = false;
        RefreshSteps();
    }
}

namespace {

TWRPageSpinner* pageSpinner(QWidget* parent, const char* name, const char* source, const char* id,
                             const char* english)
{
    auto* s = twreports::control<TWRPageSpinner>(parent, name, id, english);
    s->m_cControlSource = QLatin1String(source);
    // Pages are whole numbers from 1 to 9999; focusOutEvent checks against these limits.
    s->nLowValue_assign(1);
    s->nHighValue_assign(9999);
    s->setDecimals(0);
    return s;
}

} // namespace

TWRPages::TWRPages(QWidget* parent) : TWWizardContainer(parent)
{
    setObjectName(QStringLiteral("TWRPages"));
    lblStartPage = twreports::control<TWWizardLabel>(this, "lblStartPage", "LBL_CAP_START_PAGE", "Start Page");
    spnStartPage = pageSpinner(this, "spnStartPage", "thisform.nStartPage", "LBL_CAP_START_PAGE", "Start Page");
    lblEndPage = twreports::control<TWWizardLabel>(this, "lblEndPage", "LBL_CAP_END_PAGE", "End page");
    spnEndPage = pageSpinner(this, "spnEndPage", "thisform.nEndPage", "LBL_CAP_END_PAGE", "End page");
    lblStartPage->setBuddy(spnStartPage);
    lblEndPage->setBuddy(spnEndPage);
    auto* g = new QGridLayout(this);
    g->setContentsMargins(0, 0, 0, 0);
    g->addWidget(lblStartPage, 0, 0);
    g->addWidget(spnStartPage, 0, 1);
    g->addWidget(lblEndPage, 1, 0);
    g->addWidget(spnEndPage, 1, 1);
    // The empty third column takes the spare width, which keeps the spinners beside their labels.
    g->setColumnStretch(2, 1);
    setTabOrder(spnStartPage, spnEndPage);
}

void TWRPages::Refresh()
{
    twreports::showControlSource(spnStartPage);
    twreports::showControlSource(spnEndPage);
}

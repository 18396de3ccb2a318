/*
 * Adds four settings to the base Options dialog and moves them between controls, members, stored
 * options and oApp. GetSettings loads the members and showSettings fills the controls;
 * takeControls reads the controls back and SaveSettings writes the members out. These four
 * overrides run the base version first. The GoldMine folder is not stored here but handed to oApp,
 * and a changed one makes SaveSettings reconnect. If neither the new folder nor the previous one
 * connects, the program ends.
 */
#include "source/aoptions.h"

#include "programs/sysmain.h"
#include "twcommon/twbase.h"
#include "twcommon/twcctrls.h"
#include "twcommon/twctrls.h"
#include "twcommon/twformfile.h"

#include "platform/os/registry.h"

#include <QDir>
#include <QGridLayout>

using xb::Value;

TW_REGISTER_FORM(MyOptionsForm, "AApplic");
TW_REGISTER_FORM_FILE(Options, MyOptionsForm, "AApplic");

namespace {

QObject* app() { return TWPublicObject(QStringLiteral("oApp")); }

// A null object or a missing property gives an empty string, so callers need no checks of their
// own.
QString text(QObject* o, const char16_t* property)
{
    return o && xb::hasProperty(o, property) ? xb::getProperty(o, property).toString() : QString();
}

// False when there is no object, the call cannot be made or the method returns logical false. A
// result of another type counts as success.
bool callTrue(QObject* o, const char16_t* method, const QList<Value>& args = {})
{
    Value r;
    return o && xb::tryCallMethod(o, method, args, &r) && (!r.isLogical() || r.toBool());
}

} // namespace

MyOptionsForm::MyOptionsForm(QWidget* parent) : TWQOptionsForm(parent)
{
    oDirectory = new TWDirectory(pagGeneral);
    oDirectory->setObjectName(QStringLiteral("oDirectory"));
    oDirectory->m_cCaption = QStringLiteral("GoldMine program directory");
    oDuzuvovOdiz = new TWFile(pagGeneral);
    oDuzuvovOdiz->setObjectName(QStringLiteral("oDuzuvovOdiz"));
    oDuzuvovOdiz->m_cCaption = QStringLiteral("DuzuvovOdiz settings file");
    oDuzuvovOdiz->m_cExtensions = QStringLiteral("'DuzuvovOdiz Settings File (*.ini),*.ini'");
    xb::setProperty(oDuzuvovOdiz->button(), u"cCaption", Value(QStringLiteral("DuzuvovOdiz Settings File")));
    oQuoteWerks = new TWFile(pagGeneral);
    oQuoteWerks->setObjectName(QStringLiteral("oQuoteWerks"));
    oQuoteWerks->m_cCaption = QStringLiteral("QuoteWerks data file");
    oQuoteWerks->m_cExtensions = QStringLiteral("'QuoteWerks Data File (*.mdb),*.mdb'");
    xb::setProperty(oQuoteWerks->button(), u"cCaption", Value(QStringLiteral("QuoteWerks File")));
    chkPersist = new TWCheckBox(pagGeneral);
    chkPersist->setObjectName(QStringLiteral("chkPersist"));
    chkPersist->setText(QStringLiteral("&Keep customized data dictionary on disk"));
    TWSetAccessibleName(chkPersist, QStringLiteral("Keep customized data dictionary on disk"));
    int row = 1;
    for (QWidget* w : std::initializer_list<QWidget*>{oDirectory, oDuzuvovOdiz, oQuoteWerks, chkPersist})
        m_general->addWidget(w, row++, 0, 1, 2);
    for (TWPathBox* p : std::initializer_list<TWPathBox*>{oDirectory, oDuzuvovOdiz, oQuoteWerks}) {
        p->Refresh();
        p->setMinimumWidth(p->fontMetrics().averageCharWidth() * 80);
    }
    // The increment comes before the assignment, so the four controls get 4, 5, 6 and 7 in the
    // order listed.
    int tab = 3;
    for (TWControl* c : std::initializer_list<TWControl*>{oDirectory, oDuzuvovOdiz, oQuoteWerks, chkPersist})
        c->m_nTabIndex = ++tab;
}

// Derives the path from the registered open command. For "C:\QW\qw.exe" "%1" the quotes go first,
// the text is cut at the last backslash to C:\QW, and the result is C:\QW\docs.mdb.
QString MyOptionsForm::quoteWerksDefaultFile()
{
    QString command = xb::reg::readString(xb::reg::HKEY_CLASSES_ROOT, QStringLiteral("QuoteWerks\\shell\\open\\command"),
                                          QString(), QString());
    command.remove(u'"');
    const qsizetype slash = command.lastIndexOf(u'\\');
    // Without a backslash there is no folder to build on, so the result is empty rather than a
    // bare file name.
    if (command.trimmed().isEmpty() || slash < 0)
        return QString();
    return command.left(slash) + QStringLiteral("\\docs.mdb");
}

void MyOptionsForm::GetSettings()
{
    TWQOptionsForm::GetSettings();
    QObject* a = app();
    m_cGoldMineDir = text(a, u"cTargetAppDir");
    m_cDuzuvovOdizFile = readText(m_cOptionsKey, QStringLiteral("DuzuvovOdizFile"));
    m_cQuoteWerksFile = readText(m_cOptionsKey, QStringLiteral("QuoteWerksFile"), quoteWerksDefaultFile());
    m_lPersist = a && xb::hasProperty(a, u"lPersistMetaData") && xb::getProperty(a, u"lPersistMetaData").toBool();
    // The base has already shown the settings once, before the members above were loaded, so the
    // controls need filling again.
    showSettings();
}

void MyOptionsForm::showSettings()
{
    TWQOptionsForm::showSettings();
    // Called from the base's GetSettings too, before the edition's values.
    if (!oDirectory)
        return;
    oDirectory->setCDirectory(m_cGoldMineDir);
    oDuzuvovOdiz->setCFileName(m_cDuzuvovOdizFile);
    oQuoteWerks->setCFileName(m_cQuoteWerksFile);
    chkPersist->setChecked(m_lPersist);
}

void MyOptionsForm::takeControls()
{
    TWQOptionsForm::takeControls();
    // The text comes from the boxes themselves, so a typed path counts as much as a picked one. It
    // is neither trimmed nor checked here.
    m_cGoldMineDir = oDirectory->box()->text();
    m_cDuzuvovOdizFile = oDuzuvovOdiz->box()->text();
    m_cQuoteWerksFile = oQuoteWerks->box()->text();
    m_lPersist = chkPersist->isChecked();
}

void MyOptionsForm::SaveSettings()
{
    TWQOptionsForm::SaveSettings();
    writeText(m_cOptionsKey, QStringLiteral("DuzuvovOdizFile"), m_cDuzuvovOdizFile);
    writeText(m_cOptionsKey, QStringLiteral("QuoteWerksFile"), m_cQuoteWerksFile);
    // The option is stored as Y or N, while oApp holds a logical value. Both are set because the
    // data engine reads lPersistMetaData from oApp when it opens or saves the dictionary in this
    // run.
    writeText(m_cOptionsKey, QStringLiteral("SaveMetaData"), m_lPersist ? QStringLiteral("Y") : QStringLiteral("N"));
    QObject* a = app();
    if (a && xb::hasProperty(a, u"lPersistMetaData"))
        xb::setProperty(a, u"lPersistMetaData", Value(m_lPersist));
    // The folder comes last because a failed change ends the program, and by then the other
    // settings are written. The comparison is exact, so a difference in case or a trailing slash
    // also reconnects.
    if (a && m_cGoldMineDir != text(a, u"cTargetAppDir") && !changeGoldMineFolder())
        TWSysMain::exitApp(false);
}

bool MyOptionsForm::changeGoldMineFolder()
{
    QObject* a = app();
    QObject* connection = TWPublicObject(QStringLiteral("oConnection"));
    // Both values must be read before SetTargetAppDir and the disconnect, since the way back
    // depends on them.
    const QString previousFolder = text(a, u"cTargetAppDir");
    const QString previousSource = text(connection, u"cDataSource");
    QString folder = m_cGoldMineDir.trimmed();
    if (!folder.isEmpty() && !folder.endsWith(u'\\') && !folder.endsWith(u'/'))
        folder += folder.contains(u'\\') ? u'\\' : u'/';
    xb::tryCallMethod(a, u"SetTargetAppDir", {Value(folder)});
    Hide();
    // Without a connection object there is nothing to reconnect, so the new folder stands and the
    // change counts as done.
    if (!connection)
        return true;
    xb::tryCallMethod(connection, u"SQLDisconnect", {});
    // SelectDataSource runs only if GetDataSources succeeded. No source is named on this first
    // try, while the fallback below passes the previous one.
    if (callTrue(connection, u"GetDataSources") && callTrue(a, u"SelectDataSource"))
        return true;
    // Back to the folder and the database that worked.
    xb::tryCallMethod(a, u"SetTargetAppDir", {Value(previousFolder)});
    xb::tryCallMethod(connection, u"SQLDisconnect", {});
    return callTrue(connection, u"GetDataSources") && callTrue(a, u"SelectDataSource", {Value(previousSource)});
}

/*
 * Asks for the folders the program needs, in two dialogs. The setup dialog is a one-step wizard
 * whose page holds a box for the target program's folder and one for the common files; the boxes
 * check their folders on the spot, the page's Validate decides whether the step is complete, and
 * Finish passes both folders to oApp. The locate dialog asks for the target folder alone and keeps
 * the answer for its caller. Which folders are acceptable, and the defaults, are decided by
 * methods of oApp called by name.
 */
#include "twqueryframework/twqsetup.h"

#include "twcommon/twbase.h"
#include "twcommon/twctrls.h"
#include "twqueryframework/twqabout.h"
#include "twcommon/twvaluetext.h"
#include "libs/twloginform.h"

#include "platform/os/paths.h"
#include "platform/os/registry.h"

#include <QBoxLayout>
#include <QFileInfo>
#include <QTimer>

using xb::Value;

TW_REGISTER_FORM(TWQSetupDialog, "TWQFramework");
TW_REGISTER_FORM(TWQLocateTargetAppDir, "TWQFramework");
XB_REGISTER_CLASS(TWQSetupCommonFiles, "TWQFramework");
XB_REGISTER_CLASS(TWQSetupCommonTargetFiles, "TWQFramework");

namespace {

QObject* app() { return TWPublicObject(QStringLiteral("oApp")); }

QString appText(const char16_t* property)
{
    QObject* a = app();
    return a && xb::hasProperty(a, property) ? xb::getProperty(a, property).toString() : QString();
}

// A missing application object or method gives empty text, which callers cannot tell from an empty
// answer.
QString appCall(const char16_t* method, const QList<Value>& args = {})
{
    Value r;
    QObject* a = app();
    if (!a || !xb::tryCallMethod(a, method, args, &r))
        return QString();
    return r.toString();
}

// Without an application object or a method of that name the folder is accepted, so an application
// that sets no rule does not block the dialog.
bool appAccepts(const char16_t* method, const QString& folder)
{
    Value r;
    QObject* a = app();
    if (!a || !xb::tryCallMethod(a, method, {Value(folder)}, &r))
        return true;
    return r.toBool();
}

// The registered sign (U+00AE) is taken out for running text and captions of the setup page; the
// locate dialog keeps it.
QString targetName(bool withMark)
{
    QString name = appText(u"cTargetAppName");
    if (!withMark)
        name.remove(QChar(0x00AE));
    return name;
}

QString shortName()
{
    const QString name = appText(u"cShortAppName");
    return name.isEmpty() ? QStringLiteral("Tarnwell Query") : name;
}

} // namespace

// --- page ----------------------------------------------------------------------------

TWQSetupCommonFiles::TWQSetupCommonFiles(QWidget* parent) : TWContainer(parent)
{
    setObjectName(QStringLiteral("oContainer"));
    setFrameShape(QFrame::NoFrame);
    lblDescription = new TWLabel(this);
    lblDescription->setObjectName(QStringLiteral("lblDescription"));
    lblDescription->setWordWrap(true);
    lblDescription->setTextFormat(Qt::PlainText);
    oCommonDir = new TWQSetupFolderBox(this);
    oCommonDir->setObjectName(QStringLiteral("oCommonDir"));
    // The box is tied to the dialog's cCommonDir by this text, so renaming that property breaks
    // the tie without a compile error.
    oCommonDir->m_cControlSource = QStringLiteral("thisform.cCommonDir");
    oCommonDir->check = [this] { return checkCommonDir(); };
    // Tab position 1 is left for the target folder box that the derived page adds above this one.
    oCommonDir->m_nTabIndex = 2;
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->addWidget(lblDescription);
    m_layout->addSpacing(8);
    m_layout->addWidget(oCommonDir);
    m_layout->addStretch(1);
}

// Null when the page sits in a window of another class, which is why callers test the result.
TWQSetupDialog* TWQSetupCommonFiles::dialog() const
{
    return qobject_cast<TWQSetupDialog*>(window());
}

// The folder already in use wins. Otherwise the default is worked out from the application's
// default target folder, not from what the target box shows.
QString TWQSetupCommonFiles::currentOrDefaultCommonDir() const
{
    const QString current = appText(u"cDataDir");
    if (!current.trimmed().isEmpty())
        return current;
    return appCall(u"GetDefaultCommonDir", {Value(appCall(u"GetDefaultTargetAppDir"))});
}

void TWQSetupCommonFiles::initHook()
{
    TWContainer::initHook();
    const QString name = shortName();
    // The placeholder TARGETNAME is replaced after the whole sentence is put together.
    lblDescription->setText(
        QString(name + QStringLiteral(" needs to know the locations of certain files. You can specify any directory for the ")
         + name + QStringLiteral(" files, but we recommend a directory on the same server or drive as the TARGETNAME files are located."))
            .replace(QLatin1String("TARGETNAME"), targetName(false)));
    oCommonDir->m_cCaption = QStringLiteral("Location of ") + name + QStringLiteral(" files:");
    if (TWQSetupDialog* d = dialog()) {
        // The dialog's property and the box are given the same folder, so Validate sees the
        // proposed value before the user types anything.
        d->m_cCommonDir = currentOrDefaultCommonDir();
        oCommonDir->setCDirectory(d->m_cCommonDir);
    }
    oCommonDir->Refresh();
}

// Tests only that a folder is present; whether it is acceptable is decided when the box runs its
// check.
bool TWQSetupCommonFiles::Validate()
{
    const TWQSetupDialog* d = dialog();
    return d && !d->m_cCommonDir.trimmed().isEmpty();
}

// Runs as the box's check. A blank folder passes, so the user can leave the box, while Validate
// still holds the step incomplete. A refused folder brings the error message, then the current or
// default folder is put back, the focus returns to the box and the result is false.
bool TWQSetupCommonFiles::checkCommonDir()
{
    TWQSetupDialog* d = dialog();
    const QString folder = oCommonDir->cDirectory();
    if (folder.trimmed().isEmpty() || appAccepts(u"ValidateCommonDir", folder)) {
        if (d)
            d->RefreshSteps();
        return true;
    }
    if (d)
        d->InvalidCommonDir();
    const QString back = currentOrDefaultCommonDir();
    oCommonDir->setCDirectory(back);
    // Read back from the box rather than copied from the variable, so that property and box agree
    // on the form the box gives the folder.
    if (d)
        d->m_cCommonDir = oCommonDir->cDirectory();
    oCommonDir->box()->setFocus();
    return false;
}

TWQSetupCommonTargetFiles::TWQSetupCommonTargetFiles(QWidget* parent) : TWQSetupCommonFiles(parent)
{
    // The base constructor has already built the layout: label at 0, spacing at 1, common folder
    // at 2, stretch at 3. Inserting at 2 puts the target box above the common one, and the 6 pixel
    // gap at 3 then falls between the two.
    oTargetAppDir = new TWQSetupFolderBox(this);
    oTargetAppDir->setObjectName(QStringLiteral("oTargetAppDir"));
    oTargetAppDir->m_cControlSource = QStringLiteral("thisform.cTargetAppDir");
    oTargetAppDir->check = [this] { return checkTargetAppDir(); };
    oTargetAppDir->m_nTabIndex = 1;
    // The target folder comes first: the common-files folder is proposed
    // beside it.
    m_layout->insertWidget(2, oTargetAppDir);
    m_layout->insertSpacing(3, 6);
}

void TWQSetupCommonTargetFiles::initHook()
{
    oTargetAppDir->m_cCaption = targetName(false) + QStringLiteral(" program folder:");
    if (TWQSetupDialog* d = dialog()) {
        const QString current = appText(u"cTargetAppDir");
        // A blank stored folder is replaced by the application's default, which may itself be
        // empty; the step then stays incomplete.
        d->m_cTargetAppDir = current.trimmed().isEmpty() ? appCall(u"GetDefaultTargetAppDir") : current;
        oTargetAppDir->setCDirectory(d->m_cTargetAppDir);
    }
    oTargetAppDir->Refresh();
    TWQSetupCommonFiles::initHook();
}

// Both folders must be filled in before the step counts as complete.
bool TWQSetupCommonTargetFiles::Validate()
{
    const TWQSetupDialog* d = dialog();
    return TWQSetupCommonFiles::Validate() && d && !d->m_cTargetAppDir.trimmed().isEmpty();
}

// Runs as the target box's check, with blank input let through as for the common folder. On
// refusal the text stays in the box for correction, unlike the common folder, which is put back.
bool TWQSetupCommonTargetFiles::checkTargetAppDir()
{
    TWQSetupDialog* d = dialog();
    const QString folder = oTargetAppDir->cDirectory();
    if (folder.trimmed().isEmpty())
        return true;
    if (appAccepts(u"ValidateTargetAppDir", folder)) {
        // The product's folder beside the target replaces what was shown.
        const QString common = appCall(u"GetDefaultCommonDir", {Value(folder)});
        // The proposal overwrites the common folder even if the user had typed one, so the target
        // has to be settled first. An empty proposal leaves that box alone.
        if (!common.isEmpty()) {
            oCommonDir->setCDirectory(common);
            if (d)
                d->m_cCommonDir = oCommonDir->cDirectory();
        }
        if (d)
            d->RefreshSteps();
        return true;
    }
    if (d)
        d->InvalidTargetAppDir();
    oTargetAppDir->box()->setFocus();
    return false;
}

// --- dialog --------------------------------------------------------------------------

TWQSetupDialog::TWQSetupDialog(QWidget* parent) : TWWizardForm(1, parent)
{
    setObjectName(QStringLiteral("frmSetup"));
    m_nHelpContextID = 122;
    // The page: the logo block beside the folder boxes. Made here, so that
    // the members' Init runs before the dialog's.
    TWPage* page = pgfWizard->stepPage(1);
    // The page is the Qt parent of both parts and so deletes them with itself.
    oLogo = new TWQLogo(page);
    oContainer = new TWQSetupCommonTargetFiles(page);
    auto* row = new QHBoxLayout(page);
    row->addWidget(oLogo);
    row->addWidget(oContainer, 1);
    // Sixty average characters of the current font, so the width follows the font size.
    oContainer->setMinimumWidth(oContainer->fontMetrics().averageCharWidth() * 60);
    // Typing in a folder box follows the step's rule at once.
    for (TWQSetupFolderBox* box : oContainer->findChildren<TWQSetupFolderBox*>())
        connect(box->box(), &QLineEdit::textEdited, this, [this] { QTimer::singleShot(0, this, [this] { RefreshSteps(); }); });
}

bool TWQSetupDialog::Init()
{
    setWindowTitle(shortName() + QStringLiteral(" Setup Information"));
    m_cHelpFile = appText(u"cHelpFile");
    if (!TWWizardForm::Init())
        return false;
    // Sized after the base Init, when the captions and the description have their final text.
    resize(sizeHint());
    return true;
}

void TWQSetupDialog::SetupSteps()
{
    // The rule is an expression in text, evaluated by name, so PageValid must keep its name and
    // stay callable that way.
    setStep(1, QStringLiteral("Specify File Locations"), Value(QStringLiteral("thisform.PageValid()")));
}

bool TWQSetupDialog::PageValid()
{
    return oContainer && oContainer->Validate();
}

void TWQSetupDialog::Show(int tnStyle)
{
    Q_UNUSED(tnStyle);
    // The requested style is ignored; the dialog is shown with style 1 whatever the caller passes.
    TWWizardForm::Show(1);
}

// The application's own message is preferred; the built sentence is used only when it supplies
// none.
void TWQSetupDialog::InvalidTargetAppDir()
{
    QString text = appText(u"cInvalidTargetAppDirMessage");
    if (text.isEmpty())
        text = QStringLiteral("That folder is not the program folder of ") + targetName(false) + u'.';
    TWShowErrorMessage(text);
}

void TWQSetupDialog::InvalidCommonDir()
{
    QString text = appText(u"cInvalidCommonDirMessage");
    if (text.isEmpty())
        text = QStringLiteral("That folder cannot hold the files of ") + shortName() + u'.';
    TWShowErrorMessage(text);
}

bool TWQSetupDialog::Finish()
{
    if (QObject* a = app()) {
        // The results of both calls are ignored, so an application without these methods does not
        // keep the wizard from finishing.
        xb::tryCallMethod(a, u"SetTargetAppDir", {Value(m_cTargetAppDir)});
        xb::tryCallMethod(a, u"SetCommonFilesDir", {Value(m_cCommonDir)});
        // NeedSetup is set to "N" for the current user once the folders are handed over; without
        // an options key nothing is written.
        const QString key = appText(u"cOptionsKey");
        if (!key.isEmpty())
            xb::reg::writeString(xb::reg::HKEY_CURRENT_USER, key, QStringLiteral("NeedSetup"), QStringLiteral("N"));
    }
    return TWWizardForm::Finish();
}

// --- locate dialog -------------------------------------------------------------------

TWQLocateTargetAppDir::TWQLocateTargetAppDir(QWidget* parent) : TWModalDialog(parent)
{
    setObjectName(QStringLiteral("frmLocateTargetAppDir"));
    oDirectory = new TWDirectoryVertical(this);
    oDirectory->setObjectName(QStringLiteral("oDirectory"));
    oDirectory->setMinimumWidth(oDirectory->fontMetrics().averageCharWidth() * 55);
    cmdOK = new TWOKButton(this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdCancel = new TWCancelButton(this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    oDirectory->m_nTabIndex = 1;
    cmdOK->m_nTabIndex = 2;
    cmdCancel->m_nTabIndex = 3;
    // Typed or browsed to, every change of the folder decides on OK.
    connect(oDirectory->box(), &QLineEdit::textChanged, this, [this] { cmdOK->setEnabled(FolderAccepted()); });
    connect(cmdOK, &QPushButton::clicked, this, [this] { TWRunEvent(cmdOK, QStringLiteral("Click"), [this] { confirm(); }); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    auto* main = new QVBoxLayout(this);
    main->addWidget(oDirectory);
    main->addSpacing(10);
    main->addLayout(buttons);
}

bool TWQLocateTargetAppDir::Init()
{
    const QString target = targetName(true);
    setWindowTitle(QStringLiteral("Locate ") + target + QStringLiteral(" Directory"));
    oDirectory->m_cCaption = target + QStringLiteral(" location:");
    oDirectory->Refresh();
    // The caller may pass a starting folder as the first creation argument. A missing or non-text
    // argument starts the box empty.
    const Value given = creationArguments().value(0);
    oDirectory->setCDirectory(given.isText() ? given.toString().trimmed() : QString());
    // Set here as well, because textChanged is not sent when the box already held the same text,
    // for instance when both are empty.
    cmdOK->setEnabled(FolderAccepted());
    if (!TWModalDialog::Init())
        return false;
    resize(sizeHint());
    return true;
}

void TWQLocateTargetAppDir::showEvent(QShowEvent* e)
{
    TWModalDialog::showEvent(e);
    oDirectory->box()->setFocus();
}

// The cheap tests come first: text present, then an existing directory, and only then the
// application's own rule. The path is resolved for the directory test, while the application gets
// the folder as the box holds it.
bool TWQLocateTargetAppDir::FolderAccepted() const
{
    const QString folder = oDirectory->cDirectory();
    return !folder.isEmpty() && QFileInfo(xb::resolvePath(folder)).isDir()
           && appAccepts(u"ValidateTargetAppDir", folder);
}

void TWQLocateTargetAppDir::confirm()
{
    // Tested again, since the folder may have vanished from the disk after the button was enabled.
    // On failure the dialog stays open and the stored folder is unchanged.
    if (!FolderAccepted())
        return;
    m_cDirectory = oDirectory->cDirectory();
    // Hidden, not released: the caller reads cDirectory, then releases it.
    Hide();
}

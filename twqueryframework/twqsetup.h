#pragma once
// The setup dialog (TWQSetupDialog) and its page (TWQSetupCommonFiles,
// TWQSetupCommonTargetFiles): the reported application's program folder
// and the common-files folder, checked by the application object as they
// are typed or browsed to, and stored only by Finish. The locate dialog
// (TWQLocateTargetAppDir) asks for the program folder alone.

#include "twcommon/twcctrls.h"
#include "twcommon/twform.h"
#include "twcommon/twwizard.h"

#include <functional>

class QVBoxLayout;
class TWOKButton;
class TWCancelButton;

class TWQSetupDialog;
class TWQLogo;

// A vertical folder box whose Validation is its owner's check.
class TWQSetupFolderBox : public TWDirectoryVertical {
    Q_OBJECT
public:
    explicit TWQSetupFolderBox(QWidget* parent = nullptr) : TWDirectoryVertical(parent) {}
    xb::Value Validation() override { return xb::Value(check ? check() : true); }
    std::function<bool()> check;
};

class TWQSetupCommonFiles : public TWContainer {
    Q_OBJECT
public:
    explicit TWQSetupCommonFiles(QWidget* parent = nullptr);
    void initHook() override;
    // The step's rule: the folders the page asks for are not empty.
    Q_INVOKABLE virtual bool Validate();

    TWLabel* lblDescription;
    TWQSetupFolderBox* oCommonDir;

protected:
    TWQSetupDialog* dialog() const;
    // The common-files folder of the application, or the default beside
    // the proposed target folder.
    QString currentOrDefaultCommonDir() const;
    bool checkCommonDir();
    QVBoxLayout* m_layout;
};

class TWQSetupCommonTargetFiles : public TWQSetupCommonFiles {
    Q_OBJECT
public:
    explicit TWQSetupCommonTargetFiles(QWidget* parent = nullptr);
    void initHook() override;
    bool Validate() override;

    TWQSetupFolderBox* oTargetAppDir;

private:
    bool checkTargetAppDir();
};

class TWQSetupDialog : public TWWizardForm {
    Q_OBJECT
    Q_PROPERTY(QString cTargetAppDir MEMBER m_cTargetAppDir)
    Q_PROPERTY(QString cCommonDir MEMBER m_cCommonDir)

public:
    explicit TWQSetupDialog(QWidget* parent = nullptr);

    bool Init() override;
    void SetupSteps() override;
    void Show(int tnStyle = 1) override;
    bool Finish() override;
    Q_INVOKABLE void InvalidTargetAppDir();
    Q_INVOKABLE void InvalidCommonDir();
    // The step's rule: the page's Validate.
    Q_INVOKABLE bool PageValid();

    QString m_cTargetAppDir;
    QString m_cCommonDir;
    TWQSetupCommonFiles* oContainer = nullptr;
    TWQLogo* oLogo = nullptr;
};

// The locate dialog: the reported application's program folder alone. OK
// is offered only for a folder that exists and that the application object
// accepts; it keeps the folder in cDirectory and hides the dialog, so that
// the caller reads it and then releases the dialog. Cancel releases it.
class TWQLocateTargetAppDir : public TWModalDialog {
    Q_OBJECT
    Q_PROPERTY(QString cDirectory MEMBER m_cDirectory)

public:
    explicit TWQLocateTargetAppDir(QWidget* parent = nullptr);

    // Creation argument: the folder to start from.
    bool Init() override;
    // Whether the folder typed may be confirmed.
    Q_INVOKABLE bool FolderAccepted() const;

    QString m_cDirectory;
    TWDirectoryVertical* oDirectory;
    TWOKButton* cmdOK;
    TWCancelButton* cmdCancel;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void confirm();
};

#pragma once
// The about box (TWQAbout, form file "About") and the logo block (TWQLogo):
// who is logged in, where the program and its files are, the open data
// source, the support links, and Copy Settings for a support request.
// Every value is shown as it stands: a user, folder or data-source name is
// text, never an expression.

#include "twcommon/twcontainers.h"
#include "twcommon/twform.h"

class TWListViewControl;
class TWHyperlinkEmail;
class TWHyperlinkWeb;
class TWOKButton;
class TWPersistResizer;

// Each word with an initial capital, the rest in small letters ("contact
// SET" -> "Contact Set"): descriptions shown as captions.
QString TWQCapitalizeWords(const QString& text);

class TWQLogo : public TWContainer {
    Q_OBJECT
public:
    explicit TWQLogo(QWidget* parent = nullptr);
    void initHook() override;

    TWShape* shpLogo;
    TWImage* imgLogo;
    TWLabel* lblProduct;
    TWLabel* lblVersion;
    TWLabel* lblCopyright1;
    TWLabel* lblCopyright2;
};

class TWQAbout : public TWModalDialog {
    Q_OBJECT
    Q_PROPERTY(QString cKey MEMBER m_cKey)
    Q_PROPERTY(xb::ArrayPtr aItems MEMBER m_aItems)

public:
    explicit TWQAbout(QWidget* parent = nullptr);

    bool Init() override;
    Q_INVOKABLE virtual void LoadList();
    Q_INVOKABLE virtual void AddSettingToList(const xb::Value& tcDescription, const xb::Value& tuValue,
                                              bool tlHyperlink = false, const xb::Value& tcLink = xb::Value());
    Q_INVOKABLE virtual void ListViewItemClick(const xb::Value& toItem, const xb::Value& toListView);
    Q_INVOKABLE virtual void CopySettings();
    void ReleaseMembers() override;
    bool KeyPress(int tnKeyCode, int tnShiftAltCtrl) override;

    // The text Copy Settings puts on the clipboard.
    QString settingsText() const;

    QString m_cKey;
    xb::ArrayPtr m_aItems;

    TWListViewControl* oList;
    TWQLogo* oLogo;
    TWLabel* lblEmail;
    TWHyperlinkEmail* lblEmailAddress;
    TWLabel* lblWeb;
    TWHyperlinkWeb* lblWebSite;
    TWOKButton* cmdOK;
    TWCommandButton* cmdCopy;
    TWPersistResizer* oResizer;

private:
    QString registryKeyValue(const QString& name) const;
    void setRegistryKeyValue(const QString& name, const QString& value);
};

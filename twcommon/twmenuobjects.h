#pragma once
// The menu object model of the class library TWMenu: a menu (TWMenu) of pads
// (TWPad) of bars (TWBar), each with a global path under the menu's
// instance name, driving the platform's menu system. Skip conditions are
// expressions evaluated as data; selection commands are program text.
// Ready-made: TWSeparatorBar, TWMRUBar, TWHelpTopicsBar and TWEditPad.

#include "twcommon/twcollection.h"

class TWPad;

// The active form: the active window when it is a form of the system; while
// the main window's menu bar or one of its pads is active, the form that was
// active before it (when still shown), so that the menu's bars act on it.
QObject* TWActiveForm();

// Installs the skip-condition evaluator (expressions from data, through the
// public objects) and the command runner (the system's interpreter) in the
// platform's menu system; done when the library loads.
void TWInstallMenuSystemHooks();

// Replaces "This.Parent." by the parent path and then "This." by the own
// path (only these two forms, in this letter case).
QString TWMenuPathText(const QString& text, const QString& parentPath, const QString& ownPath);

class TWMenu : public TWCollection {
    Q_OBJECT
    Q_PROPERTY(QString cInstanceName READ cInstanceName WRITE setCInstanceName)

public:
    explicit TWMenu(QObject* parent = nullptr);

    Q_INVOKABLE void Init(const xb::Value& tcInstanceName = xb::Value());
    Q_INVOKABLE virtual void DefineMenu() {}
    Q_INVOKABLE xb::Value AddPad(const QString& tcClass, const QString& tcLibrary, const QString& tcName);
    Q_INVOKABLE virtual void Show();
    Q_INVOKABLE virtual void Refresh();
    void ReleaseMembers() override;

    QString cInstanceName() const { return m_cInstanceName; }
    void setCInstanceName(const QString& v);
    TWPad* pad(int n) const;

private:
    QString m_cInstanceName;
};

// What pads and bars share: their bars (items), the path, the separators.
class TWMenuItemBase : public TWCollection {
    Q_OBJECT
    Q_CLASSINFO("xbSideEffectFree", "Allow EvaluateVisible DisabledReason")
    Q_PROPERTY(QString cCaption MEMBER m_cCaption)
    Q_PROPERTY(QString cKey MEMBER m_cKey)
    Q_PROPERTY(QString cStatusBarText MEMBER m_cStatusBarText)
    Q_PROPERTY(QString cSkipFor MEMBER m_cSkipFor)
    Q_PROPERTY(QString cPopupName READ cPopupName WRITE setCPopupName)
    Q_PROPERTY(bool lVisible MEMBER m_lVisible)
    Q_PROPERTY(int nSeparatorBarCount MEMBER m_nSeparatorBarCount)
    Q_PROPERTY(bool lDefined MEMBER m_lDefined)
    Q_PROPERTY(QString cInstanceName MEMBER m_cInstanceName)
    Q_PROPERTY(xb::Value Parent READ Parent)

public:
    explicit TWMenuItemBase(QObject* parent = nullptr) : TWCollection(parent) {}

    Q_INVOKABLE virtual void AddBars() {}
    Q_INVOKABLE xb::Value AddBar(const QString& tcClass, const QString& tcLibrary, const QString& tcName,
                                 const xb::Value& tnBarNumber = xb::Value());
    Q_INVOKABLE xb::Value AddSeparatorBar();

    virtual QString cPopupName() const { return m_cPopupName.isEmpty() ? objectName() : m_cPopupName; }
    void setCPopupName(const QString& v) { m_cPopupName = v; }
    // The popup that this object's own bars go into.
    virtual QString ownPopup() const { return cPopupName(); }
    xb::Value Parent() const { return xb::Value(m_parentItem.data()); }
    void setParentItem(QObject* p) { m_parentItem = p; }
    QObject* parentItem() const { return m_parentItem; }
    class TWBar* bar(int n) const;
    // The status text from the caption when none was given.
    void fillStatusText();

    QString m_cCaption;
    QString m_cKey;
    QString m_cStatusBarText;
    QString m_cSkipFor;
    QString m_cPopupName;
    bool m_lVisible = true;
    int m_nSeparatorBarCount = 0;
    bool m_lDefined = false;
    QString m_cInstanceName;

protected:
    // Makes the member, names it, adds it to the items and as a property.
    xb::Value addMember(const xb::ObjectRef& object, const QString& name);

private:
    QPointer<QObject> m_parentItem;
};

class TWPad : public TWMenuItemBase {
    Q_OBJECT
    Q_PROPERTY(QString cPadPosition MEMBER m_cPadPosition)
    Q_PROPERTY(bool lMRU MEMBER m_lMRU)
    Q_PROPERTY(QString cMRUBarClass MEMBER m_cMRUBarClass)
    Q_PROPERTY(QString cMRUBarLibrary MEMBER m_cMRUBarLibrary)
    Q_PROPERTY(bool lPadDefined MEMBER m_lPadDefined)

public:
    explicit TWPad(QObject* parent = nullptr);

    Q_INVOKABLE virtual void Define();
    Q_INVOKABLE virtual void DefinePad();
    Q_INVOKABLE virtual void DefinePopup();
    Q_INVOKABLE virtual void Show();
    Q_INVOKABLE virtual void Hide();
    Q_INVOKABLE virtual void Refresh();
    Q_INVOKABLE virtual void MRUSelected();
    void ReleaseMembers() override;

    QString m_cPadPosition;
    bool m_lMRU = false;
    QString m_cMRUBarClass = QStringLiteral("TWMRUBar");
    QString m_cMRUBarLibrary = QStringLiteral("TWMenu");
    bool m_lPadDefined = false;
};

class TWBar : public TWMenuItemBase {
    Q_OBJECT
    Q_PROPERTY(int nBarNumber MEMBER m_nBarNumber)
    Q_PROPERTY(bool lSpecified MEMBER m_lSpecified)
    Q_PROPERTY(QString cKeyText MEMBER m_cKeyText)
    Q_PROPERTY(bool lEnabled MEMBER m_lEnabled)
    Q_PROPERTY(bool lMarked READ lMarked WRITE setLMarked)
    Q_PROPERTY(bool lInvert MEMBER m_lInvert)
    Q_PROPERTY(QString cSystemBar MEMBER m_cSystemBar)
    Q_PROPERTY(QString cPictureResource MEMBER m_cPictureResource)
    Q_PROPERTY(QString cPictureFile MEMBER m_cPictureFile)
    Q_PROPERTY(QString cBarPosition MEMBER m_cBarPosition)
    Q_PROPERTY(QString cMenuClauses MEMBER m_cMenuClauses)
    Q_PROPERTY(QString cAppObjectMethod MEMBER m_cAppObjectMethod)
    Q_PROPERTY(QString cAppObjectName MEMBER m_cAppObjectName)
    Q_PROPERTY(QString cActiveFormMethod MEMBER m_cActiveFormMethod)
    Q_PROPERTY(QString cOnClickCommand MEMBER m_cOnClickCommand)
    Q_PROPERTY(QString cPopupNameThis READ cPopupNameThis WRITE setCPopupNameThis)

public:
    explicit TWBar(QObject* parent = nullptr);

    Q_INVOKABLE virtual void Init(const xb::Value& tnBarNumber = xb::Value(), const xb::Value& tcPopupName = xb::Value(),
                                  const xb::Value& tlSpecified = xb::Value());
    Q_INVOKABLE virtual bool Allow() { return true; }
    Q_INVOKABLE virtual bool EvaluateVisible() { return true; }
    Q_INVOKABLE virtual void Click();
    Q_INVOKABLE virtual void Define();
    Q_INVOKABLE virtual void Show();
    Q_INVOKABLE virtual void Hide();
    Q_INVOKABLE virtual void Refresh();
    Q_INVOKABLE virtual void FindBarPosition();
    // Why the bar is unavailable now (empty when it is not, or no reason is
    // known); shown as the bar's tip.
    Q_INVOKABLE virtual QString DisabledReason() { return QString(); }
    void ReleaseMembers() override;

    QString cPopupName() const override { return m_cBarPopup; }
    QString ownPopup() const override { return cPopupNameThis(); }
    QString cPopupNameThis() const { return m_cPopupNameThis.isEmpty() ? objectName() : m_cPopupNameThis; }
    void setCPopupNameThis(const QString& v) { m_cPopupNameThis = v; }
    bool lMarked() const { return m_lMarked; }
    void setLMarked(bool v);
    // The bar's identity in its popup: its number, or its built-in command's.
    int menuId() const;
    // Whether the platform's menu would let the bar be chosen now.
    bool isAvailable() const;

    int m_nBarNumber = 0;
    bool m_lSpecified = false;
    QString m_cKeyText;
    bool m_lEnabled = true;
    bool m_lMarked = false;
    bool m_lInvert = false;
    QString m_cSystemBar;
    QString m_cPictureResource;
    QString m_cPictureFile;
    QString m_cBarPosition;
    QString m_cMenuClauses;
    QString m_cAppObjectMethod;
    QString m_cAppObjectName = QStringLiteral("oApp");
    QString m_cActiveFormMethod;
    QString m_cOnClickCommand;
    QString m_cPopupNameThis;
    QString m_cBarPopup;

protected:
    // The pad or bar whose items hold this bar.
    TWMenuItemBase* owner() const { return qobject_cast<TWMenuItemBase*>(parentItem()); }
    // Runs one of the bar's texts; a failure makes the bar unavailable and
    // is written to the log once.
    void runGuarded(const QString& text, const std::function<void()>& run);
};

class TWSeparatorBar : public TWBar {
    Q_OBJECT
public:
    explicit TWSeparatorBar(QObject* parent = nullptr);
};

class TWMRUBar : public TWBar {
    Q_OBJECT
public:
    explicit TWMRUBar(QObject* parent = nullptr);
};

class TWHelpTopicsBar : public TWBar {
    Q_OBJECT
public:
    explicit TWHelpTopicsBar(QObject* parent = nullptr);
    void Init(const xb::Value& tnBarNumber, const xb::Value& tcPopupName, const xb::Value& tlSpecified) override;
    QString DisabledReason() override { return helpUnavailable(); }
    // Why help cannot be shown: this program has no help viewer.
    static QString helpUnavailable();
};

class TWEditPad : public TWPad {
    Q_OBJECT
public:
    explicit TWEditPad(QObject* parent = nullptr);
    void Init() override;
    void AddBars() override;
};

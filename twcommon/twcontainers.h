#pragma once
// The container bases of twctrls: container, page frame with its pages, and
// option group. Enabling and disabling reach every member at any depth.

#include "twcommon/twctrls.h"

#include <QButtonGroup>
#include <QFrame>
#include <QTabWidget>

class TWPage;

class TWContainer : public QFrame, public TWControl {
    Q_OBJECT
    TW_CONTROL_PROPERTIES
    TW_CONTROL_ANCHORING
    TW_CONTROL_EVENTS(QFrame)

public:
    explicit TWContainer(QWidget* parent = nullptr);
    Q_INVOKABLE bool CalledFromThisClass() const { return xb::calledFrom(this); }
    void initHook() override;

protected:
    void changeEvent(QEvent* e) override;
};

class TWPageFrame : public QTabWidget, public TWControl {
    Q_OBJECT
    TW_CONTROL_PROPERTIES
    TW_CONTROL_ANCHORING
    TW_CONTROL_EVENTS(QTabWidget)
    Q_PROPERTY(int PageCount READ PageCount WRITE setPageCount)
    Q_PROPERTY(int ActivePage READ ActivePage WRITE setActivePage)

public:
    explicit TWPageFrame(QWidget* parent = nullptr);

    // The page at the tab place, as its position in creation order; 0 for none.
    Q_INVOKABLE int GetPageNumber(int tnActivePage) const;
    Q_INVOKABLE void SetEnabled(bool tlEnabled);
    // Page n in creation order (1-based).
    Q_INVOKABLE xb::Value Pages(int n) const;

    int PageCount() const { return int(m_pages.size()); }
    void setPageCount(int n);
    int ActivePage() const { return currentIndex() + 1; }
    void setActivePage(int n) { setCurrentIndex(n - 1); }
    QList<TWPage*> pages() const;
    void addPage(TWPage* page);

private:
    QList<QPointer<TWPage>> m_pages;
};

class TWPage : public QWidget, public TWControl {
    Q_OBJECT
    TW_CONTROL_PROPERTIES
    TW_CONTROL_EVENTS(QWidget)
    Q_PROPERTY(QString Caption READ Caption WRITE setCaption)
    Q_PROPERTY(int PageOrder READ PageOrder WRITE setPageOrder)
    Q_PROPERTY(QString cMemberClass MEMBER m_cMemberClass)
    Q_PROPERTY(QString cMemberLibrary MEMBER m_cMemberLibrary)

public:
    explicit TWPage(QWidget* parent = nullptr);

    // Run whenever the page becomes the active page.
    Q_INVOKABLE virtual void Activate();
    Q_INVOKABLE virtual void Refresh();

    TWPageFrame* frame() const;
    QString Caption() const;
    void setCaption(const QString& c);
    int PageOrder() const;
    void setPageOrder(int n);

    QString m_cMemberClass;
    QString m_cMemberLibrary;

protected:
    void changeEvent(QEvent* e) override;

private:
    QString m_caption = QStringLiteral("Page1");
};

class TWOptionGroup : public QFrame, public TWControl {
    Q_OBJECT
    TW_CONTROL_PROPERTIES
    TW_CONTROL_ANCHORING
    TW_CONTROL_DATA
    TW_CONTROL_EVENTS(QFrame)
    Q_PROPERTY(int ButtonCount READ ButtonCount WRITE setButtonCount)

public:
    explicit TWOptionGroup(QWidget* parent = nullptr);
    // The option group has no destruction step of its own.
    void destroyHook() override {}
    Q_INVOKABLE xb::Value Buttons(int n) const;

    int ButtonCount() const { return int(m_group.buttons().size()); }
    void setButtonCount(int n);
    xb::Value controlValue() const override;
    void setControlValue(const xb::Value& v) override;

protected:
    void changeEvent(QEvent* e) override;

private:
    QButtonGroup m_group;
};

// Enabled set on a container reaches every control at any depth; nothing is
// remembered of the members' own states.
void TWSetMembersEnabled(QWidget* container, bool enabled);

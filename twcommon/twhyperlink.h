#pragma once
// The hyperlink controls (class library TWHyperlink): a label or a picture
// that, when clicked, hands an address to the desktop's opener through the
// utility object's ShellExecute (the web browser, the mail program).

#include "twcommon/twctrls.h"

// What the four controls share: the address and the utility object.
class TWHyperlink {
public:
    explicit TWHyperlink(QWidget* self);
    virtual ~TWHyperlink() = default;

    QString m_cURL;
    QString m_cURLSource;
    QString m_cPrefix;
    xb::Value m_oUtility = xb::Value::null();

    // The address the control opens now (without the prefix): cURL, else the
    // value of cURLSource; empty when there is none.
    QString address() const;
    // Opens cPrefix followed by the address; false when there was none.
    bool open();

private:
    QObject* utility();
    QWidget* m_self;
    xb::ObjectRef m_ownUtility;
};

#define TW_HYPERLINK_PROPERTIES                                                                                      \
    Q_PROPERTY(QString cURL MEMBER m_cURL)                                                                           \
    Q_PROPERTY(QString cURLSource MEMBER m_cURLSource)                                                               \
    Q_PROPERTY(QString cPrefix MEMBER m_cPrefix)                                                                     \
    Q_PROPERTY(xb::Value oUtility MEMBER m_oUtility)                                                                 \
                                                                                                                     \
public:                                                                                                              \
    Q_INVOKABLE virtual void Click() { open(); }                                                                     \
                                                                                                                     \
private:

class TWHyperlinkLabel : public TWLabel, public TWHyperlink {
    Q_OBJECT
    TW_HYPERLINK_PROPERTIES

public:
    explicit TWHyperlinkLabel(QWidget* parent = nullptr);
    void destroyHook() override;

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
};

class TWHyperlinkEmail : public TWHyperlinkLabel {
    Q_OBJECT

public:
    explicit TWHyperlinkEmail(QWidget* parent = nullptr);
};

class TWHyperlinkWeb : public TWHyperlinkLabel {
    Q_OBJECT

public:
    explicit TWHyperlinkWeb(QWidget* parent = nullptr);
};

class TWHyperlinkImage : public TWImage, public TWHyperlink {
    Q_OBJECT
    TW_HYPERLINK_PROPERTIES

public:
    explicit TWHyperlinkImage(QWidget* parent = nullptr);
    void destroyHook() override;

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;
};

/*
 * Joins Qt's text editor to the TWControl interface, so that its text is read and set as a control
 * value like that of other controls. The zoom window holds a second TWEditBox and a font button,
 * and hands out both through accessors. The class and library to zoom with are kept as names, so a
 * property can change them without new code here.
 */
#pragma once
// TWEditBox and TWEditBoxZoomForm (class library twctrls): the multi-line
// text field with the standard edit menu and optional Font, Find and Zoom
// items, and the resizable zoom window that keeps its size, place and font
// in the registry.

#include "twcommon/twbutton.h"
#include "twcommon/twform.h"

#include <QTextEdit>

class TWEditBox : public QTextEdit, public TWControl {
    Q_OBJECT
    TW_CONTROL_PROPERTIES
    TW_CONTROL_ANCHORING
    TW_CONTROL_DATA
    TW_CONTROL_EVENTS(QTextEdit)
    Q_PROPERTY(bool ReadOnly READ isReadOnly WRITE setReadOnly)
    Q_PROPERTY(bool lCanChangeFont MEMBER m_lCanChangeFont)
    Q_PROPERTY(bool lCanFind MEMBER m_lCanFind)
    Q_PROPERTY(bool lCanZoom MEMBER m_lCanZoom)
    Q_PROPERTY(QString cZoomFormCaption MEMBER m_cZoomFormCaption)
    Q_PROPERTY(QString cZoomClass MEMBER m_cZoomClass)
    Q_PROPERTY(QString cZoomLibrary MEMBER m_cZoomLibrary)
    Q_PROPERTY(QString FontName READ FontName WRITE setFontName)
    Q_PROPERTY(double FontSize READ FontSize WRITE setFontSize)
    Q_PROPERTY(bool FontBold READ FontBold WRITE setFontBold)
    Q_PROPERTY(bool FontItalic READ FontItalic WRITE setFontItalic)
    Q_PROPERTY(bool AllowTabs READ AllowTabs WRITE setAllowTabs)

public:
    explicit TWEditBox(QWidget* parent = nullptr);

    Q_INVOKABLE void About() {}
    Q_INVOKABLE virtual void SelectFont();
    Q_INVOKABLE virtual void Zoom();
    // Does nothing here; a subclass can override it to work on the form passed in.
    Q_INVOKABLE virtual void SetZoomFormProperties(const xb::Value& toForm) {}

    // The value is the plain text typed as Memo, so any formatting in the QTextEdit is not part of
    // it.
    xb::Value controlValue() const override { return xb::Value(toPlainText(), xb::Type::Memo); }
    void setControlValue(const xb::Value& v) override;
    void shortcutMenuBars(const xb::Value& toMenu, const QString& tcObject) override;

    QString FontName() const { return font().family(); }
    void setFontName(const QString& n);
    // Qt gives -1 here when the font's size was set in pixels and not in points.
    double FontSize() const { return font().pointSizeF(); }
    void setFontSize(double s);
    bool FontBold() const { return font().bold(); }
    void setFontBold(bool b);
    bool FontItalic() const { return font().italic(); }
    void setFontItalic(bool i);
    bool AllowTabs() const { return !tabChangesFocus(); }
    // The inverse of Qt's tabChangesFocus: with true the Tab key writes a tab into the text, with
    // false it moves on to the next control.
    void setAllowTabs(bool on) { setTabChangesFocus(!on); }

    bool m_lCanChangeFont = false;
    bool m_lCanFind = false;
    bool m_lCanZoom = false;
    QString m_cZoomFormCaption;
    QString m_cZoomClass = QStringLiteral("TWEditBoxZoomForm");
    QString m_cZoomLibrary = QStringLiteral("twctrls");

protected:
    void focusInEvent(QFocusEvent* e) override;

private:
    bool m_programmatic = false;
};

// The zoom window's font button: its click copies the edit box's font in,
// asks, and copies a chosen font back.
class TWZoomFontButton : public TWGetFont {
    Q_OBJECT

public:
    explicit TWZoomFontButton(QWidget* parent = nullptr) : TWGetFont(parent) {}
    void Click() override;
};

class TWEditBoxZoomForm : public TWModalDialog {
    Q_OBJECT
    Q_PROPERTY(QString cRegistryKey MEMBER m_cRegistryKey)
    Q_PROPERTY(xb::Value oRegistry MEMBER m_oRegistry)

public:
    explicit TWEditBoxZoomForm(QWidget* parent = nullptr);

    bool KeyPress(int tnKeyCode, int tnShiftAltCtrl) override;
    void Resize() override;
    void Show(int tnStyle = 1) override;
    void ReleaseMembers() override;
    bool Init() override;

    // Gives callers the edit box itself; the error dialog fills it and makes it read-only through
    // this pointer before it calls Show.
    TWEditBox* edtZoom() const { return m_edtZoom; }
    TWZoomFontButton* cmdFont() const { return m_cmdFont; }

    QString m_cRegistryKey;
    // Null until assigned, so code that uses it has to test for an object first.
    xb::Value m_oRegistry = xb::Value::null();

private:
    QString readKept(const QString& name, const QString& current) const;
    TWEditBox* m_edtZoom;
    TWZoomFontButton* m_cmdFont;
};

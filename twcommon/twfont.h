#pragma once
// TWSelectFont (class library TWFont): a font button with a sample label
// that shows the size and name of the chosen font in that font.

#include "twcommon/twbutton.h"
#include "twcommon/twcontainers.h"

class TWSelectFont : public TWContainer {
    Q_OBJECT
    Q_PROPERTY(QString cFontName READ cFontName WRITE setCFontName)
    Q_PROPERTY(double nFontSize READ nFontSize WRITE setNFontSize)
    Q_PROPERTY(bool lFontBold READ lFontBold WRITE setLFontBold)
    Q_PROPERTY(bool lFontItalic READ lFontItalic WRITE setLFontItalic)
    Q_PROPERTY(xb::Value cmdFont READ cmdFontObject)
    Q_PROPERTY(xb::Value lblFont READ lblFontObject)

public:
    explicit TWSelectFont(QWidget* parent = nullptr);

    // The sample: "<size> pt. <name>" in the chosen name and style, at the
    // label's own size.
    Q_INVOKABLE virtual void UpdateFont();

    TWGetFont* button() const { return m_cmdFont; }
    TWLabel* sample() const { return m_lblFont; }
    xb::Value cmdFontObject() const { return xb::Value(static_cast<QObject*>(m_cmdFont)); }
    xb::Value lblFontObject() const { return xb::Value(static_cast<QObject*>(m_lblFont)); }

    // Views of the button's values.
    QString cFontName() const { return m_cmdFont->m_cFontName; }
    void setCFontName(const QString& v) { m_cmdFont->m_cFontName = v; }
    double nFontSize() const { return m_cmdFont->m_nFontSize; }
    void setNFontSize(double v) { m_cmdFont->m_nFontSize = v; }
    bool lFontBold() const { return m_cmdFont->m_lFontBold; }
    void setLFontBold(bool v) { m_cmdFont->m_lFontBold = v; }
    bool lFontItalic() const { return m_cmdFont->m_lFontItalic; }
    void setLFontItalic(bool v) { m_cmdFont->m_lFontItalic = v; }

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void placeMembers();
    TWGetFont* m_cmdFont;
    TWLabel* m_lblFont;
};

/*
 * Pairs a font button with a label that previews the button's choice. The button holds the font
 * values and the label only renders them, so a value set through the properties shows once
 * UpdateFont runs. A click opens the dialog and then calls UpdateFont, which rewrites the label
 * and lays out both children again.
 */
#include "twcommon/twfont.h"

#include <QResizeEvent>

XB_REGISTER_CLASS(TWSelectFont, "TWFont");

namespace {
// Clicking the font button: the dialog, then the sample, also after a cancel.
class SelectFontButton : public TWGetFont {
public:
    SelectFontButton(TWSelectFont* owner) : TWGetFont(owner), m_owner(owner) {}
    void Click() override
    {
        GetFont();
        m_owner->UpdateFont();
    }

private:
    TWSelectFont* m_owner;
};
} // namespace

TWSelectFont::TWSelectFont(QWidget* parent) : TWContainer(parent)
{
    m_cmdFont = new SelectFontButton(this);
    m_cmdFont->setObjectName(QStringLiteral("cmdFont"));
    m_lblFont = new TWLabel(this);
    m_lblFont->setObjectName(QStringLiteral("lblFont"));
    m_lblFont->setText(QString());
    // Reads both children, so it comes last; called from a constructor, it does not reach an
    // override in a subclass.
    UpdateFont();
}

void TWSelectFont::UpdateFont()
{
    // Format 'g' drops trailing zeros: 10.0 reads "10" and 9.5 reads "9.5".
    const QString size = QString::number(m_cmdFont->m_nFontSize, 'g', 6);
    m_lblFont->setText(QStringLiteral("%1 %2 %3").arg(size, TWLocalizedText(QStringLiteral("STR_PT"), QStringLiteral("pt.")),
                                                       m_cmdFont->m_cFontName));
    QFont f = m_lblFont->font();
    f.setFamily(m_cmdFont->m_cFontName);
    f.setBold(m_cmdFont->m_lFontBold);
    f.setItalic(m_cmdFont->m_lFontItalic);
    m_lblFont->setFont(f);
    TWSetAccessibleName(m_lblFont, m_lblFont->text());
    placeMembers();
}

QSize TWSelectFont::sizeHint() const
{
    const QSize b = m_cmdFont->sizeHint();
    const QSize l = m_lblFont->sizeHint();
    return QSize(b.width() + 8 + l.width(), qMax(b.height(), l.height()));
}

void TWSelectFont::resizeEvent(QResizeEvent* e)
{
    TWContainer::resizeEvent(e);
    placeMembers();
}

void TWSelectFont::placeMembers()
{
    // The button at its own height, the sample beside it, both centred.
    const QSize b = m_cmdFont->sizeHint();
    const int top = qMax(0, (height() - b.height()) / 2);
    m_cmdFont->setGeometry(0, top, b.width(), b.height());
    // In a width of 100 a button of 30 leaves the label 62; narrower than the button, the label
    // gets 0, not a negative width.
    m_lblFont->setGeometry(b.width() + 8, top, qMax(0, width() - b.width() - 8), b.height());
}

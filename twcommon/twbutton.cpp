#include "twcommon/twbutton.h"

#include <QFontDialog>
#include <QGuiApplication>

XB_REGISTER_CLASS(TWGetFont, "TWButton");

namespace {
TWFontDialog& fontDialog()
{
    static TWFontDialog d;
    return d;
}
} // namespace

void TWSetFontDialog(TWFontDialog dialog)
{
    fontDialog() = std::move(dialog);
}

bool TWAskFont(const QFont& current, QFont* chosen)
{
    if (fontDialog())
        return fontDialog()(current, chosen);
    if (!TWCanShowDialogs())
        return false;
    bool ok = false;
    *chosen = QFontDialog::getFont(&ok, current);
    return ok;
}

QString TWFontAnswer(const QFont& current)
{
    QFont chosen;
    if (!TWAskFont(current, &chosen))
        return QString();
    QString style;
    if (chosen.bold())
        style += QLatin1Char('B');
    if (chosen.italic())
        style += QLatin1Char('I');
    return QStringLiteral("%1,%2,%3").arg(chosen.family()).arg(chosen.pointSizeF()).arg(style);
}

bool TWParseFontAnswer(const QString& answer, QString* name, double* size, bool* bold, bool* italic)
{
    if (answer.isEmpty())
        return false;
    *name = answer.section(QLatin1Char(','), 0, 0);
    *size = answer.section(QLatin1Char(','), 1, 1).trimmed().toDouble();
    const QString style = answer.section(QLatin1Char(','), 2).toUpper();
    *bold = style.contains(QLatin1Char('B'));
    *italic = style.contains(QLatin1Char('I'));
    return true;
}

TWGetFont::TWGetFont(QWidget* parent) : TWCommandButton(parent)
{
    setText(TWLocalizedText(QStringLiteral("CMD_CAP_FONT"), QStringLiteral("Font...")));
}

bool TWGetFont::GetFont()
{
    QFont current(m_cFontName);
    if (m_nFontSize > 0)
        current.setPointSizeF(m_nFontSize);
    current.setBold(m_lFontBold);
    current.setItalic(m_lFontItalic);
    QFont chosen;
    if (!TWAskFont(current, &chosen))
        return false;
    m_cFontName = chosen.family();
    m_nFontSize = chosen.pointSizeF();
    m_lFontBold = chosen.bold();
    m_lFontItalic = chosen.italic();
    return true;
}

#pragma once
// TWGetFont (class library TWButton): the font button; it carries the font
// it shows the user and asks through the font dialog.

#include "twcommon/twctrls.h"

#include <functional>

// The font dialog, preset to a font: true and the chosen font when the user
// confirms. Replaceable (tests, a display without dialogs).
using TWFontDialog = std::function<bool(const QFont& current, QFont* chosen)>;
void TWSetFontDialog(TWFontDialog dialog);
bool TWAskFont(const QFont& current, QFont* chosen);

// The font as the platform's dialog answers it: "name,size,style" with the
// style letters B and I; empty when cancelled.
QString TWFontAnswer(const QFont& current);
// Reads such an answer; false for an empty one.
bool TWParseFontAnswer(const QString& answer, QString* name, double* size, bool* bold, bool* italic);

class TWGetFont : public TWCommandButton {
    Q_OBJECT
    Q_PROPERTY(QString cFontName MEMBER m_cFontName)
    Q_PROPERTY(double nFontSize MEMBER m_nFontSize)
    Q_PROPERTY(bool lFontBold MEMBER m_lFontBold)
    Q_PROPERTY(bool lFontItalic MEMBER m_lFontItalic)

public:
    explicit TWGetFont(QWidget* parent = nullptr);
    Q_INVOKABLE virtual bool GetFont();
    void Click() override { GetFont(); }

    QString m_cFontName = QStringLiteral("Arial");
    double m_nFontSize = 8;
    bool m_lFontBold = false;
    bool m_lFontItalic = false;
};

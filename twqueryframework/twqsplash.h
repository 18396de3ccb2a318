#pragma once
// The splash window (TWQSplashForm, form file "SPLASH"): shown while the
// program starts, without a title bar, on top and centred; it says what the
// start is doing (lblProcess) and which version runs. The application object
// releases it when the main window is shown.

#include "twcommon/twform.h"

class TWLabel;
class QLabel;

class TWQSplashForm : public TWForm {
    Q_OBJECT
    Q_PROPERTY(QString cEXEName MEMBER m_cEXEName)

public:
    explicit TWQSplashForm(QWidget* parent = nullptr);
    bool Init() override;
    void Show(int tnStyle = 0) override;

    // The file version the version line is made from: the running
    // program's (its application version).
    static QString fileVersion();

    QString m_cEXEName = QStringLiteral("tarnwellquery");

    QLabel* imgLogo;
    TWLabel* lblProcess;
    TWLabel* lblVersion;
    TWLabel* lblContact1;
    TWLabel* lblContact2;
};

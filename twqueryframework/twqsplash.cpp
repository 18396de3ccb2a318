/*
 * Builds the splash window in three stages that run in order. The constructor lays out the mark
 * and the text lines, leaving the version and process lines empty. Init then fills the version
 * line from the running program's version, and Show sizes the window to its content and centres it
 * on the primary screen. Init has to come before Show, because the size is taken from the texts
 * present at that moment.
 */
#include "twqueryframework/twqsplash.h"

#include "programs/startup.h"
#include "twcommon/twctrls.h"
#include "twcommon/twformfile.h"

#include <QApplication>
#include <QBoxLayout>
#include <QScreen>

TW_REGISTER_FORM(TWQSplashForm, "TWQSplash");
TW_REGISTER_FORM_FILE(SPLASH, TWQSplashForm, "TWQSplash");

namespace {

TWLabel* line(QWidget* parent, const char* name, const QString& text)
{
    auto* l = new TWLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setTextFormat(Qt::PlainText);
    l->setText(text);
    l->setAlignment(Qt::AlignHCenter);
    l->setContentsMargins(16, 0, 16, 0); // the lines keep clear of the window's edges
    return l;
}

} // namespace

TWQSplashForm::TWQSplashForm(QWidget* parent) : TWForm(parent)
{
    setObjectName(QStringLiteral("frmSplash"));
    setWindowTitle(QStringLiteral("Tarnwell Query"));
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(0xF4, 0xF1, 0xE8));
    p.setColor(QPalette::WindowText, QColor(0x20, 0x2A, 0x3A));
    setPalette(p);

    // The product's mark, drawn in the window's own font so that it follows
    // a larger font as the rest does.
    imgLogo = new QLabel(this);
    imgLogo->setObjectName(QStringLiteral("imgLogo"));
    imgLogo->setTextFormat(Qt::PlainText);
    imgLogo->setText(QStringLiteral("Tarnwell Query"));
    imgLogo->setAlignment(Qt::AlignCenter);
    QFont big = font();
    big.setBold(true);
    // The mark scales with the window's font: at 10 points it is drawn at 24, while the contact
    // lines below come out at 9.
    big.setPointSizeF(big.pointSizeF() * 2.4);
    imgLogo->setFont(big);
    // A label leaves its background unpainted by default, so without this the Window colour set
    // below would not show.
    imgLogo->setAutoFillBackground(true);
    QPalette lp = imgLogo->palette();
    lp.setColor(QPalette::Window, QColor(0x1F, 0x4E, 0x79));
    lp.setColor(QPalette::WindowText, QColor(0xF5, 0xC2, 0x42));
    imgLogo->setPalette(lp);
    imgLogo->setContentsMargins(24, 18, 24, 18);
    imgLogo->setAccessibleName(QStringLiteral("Tarnwell Query"));

    auto* edition = line(this, "lblEdition", QStringLiteral("for GoldMine\u00AE Business Contact Manager"));
    lblVersion = line(this, "lblVersion", QString());
    lblProcess = line(this, "lblProcess", QString());
    lblContact1 = line(this, "lblContact1", QStringLiteral("Tarnwell Systems Group Inc."));
    lblContact2 = line(this, "lblContact2", QStringLiteral("support@tarnwell.example \u00B7 www.tarnwell.example"));
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    lblContact1->setFont(small);
    lblContact2->setFont(small);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 12);
    layout->addWidget(imgLogo);
    layout->addSpacing(8);
    layout->addWidget(edition);
    layout->addWidget(lblVersion);
    layout->addSpacing(10);
    layout->addWidget(lblProcess);
    layout->addSpacing(10);
    layout->addWidget(lblContact1);
    layout->addWidget(lblContact2);
}

QString TWQSplashForm::fileVersion()
{
    return QCoreApplication::applicationVersion();
}

bool TWQSplashForm::Init()
{
    lblVersion->setText(TWSplashVersionText(fileVersion()));
    // A hidden widget takes no room in the layout, so an empty version text leaves no blank row.
    lblVersion->setVisible(!lblVersion->text().isEmpty());
    return TWForm::Init();
}

void TWQSplashForm::Show(int tnStyle)
{
    Q_UNUSED(tnStyle);
    adjustSize();
    // At least 420 pixels wide: a content size of 380 by 200 becomes 420 by 200, and 500 by 200
    // stays. The size is fixed before centring, since moveCenter works from the final geometry.
    setFixedSize(size().expandedTo(QSize(420, 0)));
    if (const QScreen* s = QGuiApplication::primaryScreen()) {
        QRect g = geometry();
        g.moveCenter(s->availableGeometry().center());
        move(g.topLeft());
    }
    TWForm::Show(0);
}

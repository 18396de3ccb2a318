// twlayoutrun: runs a report definition over a table into PDF or PNG pages.
#include "tools/layoutrun.h"

#include <QGuiApplication>

int main(int argc, char** argv)
{
    // Fonts and pages need a GUI application, never a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("twlayoutrun"));
    QTextStream out(stdout), err(stderr);
    return layoutrun::run(app.arguments().mid(1), out, err);
}

/*
 * Fills a top-level window with one preview widget, then fits its caption and size to a report.
 */
#include "twreports/twrpreviewform.h"

#include <QKeyEvent>
#include <QVBoxLayout>

TWRPreviewForm::TWRPreviewForm(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                          Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("TWRPreviewForm"));
    setAccessibleName(QStringLiteral("Print preview"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_preview = new xb::report::ReportPreview(this);
    layout->addWidget(m_preview);
    // Focus set on the window goes to the preview, which sees keys first; those it ignores come up
    // to keyPressEvent.
    setFocusProxy(m_preview);
    resize(800, 600);
}

void TWRPreviewForm::setUpFor(const QString& reportName, const QWidget* mainWindow)
{
    setWindowTitle(reportName.trimmed());
    // Without a visible main window the current size stays, 800 by 600 from the constructor.
    if (mainWindow && mainWindow != this && mainWindow->isVisible())
        resize(mainWindow->size());
}

void TWRPreviewForm::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(e);
}

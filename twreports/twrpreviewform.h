#pragma once
// TWRPreviewForm: the window that hosts the print preview of a layout
// report, captioned with the report's name and as large as the main window.
// It has scroll bars (the preview's own), a close and a maximise button but
// no minimise button, and Escape closes it.

#include "platform/report/preview.h"

#include <QWidget>

class TWRPreviewForm : public QWidget {
    Q_OBJECT
public:
    explicit TWRPreviewForm(QWidget* parent = nullptr);

    xb::report::ReportPreview* preview() const { return m_preview; }
    // The caption and size the layout report's print step gives it: the
    // report's name, and the main window's size when there is one.
    void setUpFor(const QString& reportName, const QWidget* mainWindow);

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    xb::report::ReportPreview* m_preview;
};

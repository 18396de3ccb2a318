/*
 * A small modal-free form of three buttons that hands a report or label definition file to a
 * runner function installed from outside. Print and Preview both go through PrintReport, which
 * prepares the data and then calls DoReport; that resolves the file name and calls the runner. The
 * runner is shared by the whole program, so it has to be set with TWSetReportRunner before a
 * report can run.
 */
#include "twcommon/twprintdialog.h"

#include <QFileInfo>

using xb::Value;

TW_REGISTER_FORM(TWPrintDialog, "twdialog");

namespace {
TWReportRunner& reportRunner()
{
    // Built on first use, so a runner can be set even while other static objects are still being
    // initialised.
    static TWReportRunner r;
    return r;
}
} // namespace

void TWSetReportRunner(TWReportRunner runner)
{
    reportRunner() = std::move(runner);
}

TWPrintDialog::TWPrintDialog(QWidget* parent) : TWForm(parent)
{
    setObjectName(QStringLiteral("TWPrintDialog"));
    setWindowTitle(QStringLiteral("Print Report"));
    m_nDataSession = 2;
    cmdPrint = new TWCommandButton(this);
    cmdPrint->setObjectName(QStringLiteral("cmdPrint"));
    cmdPrint->setText(QStringLiteral("Print"));
    cmdPrint->setGeometry(10, 10, 80, 26);
    cmdPreview = new TWCommandButton(this);
    cmdPreview->setObjectName(QStringLiteral("cmdPreview"));
    cmdPreview->setText(QStringLiteral("Preview"));
    cmdPreview->setGeometry(95, 10, 80, 26);
    cmdCancel = new TWCommandButton(this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setText(QStringLiteral("Cancel"));
    cmdCancel->m_lCancelButton = true;
    cmdCancel->setGeometry(180, 10, 80, 26);
    resize(270, 46);
    connect(cmdPrint, &QPushButton::clicked, this,
            [this] { TWRunEvent(this, QStringLiteral("PrintReport"), [this] { PrintReport(false); }); });
    connect(cmdPreview, &QPushButton::clicked, this,
            [this] { TWRunEvent(this, QStringLiteral("PrintReport"), [this] { PrintReport(true); }); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { Release(); });
}

QString TWPrintDialog::definitionFile() const
{
    const QString base = m_cReportForm.trimmed().isEmpty() ? objectName() : m_cReportForm.trimmed();
    const QFileInfo info(base);
    // Any extension given is replaced: "invoice.txt" has 11 characters, less 3 and the dot leaves
    // "invoice", which becomes "invoice.lbx" for labels.
    const QString stem = info.suffix().isEmpty() ? base : base.left(base.size() - info.suffix().size() - 1);
    return stem + (m_lLabels ? QStringLiteral(".lbx") : QStringLiteral(".frx"));
}

void TWPrintDialog::PrintReport(bool tlPreview)
{
    xb::callMethod(this, u"PrepareCursors");
    xb::callMethod(this, u"DoReport", {Value(tlPreview)});
    // A preview leaves the form open so that the user can still print.
    if (m_lExitOnPrint && !tlPreview)
        Release();
}

bool TWPrintDialog::DoReport(bool tlPreview)
{
    const QString file = definitionFile();
    if (!QFileInfo::exists(file)) {
        xb::raiseError(this, QStringLiteral("DoReport"), xb::err::FileNotFound, file);
        return false;
    }
    // With no runner set this returns false and raises no error.
    return reportRunner() && reportRunner()(file, tlPreview, m_lLabels);
}

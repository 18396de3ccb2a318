/*
 * Shows Qt's own save dialog with one name filter for each output format, and returns the chosen
 * path with the platform's separators, together with the 1-based row of the filter left selected.
 */
#include "twreports/twroutputfiledialog.h"

#include "twcommon/twvaluetext.h"

#include <QDir>
#include <QFileDialog>

QString TWAskOutputFile(QWidget* parent, const xb::ArrayPtr& rows, int preselected, const QString& folder,
                        const QString& name, int* row)
{
    QStringList filters;
    // A null array gives no filters. Rows count from 1, with the name in column 1 and the
    // extension in column 3: "Text" and "TXT" become "Text (*.txt)".
    for (int r = 1; rows && r <= rows->rows(); ++r)
        filters << QStringLiteral("%1 (*.%2)").arg(rows->at(r, 1).toString().trimmed(),
                                                  rows->at(r, 3).toString().trimmed().toLower());
    QFileDialog dialog(parent, TWLocalizedText(QStringLiteral("FRM_CAP_OUTPUT_TO_FILE"), QStringLiteral("Output to File")),
                       folder);
    dialog.setObjectName(QStringLiteral("OutputFileDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (!filters.isEmpty())
        dialog.setNameFilters(filters);
    if (preselected >= 1 && preselected <= filters.size())
        dialog.selectNameFilter(filters[preselected - 1]);
    dialog.selectFile(name);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    // A filter that is not found counts as row 1.
    if (row)
        *row = std::max(int(filters.indexOf(dialog.selectedNameFilter())), 0) + 1;
    return QDir::toNativeSeparators(dialog.selectedFiles().first());
}

#pragma once
// The save dialog for an output file: one filter per OUTPUT row of the
// wizards table (its name and "*." with its extension).

#include "platform/runtime/array.h"

#include <QString>

class QWidget;

// Shows the dialog at folder with the proposed name and the filter of row
// preselected (1-based; 0 for none). Returns the chosen file (empty when
// cancelled) and, in row, the OUTPUT row of the filter left selected: that
// filter alone decides the writer, whatever the file's extension.
QString TWAskOutputFile(QWidget* parent, const xb::ArrayPtr& rows, int preselected, const QString& folder,
                        const QString& name, int* row);

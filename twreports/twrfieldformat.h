#pragma once
// The number, date and heading rules that the column properties dialogs
// share: what a column's picture and format codes say when a dialog opens
// (decimals, thousands separators, zero as blank, currency, date only), and
// how the edited choices become the working copy's picture, format codes and
// output expression again. A picture is rebuilt only when the width, the
// decimals or the separators were changed, so an untouched column keeps its
// own exactly.

#include <QString>

class QObject;
class TWRField;

struct TWRFieldFormat {
    QString type; // the type letter the rules use
    int decimals = 0, originalDecimals = 0;
    bool useCommas = false, currentUseCommas = false;
    bool blankZero = false, dollar = false, dateOnly = false;
    QString caption, oldCaption;
    bool numeric() const;
};

// The state at open from the picked column and its working copy (a copy of
// it), with the type letter given.
TWRFieldFormat TWRReadFieldFormat(const TWRField* picked, const TWRField* edited, const QString& type);
// Picture, format codes and the date-only expression into the working copy;
// the heading into the picked column when it was edited. `dictionary` is the
// data dictionary's field collection.
void TWRWriteFieldFormat(TWRField* picked, TWRField* edited, QObject* dictionary, const TWRFieldFormat& f);

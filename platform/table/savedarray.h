#pragma once
// An array variable saved whole in a memo field (SAVE TO MEMO of one
// array): its name, dimensions and typed elements, and restored from there.

#include "platform/runtime/array.h"

#include <QByteArray>
#include <QString>

namespace xb {

class WorkArea;

QByteArray saveArrayBytes(const QString& name, const Array& a);
// Throws Error(InvalidArray) for bytes that are not a saved array.
ArrayPtr restoreArrayBytes(const QByteArray& bytes, QString* name = nullptr);

// On the current record of a work area.
void saveArrayToMemo(WorkArea& area, const QString& memoField, const QString& name, const Array& a);
ArrayPtr restoreArrayFromMemo(WorkArea& area, const QString& memoField, QString* name = nullptr);

} // namespace xb

#pragma once
// What the query engine needs of the data engine (the data engine itself
// comes later, in the reporting library): reached by name through the
// application object's oData, so that any object with these members can
// stand in for it.
//
//   IsCursorLocal(tcAlias) -> logical: the table's data source keeps its data
//       locally; false for a table the engine does not know.
//   ExecuteSQLSelect(tcSelect, tcCursor) -> logical: runs the SELECT into the
//       cursor (a generated name when none is given) and leaves it selected;
//       true when it holds a record; else cErrorMessage and lErrorOccurred.
//   lAddAlias, cDataGroup: how table captions are shown.

#include <QObject>
#include <QString>

// The data engine: oData of the public oApp; nullptr when there is none.
QObject* TWDataEngine();
// IsCursorLocal of the data engine; true (every table local) without one.
bool TWDataEngineIsCursorLocal(const QString& alias);
// ExecuteSQLSelect of the data engine; false with the reason in
// errorMessage when there is none or it fails.
bool TWDataEngineExecuteSQLSelect(const QString& select, const QString& cursor, QString* errorMessage = nullptr);

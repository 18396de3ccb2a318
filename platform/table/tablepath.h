#pragma once
// File names as stored data gives them (backslashes, any letter case)
// resolved against the disk, and the search path of table files.

#include <QString>
#include <QStringList>

namespace xb {

// The existing file or folder a stored name means, resolved by the path
// layer of platform/os (backslashes, drive letters, any letter case). Empty
// when there is none.
QString resolveExistingPath(const QString& path);
// The name to create: the folder resolved as above, the file name as given.
QString resolveForCreate(const QString& path);
// Look for a file as the table engine does: as given (relative to the
// current folder), then in each folder of the search path.
QString findTableFile(const QString& name);
void setTableSearchPath(const QStringList& folders);
QStringList tableSearchPath();

} // namespace xb

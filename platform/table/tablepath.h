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
// A table the program ships or keeps for itself (its texts, its
// dictionary): a full path as given; a bare name only in the folders of the
// search path (the common-files folder) and the program folder, never in
// the current folder, where anyone who can write there could put one.
// Empty when there is none.
QString findProgramTable(const QString& name);
void setTableSearchPath(const QStringList& folders);
QStringList tableSearchPath();

} // namespace xb

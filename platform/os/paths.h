#pragma once
// Windows-style paths on Linux: stored paths hold backslashes, drive letters
// and any letter case; they are resolved against the disk, one folder at a
// time and without regard to case. Also the program's folders and temporary
// files.

#include <QString>

namespace xb {

// The folder a drive letter stands for ("C" -> "/" unless set otherwise).
void setDriveRoot(QChar drive, const QString& folder);
QString driveRoot(QChar drive);

// The stored path as a path of this machine: backslashes become slashes, a
// drive letter becomes its root folder, a relative path is taken from base
// (the current folder when empty), "." and ".." are folded, and every part
// that exists on the disk under another letter case is taken as the disk
// spells it. Parts that do not exist yet are kept as written, so the result
// can name a file to be created.
QString resolvePath(const QString& stored, const QString& base = QString());
// The file of that name in the folder, whatever its letter case (the exact
// spelling wins when both exist); empty when there is none.
QString findFileNoCase(const QString& folder, const QString& name);

// The file name of a stored path without its folder (either separator) and
// its last extension: "C:\\DATA\\Shop.tdb" gives "Shop", "a.b.dbf" "a.b". A
// name whose only dot is its first character keeps it.
QString fileStem(const QString& path);

// The path with a trailing slash (for folder texts that callers append to).
QString withTrailingSlash(const QString& folder);

// The folder of the program (the executable's, unless set).
QString programFolder();
void setProgramFolder(const QString& folder);
// The user's data folder of the program (created when missing).
QString userDataFolder();
void setUserDataFolder(const QString& folder);
// Where a file that the program writes beside itself goes (error log,
// diagnostic log, marker files): the program folder when it is writable,
// else the user's data folder.
QString programFileLocation(const QString& fileName);
bool isFolderWritable(const QString& folder);

// The temporary folder, with a trailing slash.
QString tempFolder();
// The user's private folder below it for the program's temporary files and
// working copies ("tarnwell-query-<uid>/", mode 0700, owned by the user,
// not a link); empty when it cannot be had safely.
QString privateWorkFolder();
// This run's own folder inside the private folder (trailing slash), made on
// first use and marked as in use for as long as the process lives; empty
// when it cannot be made. Making it first removes the folders of runs that
// died (removeDeadRunFolders).
QString runWorkFolder();
// Removes the run folders (and what they hold) of processes that are gone;
// the number removed.
int removeDeadRunFolders();
// Two new files made exclusively together in folder: a stem of prefix and
// random letters with each of the two extensions (a layout and its memo).
// The first file's path; empty on failure.
QString createTempFilePair(const QString& prefix, const QString& extension, const QString& companionExtension,
                           const QString& folder);
// Create a new, empty temporary file exclusively (no other process can have
// it first) in folder (the temporary folder when empty). The stem is eight
// characters: prefix (up to four, "TEMP" when empty) and random letters and
// digits; extension without its dot. Returns the full path, empty on failure.
QString createTempFile(const QString& prefix = QString(), const QString& extension = QStringLiteral("tmp"),
                       const QString& folder = QString());
// The same, with the prefix as given: an empty prefix leaves all eight
// characters random; an empty extension gives a name without one.
QString createTempFileWithPrefix(const QString& prefix, const QString& extension = QString(),
                                 const QString& folder = QString());

} // namespace xb

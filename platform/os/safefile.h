#pragma once
// A file that replaces another only once it is complete. The new content
// is written under a unique name of its own in the target's folder and
// renamed over the target by commit(); a run that fails, is stopped or is
// killed leaves the old file as it was and nothing partial under its name,
// and of two runs writing one file each result is one whole file (the last
// commit wins).

#include <QByteArray>
#include <QList>
#include <QString>

namespace xb {

class FileReplacement {
public:
    // Makes the work file (empty, exclusively) beside the target. A target
    // that is a symbolic link is replaced where the link points; one that
    // is a device or a pipe is written directly (workPath() is the target).
    explicit FileReplacement(const QString& target);
    // Removes the work files unless they were committed.
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // The work file was made; otherwise errorString() says why.
    bool isValid() const { return !m_work.isEmpty(); }
    QString target() const { return m_target; }
    // Where the writer writes: the same folder and extension as the target.
    QString workPath() const { return m_work; }
    // A file that belongs with the target (a table's memo file): written by
    // the writer at workFile, renamed over targetFile before the target.
    void addCompanion(const QString& workFile, const QString& targetFile);

    // Flushes the work files to the disk, gives them the old target's mode,
    // and renames them over their targets. False (the old files untouched)
    // when that fails.
    bool commit();
    // Removes the work files; the targets stay as they were.
    void discard();

    QString errorString() const { return m_error; }
    // The failure was a denied access (a folder or file not writable).
    bool accessDenied() const { return m_denied; }

    // The work file name used for target: hidden, unique, same extension.
    static QString workNameFor(const QString& target);

private:
    void setError(const QString& what, int error);

    QString m_target, m_work, m_error;
    QList<std::pair<QString, QString>> m_companions; // work, target
    bool m_committed = false;
    bool m_denied = false;
    bool m_inPlace = false; // a device or pipe, written directly
};

// Writes bytes as the whole new content of path through a FileReplacement.
bool replaceFileContents(const QString& path, const QByteArray& bytes, QString* error = nullptr);

} // namespace xb

#pragma once
// An exclusive lock on a file that other copies of the program rewrite by
// renaming a new file over it (INI files, the registry store). The lock is
// the kernel's (flock) on the file itself, so it ends with the process that
// holds it: a crash never leaves a lock behind. After locking, the path is
// checked to still name the locked file; when a writer has replaced it in
// the meantime, the new file is locked instead.

#include <QString>

namespace xb {

class FileLock {
public:
    // Creates the file (empty, with createMode less the umask) when it is
    // missing. Waits up to timeoutMs while another process holds the lock.
    explicit FileLock(const QString& path, unsigned createMode = 0666, int timeoutMs = 10000);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool isLocked() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

} // namespace xb

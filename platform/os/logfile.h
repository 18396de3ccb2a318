#pragma once
// Files the program writes for itself that may hold customer data
// (diagnostic log, query dumps): created readable by their owner only and
// never written through a symbolic link.

#include <QByteArray>
#include <QString>

namespace xb {

// Appends the bytes to the file, creating it with mode 0600 when missing.
// False when it cannot be opened or written (a link in its place included).
bool appendToPrivateFile(const QString& path, const QByteArray& bytes);

} // namespace xb

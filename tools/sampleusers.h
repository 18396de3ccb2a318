#pragma once
// The users table of a sample installation of the program: one supervisor
// without a password, for trying the program on the sample GoldMine
// database. Never for a real installation.

#include <QString>

namespace sampledb {

// Writes (replaces) the users table at path with the supervisor name.
void writeSampleUsers(const QString& path, const QString& name);
// Adds a user with that password to the users table at path, enciphered as
// the program keeps it.
void addSampleUser(const QString& path, const QString& name, const QString& password, bool supervisor, int id);

} // namespace sampledb

#pragma once
// The stand-alone INI procedures of the program.

#include "platform/runtime/value.h"

// ReadINI(file, section, entry, default, array): with a text entry its
// value (at most 255 characters) or the default; with an entry that is not
// text the names of the section's entries in the array and their count.
xb::Value ReadINI(const xb::Value& tcIniFile, const xb::Value& tcSection, const xb::Value& tcEntry,
                  const xb::Value& tcDefault = xb::Value(false), const xb::Value& taEntries = xb::Value::null());
// WriteINI(file, section, entry, value): true when the entry was written
// (the file and the section are created as needed).
bool WriteINI(const xb::Value& tcIniFile, const xb::Value& tcSection, const xb::Value& tcEntry,
              const xb::Value& tcValue);

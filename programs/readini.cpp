/*
 * Forwards to TWReadIni and TWWriteIni, converting only the file name to text; the entry keeps its
 * type, which decides between one value and the list of names.
 */
#include "programs/readini.h"

#include "twcommon/twregistry.h"

xb::Value ReadINI(const xb::Value& tcIniFile, const xb::Value& tcSection, const xb::Value& tcEntry,
                  const xb::Value& tcDefault, const xb::Value& taEntries)
{
    return TWReadIni(tcIniFile.toString(), tcSection, tcEntry, tcDefault, taEntries);
}

bool WriteINI(const xb::Value& tcIniFile, const xb::Value& tcSection, const xb::Value& tcEntry,
              const xb::Value& tcValue)
{
    return TWWriteIni(tcIniFile.toString(), tcSection, tcEntry, tcValue);
}

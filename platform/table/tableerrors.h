#pragma once
// Error numbers of the table engine beyond the run time's common ones.

#include "platform/runtime/error.h"

namespace xb::err {
constexpr int EndOfFile = 4;
constexpr int RecordOutOfRange = 5;
constexpr int FileExists = 7;
constexpr int AliasInUse = 24;
constexpr int FileInUse = 3;
constexpr int InvalidTableNumber = 17;
constexpr int FileInUseByAnother = 108;
constexpr int RecordInUseByAnother = 109;
constexpr int CannotUpdateCursor = 111;
constexpr int TagNotFound = 1683;
constexpr int FieldNotNullable = 1581;
constexpr int FileAccessDenied = 1705;
constexpr int TableCorrupted = 2091;
constexpr int NumericOverflow = 39;
constexpr int FieldNotFound = 47; // a field name the table does not have
constexpr int MemoOperationInvalid = 34; // e.g. an index key that is a memo
constexpr int InvalidKeyLength = 112;
} // namespace xb::err

#pragma once
// Windows-1252, the single-byte code page of the program's 8-bit texts (INI
// files, DBF tables, the password cipher's character codes).

#include <QChar>

namespace xb {

// The character of a byte. The five codes the code page leaves free
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) are the C1 controls of the same number, as
// Windows maps them.
QChar cp1252Char(unsigned char code);
// The byte of a character; -1 when the code page has none for it.
int cp1252Code(QChar c);

} // namespace xb

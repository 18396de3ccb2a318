// Mail texts from GoldMine's mailbox come from outside: any bytes, as HTML
// or as a raw message, must become text without a crash or an endless loop.
#include "programs/gmfunctions.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const QString& text : {QString::fromUtf8(bytes), QString::fromLatin1(bytes)}) {
        const QString plain = StripHTMLCodes(xb::Value(text));
        // Tags are only removed, entities only shortened: never longer.
        if (plain.size() > text.size())
            __builtin_trap();
        (void)GetMessageBody(text);
        (void)GetMessageFolder(text);
        (void)GetMessageAddress(text);
        (void)GetContact(text);
        (void)GetAlerts(text, true);
    }
    return 0;
}

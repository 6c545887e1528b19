// SPDX-License-Identifier: GPL-3.0-or-later
// Byte-counted text that never ends inside a UTF-8 character.
#include <cstring>

#include "pm/core/core.h"

std::string PmCutUtf8(const std::string& text, size_t max)
{
    if (text.size() <= max)
        return text;
    size_t cut = max;
    /* A character is at most four bytes, so at most three continuation
       bytes are stepped back over; other bytes are taken as they are. */
    for (int i = 0; i < 3 && cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xc0) == 0x80; ++i)
        --cut;
    if ((static_cast<unsigned char>(text[cut]) & 0xc0) == 0x80)
        cut = max;
    return text.substr(0, cut);
}

LONG PmCopyText(const std::string& text, LONG size, char* buffer)
{
    if (size <= 0 || !buffer)
        return 0;
    std::string kept = PmCutUtf8(text, static_cast<size_t>(size) - 1);
    memcpy(buffer, kept.data(), kept.size());
    buffer[kept.size()] = '\0';
    return static_cast<LONG>(kept.size());
}

void PmWipeText(std::string* text)
{
    /* Through a volatile pointer, so the compiler keeps the stores although
       the bytes are never read again. */
    volatile char* bytes = text->data();
    for (size_t i = 0; i < text->size(); ++i)
        bytes[i] = 0;
    text->clear();
    text->shrink_to_fit();
}

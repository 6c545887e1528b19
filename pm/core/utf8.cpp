// SPDX-License-Identifier: GPL-3.0-or-later
// The layer's one reading of UTF-8: which bytes make a character, where a
// byte-counted text may be cut, and the characters a backend shows.
#include <cstring>

#include "pm/core/core.h"

/* A well-formed character is what Unicode allows: no overlong forms, no
   surrogates, nothing above U+10FFFF. Every other byte stands for itself,
   one byte long, so that a text of any bytes cuts and shows the same way
   everywhere. */
size_t PmUtf8CharLength(const char* text, size_t size)
{
    if (size == 0)
        return 0;
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
    unsigned char c = s[0];
    size_t len = c < 0x80                 ? 1
                 : c >= 0xc2 && c <= 0xdf ? 2
                 : c >= 0xe0 && c <= 0xef ? 3
                 : c >= 0xf0 && c <= 0xf4 ? 4
                                          : 0;
    if (len <= 1)
        return 1;
    if (len > size)
        return 1;
    /* The second byte's range shuts out the overlong forms, the surrogates
       and the values past U+10FFFF. */
    unsigned char lo = c == 0xe0 ? 0xa0 : c == 0xf0 ? 0x90 : 0x80;
    unsigned char hi = c == 0xed ? 0x9f : c == 0xf4 ? 0x8f : 0xbf;
    if (s[1] < lo || s[1] > hi)
        return 1;
    for (size_t k = 2; k < len; ++k)
        if ((s[k] & 0xc0) != 0x80)
            return 1;
    return len;
}

char32_t PmUtf8Next(const std::string& text, size_t* at)
{
    size_t len = PmUtf8CharLength(text.data() + *at, text.size() - *at);
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text.data() + *at);
    *at += len;
    if (len == 1)
        return s[0] < 0x80 ? s[0] : U'\xfffd';
    char32_t ch = s[0] & (0x7f >> len);
    for (size_t k = 1; k < len; ++k)
        ch = (ch << 6) | (s[k] & 0x3f);
    return ch;
}

std::string PmCutUtf8(const std::string& text, size_t max)
{
    size_t cut = 0;
    while (cut < text.size()) {
        size_t len = PmUtf8CharLength(text.data() + cut, text.size() - cut);
        if (cut + len > max)
            break;
        cut += len;
    }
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

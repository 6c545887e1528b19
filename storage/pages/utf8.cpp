// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/pages/utf8.h"

#include <cstdint>
#include <cstring>

size_t Utf8CharLength(const char* text, size_t size)
{
    if (size == 0) {
        return 0;
    }
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
    const unsigned char c = s[0];
    const size_t len = c < 0x80                 ? 1
                       : c >= 0xC2 && c <= 0xDF ? 2
                       : c >= 0xE0 && c <= 0xEF ? 3
                       : c >= 0xF0 && c <= 0xF4 ? 4
                                                : 1;
    if (len == 1 || len > size) {
        return 1;
    }
    // The second byte's range shuts out the overlong forms, the surrogates
    // and the values past U+10FFFF.
    const unsigned char lo = c == 0xE0 ? 0xA0 : c == 0xF0 ? 0x90 : 0x80;
    const unsigned char hi = c == 0xED ? 0x9F : c == 0xF4 ? 0x8F : 0xBF;
    if (s[1] < lo || s[1] > hi) {
        return 1;
    }
    for (size_t k = 2; k < len; k++) {
        if ((s[k] & 0xC0) != 0x80) {
            return 1;
        }
    }
    return len;
}

size_t Utf8FitBytes(const char* text, size_t size, size_t maxBytes)
{
    // Eight bytes of ASCII, a character a byte, are passed at once; other
    // bytes go character by character.
    const size_t limit = size < maxBytes ? size : maxBytes;
    size_t fit = 0;
    while (fit < size) {
        uint64_t bytes;
        if (fit + sizeof bytes <= limit) {
            memcpy(&bytes, text + fit, sizeof bytes);
            if ((bytes & 0x8080808080808080u) == 0) {
                fit += sizeof bytes;
                continue;
            }
        }
        const size_t len = Utf8CharLength(text + fit, size - fit);
        if (fit + len > maxBytes) {
            break;
        }
        fit += len;
    }
    return fit;
}

size_t Utf8Fit(const char* text, size_t maxBytes)
{
    // A character that begins within maxBytes ends at most three bytes
    // later; the zero ends the text before that if it comes first.
    return Utf8FitBytes(text, strnlen(text, maxBytes + 3), maxBytes);
}

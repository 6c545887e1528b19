// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/text.h"

// Cuts UTF-8 text at character boundaries and decodes single characters, keeping no state between
// calls.
size_t Utf8Fit(const char* text, size_t maxBytes)
{
    size_t len = 0;
    while (len < maxBytes && text[len] != '\0') {
        len++;
    }
    // This may read text[maxBytes], so an unterminated text must be readable one byte past the
    // limit.
    if (text[len] == '\0') {
        return len;
    }
    // The cut falls before text[len]; step back while that byte continues
    // a character (10xxxxxx), so the character it belongs to is left out.
    while (len > 0 && (static_cast<unsigned char>(text[len]) & 0xC0) == 0x80) {
        len--;
    }
    return len;
}

// The lead byte gives the length and first bits, and each later byte adds six: C3 A9 gives 3, then
// 3 * 64 + 0x29 = 0xE9. On a return of 0, *code is left untouched.
size_t Utf8Decode(const char* text, size_t size, unsigned* code)
{
    if (size == 0) {
        return 0;
    }
    const unsigned char lead = static_cast<unsigned char>(text[0]);
    size_t len;
    unsigned value, least;
    if (lead < 0x80) {
        *code = lead;
        return 1;
    } else if (lead >= 0xC0 && lead < 0xE0) {
        len = 2, value = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead < 0xF0) {
        len = 3, value = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead < 0xF5) {
        len = 4, value = lead & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    // Checked before the loop, which would otherwise read past size.
    if (size < len) {
        return 0;
    }
    for (size_t k = 1; k < len; k++) {
        const unsigned char next = static_cast<unsigned char>(text[k]);
        if ((next & 0xC0) != 0x80) {
            return 0;
        }
        value = value << 6 | (next & 0x3F);
    }
    // C0 80 decodes to 0, below its least value 0x80, and is refused as overlong.
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return 0;
    }
    *code = value;
    return len;
}

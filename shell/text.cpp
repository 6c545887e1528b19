// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/text.h"

size_t Utf8Fit(const char* text, size_t maxBytes)
{
    size_t len = 0;
    while (len < maxBytes && text[len] != '\0') {
        len++;
    }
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

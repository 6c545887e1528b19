// SPDX-License-Identifier: GPL-3.0-or-later
// Fixed text fields hold UTF-8 bytes. Cutting a text to fit a field must
// never leave half a character behind. A character is a well-formed UTF-8
// sequence as Unicode defines it (no overlong forms, no surrogates, nothing
// above U+10FFFF); any other byte stands alone, as one character of one
// byte, so that a text of any bytes is cut the same way everywhere.
#pragma once

#include <cstddef>

/* The bytes of the character that text (size bytes) begins with: 1 to 4,
   1 for a byte that begins no character, 0 for no text. */
size_t Utf8CharLength(const char* text, size_t size);

/* The length of the longest prefix of the size bytes at text that is at
   most maxBytes long and ends between two characters. */
size_t Utf8FitBytes(const char* text, size_t size, size_t maxBytes);

/* The same for a zero-terminated text, which ends at its zero. */
size_t Utf8Fit(const char* text, size_t maxBytes);

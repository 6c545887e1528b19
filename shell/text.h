// SPDX-License-Identifier: GPL-3.0-or-later
// Fixed text fields hold UTF-8 bytes. Cutting a text to fit a field must
// never leave half a character behind.
#pragma once

#include <cstddef>

/* The length in bytes of the longest prefix of text that is at most
   maxBytes long, stops at the terminating zero and does not end inside a
   UTF-8 character. */
size_t Utf8Fit(const char* text, size_t maxBytes);

/* Decodes the UTF-8 character at the start of the size bytes of text into
   *code. Returns its length in bytes, or 0 when the bytes there are not a
   well-formed character (a stray continuation byte, an overlong form, a
   surrogate, a code above U+10FFFF, or a character cut short). */
size_t Utf8Decode(const char* text, size_t size, unsigned* code);

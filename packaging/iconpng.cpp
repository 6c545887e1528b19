// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the planner's icon as a PNG file for the desktop's icon theme, at
// a whole multiple of its 32 x 32 pels: iconpng FILE SCALE (the build uses
// 1; larger sizes are rendered from the scalable icon). The pels come
// from the icon resource itself, so the desktop shows the same picture as
// the window. The PNG is written without a compression library: the image
// data goes into stored (uncompressed) deflate blocks.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "shell/resources/resources.h"

typedef std::vector<unsigned char> Bytes;

/* A stored deflate block holds at most this many bytes. */
#define STORED_BLOCK_MAX 65535

static uint32_t Crc32(const unsigned char* data, size_t size, uint32_t crc = 0)
{
    crc = ~crc;
    for (size_t i = 0; i < size; i++) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; bit++) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

static uint32_t Adler32(const Bytes& data)
{
    uint32_t a = 1, b = 0;
    for (unsigned char c : data) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    return (b << 16) | a;
}

static void PutBig32(Bytes* out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8) {
        out->push_back(static_cast<unsigned char>(value >> shift));
    }
}

static void PutChunk(Bytes* png, const char type[4], const Bytes& data)
{
    PutBig32(png, static_cast<uint32_t>(data.size()));
    Bytes body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    png->insert(png->end(), body.begin(), body.end());
    PutBig32(png, Crc32(body.data(), body.size()));
}

/* A zlib stream of stored deflate blocks. */
static Bytes StoredZlib(const Bytes& raw)
{
    Bytes out = {0x78, 0x01};
    size_t at = 0;
    do {
        size_t size = raw.size() - at < STORED_BLOCK_MAX ? raw.size() - at : STORED_BLOCK_MAX;
        out.push_back(at + size == raw.size() ? 1 : 0);
        out.push_back(static_cast<unsigned char>(size));
        out.push_back(static_cast<unsigned char>(size >> 8));
        out.push_back(static_cast<unsigned char>(~size));
        out.push_back(static_cast<unsigned char>(~size >> 8));
        out.insert(out.end(), raw.begin() + at, raw.begin() + at + size);
        at += size;
    } while (at < raw.size());
    PutBig32(&out, Adler32(raw));
    return out;
}

/* The icon's rows from the top as RGBA, each pel a scale x scale square;
   masked pels are transparent. Every row begins with PNG's filter byte. */
static Bytes IconRows(const ICONTEMPLATE* icon, int scale)
{
    Bytes raw;
    for (int y = 0; y < icon->cy * scale; y++) {
        raw.push_back(0);
        for (int x = 0; x < icon->cx * scale; x++) {
            size_t i = static_cast<size_t>(y / scale) * icon->cx + x / scale;
            int index = (icon->pels[i / 2] >> (i % 2 ? 0 : 4)) & 0x0F;
            int transparent = (icon->mask[i / 8] >> (7 - i % 8)) & 1;
            ULONG rgb = icon->palette[index];
            raw.push_back(static_cast<unsigned char>(rgb >> 16));
            raw.push_back(static_cast<unsigned char>(rgb >> 8));
            raw.push_back(static_cast<unsigned char>(rgb));
            raw.push_back(transparent ? 0 : 255);
        }
    }
    return raw;
}

static Bytes IconPng(const ICONTEMPLATE* icon, int scale)
{
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    PutBig32(&header, static_cast<uint32_t>(icon->cx * scale));
    PutBig32(&header, static_cast<uint32_t>(icon->cy * scale));
    header.insert(header.end(), {8, 6, 0, 0, 0}); /* 8 bits, RGBA, no interlace */
    PutChunk(&png, "IHDR", header);
    PutChunk(&png, "IDAT", StoredZlib(IconRows(icon, scale)));
    PutChunk(&png, "IEND", Bytes());
    return png;
}

int main(int argc, char** argv)
{
    int scale = argc == 3 ? atoi(argv[2]) : 0;
    if (scale < 1 || scale > 16) {
        fputs("usage: iconpng FILE SCALE (1-16)\n", stderr);
        return 2;
    }
    Bytes png = IconPng(&VorlixIcon, scale);
    FILE* out = fopen(argv[1], "wb");
    if (out == nullptr) {
        perror(argv[1]);
        return 1;
    }
    size_t written = fwrite(png.data(), 1, png.size(), out);
    if (fclose(out) != 0 || written != png.size()) {
        perror(argv[1]);
        remove(argv[1]);
        return 1;
    }
    return 0;
}

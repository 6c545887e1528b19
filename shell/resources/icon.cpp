// SPDX-License-Identifier: GPL-3.0-or-later
// Icon 255: a ruled notebook page with a green heading and spiral rings,
// 32 x 32 pels in 16 colours with a mask, hot spot in the middle. The
// picture is kept as text, one character a pel: a hexadecimal digit is a
// palette index, "." a transparent pel. It is packed into the icon's
// four-bit pels and one-bit mask when the program is compiled.
#include <array>

#include "shell/resources/resources.h"

namespace {

constexpr int Side = 32;

constexpr const char* Art[Side] = {
    "................................", "....0000000000000000000000000...",
    "....0FFFFFFFFFFFFFFFFFFFFFFF08..", "...80FFAAAAAAAAAAAAAAAAAAAAF08..",
    "..8778FAAAAAAAAAAAAAAAAAAAAF08..", "...80FFAA22A22A22A22A22A22AF08..",
    "....0FFAAAAAAAAAAAAAAAAAAAAF08..", "....0FFAAAAAAAAAAAAAAAAAAAAF08..",
    "....0FFFFFFFFFFFFFFFFFFFFFFF08..", "...80FFFFCFFFFFFFFFFFFFFFFFF08..",
    "..8778999C99999999999999999908..", "...80FFFFCFFFFFFFFFFFFFFFFFF08..",
    "....0FFFFCF00000000000FFFFFF08..", "....09999C99999999999999999908..",
    "....0FFFFCFFFFFFFFFFFFFFFFFF08..", "...80FFFFCFFFFFFFFFFFFFFFFFF08..",
    "..8778999C99999999999999999908..", "...80FFFFCFFFFFFFFFFFFFFFFFF08..",
    "....0FFFFCF00000000000000FFF08..", "....09999C99999999999999999908..",
    "....0FFFFCFFFFFFFFFFFFFFFFFF08..", "...80FFFFCFFFFFFFFFFFFFFFFFF08..",
    "..8778999C99999999999999999908..", "...80FFFFCFFFFFFFFFFFFFFFFFF08..",
    "....0FFFFCF000000FFFFFFFFFFF08..", "....09999C99999999999999999908..",
    "....0FFFFCFFFFFFFFFFFFFFFFFF08..", "...80FFFFCFFFFFFFFFFFFFFFFFF08..",
    "..8778999C99999999999999999908..", "...80FFFFCFFFFFFFFFFFFFFFFFF08..",
    "....00000000000000000000000008..", ".....8888888888888888888888888..",
};

constexpr int PelOf(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return 0; /* transparent: the mask decides */
}

constexpr std::array<BYTE, Side * Side / 2> PackPels()
{
    std::array<BYTE, Side * Side / 2> pels{};
    for (int r = 0; r < Side; r++) {
        for (int c = 0; c < Side; c += 2) {
            pels[(r * Side + c) / 2] =
                static_cast<BYTE>((PelOf(Art[r][c]) << 4) | PelOf(Art[r][c + 1]));
        }
    }
    return pels;
}

constexpr std::array<BYTE, Side * Side / 8> PackMask()
{
    std::array<BYTE, Side * Side / 8> mask{};
    for (int r = 0; r < Side; r++) {
        for (int c = 0; c < Side; c++) {
            if (Art[r][c] == '.') {
                mask[(r * Side + c) / 8] |= static_cast<BYTE>(0x80 >> (c % 8));
            }
        }
    }
    return mask;
}

constexpr auto IconPels = PackPels();
constexpr auto IconMask = PackMask();

} // namespace

const ICONTEMPLATE VorlixIcon = {
    Side,
    Side,
    16,
    16,
    {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0xC0C0C0, 0x808080,
     0x0000FF, 0x00C000, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF},
    IconPels.data(),
    IconMask.data(),
};

// SPDX-License-Identifier: GPL-3.0-or-later
// The lines of a calendar file: read through the import's read call in
// blocks, counted, and unfolded by libical into content lines. What
// libical would take silently is refused: zero bytes, line ends of a bare
// carriage return, and content lines longer than a component may be.
#pragma once

#include <libical/ical.h>

#include <cstddef>

#include "tools/ical/icsown.h"
#include "tools/ical/icsread.h"
#include "tools/ical/icsrefusal.h"

/* What one component and one content line may hold; beyond, the file is
   refused, so that memory stays bounded whatever the file holds. */
#define ICS_COMPONENT_MAX_BYTES (1024 * 1024)

class IcsLines {
public:
    IcsLines(const IcsImport* import, IcsRefusal* refusal);
    IcsLines(const IcsLines&) = delete;
    IcsLines& operator=(const IcsLines&) = delete;

    /* The next content line, unfolded, and the number of the physical line
       it begins on (0 for the empty line libical gives before the first);
       null at the end of the file and once it is refused. */
    IcsBufferPtr Next(size_t* number);
    /* The physical lines read so far. */
    size_t Count() const { return line_; }

private:
    static char* Generate(char* s, size_t size, void* data);
    char* NextPiece(char* s, size_t size);
    int Refill(size_t keep);

    const IcsImport* import_;
    IcsRefusal* refusal_;
    IcsParserPtr parser_;
    /* The physical lines: the last one read, and the first lines of the
       content lines read but not yet handed on (libical reads one ahead). */
    size_t line_ = 0;
    size_t starts_[4] = {};
    long startCount_ = 0, taken_ = 0;
    bool ended_ = false; /* the file's end has been met */
    bool atLineStart_ = true;
    /* The bytes read from the file and not yet handed to libical. */
    char buffer_[65536];
    size_t at_ = 0, end_ = 0;
    size_t contentBytes_ = 0; /* of the content line being read */
};

// SPDX-License-Identifier: GPL-3.0-or-later
// Owning pointers to what libical makes, each freed by libical's own call
// when its owner lets it go.
#pragma once

#include <libical/ical.h>

#include <memory>

struct IcsComponentFree {
    void operator()(icalcomponent* component) const { icalcomponent_free(component); }
};

struct IcsParserFree {
    void operator()(icalparser* parser) const { icalparser_free(parser); }
};

struct IcsIteratorFree {
    void operator()(icalrecur_iterator* iterator) const { icalrecur_iterator_free(iterator); }
};

struct IcsBufferFree {
    void operator()(char* buffer) const { icalmemory_free_buffer(buffer); }
};

typedef std::unique_ptr<icalcomponent, IcsComponentFree> IcsComponentPtr;
typedef std::unique_ptr<icalparser, IcsParserFree> IcsParserPtr;
typedef std::unique_ptr<icalrecur_iterator, IcsIteratorFree> IcsIteratorPtr;
/* A text that libical made with its own memory calls. */
typedef std::unique_ptr<char, IcsBufferFree> IcsBufferPtr;

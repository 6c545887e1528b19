// SPDX-License-Identifier: GPL-3.0-or-later
// The lines of a calendar file.
#include "tools/ical/icslines.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

IcsLines::IcsLines(const IcsImport* import, IcsRefusal* refusal)
    : import_(import), refusal_(refusal), parser_(icalparser_new())
{
    icalparser_set_gen_data(parser_.get(), this);
}

IcsBufferPtr IcsLines::Next(size_t* number)
{
    IcsBufferPtr line(icalparser_get_line(parser_.get(), Generate));
    // libical reads one line ahead, and its first call returns an empty
    // line before the file's first: a line it returns began at the oldest
    // start not yet taken, unless only the line read ahead is pending.
    *number = 0;
    if (line != nullptr && (startCount_ - taken_ >= 2 || (ended_ && startCount_ > taken_))) {
        *number = starts_[taken_++ % 4];
    }
    return line;
}

/* Refills the buffer behind the keep bytes at its start: 1 when more
   bytes came, 0 at the end of the file, -1 after a failure. */
int IcsLines::Refill(size_t keep)
{
    memmove(buffer_, buffer_ + at_, keep);
    at_ = 0;
    end_ = keep;
    ssize_t got = import_->read(import_->source, buffer_ + keep, sizeof buffer_ - keep);
    if (got < 0) {
        refusal_->Fail(line_, std::string("cannot be read: ") + strerror(errno));
        return -1;
    }
    end_ += static_cast<size_t>(got);
    if (got == 0) {
        ended_ = true;
    }
    return got > 0;
}

char* IcsLines::Generate(char* s, size_t size, void* data)
{
    return static_cast<IcsLines*>(data)->NextPiece(s, size);
}

/* The line generator that libical reads the file through: like fgets, one
   physical line (or as much of it as fits) per call. */
char* IcsLines::NextPiece(char* s, size_t size)
{
    size_t n = 0;
    s[0] = '\0';
    while (!refusal_->Stopped() && n + 1 < size) {
        if (at_ == end_ && Refill(0) <= 0) {
            break;
        }
        const char* seg = buffer_ + at_;
        const size_t have = end_ - at_;
        if (atLineStart_) {
            atLineStart_ = false;
            line_++;
            if (seg[0] != ' ' && seg[0] != '\t') {
                starts_[startCount_++ % 4] = line_;
                contentBytes_ = 0;
            }
        }
        size_t take = std::min(size - 1 - n, have);
        const char* newline = static_cast<const char*>(memchr(seg, '\n', take));
        if (newline != nullptr) {
            take = static_cast<size_t>(newline - seg) + 1;
        }
        if (memchr(seg, '\0', take) != nullptr) {
            refusal_->Fail(line_, "the line holds a zero byte: this is no calendar text");
            break;
        }
        // Every carriage return must be followed by a line feed; one that
        // ends the bytes at hand waits for the next bytes.
        for (const char* cr = static_cast<const char*>(memchr(seg, '\r', take)); cr != nullptr;
             cr = static_cast<const char*>(
                 memchr(cr + 1, '\r', take - static_cast<size_t>(cr + 1 - seg)))) {
            const size_t k = static_cast<size_t>(cr - seg);
            if (k + 1 < have) {
                if (cr[1] != '\n') {
                    refusal_->Fail(line_, "a line ends in a carriage return without a line feed");
                }
                continue;
            }
            take = k;
            break;
        }
        if (refusal_->Stopped()) {
            break;
        }
        if (take == 0) {
            // The carriage return is all there is: read on behind it.
            if (Refill(have) <= 0) {
                refusal_->Fail(line_, "a line ends in a carriage return without a line feed");
                break;
            }
            continue;
        }
        memcpy(s + n, seg, take);
        n += take;
        at_ += take;
        if (s[n - 1] == '\n') {
            atLineStart_ = true;
            break;
        }
    }
    s[n] = '\0';
    contentBytes_ += n;
    if (contentBytes_ > ICS_COMPONENT_MAX_BYTES) {
        refusal_->Fail(line_, "the line is longer than 1 MB");
    }
    return n > 0 && !refusal_->Stopped() ? s : nullptr;
}

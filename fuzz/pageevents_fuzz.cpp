// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as a record of a date's events, read with any key: a record
// is taken whole or not at all, every event taken lies within the bounds
// a record keeps, and written again it gives the same bytes; re-scrambled
// to another key and back, any bytes are as they were.
//
// Input: one byte of the key, then the bytes of the record.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/check.h"
#include "storage/pages/pageevents.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    const PageKey key = PageKey::OfKeptByte(data[0]);
    const unsigned char* record = data + 1;
    const size_t length = size - 1;
    std::vector<PageEvent> events;
    std::string why;
    if (DecodePageEvents(record, length, key, &events, &why) != 0) {
        FUZZ_CHECK(events.empty());
        FUZZ_CHECK(!why.empty());
    } else {
        FUZZ_CHECK(events.size() <= PAGE_EVENTS_MAX);
        for (const PageEvent& event : events) {
            FUZZ_CHECK(PageEventProblem(event) == nullptr);
        }
        FUZZ_CHECK(EncodePageEvents(events, key) ==
                   std::vector<unsigned char>(record, record + length));
    }
    std::vector<unsigned char> bytes(record, record + length);
    const PageKey other = PageKey::OfKeptByte(static_cast<unsigned char>(data[0] + 77));
    RekeyPageEvents(key, other, bytes.data(), bytes.size());
    RekeyPageEvents(other, key, bytes.data(), bytes.size());
    FUZZ_CHECK(bytes == std::vector<unsigned char>(record, record + length));
    return 0;
}

// SPDX-License-Identifier: GPL-3.0-or-later
// Any text as a help library: a library that is taken has at least one
// panel, numbers every panel 1-65535, names only existing panels in its
// contents and for help on using help, keeps the link of each run apart
// from plain text, and reads the same a second time.
#include <cstdint>
#include <string>

#include "fuzz/check.h"
#include "pm/core/helplib.h"

static bool SameLibrary(const PmHelpLibrary& a, const PmHelpLibrary& b)
{
    if (a.contents != b.contents || a.usingHelp != b.usingHelp ||
        a.panels.size() != b.panels.size()) {
        return false;
    }
    for (const auto& [number, panel] : a.panels) {
        auto other = b.panels.find(number);
        if (other == b.panels.end() || other->second.title != panel.title ||
            other->second.paragraphs.size() != panel.paragraphs.size()) {
            return false;
        }
        for (size_t i = 0; i < panel.paragraphs.size(); i++) {
            const auto& runs = panel.paragraphs[i];
            const auto& otherRuns = other->second.paragraphs[i];
            if (runs.size() != otherRuns.size()) {
                return false;
            }
            for (size_t k = 0; k < runs.size(); k++) {
                if (runs[k].text != otherRuns[k].text || runs[k].link != otherRuns[k].link ||
                    runs[k].contentsLink != otherRuns[k].contentsLink) {
                    return false;
                }
            }
        }
    }
    return true;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    PmHelpLibrary library;
    bool taken = PmParseHelpLibrary(text, &library);
    PmHelpLibrary again;
    FUZZ_CHECK(PmParseHelpLibrary(text, &again) == taken);
    if (!taken) {
        return 0;
    }
    FUZZ_CHECK(SameLibrary(library, again));
    FUZZ_CHECK(!library.panels.empty());
    FUZZ_CHECK(library.panels.count(0) == 0);
    for (USHORT n : library.contents) {
        FUZZ_CHECK(library.panels.count(n) == 1);
    }
    FUZZ_CHECK(library.usingHelp == 0 || library.panels.count(library.usingHelp) == 1);
    for (const auto& [number, panel] : library.panels) {
        FUZZ_CHECK(panel.title.find('\n') == std::string::npos);
        for (const auto& runs : panel.paragraphs) {
            FUZZ_CHECK(!runs.empty());
            for (const PmHelpRun& run : runs) {
                FUZZ_CHECK(!run.contentsLink || run.link == 0);
                FUZZ_CHECK(run.text.find('\n') == std::string::npos);
            }
        }
    }
    return 0;
}

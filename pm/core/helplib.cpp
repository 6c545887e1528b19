// SPDX-License-Identifier: GPL-3.0-or-later
// The reader of help libraries.
//
// A help library is plain UTF-8 text, read line by line:
//   % ...           a comment line
//   :panel N Title  starts panel N (1 to 65535) with that title; the lines
//                   up to the next directive are its body: blank lines
//                   separate paragraphs, the lines of one paragraph are
//                   joined with a space, and "[N|text]" is a link to panel N
//                   shown as text ("[0|text]" leads to the contents)
//   :contents       the following lines hold one panel number each: the
//                   contents list, in order
//   :usinghelp N    the panel that help on using help shows
// Text outside a panel, an unknown directive, a number out of range, a
// panel defined twice and a contents entry or using-help panel that names
// no panel all make the library invalid.
#include <cstdlib>

#include "pm/core/helplib.h"

/* A panel number: 1 to 65535 in decimal digits, nothing else; or 0 when
   zero is allowed. Returns -1 when the text is not one. */
static long PmParsePanelNumber(const std::string& text, bool allowZero)
{
    if (text.empty() || text.size() > 5)
        return -1;
    for (char c : text)
        if (c < '0' || c > '9')
            return -1;
    long n = strtol(text.c_str(), nullptr, 10);
    if (n > 65535 || (n == 0 && !allowZero))
        return -1;
    return n;
}

/* Splits a paragraph into plain runs and links; false for a link to a
   panel number out of range. Each byte is looked at a bounded number of
   times: a link is only looked for at a "[", its digits end at the first
   other byte, and a "|" past the last "]" begins no link. */
static bool PmParseParagraph(const std::string& text, std::vector<PmHelpRun>* runs)
{
    std::string plain;
    const size_t lastClose = text.rfind(']');
    size_t i = 0;
    while (i < text.size()) {
        size_t bar = std::string::npos, close = std::string::npos;
        if (text[i] == '[' && lastClose != std::string::npos && i < lastClose) {
            bar = text.find_first_not_of("0123456789", i + 1);
            if (bar != std::string::npos && (bar == i + 1 || text[bar] != '|' || bar > lastClose))
                bar = std::string::npos;
            if (bar != std::string::npos)
                close = text.find(']', bar);
        }
        if (close == std::string::npos) {
            /* Anything that is not a link is text, brackets included. */
            plain += text[i++];
            continue;
        }
        long panel = PmParsePanelNumber(text.substr(i + 1, bar - i - 1), true);
        if (panel < 0)
            return false;
        if (!plain.empty())
            runs->push_back(PmHelpRun{plain, 0, false});
        plain.clear();
        runs->push_back(PmHelpRun{text.substr(bar + 1, close - bar - 1), static_cast<USHORT>(panel),
                                  panel == 0});
        i = close + 1;
    }
    if (!plain.empty())
        runs->push_back(PmHelpRun{plain, 0, false});
    return true;
}

/* The reader's state while it goes through the lines. */
struct PmHelpReader {
    PmHelpLibrary* library = nullptr;
    enum { NONE, PANEL, CONTENTS } section = NONE;
    PmHelpPanel* panel = nullptr;
    std::string paragraph;
    long usingHelp = -1;
};

/* Ends the paragraph being collected. */
static bool PmEndParagraph(PmHelpReader* r)
{
    if (r->paragraph.empty())
        return true;
    std::vector<PmHelpRun> runs;
    if (!PmParseParagraph(r->paragraph, &runs))
        return false;
    r->panel->paragraphs.push_back(std::move(runs));
    r->paragraph.clear();
    return true;
}

static bool PmReadDirective(PmHelpReader* r, const std::string& line)
{
    if (r->section == PmHelpReader::PANEL && !PmEndParagraph(r))
        return false;
    size_t space = line.find(' ');
    std::string word = line.substr(0, space);
    std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
    if (word == ":panel") {
        size_t end = rest.find(' ');
        long n = PmParsePanelNumber(rest.substr(0, end), false);
        if (n < 0 || r->library->panels.count(static_cast<USHORT>(n)))
            return false;
        r->panel = &r->library->panels[static_cast<USHORT>(n)];
        r->panel->title = end == std::string::npos ? "" : rest.substr(end + 1);
        r->section = PmHelpReader::PANEL;
        return true;
    }
    if (word == ":contents" && rest.empty()) {
        r->section = PmHelpReader::CONTENTS;
        return true;
    }
    if (word == ":usinghelp") {
        r->usingHelp = PmParsePanelNumber(rest, false);
        r->section = PmHelpReader::NONE;
        return r->usingHelp > 0;
    }
    return false;
}

static bool PmReadLine(PmHelpReader* r, const std::string& line)
{
    if (!line.empty() && line[0] == '%')
        return true;
    if (!line.empty() && line[0] == ':')
        return PmReadDirective(r, line);
    switch (r->section) {
    case PmHelpReader::PANEL:
        if (line.empty())
            return PmEndParagraph(r);
        r->paragraph += r->paragraph.empty() ? line : " " + line;
        return true;
    case PmHelpReader::CONTENTS: {
        if (line.empty())
            return true;
        long n = PmParsePanelNumber(line, false);
        if (n < 0)
            return false;
        r->library->contents.push_back(static_cast<USHORT>(n));
        return true;
    }
    default:
        return line.empty();
    }
}

bool PmParseHelpLibrary(const std::string& text, PmHelpLibrary* library)
{
    *library = PmHelpLibrary{};
    if (text.size() > PM_HELP_LIBRARY_MAX_BYTES)
        return false;
    PmHelpReader reader;
    reader.library = library;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!PmReadLine(&reader, line))
            return false;
        start = end + 1;
    }
    if (reader.section == PmHelpReader::PANEL && !PmEndParagraph(&reader))
        return false;
    if (library->panels.empty())
        return false;
    for (USHORT n : library->contents)
        if (!library->panels.count(n))
            return false;
    if (reader.usingHelp > 0) {
        if (!library->panels.count(static_cast<USHORT>(reader.usingHelp)))
            return false;
        library->usingHelp = static_cast<USHORT>(reader.usingHelp);
    }
    return true;
}

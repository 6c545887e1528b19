// SPDX-License-Identifier: GPL-3.0-or-later
// search: every note holding a text, letter case aside, one line each in
// date and hour order, as grep answers: exit status 1 when none does.
// Both sides are compared after Unicode's full case folding, character by
// character, so "STRASSE" finds "Straße" and "ärger" finds "ÄRGER".
#include <unicode/uchar.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>
#include <unicode/ustring.h>
#include <unicode/utypes.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "daypage/slots.h"
#include "state/state.h"
#include "storage/userfile.h"
#include "tools/admin/account.h"
#include "tools/admin/admin.h"
#include "tools/admin/args.h"
#include "tools/notes/dates.h"
#include "tools/notes/notetext.h"
#include "tools/notes/page.h"

typedef struct SearchRequest {
    const char* id;
    const char* text;
    long from; /* DateOrder of the first date, 0 for none */
    long to;   /* DateOrder of the last date, 0 for none */
} SearchRequest;

static int ParseSearch(int argc, char** argv, SearchRequest* request)
{
    *request = SearchRequest{nullptr, nullptr, 0, 0};
    const ArgOption options[] = {
        {"--from MM/DD/YY", ARG_DATE, &request->from},
        {"--to MM/DD/YY", ARG_DATE, &request->to},
        {nullptr},
    };
    const char** const positionals[] = {&request->id, &request->text, nullptr};
    return ReadArgs("search", "ID TEXT", argc, argv, options, positionals, "a user ID and a text");
}

/* The case-folded UTF-16 form of a UTF-8 text. Bytes that are no UTF-8
   become U+FFFD when substitute is set; else such a text gives 0. */
static int Fold(const std::string& text, int substitute, std::u16string* folded)
{
    static std::u16string units;
    units.assign(text.size() + 1, u'\0');
    int32_t length = 0;
    UErrorCode error = U_ZERO_ERROR;
    u_strFromUTF8WithSub(reinterpret_cast<UChar*>(units.data()), static_cast<int32_t>(units.size()),
                         &length, text.data(), static_cast<int32_t>(text.size()),
                         substitute ? 0xFFFD : U_SENTINEL, nullptr, &error);
    if (U_FAILURE(error)) {
        return 0;
    }
    // Full folding makes a text at most three times longer.
    folded->assign(3 * static_cast<size_t>(length) + 1, u'\0');
    int32_t foldedLength = u_strFoldCase(
        reinterpret_cast<UChar*>(folded->data()), static_cast<int32_t>(folded->size()),
        reinterpret_cast<const UChar*>(units.data()), length, U_FOLD_CASE_DEFAULT, &error);
    if (U_FAILURE(error)) {
        return 0;
    }
    folded->resize(static_cast<size_t>(foldedLength));
    return 1;
}

/* The full folding of one character as UTF-8, by ICU, remembered for the
   characters seen last: a page's few non-ASCII characters come again and
   again. 0 when ICU cannot fold it. */
static int FoldCharacter(UChar32 c, const char** utf8, int32_t* length)
{
    typedef struct Folded {
        UChar32 c;
        int32_t length;
        char utf8[24];
    } Folded;
    static Folded recent[256] = {{-1, 0, {}}};
    Folded* slot = &recent[static_cast<uint32_t>(c) % 256];
    if (slot->c != c) {
        UChar unit[2];
        int32_t units = 0;
        U16_APPEND_UNSAFE(unit, units, c);
        UChar out[8];
        UErrorCode error = U_ZERO_ERROR;
        const int32_t outLength = u_strFoldCase(out, 8, unit, units, U_FOLD_CASE_DEFAULT, &error);
        u_strToUTF8(slot->utf8, sizeof slot->utf8, &slot->length, out, outLength, &error);
        if (U_FAILURE(error)) {
            slot->c = -1;
            return 0;
        }
        slot->c = c;
    }
    *utf8 = slot->utf8;
    *length = slot->length;
    return 1;
}

/* The full case folding of a UTF-8 text as UTF-8, character by character
   (folding depends on nothing around a character): ASCII letters by hand,
   every other character by ICU. 0 for a text that is no UTF-8. */
static int FoldUtf8(const std::string& text, std::string* folded)
{
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const int32_t length = static_cast<int32_t>(text.size());
    // A character's folding is at most three characters of up to three
    // bytes each for every byte of its own.
    folded->resize(text.size() * 9);
    char* out = folded->data();
    for (int32_t i = 0; i < length;) {
        const uint8_t byte = bytes[i];
        if (byte < 0x80) {
            *out++ = static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte + 32 : byte);
            i++;
            continue;
        }
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        const char* utf8;
        int32_t utf8Length;
        if (c < 0 || !FoldCharacter(c, &utf8, &utf8Length)) {
            return 0;
        }
        memcpy(out, utf8, static_cast<size_t>(utf8Length));
        out += utf8Length;
    }
    folded->resize(static_cast<size_t>(out - folded->data()));
    return 1;
}

/* What a search looks for, folded: as UTF-16 for a note that is no UTF-8
   (its stray bytes become U+FFFD there), as UTF-8 for every other note,
   which then needs no conversion. */
typedef struct Wanted {
    std::u16string folded;
    std::string utf8;
} Wanted;

static int NoteHolds(const std::string& note, const Wanted* wanted)
{
    static std::string utf8;
    if (FoldUtf8(note, &utf8)) {
        return utf8.find(wanted->utf8) != std::string::npos;
    }
    static std::u16string folded;
    return Fold(note, 1, &folded) && folded.find(wanted->folded) != std::u16string::npos;
}

/* Appends value as digits decimal digits. */
static void AppendDigits(std::string* out, int value, int digits)
{
    char d[8];
    for (int i = digits - 1; i >= 0; i--) {
        d[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    out->append(d, static_cast<size_t>(digits));
}

/* The lines found go out in pieces of this size. */
#define OUTPUT_PIECE (1 << 16)

/* Appends the line of one note, "YYYY-MM-DD HH:00  note", to out. */
static void AppendFound(std::string* out, const struct tm* date, int hour, const std::string& note)
{
    AppendDigits(out, FullYear(date), 4);
    out->push_back('-');
    AppendDigits(out, date->tm_mon + 1, 2);
    out->push_back('-');
    AppendDigits(out, date->tm_mday, 2);
    out->push_back(' ');
    AppendDigits(out, hour, 2);
    out->append(":00  ");
    out->append(note);
    out->push_back('\n');
}

static void WriteOut(std::string* out)
{
    fwrite(out->data(), 1, out->size(), stdout);
    out->clear();
}

static int SearchNotes(const SearchRequest* request, const Wanted* wanted)
{
    std::vector<FolderEntry> entries;
    if (ListUserFolder(&entries) != 0 && errno != ENOENT) {
        AdminError("cannot read the folder %s: %s", UserID, strerror(errno));
        return ADMIN_FAILED;
    }
    int found = 0;
    int unreadable = 0;
    std::string note, out;
    for (const FolderEntry& entry : entries) {
        long order = DateOrder(&entry.date);
        if (!entry.isUserFile || (request->from != 0 && order < request->from) ||
            (request->to != 0 && order > request->to)) {
            continue;
        }
        if (LoadPageOf(&entry.date) == USERFILE_UNREADABLE) {
            WriteOut(&out);
            fflush(stdout);
            AdminError("cannot read %s: it is not searched", FileName);
            unreadable = 1;
            continue;
        }
        for (int slot = SLOT_COUNT - 1; slot >= 0; slot--) {
            SlotNoteInto(slot, &note);
            if (note.empty() || !NoteHolds(note, wanted)) {
                continue;
            }
            AppendFound(&out, &entry.date, HourOfSlot(slot), TerminalSafe(note, SHOWN_TEXT_MAX));
            found = 1;
        }
        if (out.size() >= OUTPUT_PIECE) {
            WriteOut(&out);
        }
    }
    WriteOut(&out);
    return found && !unreadable ? ADMIN_OK : ADMIN_FAILED;
}

int AdminSearch(int argc, char** argv)
{
    SearchRequest request;
    if (ParseSearch(argc, argv, &request) != ADMIN_OK) {
        return ADMIN_USAGE;
    }
    Wanted wanted;
    if (!Fold(request.text, 0, &wanted.folded)) {
        return AdminUsageError("search: the text is no UTF-8 text");
    }
    FoldUtf8(request.text, &wanted.utf8);
    if (AdminLogon(request.id) != ADMIN_OK) {
        return ADMIN_FAILED;
    }
    int result = SearchNotes(&request, &wanted);
    AdminLogoff();
    return result;
}

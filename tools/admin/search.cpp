// SPDX-License-Identifier: GPL-3.0-or-later
// search: every note holding a text, letter case aside, one line each in
// date and hour order, as grep answers: exit status 1 when none does.
// Both sides are compared after Unicode's full case folding, character by
// character, so "STRASSE" finds "Straße" and "ärger" finds "ÄRGER".
#include <unicode/uchar.h>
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
    std::u16string units(text.size() + 1, u'\0');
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

static int SearchNotes(const SearchRequest* request, const std::u16string& wanted)
{
    std::vector<FolderEntry> entries;
    if (ListUserFolder(&entries) != 0 && errno != ENOENT) {
        AdminError("cannot read the folder %s: %s", UserID, strerror(errno));
        return ADMIN_FAILED;
    }
    int found = 0;
    int unreadable = 0;
    std::u16string folded;
    for (const FolderEntry& entry : entries) {
        long order = DateOrder(&entry.date);
        if (!entry.isUserFile || (request->from != 0 && order < request->from) ||
            (request->to != 0 && order > request->to)) {
            continue;
        }
        if (LoadPageOf(&entry.date) == USERFILE_UNREADABLE) {
            AdminError("cannot read %s: it is not searched", FileName);
            unreadable = 1;
            continue;
        }
        for (int slot = SLOT_COUNT - 1; slot >= 0; slot--) {
            std::string note = SlotNote(slot);
            if (note.empty() || !Fold(note, 1, &folded) ||
                folded.find(wanted) == std::u16string::npos) {
                continue;
            }
            printf("%04d-%02d-%02d %02d:00  %s\n", FullYear(&entry.date), entry.date.tm_mon + 1,
                   entry.date.tm_mday, HourOfSlot(slot),
                   TerminalSafe(note, SHOWN_TEXT_MAX).c_str());
            found = 1;
        }
    }
    return found && !unreadable ? ADMIN_OK : ADMIN_FAILED;
}

int AdminSearch(int argc, char** argv)
{
    SearchRequest request;
    if (ParseSearch(argc, argv, &request) != ADMIN_OK) {
        return ADMIN_USAGE;
    }
    std::u16string wanted;
    if (!Fold(request.text, 0, &wanted)) {
        return AdminUsageError("search: the text is no UTF-8 text");
    }
    if (AdminLogon(request.id) != ADMIN_OK) {
        return ADMIN_FAILED;
    }
    int result = SearchNotes(&request, wanted);
    AdminLogoff();
    return result;
}

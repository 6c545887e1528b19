// SPDX-License-Identifier: GPL-3.0-or-later
// The recovery copy of a page that could not be saved at the end.
#include "storage/recovery.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "daypage/slots.h"
#include "state/state.h"
#include "storage/pages/files.h"
#include "storage/pages/pageformat.h"
#include "storage/pages/pagenames.h"
#include "storage/userfile.h"

/* The copy that FindRecoveryCopy found, "" for none. */
static std::string Found;

/* The folders a copy may go to, in order, each with the part of a copy's
   name before "recovered-NAME". */
static std::vector<std::pair<std::string, std::string>> Places(void)
{
    std::vector<std::pair<std::string, std::string>> places;
    // UserID must not be null here; both callers check it first. The path is relative to the
    // planner folder.
    places.emplace_back(UserID, "");
    struct stat planner;
    if (stat(".", &planner) != 0) {
        return places;
    }
    // Two 64-bit numbers of up to 20 digits each and the fixed characters take 50 of the 96 bytes,
    // which leaves 45 for the ID and one for the zero. The device and inode keep copies from
    // different planner folders apart in a shared folder.
    char mark[96];
    snprintf(mark, sizeof mark, "vorlix-%llu-%llu-%s-",
             static_cast<unsigned long long>(planner.st_dev),
             static_cast<unsigned long long>(planner.st_ino), UserID);
    for (const char* variable : {"XDG_RUNTIME_DIR", "HOME"}) {
        const char* folder = getenv(variable);
        // An unset, empty or relative value is skipped.
        if (folder != nullptr && folder[0] == '/') {
            places.emplace_back(folder, mark);
        }
    }
    return places;
}

int WriteRecoveryCopy(void)
{
    if (UserID == nullptr || Password == nullptr || FileName == nullptr) {
        return -1;
    }
    const char* name = strrchr(FileName, '/');
    name = name != nullptr ? name + 1 : FileName;
    Page page;
    ShownPage(&page);
    unsigned char data[PAGE_FILE_SIZE];
    // TakeRecoveryCopy must decode with the same key, so the copy is bound to the password in use
    // now.
    EncodePage(&page, UserPageStore()->key, data);
    for (const auto& [folder, mark] : Places()) {
        const std::string path = folder + "/" + mark + RECOVERY_PREFIX + name;
        if (WriteFileAtomic(path.c_str(), data, sizeof data) == FILEIO_OK) {
            return 0;
        }
    }
    return -1;
}

/* The page file name of name when it is the name of a copy of a page of
   id with mark before it, else nullptr. */
static const char* CopiedPage(const char* id, const char* name, const std::string& mark)
{
    const std::string prefix = mark + RECOVERY_PREFIX;
    if (strncmp(name, prefix.c_str(), prefix.size()) != 0 ||
        !IsPageFileName(id, name + prefix.size())) {
        return nullptr;
    }
    // This points into name, so it is valid only as long as name is.
    return name + prefix.size();
}

int FindRecoveryCopy(char* date, size_t size)
{
    // A search that finds nothing must not leave an earlier copy for TakeRecoveryCopy or
    // DropRecoveryCopy to work on.
    Found.clear();
    if (UserID == nullptr) {
        return 0;
    }
    for (const auto& [folder, mark] : Places()) {
        DIR* dir = opendir(folder.c_str());
        if (dir == nullptr) {
            continue;
        }
        while (const struct dirent* entry = readdir(dir)) {
            const char* page = CopiedPage(UserID, entry->d_name, mark);
            int fields[3];
            if (page != nullptr && PageNameFields(UserID, page, fields)) {
                // The month in the name counts from 0: fields 0, 5 and 26 give "01/05/26".
                snprintf(date, size, "%02d/%02d/%02d", fields[0] + 1, fields[1], fields[2]);
                // The name is copied before closedir, which ends the life of entry. The first
                // match in directory order wins; other copies wait for a later search.
                Found = folder + "/" + entry->d_name;
                break;
            }
        }
        closedir(dir);
        if (!Found.empty()) {
            return 1;
        }
    }
    return 0;
}

int TakeRecoveryCopy(void)
{
    unsigned char data[PAGE_FILE_SIZE + 1];
    size_t got = 0;
    Page copy;
    if (Found.empty() || ReadSmallFile(Found.c_str(), data, sizeof data, &got) != FILEIO_OK ||
        DecodePage(data, got, UserPageStore()->key, &copy) != 0) {
        return -1;
    }
    Page shown;
    ShownPage(&shown);
    int taken = 0;
    for (int k = 0; k < SLOT_COUNT; k++) {
        const PageSlot* slot = &copy.slot[k];
        // A row that is empty in the copy never clears a shown note, and a note that differs only
        // in position is left where it is.
        if (IsEmptySlot(slot) || memcmp(slot->text, shown.slot[k].text, NOTE_SIZE) == 0) {
            continue;
        }
        if (!IsEmptySlot(&shown.slot[k])) {
            KeepOverShownSlot(k);
        }
        DataLine[k].ptl.x = slot->x;
        DataLine[k].ptl.y = slot->y;
        memcpy(DataLine[k].text, slot->text, NOTE_SIZE);
        taken++;
    }
    // 0 means the copy was read but held nothing new. The copy itself stays on disk until
    // DropRecoveryCopy.
    return taken;
}

void DropRecoveryCopy(void)
{
    if (!Found.empty()) {
        // Found is forgotten whatever comes of the removal; a copy still there turns up in the
        // next search.
        RemoveFile(Found.c_str());
        Found.clear();
    }
}

int IsRecoveryCopyName(const char* id, const char* name)
{
    // With an empty mark, the longer names used outside the user folder do not match.
    return CopiedPage(id, name, "") != nullptr;
}

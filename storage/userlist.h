// The user list: up to ten users, each an ID and the stored form of a
// password, held in memory as IdList and on disk in the startup file.
#pragma once

#define ID_COUNT 10
#define MAINFILE_NAME "vorlix.str"
#define MAINFILE_SIZE 160

typedef struct _IdEntry {
    char id[8];
    char password[8]; /* the first 8 bytes of the password's hash */
} IdEntry;

extern IdEntry IdList[ID_COUNT];

/* The byte added to every byte of the startup file. */
extern const unsigned char MainFileAddend;

void LoadMainFile(void);
void SaveMainFile(void);
int CheckValidUserId(void);

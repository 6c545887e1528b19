// User files: one user's page for one date, 13 records of 140 bytes, the
// note text scrambled with a key from the first two bytes of the password.
#pragma once

#define USERFILE_RECORD_SIZE 140
#define USERFILE_SIZE (13 * USERFILE_RECORD_SIZE)

/* Points FileName at the user file of the current date and fills the
   freshly cleared page from it, if it exists. Sets Changed to 0. */
void LoadUserFile(void);

/* Writes the page to FileName. Ends the program with exit code 1 after the
   notice "Error in Saving User File" when that fails. */
void SaveUserFile(void);

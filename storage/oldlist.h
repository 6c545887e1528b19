// SPDX-License-Identifier: GPL-3.0-or-later
// Startup files of the older form, whose records kept each password as it
// was typed instead of its hash.
#pragma once

/* 1 when IdList, as read from the startup file, is of the older form as a
   whole: it holds users, every password field is shaped as a typed one,
   the pages of at least one user are scrambled with the key of the
   password so read, and no user's pages with another. A file is judged
   once as a whole, never a password tried both ways: the stored hashes
   are readable by every user of the folder. */
int IsOldFormList(void);

/* Replaces each password of IdList, read from an older file, with the
   stored form of its hash. 0, or -1 with IdList unchanged when a hash
   cannot be computed. */
int HashOldFormList(void);

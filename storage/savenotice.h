// SPDX-License-Identifier: GPL-3.0-or-later
// What the planner tells of a day it does not save: why, and what the user
// can do about it.
#pragma once

#include <string>

/* The first words of the notice of a user file that exists but cannot be
   read. */
extern const char UserFileUnreadable[];

/* The notice of the user file at path that exists but cannot be read:
   UserFileUnreadable, and for a file that is no whole page what is wrong
   with it (damage) and how to recover it. */
std::string UnreadableNotice(const char* path, const std::string& damage);

/* The notice of a save of the user file at path, in the user folder
   folder, that failed with the error number error (damage tells what
   makes the file no whole page for EBADMSG): "Error in Saving User File",
   why, and what to do before saving again; the page stays as it is. */
std::string SaveFailureNotice(int error, const char* path, const char* folder,
                              const std::string& damage);

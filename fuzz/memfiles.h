// SPDX-License-Identifier: GPL-3.0-or-later
// Files in memory for the fuzz targets: the storage layer's file calls are
// pointed at a small in-memory folder, so a target reads the bytes it was
// given as a file and sees every byte a save writes, without touching the
// disk and at the speed of a function call.
#pragma once

#include <map>
#include <string>
#include <vector>

typedef std::vector<unsigned char> MemBytes;

/* The files of the in-memory folder by path; a test puts and reads them. */
extern std::map<std::string, MemBytes> MemFiles;

/* Points every entry of FileCalls at the in-memory folder and empties it. */
void UseMemFiles(void);

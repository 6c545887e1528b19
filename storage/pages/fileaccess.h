// SPDX-License-Identifier: GPL-3.0-or-later
// The steps that the reads and writes of files.h share: a file's folder
// opened once for all the calls on the file, and a temporary file made,
// filled and put in place.
#pragma once

#include <sys/types.h>

#include <cstddef>

#include "storage/pages/files.h"

/* Room for a name and the suffix of its temporary file. */
#define PATH_BUFFER_SIZE 4096

/* Files of a planner folder belong to the user who runs the programs. */
#define PRIVATE_FILE_MODE 0600

/* Opens a folder, never through a symbolic link in its place. */
int OpenFolderNamed(const char* dir);

/* Opens the folder that path lies in ("." when it has none), or takes the
   descriptor of via when via holds it; *name then points at the file's
   name inside it. */
int OpenFolderOf(const char* path, const char** name, const Folder* via);

/* Closes a descriptor that an access opened: every one but via's. */
int CloseOpened(int fd, const Folder* via);

/* Closes fd as CloseOpened and returns result with errno as it was. */
int CloseKeepingErrno(int fd, int result, const Folder* via);

/* The folder of path as a name ("." when it has none). */
int FolderOfPath(const char* path, char* dir, size_t size);

/* The mode a new version of name in folder gets: the mode of the file it
   replaces, else owner only. */
mode_t ModeFor(int folder, const char* name, const Folder* via);

/* Gives the new file fd its mode when a umask of mask cut it down. */
void KeepMode(int fd, mode_t mode, mode_t mask);

/* Writes data to the open temporary file, flushes it to disk when flush is
   set and closes it, whatever happens. */
int FillTempFile(int fd, const void* data, size_t size, int flush);

/* Reads the open file fd as ReadSmallFile does and closes it. */
int ReadOpenFile(int fd, unsigned char* data, size_t size, size_t* got);

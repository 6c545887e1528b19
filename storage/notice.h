// The notices of the storage operations: a message box owned by the client
// window with an empty title and an OK button.
#pragma once

void StorageNotice(const char* text);

/* The notice, then the end of the program with exit code 1: what the
   planner does when a file it depends on cannot be read or written. */
[[noreturn]] void StorageFatal(const char* text);

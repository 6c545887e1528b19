// SPDX-License-Identifier: GPL-3.0-or-later
// The names of every file and folder that the planner and vorlix-admin
// keep in a planner folder. None of them can be taken for another: a user
// ID holds at most eight bytes, and a user file's name ends in six digits
// and ".dat".
#pragma once

/* In the planner folder: the startup file with the user list, and the
   file the folder lock is taken on where the folder cannot be read. */
#define MAINFILE_NAME "vorlix.str"
#define FOLDER_LOCK_FILE "vorlix.lck"

/* Beside a user folder "ID" while its password changes: the folder of
   its files under the new key, and the journal of the change. */
#define KEYCHANGE_FOLDER_SUFFIX ".passwd-new"
#define KEYCHANGE_JOURNAL_SUFFIX ".passwd-log"

/* The notes of a removed user: "ID.removed-YYYYMMDD", perhaps with "-N"
   behind it. */
#define REMOVED_FOLDER_MARK ".removed-"

/* In a user folder: the user files "<first character of the ID><day,
   two digits><month 00-11><year, two digits>.dat", what the last
   calendar sync agreed on, how the user syncs, and the lock of a sync. */
#define USERFILE_SUFFIX ".dat"
#define SYNC_STATE_NAME "caldav.state"
#define SYNC_CONFIG_NAME "caldav.conf"
/* The file one sync of the user at a time takes its lock on. */
#define SYNC_LOCK_NAME "caldav.lck"
/* The notes of other writers that a save of a page wrote its own notes
   over, kept for the sync (pageconflicts.h). */
#define PAGE_CONFLICTS_NAME "conflicts.rec"
/* The events of a date that are no note of its page, named as its user
   file is but for this ending (pageevents.h). */
#define PAGE_EVENTS_SUFFIX ".evt"

/* Beside any of them while it is written: "<name>.<pid>.<n>.tmp". */
#define TEMP_FILE_SUFFIX ".tmp"

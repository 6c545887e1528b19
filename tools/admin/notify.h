// SPDX-License-Identifier: GPL-3.0-or-later
// Reminders on the desktop: a notification through the desktop's
// notification service, or a line on standard output where none answers.
#pragma once

#include <string>

/* Names the application to the notification service. Call once before
   the first reminder. */
void NotifyStart(void);

/* Shows title and note as one notification with the planner's name and
   icon. Where no notification service answers, writes "title  note" as a
   line on standard output instead (and says so once on standard error).
   0, or -1 when neither could be shown. */
int ShowReminder(const char* title, const std::string& note);

/* Lets go of the notification service. */
void NotifyStop(void);

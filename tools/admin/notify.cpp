// SPDX-License-Identifier: GPL-3.0-or-later
// Reminders through libnotify, which speaks the freedesktop notification
// protocol over the session bus.
#include "tools/admin/notify.h"

#include <libnotify/notify.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/admin/admin.h"
#include "tools/notes/notetext.h"

#define APP_NAME "Vorlix to Do"
/* The name of the planner's desktop entry and of its icon in the theme. */
#define APP_ID "net.vorlix.ToDo"

/* 1 once the fall-back to standard output has been reported, until a
   notification is shown again. */
static int FallbackReported;

/* A note is bytes that the planner took as typed. The bus carries only
   valid UTF-8, and a notification should not act on control characters,
   so it gets a copy with invalid bytes replaced and control characters
   turned into spaces; a terminal gets the note as every line of the tool
   shows it (TerminalSafe). */
static std::string Printable(const std::string& note)
{
    gchar* valid = g_utf8_make_valid(note.c_str(), static_cast<gssize>(note.size()));
    std::string text(valid);
    g_free(valid);
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            c = ' ';
        }
    }
    return text;
}

/* A server that reads markup in the body would take "<" and "&" of a
   note as markup; one that does not shows the text as it stands. */
static int ServerReadsMarkup(void)
{
    GList* caps = notify_get_server_caps();
    int markup = g_list_find_custom(caps, "body-markup", reinterpret_cast<GCompareFunc>(strcmp)) !=
                 nullptr;
    g_list_free_full(caps, g_free);
    return markup;
}

static int ShowNotification(const char* title, const std::string& text, GError** error)
{
    std::string body = text;
    if (ServerReadsMarkup()) {
        gchar* escaped = g_markup_escape_text(text.c_str(), -1);
        body = escaped;
        g_free(escaped);
    }
    NotifyNotification* notification = notify_notification_new(title, body.c_str(), APP_ID);
    notify_notification_set_app_name(notification, APP_NAME);
    notify_notification_set_category(notification, "x-vorlix.reminder");
    notify_notification_set_hint(notification, "desktop-entry", g_variant_new_string(APP_ID));
    gboolean shown = notify_notification_show(notification, error);
    g_object_unref(notification);
    return shown ? 0 : -1;
}

/* libnotify warns on standard error of every call that finds no service;
   ShowReminder says it once in words of its own instead. */
static void DropLibraryWarning(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

void NotifyStart(void)
{
    g_log_set_handler("libnotify", G_LOG_LEVEL_WARNING, DropLibraryWarning, nullptr);
    notify_init(APP_NAME);
}

int ShowReminder(const char* title, const std::string& note)
{
    const std::string text = Printable(note);
    GError* error = nullptr;
    if (ShowNotification(title, text, &error) == 0) {
        FallbackReported = 0;
        return 0;
    }
    if (!FallbackReported) {
        AdminError("no notification service (%s); reminders go to standard output",
                   error != nullptr ? error->message : "no answer");
        FallbackReported = 1;
    }
    g_clear_error(&error);
    if (printf("%s  %s\n", title, TerminalSafe(note, SHOWN_TEXT_MAX).c_str()) < 0 ||
        fflush(stdout) != 0) {
        AdminError("cannot write the reminder: %s", strerror(errno));
        return -1;
    }
    return 0;
}

void NotifyStop(void)
{
    notify_uninit();
}

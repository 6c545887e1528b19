// SPDX-License-Identifier: GPL-3.0-or-later
// The key of a user's notes in the desktop's keyring, through libsecret.
#include "tools/admin/keyring.h"

#include <libsecret/secret.h>
#include <pthread.h>
#include <signal.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/notes/secret.h"

/* Items are found by the planner folder's absolute path and the user ID. */
static const SecretSchema KeySchema = {"org.vorlix.ToDo.NotesKey",
                                       SECRET_SCHEMA_NONE,
                                       {
                                           {"folder", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                           {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                           {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       },
                                       0,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr};

/* The secret's text: the key and the stored password in hexadecimal. */
#define SECRET_TEXT_SIZE (2 * (1 + PWHASH_STORED_SIZE) + 1)

/* The first call starts the threads of GLib's D-Bus client, which live
   as long as the process. They are started with every signal blocked
   that can come from outside, so that a signal the commands wait for or
   catch (remind's end, the prompt's Ctrl+C) reaches the main thread and
   never one of them, which would end the process unasked. */
class OutsideSignalsBlocked {
public:
    OutsideSignalsBlocked()
    {
        sigset_t all;
        sigfillset(&all);
        for (int kept : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP}) {
            sigdelset(&all, kept);
        }
        pthread_sigmask(SIG_BLOCK, &all, &saved);
    }
    ~OutsideSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &saved, nullptr); }

private:
    sigset_t saved;
};

/* Without a session bus, libsecret would try to start one; a command of
   a service or a terminal without a desktop asks for the password then. */
static int HasSessionBus(void)
{
    const char* address = getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address != nullptr && *address != '\0') {
        return 1;
    }
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    struct stat info;
    return runtime != nullptr && *runtime == '/' &&
           stat((std::string(runtime) + "/bus").c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

static int PlannerFolder(char folder[PATH_MAX])
{
    return realpath(".", folder) != nullptr ? 0 : -1;
}

/* The attributes of user id's item. */
static GHashTable* ItemAttributes(const char* folder, const char* id)
{
    return secret_attributes_build(&KeySchema, "folder", folder, "user", id, nullptr);
}

static int ReadSecretText(const char* text, KeyringEntry* entry)
{
    Secret<unsigned char[1 + PWHASH_STORED_SIZE]> bytes;
    size_t got = 0;
    if (text == nullptr || strlen(text) != SECRET_TEXT_SIZE - 1 ||
        sodium_hex2bin(*bytes, sizeof *bytes, text, SECRET_TEXT_SIZE - 1, nullptr, &got, nullptr) !=
            0 ||
        got != sizeof *bytes) {
        return -1;
    }
    entry->key = (*bytes)[0];
    memcpy(entry->stored, *bytes + 1, PWHASH_STORED_SIZE);
    return 0;
}

/* Whether a Secret Service runs on the session bus now. A lookup does not
   have the bus start one: a command run from a service, a status bar or a
   terminal without a desktop would start a keyring daemon that asks in a
   window to be unlocked; it asks for the password instead. */
static int SecretServiceRuns(void)
{
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (bus == nullptr) {
        g_clear_error(&error);
        return 0;
    }
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", "org.freedesktop.secrets"), G_VARIANT_TYPE("(b)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    gboolean runs = FALSE;
    if (reply != nullptr) {
        g_variant_get(reply, "(b)", &runs);
        g_variant_unref(reply);
    }
    g_clear_error(&error);
    g_object_unref(bus);
    return runs;
}

int KeyringLookup(const char* id, KeyringEntry* entry)
{
    char folder[PATH_MAX];
    if (!HasSessionBus() || PlannerFolder(folder) != 0) {
        return KEYRING_UNAVAILABLE;
    }
    OutsideSignalsBlocked blocked;
    if (!SecretServiceRuns()) {
        return KEYRING_UNAVAILABLE;
    }
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    if (service == nullptr) {
        g_clear_error(&error);
        return KEYRING_UNAVAILABLE;
    }
    // A locked item is passed over: unlocking would ask in a window that
    // a service or a status bar cannot answer.
    GHashTable* attributes = ItemAttributes(folder, id);
    GList* items = secret_service_search_sync(service, &KeySchema, attributes,
                                              SECRET_SEARCH_LOAD_SECRETS, nullptr, &error);
    g_hash_table_unref(attributes);
    int result = error != nullptr ? KEYRING_UNAVAILABLE : KEYRING_NONE;
    g_clear_error(&error);
    for (GList* at = items; at != nullptr && result == KEYRING_NONE; at = at->next) {
        SecretValue* value = secret_item_get_secret(static_cast<SecretItem*>(at->data));
        if (value != nullptr) {
            if (ReadSecretText(secret_value_get_text(value), entry) == 0) {
                result = KEYRING_FOUND;
            }
            secret_value_unref(value);
        }
    }
    g_list_free_full(items, g_object_unref);
    g_object_unref(service);
    return result;
}

int KeyringStore(const char* id, const KeyringEntry* entry, const char** why)
{
    static std::string said;
    char folder[PATH_MAX];
    *why = "no session bus to reach a keyring on";
    if (!HasSessionBus() || PlannerFolder(folder) != 0) {
        return KEYRING_UNAVAILABLE;
    }
    Secret<char[SECRET_TEXT_SIZE]> text;
    {
        Secret<unsigned char[1 + PWHASH_STORED_SIZE]> bytes;
        (*bytes)[0] = entry->key;
        memcpy(*bytes + 1, entry->stored, PWHASH_STORED_SIZE);
        sodium_bin2hex(*text, sizeof *text, *bytes, sizeof *bytes);
    }
    const std::string label = std::string("Vorlix to Do: the notes of ") + id + " in " + folder;
    OutsideSignalsBlocked blocked;
    GError* error = nullptr;
    gboolean stored = secret_password_store_sync(&KeySchema, SECRET_COLLECTION_DEFAULT,
                                                 label.c_str(), *text, nullptr, &error, "folder",
                                                 folder, "user", id, nullptr);
    if (!stored) {
        said = error != nullptr ? error->message : "the keyring refused it";
        *why = said.c_str();
        g_clear_error(&error);
        return KEYRING_UNAVAILABLE;
    }
    return KEYRING_FOUND;
}

/* After a removal that removed nothing: KEYRING_LOCKED when user id's
   item is there all the same, locked, else KEYRING_NONE (or
   KEYRING_UNAVAILABLE). */
static int HoldsLockedItem(const char* folder, const char* id)
{
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    if (service == nullptr) {
        g_clear_error(&error);
        return KEYRING_UNAVAILABLE;
    }
    GHashTable* attributes = ItemAttributes(folder, id);
    GList* items = secret_service_search_sync(service, &KeySchema, attributes, SECRET_SEARCH_ALL,
                                              nullptr, &error);
    g_hash_table_unref(attributes);
    int result = error != nullptr ? KEYRING_UNAVAILABLE : KEYRING_NONE;
    g_clear_error(&error);
    for (GList* at = items; at != nullptr; at = at->next) {
        if (secret_item_get_locked(static_cast<SecretItem*>(at->data))) {
            result = KEYRING_LOCKED;
        }
    }
    g_list_free_full(items, g_object_unref);
    g_object_unref(service);
    return result;
}

int KeyringClear(const char* id)
{
    char folder[PATH_MAX];
    if (!HasSessionBus() || PlannerFolder(folder) != 0) {
        return KEYRING_UNAVAILABLE;
    }
    OutsideSignalsBlocked blocked;
    GError* error = nullptr;
    gboolean removed = secret_password_clear_sync(&KeySchema, nullptr, &error, "folder", folder,
                                                  "user", id, nullptr);
    if (error != nullptr) {
        g_clear_error(&error);
        return KEYRING_UNAVAILABLE;
    }
    if (removed) {
        return KEYRING_FOUND;
    }
    // The items of a locked keyring are passed over without a word.
    return HoldsLockedItem(folder, id);
}

// SPDX-License-Identifier: GPL-3.0-or-later
// A secret of the tool (a typed password, the key of the notes, what the
// keyring keeps) in memory of its own: locked where the system allows it,
// so that it is never written to swap, left out of core dumps, and wiped
// when its owner goes (libsodium's guarded allocation).
#pragma once

#include <cstddef>
#include <new>
#include <type_traits>

/* Memory of size bytes, zeroed, as described above; throws std::bad_alloc
   when there is none. */
void* AllocSecret(size_t size);

/* Wipes and frees what AllocSecret gave; null is allowed. */
void FreeSecret(void* secret);

/* One value of T (plain bytes: an array, a struct of them) kept so. */
template <typename T>
class Secret {
    static_assert(std::is_trivially_copyable_v<T>, "a secret is plain bytes");

public:
    Secret() : value_(static_cast<T*>(AllocSecret(sizeof(T)))) {}
    ~Secret() { FreeSecret(value_); }
    Secret(const Secret&) = delete;
    Secret& operator=(const Secret&) = delete;

    T& operator*() const { return *value_; }
    T* operator->() const { return value_; }

private:
    T* value_;
};

// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench/workdir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "storage/userlist.h"

namespace fs = std::filesystem;

std::string BenchFolder(const char* name)
{
    // Fixed at the first call, so a relative base keeps its meaning after MakePlannerFolder has
    // changed the current directory.
    static const fs::path base =
        fs::absolute(getenv("VORLIX_BENCH_DIR") ? getenv("VORLIX_BENCH_DIR") : "bench-work");
    return (base / name).string();
}

bool MakePlannerFolder(const std::string& folder)
{
    std::error_code error;
    fs::remove_all(folder, error);
    // create_directories also returns false for a folder that already exists, so a removal that
    // left the folder behind ends here.
    if (!fs::create_directories(folder, error)) {
        return false;
    }
    fs::current_path(folder, error);
    if (error) {
        return false;
    }
    std::ofstream file(MAINFILE_NAME, std::ios::binary);
    file << std::string(MAINFILE_SIZE, static_cast<char>(MainFileAddend));
    return static_cast<bool>(file);
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench/everyday.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "bench/session.h"
#include "bench/workdir.h"
#include "state/ids.h"
#include "state/state.h"
#include "storage/userfile.h"
#include "storage/userlist.h"

namespace fs = std::filesystem;

/* The file name of a day as the planner forms it: the ID, then its first
   character, the month from 0, the day and the two-digit year. */
static std::string DayFile(int month, int day, int year)
{
    char name[64];
    snprintf(name, sizeof name, "%s/%c%.2d%.2d%.2d.dat", BENCH_USER, BENCH_USER[0], month, day,
             year % 100);
    return name;
}

const std::vector<std::string>& EveryDayFile(void)
{
    static const int Days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    static std::vector<std::string> files;
    if (files.empty()) {
        for (int year = 1995; year <= 2094; year++) {
            for (int month = 0; month < 12; month++) {
                int last = Days[month] + (month == 1 && year % 4 == 0);
                for (int day = 1; day <= last; day++) {
                    files.push_back(DayFile(month, day, year));
                }
            }
        }
    }
    return files;
}

bool MakeFullFolder(const std::string& folder)
{
    static bool made = false;
    if (made) {
        std::error_code error;
        fs::current_path(folder, error);
        return !error;
    }
    // The planner writes the page of 4 July 2005; its name tells whether
    // the names above are the planner's.
    std::string written;
    Steps steps = GoToDate("7/4/05");
    steps.push_back([]() { return FillPage(); });
    steps.push_back([&written]() {
        Command(IDM_SAVE);
        written = FileName != nullptr ? FileName : "";
        return true;
    });
    if (!MakePlannerFolder(folder) || !RunSession(steps) || written != DayFile(6, 4, 2005)) {
        fprintf(stderr, "the planner wrote \"%s\", not \"%s\"\n", written.c_str(),
                DayFile(6, 4, 2005).c_str());
        return false;
    }
    // The list as Quit writes it, so that vorlix-admin finds the user.
    SaveMainFile();
    std::ifstream in(written, std::ios::binary);
    std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (page.size() != USERFILE_SIZE) {
        return false;
    }
    // Every page last written at the same time, so that an export of the
    // folder is the same text in every run (bench/table.py checks it).
    const struct timespec written_at[2] = {{BENCH_PAGE_TIME, 0}, {BENCH_PAGE_TIME, 0}};
    for (const std::string& file : EveryDayFile()) {
        std::ofstream out(file, std::ios::binary);
        if (!(out << page) || !out.flush() ||
            utimensat(AT_FDCWD, file.c_str(), written_at, 0) != 0) {
            return false;
        }
    }
    made = true;
    return true;
}

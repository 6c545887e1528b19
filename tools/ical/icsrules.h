// SPDX-License-Identifier: GPL-3.0-or-later
// The repetition rules of a series made ready to follow over the dates
// asked for. libical steps a rule that never matches hour by hour, or
// second by second, up to its UNTIL, so the work is bounded before it
// starts: by the series, and by all the series of a file.
#pragma once

#include <libical/ical.h>

#include <string>
#include <vector>

#include "tools/ical/icsplace.h"

#define ICS_TOO_OFTEN "it repeats too often to be followed over the dates asked for"

/* One rule of a series as it is followed: ending with the range, its
   COUNT counted here (libical takes no COUNT beside an UNTIL), and the
   steps libical's iterator takes from where it is taken up. A rule of
   minutes or seconds whose occurrences fill each hour it meets alike is
   followed by the hour: each hour stands for perHour occurrences, step
   seconds apart, the first on the hour, and the rule's own COUNT of them
   is occurrences. */
typedef struct IcsRule {
    struct icalrecurrencetype rule;
    int count;
    struct icaltimetype from; /* where the iterator is taken up */
    long steps;
    int cut; /* its UNTIL is the bound of the work, before its COUNT */
    long perHour;
    long step;
    long occurrences;
} IcsRule;

/* The rules of the series e that begins at start, or why it is skipped
   (ICS_TOO_OFTEN among others). fileSteps holds the steps of the series
   of the file followed so far, and takes those of these rules. */
std::string IcsPrepareRules(const IcsPlacing* e, struct icaltimetype start, long* fileSteps,
                            std::vector<IcsRule>* rules);

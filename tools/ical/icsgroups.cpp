// SPDX-License-Identifier: GPL-3.0-or-later
// The parsed components of a calendar in the order of the file.
#include "tools/ical/icsgroups.h"

#include <string>
#include <unordered_map>
#include <utility>

#include "tools/ical/icsplan.h"
#include "tools/ical/icsreport.h"

/* Time zones of the file kept at once, and events of one UID held until
   the next UID, by number and by their size in the file. */
#define ZONES_MAX 1000
#define GROUP_MAX 1000
#define WAITING_MAX 10000
#define HELD_MAX_BYTES (4 * 1024 * 1024)

/* The events of one UID: a series, the overrides of its occurrences, or
   events that merely share it; an override without its series is an
   event of its own. They are released. */
void IcsGroups::ImportEvents(std::vector<IcsFileEvent>* group)
{
    std::vector<const IcsFileEvent*> overrides;
    bool hasSeries = false;
    for (const IcsFileEvent& item : *group) {
        if (item.plan->moves) {
            overrides.push_back(&item);
        } else {
            hasSeries |= item.plan->repeats != 0;
        }
    }
    for (const IcsFileEvent& item : *group) {
        IcsImportEvent(import_, zones_, &steps_, item, overrides, hasSeries);
    }
    for (IcsFileEvent& item : *group) {
        pool_->Release(item.owner, std::move(item.event), std::move(item.plan));
    }
    group->clear();
}

/* Whether the events repeat or move an occurrence, or a time of them
   names a zone that is not known yet. */
bool IcsGroups::Waits(const std::vector<IcsFileEvent>& group) const
{
    for (const IcsFileEvent& item : group) {
        if (item.plan->moves || item.plan->repeats) {
            return true;
        }
    }
    for (const IcsFileEvent& item : group) {
        if (!item.plan->planned && IcsNamesZone(item.event.get(), &zones_)) {
            return true;
        }
    }
    return false;
}

/* The events of each UID waiting, wherever the file holds them, gathered
   into the group of the UID that the file gives first. */
void IcsGroups::JoinWaitingByUid()
{
    std::unordered_map<std::string, Waiting*> first;
    for (Waiting& waiting : waiting_) {
        const std::string& uid = waiting.events[0].plan->uid;
        if (uid.empty()) {
            continue;
        }
        auto [found, fresh] = first.emplace(uid, &waiting);
        if (fresh) {
            continue;
        }
        for (IcsFileEvent& item : waiting.events) {
            found->second->events.push_back(std::move(item));
        }
        waiting.events.clear();
    }
}

void IcsGroups::ImportGroup(bool last)
{
    if (!group_.empty() && (last || Waits(group_))) {
        while (!waiting_.empty() &&
               (waiting_.size() >= WAITING_MAX || waitingBytes_ + groupBytes_ > HELD_MAX_BYTES)) {
            waitingBytes_ -= waiting_.front().bytes;
            ImportEvents(&waiting_.front().events);
            waiting_.pop_front();
        }
        waiting_.push_back(Waiting{std::move(group_), groupBytes_});
        waitingBytes_ += groupBytes_;
    } else if (!group_.empty()) {
        ImportEvents(&group_);
    }
    group_.clear();
    groupBytes_ = 0;
    if (last) {
        JoinWaitingByUid();
    }
    while (last && !waiting_.empty()) {
        waitingBytes_ -= waiting_.front().bytes;
        ImportEvents(&waiting_.front().events);
        waiting_.pop_front();
    }
}

void IcsGroups::Take(IcsPiece* piece, int owner)
{
    IcsComponentPtr c = std::move(piece->parsed);
    std::unique_ptr<IcsPlan> plan = std::move(piece->plan);
    const icalcomponent_kind kind = plan->kind;
    if (kind != ICAL_VEVENT_COMPONENT || group_.size() >= GROUP_MAX ||
        groupBytes_ + piece->bytes > HELD_MAX_BYTES ||
        (!group_.empty() && (plan->uid.empty() || plan->uid != group_[0].plan->uid))) {
        ImportGroup(false);
    }
    if (kind == ICAL_VEVENT_COMPONENT) {
        group_.push_back(IcsFileEvent{std::move(c), piece->line, std::move(piece->badDate),
                                      std::move(plan), owner});
        groupBytes_ += piece->bytes;
        return;
    }
    plan.reset();
    if (kind == ICAL_VTIMEZONE_COMPONENT) {
        icalproperty* tzid = icalcomponent_get_first_property(c.get(), ICAL_TZID_PROPERTY);
        zoneBytes_ += piece->bytes;
        if (tzid == nullptr || zones_.Count() >= ZONES_MAX || zoneBytes_ > HELD_MAX_BYTES) {
            refusal_->FailEvent(
                piece->line, tzid == nullptr ? "the time zone has no TZID"
                                             : "the file's time zones are more than 1000 or 4 MB");
            return;
        }
        const std::string name =
            icalproperty_get_tzid(tzid) != nullptr ? icalproperty_get_tzid(tzid) : "";
        const char* why = zones_.Add(c.release()); // which takes it over
        if (why != nullptr) {
            IcsReportZone(import_, piece->line, name, why);
        }
        return;
    }
    const char* summary = icalcomponent_get_summary(c.get());
    const std::string what = kind == ICAL_VTODO_COMPONENT ? "it is a to-do, which is not imported"
                             : kind == ICAL_VJOURNAL_COMPONENT
                                 ? "it is a journal entry, which is not imported"
                                 : "a " + piece->name + " is not imported";
    IcsSkipEvent(import_, piece->line, summary != nullptr ? summary : "", nullptr, what);
}

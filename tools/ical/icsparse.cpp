// SPDX-License-Identifier: GPL-3.0-or-later
// The parsing of a calendar's components by libical, spread over the
// machine's cores. libical (3.0, built with threads) keeps its error state
// and temporary buffers per thread and guards its zone caches; each
// thread parses with a parser of its own, and the components it makes are
// used by one thread at a time.
#include "tools/ical/icsparse.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <system_error>
#include <utility>

/* The threads that parse; the reader itself applies the parsed events. */
#define PARSE_THREADS_MAX 6

void IcsParseBatch(IcsParserPtr* parser, IcsBatch* batch, IcsStudy study, const void* context)
{
    for (IcsPiece& piece : batch->pieces) {
        if (*parser == nullptr) {
            parser->reset(icalparser_new());
        }
        IcsComponentPtr done;
        for (size_t at = 0; at < piece.lines.size(); at += strlen(&piece.lines[at]) + 1) {
            // A component that ends before the last line (which the reader
            // does not take for an end) is dropped, as libical gives it.
            done.reset(icalparser_add_line(parser->get(), &piece.lines[at]));
        }
        piece.parsed = std::move(done);
        if (piece.parsed != nullptr) {
            study(&piece, context);
        } else {
            // Its half-read component is on the parser's stack.
            parser->reset();
        }
    }
}

IcsParsePool::~IcsParsePool()
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        stop_ = true;
    }
    work_.notify_all();
    for (std::thread& thread : threads_) {
        thread.join();
    }
}

void IcsParsePool::Start()
{
    started_ = true;
    const unsigned cores = std::thread::hardware_concurrency();
    const unsigned count = std::min<unsigned>(PARSE_THREADS_MAX, cores > 1 ? cores - 1 : 0);
    released_.resize(count);
    toFree_.resize(count);
    try {
        for (unsigned i = 0; i < count; i++) {
            threads_.emplace_back(&IcsParsePool::Work, this, static_cast<size_t>(i));
        }
    } catch (const std::system_error&) {
        // As many threads as could be started; with none the reader
        // parses by itself.
    }
}

void IcsParsePool::Work(size_t index)
{
    IcsParserPtr parser;
    std::vector<Spent> spent;
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        work_.wait(hold,
                   [this, index] { return stop_ || !todo_.empty() || !toFree_[index].empty(); });
        if (stop_) {
            break;
        }
        spent.swap(toFree_[index]);
        IcsBatch* batch = nullptr;
        if (!todo_.empty()) {
            batch = todo_.front();
            todo_.pop_front();
        }
        hold.unlock();
        spent.clear();
        if (batch != nullptr) {
            IcsParseBatch(&parser, batch, study_, context_);
        }
        hold.lock();
        if (batch != nullptr) {
            batch->owner = static_cast<int>(index);
            batch->parsed = true;
            parsed_.notify_all();
        }
    }
}

void IcsParsePool::Submit(std::unique_ptr<IcsBatch> batch, bool last)
{
    if (!started_ && !last) {
        Start();
    }
    pendingBytes_ += batch->bytes;
    batch->owner = -1;
    if (threads_.empty()) {
        IcsParseBatch(&own_, batch.get(), study_, context_);
        batch->parsed = true;
        order_.push_back(std::move(batch));
        return;
    }
    {
        std::lock_guard<std::mutex> hold(lock_);
        todo_.push_back(batch.get());
        order_.push_back(std::move(batch));
    }
    work_.notify_one();
    FlushReleased();
}

void IcsParsePool::Release(int owner, IcsComponentPtr component, std::unique_ptr<IcsPlan> plan)
{
    if (owner < 0 || static_cast<size_t>(owner) >= released_.size()) {
        return;
    }
    released_[static_cast<size_t>(owner)].push_back(Spent{std::move(component), std::move(plan)});
}

void IcsParsePool::FlushReleased()
{
    bool handed = false;
    {
        std::lock_guard<std::mutex> hold(lock_);
        for (size_t i = 0; i < released_.size(); i++) {
            if (!released_[i].empty()) {
                toFree_[i].insert(toFree_[i].end(), std::make_move_iterator(released_[i].begin()),
                                  std::make_move_iterator(released_[i].end()));
                released_[i].clear();
                handed = true;
            }
        }
    }
    if (handed) {
        work_.notify_all();
    }
}

std::unique_ptr<IcsBatch> IcsParsePool::TakeOldest(bool wait)
{
    std::unique_lock<std::mutex> hold(lock_);
    if (order_.empty()) {
        return nullptr;
    }
    const IcsBatch* oldest = order_.front().get();
    if (!oldest->parsed) {
        if (!wait) {
            return nullptr;
        }
        parsed_.wait(hold, [oldest] { return oldest->parsed; });
    }
    std::unique_ptr<IcsBatch> taken = std::move(order_.front());
    order_.pop_front();
    pendingBytes_ -= taken->bytes;
    return taken;
}

#pragma once
// The look-ahead's decoded photos: one entry per photo and presentation (the
// fit, and the card made of the photo), decoded or in flight, with the bytes
// they hold (picture, card canvas, mip levels) and room made when a new one
// comes.
//
// The cache is bounded in bytes and in entries. A decode in flight counts at
// an estimate for its presentation: the largest of the last few pictures of
// that presentation, or before any, as large as the fit allows for common
// proportions. When room
// is needed, the oldest entry that no running window wants goes first; what
// is wanted is the caller's to say.
//
// Adding an entry queues its decode (DecodeQueue.h); dropping one takes the
// decode out of the queue, or stops it when a worker has it already.
//
// Ownership: this object belongs to the UI thread, which makes every call. It
// shares only each entry's DecodeJob with the workers, through the queue,
// under the rules of DecodeQueue.h: a worker writes the job's atomics and its
// result once, this side reads the result only once the job is finished.
#include "effects/framework/DecodeQueue.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace orb {

class DecodeCache {
public:
    struct Entry {
        QString path;
        PhotoPresentation presentation;
        std::uint64_t order = 0; // when it was added
        std::shared_ptr<DecodeJob> job;
        bool taken = false; // loaded by a window already
    };
    using Entries = std::vector<Entry>;
    using iterator = Entries::iterator;
    using EntryTest = std::function<bool(const Entry &)>;

    DecodeCache(std::shared_ptr<DecodeQueue> queue, qint64 maxBytes, int maxEntries);

    iterator begin() { return m_entries.begin(); }
    iterator end() { return m_entries.end(); }
    iterator find(const QString &path, const PhotoPresentation &presentation);
    iterator find(const std::shared_ptr<DecodeJob> &job);
    int size() const { return int(m_entries.size()); }

    // A new entry whose decode is queued: first when urgent, else behind the
    // look-ahead queued before.
    iterator add(const QString &path, const PhotoPresentation &presentation, bool urgent);
    // Takes an entry out; its decode is not started or stops.
    void drop(iterator it);
    // Drops every entry `test` picks.
    void dropIf(const EntryTest &test);
    // Takes out every entry `test` picks, leaving its decode alone (one that
    // has finished, or that the caller has let go itself). `test` sees each
    // entry once, in order, and may act on the ones it picks.
    void eraseIf(const EntryTest &test);
    // Makes room for one more entry of `bytes`, dropping the oldest entries
    // that are not `wanted` first. False when what is wanted fills the cache.
    bool makeRoom(qint64 bytes, const EntryTest &wanted);

    // The bytes of the pictures decoded.
    qint64 cachedBytes() const;
    // The bytes decoded, with each decode in flight at its estimate.
    qint64 committedBytes() const;
    // The bytes a decode in flight of this presentation counts for.
    qint64 estimateFor(const PhotoPresentation &presentation) const;
    // A picture of this presentation was loaded: it shapes the estimate.
    void notePicture(const PhotoPresentation &presentation, qint64 bytes);

private:
    std::shared_ptr<DecodeQueue> m_queue;
    qint64 m_maxBytes = 0;
    int m_maxEntries = 0;
    Entries m_entries;
    std::uint64_t m_order = 0;
    // The sizes of the last pictures decoded for each fit and card style.
    std::map<std::array<int, 5>, std::deque<qint64>> m_recent;
};

} // namespace orb

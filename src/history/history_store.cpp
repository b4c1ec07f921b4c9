/*
 * Holds the chart's readings in time order, with summaries of older periods beside them. Live
 * readings enter through append; saved ones come through merge, or through a load that starts with
 * beginLoad and ends with finishLoad or cancelLoad. Between those calls live readings are also
 * noted apart, so that swapping in the loaded set doesn't lose them. The lookups are binary
 * searches, so whatever changes the vectors must keep them sorted. They return spans and pointers
 * into the vectors, which a later insertion or swap can invalidate.
 */
#include "history/history_store.h"

#include <algorithm>

namespace co2 {

namespace {

bool earlier(const HistoryPoint& a, const HistoryPoint& b)
{
    return a.msecs < b.msecs;
}

}  // namespace

double HistoryPoint::temperature(bool celsius) const
{
    const double value = tenths / 10.0;
    // Equal when the stored unit is the one asked for. Otherwise 250 tenths Celsius becomes 25.0 *
    // 9 / 5 + 32 = 77.0.
    if (celsius == !fahrenheit())
        return value;
    return celsius ? (value - 32.0) * 5.0 / 9.0 : value * 9.0 / 5.0 + 32.0;
}

bool HistoryStore::insert(const HistoryPoint& point)
{
    // The usual live reading is newer than the last and needs no search. An equal time must not
    // pass here: the search below finds it and refuses it.
    if (m_points.empty() || m_points.back().msecs < point.msecs) {
        m_points.push_back(point);
        return true;
    }
    const auto at = std::lower_bound(m_points.begin(), m_points.end(), point, earlier);
    if (at != m_points.end() && at->msecs == point.msecs)
        return false;
    m_points.insert(at, point);
    return true;
}

bool HistoryStore::append(const HistoryPoint& point)
{
    if (!insert(point))
        return false;
    // Only a reading that insert accepted is noted and announced, so a refused one leaves no
    // trace.
    if (m_loading)
        m_sinceLoad.push_back(point);
    if (onAppended)
        onAppended(point);
    return true;
}

void HistoryStore::merge(std::vector<HistoryPoint> points)
{
    MergeReadings(m_points, std::move(points));
}

std::vector<HistoryPoint> HistoryStore::beginLoad()
{
    m_loading = true;
    m_sinceLoad.clear();
    // The copy has what came before this call and m_sinceLoad gets what comes after, so no live
    // reading falls between them.
    return m_points;
}

qint64 HistoryStore::summarizeBefore(qint64 wanted) const
{
    return m_points.empty() ? wanted : std::min(wanted, m_points.front().msecs);
}

void HistoryStore::finishLoad(std::vector<HistoryPoint> merged, std::vector<PeriodSummary> older,
                              SummarizedFiles olderFiles)
{
    m_olderFiles = std::move(olderFiles);
    m_points = std::move(merged);
    m_older = std::move(older);
    m_olderReadings = SummarizedReadings(m_older);
    // Replayed with insert rather than append: m_loading is still set, so append would grow the
    // list being walked, and listeners would be told twice. A noted reading is dropped if the
    // merged set already has its second.
    for (const HistoryPoint& p : m_sinceLoad)
        insert(p);
    cancelLoad();
}

void HistoryStore::cancelLoad()
{
    m_loading = false;
    m_sinceLoad = {};
}

void MergeReadings(std::vector<HistoryPoint>& into, std::vector<HistoryPoint> points)
{
    if (!std::is_sorted(points.begin(), points.end(), earlier))
        std::stable_sort(points.begin(), points.end(), earlier);
    // Kept as an index because the reserve below may move the storage and invalidate iterators.
    const auto middle = static_cast<std::ptrdiff_t>(into.size());
    // Exactly the room needed: a large load must not double the store's size.
    into.reserve(into.size() + points.size());
    into.insert(into.end(), points.begin(), points.end());
    points = {};
    // The merge is stable, so at equal times the readings already present come first and win over
    // their loaded duplicates.
    std::inplace_merge(into.begin(), into.begin() + middle, into.end(), earlier);
    // Equal times sit together now; a duplicate need not be adjacent to its
    // twin when two readings share a second. Each CO2 value seen in the run
    // of the current second is marked with the run's number, so a reading is
    // checked against its run in one step, however long the run.
    std::vector<std::uint32_t> seenInRun(1 << 16, 0);
    std::uint32_t run = 0;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < into.size(); ++i) {
        const HistoryPoint& p = into[i];
        // The first reading of each second is always kept, so comparing with the last kept one is
        // enough to see a new run. Runs count from 1, which leaves 0 in the table for values not
        // seen yet. With 800, 805, 800 in one second, the third is dropped; an 800 in the next
        // second stays.
        if (kept == 0 || into[kept - 1].msecs != p.msecs)
            ++run;
        // The cast turns NoCo2, -1, into index 65535, so readings without CO2 are also kept once a
        // second.
        std::uint32_t& seen = seenInRun[static_cast<std::uint16_t>(p.co2)];
        if (seen == run)
            continue;
        seen = run;
        into[kept++] = p;
    }
    into.resize(kept);
}

std::span<const HistoryPoint> HistoryStore::range(qint64 from, qint64 to) const
{
    if (to < from)
        return {};
    const auto first = std::lower_bound(m_points.begin(), m_points.end(), from,
                                        [](const HistoryPoint& p, qint64 t) { return p.msecs < t; });
    const auto last = std::upper_bound(first, m_points.end(), to,
                                       [](qint64 t, const HistoryPoint& p) { return t < p.msecs; });
    return {first, last};
}

std::span<const PeriodSummary> HistoryStore::olderRange(qint64 from, qint64 to) const
{
    if (to < from)
        return {};
    // Periods are picked by their start alone. A caller that also wants the period already running
    // at `from` must ask from earlier, as DecimateStore does.
    const auto first = std::lower_bound(m_older.begin(), m_older.end(), from,
                                        [](const PeriodSummary& m, qint64 t) { return m.startMsecs() < t; });
    const auto last = std::upper_bound(first, m_older.end(), to,
                                       [](qint64 t, const PeriodSummary& m) { return t < m.startMsecs(); });
    return {first, last};
}

qint64 HistoryStore::oldestMsecs() const
{
    if (!m_older.empty())
        return m_points.empty() ? m_older.front().startMsecs()
                                : std::min(m_older.front().startMsecs(), m_points.front().msecs);
    // 0 also stands for an empty store, so check empty() first.
    return m_points.empty() ? 0 : m_points.front().msecs;
}

const PeriodSummary* HistoryStore::nearestOlder(qint64 msecs) const
{
    if (m_older.empty())
        return nullptr;
    const auto after = std::lower_bound(m_older.begin(), m_older.end(), msecs,
                                        [](const PeriodSummary& m, qint64 t) { return m.lastMsecs() < t; });
    if (after == m_older.begin())
        return &*after;
    if (after == m_older.end())
        return &m_older.back();
    const auto before = after - 1;
    // For a time inside a period, `after` is that period and its distance is zero or negative, so
    // it wins over the one before.
    return (msecs - before->lastMsecs() <= after->startMsecs() - msecs) ? &*before : &*after;
}

const HistoryPoint* HistoryStore::nearest(qint64 msecs) const
{
    if (m_points.empty())
        return nullptr;
    const auto after = std::lower_bound(m_points.begin(), m_points.end(), msecs,
                                        [](const HistoryPoint& p, qint64 t) { return p.msecs < t; });
    if (after == m_points.begin())
        return &*after;
    if (after == m_points.end())
        return &m_points.back();
    const auto before = after - 1;
    // A tie goes to the earlier reading: asked for 2000 between 1000 and 3000, it returns the one
    // at 1000.
    return (msecs - before->msecs <= after->msecs - msecs) ? &*before : &*after;
}

}  // namespace co2

#include "history/history_store.h"

#include <algorithm>

namespace co2 {

namespace {

bool earlier(const HistoryPoint& a, const HistoryPoint& b) { return a.msecs < b.msecs; }

}  // namespace

double HistoryPoint::temperature(bool celsius) const
{
    const double value = tenths / 10.0;
    if (celsius == !fahrenheit())
        return value;
    return celsius ? (value - 32.0) * 5.0 / 9.0 : value * 9.0 / 5.0 + 32.0;
}

bool HistoryStore::append(const HistoryPoint& point)
{
    if (m_points.empty() || m_points.back().msecs < point.msecs) {
        m_points.push_back(point);
    } else {
        const auto at = std::lower_bound(m_points.begin(), m_points.end(), point, earlier);
        if (at != m_points.end() && at->msecs == point.msecs)
            return false;
        m_points.insert(at, point);
    }
    if (onAppended)
        onAppended(point);
    return true;
}

void HistoryStore::merge(std::vector<HistoryPoint> points)
{
    if (!std::is_sorted(points.begin(), points.end(), earlier))
        std::stable_sort(points.begin(), points.end(), earlier);
    const auto middle = static_cast<std::ptrdiff_t>(m_points.size());
    // Exactly the room needed: a large load must not double the store's size.
    m_points.reserve(m_points.size() + points.size());
    m_points.insert(m_points.end(), points.begin(), points.end());
    points = {};
    std::inplace_merge(m_points.begin(), m_points.begin() + middle, m_points.end(), earlier);
    // Equal times sit together now; a duplicate need not be adjacent to its
    // twin when two readings share a second. Each CO2 value seen in the run
    // of the current second is marked with the run's number, so a reading is
    // checked against its run in one step, however long the run.
    std::vector<std::uint32_t> seenInRun(1 << 16, 0);
    std::uint32_t run = 0;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < m_points.size(); ++i) {
        const HistoryPoint& p = m_points[i];
        if (kept == 0 || m_points[kept - 1].msecs != p.msecs)
            ++run;
        std::uint32_t& seen = seenInRun[static_cast<std::uint16_t>(p.co2)];
        if (seen == run)
            continue;
        seen = run;
        m_points[kept++] = p;
    }
    m_points.resize(kept);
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
    return (msecs - before->msecs <= after->msecs - msecs) ? &*before : &*after;
}

}  // namespace co2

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

void HistoryStore::append(const HistoryPoint& point)
{
    if (m_points.empty() || m_points.back().msecs <= point.msecs)
        m_points.push_back(point);
    else
        m_points.insert(std::upper_bound(m_points.begin(), m_points.end(), point, earlier), point);
    if (onAppended)
        onAppended(point);
}

void HistoryStore::merge(std::vector<HistoryPoint> points)
{
    std::stable_sort(points.begin(), points.end(), earlier);
    const auto middle = static_cast<std::ptrdiff_t>(m_points.size());
    m_points.insert(m_points.end(), points.begin(), points.end());
    std::inplace_merge(m_points.begin(), m_points.begin() + middle, m_points.end(), earlier);
    // Equal times sit together now; a duplicate need not be adjacent to its
    // twin when two readings share a second, so look along the whole run.
    std::vector<HistoryPoint> kept;
    kept.reserve(m_points.size());
    std::size_t runStart = 0;
    for (const HistoryPoint& p : m_points) {
        if (!kept.empty() && kept.back().msecs != p.msecs)
            runStart = kept.size();
        const bool twin = std::any_of(kept.begin() + static_cast<std::ptrdiff_t>(runStart), kept.end(),
                                      [&](const HistoryPoint& k) { return k.msecs == p.msecs && k.co2 == p.co2; });
        if (!twin)
            kept.push_back(p);
    }
    m_points = std::move(kept);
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

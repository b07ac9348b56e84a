/*
 * Scores how alike two strings are and prints line differences. matchRatio lets SequenceMatcher
 * find the longest common run of bytes, then searches the parts to its left and right in the same
 * way, and relates the matched bytes to the total length. bestMatch applies that score to a list
 * of candidates. textDiff is independent of it and hands the texts, split into lines, to the dtl
 * library.
 */
#include "textmatching.h"

#include <QByteArray>

#include <dtl/dtl.hpp>

#include <algorithm>
#include <array>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

// A common run of size bytes, starting at i in the first text and at j in the second.
struct Block
{
    int i;
    int j;
    int size;
};

// Longest-match search of one text against the indexed bytes of another.
class SequenceMatcher
{
public:
    SequenceMatcher(const QByteArray &a, const QByteArray &b)
        : m_a(a), m_b(b), m_previous(size_t(b.size()) + 1, 0), m_current(size_t(b.size()) + 1, 0)
    {
        const int n = b.size();
        for (int j = 0; j < n; ++j)
            m_index[uchar(b.at(j))].push_back(j);
        // In long texts, frequent bytes are dropped from the index to keep the search short. With
        // n = 250 the limit is 3, so a byte found 4 times no longer starts a match, though
        // longestMatch can still extend a run over it.
        if (n >= 200) {
            const size_t limit = size_t(n / 100 + 1);
            for (std::vector<int> &positions : m_index) {
                if (positions.size() > limit)
                    positions.clear();
            }
        }
    }

    std::vector<Block> matchingBlocks()
    {
        struct Range
        {
            // Half-open bounds in both texts.
            int loA, hiA, loB, hiB;
        };
        std::vector<Block> blocks;
        std::vector<Range> todo{{0, int(m_a.size()), 0, int(m_b.size())}};
        // An explicit stack replaces recursion. The order in which ranges are handled does not
        // matter, because the blocks are sorted afterwards.
        while (!todo.empty()) {
            const Range r = todo.back();
            todo.pop_back();
            const Block m = longestMatch(r.loA, r.hiA, r.loB, r.hiB);
            if (m.size == 0)
                continue;
            blocks.push_back(m);
            if (r.loA < m.i && r.loB < m.j)
                todo.push_back({r.loA, m.i, r.loB, m.j});
            if (m.i + m.size < r.hiA && m.j + m.size < r.hiB)
                todo.push_back({m.i + m.size, r.hiA, m.j + m.size, r.hiB});
        }
        std::sort(blocks.begin(), blocks.end(), [](const Block &x, const Block &y) {
            return std::tie(x.i, x.j, x.size) < std::tie(y.i, y.j, y.size);
        });
        std::vector<Block> joined;
        for (const Block &b : blocks) {
            if (!joined.empty() && joined.back().i + joined.back().size == b.i &&
                joined.back().j + joined.back().size == b.j)
                joined.back().size += b.size;
            else
                joined.push_back(b);
        }
        // A closing block of size 0 at both ends; it adds nothing to the sum in matchRatio.
        joined.push_back({int(m_a.size()), int(m_b.size()), 0});
        return joined;
    }

private:
    Block longestMatch(int loA, int hiA, int loB, int hiB)
    {
        Block best{loA, loB, 0};
        // Run lengths by b position plus one: m_previous for row i - 1, m_current for row i.
        for (int i = loA; i < hiA; ++i) {
            for (int j : m_index[uchar(m_a.at(i))]) {
                if (j < loB)
                    continue;
                // Positions were indexed in ascending order, so the rest of the list lies beyond
                // the range too.
                if (j >= hiB)
                    break;
                // The slot at j holds the run that ended at j - 1 in the previous row. For abcd
                // against xbcd the run grows 1, 2, 3 and gives the block (1, 1, 3).
                const int k = m_previous[size_t(j)] + 1;
                m_current[size_t(j) + 1] = k;
                m_currentSet.push_back(j + 1);
                // The strict comparison keeps the first of several runs of equal length.
                if (k > best.size)
                    best = {i - k + 1, j - k + 1, k};
            }
            // Clears just the slots that were used, which is much cheaper than wiping the whole
            // row for every byte.
            for (int slot : m_previousSet)
                m_previous[size_t(slot)] = 0;
            m_previousSet.clear();
            std::swap(m_previous, m_current);
            std::swap(m_previousSet, m_currentSet);
        }
        // Both rows must be all zero again, since the next call reuses them.
        for (int slot : m_previousSet)
            m_previous[size_t(slot)] = 0;
        m_previousSet.clear();

        // Grows the run in both directions over equal bytes that the index no longer lists.
        while (best.i > loA && best.j > loB && m_a.at(best.i - 1) == m_b.at(best.j - 1)) {
            --best.i;
            --best.j;
            ++best.size;
        }
        while (best.i + best.size < hiA && best.j + best.size < hiB &&
               m_a.at(best.i + best.size) == m_b.at(best.j + best.size))
            ++best.size;
        return best;
    }

    // References, not copies: both arrays have to outlive the matcher.
    const QByteArray &m_a;
    const QByteArray &m_b;
    std::array<std::vector<int>, 256> m_index;
    std::vector<int> m_previous;
    std::vector<int> m_current;
    std::vector<int> m_previousSet;
    std::vector<int> m_currentSet;
};

std::vector<std::string> lines(const QString &text)
{
    std::vector<std::string> result;
    for (const QString &line : text.split(QLatin1Char('\n')))
        result.push_back(line.toStdString());
    return result;
}

} // namespace

namespace MireloHelpers {

QString bestMatch(const QString &text, const QStringList &candidates, double threshold)
{
    const QString blank = QStringLiteral(" ");
    const QString bare = QString(text).remove(blank);
    double bestScore = 0;
    QString best;
    for (const QString &candidate : candidates) {
        const double score = matchRatio(bare, QString(candidate).remove(blank));
        // The first candidate wins a tie, and one that scores 0 is not taken.
        if (score > bestScore) {
            bestScore = score;
            best = candidate;
        }
    }
    // The score must exceed the threshold; reaching it exactly still returns a null string.
    return bestScore > threshold ? best : QString();
}

double matchRatio(const QString &first, const QString &second)
{
    const QByteArray a = first.toUtf8();
    const QByteArray b = second.toUtf8();
    const int total = a.size() + b.size();
    // Two empty texts count as equal, which also avoids dividing by 0.
    if (total == 0)
        return 1.0;
    SequenceMatcher matcher(a, b);
    int matched = 0;
    for (const Block &block : matcher.matchingBlocks())
        matched += block.size;
    // For abcd and xbcd, 3 bytes match out of 8 in total: 2 * 3 / 8 = 0.75. A character outside
    // ASCII weighs as many bytes as its UTF-8 form has.
    return 2.0 * matched / total;
}

QString textDiff(const QString &first, const QString &second)
{
    dtl::Diff<std::string, std::vector<std::string>> diff(lines(first), lines(second));
    // The order matters: onHuge sets the mode for large inputs before compose runs, the hunks are
    // built from the composed result, and printing needs the hunks.
    diff.onHuge();
    diff.compose();
    diff.composeUnifiedHunks();
    std::ostringstream out;
    diff.printUnifiedFormat(out);
    return QString::fromStdString(out.str());
}

} // namespace MireloHelpers

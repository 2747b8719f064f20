#include "server/core/request_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "common/text/system_texts.h"

namespace vellora::server {
namespace {

const std::string& waiting() {
    return text::systemTexts().waiting;
}
const std::string& playing() {
    return text::systemTexts().playing;
}

TEST(RequestQueue, AppendFillsTheFiveColumns) {
    RequestQueue q;
    q.appendRow("1234", "title", "http://a/");
    ASSERT_EQ(q.rowCount(), 1);
    EXPECT_EQ(q.snapshot()[0], (QueueRow{"1", "1234", "title", waiting(), "http://a/"}));
}

TEST(RequestQueue, NumbersAreNeverRenumbered) {
    RequestQueue q;
    q.appendRow("a", "1", "");
    q.appendRow("a", "2", "");
    q.removeRow(0);
    q.appendRow("a", "3", "");
    EXPECT_EQ(q.cell(0, kColumnNumber), "2");
    EXPECT_EQ(q.cell(1, kColumnNumber), "2");
}

TEST(RequestQueue, FindCellAndBadIndexes) {
    RequestQueue q;
    q.appendRow("r", "Song", "u");
    q.appendRow("r", "song", "u");
    EXPECT_EQ(q.findFirst(kColumnTitle, "song"), 1);  // case significant
    EXPECT_EQ(q.findFirst(kColumnTitle, "Song"), 0);
    EXPECT_EQ(q.findFirst(kColumnTitle, "So"), -1);  // whole cell only
    EXPECT_EQ(q.findFirst(9, "song"), -1);
    for (int row : {-1, 2, 100}) {
        EXPECT_EQ(q.cell(row, kColumnTitle), "");
        q.setCell(row, kColumnTitle, "x");
        q.removeRow(row);
    }
    EXPECT_EQ(q.cell(0, 5), "");
    EXPECT_EQ(q.rowCount(), 2);
    q.setCell(1, kColumnState, playing());
    EXPECT_EQ(q.findFirst(kColumnState, playing()), 1);
    q.removeAll();
    EXPECT_EQ(q.rowCount(), 0);
}

TEST(RequestQueue, SkipPlayingNeedsASecondRow) {
    RequestQueue q;
    q.appendRow("r", "a", "");
    q.setCell(0, kColumnState, playing());
    EXPECT_FALSE(q.skipPlaying());  // a lone playing row stays
    EXPECT_EQ(q.rowCount(), 1);
    q.appendRow("r", "b", "");
    EXPECT_TRUE(q.skipPlaying());
    EXPECT_EQ(q.cell(0, kColumnTitle), "b");
    q.appendRow("r", "c", "");
    EXPECT_FALSE(q.skipPlaying());  // nothing plays
    EXPECT_EQ(q.rowCount(), 2);
}

TEST(RequestQueue, ListenersSeeEveryChangeInOrder) {
    RequestQueue q;
    std::vector<std::pair<QueueChange::Kind, int>> seen;
    q.subscribe([&](const QueueChange& c) { seen.emplace_back(c.kind, c.row); });
    q.appendRow("r", "t", "u");
    q.setCell(0, kColumnState, playing());
    q.removeRow(0);
    q.removeRow(0);  // no such row: no change
    q.removeAll();
    using K = QueueChange::Kind;
    EXPECT_EQ(
        seen,
        (std::vector<std::pair<K, int>>{
            {K::RowAppended, 0}, {K::CellChanged, 0}, {K::RowRemoved, 0}, {K::AllRemoved, -1}}));
}

TEST(RequestQueue, RowsAreWholeWhileAnotherThreadAppends) {
    RequestQueue q;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i) q.appendRow("7", "t" + std::to_string(i), "u");
        done = true;
    });
    bool sawHalfRow = false;
    while (!done) {
        for (const QueueRow& row : q.snapshot()) sawHalfRow |= row[kColumnState] != waiting();
        int last = q.rowCount() - 1;
        if (last >= 0 && q.cell(last, kColumnState).empty()) sawHalfRow = true;
    }
    writer.join();
    EXPECT_FALSE(sawHalfRow);
    EXPECT_EQ(q.rowCount(), 2000);
}

}  // namespace
}  // namespace vellora::server

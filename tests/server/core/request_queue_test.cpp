/*
 * Exercises RequestQueue on its own: the five cells of each new row, reads and edits by row index
 * and by RowId, the per-owner and global caps, byte accounting, and the changes sent to
 * subscribers. Several tests run writers on other threads. They check that snapshots never show a
 * half-built row, that concurrent appends never pass the row cap, and that snapshotAndSubscribe
 * neither loses nor repeats a change. The waiting and playing states are strings from the system
 * texts, and every state comparison uses them.
 */
#include "server/core/request_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>

#include "common/text/system_texts.h"

namespace vellora::server {
namespace {

// Shorthands for the two state texts that the queue writes into the state column and compares
// against.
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
    // The first row is numbered 1, then come requester, title, the waiting state and the address,
    // in column order.
    EXPECT_EQ(q.snapshot()[0], (QueueRow{"1", "1234", "title", waiting(), "http://a/"}));
}

TEST(RequestQueue, NumbersAreNeverRenumbered) {
    RequestQueue q;
    q.appendRow("a", "1", "");
    q.appendRow("a", "2", "");
    q.removeRow(0);
    q.appendRow("a", "3", "");
    // The remaining row keeps the 2 it got when it was appended and is not renumbered to 1. The
    // new row also gets 2, because it is the second row at that moment.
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
    // Column 9 is past the five columns, so nothing matches.
    EXPECT_EQ(q.findFirst(9, "song"), -1);
    // Rows that are negative or at or past rowCount read as empty, and setCell and removeRow
    // ignore them, so both rows survive the loop.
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
    // With a second row behind it, the playing head is removed and b moves up. Since b is not
    // marked playing, the next call finds nothing playing.
    EXPECT_TRUE(q.skipPlaying());
    EXPECT_EQ(q.cell(0, kColumnTitle), "b");
    q.appendRow("r", "c", "");
    EXPECT_FALSE(q.skipPlaying());  // nothing plays
    EXPECT_EQ(q.rowCount(), 2);
}

TEST(RequestQueue, ActionsByIdReachTheirOwnRowOnly) {
    RequestQueue q;
    q.appendRow("r", "a", "");
    // appendOwnedRow returns the outcome together with the new row's id, and the id stays with its
    // row as indexes shift.
    RowId b = q.appendOwnedRow("g", 3, "r", "b", "").id;
    RowId c = q.appendOwnedRow("g", 3, "r", "c", "").id;
    q.removeRow(0);  // "b" is row 0 now, "c" row 1
    q.setCell(0, kColumnState, playing());
    // c exists but is not playing, 999 names no row, and b is the playing row now at index 0, so
    // each gets its own Skip result.
    EXPECT_EQ(q.skipPlayingRow(c), RequestQueue::Skip::NotPlaying);
    EXPECT_EQ(q.skipPlayingRow(999), RequestQueue::Skip::NoSuchRow);
    EXPECT_EQ(q.skipPlayingRow(b), RequestQueue::Skip::Done);
    EXPECT_EQ(q.cell(0, kColumnTitle), "c");
    q.setCell(0, kColumnState, playing());
    // c is now the only row, so it stays, as a lone playing row does with skipPlaying.
    EXPECT_EQ(q.skipPlayingRow(c), RequestQueue::Skip::OnlyRow);

    // appendRow returns only an outcome, so d's id is read from head, where d is the second row
    // behind c.
    RowId d = q.appendRow("r", "d", "") == RequestQueue::Append::Done ? q.head(9).rows[1].id : 0;
    EXPECT_GT(d, c);  // never an id given before
    // The skip already removed b, so its id finds nothing.
    EXPECT_FALSE(q.removeRowWithId(b));
    EXPECT_TRUE(q.removeRowWithId(c));
    RequestQueue::Head head = q.head(9);
    ASSERT_EQ(head.rows.size(), 1u);
    EXPECT_EQ(head.rows[0].id, d);
    EXPECT_EQ(head.rows[0].cells[kColumnTitle], "d");
}

TEST(RequestQueue, AnOwnerHasAtMostSoManyRowsWaiting) {
    RequestQueue q;
    using enum RequestQueue::Append;
    EXPECT_EQ(q.appendOwnedRow("g", 2, "r", "1", "").outcome, Done);
    EXPECT_EQ(q.appendOwnedRow("g", 2, "r", "2", "").outcome, Done);
    // Owner g already has two waiting rows, its limit here.
    EXPECT_EQ(q.appendOwnedRow("g", 2, "r", "3", "").outcome, TooManyWaiting);
    EXPECT_EQ(q.appendOwnedRow("h", 2, "r", "4", "").outcome, Done);  // another guest
    EXPECT_EQ(q.appendRow("r", "5", ""), Done);                       // not a guest's
    q.setCell(0, kColumnState, playing());  // a playing row no longer waits
    // Owner g now has one waiting row, "2", so "6" fits.
    EXPECT_EQ(q.appendOwnedRow("g", 2, "r", "6", "").outcome, Done);
    // The rows are 1 (g, playing), 2 (g), 4 (h), 5 (no owner) and 6 (g). head(2) counts all five
    // but returns only the first two.
    RequestQueue::Head head = q.head(2);
    EXPECT_EQ(head.rowCount, 5u);
    ASSERT_EQ(head.rows.size(), 2u);
    EXPECT_EQ(head.rows[1].owner, "g");
}

TEST(RequestQueue, ListenersSeeEveryChangeInOrder) {
    RequestQueue q;
    std::vector<std::pair<QueueChange::Kind, int>> seen;
    // The assertion reads seen right after the calls, so each listener call must have finished
    // before the call that caused it returns.
    q.subscribe([&](const QueueChange& c) { seen.emplace_back(c.kind, c.row); });
    q.appendRow("r", "t", "u");
    q.setCell(0, kColumnState, playing());
    q.removeRow(0);
    q.removeRow(0);  // no such row: no change
    // On the now empty queue removeAll still reports AllRemoved with row -1, unlike the removeRow
    // above that found nothing.
    q.removeAll();
    using K = QueueChange::Kind;
    EXPECT_EQ(
        seen,
        (std::vector<std::pair<K, int>>{
            {K::RowAppended, 0}, {K::CellChanged, 0}, {K::RowRemoved, 0}, {K::AllRemoved, -1}}));
}

// A view that joins while rows arrive starts from the snapshot and applies
// every later change, as the window's model does with the changes posted to
// its thread: it must end with exactly the queue's rows, none lost between
// the snapshot and the subscription and none doubled.
TEST(RequestQueue, SnapshotAndSubscribeMissNoRowAndDoubleNone) {
    RequestQueue q;
    std::atomic<bool> go{false};
    std::vector<std::thread> writers;
    for (int w = 0; w < 4; ++w) {
        // Writers spin on go so that all four start together and are busy when the view joins.
        writers.emplace_back([&q, &go, w] {
            while (!go) std::this_thread::yield();
            for (int i = 0; i < 500; ++i) {
                q.appendRow(std::to_string(w), "t" + std::to_string(i), "u");
                if (i % 7 == 0) q.removeRow(0);
                if (i % 11 == 0) q.setCell(0, kColumnState, playing());
            }
        });
    }
    go = true;
    while (q.rowCount() < 50) std::this_thread::yield();
    std::mutex m;
    std::vector<QueueChange> posted;  // what the listener hands to the view's thread
    std::vector<QueueRow> start = q.snapshotAndSubscribe([&](const QueueChange& c) {
        // The listener runs on whichever writer made the change, so posted needs the mutex.
        std::lock_guard lock(m);
        posted.push_back(c);
    });
    // After the joins no change can still be in flight, so posted is read below without the lock.
    for (std::thread& t : writers) t.join();

    std::deque<QueueRow> mirror(start.begin(), start.end());
    for (const QueueChange& c : posted) {
        auto row = static_cast<size_t>(c.row);
        switch (c.kind) {
            case QueueChange::Kind::RowAppended:
                // An appended row must land exactly at the mirror's end. A row the snapshot
                // already held and that was delivered again would fail here.
                ASSERT_EQ(row, mirror.size());
                mirror.push_back(c.cells);
                break;
            case QueueChange::Kind::RowRemoved:
                ASSERT_LT(row, mirror.size());
                // A removal carries the removed row's cells, which must match the mirror's copy at
                // that index.
                ASSERT_EQ(mirror[row], c.cells);
                mirror.erase(mirror.begin() + c.row);
                break;
            case QueueChange::Kind::AllRemoved:
                mirror.clear();
                break;
            case QueueChange::Kind::CellChanged:
                ASSERT_LT(row, mirror.size());
                // Only the changed column's cell is taken from the change.
                mirror[row][static_cast<size_t>(c.column)] = c.cells[static_cast<size_t>(c.column)];
                break;
        }
    }
    std::vector<QueueRow> now = q.snapshot();
    // A change lost between snapshot and subscription, or applied twice, would leave the mirror
    // and the queue different.
    EXPECT_EQ(std::vector<QueueRow>(mirror.begin(), mirror.end()), now);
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
        // Nothing here sets another state, so a row that is not waiting, or a last row with an
        // empty state cell, was seen before all its cells were set.
        for (const QueueRow& row : q.snapshot()) sawHalfRow |= row[kColumnState] != waiting();
        int last = q.rowCount() - 1;
        if (last >= 0 && q.cell(last, kColumnState).empty()) sawHalfRow = true;
    }
    writer.join();
    EXPECT_FALSE(sawHalfRow);
    EXPECT_EQ(q.rowCount(), 2000);
}

// Row bytes in these cases: "#" (1 byte), requester "r", the title, the
// state (8 bytes of GBK) and address "u": 11 plus the title.
TEST(RequestQueue, CapsOnRowsAndBytesDropTheRequestAndTouchNothing) {
    using Append = RequestQueue::Append;
    struct Case {
        const char* what;
        RequestQueue::Limits limits;
        std::vector<size_t> titleSizes;
        std::vector<Append> outcomes;
    } cases[] = {
        {"rows",
         {.maxRows = 2, .maxBytes = 1000},
         {1, 1, 1},
         {Append::Done, Append::Done, Append::TooManyRows}},
        {"bytes; a smaller row still fits",
         {.maxRows = 100, .maxBytes = 100},
         {40, 40, 30},
         {Append::Done, Append::TooManyBytes, Append::Done}},
        {"exactly at the byte cap",
         {.maxRows = 100, .maxBytes = 50},
         {14, 14, 1},
         {Append::Done, Append::Done, Append::TooManyBytes}},
        {"an empty queue takes a row of any size",
         {.maxRows = 100, .maxBytes = 10},
         {1000, 1},
         {Append::Done, Append::TooManyBytes}},
    };
    // Bytes case: 40 gives 51 bytes, and a second 40 would make 102, over 100, while 30 brings the
    // total to 92. At the cap: 25 plus 25 is exactly 50 and allowed, and a further 12 is refused.
    // An empty queue takes a 1011-byte row even though the cap is 10.
    for (const Case& c : cases) {
        RequestQueue q;
        q.setLimits(c.limits);
        std::vector<std::string> kept;
        for (size_t i = 0; i < c.titleSizes.size(); ++i) {
            // Each title uses its own letter, so the kept rows can be told apart.
            std::string title(c.titleSizes[i], static_cast<char>('a' + i));
            EXPECT_EQ(q.appendRow("r", title, "u"), c.outcomes[i]) << c.what << ", row " << i;
            if (c.outcomes[i] == Append::Done) kept.push_back(title);
        }
        std::vector<std::string> titles;
        size_t bytes = 0;
        for (const QueueRow& row : q.snapshot()) {
            titles.push_back(row[kColumnTitle]);
            for (const std::string& cell : row) bytes += cell.size();
        }
        EXPECT_EQ(titles, kept) << c.what;
        // byteCount must equal the sum of all cell sizes, which shows a refused append added no
        // bytes.
        EXPECT_EQ(q.byteCount(), bytes) << c.what;
    }
}

TEST(RequestQueue, RemovalsAndChangedCellsGiveTheirBytesBack) {
    RequestQueue q;
    q.setLimits({.maxRows = 100, .maxBytes = 100});
    ASSERT_EQ(q.appendRow("r", std::string(40, 'a'), "u"), RequestQueue::Append::Done);
    ASSERT_EQ(q.appendRow("r", std::string(38, 'b'), "u"), RequestQueue::Append::Done);
    EXPECT_EQ(q.appendRow("r", "c", "u"), RequestQueue::Append::TooManyBytes);
    q.setCell(1, kColumnTitle, "b");
    // The rows were 51 and 49 bytes, exactly 100, so c with 12 more was refused. Shortening row
    // 1's title from 38 bytes to 1 makes that row 12 bytes, for 63 in all.
    EXPECT_EQ(q.byteCount(), 51u + 12u);
    // 63 plus 12 is 75, which fits.
    EXPECT_EQ(q.appendRow("r", "c", "u"), RequestQueue::Append::Done);
    q.removeRow(0);
    // Removing the 51-byte head leaves two 12-byte rows.
    EXPECT_EQ(q.byteCount(), 12u + 12u);
    q.removeAll();
    EXPECT_EQ(q.byteCount(), 0u);
    // An 80-byte title makes a 91-byte row, which fits in the emptied queue.
    EXPECT_EQ(q.appendRow("r", std::string(80, 'd'), "u"), RequestQueue::Append::Done);
}

TEST(RequestQueue, ConcurrentAppendsNeverPassTheRowCap) {
    RequestQueue q;
    q.setLimits({.maxRows = 1000, .maxBytes = size_t{1} << 30});
    std::atomic<int> done{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 400; ++i) {
                if (q.appendRow("r", "t", "u") == RequestQueue::Append::Done) ++done;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    // 1600 attempts meet a cap of 1000, and exactly 1000 succeed, so no two threads took the same
    // last free place.
    EXPECT_EQ(q.rowCount(), 1000);
    EXPECT_EQ(done, 1000);
}

}  // namespace
}  // namespace vellora::server

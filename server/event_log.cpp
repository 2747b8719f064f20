/*
 * Turns server events into tab-separated lines and hands each to one LogWriter, which drops lines
 * when its output is not read. Queue cells, titles, addresses of songs and failure reasons pass
 * through logField; numbers, page addresses and the program's own warnings are written without it.
 */
#include "server/event_log.h"

#include <string>

#include "common/text/gbk_codec.h"
#include "common/text/tsv_field.h"
#include "server/log_field.h"

namespace vellora::server {

EventLog::EventLog(int fd, LogWriter::Limits limits)
    : writer_(fd, limits, [](uint64_t dropped) {
          // The writer passes the count of dropped lines: 12 gives "warning\t12 log lines dropped:
          // the log was not read in time".
          return "warning\t" + std::to_string(dropped) +
                 " log lines dropped: the log was not read in time";
      }) {}

void EventLog::listening(int port) {
    writer_.write("listening\t" + std::to_string(port));
}

void EventLog::queued(const QueueRow& row) {
    writeRow("queued", row);
}

void EventLog::removed(const QueueRow& row) {
    writeRow("removed", row);
}

void EventLog::libraryListening(int port) {
    writer_.write("library\t" + std::to_string(port));
}

void EventLog::libraryIndexed(size_t songs, long milliseconds) {
    writer_.write("indexed\t" + std::to_string(songs) + "\t" + std::to_string(milliseconds));
}

void EventLog::libraryIndexFailed(std::string_view why) {
    // The reason arrives as UTF-8 while logField takes GBK text like the queue's cells, so it is
    // converted first.
    writer_.write("index-failed\t" + logField(text::utf8ToGbk(why)));
}

void EventLog::webPage(std::string_view address) {
    // Page addresses are written whole, not through logField.
    writer_.write("web\t" + std::string(address));
}

void EventLog::operatorPage(std::string_view address) {
    writer_.write("operator\t" + std::string(address));
}

void EventLog::drawing(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) writer_.write(line);
}

void EventLog::warning(std::string_view text) {
    writer_.write("warning\t" + text::gbkToTsvField(text::utf8ToGbk(text)));
}

void EventLog::writeRow(std::string_view event, const QueueRow& row) {
    std::string line(event);
    // The state cell is not written; queued and removed lines carry number, requester, title and
    // address.
    for (int column : {kColumnNumber, kColumnRequester, kColumnTitle, kColumnAddress}) {
        line += '\t';
        line += logField(row[static_cast<size_t>(column)]);
    }
    writer_.write(line);
}

void EventLog::showNowPlaying(std::string_view name) {
    writer_.write("started\t" + logField(name));
}

void EventLog::ended(std::string_view url, std::string_view how, std::string_view detail) {
    std::string line = "ended\t" + logField(url) + "\t" + std::string(how);
    // The detail field is added only when it is not empty, so an ended line has three or four
    // fields.
    if (!detail.empty()) line += "\t" + logField(detail);
    writer_.write(line);
}

}  // namespace vellora::server

/*
 * Drives RequestIntake with hand-built transport events and checks what it leaves in a real
 * RequestQueue. Data payloads are packed into a MessagePacket. The queue gets a row only when the
 * first field equals the request kind exactly and at least three fields follow from it. Connection
 * news and cap refusals reach listeners set before the events arrive.
 */
#include "server/core/request_intake.h"

#include <gtest/gtest.h>

#include "common/messaging/message_packet.h"
#include "common/text/system_texts.h"

namespace vellora::server {
namespace {

using namespace std::string_literals;
using messaging::MessagePacket;
using messaging::ServerEventKind;
using messaging::TransportEvent;

// Packs the fields in order into one packet, giving the payload of a Data event.
std::string packed(std::initializer_list<std::string> fields) {
    MessagePacket p;
    for (const std::string& f : fields) p.append(f);
    return p.pack();
}

class RequestIntakeTest : public ::testing::Test {
  protected:
    void deliver(ServerEventKind kind, messaging::ClientId client, const std::string& data) {
        intake.onServerEvent({kind, client, data});
    }
    void request(messaging::ClientId client, std::initializer_list<std::string> fields) {
        deliver(ServerEventKind::Data, client, packed(fields));
    }

    // The request kind as the system texts give it; the cases below vary this field or the number
    // of fields.
    const std::string req = text::systemTexts().songRequest;
    RequestQueue queue;
    // Declared after queue so that the queue already exists when the intake is given it, since
    // members are built in declaration order.
    RequestIntake intake{queue};
};

TEST_F(RequestIntakeTest, RequestAppendsAWaitingRow) {
    request(1234, {req, "title", "http://host/a.mp3"});
    ASSERT_EQ(queue.rowCount(), 1);
    EXPECT_EQ(queue.snapshot()[0],
              (QueueRow{"1", "1234", "title", text::systemTexts().waiting, "http://host/a.mp3"}));
}

TEST_F(RequestIntakeTest, WhatCountsAsARequest) {
    struct Case {
        const char* what;
        std::string data;
        bool queued;
    } cases[] = {
        {"exact request", packed({req, "t", "u"}), true},
        {"extra fields ignored", packed({req, "t", "u", "x", "y"}), true},
        {"kind with one more byte", packed({req + "!", "t", "u"}), false},
        {"kind with a zero byte after it", packed({req + "\0"s, "t", "u"}), false},
        {"half the kind", packed({req.substr(0, 2), "t", "u"}), false},
        {"another kind", packed({text::systemTexts().nowPlaying, "t", "u"}), false},
        {"two fields only", packed({req, "t"}), false},
        {"kind alone", packed({req}), false},
        {"no fields", "", false},
        {"garbage", "\xFF\xFF\xFF\xFF garbage"s, false},
    };
    for (const Case& c : cases) {
        // Emptied before each case so that rowCount is 1 or 0 for this case alone, not a sum over
        // earlier accepted cases.
        queue.removeAll();
        deliver(ServerEventKind::Data, 1, c.data);
        EXPECT_EQ(queue.rowCount(), c.queued ? 1 : 0) << c.what;
    }
}

TEST_F(RequestIntakeTest, FieldsAreTakenAsTextUpToAZeroByte) {
    request(5, {req, "ti\0tle"s, "http://a\0b"s, "extra"});
    EXPECT_EQ(queue.cell(0, kColumnTitle), "ti");
    EXPECT_EQ(queue.cell(0, kColumnAddress), "http://a");
}

TEST_F(RequestIntakeTest, ConnectionEventsAndDuplicates) {
    // Connection events are never parsed as requests, even when their data is a well-formed
    // request packet.
    deliver(ServerEventKind::Connected, 9, packed({req, "t", "u"}));
    deliver(ServerEventKind::Disconnected, 9, packed({req, "t", "u"}));
    EXPECT_EQ(queue.rowCount(), 0);
    request(9, {req, "same", "u"});
    request(9, {req, "same", "u"});
    EXPECT_EQ(queue.rowCount(), 2);  // two identical requests, two rows
    EXPECT_EQ(queue.cell(1, kColumnNumber), "2");
}

// The window's list of clients hears connections with the peer's address
// (the data of a Connected event) and disconnections; data events are no
// connection news.
TEST_F(RequestIntakeTest, ConnectionListenerHearsComingsAndGoings) {
    std::vector<std::string> heard;
    intake.setConnectionListener(
        [&heard](messaging::ClientId client, bool connected, std::string_view address) {
            heard.push_back(std::to_string(client) + (connected ? " in " : " out ") +
                            std::string(address));
        });
    deliver(ServerEventKind::Connected, 4, "127.0.0.1");
    request(4, {req, "t", "u"});
    // A Disconnected event's data is passed on as the address, here empty, which gives the
    // trailing space in "4 out ".
    deliver(ServerEventKind::Disconnected, 4, "");
    EXPECT_EQ(heard, (std::vector<std::string>{"4 in 127.0.0.1", "4 out "}));
    EXPECT_EQ(queue.rowCount(), 1);
}

TEST_F(RequestIntakeTest, ARequestPastACapIsDroppedAndReported) {
    std::vector<std::pair<messaging::ClientId, RequestQueue::Append>> refused;
    intake.setRefusalListener([&](messaging::ClientId client, RequestQueue::Append why) {
        // Reported outside the queue's lock: the queue can be read here.
        EXPECT_EQ(queue.rowCount(), 2);
        refused.emplace_back(client, why);
    });
    // The byte cap of 1000 is far above these small rows, so only the two-row cap can refuse.
    queue.setLimits({.maxRows = 2, .maxBytes = 1000});
    request(1, {req, "one", "http://a/1"});
    request(2, {req, "two", "http://a/2"});
    // Two rows are queued already, so this one is refused with TooManyRows and reported once for
    // client 3, and rows one and two stay as they were.
    request(3, {req, "three", "http://a/3"});
    EXPECT_EQ(queue.rowCount(), 2);
    EXPECT_EQ(queue.cell(1, kColumnTitle), "two");
    EXPECT_EQ(refused, (std::vector<std::pair<messaging::ClientId, RequestQueue::Append>>{
                           {3, RequestQueue::Append::TooManyRows}}));
}

}  // namespace
}  // namespace vellora::server

/*
 * Handles the transport's events. Connects and disconnects go to the connection listener, if one
 * is set. Data events are unpacked into the intake's packet and, when they are song requests,
 * appended to the queue. Both listeners are optional, so either can be left unset.
 */
#include "server/core/request_intake.h"

#include <string>

#include "common/text/gbk_text.h"
#include "common/text/system_texts.h"

namespace vellora::server {

void RequestIntake::onServerEvent(const messaging::TransportEvent& event) {
    if (event.kind == messaging::ServerEventKind::Connected && connections_) {
        connections_(event.client, true, event.data);
    }
    if (event.kind == messaging::ServerEventKind::Disconnected && connections_) {
        connections_(event.client, false, {});
    }
    if (event.kind != messaging::ServerEventKind::Data) return;
    packet_.unpack(event.data);
    // A request names a title and an address; anything shorter is no request.
    if (packet_.count() < 3 || packet_.field(1) != text::systemTexts().songRequest) return;
    std::string title = packet_.field(2);
    std::string address = packet_.field(3);
    // The requester is the client id as decimal text; client 7 becomes "7".
    RequestQueue::Append outcome = queue_.appendRow(std::to_string(event.client),
                                                    text::untilNul(title), text::untilNul(address));
    // Done means the row was added. Any other outcome is passed on, but only if a refusal listener
    // is set.
    if (outcome != RequestQueue::Append::Done && refused_) refused_(event.client, outcome);
}

}  // namespace vellora::server

/*
 * Maps each connection state to the GBK text pane 3 shows, taken from the shared system texts.
 */
#include "client/link_state.h"

#include "common/text/system_texts.h"

namespace vellora::client {

const std::string& linkStateText(LinkState state) {
    const text::SystemTexts& texts = text::systemTexts();
    switch (state) {
        case LinkState::Connecting:
            return texts.connecting;
        case LinkState::Connected:
            return texts.connected;
        case LinkState::Failed:
            return texts.connectFailed;
        case LinkState::Disconnected:
            return texts.disconnected;
    }
    // Reached only for a value outside the four enumerators; it reads as a failed connection.
    return texts.connectFailed;
}

}  // namespace vellora::client

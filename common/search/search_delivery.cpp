/*
 * Takes every pending report out of the inbox in one batch and replays each on the view in the
 * order it was queued. Each variant alternative maps to exactly one SearchView call.
 */
#include "common/search/search_delivery.h"

namespace vellora::search {

void SearchDelivery::deliverTo(SearchView& view) {
    for (Report& report : inbox_.take()) {
        if (std::holds_alternative<Clear>(report)) {
            view.clearResults();
        } else if (auto* append = std::get_if<Append>(&report)) {
            view.appendResults(std::move(append->rows));
        } else if (auto* buttons = std::get_if<Buttons>(&report)) {
            // One Buttons report serves both buttons; its `more` flag picks which one.
            if (buttons->more) {
                view.setMoreEnabled(buttons->enabled);
            } else {
                view.setSearchEnabled(buttons->enabled);
            }
        } else if (auto* ended = std::get_if<Ended>(&report)) {
            view.searchEnded(ended->input, ended->outcome);
        }
    }
}

}  // namespace vellora::search

// MediaPlayerControl's window operations, on the front end's PlayerWindow.
#include "server/player/media_player_control.h"

namespace vellora::server {

// With no window this returns 0, and with no value it reads the one field through the member
// pointer. Otherwise it changes only that field, keeps the other three, and returns 1 only if the
// window then reports exactly the wanted place.
int MediaPlayerControl::edge(int PlayerWindow::Place::*field, std::optional<int> value) {
    if (!window_) return 0;
    if (!value) return window_->place().*field;
    PlayerWindow::Place wanted = window_->place();
    wanted.*field = *value;
    window_->setPlace(wanted);
    // A window may refuse a size (a fixed one, or one below its minimum).
    return window_->place() == wanted ? 1 : 0;
}

int MediaPlayerControl::left(std::optional<int> value) {
    return edge(&PlayerWindow::Place::left, value);
}

int MediaPlayerControl::top(std::optional<int> value) {
    return edge(&PlayerWindow::Place::top, value);
}

int MediaPlayerControl::width(std::optional<int> value) {
    return edge(&PlayerWindow::Place::width, value);
}

int MediaPlayerControl::height(std::optional<int> value) {
    return edge(&PlayerWindow::Place::height, value);
}

// Each argument left empty keeps the window's current value. All four go to the window in a single
// setPlace, and whether the window took them is not reported.
void MediaPlayerControl::move(std::optional<int> left, std::optional<int> top,
                              std::optional<int> width, std::optional<int> height) {
    if (!window_) return;
    PlayerWindow::Place now = window_->place();
    window_->setPlace({left.value_or(now.left), top.value_or(now.top), width.value_or(now.width),
                       height.value_or(now.height)});
}

// With no window this returns false. In every other case it returns the visibility as it was
// before any change.
bool MediaPlayerControl::visible(std::optional<bool> value) {
    if (!window_) return false;
    bool before = window_->isVisible();
    if (!value) return before;
    window_->setVisible(*value);
    return before;
}

// With no window this returns false, and with no value it returns the current state.
bool MediaPlayerControl::enabled(std::optional<bool> value) {
    if (!window_) return false;
    bool before = window_->isEnabled();
    if (!value) return before;
    window_->setEnabled(*value);
    return !before;
}

}  // namespace vellora::server

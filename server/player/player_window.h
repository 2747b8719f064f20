// PlayerWindow: the player's visible part, as a front end shows it (the
// window's player strip). MediaPlayerControl reaches its window operations
// (left, top, width, height, move, visible, enabled, close) through it, so
// the player itself draws nothing and needs no GUI library.
//
// Called on the player's thread, which is the front end's main thread.
#pragma once

namespace vellora::server {

class PlayerWindow {
  public:
    // In the client coordinates of the window's parent, frame included.
    struct Place {
        int left = 0;
        int top = 0;
        int width = 0;
        int height = 0;
        bool operator==(const Place&) const = default;
    };

    virtual ~PlayerWindow() = default;
    virtual Place place() const = 0;
    // Moves and sizes the window in one step.
    virtual void setPlace(const Place& place) = 0;
    // Shown, and so are all the windows it lies in.
    virtual bool isVisible() const = 0;
    virtual void setVisible(bool visible) = 0;
    virtual bool isEnabled() const = 0;
    virtual void setEnabled(bool enabled) = 0;
    // Closes the window: it is gone from the screen.
    virtual void close() = 0;
};

}  // namespace vellora::server

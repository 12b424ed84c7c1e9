#pragma once

// The two sides of the main window: the computer's music folder on the left,
// the device's on the right.
enum pathType { LOCAL = 0, REMOTE = 1 };

constexpr pathType otherSide(pathType side)
{
    return side == LOCAL ? REMOTE : LOCAL;
}

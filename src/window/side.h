#pragma once

// The two sides of the main window: the computer's music folder on the left,
// the device's on the right.
enum pathType { LOCAL = 0, REMOTE = 1 };

// The one of a pair of values that belongs to `side`, the computer's first:
// the one place that chooses between the sides' values.
template <typename T>
constexpr T ofSide(pathType side, T local, T device)
{
    return side == LOCAL ? local : device;
}

constexpr pathType otherSide(pathType side)
{
    return ofSide(side, REMOTE, LOCAL);
}

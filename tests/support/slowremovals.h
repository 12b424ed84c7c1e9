#pragma once

// Removals that take their time, as on a slow card or a phone. In a test
// program that calls slowDownRemovals, every unlinkat(2) waits first; 0
// turns the wait off. For tests of the removal's progress and Cancel: a
// local disk removes a small file faster than a window can be looked at.
void slowDownRemovals(int millisecondsPerFile);

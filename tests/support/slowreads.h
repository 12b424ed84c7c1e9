#pragma once

// Files that answer reads late, as a slow device does. In a test program
// that calls markSlowToRead, every pread(2) of a marked file (known by its
// device and inode, whatever the name or descriptor) waits first. For tests
// of Cancel while a song is being read: the reader bounds its own work, so
// no file on a local disk takes it long. Clear the marks before the file
// goes (its inode may come back for another file).
void markSlowToRead(const char *path, int millisecondsPerRead);
void clearSlowReads();

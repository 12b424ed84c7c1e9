#pragma once

// How the C library's allocator treats memory the program frees. Call once,
// at the start of main(), before anything large is allocated.
//
// A refill of a large table frees its cells and allocates as many again. By
// default the allocator hands the freed top of its heap back to the system
// and then takes it again page by page, and on a virtual machine those page
// faults cost more than the refill itself (bench_ui_refill --default-heap
// shows the difference). Freed memory up to 256 MiB is kept for the next
// fill instead; memory already in use is not affected.
void keepFreedMemoryForRefills();

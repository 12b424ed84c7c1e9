#pragma once

// How the C library's allocator treats memory the program frees. Call once,
// at the start of main(), before anything large is allocated.
//
// A refill of a 100,000-song table frees some 600,000 cells and allocates as
// many again. By default the allocator hands the freed top of its heap back
// to the system and then takes it again page by page: 20,000-40,000 page
// faults per refill, which on a virtual machine cost more than the refill
// itself (0.29 s without them, 0.74 s with them). Freed memory up to 256 MiB
// is kept for the next fill instead; memory already in use is not affected.
void keepFreedMemoryForRefills();

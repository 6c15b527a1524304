#include "heap.h"

#include <malloc.h>

#include <climits>

namespace velkaro::app {

// A large conversion allocates and frees buffers of tens of megabytes (the program, its UTF-8
// form, the editor's text and styles). By default the C library maps each of those afresh and
// unmaps it when freed, so every conversion pays for faulting its memory in page by page, which
// on some virtual machines takes longer than the conversion. Taken from the heap and never
// trimmed, the pages of one conversion serve the next: the process keeps its largest footprint
// until it ends.
void KeepFreedMemoryForReuse() {
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, INT_MAX);
}

}  // namespace velkaro::app

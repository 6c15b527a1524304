// How the window's process keeps its memory.
#pragma once

namespace velkaro::app {

// Keeps freed memory in the process for the next conversion instead of returning it to the
// system. Call once, first thing in main.
void KeepFreedMemoryForReuse();

}  // namespace velkaro::app
